// Inversion and quarter-turn orientation of a printed page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/rounding.h"

// Reports the page as inverted only when strictly more than half of the whole image is black, so a
// page at exactly 50 per cent stays as it is.
bool LayoutOps::DetectInversion() const {
  const TDIB& D = self();
  return D.CountBlackPixelsPercentage(D.ImageRect()) > 50;
}

// Runs the test once and inverts in place only on a positive result; the returned flag says
// whether the image was changed.
bool LayoutOps::AutoInvert() {
  const bool Inverted = DetectInversion();
  if (Inverted) self().Invert();
  return Inverted;
}

namespace {

// Average gap of a reading in which no component joined a neighbour; every measured gap compares
// below it.
constexpr double NoGap = 2147483647.0;

// Ratio is the per cent of counted components that joined the line before them, AvgGap their mean
// joining gap, Flip whether the layout score calls for the opposite half-turn.
struct TReading {
  double Ratio = 0;
  double AvgGap = NoGap;
  bool Flip = false;
};

// How well the components C form text lines on a page of W by H pixels read as it lies (Turned
// false) or turned by a quarter (Turned true, C already turned); DpiAcross gives the horizontal
// margin, DpiAlong the vertical margin and the least character height.
TReading ReadPage(const TDIB& Work, TBlobList& C, int32_t W, int32_t H, int32_t DpiAcross, int32_t DpiAlong, bool Turned) {
  // Margin of a twentieth of the side, capped at a quarter inch when a resolution is known: W 2480
  // at 300 dpi gives min(124, 75) = 75.
  const int32_t MX = DpiAcross == 0 ? W / 20 : std::min(W / 20, DpiAcross / 4);
  const int32_t MY = DpiAlong == 0 ? H / 20 : std::min(H / 20, DpiAlong / 4);
  const TRect Inner{MX, MY, W - MX, H - MY};
  const int32_t S = Work.CalcAverageCharSize(Inner, &C);
  const int32_t MinH = int32_t(rtl::Round(DpiAlong / 24.0L));
  const int32_t MaxH = 2 * S;
  // Lines are built in reading order, so each kept component is compared with the line built just
  // before it.
  C.SortByReadingOrder();

  int32_t N = 0, J = 0;
  int64_t GapSum = 0, SumX = 0, SumY = 0, SumW = 0;
  TBlobList Lines;
  TRect L{0, 0, 0, 0};
  for (int32_t i = 0; i < C.Count(); ++i) {
    const TBlobItem& B = *C.GetItem(i);
    const TRect& R = B.Rect;
    if (R.Left < MX || R.Top < MY || R.Right > W - MX || R.Bottom > H - MY) continue;
    const int32_t h = Turned ? R.Bottom - R.Top : R.Bottom - R.Top + 1;
    if (h < MinH || h > MaxH) continue;
    ++N;
    SumX += int64_t(B.Wheight) * B.XCentroid;
    SumY += int64_t(B.Wheight) * B.YCentroid;
    SumW += B.Wheight;
    // L starts empty (Bottom 0), so the first kept component opens the first line.
    if (L.Bottom <= 0) {
      L = R;
      continue;
    }
    const int32_t Gap = R.Left - L.Right;
    const int32_t Limit = Turned ? h : std::max(h, L.Bottom - L.Top);
    // A component joins when it lies to the right within the height limit and overlaps the line
    // vertically; otherwise the line is closed and a new one starts.
    if (Gap >= 0 && Gap <= Limit && R.Bottom > L.Top && R.Top < L.Bottom) {
      ++J;
      GapSum += Gap;
      UnionRect(L, L, R);
    } else {
      Lines.AddRect(L, 0, 0, 0, 0, 0);
      L = R;
    }
  }
  if (L.Bottom > 0) Lines.AddRect(L, 0, 0, 0, 0, 0);

  const int64_t cx = SumW == 0 ? W / 2 : rtl::Round((long double)SumX / SumW);
  const int64_t cy = SumW == 0 ? H / 2 : rtl::Round((long double)SumY / SumW);
  TReading Out;
  // With no usable components the unturned reading counts 100 and the turned 0, but both gaps stay
  // NoGap, so the orientation test below falls through.
  Out.Ratio = N == 0 ? (Turned ? 0.0 : 100.0) : 100.0 * J / N;
  Out.AvgGap = J == 0 ? NoGap : double(GapSum) / J;

  auto DeleteNarrow = [&](int32_t MinWidth) {
    for (int32_t i = Lines.Count() - 1; i >= 0; --i)
      if (Lines.GetItem(i)->Rect.Right - Lines.GetItem(i)->Rect.Left < MinWidth) Lines.Delete(i);
  };
  // Narrow lines go before merging when unturned (half MaxH) and after merging when turned (full
  // MaxH).
  if (!Turned) DeleteNarrow(MaxH / 2);
  if (Out.AvgGap < NoGap) Lines.MergeSameHorizontalMaxH(-1, MaxH);
  Lines.MergeEnclosed();
  if (Turned) DeleteNarrow(MaxH);
  Lines.CalcPseudoCentroid();
  Lines.SortByCentroid();

  // Counters start at 1 so the ratios below never divide by zero.
  int32_t AlignLeft = 1, AlignRight = 1, DotsUp = 1, DotsDown = 1;
  TRect Box = Lines.Count() > 0 ? Lines.GetItem(0)->Rect : TRect{0, 0, W - 1, H - 1};
  if (Out.AvgGap < NoGap) {
    for (int32_t i = 0; i < Lines.Count(); ++i) {
      const TRect Li = Lines.GetItem(i)->Rect;
      UnionRect(Box, Box, Li);
      for (int32_t m = 0; m < Lines.Count(); ++m) {
        if (m == i) continue;
        const TRect M = Lines.GetItem(m)->Rect;
        if (std::abs(Li.Left - M.Left) <= Out.AvgGap) ++AlignLeft;
        if (std::abs(Li.Right - M.Right) <= Out.AvgGap) ++AlignRight;
      }
      const int32_t lh = Li.Bottom - Li.Top;
      for (int32_t c = 0; c < C.Count(); ++c) {
        const TRect& B = C.GetItem(c)->Rect;
        // Dot candidates lie within the line's columns and its rows widened by a fifth of its
        // height, and are under a quarter of that height both ways.
        if (B.Left < Li.Left || B.Right > Li.Right || B.Top < Li.Top - lh / 5 || B.Bottom > Li.Bottom + lh / 5) continue;
        if (B.Right - B.Left >= lh / 4 || B.Bottom - B.Top >= lh / 4) continue;
        if (B.Bottom < Li.Top + lh / 3) ++DotsUp;
        if (B.Top > Li.Bottom - lh / 3) ++DotsDown;
      }
    }
  }
  const int32_t Dots = DotsUp + DotsDown;
  // Dots are trusted only when their total lies between 2 and 20 per cent of the joins, e.g. 10 to
  // 100 for J 500; otherwise they count as even.
  if (!(Dots >= J * 2 / 100.0 && Dots <= J * 20 / 100.0)) DotsUp = DotsDown = 1;

  int64_t Score = 0;
  if (AlignLeft < AlignRight) Score += 3 * rtl::Round((long double)AlignRight / AlignLeft);
  if (AlignLeft > AlignRight) Score -= 3 * rtl::Round((long double)AlignLeft / AlignRight);
  // The ink centroid measured in fifths of the line box, less 3: a centroid 800 pixels into a
  // 1000-wide box adds 800 / 200 - 3 = 1.
  if (Box.Right - Box.Left >= 5)
    Score += rtl::Round((long double)(cx - Box.Left) / rtl::Round((Box.Right - Box.Left) / 5.0L)) - 3;
  if (Box.Bottom - Box.Top >= 5)
    Score += rtl::Round((long double)(cy - Box.Top) / rtl::Round((Box.Bottom - Box.Top) / 5.0L)) - 3;
  if (DotsUp < DotsDown) Score += rtl::Round((long double)DotsDown / DotsUp);
  if (DotsUp > DotsDown) Score -= rtl::Round((long double)DotsUp / DotsDown);
  // Right alignment, a low centroid and dots below the lines push toward a flip.
  Out.Flip = Score >= 2;
  return Out;
}

}  // namespace

