// Binarisations against the local means of a pixel's eight neighbours, and against the local
// mid-range where the local range is large.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "image/dibunit.h"
#include "rtl/rounding.h"
#include "tone/local_levels.h"

namespace {

// True when the pixel at (x, y) of value p is darker than the local mean M of each of its eight
// neighbours by more than C.
bool DarkerThanAllNeighbours(const TDIB& M, int32_t x, int32_t y, int32_t p, int32_t C) {
  for (int32_t dy = -1; dy <= 1; ++dy) {
    const uint8_t* Row = M.ScanLine(y + dy);
    for (int32_t dx = -1; dx <= 1; ++dx)
      if ((dx != 0 || dy != 0) && int32_t(Row[x + dx]) - p <= C) return false;
  }
  return true;
}

}  // namespace

void ThresholdOps::AdaptiveThreshold(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                     bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  MakeGray8(D);
  const int32_t G = std::min(Brightness < 0 ? OtsuLevelOf(D) : Brightness, 255);
  const int32_t C = std::min(Contrast < 0 ? CalcThresholdOtsu(D.CalcDeltaHistoStrong(), 0) : Contrast, 255);
  const auto M = NewGray8Like(D);
  D.CalcMeanArea8Bit(*M, AreaW, AreaH);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Each pixel reads only its own value and the fixed means, so rows serve as well as columns.
  for (int32_t y = 1; y < H - 1; ++y) {
    uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 1; x < W - 1; ++x) Row[x] = DarkerThanAllNeighbours(*M, x, y, Row[x], C) ? LoVal : HiVal;
  }
  D.Threshold(uint8_t(G), Convert1Bit, LoVal, HiVal);
}

void ThresholdOps::AdaptiveThresholdAuto(int32_t AreaW, int32_t AreaH, uint8_t /*Threshold*/, uint8_t LoVal,
                                         uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  MakeGray8(D);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (W > 2 && H > 2) {
    const auto M = NewGray8Like(D), Mn = NewGray8Like(D), Mx = NewGray8Like(D);
    auto Filter = [&] {
      D.CalcMeanArea8Bit(*M, AreaW, AreaH);
      D.RunningMinFilter(*Mn, AreaW, AreaH);
      D.RunningMaxFilter(*Mx, AreaW, AreaH);
    };
    Filter();
    for (int32_t x = 1; x < W - 1; ++x)
      for (int32_t y = 1; y < H - 1; ++y) {
        const int32_t m = M->ScanLine(y)[x], mn = Mn->ScanLine(y)[x], mx = Mx->ScanLine(y)[x];
        const int32_t dmin = std::abs(m - mn), dmax = std::abs(m - mx);
        int64_t t;
        if (dmin < dmax) {
          t = rtl::Round((mn * (2.0 / 3) + m * (1.0 / 3)) * (1.0 / 3));
        } else if (dmin > dmax) {
          t = rtl::Round((mn * (1.0 / 3) + m * (2.0 / 3)) * (1.0 / 3));
        } else {
          // Growing windows stop at the image's size: beyond it the means no longer change, so
          // a flat image is not filtered again for every pixel.
          const int32_t GrownW = AreaW < W ? std::min(AreaW + 2, W) : AreaW;
          const int32_t GrownH = AreaH < H ? std::min(AreaH + 2, H) : AreaH;
          if (GrownW != AreaW || GrownH != AreaH) {
            AreaW = GrownW;
            AreaH = GrownH;
            Filter();
          }
          t = rtl::Round(M->ScanLine(y)[x] / 3.0L);
        }
        uint8_t& P = D.ScanLine(y)[x];
        P = DarkerThanAllNeighbours(*M, x, y, P, int32_t(t)) ? LoVal : HiVal;
      }
  }
  D.SetPixelFormat(pf1bit);
}

void ThresholdOps::DynamicThresholdMinMax(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                          bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Refused before the grey conversion, so the caller's image stays as it was.
  RequireAreaInside(D, AreaW, AreaH);
  MakeGray8(D);
  const int32_t G = GlobalLevel(D, Brightness);
  Contrast = std::min(Contrast, 255);
  const auto Mn = NewGray8Like(D), Mx = NewGray8Like(D);
  D.RunningMinFilter(*Mn, AreaW, AreaH);
  D.RunningMaxFilter(*Mx, AreaW, AreaH);
  int32_t C;
  if (Contrast >= 0) {
    C = 255 - Contrast;
  } else if (Contrast == -2) {
    C = CalcThresholdOtsu(D.CalcDeltaHistoStrong(), 0);
  } else {
    THistoValues Range{};
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) ++Range[size_t(Mx->ScanLine(y)[x] - Mn->ScanLine(y)[x])];
    C = FindHistoCorner(Range);
  }
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D.ScanLine(y);
    const uint8_t* Lo = Mn->ScanLine(y);
    const uint8_t* Hi = Mx->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t Level = Hi[x] - Lo[x] >= C ? (Hi[x] + Lo[x]) / 2 : G;
      Row[x] = Row[x] < Level ? LoVal : HiVal;
    }
  }
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

void ThresholdOps::DynamicThresholdMinMaxNew(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                             bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  DynamicThresholdMinMax(AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal);
}

void ThresholdOps::DrawHistoNormalized(const THistoValues& H) {
  TDIB& D = self();
  D.RequireImage();
  const int64_t Largest = *std::max_element(H.begin(), H.end());
  D.BlankAll();
  // Nothing to scale against: the bars would divide by zero.
  if (Largest <= 0) return;
  const int32_t W = int32_t(D.Width());
  const double Scale = double(W) / double(Largest);
  const int32_t Black = D.GetBlackValue();
  for (int32_t i = 0; i < 256 && i < int32_t(D.Height()); ++i)
    if (H[size_t(i)] > 0) {
      const int64_t Length = rtl::Trunc(static_cast<long double>(H[size_t(i)]) * Scale);
      D.DrawLine(0, i, int32_t(std::min<int64_t>(Length, W - 1)), i, Black);
    }
}
