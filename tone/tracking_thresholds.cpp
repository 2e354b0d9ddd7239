// Thresholds that follow a background level along the image (a band midpoint blended with a
// local statistic, two-class levels swept in four directions) and thresholds that decide
// locally only in the zones of strong edges.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/rounding.h"
#include "tone/local_levels.h"

namespace {

enum class TLocal { Average, MinMax };

// The band midpoint blended with the local mean or mid-range. Each row starts with the band
// MinThreshold..MaxThreshold; the band is kept there along the row (a decided pixel would only
// move an end back inside those limits), so its midpoint is the same for every pixel.
void BackTrackThreshold(TDIB& D, int32_t AreaW, int32_t AreaH, int32_t MinThreshold, int32_t MaxThreshold,
                        double Contribute, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal, TLocal Kind) {
  D.RequireImage();
  MakeGray8(D);
  if (MinThreshold == -1 || MaxThreshold == -1) {
    const int32_t o = OtsuLevelOf(D), r = std::min(o, 255 - o);
    if (MinThreshold == -1) MinThreshold = o - r;
    if (MaxThreshold == -1) MaxThreshold = o + r;
  }
  const auto Local = Kind == TLocal::Average ? D.GetMedArea(AreaW, AreaH) : D.GetMinMaxArea(AreaW, AreaH);
  const double c = std::isnan(Contribute) ? 0 : std::clamp(Contribute, 0.0, 1.0);
  const int64_t a = rtl::Round((static_cast<long double>(MinThreshold) + MaxThreshold) / 2);
  // Each pixel reads only its own value and the local image, so the copy the pixels are read
  // from is the image itself.
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    uint8_t* Row = D.ScanLine(y);
    const uint8_t* m = Local->ScanLine(y);
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
      const int64_t T = rtl::Round(a * (1 - c) + c * m[x]);
      Row[x] = Row[x] > T ? HiVal : LoVal;
    }
  }
  D.Threshold(uint8_t((LoVal + HiVal) / 2), Convert1Bit, LoVal, HiVal);
}

// Running two-class level over lines (rows or columns): Count lines, each with Length values
// read by At(line, i); line k adds lines k - Reach .. k + Reach to sums that are never cleared,
// then the level is the midpoint of the two class means. Order visits the lines.
template <class AtF>
std::vector<uint8_t> SweptLevels(int32_t Count, int32_t Length, int32_t Reach, bool Backward, AtF At) {
  // Per line, counts and sums of the values up to each level: adding a line at a level is then
  // two look-ups.
  std::vector<int64_t> N(size_t(Count) * 257, 0), S(size_t(Count) * 257, 0);
  for (int32_t k = 0; k < Count; ++k) {
    int64_t* n = &N[size_t(k) * 257];
    int64_t* s = &S[size_t(k) * 257];
    for (int32_t i = 0; i < Length; ++i) {
      const int32_t v = At(k, i);
      ++n[v + 1];
      s[v + 1] += v;
    }
    for (int32_t v = 1; v <= 256; ++v) {
      n[v] += n[v - 1];
      s[v] += s[v - 1];
    }
  }
  std::vector<uint8_t> Levels(static_cast<size_t>(Count));
  int64_t LightN = 0, LightS = 0, DarkN = 0, DarkS = 0;
  int32_t L = 128;
  for (int32_t j = 0; j < Count; ++j) {
    const int32_t k = Backward ? Count - 1 - j : j;
    for (int64_t l = std::max<int64_t>(0, int64_t(k) - Reach); l <= std::min<int64_t>(Count - 1, int64_t(k) + Reach); ++l) {
      const int64_t* n = &N[size_t(l) * 257];
      const int64_t* s = &S[size_t(l) * 257];
      DarkN += n[L + 1];
      DarkS += s[L + 1];
      LightN += n[256] - n[L + 1];
      LightS += s[256] - s[L + 1];
    }
    if (LightN > 0 && DarkN > 0)
      L = int32_t(rtl::Round((static_cast<long double>(LightS) / LightN + static_cast<long double>(DarkS) / DarkN) / 2));
    Levels[size_t(k)] = uint8_t(L);
  }
  return Levels;
}

}  // namespace

void ThresholdOps::BackTrackThresholdAverage(int32_t AreaW, int32_t AreaH, int32_t MinThreshold,
                                             int32_t MaxThreshold, double Contribute, bool Convert1Bit,
                                             uint8_t LoVal, uint8_t HiVal) {
  BackTrackThreshold(self(), AreaW, AreaH, MinThreshold, MaxThreshold, Contribute, Convert1Bit, LoVal, HiVal,
                     TLocal::Average);
}

void ThresholdOps::BackTrackThresholdMinMax(int32_t AreaW, int32_t AreaH, int32_t MinThreshold,
                                            int32_t MaxThreshold, double Contribute, bool Convert1Bit,
                                            uint8_t LoVal, uint8_t HiVal) {
  BackTrackThreshold(self(), AreaW, AreaH, MinThreshold, MaxThreshold, Contribute, Convert1Bit, LoVal, HiVal,
                     TLocal::MinMax);
}

