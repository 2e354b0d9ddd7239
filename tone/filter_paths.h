// The Gaussian blur and the convolution on each instruction set they dispatch to, so that every
// kernel can be checked against the plain sums on one machine.
#pragma once

#include <cstdint>

#include "image/rect_helpers.h"

class TDIB;

// The widest the machine has by default; a path the machine lacks runs the next narrower one.
enum class TFilterPath { Widest, Avx2, Plain };

// GaussianBlur(Radius) on an 8- or 24-bit image, by the kernels of Path.
void GaussianBlurOn(TDIB& D, int32_t Radius, TFilterPath Path);

// Convolve(Matrix, Divisor, Bias, UseAbs) on an 8-bit image, by the kernels of Path.
void ConvolveOn(TDIB& D, const TKernel& Matrix, double Divisor, double Bias, bool UseAbs, TFilterPath Path);
