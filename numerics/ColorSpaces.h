// HSV colours, conversions from RGB to HSV, CIE XYZ and CIE L*a*b*, the CIE94 colour difference,
// and a histogram over quantised HSV colours that can paint its fullest bins as swatches.
//
// A packed colour is an Integer with red in bits 16 .. 23, green in 8 .. 15 and blue in 0 .. 7:
// the memory layout of a tagRGBQUAD.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/dib_types.h"
#include "numerics/CustomTypes.h"

class TDIB;

// Hue in degrees 0 .. 360, saturation and value 0 .. 1.
struct THSV {
  double Hue = 0;
  double Saturation = 0;
  double Value = 0;
};
using ArHSV = std::vector<THSV>;

// Bin numbers of a quantised HSV colour.
struct THSVq {
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Value = 0;
  friend bool operator==(const THSVq&, const THSVq&) = default;
};

// Default bin widths: 30 hues by 8 saturations by 8 values.
inline constexpr double DefaultHueBinWidth = 12.0;
inline constexpr double DefaultSaturationBinWidth = 0.125;
inline constexpr double DefaultValueBinWidth = 0.125;
// Swatches the plotting methods paint: side, and margin beside the image.
inline constexpr int32_t SwatchSide = 10;
inline constexpr int32_t SwatchMargin = 10;

int32_t HsvToRgb(const THSV& HSV);
void RgbToHsv(int32_t C, THSV& HSV);
// Inverse sRGB companding of a channel 0 .. 1, in place.
void SrgbToLinear(double& C);
// CIE XYZ (D65) scaled to 100.
void RgbToXyz(int32_t C, double& X, double& Y, double& Z);
void XyzToLab(double X, double Y, double Z, double& L, double& A, double& B);
// CIE94 with the graphic-arts constants; the first colour is the reference, so swapping the
// colours can change the result.
double DeltaE94(double L1, double a1, double b1, double L2, double a2, double b2);
double DeltaE94Lab(double L1, double a1, double b1, double L2, double a2, double b2);
double RgbDeltaE94(int32_t C1, int32_t C2);
// Always with the default bin widths, whatever a histogram's own widths are.
void RgbToHsvq(int32_t C, THSVq& Q);

// Bin index of (h, s, v) = h + sizeH * (s + sizeS * v).
struct THSVqHisto {
  std::vector<int32_t> values;  // one count per bin
  double hQ = 0;                 // bin widths: hue in degrees, saturation, value
  double sQ = 0;
  double vQ = 0;
  int32_t sizeH = 0;  // bins on each axis
  int32_t sizeS = 0;
  int32_t sizeV = 0;
  int32_t nBins = 0;

  // Default widths; values sized to getSize, keeping the counts that already existed.
  void Init();
  // Stores the bins on each axis and returns their product.
  int32_t getSize();
  int32_t HsvqToIdx(const THSVq& Q) const;
  int32_t RgbToIdx(int32_t C) const;
  // Raises EDivByZero while the sizes are not set.
  void IdxToHsvq(int32_t I, THSVq& Q) const;
  int32_t IdxToRgb(int32_t I) const;
  void HsvToHsvQ(const THSV& HSV, THSVq& Q) const;
  // The upper edge of each bin, kept below 360 and 1.
  void HsvQToHsv(const THSVq& Q, THSV& HSV) const;
  // Two grey bins: the squared difference of their value bins; otherwise the CIE94 difference
  // of the bins' colours, Q1 the reference.
  double dstHSVq(const THSVq& Q1, const THSVq& Q2) const;
  double dstBins(int32_t I1, int32_t I2) const;
  double dstHsvBins(const THSV& HSV, int32_t I) const;
  // One bin per distinct count, in descending order of count (the first bin of each count),
  // at most howmany.
  void getBests(int32_t howmany, ArInteger& A) const;
  // Paints the fullest bins as swatches into Where, one per 11 by 11 pixels of it.
  void plotTo(TDIB& OutDib, const TRect& Where) const;
  // A new image: Dib (white where Mask is not 0) with a 28-pixel strip of swatches on its right.
  std::unique_ptr<TDIB> plotToRigh(const TDIB& Dib, const TDIB* Mask) const;
  // Writes every bin as a 2 by 2 square of its colour to the image file s.
  void plotAllBins(const std::string& s) const;
};

// Side by side squares from the cursor (X, Y), Gap apart, wrapping at Where.Right back to
// Where.Left; squares that would not lie wholly inside the image are skipped. The cursor is
// left where it ends.
void PaintColorSwatches(TDIB& Dib, const ArRGbQUAD& Colors, int32_t& X, int32_t& Y, int32_t Side,
                        int32_t Gap, const TRect& Where);
void PaintHsvSwatches(TDIB& Dib, const ArHSV& Colors, int32_t& X, int32_t& Y, int32_t Side, int32_t Gap,
                      const TRect& Where);
