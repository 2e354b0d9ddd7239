// Border lines fitted through the first mostly black line of overlapping one-centimetre bands.
#include <algorithm>

#include "analysis/line_detector.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

enum class TSide { Left, Right, Top, Bottom };

int32_t FindLineBorder(const TDIB& D, TSide Side, double MaxBorderSize, int32_t MinLinePercentage) {
  D.RequireImage();
  const int32_t W = int32_t(chk::last(D.Width())) + 1;
  const int32_t H = int32_t(chk::last(D.Height())) + 1;
  // Left and right look into columns and cut the rows into bands; top and bottom the reverse.
  const bool Columns = Side == TSide::Left || Side == TSide::Right;
  const bool FromFar = Side == TSide::Right || Side == TSide::Bottom;
  const int32_t Across = Columns ? W : H;  // the extent the depth runs over
  const int32_t Along = Columns ? H : W;   // the extent the bands run over
  const int32_t NoLine = FromFar ? Across - 1 : 0;

  const int32_t Band = int32_t(rtl::RoundRatio(int64_t(D.YResolution()) * 100, 254));
  // Below two rows a band would not advance.
  if (Band < 2) return NoLine;
  const int32_t Need = int32_t(rtl::RoundRatio(int64_t(Band) * 4, 5));
  // The depth stays inside the image; the projections exist for 1-, 8- and 24-bit images only.
  const int64_t Depth = rtl::Round(static_cast<long double>(Columns ? D.XResolution() : D.YResolution()) * MaxBorderSize);
  const int32_t N = int32_t(std::min<int64_t>(Depth, Across - 1));
  const TPixelFormat Format = D.PixelFormat();
  if (N <= 0 || (Format != pf1bit && Format != pf8bit && Format != pf24bit)) return NoLine;

  TLinearRegression Fit;
  int32_t Bands = 0;
  const int32_t Near = FromFar ? Across - 1 - N : 0;  // first line of the projected strip
  for (int64_t Start = N; Start < Along; Start += Band / 2) {
    const int32_t f = int32_t(Start);
    const int32_t End = int32_t(std::min<int64_t>(Start + Band - 1, Along - 1));
    const PIntArray Hist = Columns ? D.CreateYHistBlack(TRect{Near, f, Near + N, End}, true)
                                   : D.CreateXHistBlack(TRect{f, Near, End, Near + N}, true);
    for (int32_t k = 0; k < N; ++k) {
      if (Hist[size_t(FromFar ? N - k : k)] <= Need) continue;
      const int32_t Middle = (f + End) / 2;
      // X runs from the bottom row for the side borders, from the right end for the bottom one.
      const int32_t X = Side == TSide::Top ? Middle : Along - 1 - Middle;
      Fit.NextValue(X, k);
      break;
    }
    ++Bands;
  }
  double A = 0, B0 = 0;
  if (Fit.Count() > 1 && Fit.Count() * 100.0 / Bands > MinLinePercentage) Fit.GetLineCoefficients(A, B0);
  const int32_t Mark = chk::narrow<int32_t>(rtl::Round(B0));
  return FromFar ? Across - 1 - Mark : Mark;
}

}  // namespace

int32_t LineOps::FindLineBorderLeft(double MaxBorderSize, int32_t MinLinePercentage) const {
  return FindLineBorder(self(), TSide::Left, MaxBorderSize, MinLinePercentage);
}

int32_t LineOps::FindLineBorderRight(double MaxBorderSize, int32_t MinLinePercentage) const {
  return FindLineBorder(self(), TSide::Right, MaxBorderSize, MinLinePercentage);
}

int32_t LineOps::FindLineBorderTop(double MaxBorderSize, int32_t MinLinePercentage) const {
  return FindLineBorder(self(), TSide::Top, MaxBorderSize, MinLinePercentage);
}

int32_t LineOps::FindLineBorderBottom(double MaxBorderSize, int32_t MinLinePercentage) const {
  return FindLineBorder(self(), TSide::Bottom, MaxBorderSize, MinLinePercentage);
}
