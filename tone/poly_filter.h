// The least-squares polynomial fits of the polynomial smoothing filter (TDIB::PolyFilter): the
// operators (X^T X)^-1 X^T are built once per window length and degree and kept for the life of
// the process.
#pragma once

#include <cstdint>
#include <memory>

#include "numerics/MMatrix.h"

// The operator for n samples and degree d - 1: d rows by n columns, real parts only. Raises
// EHalvenmoricException unless 1 <= d <= n <= 15. Threads may ask at once: each operator is
// built once, and the one handed out is whole.
const TMatrix& PolyOperator(int32_t n, int32_t d);

// Fits a polynomial of degree Exponent to Samples (n columns, 1 row, transposed in place to one
// column); the coefficients come back as one column, highest power first.
std::unique_ptr<TMatrix> BuildPolyKernel(TMatrix& Samples, int32_t Exponent);

// The polynomial of Coeffs (one column, highest power first) at X by Horner's rule.
long double EvalPolynomial(const TMatrix& Coeffs, double X);
