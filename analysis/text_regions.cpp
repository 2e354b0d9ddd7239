// Image and text regions of a page: the ink bound box, the text-line test and the two region
// classifiers.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/rounding.h"

namespace {

// Bounds are inclusive, so a rectangle whose Left equals its Right is one pixel wide.
int32_t RectW(const TRect& R) { return R.Right - R.Left + 1; }
int32_t RectH(const TRect& R) { return R.Bottom - R.Top + 1; }

// Moves Edge towards Limit (by Dir) while the lines it meets are noise: a line holding more than
// MaxCount black pixels, or more than MaxRun consecutive inked lines, is content; in the second
// case the edge goes back to the run's first line.
template <class CountLine>
int32_t TrimEdge(int32_t Edge, int32_t Limit, int32_t Dir, int32_t MaxCount, int32_t MaxRun, CountLine Count) {
  int32_t Run = 0;
  for (;;) {
    const int32_t b = Count(Edge);
    Run = b > 0 ? Run + 1 : 0;
    // The Limit test comes first, so the edge never passes the opposite edge, and a span with no
    // content ends on Limit.
    if (Edge == Limit || b > MaxCount) return Edge;
    if (Run > MaxRun) return Edge - Dir * MaxRun;
    Edge += Dir;
  }
}

}  // namespace

TRect LayoutOps::FindBoundBox(TRect TheRect, int32_t MaxNoiseH, int32_t MaxNoiseV) const {
  const TDIB& D = self();
  // A negative allowance would walk the edges out of the image.
  MaxNoiseH = std::max(MaxNoiseH, 0);
  MaxNoiseV = std::max(MaxNoiseV, 0);
  TRect R;
  // Clipping to the image first keeps every count inside it, and the edges then only move inwards.
  IntersectRect(R, TheRect, D.ImageRect());
  const int32_t W = RectW(R);
  auto RowCount = [&](int32_t Y) { return D.CountHBlackPixelSegment(R.Left, Y, W); };
  // Rows are trimmed first, across the whole clipped width. Columns are then counted only over the
  // rows that remain, with the count and run allowances swapped.
  R.Top = TrimEdge(R.Top, R.Bottom, 1, MaxNoiseH, MaxNoiseV, RowCount);
  R.Bottom = TrimEdge(R.Bottom, R.Top, -1, MaxNoiseH, MaxNoiseV, RowCount);
  // If Top reaches Bottom on an empty row, the area holds no ink, and the zero rectangle is
  // returned.
  if (R.Top == R.Bottom && RowCount(R.Top) == 0) return TRect{0, 0, 0, 0};
  const int32_t H = RectH(R);
  auto ColumnCount = [&](int32_t X) { return D.CountVBlackPixelSegment(X, R.Top, H); };
  R.Left = TrimEdge(R.Left, R.Right, 1, MaxNoiseV, MaxNoiseH, ColumnCount);
  R.Right = TrimEdge(R.Right, R.Left, -1, MaxNoiseV, MaxNoiseH, ColumnCount);
  return R;
}

bool LayoutOps::IsTextLine(TRect TheRect) const {
  const TDIB& D = self();
  const TRect R = FindBoundBox(TheRect, 0, 0);
  const int32_t W = RectW(R);
  // There is one count per column of the bound box (W entries). Their sum gives the ink density in
  // percent: 500 black pixels in a 100 by 20 box give 25.
  PIntArray P = D.CreateYHistBlack(R, true);
  int64_t Sum = 0;
  for (int32_t i = 0; i < W; ++i) Sum += P[size_t(i)];
  const double Density = 100.0 * double(Sum) / (double(W) * double(RectH(R)));
  TDIB::RasterizeHist(P, W, 1, 0, 1);
  PIntArray Runs;
  int32_t RunCount = 0;
  TDIB::QuantizeBiLevelHist(P, W, Runs, RunCount);
  // Gap widths between ink runs; the ink runs themselves count as width 0.
  for (int32_t i = 0; i < RunCount; ++i) Runs[size_t(i)] = Runs[size_t(i)] < 0 ? -Runs[size_t(i)] : 0;
  PIntArray Freq;
  int32_t FreqCount = 0;
  TDIB::HistoFrequencies(Runs, RunCount, Freq, FreqCount);
  // Freq[0] counts the ink runs, which were set to width 0 above. Zeroing it leaves only gap
  // widths to form peaks.
  if (FreqCount > 0) Freq[0] = 0;
  TDIB::SmoothHist(Freq, FreqCount, 3);
  PIntArray Marks;
  TDIB::FindHistPicksAndValley(Freq, FreqCount, Marks, false);
  const auto Peaks = std::count(Marks.begin(), Marks.begin() + std::min<size_t>(Marks.size(), size_t(FreqCount)), 1);
  // The result is true only for exactly two peak marks among the first FreqCount entries and a
  // density strictly between 15 and 70 percent.
  return Peaks == 2 && Density > 15.0 && Density < 70.0;
}

