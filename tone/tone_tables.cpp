// Grey look-up tables for contrast, brightness, gamma, equalisation and grey-level reduction.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <string>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "tone/messages.h"

namespace {

// Clamping in 64 bits before narrowing keeps out-of-range values at the ends: 300 becomes 255
// rather than wrapping to 44.
uint8_t Clamp255(int64_t V) { return uint8_t(std::clamp<int64_t>(V, 0, 255)); }
uint8_t RoundClamp(long double V) { return Clamp255(rtl::Round(V)); }

THistoValues WholeHisto(const TDIB& D) { return D.CalcHisto(0, 0, 0, 0, gcWeighed); }

// s x i + t for every entry; BlackValue maps to 0, WhiteValue to 255.
TGrayLut LinearLUT(double s, double t) {
  TGrayLut L{};
  for (int i = 0; i < 256; ++i) L[size_t(i)] = RoundClamp(static_cast<long double>(s * i + t));
  return L;
}

TGrayLut IdentityLUT() {
  TGrayLut L{};
  for (int i = 0; i < 256; ++i) L[size_t(i)] = uint8_t(i);
  return L;
}

// Applies a tone table. A 1- or 4-bit pixel is an index: the table maps the grey the histogram
// counts for it (its entry's blue), and the pixel takes the entry nearest that new grey.
void ApplyTone(TDIB& D, const TGrayLut& LUT) {
  D.RequireImage();
  const TPixelFormat F = D.PixelFormat();
  if (F != pf1bit && F != pf4bit) {
    D.ApplyLUT(LUT);
    return;
  }
  // Only palette indices the format can hold are searched, and never more than the image reports
  // as colours.
  const int32_t Entries = std::min(D.Colors(), F == pf1bit ? 2 : 16);
  std::array<uint8_t, 16> Index{};
  for (int32_t i = 0; i < 16; ++i) {
    Index[size_t(i)] = uint8_t(i);
    if (i >= Entries) continue;
    const int Want = LUT[D.GetPaletteEntry(i).rgbBlue];
    // The strict comparison means a pixel keeps its own index unless another entry's grey is
    // strictly closer to the wanted grey; on a tie, the earlier candidate stays.
    for (int32_t j = 0; j < Entries; ++j)
      if (std::abs(D.GetPaletteEntry(j).rgbBlue - Want) < std::abs(D.GetPaletteEntry(Index[size_t(i)]).rgbBlue - Want))
        Index[size_t(i)] = uint8_t(j);
  }
  // The image's own byte table: one nibble per 4-bit pixel, eight bits per byte of 1-bit pixels.
  TGrayLut Bytes{};
  for (int b = 0; b < 256; ++b) {
    if (F == pf4bit) {
      // Only byte values 0..15 occur as 4-bit pixels, so entries 16..255 are unused and set to 0.
      Bytes[size_t(b)] = b < 16 ? Index[size_t(b)] : 0;
      continue;
    }
    // Each bit k of byte b is one pixel whose index 0 or 1 is replaced at the same bit. With Index
    // = {1, 0} (inverting), byte 00000101 becomes 11111010.
    for (int k = 0; k < 8; ++k) Bytes[size_t(b)] |= uint8_t(Index[size_t((b >> k) & 1)] << k);
  }
  D.ApplyLUT(Bytes);
}

// The equalising table of a histogram: counts up to each level over the counted total. 64-bit
// sums: a 32-bit c(i) x 255 overflows above 8,421,504 pixels.
TGrayLut EqualizingLUT(const THistoValues& H) {
  int64_t N = 0;
  for (int64_t Count : H) N += Count;
  TGrayLut L{};
  int64_t c = 0;
  for (int i = 0; i < 256; ++i) {
    c += H[size_t(i)];
    // An empty histogram gives an all-zero table. For example, with N = 510 and c = 102, the entry
    // is 102 x 255 / 510 = 51.
    L[size_t(i)] = N == 0 ? 0 : Clamp255(rtl::RoundRatio(c * 255, N));
  }
  return L;
}

}  // namespace

// First and Last are written only when some level count is strictly above Limit, so callers preset
// them to -1 to detect a miss.
void FindHistoRange(const THistoValues& Histo, int64_t Limit, int32_t& First, int32_t& Last) {
  int32_t Lo = -1, Hi = -1;
  for (int i = 0; i < 256; ++i)
    if (Histo[size_t(i)] > Limit) {
      if (Lo < 0) Lo = i;
      Hi = i;
    }
  if (Lo >= 0) {
    First = Lo;
    Last = Hi;
  }
}

