// Form and colour dropout: erasing a form template, tinting, and replacing coloured ink.
#include <algorithm>
#include <array>
#include <optional>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/read_apart.h"
#include "tone/threshold_ops.h"

namespace {

// Calls Fn(blue, green, red) on the bytes of every pixel of a 24-bit image.
template <class F>
void ForEachTrueColor(TDIB& D, F Fn) {
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* P = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x, P += 3) Fn(P[0], P[1], P[2], x, y);
  }
}

}  // namespace

void ThresholdOps::RemoveForm(const TDIB& Master, int32_t DeltaX, int32_t DeltaY) {
  TDIB& D = self();
  // Squares are drawn with one-bit runs and the template is read bit by bit.
  D.RequireFormat(pf1bit);
  Master.RequireFormat(pf1bit);
  // A template that is the image itself would be read where squares have already been whitened.
  std::unique_ptr<TDIB> Copy;
  const TDIB& Form = ReadApart(Master, &D, Copy);
  const int32_t Black = Form.GetBlackValue(), White = D.GetWhiteValue();
  // Half a millimetre; a resolution read as negative gives no square at all rather than one
  // turned inside out.
  const int64_t h = std::max<int64_t>(0, rtl::Round(Form.XResolution() / 25.4L / 2));
  const int64_t w = std::min(D.Width(), Form.Width()), v = std::min(D.Height(), Form.Height());
  const int64_t X0 = std::max<int64_t>(DeltaX, 0) + h, X1 = std::min(w, w + DeltaX) - 1 - h;
  const int64_t Y0 = std::max<int64_t>(DeltaY, 0) + h, Y1 = std::min(v, v + DeltaY) - 1 - h;
  for (int64_t x = X0; x <= X1; ++x)
    for (int64_t y = Y0; y <= Y1; ++y) {
      if (Form.GetPixelValue(int32_t(x - DeltaX), int32_t(y - DeltaY)) != Black) continue;
      for (int64_t r = y - h; r <= y + h; ++r) D.DrawHorzLine1Bit(int32_t(x - h), int32_t(r), int32_t(x + h), White);
    }
}

void ThresholdOps::AddColor(const tagRGBQUAD& C) {
  TDIB& D = self();
  std::array<uint8_t, 256> Red, Green, Blue;
  for (int i = 0; i < 256; ++i) {
    Red[size_t(i)] = uint8_t(std::min(i + C.rgbRed, 255));
    Green[size_t(i)] = uint8_t(std::min(i + C.rgbGreen, 255));
    Blue[size_t(i)] = uint8_t(std::min(i + C.rgbBlue, 255));
  }
  if (D.Empty()) return;
  if (D.PixelFormat() == pf24bit) {
    ForEachTrueColor(D, [&](uint8_t& B, uint8_t& G, uint8_t& R, uint32_t, uint32_t) {
      B = Blue[B];
      G = Green[G];
      R = Red[R];
    });
  } else if (D.PixelFormat() == pf8bit) {
    for (int32_t i = 0; i < D.Colors(); ++i) {
      const tagRGBQUAD E = D.GetPaletteEntry(i);
      D.SetPaletteEntry(i, tagRGBQUAD{Blue[E.rgbBlue], Green[E.rgbGreen], Red[E.rgbRed], 0});
    }
  }
}

void ThresholdOps::DropColors(double HueStart, double HueEnd, double SatStart, double SatEnd, double LumStart,
                              double LumEnd, double NewHue, double NewSat, double NewLum) {
  TDIB& D = self();
  if (D.Empty() || D.PixelFormat() != pf24bit) return;
  rtl::FpuGuarded([&] {
    // Made and checked at the first match, so a colour that cannot be made (a NaN hue gives
    // finite channels, only a flag) fails before any pixel changes.
    std::optional<tagRGBQUAD> New;
    ForEachTrueColor(D, [&](uint8_t& B, uint8_t& G, uint8_t& R, uint32_t, uint32_t) {
      THSL Hsl;
      RGBToHSL(tagRGBQUAD{B, G, R, 0}, Hsl);
      if (!(HueStart <= Hsl.Hue && Hsl.Hue <= HueEnd && SatStart <= Hsl.Saturation && Hsl.Saturation <= SatEnd &&
            LumStart <= Hsl.Luminosity && Hsl.Luminosity <= LumEnd))
        return;
      if (!New) New = rtl::FpuGuarded([&] { return HSLToRGB(THSL{NewHue, NewSat, NewLum}); });
      B = New->rgbBlue;
      G = New->rgbGreen;
      R = New->rgbRed;
    });
  });
}

void ThresholdOps::DropColoredInkChannel(bool r, bool G, bool B, uint8_t T) {
  TDIB& D = self();
  if (D.Empty() || D.PixelFormat() != pf24bit) return;
  const auto M = D.GetMaxArea(9, 9);
  M->SetPixelFormat(pf8bit);
  const int32_t L = 255 - T;
  ForEachTrueColor(D, [&](uint8_t& Blue, uint8_t& Green, uint8_t& Red, uint32_t x, uint32_t y) {
    auto Over = [L](int32_t X, int32_t Y) { return X - Y > L; };
    bool Replace;
    if (r && G && B)
      Replace = true;
    else if (r && G)
      Replace = Over(Green, Blue) && Over(Red, Blue);
    else if (r && B)
      Replace = Over(Blue, Green) && Over(Red, Green);
    else if (G && B)
      Replace = Over(Blue, Red) && Over(Green, Red);
    else if (r)
      Replace = Over(Red, Blue) && Over(Red, Green);
    else if (G)
      Replace = Over(Green, Blue) && Over(Green, Red);
    else if (B)
      Replace = Over(Blue, Red) && Over(Blue, Green);
    else
      Replace = false;
    if (Replace) Blue = Green = Red = M->ScanLine(int32_t(y))[x];
  });
}

tagRGBQUAD ThresholdOps::DropColoredInk() {
  TDIB& D = self();
  if (!D.Empty() && D.PixelFormat() == pf24bit) {
    Desaturate();
  } else if (!D.Empty() && D.PixelFormat() == pf8bit) {
    for (int32_t i = 0; i < D.Colors(); ++i) {
      const tagRGBQUAD E = D.GetPaletteEntry(i);
      const uint8_t V = std::max({E.rgbRed, E.rgbGreen, E.rgbBlue});
      D.SetPaletteEntry(i, tagRGBQUAD{V, V, V, 0});
    }
  }
  return tagRGBQUAD{0, 0, 0, 0};
}
