// Skew detection by Hough votes of the lower edges of dark runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
// The number of strongest vote cells whose angles are averaged into the result.
constexpr int32_t StrongestLines = 20;

// A vote cell of the accumulator as a line (the detector of ruled lines owns the name TLine).
struct THoughLine {
  int32_t Count = 0;
  // Position in the accumulator: the distance row times the angle count, plus the angle index.
  int32_t Index = 0;
  double Alpha = 0;
  double D = 0;
};
using TLineArray = std::vector<THoughLine>;

// The image's view of one pixel as ink, by format.
class TInkTest {
public:
  TInkTest(const TDIB& D, const TRect& Area) : FD(D) {
    if (D.PixelFormat() == pf1bit) {
      FBlack = D.GetBlackValue();
    } else if (D.PixelFormat() == pf8bit) {
      FThreshold = CalcThresholdSigma(D.CalcHisto(Area.Left, Area.Top, Area.Right, Area.Bottom, gcWeighed), 0);
      // With a nonzero black value, dark is the high end, so values above the threshold are ink;
      // otherwise values at or below it are.
      FInkAbove = D.GetBlackValue() != 0;
    } else if (D.PixelFormat() == pf24bit) {
      FThreshold = CalcThresholdSigma(D.CalcHistoOnPixels(Area, gcLuminance), 0);
    }
  }
  bool operator()(int32_t X, int32_t Y) const {
    switch (FD.PixelFormat()) {
      case pf1bit:
        return FD.GetPixelValue(X, Y) == FBlack;
      case pf8bit: {
        const int32_t V = FD.GetPixelValue(X, Y);
        return FInkAbove ? V > FThreshold : V <= FThreshold;
      }
      default: {
        const tagRGBQUAD C = FD.GetPixelRGB(X, Y);
        const int32_t Max = std::max({C.rgbRed, C.rgbGreen, C.rgbBlue});
        const int32_t Min = std::min({C.rgbRed, C.rgbGreen, C.rgbBlue});
        // Lightness is the mean of the largest and smallest channel: (200, 100, 50) gives 125,
        // which is ink when at or below the threshold.
        return (Max + Min) / 2 <= FThreshold;
      }
    }
  }

private:
  const TDIB& FD;
  int32_t FBlack = 0;
  int32_t FThreshold = 0;
  bool FInkAbove = false;
};

}  // namespace

double SkewOps::DetectSkewNew(int32_t MaxAngle, TRect DetectionArea, double AccuracyAngle) const {
  const TDIB& D = self();
  const TRect Whole = D.ImageRect();
  // Beyond 90 degrees the distances turn negative and would vote outside the accumulator.
  MaxAngle = std::min(MaxAngle, 90);
  if (AccuracyAngle <= 0) AccuracyAngle = 0.1;
  if (AccuracyAngle <= 0.01) AccuracyAngle = 0.01;
  // MaxAngle 5 and accuracy 0.1 give 100 angles, from -5 up to 4.9; a MaxAngle of zero or less
  // leaves none.
  const int32_t N = MaxAngle > 0 ? int32_t(rtl::Round(2.0L * MaxAngle / AccuracyAngle)) : 0;
  if (N <= 0) throw EHalvenmoricException(msgNoSkewAngles);

  TRect Area{std::max(DetectionArea.Left, Whole.Left), std::max(DetectionArea.Top, Whole.Top),
             std::min(DetectionArea.Right, Whole.Right), std::min(DetectionArea.Bottom, Whole.Bottom)};
  // An area that clips to nothing, or to a single row or column, falls back to the whole image.
  if (Area.Left >= Area.Right || Area.Top >= Area.Bottom) Area = Whole;
  const int32_t AW = Area.Right - Area.Left, AH = Area.Bottom - Area.Top;
  const auto SkewAngleAt = [&](int32_t I) { return -MaxAngle + I * AccuracyAngle; };

  // Tables so that no trigonometric function is evaluated per vote.
  std::vector<double> XS(chk::mul<size_t>(size_t(N), size_t(AW) + 1));
  std::vector<double> YC(chk::mul<size_t>(size_t(N), size_t(AH) + 1));
  for (int32_t I = 0; I < N; ++I) {
    const double Rad = SkewAngleAt(I) * Pi / 180;
    for (int32_t X = 0; X <= AW; ++X) XS[size_t(I) * (AW + 1) + X] = X * std::sin(Rad);
    for (int32_t Y = 0; Y <= AH; ++Y) YC[size_t(I) * (AH + 1) + Y] = Y * std::cos(Rad);
  }
  const size_t R = 2 * (size_t(AW) + size_t(AH));
  std::vector<int32_t> Cells(chk::mul<size_t>(size_t(N), R));

  const auto VoteCell = [&](int32_t X, int32_t Y) {
    for (int32_t I = 0; I < N; ++I) {
      // Adding AW keeps the distance from going negative: at angle 0 a pixel in row Y votes in row
      // Y + AW.
      const int64_t K = rtl::Trunc(YC[size_t(I) * (AH + 1) + Y] - XS[size_t(I) * (AW + 1) + X] + AW);
      // Cells are laid out by distance row, with the N angles of a row side by side.
      if (K >= 0 && size_t(K) < R) ++Cells[size_t(K) * N + I];
    }
  };
  const auto CollectVotes = [&] {
    const TPixelFormat F = D.PixelFormat();
    // Other formats cast no vote; every cell stays zero and the result is 0.0.
    if (F != pf1bit && F != pf8bit && F != pf24bit) return;
    const TInkTest Ink(D, Area);
    // A pixel votes when it is ink and the pixel below it is not, so only the lower edges of dark
    // runs vote; Y stops at AH - 2 so that Y + 1 stays within the area.
    for (int32_t Y = 0; Y <= AH - 2; ++Y)
      for (int32_t X = 0; X <= AW - 1; ++X)
        if (Ink(Area.Left + X, Area.Top + Y) && !Ink(Area.Left + X, Area.Top + Y + 1)) VoteCell(X, Y);
  };
  const auto PickStrongestLines = [&](int32_t Count) {
    TLineArray Lines(static_cast<size_t>(Count));
    for (size_t C = 0; C < Cells.size(); ++C) {
      // The list is kept in falling order of count; a cell only equal to the weakest entry is
      // skipped, and ties keep the earlier cell ahead.
      if (Cells[C] <= Lines.back().Count) continue;
      size_t P = Lines.size() - 1;
      while (P > 0 && Lines[P - 1].Count < Cells[C]) {
        Lines[P] = Lines[P - 1];
        --P;
      }
      Lines[P].Count = Cells[C];
      Lines[P].Index = int32_t(C);
    }
    for (THoughLine& L : Lines) {
      L.Alpha = SkewAngleAt(L.Index % N);
      // Entries no cell filled keep Index 0 and get angle -MaxAngle, which the mean below skips by
      // their zero count.
      L.D = double(L.Index / N) - AW;
    }
    return Lines;
  };

  CollectVotes();
  const TLineArray Lines = PickStrongestLines(StrongestLines);
  // Entries no cell filled carry no angle: leave them out of the mean.
  double Sum = 0;
  int32_t Filled = 0;
  for (const THoughLine& L : Lines)
    if (L.Count > 0) {
      Sum += L.Alpha;
      ++Filled;
    }
  // The mean angle is negated: lines at 1.0 and 1.2 degrees give -1.1.
  return Filled == 0 ? 0.0 : -Sum / Filled;
}
