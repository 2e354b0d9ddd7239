/*
 * Converts packed colours (red in bits 16 to 23, green 8 to 15, blue 0 to 7) between RGB, HSV, CIE
 * XYZ and L*a*b*, measures colour difference with the CIE94 formula, and keeps a histogram over
 * quantised HSV bins. A bin index is Hue + sizeH x (Saturation + sizeS x Value), so getSize must
 * have set sizeH and sizeS, as Init does, before any index is built or decoded. Distances between
 * bins go back through HSV to RGB and Lab, except between two bins of saturation 0, which compare
 * Value alone. The plotting methods take the fullest bins from getBests and paint them as square
 * swatches.
 */
#include "numerics/ColorSpaces.h"

#include <algorithm>
#include <cmath>

#include "image/dibunit.h"
#include "numerics/ColorHelper.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// A channel 0 .. 1 as a byte, truncated; values outside 0 .. 1 stay at the ends.
int32_t TruncChannel(double x) { return int32_t(std::clamp<int64_t>(rtl::Trunc(x * 255), 0, 255)); }

// The CIE L*a*b* function: a cube root above 0.008856 and a straight line below it.
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

}  // namespace

// ---- Conversions ------------------------------------------------------------------------------

int32_t HsvToRgb(const THSV& HSV) {
  const double S = HSV.Saturation, V = HSV.Value;
  if (S == 0) {
    // A grey is rounded, while coloured channels below are truncated.
    const auto Grey = uint8_t(std::clamp<int64_t>(rtl::Round(V * 255.0L), 0, 255));
    return PackRGB(Grey, Grey, Grey);
  }
  // A hue outside 0 .. 360 is taken round the circle.
  double Hue = std::fmod(HSV.Hue, 360.0);
  // fmod keeps the sign of the hue, so -30 becomes 330.
  if (Hue < 0) Hue += 360;
  const double x = Hue / 60;
  const int64_t Sector = std::min<int64_t>(rtl::Trunc(x), 5);
  const double f = x - double(Sector);
  // Example: hue 90 with S = V = 1 gives x = 1.5, sector 1, f = 0.5 and q = 0.5, so R = 0.5, G =
  // 1, B = 0, packed as 127, 255, 0.
  const double p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
  double R, G, B;
  switch (Sector) {
    case 0: R = V, G = t, B = p; break;
    case 1: R = q, G = V, B = p; break;
    case 2: R = p, G = V, B = t; break;
    case 3: R = p, G = q, B = V; break;
    case 4: R = t, G = p, B = V; break;
    default: R = V, G = p, B = q; break;
  }
  return PackRGB(uint8_t(TruncChannel(R)), uint8_t(TruncChannel(G)), uint8_t(TruncChannel(B)));
}

void RgbToHsv(int32_t C, THSV& HSV) {
  const double r = ((C >> 16) & 255) / 255.0, g = ((C >> 8) & 255) / 255.0, b = (C & 255) / 255.0;
  const double Max = std::max({r, g, b}), Min = std::min({r, g, b});
  HSV.Value = Max;
  HSV.Saturation = Max == 0 ? 0 : (Max - Min) / Max;
  if (HSV.Saturation == 0) {
    HSV.Hue = 0;
    return;
  }
  const double d = Max - Min;
  double H;
  // Ties go to red first, then green. The red sector spans -1 .. 1, green is offset by 2 and blue
  // by 4.
  if (Max == r) H = (g - b) / d;
  else if (Max != g) H = (r - g) / d + 4;
  else H = (b - r) / d + 2;
  H *= 60;
  // Example: r = 1, g = 0, b = 0.5 gives -0.5 x 60 = -30, stored as 330.
  if (H < 0) H += 360;
  HSV.Hue = H;
}

// The sRGB decoding curve.
void SrgbToLinear(double& C) { C = C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4); }

void RgbToXyz(int32_t C, double& X, double& Y, double& Z) {
  double r = ((C >> 16) & 255) / 255.0, g = ((C >> 8) & 255) / 255.0, b = (C & 255) / 255.0;
  SrgbToLinear(r);
  SrgbToLinear(g);
  SrgbToLinear(b);
  // Scaling to 0 .. 100 gives white a Y of about 100 under the sRGB D65 matrix below.
  r *= 100;
  g *= 100;
  b *= 100;
  X = 0.4124 * r + 0.3576 * g + 0.1805 * b;
  Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
}