// Periods P run from min(MaxPeriod, Length) down to MinPeriod. A period qualifies only if it
// leaves a remainder of at most P / 10 samples. The one chosen has the least sum of samples at 0,
// P, 2P and so on. Ties go to the shorter period, as it is met later, and 0 means none qualified.
// For Length 100, P 30 leaves 10 > 3 and is skipped; P 25 leaves 0 and sums samples 0, 25, 50 and
// 75.
int32_t FindBestPeriod(const PIntArray& Hist, int32_t Length, int32_t MinPeriod, int32_t MaxPeriod) {
  // A period of 0 would never advance through the samples.
  MinPeriod = std::max(MinPeriod, 1);
  Length = std::min<int32_t>(Length, int32_t(Hist.size()));
  int32_t Best = 0;
  int64_t BestSum = 0;
  // Periods longer than the samples never qualify.
  for (int32_t P = std::min(MaxPeriod, Length); P >= MinPeriod; --P) {
    if (Length % P > P / 10) continue;
    int64_t Sum = 0;
    for (int32_t i = 0; i < Length; i += P) Sum += Hist[size_t(i)];
    if (Best == 0 || Sum <= BestSum) {
      Best = P;
      BestSum = Sum;
    }
  }
  return Best;
}

namespace {

// The reduced images of a page, level 0 the working copy, each finer level's components in a
// list of its own.
struct TLevels {
  std::vector<std::unique_ptr<TDIB>> Images;
  std::vector<std::unique_ptr<TBlobList>> Lists;  // Lists[0] is unused

  // 1 text, 2 image, 0 undecided; a component decided in the first phase keeps its tag.
  int32_t ClassifyBlobByLevels(int32_t Index, int32_t Level) {
    // Level 1 has no finer list, so an undecided component there becomes an image and keeps that
    // tag for later calls. Results at higher levels are not stored.
    TBlobItem& B = *Lists[size_t(Level)]->GetItem(Index);
    if (B.Tag != 0 || Level == 1) {
      if (B.Tag == 0) B.Tag = 2;
      return B.Tag;
    }
    const TBlobList& Finer = *Lists[size_t(Level - 1)];
    if (Finer.Count() == 0) return 0;
    // Rects of different levels can be compared because FindImageAndTextRects rewrites each list's
    // rects in page coordinates before classifying.
    const int64_t A = int64_t(RectW(B.Rect)) * RectH(B.Rect);
    int64_t TextArea = 0, ImageArea = 0;
    for (int32_t i = 0; i < Finer.Count(); ++i) {
      const TRect F = Finer.GetItem(i)->Rect;
      if (RectOverlapPercent(F, B.Rect) <= 80) continue;
      const int32_t C = ClassifyBlobByLevels(i, Level - 1);
      const int64_t FA = int64_t(RectW(F)) * RectH(F);
      if (C == 1) TextArea += FA;
      else if (C == 2) ImageArea += FA;
    }
    // With A = 1000 the share is 50. An image area of 40 yields text even when the text area is
    // small too, since this test comes first.
    if (ImageArea < A / 20) return 1;
    if (TextArea < A / 20) return 2;
    return 0;
  }
};

}  // namespace