TGrayLut FilterOps::CalcStretchContrastLUT(int32_t MaxPixelToDelete) const {
  const TDIB& D = self();
  const THistoValues H = WholeHisto(D);
  int64_t Limit = MaxPixelToDelete;
  // A negative MaxPixelToDelete derives the limit from the resolution. At 300 by 300 this gives
  // (300/2.54)² ≈ 13950.
  if (Limit < 0) {
    const long double X = D.XResolution() / 2.54L, Y = D.YResolution() / 2.54L;
    Limit = rtl::Round(Y * X);
  }
  int32_t First, Last;
  // The limit is halved until some level exceeds it. At a limit of 0, any level with a pixel
  // qualifies, so 0..255 is used only when the histogram is empty.
  for (;;) {
    First = -1;
    Last = -1;
    FindHistoRange(H, Limit, First, Last);
    if (First >= 0) break;
    if (Limit == 0) {
      First = 0;
      Last = 255;
      break;
    }
    Limit /= 2;
  }
  // With one occupied level the scale is 1, so that level maps to 0 and everything above it to
  // 255. With First 50 and Last 200 the scale is 1.7, and level 100 maps to 85.
  const double Scale = First == Last ? 1.0 : 255.0 / (Last - First);
  TGrayLut L{};
  for (int i = 0; i < 256; ++i)
    L[size_t(i)] = i < First ? 0 : i > Last ? 255 : RoundClamp(static_cast<long double>((i - First) * Scale));
  return L;
}

TGrayLut FilterOps::CalcContrastLUT1(double Percentage) const {
  // a is half the percentage of 255. At 40%, a = 51 and b = 153, so levels 0..51 go to 0 and
  // 204..255 go to 255, stretched by 255/153 in between.
  const int64_t a = rtl::Round(static_cast<long double>(Percentage) * 255 / 100 / 2);
  const int64_t b = 255 - 2 * a;
  TGrayLut L{};
  // From a = 128 on the table is a step; past 256 the runs would leave the table, so they are
  // limited to it.
  if (b <= 0) {
    // With a at 128, levels below 128 go to 0 and the rest to 255.
    for (int i = 0; i < 256; ++i) L[size_t(i)] = i < 256 - a ? 0 : 255;
    return L;
  }
  const long double f = 255.0L / b;
  for (int64_t i = 0; i < 256; ++i) {
    if (i < a)
      L[size_t(i)] = 0;
    else if (i <= 255 - a)
      L[size_t(i)] = RoundClamp((i - a) * f);
  }
  for (int64_t i = std::max<int64_t>(256 - a, 0); i < 256; ++i) L[size_t(i)] = 255;
  return L;
}

TGrayLut FilterOps::CalcContrastLUT2(double Percentage) const {
  TGrayLut L{};
  for (int i = 0; i < 256; ++i)
    L[size_t(i)] = RoundClamp(static_cast<long double>(Percentage) / 100 * (i - 127) + i);
  return L;
}

TGrayLut FilterOps::CalcBrightnessLUT(double Percentage) const {
  TGrayLut L{};
  // Levels are scaled by 1 + Percentage/100, so black stays 0. At 20%, level 100 becomes 120.
  for (int i = 0; i < 256; ++i) L[size_t(i)] = RoundClamp(i + i * static_cast<long double>(Percentage) / 100);
  return L;
}

TGrayLut FilterOps::CalcBrightnessLUTOnLUT(const TGrayLut& LUT, double Percentage) const {
  TGrayLut L{};
  for (int i = 0; i < 256; ++i) {
    const long double V = LUT[size_t(i)];
    // The same scaling is applied to another table's outputs, so the brightness change composes
    // after that table.
    L[size_t(i)] = RoundClamp(V * Percentage / 100 + V);
  }
  return L;
}

TGrayLut FilterOps::CalcGammaLUT(double Gamma) const {
  if (Gamma == 0) throw rtl::EZeroDivide();
  const double Step = 1.0 / 255;
  TGrayLut L{};
  rtl::FpuGuarded([&] {
    for (int i = 0; i < 256; ++i)
      L[size_t(i)] = RoundClamp(255 * std::pow(static_cast<long double>(i * Step), 1.0L / Gamma));
  });
  return L;
}

TGrayLut FilterOps::CalcEqualizeContrastLUT() const { return EqualizingLUT(WholeHisto(self())); }

void FilterOps::StretchContrast(int32_t MaxPixelsToDelete) { ApplyTone(self(), CalcStretchContrastLUT(MaxPixelsToDelete)); }

