// The handwriting and older orientation detectors and the runs of equal pixels they rest on.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Distance from the start to the first position along the walk whose raw value differs, or that
// leaves the line of Length pixels.
template <class Pixel>
int32_t CountSimilar(int32_t Start, int32_t Length, int32_t Step, Pixel At) {
  if (Step == 0) throw EHalvenmoricException(msgZeroPixelStep);
  const int32_t V = At(Start);
  int32_t P = Start;
  for (;;) {
    P = chk::add(P, Step);
    if (P < 0 || P >= Length || At(P) != V) break;
  }
  return int32_t(std::abs(int64_t(P) - Start));
}

void RequireInside(const TDIB& D, int32_t X, int32_t Y) {
  D.RequireImage();
  if (X < 0 || Y < 0 || X >= int32_t(D.Width()) || Y >= int32_t(D.Height()))
    throw EHalvenmoricException(msgCoordinateOutside);
}

// Sums of squared rises and falls of a profile.
void RiseAndFall(const PInt64Array& P, int32_t N, int64_t& Rise, int64_t& Fall) {
  Rise = Fall = 0;
  for (int32_t i = 0; i + 1 < N; ++i) {
    const int64_t d = P[size_t(i + 1)] - P[size_t(i)];
    if (d > 0) Rise += d * d;
    else Fall += d * d;
  }
}

}  // namespace

int32_t LayoutOps::CountHSimilarPixels(int32_t X, int32_t Y, int32_t XIncrement) const {
  const TDIB& D = self();
  RequireInside(D, X, Y);
  return CountSimilar(X, int32_t(D.Width()), XIncrement, [&](int32_t P) { return D.GetPixelValue(P, Y); });
}

int32_t LayoutOps::CountVSimilarPixels(int32_t X, int32_t Y, int32_t YIncrement) const {
  const TDIB& D = self();
  RequireInside(D, X, Y);
  return CountSimilar(Y, int32_t(D.Height()), YIncrement, [&](int32_t P) { return D.GetPixelValue(X, P); });
}

TDIB& OrientationWorkImage(TDIB& D, bool AlreadyDeskewd, std::unique_ptr<TDIB>& Copy) {
  D.RequireImage();
  if (D.PixelFormat() == pf1bit && AlreadyDeskewd) return D;
  Copy = D.Duplicate();
  if (Copy->PixelFormat() != pf1bit) Copy->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
  if (!AlreadyDeskewd) Copy->AutoDeskew(5.0, 0.0, 0, 0, -1, true);
  return *Copy;
}

int32_t LayoutOps::DetectOrientationHandwritten(bool AlreadyDeskewd) {
  std::unique_ptr<TDIB> Copy;
  TDIB& Work = OrientationWorkImage(self(), AlreadyDeskewd, Copy);
  const int32_t W = int32_t(Work.Width()), H = int32_t(Work.Height());
  const int32_t White = Work.GetWhiteValue();
  // Long white runs: their mean length across the lines of text exceeds the one along them.
  auto LongWhiteRuns = [&](bool Rows, int32_t MinRun, int64_t& Count, int64_t& Sum) {
    Count = Sum = 0;
    const int32_t Lines = Rows ? H : W, Length = Rows ? W : H;
    for (int32_t l = 0; l < Lines; ++l) {
      bool IsWhite = (Rows ? Work.GetPixelValue(0, l) : Work.GetPixelValue(l, 0)) == White;
      for (int32_t p = 0; p < Length;) {
        const int32_t g = Rows ? Work.CountHSimilarPixels(p, l, 1) : Work.CountVSimilarPixels(l, p, 1);
        if (IsWhite && g > MinRun) {
          ++Count;
          Sum += g;
        }
        IsWhite = !IsWhite;
        p += g;
      }
    }
  };
  int64_t CountX, SumX, CountY, SumY;
  LongWhiteRuns(true, int32_t(rtl::Round(Work.XResolution() / 6.0L)), CountX, SumX);
  LongWhiteRuns(false, int32_t(rtl::Round(Work.YResolution() / 6.0L)), CountY, SumY);
  // Without long white runs in a direction there is nothing to compare.
  if (CountX == 0 || CountY == 0) return 0;
  const int64_t AvgX = rtl::Round((long double)SumX / CountX);
  const int64_t AvgY = rtl::Round((long double)SumY / CountY);
  PInt64Array P;
  int64_t Rise, Fall;
  if (AvgX < AvgY) {
    Work.CalcVertProjectionsIntoBuffer(1.0, false, P);
    TDIB::SmoothHist(P, W, 5);
    RiseAndFall(P, W, Rise, Fall);
    return Rise > Fall ? 90 : 270;
  }
  Work.CalcHorzProjectionsIntoBuffer(1.0, false, P);
  TDIB::SmoothHist(P, H, 5);
  RiseAndFall(P, H, Rise, Fall);
  return Fall > Rise ? 0 : 180;
}

