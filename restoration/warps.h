// Free routines of the polynomial warps. Control points are four doubles each: destination
// column u, destination row v, source column x, source row y; polynomial terms run
// 1, u, v, u², u v, v².
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_types.h"
#include "restoration/xite_matrix.h"

class TDIB;

// Stores Point at values 2 n and 2 n + 1: index 2 k fills the destination of control point k,
// index 2 k + 1 its source.
void SetControlPoint(PDoubleArray Points, int32_t n, const TPoint& Point);

// a + t (b - a).
double Lerp(double a, double b, double t);
// Cubic convolution with parameter -1 between p1 (t = 0) and p2 (t = 1).
double CubicInterpolate(double p0, double p1, double p2, double p3, double t);

// Least-squares coefficients of the first ncoeffs terms (1 .. 6) for npoints control points;
// xa and ya receive six values each, those beyond ncoeffs 0.
void FitWarpPolynomials(const double* Points, int32_t npoints, int32_t ncoeffs, double* xa, double* ya);

// Affine resampling for up to three coefficients, quadratic for four to six.
std::unique_ptr<TDIB> warp_resample(const TDIB& Source, const double* xa, const double* ya, int32_t ncoeffs,
                                    TInterpolation Interpolation, int32_t NewBackground);
