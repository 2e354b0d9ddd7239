// Channels, hue, saturation and luminosity of 24-bit images.
#include <algorithm>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

// Splits 24-bit pixels, stored as blue, green, red, into 8-bit gray images of single channels or
// of hue, saturation and luminosity, or rewrites them in place by desaturating, saturating or
// taking luminosity from another image. PixelAt and StorePixel address three bytes a pixel within
// a scan line. RewritePixels drives the in-place edits, while MapToGray builds a new 8-bit image
// of the same size and resolution. ToByte turns HSL fractions into bytes. Every public method
// first requires the image from self() to be 24-bit.
tagRGBQUAD PixelAt(const uint8_t* Row, uint32_t x) {
  const uint8_t* P = Row + 3 * size_t(x);
  return tagRGBQUAD{P[0], P[1], P[2], 0};
}

void StorePixel(uint8_t* Row, uint32_t x, const tagRGBQUAD& C) {
  uint8_t* P = Row + 3 * size_t(x);
  P[0] = C.rgbBlue;
  P[1] = C.rgbGreen;
  P[2] = C.rgbRed;
}

THSL HslOf(const tagRGBQUAD& C) {
  THSL R;
  RGBToHSL(C, R);
  return R;
}

// Scales a fraction from 0 to 1 onto 0 to 255: saturation 1 gives 255, and 0.5 gives 127.5 before
// rtl::Round.
uint8_t ToByte(double Fraction) { return uint8_t(rtl::Round(static_cast<long double>(Fraction) * 255)); }

// Refuses a target that cannot take Source's pixel at every place, before anything is written.
void RequireCovers(const TDIB& Target, const TDIB& Source) {
  // A larger target passes, and only its top-left part is used; an empty target is refused even
  // when the source is empty too.
  if (Target.Empty() || Target.Width() < Source.Width() || Target.Height() < Source.Height())
    throw EHalvenmoricException(msgSameSize);
}

// Gives every pixel of a 24-bit image the colour Fn(colour, x, y).
template <class F>
void RewritePixels(TDIB& D, F Fn) {
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* Row = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) StorePixel(Row, x, Fn(PixelAt(Row, x), x, y));
  }
}

}  // namespace

template <class F>
std::unique_ptr<TDIB> ThresholdOps::MapToGray(F Pick) {
  const TDIB& D = self();
  D.RequireFormat(pf24bit);
  auto Result = std::make_unique<TDIB>();
  // One byte a pixel, so Out[x] indexes the output row directly.
  Result->New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, D.XResolution(), D.YResolution());
  for (uint32_t y = 0; y < D.Height(); ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    uint8_t* Out = Result->ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) Out[x] = Pick(PixelAt(Row, x));
  }
  return Result;
}

void ThresholdOps::Desaturate() {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  RewritePixels(D, [](const tagRGBQUAD& C, uint32_t, uint32_t) {
    // Takes the brightest channel rather than an average: (red 200, green 50, blue 10) becomes
    // gray 200.
    const uint8_t V = std::max({C.rgbRed, C.rgbGreen, C.rgbBlue});
    return tagRGBQUAD{V, V, V, 0};
  });
}

void ThresholdOps::Saturate() {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  RewritePixels(D, [](const tagRGBQUAD& C, uint32_t, uint32_t) {
    THSL Hsl = HslOf(C);
    // Hue and luminosity are kept; only saturation is forced to its maximum.
    Hsl.Saturation = 1;
    return HSLToRGB(Hsl);
  });
}

std::unique_ptr<TDIB> ThresholdOps::GetSaturation(int32_t XStep, int32_t YStep) {
  const TDIB& D = self();
  D.RequireFormat(pf24bit);
  XStep = std::max(XStep, 1);
  YStep = std::max(YStep, 1);
  // Integer division drops the remainder: width 10 with XStep 3 gives 3 columns, sampled at x = 0,
  // 3 and 6. Steps below 1 were raised to 1 above, and the resolutions are divided by the same
  // steps.
  const uint32_t W = D.Width() / uint32_t(XStep), H = D.Height() / uint32_t(YStep);
  auto Result = std::make_unique<TDIB>();
  Result->New(int32_t(W), int32_t(H), pf8bit,
              int32_t(rtl::Round(static_cast<long double>(D.XResolution()) / XStep)),
              int32_t(rtl::Round(static_cast<long double>(D.YResolution()) / YStep)));
  for (uint32_t j = 0; j < H; ++j) {
    // Since j < H, j * YStep always stays below the source height.
    const uint8_t* Row = D.ScanLine(int32_t(j * uint32_t(YStep)));
    uint8_t* Out = Result->ScanLine(int32_t(j));
    for (uint32_t i = 0; i < W; ++i) Out[i] = ToByte(HslOf(PixelAt(Row, i * uint32_t(XStep))).Saturation);
  }
  return Result;
}

