// Black, white and changing borders: the pixel class per format handed to the border scans, the
// soft widening by variance and the ink jumps near the edges.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

enum class TSide { Left, Top, Right, Bottom };

// The pixels that count against a border line, or none for formats without border scans.
struct TBorderClass {
  int32_t Bits = 0;  // 1, 8 or 24; 0: no scan
  int32_t Min = 0;   // for 1 bit: the bit value
  int32_t Max = 0;
};

int32_t HalfLevel(int32_t T) { return int32_t(rtl::Round(T * 0.5)); }

THistoValues WeighedHisto(const TDIB& D) {
  const TRect Whole = D.ImageRect();
  return D.CalcHisto(Whole.Left, Whole.Top, Whole.Right, Whole.Bottom, gcWeighed);
}

// The midpoint of the two class means at Otsu's level. On a page of two flat tones every level
// of the gap between them ties and Otsu keeps the lowest, the top of the dark mode, half of which
// lies inside a noisy border's own values.
int32_t SplitBetweenModes(const THistoValues& Histo) {
  const int32_t T = CalcThresholdOtsu(Histo, 0);
  long double N[2] = {0, 0}, Sum[2] = {0, 0};
  for (int32_t i = 0; i < 256; ++i) {
    const int k = i <= T ? 0 : 1;
    N[k] += Histo[size_t(i)];
    Sum[k] += static_cast<long double>(Histo[size_t(i)]) * i;
  }
  if (N[0] == 0 || N[1] == 0) return T;
  return int32_t(rtl::Round((Sum[0] / N[0] + Sum[1] / N[1]) / 2));
}

// Light pixels count against a black border.
TBorderClass BlackBorderClass(const TDIB& D) {
  switch (D.PixelFormat()) {
    case pf1bit: return {1, D.GetWhiteValue(), 0};
    case pf8bit: {
      const int32_t Half = HalfLevel(SplitBetweenModes(WeighedHisto(D)));
      if (D.GetWhiteValue() == 255) return {8, Half, 255};
      return {8, 0, 255 - Half};
    }
    case pf24bit: {
      const int32_t T24 = SplitBetweenModes(D.CalcHistoOnPixels(D.ImageRect(), gcLuminanceSaturated));
      return {24, HalfLevel(T24), 255};
    }
    default: return {};
  }
}

// Dark pixels count against a white border. The level is taken between the modes as for the
// black border: at Otsu's own level, the top of the ink's mode, 255 less half of it lay above
// the paper of a two-tone page.
TBorderClass WhiteBorderClass(const TDIB& D) {
  switch (D.PixelFormat()) {
    case pf1bit: return {1, D.GetBlackValue(), 0};
    case pf8bit: {
      const int32_t Half = HalfLevel(SplitBetweenModes(WeighedHisto(D)));
      if (D.GetBlackValue() != 0) return {8, Half, 255};
      return {8, 0, 255 - Half};
    }
    case pf24bit: {
      const TRect Whole = D.ImageRect();
      const int32_t T24 = SplitBetweenModes(
          D.CalcHisto(Whole.Left, Whole.Top, Whole.Right, Whole.Bottom, gcLuminanceSaturated));
      return {24, 0, 255 - HalfLevel(T24)};
    }
    default: return {};
  }
}

int32_t ScanSide(const TDIB& D, const TBorderClass& C, TSide Side, double Percent, int32_t MaxHoles) {
  switch (C.Bits) {
    case 1:
      switch (Side) {
        case TSide::Left: return D.FindBorderLeft1Bit(C.Min, MaxHoles, Percent);
        case TSide::Top: return D.FindBorderTop1Bit(C.Min, MaxHoles, Percent);
        case TSide::Right: return D.FindBorderRight1Bit(C.Min, MaxHoles, Percent);
        case TSide::Bottom: return D.FindBorderBottom1Bit(C.Min, MaxHoles, Percent);
      }
      break;
    case 8:
      switch (Side) {
        case TSide::Left: return D.FindBorderLeft8Bit(C.Min, C.Max, Percent, MaxHoles);
        case TSide::Top: return D.FindBorderTop8Bit(C.Min, C.Max, Percent, MaxHoles);
        case TSide::Right: return D.FindBorderRight8Bit(C.Min, C.Max, Percent, MaxHoles);
        case TSide::Bottom: return D.FindBorderBottom8Bit(C.Min, C.Max, Percent, MaxHoles);
      }
      break;
    case 24:
      switch (Side) {
        case TSide::Left: return D.FindBorderLeft24Bit(C.Min, C.Max, Percent, MaxHoles, gcLuminanceSaturated);
        case TSide::Top: return D.FindBorderTop24Bit(C.Min, C.Max, Percent, MaxHoles, gcLuminanceSaturated);
        case TSide::Right:
          return D.FindBorderRight24Bit(C.Min, C.Max, Percent, MaxHoles, gcLuminanceSaturated);
        case TSide::Bottom:
          return D.FindBorderBottom24Bit(C.Min, C.Max, Percent, MaxHoles, gcLuminanceSaturated);
      }
      break;
  }
  // No scan for this format: the side of the whole image.
  if (Side == TSide::Right) return int32_t(chk::last(D.Width()));
  if (Side == TSide::Bottom) return int32_t(chk::last(D.Height()));
  return 0;
}

