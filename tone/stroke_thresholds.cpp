// Local refinements of the global two-class level (FBC) and the stroke-width threshold.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/local_levels.h"

int32_t ThresholdOps::ThresholdFBC(int32_t AreaW, int32_t AreaH, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  // The halves are unsigned in the window arithmetic: a negative size overflows.
  if (AreaW < 0 || AreaH < 0) chk::Overflow();
  MakeGray8(D);
  const int32_t hw = std::max(1, AreaW / 2), hh = std::max(1, AreaH / 2);
  uint8_t Dg = 0, Lg = 0;
  const int32_t T0 = CalcThresholdFBC(D.CalcHisto(0, 0, 0, 0, gcWeighed), &Dg, &Lg);
  const auto Copy = D.Duplicate();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());

  // The window's histogram slides along each row; a level is visited at most once per pixel.
  std::array<int64_t, 256> Window{};
  std::array<int64_t, 256> Visited{};
  int64_t Stamp = 0;
  for (int32_t y = 0; y < H; ++y) {
    const int32_t y0 = std::max(0, y - hh), y1 = std::min(H - 1, y + hh);
    auto AddColumn = [&](int32_t x, int64_t Sign) {
      for (int32_t l = y0; l <= y1; ++l) Window[Copy->ScanLine(l)[x]] += Sign;
    };
    Window.fill(0);
    for (int32_t x = 0; x <= std::min(hw, W - 1); ++x) AddColumn(x, 1);
    uint8_t* Out = D.ScanLine(y);
    const uint8_t* In = Copy->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      if (x > 0) {
        if (x + hw < W) AddColumn(x + hw, 1);
        if (x - hw - 1 >= 0) AddColumn(x - hw - 1, -1);
      }
      ++Stamp;
      int32_t t = T0;
      for (;;) {
        int64_t DarkN = 0, DarkS = 0, LightN = 0, LightS = 0;
        for (int32_t v = 0; v < t; ++v) {
          DarkN += Window[size_t(v)];
          DarkS += v * Window[size_t(v)];
        }
        for (int32_t v = t; v < 256; ++v) {
          LightN += Window[size_t(v)];
          LightS += v * Window[size_t(v)];
        }
        const int64_t Lm = LightN > 0 ? rtl::RoundRatio(LightS, LightN) : Lg;
        const int64_t Dm = DarkN > 0 ? rtl::RoundRatio(DarkS, DarkN) : Dg;
        const int32_t Next = int32_t((Lm + Dm) / 2);
        const bool Stop = Next == t || Visited[size_t(Next)] == Stamp;
        t = Next;
        Visited[size_t(Next)] = Stamp;
        if (Stop) break;
      }
      Out[x] = In[x] >= t ? HiVal : LoVal;
    }
  }
  D.Threshold(uint8_t((LoVal + HiVal) / 2), Convert1Bit, LoVal, HiVal);
  return T0;
}

namespace {

// The run length from 2 to min(30, width - 1, height - 1) most common both across and down the
// black runs of a tiled Otsu binarisation; 2 when there are none.
int32_t MeasureStrokeWidth(const TDIB& D) {
  const auto B = D.Duplicate();
  B->MultiThreshold(tmOtsu, 7, 7, 0, 0, 255, true, 0, 255);
  const bool BlackIsOne = B->GetBlackValue() == 1;
  const int32_t W = int32_t(B->Width()), H = int32_t(B->Height());
  const TRect All{0, 0, W - 1, H - 1};
  PIntArray Hh = B->CreateHorzSizesHist1Bit(BlackIsOne, All);
  PIntArray Hv = B->CreateVertSizesHist1Bit(BlackIsOne, All);
  int32_t SW = 2;
  int64_t Best = 0;
  for (int32_t k = 2; k <= std::min({30, W - 1, H - 1}); ++k) {
    const int64_t P = int64_t(Hv[size_t(k)]) * Hh[size_t(k)];
    if (P > Best) {
      Best = P;
      SW = k;
    }
  }
  TDIB::FreeHist(Hh);
  TDIB::FreeHist(Hv);
  return SW;
}

// The level a pixel's neighbours' means must exceed it by. A ratio over a local mean or maximum
// of 0 has no value (a black window with brighter pixels outside the mean's reach): the level is
// then 0.
double StrokeLevel(int32_t m, int32_t mn, int32_t mx, double Alfa) {
  const int32_t dmin = std::abs(mn - m), dmax = std::abs(mx - m);
  if (dmin < dmax) {
    if (m == 0) return 0;
    const double r = double(mn) / m;
    return (mn * (2.0 / 3) + m * (1.0 / 3)) * (r * r) * Alfa;
  }
  if (dmin > dmax) {
    if (mx == 0) return 0;
    const double r = double(m) / mx;
    return (mn * (1.0 / 3) + m * (2.0 / 3)) * (r * r) * Alfa;
  }
  return m * Alfa;
}

}  // namespace

void ThresholdOps::StrokeThreshold(int32_t SW, double Alfa, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  MakeGray8(D);
  if (SW <= 0) SW = MeasureStrokeWidth(D);
  const int32_t Size = chk::add(chk::mul(SW, 2), 1);
  const auto A = D.GetMedArea(Size, Size);
  const auto Mn = D.GetMinArea(Size, Size);
  const auto Mx = D.GetMaxArea(Size, Size);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t p = Row[x];
      const double T = StrokeLevel(A->ScanLine(y)[x], Mn->ScanLine(y)[x], Mx->ScanLine(y)[x], Alfa);
      auto Flag = [&](int32_t dx, int32_t dy) {
        const int64_t u = int64_t(x) + dx, v = int64_t(y) + dy;
        return u >= 0 && u < W && v >= 0 && v < H && A->ScanLine(int32_t(v))[u] - p > T;
      };
      const bool Axis = Flag(-SW, 0) && Flag(SW, 0) && Flag(0, -SW) && Flag(0, SW);
      const bool Diagonal = Flag(-SW, -SW) && Flag(SW, -SW) && Flag(SW, SW) && Flag(-SW, SW);
      Row[x] = Axis || Diagonal ? LoVal : HiVal;
    }
  }
  if (Convert1Bit) D.Threshold(uint8_t((LoVal + HiVal) / 2), true, LoVal, HiVal);
}