void ThresholdOps::SetLuminosity(const TDIB& Luminosity) {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  RequireCovers(Luminosity, D);
  RewritePixels(D, [&](const tagRGBQUAD& C, uint32_t x, uint32_t y) {
    THSL Hsl = HslOf(C);
    // Gray byte 255 gives luminosity 1.0 and 0 gives 0; the read is in range because RequireCovers
    // checked the size first.
    Hsl.Luminosity = uint32_t(Luminosity.GetPixelValue(int32_t(x), int32_t(y))) / 255.0;
    return HSLToRGB(Hsl);
  });
}

void ThresholdOps::GetHSLChannels(TDIB& Hue, TDIB& Saturation, TDIB& Luminosity) {
  const TDIB& Src = self();
  Src.RequireFormat(pf24bit);
  // An output that is the source itself is re-created before the source is read.
  std::unique_ptr<TDIB> Copy;
  if (&Hue == &Src || &Saturation == &Src || &Luminosity == &Src) Copy = Src.Duplicate();
  const TDIB& D = Copy ? *Copy : Src;
  // Every output is re-created at the source's size and 8 bits, so its former format and pixels
  // are lost.
  for (TDIB* Target : {&Hue, &Saturation, &Luminosity})
    Target->New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, D.XResolution(), D.YResolution());
  for (uint32_t y = 0; y < D.Height(); ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    uint8_t* H = Hue.ScanLine(int32_t(y));
    uint8_t* S = Saturation.ScanLine(int32_t(y));
    uint8_t* L = Luminosity.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) {
      const THSL Hsl = HslOf(PixelAt(Row, x));
      H[x] = ToByte(Hsl.Hue);
      S[x] = ToByte(Hsl.Saturation);
      L[x] = ToByte(Hsl.Luminosity);
    }
  }
}

std::unique_ptr<TDIB> ThresholdOps::GetLuminosity() {
  return MapToGray([](const tagRGBQUAD& C) { return ToByte(HslOf(C).Luminosity); });
}

std::unique_ptr<TDIB> ThresholdOps::GetHue() {
  return MapToGray([](const tagRGBQUAD& C) { return ToByte(HslOf(C).Hue); });
}

// Returns exactly the image GetHue builds.
std::unique_ptr<TDIB> ThresholdOps::GetHueByte() { return GetHue(); }

void ThresholdOps::GetRGBChannels(TDIB& Red, TDIB& Green, TDIB& Blue) {
  const TDIB& D = self();
  D.RequireFormat(pf24bit);
  for (TDIB* Target : {&Red, &Green, &Blue}) {
    // Unlike GetHSLChannels, outputs are not re-created: each must already be 8-bit and at least
    // the source's size, and pixels outside the source's area keep their values.
    Target->RequireFormat(pf8bit);
    RequireCovers(*Target, D);
  }
  for (uint32_t y = 0; y < D.Height(); ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    uint8_t* R = Red.ScanLine(int32_t(y));
    uint8_t* G = Green.ScanLine(int32_t(y));
    uint8_t* B = Blue.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) {
      // Byte order is blue, green, red, as in PixelAt.
      B[x] = Row[3 * x];
      G[x] = Row[3 * x + 1];
      R[x] = Row[3 * x + 2];
    }
  }
}

std::unique_ptr<TDIB> ThresholdOps::GetRedChannel() {
  // Channel bytes are copied unscaled.
  return MapToGray([](const tagRGBQUAD& C) { return C.rgbRed; });
}

std::unique_ptr<TDIB> ThresholdOps::GetGreenChannel() {
  return MapToGray([](const tagRGBQUAD& C) { return C.rgbGreen; });
}

std::unique_ptr<TDIB> ThresholdOps::GetBlueChannel() {
  return MapToGray([](const tagRGBQUAD& C) { return C.rgbBlue; });
}