namespace {

// Votes of one cell profile: within every ink run of at least 2 Gap entries, a heavy middle
// between the first half's and the second half's peaks tips towards the lighter side.
void VoteRuns(const PIntArray& P, int32_t N, int32_t Gap, int32_t& Before, int32_t& After) {
  auto Measure = [&](int32_t s, int32_t e) {
    const int32_t Half = (e - s + 1) / 2;
    const int32_t Peak1 = int32_t(std::max_element(P.begin() + s, P.begin() + s + Half) - P.begin());
    const int32_t Peak2 = int32_t(std::max_element(P.begin() + s + Half, P.begin() + e + 1) - P.begin());
    if (Peak1 <= 0 || Peak2 <= 0) return;
    int64_t B = 0, M = 0, A = 0;
    for (int32_t i = s; i < Peak1; ++i) B += P[size_t(i)];
    for (int32_t i = Peak1; i <= Peak2; ++i) M += P[size_t(i)];
    for (int32_t i = Peak2 + 1; i <= e; ++i) A += P[size_t(i)];
    if (M > B && M > A) {
      if (B > A) ++Before;
      if (B < A) ++After;
    }
  };
  int32_t Start = -1;
  for (int32_t i = 0; i < N; ++i) {
    if (P[size_t(i)] >= Gap) {
      if (Start < 0) Start = i;
    } else if (Start >= 0) {
      if (i - Start >= 2 * Gap) Measure(Start, i - 1);
      Start = -1;
    }
  }
}

// The number of runs of empty entries once the profile is cut at Level.
int32_t CountGaps(PIntArray& P, int32_t N, int32_t Level) {
  TDIB::RasterizeHist(P, N, Level, 0, 1);
  PIntArray Runs;
  int32_t Count = 0;
  TDIB::QuantizeBiLevelHist(P, N, Runs, Count);
  return int32_t(std::count_if(Runs.begin(), Runs.begin() + Count, [](int32_t r) { return r < 0; }));
}

}  // namespace

int32_t LayoutOps::DetectOrientationOld(int32_t TPL, int32_t TUD) const {
  const TDIB& D = self();
  D.ImageRect();
  const int32_t DpiX = D.XResolution(), DpiY = D.YResolution();
  // The cells are measured in inches.
  if (DpiX <= 0 || DpiY <= 0) throw EHalvenmoricException(msgInvalidImageResolution);
  const int32_t Gap = int32_t(rtl::Round(DpiX / 25.4L));
  const int32_t CellW = int32_t(rtl::Round(DpiX * 1.5L)), CellH = int32_t(rtl::Round(DpiY * 1.5L));
  const int32_t NX = int32_t(rtl::Round((long double)D.Width() / CellW));
  const int32_t NY = int32_t(rtl::Round((long double)D.Height() / CellH));
  int32_t Left = 0, Right = 0, Up = 0, Down = 0, GapsX = 0, GapsY = 0;
  for (int32_t i = 1; i <= NX - 2; ++i)
    for (int32_t j = 1; j <= NY - 2; ++j) {
      const TRect Cell{i * CellW, j * CellH, (i + 1) * CellW - 1, (j + 1) * CellH - 1};
      PIntArray P = D.CreateYHistBlack(Cell, true);
      TDIB::SmoothHistGaussian(P, CellW);
      VoteRuns(P, CellW, Gap, Left, Right);
      GapsX += CountGaps(P, CellW, int32_t(rtl::Round(DpiY / 50.0L)));
      P = D.CreateXHistBlack(Cell, true);
      TDIB::SmoothHistGaussian(P, CellH);
      VoteRuns(P, CellH, Gap, Up, Down);
      GapsY += CountGaps(P, CellH, int32_t(rtl::Round(DpiX / 50.0L)));
    }
  const double PL = TPL / 100.0 + 1, UD = TUD / 100.0 + 1;
  // A direction needs at least one vote of its own: with none, 0 >= 0 would turn a blank page.
  if (GapsX > PL * GapsY) return Right > 0 && Right >= UD * Left ? 90 : 270;
  return Down > 0 && Down >= UD * Up ? 180 : 0;
}
