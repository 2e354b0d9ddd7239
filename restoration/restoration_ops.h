// The restoration, morphology and warps operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class RestorationOps : public DibGroup<RestorationOps> {
public:
  // Hough, Haar and watershed transforms.
  // Votes of the black pixels of a 1-bit image for lines x cos a + y sin a = r, angles in
  // degrees reduced modulo 180: a pf16bit image, one column per degree, 2 D + 1 rows.
  std::unique_ptr<TDIB> HoughtTransform(int32_t StartAngle, int32_t EndAngle) const;
  // Votes for circle centres inside the inclusive limits (negative: the image border) over
  // the radii MinRadius .. MaxRadius: a pf16bit image of this image's size.
  std::unique_ptr<TDIB> HoughtTransformCircle(int32_t MinRadius, int32_t MaxRadius, int32_t CenterLimitLeft,
                                              int32_t CenterLimitTop, int32_t CenterLimitRight,
                                              int32_t CenterLimitBottom) const;
  void MyFilter();
  void HaarWavelet(int32_t FinalLevel);
  void HaarWaveletInverse(int32_t Level);
  void Watershed();

  // Polynomial, affine and quadratic warps: every pixel of a new image of the same size reads
  // the source at a position computed from its own column u and row v; NewBackground is the
  // raw value of pixels whose source falls outside.
  // Points holds npoints control points (destination u, v, source x, y) fitted by least squares.
  std::unique_ptr<TDIB> Warp(const double* Points, int32_t npoints, int32_t ncoeffs, TInterpolation Interpolation,
                             int32_t NewBackground) const;
  std::unique_ptr<TDIB> Affine(double x0, double X1, double X2, double y0, double Y1, double Y2,
                               TInterpolation Interpolation, int32_t NewBackground) const;
  // xa and ya hold six coefficients each, for the terms 1, u, v, u², u v, v².
  std::unique_ptr<TDIB> Quadratic(const double* xa, const double* ya, TInterpolation Interpolation,
                                  int32_t NewBackground) const;
  // Turns the content counter-clockwise by Angle degrees about (XC, YC), in place.
  void RotateAffine(double Angle, int32_t XC, int32_t YC, int32_t NewBackground);
};