int32_t LayoutOps::DetectOrientation(bool AlreadyDeskewd) {
  std::unique_ptr<TDIB> Copy;
  TDIB& Work = OrientationWorkImage(self(), AlreadyDeskewd, Copy);
  const int32_t DpiX = Work.XResolution(), DpiY = Work.YResolution();
  const int32_t W = int32_t(Work.Width()), H = int32_t(Work.Height());
  TBlobList C;
  Work.SegmentBlob(ctFull, 1, 1, 1, &C, -1);
  const TReading First = ReadPage(Work, C, W, H, DpiX, DpiY, false);
  for (int32_t i = 0; i < C.Count(); ++i) {
    TBlobItem& B = *C.GetItem(i);
    // Quarter turn of each component: a point (x, y) becomes (H - y, x), which is why width,
    // height and resolutions swap in the second reading.
    B.Rect = TRect{H - B.Rect.Bottom, B.Rect.Left, H - B.Rect.Top, B.Rect.Right};
    const int32_t X = B.XCentroid;
    B.XCentroid = H - B.YCentroid;
    B.YCentroid = X;
  }
  const TReading Second = ReadPage(Work, C, H, W, DpiY, DpiX, true);
  // A reading wins only when both ratios sum above 50 and it both joins more and leaves smaller
  // gaps; any other case goes to the handwritten detector.
  if (First.Ratio + Second.Ratio > 50.0 && First.Ratio > Second.Ratio && First.AvgGap < Second.AvgGap)
    return First.Flip ? 180 : 0;
  if (First.Ratio + Second.Ratio > 50.0 && Second.Ratio > First.Ratio && Second.AvgGap < First.AvgGap)
    return Second.Flip ? 90 : 270;
  // The work copy is released before the fallback reads the image itself.
  Copy.reset();
  return self().DetectOrientationHandwritten(false);
}

int32_t LayoutOps::AutoOrient() {
  const int32_t Angle = DetectOrientation(false);
  TDIB& D = self();
  if (Angle == 90) D.Rotate270();
  else if (Angle == 180) D.Rotate180();
  else if (Angle == 270) D.Rotate90();
  return Angle;
}