void LayoutOps::FindImageAndTextRects(TBlobList& TextRects, TBlobList& ImageRects, const TNotifyEvent& Report) const {
  const TDIB& D = self();
  // The levels are halvings of a 1-bit page.
  D.RequireFormat(pf1bit);
  TextRects.Clear();
  ImageRects.Clear();
  int32_t DpiX = D.XResolution(), DpiY = D.YResolution();
  // A missing resolution is taken as 96 dpi. At 300 dpi the noise allowance is 3 pixels, the least
  // box is 6, and periods run from 24 to 90 rows.
  if (DpiX <= 0) DpiX = 96;
  if (DpiY <= 0) DpiY = 96;
  const int32_t NoiseH = int32_t(rtl::Round(DpiX / 100.0L)), NoiseV = int32_t(rtl::Round(DpiY / 100.0L));
  const int32_t MinW = int32_t(rtl::Round(DpiX / 50.0L)), MinH = int32_t(rtl::Round(DpiY / 50.0L));
  const int32_t MinPeriod = int32_t(rtl::Round(DpiY * 0.08L)), MaxPeriod = int32_t(rtl::Round(DpiY * 0.3L));
  const TRect Whole = D.ImageRect();

  int32_t N = 1;
  // A 2480 by 3508 page halves to 1240, 620, 310 and 155 before a side reaches 77. That gives N =
  // 6, with levels 1 to 5 below the copy.
  for (uint32_t W = D.Width(), H = D.Height(); W > 100 && H > 100; W /= 2, H /= 2) ++N;
  TLevels Lv;
  Lv.Images.push_back(D.Duplicate());
  Lv.Lists.push_back(nullptr);
  for (int32_t k = 1; k < N; ++k) {
    Lv.Images.push_back(Lv.Images.back()->GetQuarterResolutionBlackDIB());
    Lv.Lists.push_back(std::make_unique<TBlobList>());
  }
  // Accepted text is whitened in Work, while bound boxes are still taken on the unchanged image.
  TDIB& Work = *Lv.Images[0];

  // Levels are visited from the coarsest down. A level whose every large-enough component passed
  // as text ends this phase.
  for (int32_t k = N - 1; k >= 1; --k) {
    TBlobList& List = *Lv.Lists[size_t(k)];
    Lv.Images[size_t(k)]->SegmentBlob(ctStrong, 0, 0, 0, &List, -1);
    List.RemoveByWheightPercent(0.0, 5.0);
    List.MergeEnclosed();
    const int32_t s = 1 << k;
    bool Settled = true;
    for (int32_t i = List.Count() - 1; i >= 0; --i) {
      if (Report) Report(intptr_t(i));
      TBlobItem& B = *List.GetItem(i);
      // Scaling by s maps a level box to the page, with its right and bottom at the last pixel of
      // their s-pixel cell, clipped to the image's last column and row.
      TRect R{B.Rect.Left * s, B.Rect.Top * s, std::min((B.Rect.Right + 1) * s - 1, Whole.Right),
              std::min((B.Rect.Bottom + 1) * s - 1, Whole.Bottom)};
      R = FindBoundBox(R, NoiseH, NoiseV);
      // The page box is stored back so that the second phase and ClassifyBlobByLevels compare
      // rects on one scale.
      B.Rect = R;
      if (RectW(R) < MinW || RectH(R) < MinH) continue;
      if (TextRects.Enclosed(R, 2) >= 0) {
        B.Tag = 1;
        continue;
      }
      const int32_t BoxH = RectH(R);
      PIntArray P = Work.CreateXHistBlack(R, true);
      TDIB::SmoothHistGaussian(P, BoxH);
      // Rows are sampled at the period whose sampled rows hold the least ink. When no period
      // qualifies, the whole box is one strip.
      int32_t Q = FindBestPeriod(P, BoxH, MinPeriod, MaxPeriod);
      if (Q == 0) Q = BoxH;
      const int32_t L = BoxH / Q;
      int32_t T = 0;
      for (int32_t j = 0; j < L; ++j) {
        if (Work.IsTextLine(TRect{R.Left, R.Top + j * Q, R.Right, R.Top + (j + 1) * Q - 1})) ++T;
        // T < j - 1 holds once three strips have failed. Then T >= L - 1 can no longer be reached,
        // so the loop stops.
        if (T < j - 1) break;
      }
      if (T >= L - 1 || Work.IsTextLine(R)) {
        TextRects.AddRect(R, 0, 0, 0, 0, 0);
        // Whitening the accepted box keeps its ink out of the histograms and text-line tests at
        // finer levels.
        Work.FillRect(R, uint32_t(Work.GetWhiteValue()));
        B.Tag = 1;
      } else {
        Settled = false;
      }
    }
    if (Settled) break;
  }

  // The first phase's text rects only served the enclosure test. Both lists are rebuilt from the
  // classification.
  TextRects.Clear();
  for (int32_t k = N - 1; k >= 1; --k) {
    const TBlobList& List = *Lv.Lists[size_t(k)];
    for (int32_t i = 0; i < List.Count(); ++i) {
      const TRect R = List.GetItem(i)->Rect;
      if (RectW(R) < MinW || RectH(R) < MinH) continue;
      const int32_t C = Lv.ClassifyBlobByLevels(i, k);
      // A rect enclosed in one already found, of either kind, is not added again.
      if (C == 1 && ImageRects.Enclosed(R, 2) < 0 && TextRects.Enclosed(R, 2) < 0)
        TextRects.AddRect(R, 0, 0, 0, 0, 0);
      else if (C == 2 && TextRects.Enclosed(R, 2) < 0 && ImageRects.Enclosed(R, 2) < 0)
        ImageRects.AddRect(R, 0, 0, 0, 0, 0);
    }
  }
  for (TBlobList* L : {&TextRects, &ImageRects}) {
    L->MergeOverlapped(50.0);
    L->CalcPseudoCentroid();
    L->SortByCentroid();
  }
}