TRect ScanRect(const TDIB& D, const TBorderClass& C, double Percent, int32_t MaxHoles) {
  TRect R = D.ImageRect();
  if (C.Bits == 0) return R;
  R.Left = ScanSide(D, C, TSide::Left, Percent, MaxHoles);
  R.Top = ScanSide(D, C, TSide::Top, Percent, MaxHoles);
  R.Right = ScanSide(D, C, TSide::Right, Percent, MaxHoles);
  R.Bottom = ScanSide(D, C, TSide::Bottom, Percent, MaxHoles);
  return R;
}

int32_t OneBlackSide(const TDIB& D, TSide Side, double Percent, int32_t MaxHoles) {
  return ScanSide(D, BlackBorderClass(D), Side, Percent, MaxHoles);
}

// The widening walk of one side: Line(k) is the variance of the k-th line outward from the
// start; Steps lines are walked. Returns the lines gone before the first failing one, or -1 when
// none failed.
template <class Variance>
int32_t WalkWhileVarianceHolds(int32_t Steps, bool LimitRise, Variance Line) {
  double Prev = 0;
  double Least = std::numeric_limits<double>::max();
  for (int32_t k = 0; k < Steps; ++k) {
    const double v = Line(k);
    // Halving v rather than doubling Least keeps the largest double from overflowing.
    if (!(v > 0.5 * Prev) || (LimitRise && 0.5 * v > Least)) return k;
    Least = std::min(Least, v);
    Prev = v;
  }
  return -1;
}

// The black counts of the lines 0 .. N from the given edge, scanned from the edge inward: the
// index of the first line that jumps, or -1.
int32_t FirstJump(const PIntArray& Hist, int32_t N, bool FromEnd, double MinDeltaPercent, bool DarkToLight) {
  const int64_t Sign = DarkToLight ? 1 : -1;
  int64_t Mean = Hist[size_t(FromEnd ? N : 0)];
  for (int32_t d = 0; d <= N; ++d) {
    const int64_t h = Hist[size_t(FromEnd ? N - d : d)];
    const int64_t Limit = rtl::Round(static_cast<long double>(Mean) * MinDeltaPercent / 100);
    if (Sign * (Mean - h) > Limit) return d;
    Mean = (Mean + h) / 2;
  }
  return -1;
}

bool HasBlackProfiles(TPixelFormat F) { return F == pf1bit || F == pf8bit || F == pf24bit; }

int32_t BorderChange(const TDIB& D, TSide Side, double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) {
  const bool Columns = Side == TSide::Left || Side == TSide::Right;
  const bool FromEnd = Side == TSide::Right || Side == TSide::Bottom;
  // The last line along the scan; an empty image raises the overflow here.
  const int32_t Last = int32_t(chk::last(Columns ? D.Width() : D.Height()));
  const int32_t None = FromEnd ? Last : 0;
  // Other formats have no black profile to read.
  if (!HasBlackProfiles(D.PixelFormat())) return None;
  const int32_t Dpi = Columns ? D.XResolution() : D.YResolution();
  // A depth beyond the image would project outside it.
  const int32_t N = int32_t(std::min<int64_t>(rtl::Round(static_cast<long double>(Dpi) * MaxBorderSize), Last));
  if (N < 0) return None;
  const int32_t Across = int32_t(Columns ? D.Height() : D.Width()) / 3;
  const int32_t First = FromEnd ? Last - N : 0;
  PIntArray Hist = Columns ? D.CreateYHistBlack(TRect{First, Across, First + N, 2 * Across}, true)
                           : D.CreateXHistBlack(TRect{Across, First, 2 * Across, First + N}, true);
  const int32_t d = FirstJump(Hist, N, FromEnd, MinDeltaPercent, DarkToLight);
  TDIB::FreeHist(Hist);
  if (d < 0) return None;
  return FromEnd ? Last - d : d;
}

}  // namespace

