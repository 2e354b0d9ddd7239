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

  // Grey noise and bleed-through removal, in place.
  // Repaints 8-connected regions of similar grey with their mean (DeltaThreshold exclusive,
  // negative: automatic); returns width x height.
  int32_t RemoveGrayNoise(int32_t DeltaThreshold);
  // Gives pixels of the paper's hue and saturation, at most Threshold (0 .. 255) darker in
  // proportion, the paper's lightness.
  void RemoveBleedThrough(int32_t Threshold);

  // Punch-hole removal. Sides: 1 left, 2 top, 4 right, 8 bottom band of MaxBorderDistance
  // inches; disks whose spacing matches a pattern bit of Style (0: any spacing) are painted
  // with the paper colour, and the pattern bits painted are returned. A positive diameter is
  // in inches, any other its absolute value in pixels.
  int32_t RemovePunchHoles(int32_t Sides, int32_t Style, double MaxBorderDistance, double MinDiameter,
                           double MaxDiameter, double MaxNoisePercent);
  // The earlier detector: black components of about Diameter inches after short runs are erased.
  int32_t RemovePunchHolesOld(int32_t Sides, int32_t Style, double MaxBorderDistance, double Diameter);

  // Flat fielding, in place: each channel divided by the white frame's (estimated from the
  // image when WhiteBack is null), after subtracting the black frame's when one is given.
  // A negative Normalizer measures the output level of the white frame from the frames.
  void FlatFielding(const TDIB* WhiteBack, const TDIB* BlackBack, int32_t Normalizer);

  // Edge threshold, in place: pixels with local activity are put on the dark or light side
  // of the nearest edge, then regions are classified by the levels around their borders;
  // ink gets LoVal, the rest HiVal. AreaW and AreaH size the Laplacian (odd, at least 3);
  // a negative MinActivity is automatic; SpotSizeLimit > 1 drops dark spots up to that size.
  void EdgeThreshold(int32_t AreaW, int32_t AreaH, int32_t MinActivity, int32_t SpotSizeLimit, bool Convert1Bit,
                     uint8_t LoVal, uint8_t HiVal);
};