int32_t LayoutOps::FindImageAndTextRectsOld(int32_t /*MinCharHeight*/, int32_t MaxCharHeight, TBlobList& ImageRects,
                                            TBlobList& TextRects) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  // This converts points to pixels: at 300 dpi a MaxCharHeight of 12 gives 50.
  const int32_t MaxH = int32_t(rtl::Round((long double)D.YResolution() * MaxCharHeight / 72));
  const int32_t MinHLen = int32_t(rtl::Round(D.XResolution() / 3.0L));
  auto Work = D.Duplicate();
  Work->RemoveLines(MinHLen, 0, 8.0, MaxH + 1, 0, 10.0, false, false);
  Work->GetSmallBlackDIB()->SegmentBlob(ctFull, 0, 0, 0, &TextRects, -1);
  TextRects.MergeOverlapped(0.0);
  TBlobList Components;
  Work->SegmentBlob(ctFull, 2, 2, 4, &Components, -1);
  // The loop walks backwards so that Delete(i) shifts only entries already handled.
  for (int32_t i = TextRects.Count() - 1; i >= 0; --i) {
    TBlobItem& T = *TextRects.GetItem(i);
    // Rects from the small image are scaled by 8, with right and bottom set to the last pixel of
    // their 8-pixel cell.
    T.Rect = TRect{T.Rect.Left * 8, T.Rect.Top * 8, T.Rect.Right * 8 + 7, T.Rect.Bottom * 8 + 7};
    TRect Grown = T.Rect;
    int32_t Tall = 0, Small = 0;
    for (int32_t j = 0; j < Components.Count(); ++j) {
      const TRect C = Components.GetItem(j)->Rect;
      if (!RectsTouch(C, Grown)) continue;
      // Grown widens as components join, so a later component may join by touching an earlier one
      // rather than the text rect itself.
      UnionRects(Grown, C, Grown);
      if (RectH(C) > MaxH) ++Tall;
      else ++Small;
    }
    // An image is marked by more than one tall component per 100 small ones, or by at most two
    // small ones. For example, Small 250 with Tall 3 exceeds 2.5.
    if (Tall > Small / 100.0 || Small <= 2) {
      ImageRects.AddRect(Grown, 0, 0, 0, 0, 0);
      TextRects.Delete(i);
    }
  }
  TextRects.MergeOverlapped(0.0);
  return TextRects.Count();
}

int32_t LayoutOps::FindDitheredRects(int32_t, int32_t, TBlobList*) const { return 0; }