void XyzToLab(double X, double Y, double Z, double& L, double& A, double& B) {
  // The D65 reference white.
  const double fx = LabF(X / 95.047), fy = LabF(Y / 100.0), fz = LabF(Z / 108.883);
  L = 116 * fy - 16;
  A = 500 * (fx - fy);
  B = 200 * (fy - fz);
}

double DeltaE94(double L1, double a1, double b1, double L2, double a2, double b2) {
  const double C1 = std::sqrt(a1 * a1 + b1 * b1), C2 = std::sqrt(a2 * a2 + b2 * b2);
  const double dC = C1 - C2, dL = L1 - L2;
  const double dH2 = (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2) - dC * dC;
  // Rounding can make dH2 slightly negative; it is taken as 0.
  const double dH = dH2 > 0 ? std::sqrt(dH2) : 0;
  // CIE94 with unit weights, SL = 1 and the graphic-arts constants 0.045 and 0.015, both scaled by
  // the first colour's chroma.
  const double SC = 1 + 0.045 * C1, SH = 1 + 0.015 * C1;
  return std::sqrt(dL * dL + (dC / SC) * (dC / SC) + (dH / SH) * (dH / SH));
}

double DeltaE94Lab(double L1, double a1, double b1, double L2, double a2, double b2) {
  return DeltaE94(L1, a1, b1, L2, a2, b2);
}

double RgbDeltaE94(int32_t C1, int32_t C2) {
  double X, Y, Z, L1, a1, b1, L2, a2, b2;
  RgbToXyz(C1, X, Y, Z);
  XyzToLab(X, Y, Z, L1, a1, b1);
  RgbToXyz(C2, X, Y, Z);
  XyzToLab(X, Y, Z, L2, a2, b2);
  return DeltaE94(L1, a1, b1, L2, a2, b2);
}

void RgbToHsvq(int32_t C, THSVq& Q) {
  THSV HSV;
  RgbToHsv(C, HSV);
  auto Bin = [](double Component, double Width) {
    // A component above 0.01 drops by 0.01, so a value on a bin's upper edge, such as Value 1,
    // falls into the bin below instead of one past the last.
    if (Component > 0.01) Component -= 0.01;
    return int32_t(rtl::Trunc(Component / Width));
  };
  Q.Hue = Bin(HSV.Hue, DefaultHueBinWidth);
  Q.Saturation = Bin(HSV.Saturation, DefaultSaturationBinWidth);
  Q.Value = Bin(HSV.Value, DefaultValueBinWidth);
}

// ---- Quantised HSV histogram ---------------------------------------------------------------------

int32_t THSVqHisto::getSize() {
  auto Bins = [](double Span, double Width) {
    int32_t Count = int32_t(rtl::Trunc(Span / Width));
    // Rounds the count up: 360 / 25 = 14.4 gives 14, and since 14 x 25 < 360 the count becomes 15.
    if (Count * Width < Span) ++Count;
    return Count;
  };
  sizeH = Bins(360, hQ);
  sizeS = Bins(1, sQ);
  sizeV = Bins(1, vQ);
  return sizeH * sizeS * sizeV;
}

void THSVqHisto::Init() {
  hQ = DefaultHueBinWidth;
  sQ = DefaultSaturationBinWidth;
  vQ = DefaultValueBinWidth;
  nBins = 0;
  // resize keeps any counts already present and zero-fills only the new entries.
  values.resize(size_t(getSize()), 0);
}

int32_t THSVqHisto::HsvqToIdx(const THSVq& Q) const {
  // chk::add and chk::mul check each step for overflow.
  return chk::add(Q.Hue, chk::mul(sizeH, chk::add(Q.Saturation, chk::mul(sizeS, Q.Value))));
}

int32_t THSVqHisto::RgbToIdx(int32_t C) const {
  THSVq Q;
  RgbToHsvq(C, Q);
  return HsvqToIdx(Q);
}

void THSVqHisto::IdxToHsvq(int32_t I, THSVq& Q) const {
  const int32_t Plane = sizeH * sizeS;
  if (Plane == 0) throw rtl::EDivByZero();
  Q.Value = I / Plane;
  // Inverse of HsvqToIdx. Example: sizeH = 15, sizeS = 4 and I = 100 give Plane 60, Value 1,
  // Saturation 40 / 15 = 2 and Hue 10, and 10 + 15 x (2 + 4 x 1) = 100.
  Q.Saturation = (I % Plane) / sizeH;
  Q.Hue = I % sizeH;
}

