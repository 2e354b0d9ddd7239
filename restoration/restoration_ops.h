// The restoration, morphology and warps operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;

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

  // Cheque image-quality test: a white document on black scanner background. Corner sizes
  // (extent along the top or bottom border, extent along the side) and the rectangles of edge
  // tears and folds, appended to the lists, are in hundredths of an inch; items already in the
  // lists stay as they are. Returns the items appended plus the corners found, plus 1 for a
  // piggy-back document. Nothing is written when it raises.
  int32_t Check21(TPoint& TopLeftAngle, TPoint& TopRightAngle, TPoint& BottomRightAngle, TPoint& BottomLeftAngle,
                  TBlobList& TopEdgeTearFold, TBlobList& RightEdgeTearFold, TBlobList& BottomEdgeTearFold,
                  TBlobList& LeftEdgeTearFold, bool& PiggyBack) const;

  // Ghost removal: cleans this 1-bit image against Original, the 8-bit grey image of the same
  // size it was made from.
  // On the image border, or its bit differs from one of its four edge neighbours.
  bool IsEdge(int32_t X, int32_t Y) const;
  // Repaints the regions whose outline lies on edges weaker than Threshold (negative: automatic).
  void RemoveGhost(TDIB& Original, int32_t Threshold, bool BlackGhost, bool WhiteGhost, bool Whighted);
  // Inner pixels take the value of their most similar grey neighbour; returns how many changed.
  int32_t RemoveGhostPixels(TDIB& Original, int32_t Threshold);
  // Regions of similar grey are made black or white by comparison with their surroundings.
  void RemoveGhost2(TDIB& Original, int32_t Threshold);

  // Thinning and outline of black shapes, in place.
  // Peels every shape that is not white layer by layer; Labels, when given, is made anew as a
  // pf16bit image holding for every skeleton pixel the peeling round it first lay on the boundary.
  void ThinCHR(TDIB* Labels);
  // Zhang-Suen thinning of a 1-bit image, with a clean-up pass for Retain8Connection.
  void Thin(bool Retain8Connection);
  // Keeps the black pixels that touch white (NoStrong: through their four edges only).
  void Outline(bool NoStrong);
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