// ---- Black and white borders ------------------------------------------------------------------

TRect BorderOps::FindBlackBorder(double MaxWhitePercent, int32_t MaxHoles) const {
  return ScanRect(self(), BlackBorderClass(self()), MaxWhitePercent, MaxHoles);
}

int32_t BorderOps::FindBlackBorderLeft(double MaxWhitePercent, int32_t MaxHoles) const {
  return OneBlackSide(self(), TSide::Left, MaxWhitePercent, MaxHoles);
}
int32_t BorderOps::FindBlackBorderTop(double MaxWhitePercent, int32_t MaxHoles) const {
  return OneBlackSide(self(), TSide::Top, MaxWhitePercent, MaxHoles);
}
int32_t BorderOps::FindBlackBorderRight(double MaxWhitePercent, int32_t MaxHoles) const {
  return OneBlackSide(self(), TSide::Right, MaxWhitePercent, MaxHoles);
}
int32_t BorderOps::FindBlackBorderBottom(double MaxWhitePercent, int32_t MaxHoles) const {
  return OneBlackSide(self(), TSide::Bottom, MaxWhitePercent, MaxHoles);
}

TRect BorderOps::FindWhiteBorder(double MaxBlackPercent, int32_t MaxHoles) const {
  return ScanRect(self(), WhiteBorderClass(self()), MaxBlackPercent, MaxHoles);
}

TRect BorderOps::FindBlackBorderSoft() const {
  const TDIB& D = self();
  const TRect R = FindBlackBorder(50, 10);
  // A border that fills the image leaves no rows or columns to measure.
  if (R.Left > R.Right || R.Top > R.Bottom) return R;
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TRect Result = R;
  int32_t k = WalkWhileVarianceHolds(R.Top, false, [&](int32_t i) { return D.CalcRowVariance(R.Top - i, R.Left, R.Right); });
  if (k >= 0) Result.Top = R.Top - k - 1;
  k = WalkWhileVarianceHolds(H - 1 - R.Bottom, false,
                             [&](int32_t i) { return D.CalcRowVariance(R.Bottom + i, R.Left, R.Right); });
  if (k >= 0) Result.Bottom = R.Bottom + k + 1;
  k = WalkWhileVarianceHolds(R.Left, true, [&](int32_t i) { return D.CalcColVariance(R.Left - i, R.Top, R.Bottom); });
  if (k >= 0) Result.Left = R.Left - k - 1;
  k = WalkWhileVarianceHolds(W - 1 - R.Right, true,
                             [&](int32_t i) { return D.CalcColVariance(R.Right + i, R.Top, R.Bottom); });
  if (k >= 0) Result.Right = R.Right + k + 1;
  return Result;
}

// ---- Changes of ink ---------------------------------------------------------------------------

int32_t BorderOps::FindBorderChangeLeft(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
  return BorderChange(self(), TSide::Left, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t BorderOps::FindBorderChangeTop(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
  return BorderChange(self(), TSide::Top, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t BorderOps::FindBorderChangeRight(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
  return BorderChange(self(), TSide::Right, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t BorderOps::FindBorderChangeBottom(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
  return BorderChange(self(), TSide::Bottom, MinDeltaPercent, MaxBorderSize, DarkToLight);
}

TRect BorderOps::FindBorderChange(double MinAllowedDelta, double MaxBorderSize, bool DarkToLight) const {
  TRect R;
  R.Left = FindBorderChangeLeft(MinAllowedDelta, MaxBorderSize, DarkToLight);
  R.Top = FindBorderChangeTop(MinAllowedDelta, MaxBorderSize, DarkToLight);
  R.Right = FindBorderChangeRight(MinAllowedDelta, MaxBorderSize, DarkToLight);
  R.Bottom = FindBorderChangeBottom(MinAllowedDelta, MaxBorderSize, DarkToLight);
  return R;
}