int32_t THSVqHisto::IdxToRgb(int32_t I) const {
  THSVq Q;
  THSV HSV;
  IdxToHsvq(I, Q);
  HsvQToHsv(Q, HSV);
  return HsvToRgb(HSV);
}

void THSVqHisto::HsvToHsvQ(const THSV& HSV, THSVq& Q) const {
  // Trunc rounds towards zero, so a component of 0 still lands in bin 0.
  Q.Hue = int32_t(rtl::Trunc((HSV.Hue - 0.001) / hQ));
  Q.Saturation = int32_t(rtl::Trunc((HSV.Saturation - 0.001) / sQ));
  Q.Value = int32_t(rtl::Trunc((HSV.Value - 0.001) / vQ));
}

void THSVqHisto::HsvQToHsv(const THSVq& Q, THSV& HSV) const {
  // The bins count from 0, so the edges are taken in doubles: the last Integer has a bin too.
  HSV.Hue = std::min((double(Q.Hue) + 1) * hQ, 359.99);
  // Only an edge at or beyond 1 is pulled back; 0.995 is a saturation of its own.
  auto BelowOne = [](double Edge) { return Edge >= 1 ? 0.99 : Edge; };
  HSV.Saturation = BelowOne((double(Q.Saturation) + 1) * sQ);
  HSV.Value = BelowOne((double(Q.Value) + 1) * vQ);
}

double THSVqHisto::dstHSVq(const THSVq& Q1, const THSVq& Q2) const {
  // Two bins of saturation 0 compare by the square of their Value bin difference. Any other pair
  // compares by DeltaE94 of the colours at the bins' upper edges.
  if (Q1.Saturation == 0 && Q2.Saturation == 0) {
    const double d = double(Q1.Value) - Q2.Value;
    return d * d;
  }
  THSV H1, H2;
  HsvQToHsv(Q1, H1);
  HsvQToHsv(Q2, H2);
  return RgbDeltaE94(HsvToRgb(H1), HsvToRgb(H2));
}

double THSVqHisto::dstBins(int32_t I1, int32_t I2) const {
  THSVq Q1, Q2;
  IdxToHsvq(I1, Q1);
  IdxToHsvq(I2, Q2);
  return dstHSVq(Q1, Q2);
}

double THSVqHisto::dstHsvBins(const THSV& HSV, int32_t I) const {
  THSVq Q1, Q2;
  IdxToHsvq(I, Q1);
  HsvToHsvQ(HSV, Q2);
  return dstHSVq(Q1, Q2);
}

void THSVqHisto::getBests(int32_t howmany, ArInteger& A) const {
  A.clear();
  // No more bins can be chosen than there are distinct counts.
  const size_t Wanted = size_t(std::clamp<int64_t>(howmany, 0, int64_t(values.size())));
  A.reserve(Wanted);
  while (A.size() < Wanted) {
    int32_t Best = -1;
    for (size_t i = 0; i < values.size(); ++i) {
      // Only counts strictly below the previous pick qualify, so each round takes the next smaller
      // count. Bins that share a count yield just the lowest index, and picking stops early when
      // no smaller count is left.
      if (!A.empty() && values[i] >= values[size_t(A.back())]) continue;
      if (Best < 0 || values[i] > values[size_t(Best)]) Best = int32_t(i);
    }
    if (Best < 0) break;
    A.push_back(Best);
  }
}

void THSVqHisto::plotTo(TDIB& OutDib, const TRect& Where) const {
  const int64_t w = int64_t(Where.Right) - Where.Left, h = int64_t(Where.Bottom) - Where.Top;
  // The widest rectangle's area needs all 64 bits of an extended significand.
  const long double n = static_cast<long double>(w) * h / ((SwatchSide + 1) * (SwatchSide + 1));
  int32_t X = chk::add(Where.Left, 1), Y = chk::add(Where.Top, 1);
  ArInteger Bins;
  // The cell count is clamped into the Integer range before it reaches getBests.
  getBests(int32_t(std::clamp<long double>(std::trunc(n), 0, INT32_MAX)), Bins);
  ArHSV Colors(Bins.size());
  for (size_t i = 0; i < Bins.size(); ++i) {
    THSVq Q;
    IdxToHsvq(Bins[i], Q);
    HsvQToHsv(Q, Colors[i]);
  }
  PaintHsvSwatches(OutDib, Colors, X, Y, SwatchSide, 1, Where);
}