void FilterOps::StretchContrastEx(int32_t BlackValue, int32_t WhiteValue) {
  if (BlackValue == WhiteValue) throw rtl::EZeroDivide();
  const double s = 255.0 / chk::sub(WhiteValue, BlackValue);
  // With Black 50 and White 200, s is 1.7 and t is -85, so 50 maps to 0 and 200 to 255. A Black
  // above White gives a negative s and inverts the image.
  ApplyTone(self(), LinearLUT(s, -s * BlackValue));
}

void FilterOps::AutoContrast(double ExtreamaGrayPercentile) {
  TDIB& D = self();
  D.RequireImage();
  // Other formats are left unchanged without an error.
  if (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit) return;
  std::unique_ptr<TDIB> Lum;
  if (D.PixelFormat() == pf24bit) Lum = D.GetLuminosity();
  TDIB& L = Lum ? *Lum : D;
  const THistoValues H = WholeHisto(L);
  // k is the pixel count times the percentile; lo and hi are the first levels, from each end,
  // where the running count reaches k. At k = 0 this gives 0 and 255, which is the identity, so
  // the image is left as is.
  const int64_t k = rtl::Round(static_cast<long double>(int64_t(D.Width()) * int64_t(D.Height())) *
                               ExtreamaGrayPercentile / 100);
  int32_t lo = 255, hi = 0;
  int64_t Run = 0;
  for (int i = 0; i < 256; ++i) {
    Run += H[size_t(i)];
    if (Run >= k) {
      lo = i;
      break;
    }
  }
  Run = 0;
  for (int i = 255; i >= 0; --i) {
    Run += H[size_t(i)];
    if (Run >= k) {
      hi = i;
      break;
    }
  }
  // An image with a single grey level, for example, has lo = hi and is left unchanged.
  if (lo >= hi) return;
  const double s = 255.0 / (hi - lo);
  const TGrayLut Table = LinearLUT(s, -s * lo);
  // The luminosity round trip alone would move colour bytes by one.
  if (Table == IdentityLUT()) return;
  L.ApplyLUT(Table);
  if (Lum) D.SetLuminosity(*Lum);
}

void FilterOps::AutoContrastMultiChannel(double ExtreamaGrayPercentile) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf24bit) return;
  auto R = D.GetRedChannel();
  auto G = D.GetGreenChannel();
  auto B = D.GetBlueChannel();
  // Each channel gets its own lo and hi, so the channels can be stretched by different amounts.
  R->AutoContrast(ExtreamaGrayPercentile);
  G->AutoContrast(ExtreamaGrayPercentile);
  B->AutoContrast(ExtreamaGrayPercentile);
  D.SetRGBChannels(*R, *G, *B);
}

void FilterOps::EqualizeContrast() {
  TDIB& D = self();
  const THistoValues H = WholeHisto(D);
  // A format the histogram does not count has nothing to equalise.
  if (std::all_of(H.begin(), H.end(), [](int64_t Count) { return Count == 0; })) return;
  ApplyTone(D, EqualizingLUT(H));
}

void FilterOps::ChangeContrast(double Percentage, bool PreserveGrays) {
  ApplyTone(self(), PreserveGrays ? CalcContrastLUT2(Percentage) : CalcContrastLUT1(Percentage));
}

void FilterOps::ChangeBrigthness(double Percentage) { ApplyTone(self(), CalcBrightnessLUT(Percentage)); }

void FilterOps::ChangeGamma(double Gamma) { ApplyTone(self(), CalcGammaLUT(Gamma)); }

void FilterOps::ReduceGrayLevels(int32_t GrayLevels) {
  if (GrayLevels < 2 || GrayLevels > 256)
    throw EHalvenmoricException(std::to_string(GrayLevels) + msgReduceGrayLevelsRange);
  // With 4 levels, Run is 64 and Step is 85, so 0..63 maps to 0, 64..127 to 85, 128..191 to 170
  // and 192..255 to 255.
  const int64_t Run = rtl::Round(256.0L / GrayLevels);
  const double Step = 255.0 / (GrayLevels - 1);
  TGrayLut L{};
  double v = 0.0;
  for (int i = 0; i < 256; ++i) {
    // Where Run rounds down, v can climb past 255 before the table ends, so it is capped.
    L[size_t(i)] = uint8_t(std::min<int64_t>(rtl::Round(v), 255));
    if ((i + 1) % Run == 0) v += Step;
  }
  ApplyTone(self(), L);
}
