// The box-average halving of colour rows on each instruction set it dispatches to, so that
// every kernel can be checked against the plain sums on one machine.
#pragma once

#include <cstdint>

// The widest the machine has by default; a path the machine lacks runs the next narrower one.
enum class THalvingPath { Widest, Avx2, Plain };

// N new colour pixels from rows R0 and R1 of 2 x 2 boxes: each channel Round(S / 4) half to
// even for the sum S of its four bytes. The output may be R0 itself.
void HalveTriplesOn(THalvingPath Path, const uint8_t* R0, const uint8_t* R1, uint8_t* Out, uint32_t N);