void ThresholdOps::BackAndForeTrackThreshold(int32_t AreaW, int32_t AreaH, int32_t Brightness, bool Convert1Bit,
                                             uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  MakeGray8(D);
  const int32_t B = Brightness < 0 ? OtsuLevelOf(D) : Brightness;
  const int64_t O = 128 - int64_t(B);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  auto Pixel = [&D](int32_t x, int32_t y) { return int32_t(D.ScanLine(y)[x]); };
  auto RowAt = [&](int32_t y, int32_t x) { return Pixel(x, y); };
  const std::vector<uint8_t> Down = SweptLevels(H, W, AreaH, false, RowAt);
  const std::vector<uint8_t> Up = SweptLevels(H, W, AreaH, true, RowAt);
  const std::vector<uint8_t> Right = SweptLevels(W, H, AreaW, false, Pixel);
  const std::vector<uint8_t> Left = SweptLevels(W, H, AreaW, true, Pixel);
  const uint8_t Black = uint8_t(D.GetBlackValue()), White = uint8_t(D.GetWhiteValue());
  // The levels are all taken before any pixel changes, and each pixel reads only itself.
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D.ScanLine(y);
    const long double fy = static_cast<long double>(y) / H, gy = static_cast<long double>(H - y) / H;
    for (int32_t x = 0; x < W; ++x) {
      const long double fx = static_cast<long double>(x) / W, gx = static_cast<long double>(W - x) / W;
      const int64_t L = rtl::Round((Right[size_t(x)] * fy + Left[size_t(x)] * gy + Down[size_t(y)] * fx +
                                    Up[size_t(y)] * gx) / 2);
      Row[x] = Row[x] < L + O ? Black : White;
    }
  }
  D.Threshold(128, Convert1Bit, LoVal, HiVal);
}

// ---- Edge-zone thresholds ----------------------------------------------------------------------

namespace {

enum class TZone { MinMax, Average, Tracked };

int32_t EdgeZoneThreshold(TDIB& D, int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                          bool Convert1Bit, uint8_t LoVal, uint8_t HiVal, TZone Kind) {
  D.RequireImage();
  // The min-max binarisation of the edge mean would refuse these sizes after the conversion.
  if (Kind == TZone::MinMax && Contrast < 0 && Contrast != -2) RequireAreaInside(D, AreaW, AreaH);
  MakeGray8(D);
  const int32_t G = GlobalLevel(D, Brightness);
  std::unique_ptr<TDIB> Me;
  {
    const auto E = NewGray8Like(D);
    D.Sobel(E.get(), nullptr, nullptr);
    Me = E->GetMedArea(AreaW, AreaH);
  }
  int32_t C = Contrast;
  if (Contrast == -2) {
    C = OtsuLevelOf(*Me);
  } else if (Contrast < 0) {
    switch (Kind) {
      case TZone::MinMax: Me->DynamicThresholdMinMax(AreaW, AreaH, -1, -1, false, 0, 255); break;
      case TZone::Average: Me->DynamicThresholdAverage(AreaW, AreaH, -1, -1, false, 0, 255, false); break;
      case TZone::Tracked: Me->BackTrackThresholdAverage(AreaW, AreaH, -1, -1, 0.5, false, 0, 255); break;
    }
    C = 128;
  }
  C = std::min(C, 255);

  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // The local level of an edge-zone pixel: the mid-range, or the mean, of a window 2 larger.
  const auto Local = Kind == TZone::MinMax ? D.GetMinMaxArea(AreaW + 2, AreaH + 2)
                                           : D.GetMedArea(AreaW + 2, AreaH + 2);
  // The band of the tracked member stays at its start, as in the band thresholds.
  const int32_t a = (std::max(G - 64, 0) + std::min(G + 64, 255)) / 2;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D.ScanLine(y);
    const uint8_t* Zone = Me->ScanLine(y);
    const uint8_t* L = Local->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      if (Zone[x] >= C) {
        Row[x] = Row[x] < L[x] ? LoVal : HiVal;
      } else if (Kind == TZone::Tracked) {
        const int64_t T = rtl::RoundRatio(int64_t(a) + L[x], 2);
        Row[x] = Row[x] > T ? HiVal : LoVal;
      }
    }
  }
  D.Threshold(uint8_t(G), Convert1Bit, LoVal, HiVal);
  return G;
}

}  // namespace

int32_t ThresholdOps::ATPMinMax(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  return EdgeZoneThreshold(self(), AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal, TZone::MinMax);
}

int32_t ThresholdOps::ATPAverage(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                 bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  return EdgeZoneThreshold(self(), AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal, TZone::Average);
}

int32_t ThresholdOps::ATPTracked(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                 bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  return EdgeZoneThreshold(self(), AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal, TZone::Tracked);
}
