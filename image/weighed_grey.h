// The weighed grey of colour rows on each instruction set the conversion dispatches to, so that
// every kernel can be checked against the weight tables on one machine.
#pragma once

#include <cstdint>

// The widest the machine has by default; a path the machine lacks runs the next narrower one.
enum class TGreyPath { Widest, Avx512Bw, Avx2, Tables };

using TWeighedGreyRow = void (*)(const uint8_t* Colour, uint8_t* Grey, uint32_t W);

TWeighedGreyRow WeighedGreyRowOn(TGreyPath Path);