std::unique_ptr<TDIB> THSVqHisto::plotToRigh(const TDIB& Dib, const TDIB* Mask) const {
  const int32_t Width = int32_t(Dib.Width());
  TRect R = Rect(0, 0, Width + SwatchMargin + SwatchMargin + 8, int32_t(Dib.Height()));
  // The result is the image plus a strip 2 x SwatchMargin + 8 pixels wide on the right, and the
  // swatches are painted from the image's right edge.
  std::unique_ptr<TDIB> Result = Dib.CopyMaskedRegion(Mask, R);
  R.Left = Width;
  plotTo(*Result, R);
  return Result;
}

void THSVqHisto::plotAllBins(const std::string& s) const {
  const int32_t Count = int32_t(values.size());
  // One block of rows per started thousand bins; none when there are no bins.
  const int32_t k = Count / 1000 + (Count > 0 ? 1 : 0);
  TDIB Dib;
  Dib.New(2 * 100 + 11, 10 * 2 * k + k + 1, pf24bit, 100, 100);
  Dib.FillAll(255);
  int32_t x = 1, y = 1;
  // Each bin is a 2 x 2 square, with a 1-pixel gap after every 10. Every 100 bins start a new band
  // 2 pixels lower and every 1000 one 3 pixels lower, so a band of 100 is 1 + 200 + 9 = 210 pixels
  // wide, inside the 211 of the image.
  for (int32_t i = 0; i < Count; ++i) {
    if (i > 0) {
      if (i % 1000 == 0) {
        x = 1;
        y += 3;
      } else if (i % 100 == 0) {
        x = 1;
        y += 2;
      } else if (i % 10 == 0) {
        x += 1;
      }
    }
    const tagRGBQUAD Color = PackedToRGBQuad(IdxToRgb(i));
    for (int32_t dy = 0; dy < 2; ++dy)
      for (int32_t dx = 0; dx < 2; ++dx) Dib.SetPixelRGB(x + dx, y + dy, Color);
    x += 2;
  }
  Dib.SaveToFile(s);
}

// ---- Swatches ------------------------------------------------------------------------------------

void PaintColorSwatches(TDIB& Dib, const ArRGbQUAD& Colors, int32_t& X, int32_t& Y, int32_t Side,
                        int32_t Gap, const TRect& Where) {
  // Squares go left to right with Step = Side + Gap; when the next square would pass Where.Right,
  // the cursor returns to Where.Left one step lower. Only the first row starts at X. X and Y come
  // back as the cursor after the last square, so calls can be chained.
  const int64_t Width = Dib.Width(), Height = Dib.Height(), Step = int64_t(Side) + Gap;
  // Where each square goes: a cursor that would leave the Integer range is refused before any
  // square is painted.
  std::vector<TPoint> At(Colors.size());
  int64_t x = X, y = Y;
  for (TPoint& P : At) {
    P = Point(int32_t(x), int32_t(y));
    x += Step;
    if (Where.Right < x + Side) {
      x = Where.Left;
      y += Step;
    }
    chk::narrow<int32_t>(x);
    chk::narrow<int32_t>(y);
  }
  for (size_t i = 0; i < At.size(); ++i) {
    const TPoint P = At[i];
    // A square must also start inside the image: a cursor left of or above it would write
    // outside the rows.
    if (P.X >= 0 && P.Y >= 0 && int64_t(P.X) + Side < Width && int64_t(P.Y) + Side < Height)
      for (int32_t dy = 0; dy < Side; ++dy)
        for (int32_t dx = 0; dx < Side; ++dx) Dib.SetPixelRGB(P.X + dx, P.Y + dy, Colors[i]);
  }
  X = int32_t(x);
  Y = int32_t(y);
}

void PaintHsvSwatches(TDIB& Dib, const ArHSV& Colors, int32_t& X, int32_t& Y, int32_t Side, int32_t Gap,
                      const TRect& Where) {
  ArRGbQUAD Packed(Colors.size());
  // Each HSV colour is converted through its packed RGB into a colour record.
  for (size_t i = 0; i < Colors.size(); ++i) Packed[i] = PackedToRGBQuad(HsvToRgb(Colors[i]));
  PaintColorSwatches(Dib, Packed, X, Y, Side, Gap, Where);
}
