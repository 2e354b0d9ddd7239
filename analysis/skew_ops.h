// The skew detection and correction operations of TDIB.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

// Mean-centred sum of squares of Values[0 .. Count - 1], the mean truncated to an integer; 0
// without values, INT64_MAX for a sum beyond it.
int64_t SumSquaredDeviations(const int32_t* Values, int32_t Count);

// Per byte of two packed 24-bit colours, Round(A x WA + B x WB) kept to its low 8 bits; the
// fourth byte is 0.
uint32_t BlendRGB(uint32_t A, uint32_t B, double WA, double WB);

// Where the blending 1-bit shears of CorrectSkew(Angle, Angle, ...) on a Width x Height image,
// without enlargement, take each pixel of the result from: the source pixel of the larger
// weight, or both sources on an even weight (a mixed pair then gives bit 0).
class TDeskewSources {
public:
  TDeskewSources(double Angle, int32_t Width, int32_t Height);
  // The pixels of the image before the shears that decide pixel (X, Y) of the result: none for a
  // vacated pixel or one outside the image, up to four on even weights. Returns their count.
  int32_t Of(int32_t X, int32_t Y, TPoint (&Sources)[4]) const;

private:
  bool FRowsForward = false;     // rows moved right
  bool FColumnsForward = false;  // columns moved down
  int32_t FWidth, FHeight;
  double FRowRate = 0, FColumnRate = 0;
};

class SkewOps : public DibGroup<SkewOps> {
public:
  // ---- Detection ----------------------------------------------------------------------------
  // Skew of the text lines in degrees, by the spread of the ink counts along families of
  // stepped lines: negative when the lines descend to the right. MaxAngle bounds the search;
  // AccuracyAngle > 0 runs one pass at that resolution, otherwise a 0.25 degree pass and four
  // refinements. Step (<= 0: about half a millimetre) is the row distance between sampled
  // lines; SkipEdgePixel selects the area: 0 all, >= 1 a margin in pixels, -49 .. -1 a margin
  // in per cent, <= -50 the box inside a dark border. 1-, 8- and 24-bit images; 0.0 for others.
  // Runs under the floating-point guard.
  double DetectSkew(double MaxAngle, double AccuracyAngle, int32_t Step,
                    int32_t SkipEdgePixel) const;
  double DetectSkew1Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                        int32_t SkipEdgePixel) const;
  double DetectSkew8Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                        int32_t SkipEdgePixel) const;
  double DetectSkew24Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                         int32_t SkipEdgePixel) const;
  // Detects the skew and shears it away in place, keeping the size; returns the angle.
  double AutoDeskew(double MaxAngle, double AccuracyAngle, int32_t Step, int32_t SkipEdgePixel,
                    int32_t FillColor, bool Interpolate);

  // ---- Correction ---------------------------------------------------------------------------
  // Straightens the image in place by a horizontal shear (rows move in proportion to their
  // distance from the top) and a vertical one (columns in proportion to their distance from
  // the left), angles in degrees. FillColor >= 0 is the raw value written where pixels are
  // vacated, -1 repeats each line's edge pixel, other values write white. With Interpolate the
  // 1-, 8- and 24-bit shears blend neighbouring pixels (other formats are left alone); without
  // it every format is sheared by HAngle alone, pixel by pixel. IncreaseSize first enlarges the
  // canvas so that nothing is sheared out.
  void CorrectSkew(double HAngle, double VAngle, int32_t FillColor, bool Interpolate,
                   bool IncreaseSize);
  void CorrectSkew1Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize);
  void CorrectSkew8Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize);
  void CorrectSkew24Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize);
  // Both shears by the one Angle, without blending, under the floating-point guard.
  void CorrectSkewGenericNoInterpolation(double Angle, int32_t FillColor, bool IncreaseSize);

  // ---- Hough-vote skew ---------------------------------------------------------------------
  // Skew in degrees (as DetectSkew) from the 20 strongest (angle, distance) cells voted by the
  // lower edges of dark runs inside DetectionArea (clipped; the whole image when nothing is
  // left), candidate angles -MaxAngle + i x AccuracyAngle (<= 0: 0.1, at least 0.01), MaxAngle
  // at most 90. The mean leaves out cells nobody voted for; no votes at all answer 0.0.
  // 1-, 8- and 24-bit images vote; other formats answer 0.0.
  double DetectSkewNew(int32_t MaxAngle, TRect DetectionArea, double AccuracyAngle) const;

  // ---- Slant -------------------------------------------------------------------------------
  // How contour pixels of a 1-bit image continue to the left, lower left, up and upper left.
  void ChainCodesCount(int32_t& Rot0, int32_t& Rot45, int32_t& Rot90, int32_t& Rot135) const;
  // The lean of the strokes in Area from the vertical, in degrees, summed over up to
  // MaxIterations rounds of straightening a 1-bit copy; 0.0 below 2 rows.
  double EvaluateSlant(TRect Area, int32_t MaxIterations) const;
  // Shears a 1-bit image at least 2 pixels wide column by column by the slant estimated in a
  // window of half its height around each column.
  void CorrectLocalSlant(int32_t MaxIterations);
  // Stroke pixels of a 1-bit copy of Area that lie on its edge or beside another value;
  // StrokeColor < 0 means the copy's black value.
  int32_t CountEdgePixels(TRect Area, int32_t StrokeColor) const;
  // CountEdgePixels in per cent of twice the perimeter of Area.
  double CountEdgePixelsPercentage(TRect Area) const;

  // ---- Skewed black borders by line fitting -----------------------------------------------
  // The tilt in degrees of the inner edge of a dark band along one side, within MaxAngle: a
  // RANSAC line through the band's depth in each row (left, right) or column (top, bottom) of a
  // binarised strip round the edge. HasWhiteNoise first fills light specks of up to a square
  // millimetre inside the band. Top and bottom accept the line only when more than
  // MinPointsPercentage per cent of the columns lie on it, and write its slope and intercept
  // (in the strip's coordinates; 0 when not accepted) where the pointers are not null.
  double FindSkewBlackBorderLeft(double MaxAngle, bool HasWhiteNoise) const;
  double FindSkewBlackBorderRight(double MaxAngle, bool HasWhiteNoise) const;
  double FindSkewBlackBorderTop(double MaxAngle, bool HasWhiteNoise, double* FoundSlope, double* FoundIntercept,
                                double MinPointsPercentage) const;
  double FindSkewBlackBorderBottom(double MaxAngle, bool HasWhiteNoise, double* FoundSlope, double* FoundIntercept,
                                   double MinPointsPercentage) const;
};
