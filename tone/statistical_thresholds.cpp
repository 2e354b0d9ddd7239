// Binarisation by local mean and standard deviation with a dead zone that falls back on a
// global level.
#include <algorithm>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/rounding.h"
#include "tone/local_levels.h"
#include "tone/messages.h"

namespace {

// Rows above and below the pixel of a full window of Size rows: an even size reaches one row
// further down than up.
struct TReach {
  int32_t Before, After;
};
TReach ReachOf(int32_t Size) { return Size % 2 ? TReach{Size / 2, Size / 2} : TReach{Size / 2 - 1, Size / 2}; }

// First and last index of the window of position i among Count: the full window when it fits,
// else the largest one centred on i.
void WindowSpan(int32_t i, int32_t Count, TReach R, int32_t& First, int32_t& Last) {
  if (i - R.Before >= 0 && i + R.After <= Count - 1) {
    First = i - R.Before;
    Last = i + R.After;
  } else {
    const int32_t h = std::min(i, Count - 1 - i);
    First = i - h;
    Last = i + h;
  }
}

enum class TDecision { StdDev, Variance };

void StatisticalThreshold(TDIB& D, int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                          bool Convert1Bit, uint8_t LoVal, uint8_t HiVal, TDecision Kind) {
  D.RequireImage();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t Rows = AreaH > H ? H - 1 : AreaH;
  // A window of no rows (or a negative width) has no mean: every count would be 0.
  if (AreaW < 0 || Rows < 1) throw EHalvenmoricException(msgBadAreaWH);
  MakeGray8(D);
  Contrast = std::min(Contrast, 255);
  const double k = Contrast < 0     ? -0.2
                   : Contrast <= 160 ? -(255 - Contrast) * (40.0 / 255) / 100
                                     : -(255 - Contrast) * (100.0 / 255) / 100;
  const int64_t kf = rtl::Trunc(k * 256);
  const int32_t G = GlobalLevel(D, Brightness);
  const int64_t n = rtl::Round(static_cast<long double>(int64_t(AreaW) * AreaH) / 25);
  int32_t Cols = AreaW >= W ? W - 1 : AreaW;
  if (Cols % 2 == 0) ++Cols;
  const TReach Across = ReachOf(Cols), Down = ReachOf(Rows);

  // Column sums of values and squares over the rows of the current window, and their prefix
  // sums along the row.
  std::vector<int64_t> Sum(size_t(W), 0), Sq(size_t(W), 0);
  std::vector<int64_t> PSum(size_t(W) + 1, 0), PSq(size_t(W) + 1, 0);
  int32_t Top = 0, Bottom = -1;  // rows held
  auto AddRow = [&](int32_t y, int64_t Sign) {
    const uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      Sum[size_t(x)] += Sign * Row[x];
      Sq[size_t(x)] += Sign * Row[x] * Row[x];
    }
  };
  const auto Result = D.Duplicate();
  for (int32_t y = 0; y < H; ++y) {
    int32_t y0, y1;
    WindowSpan(y, H, Down, y0, y1);
    while (Bottom < y1) AddRow(++Bottom, 1);
    while (Top < y0) AddRow(Top++, -1);
    while (Top > y0) AddRow(--Top, 1);
    while (Bottom > y1) AddRow(Bottom--, -1);
    for (int32_t x = 0; x < W; ++x) {
      PSum[size_t(x) + 1] = PSum[size_t(x)] + Sum[size_t(x)];
      PSq[size_t(x) + 1] = PSq[size_t(x)] + Sq[size_t(x)];
    }
    const uint8_t* In = D.ScanLine(y);
    uint8_t* Out = Result->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      int32_t x0, x1;
      WindowSpan(x, W, Across, x0, x1);
      const int64_t s = PSum[size_t(x1) + 1] - PSum[size_t(x0)];
      const int64_t q = PSq[size_t(x1) + 1] - PSq[size_t(x0)];
      const int64_t c = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
      const int64_t mean = s / c;
      const int64_t var = (q - s * mean) / c;
      const int64_t sd = IntSqrtTable[size_t(var)];
      const int32_t p = In[x];
      const double v = p - double(sd * kf) / 256 - double(mean);
      const uint8_t ByLevel = p < G ? 0 : 255;
      if (Kind == TDecision::StdDev) {
        const int64_t t = rtl::Trunc(v);
        Out[x] = t > n ? 255 : t < -n ? 0 : ByLevel;
      } else {
        const int64_t t = rtl::Trunc(v + 128);
        Out[x] = t < 128 - n ? 0 : t > 128 + n ? 255 : ByLevel;
      }
    }
  }
  D.ReplaceContent(*Result);
  D.Threshold(128, Convert1Bit, LoVal, HiVal);
}

}  // namespace

void ThresholdOps::AdvancedThresholdStdDev(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                           bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  StatisticalThreshold(self(), AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal, TDecision::StdDev);
}

void ThresholdOps::AdvancedThresholdVariance(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                             bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  StatisticalThreshold(self(), AreaW, AreaH, Contrast, Brightness, Convert1Bit, LoVal, HiVal, TDecision::Variance);
}
