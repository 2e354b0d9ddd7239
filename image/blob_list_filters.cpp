// Filters and merges of TBlobList by the geometry of the items' rectangles.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

constexpr int32_t NoLimit = INT32_MAX;

int32_t AbsDiff(int32_t A, int32_t B) {
  const int32_t D = chk::sub(A, B);
  return D < 0 ? chk::sub(0, D) : D;
}

// Inclusive extent of First .. Last.
int32_t Extent(int32_t First, int32_t Last) { return chk::add(chk::sub(Last, First), 1); }

// A mask of Big's size with the rectangles of every other item touching it painted black: Big
// is built by them when the mask is black.
bool IsBuiltBySmallRects(const TBlobList& List, int32_t Big) {
  const TRect R = List.GetItem(Big)->Rect;
  const int32_t W = Extent(R.Left, R.Right);
  const int32_t H = Extent(R.Top, R.Bottom);
  TDIB Mask;
  Mask.New(W, H, pf1bit, 0, 0);
  Mask.BlankAll();
  const uint32_t Black = uint32_t(Mask.GetBlackValue());
  auto Inside = [](int32_t V, int32_t Last) { return std::max(std::min(V, Last), 0); };
  for (int32_t J = 0; J < List.Count(); ++J) {
    if (J == Big) continue;
    const TRect& S = List.GetItem(J)->Rect;
    if (!RectsTouch(S, R)) continue;
    Mask.FillRect(TRect{Inside(chk::sub(S.Left, R.Left), W - 1), Inside(chk::sub(S.Top, R.Top), H - 1),
                        Inside(chk::sub(S.Right, R.Left), W - 1), Inside(chk::sub(S.Bottom, R.Top), H - 1)},
                  Black);
  }
  return Mask.IsBlack(99.0f, 0, 0);
}

// The height limit of MergeSameHorizontal for a pair: the larger inclusive height when Limit is
// negative.
int32_t PairLimit(int32_t Limit, const TRect& A, const TRect& B) {
  if (Limit >= 0) return Limit;
  return std::max(Extent(A.Top, A.Bottom), Extent(B.Top, B.Bottom));
}

}  // namespace

void TBlobList::MergeOverlapped(double MinPercentage) {
  bool Merged = true;
  while (Merged) {
    Merged = false;
    if (MinPercentage == 0) {
      // A pass ends after the first I that took anything; until then nothing was deleted, so
      // the items present when the pass began are still all there.
      for (int32_t I = 0; I < Count() && !Merged; ++I) {
        for (int32_t J = Count() - 1; J >= 0; --J) {
          if (J == I) continue;
          TRect& Keep = GetItem(I)->Rect;
          if (!RectsTouch(Keep, GetItem(J)->Rect)) continue;
          UnionRects(Keep, GetItem(J)->Rect, Keep);
          Delete(J);
          Merged = true;
          if (J < I) break;
        }
      }
    } else {
      for (int32_t I = 0; I < Count() && !Merged; ++I)
        for (int32_t J = Count() - 1; J > I && !Merged; --J) {
          TRect& Keep = GetItem(I)->Rect;
          // Written as "not at least" so that a NaN percentage merges nothing.
          if (!(RectOverlapPercent(Keep, GetItem(J)->Rect) >= MinPercentage)) continue;
          UnionRects(Keep, GetItem(J)->Rect, Keep);
          Delete(J);
          Merged = true;
        }
    }
  }
}

int32_t TBlobList::Enclosed(const TRect& ARect, int32_t PixelTolerance) const {
  const TRect S{chk::add(ARect.Left, PixelTolerance), chk::add(ARect.Top, PixelTolerance),
                chk::sub(ARect.Right, PixelTolerance), chk::sub(ARect.Bottom, PixelTolerance)};
  if (S.Right < S.Left || S.Bottom < S.Top) return -1;
  for (int32_t I = 0; I < Count(); ++I)
    if (RectInRect(S, GetItem(I)->Rect)) return I;
  return -1;
}

int32_t TBlobList::Overlapped(const TRect& ARect) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (RectsTouch(ARect, GetItem(I)->Rect)) return I;
  return -1;
}

void TBlobList::RemoveByRectEnclosed(const TRect& ARect) {
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (RectInRect(GetItem(I)->Rect, ARect)) Delete(I);
}

void TBlobList::RemoveByRectExcluded(const TRect& ARect) {
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (!RectInRect(GetItem(I)->Rect, ARect)) Delete(I);
}

void TBlobList::RemoveByMaxSize(int32_t MaxW, int32_t MaxH) {
  for (int32_t I = Count() - 1; I >= 0; --I) {
    const TRect& R = GetItem(I)->Rect;
    if (chk::add(AbsDiff(R.Right, R.Left), 1) > MaxW || chk::add(AbsDiff(R.Bottom, R.Top), 1) > MaxH)
      Delete(I);
  }
}

int32_t TBlobList::FindNearestToPoint(const TPoint& P) const {
  int32_t Best = INT32_MAX;
  int32_t Result = -1;
  for (int32_t I = 0; I < Count(); ++I) {
    const TRect& R = GetItem(I)->Rect;
    const TPoint C{chk::add(R.Left, R.Right) / 2, chk::add(R.Top, R.Bottom) / 2};
    const int32_t D = PointDistanceSquared(C, P);
    if (D < Best) {
      Best = D;
      Result = I;
    }
  }
  return Result;
}

void TBlobList::RemoveByWheightPercent(double MinToBeRemoved, double MaxToBeRemoved) {
  for (int32_t I = Count() - 1; I >= 0; --I) {
    const TBlobItem& B = *GetItem(I);
    const int32_t Area = chk::mul(chk::add(chk::sub(B.Rect.Right, B.Rect.Left), 1),
                                  chk::add(chk::sub(B.Rect.Bottom, B.Rect.Top), 1));
    // A rectangle one column or row short of nothing has no fill to judge: it stays.
    if (Area == 0) continue;
    const double Fill = double(chk::mul(100, B.Wheight)) / double(Area);
    if (MinToBeRemoved <= Fill && Fill <= MaxToBeRemoved) Delete(I);
  }
}

void TBlobList::MergeEnclosed() {
  bool Deleted = true;
  while (Deleted) {
    Deleted = false;
    // As in MergeOverlapped, the pass ends with the first I that deleted anything.
    for (int32_t I = 0; I < Count() && !Deleted; ++I)
      for (int32_t J = Count() - 1; J >= 0; --J) {
        if (J == I || !RectInRect(GetItem(J)->Rect, GetItem(I)->Rect)) continue;
        Delete(J);
        Deleted = true;
        if (J < I) break;
      }
  }
}

void TBlobList::RemoveBigRectsBuiltBySmallRects() {
  bool Deleted = true;
  while (Deleted) {
    Deleted = false;
    for (int32_t I = Count() - 1; I >= 0; --I)
      if (IsBuiltBySmallRects(*this, I)) {
        Delete(I);
        Deleted = true;
      }
  }
}

namespace {

// Resize3SidesTouching works along one axis at a time: Lo and Hi are Top and Bottom, or Left
// and Right. Each routine returns the number of counted changes.
using TSide = int32_t TRect::*;

// The pair starts together: the longer one now starts where the shorter ends.
int32_t CutAtEnd(TRect& A, TRect& B, TSide Lo, TSide Hi) {
  if (A.*Hi > B.*Hi) return A.*Lo = B.*Hi, 1;
  if (B.*Hi > A.*Hi) return B.*Lo = A.*Hi, 1;
  return 0;
}

// The pair ends together: the longer one now ends where the shorter starts.
int32_t CutAtStart(TRect& A, TRect& B, TSide Lo, TSide Hi) {
  if (A.*Lo < B.*Lo) return A.*Hi = B.*Lo, 1;
  if (B.*Lo < A.*Lo) return B.*Hi = A.*Lo, 1;
  return 0;
}

// One lying strictly within the other is emptied.
int32_t EmptyNested(TRect& A, TRect& B, TSide Lo, TSide Hi) {
  static const TRect Emptied{0, 0, 0, 0};
  if (A.*Lo > B.*Lo && A.*Hi < B.*Hi) return A = Emptied, 1;
  if (B.*Lo > A.*Lo && B.*Hi < A.*Hi) return B = Emptied, 1;
  return 0;
}

void Align(TRect& A, TRect& B, TSide Lo, TSide Hi) {
  A.*Lo = B.*Lo = std::min(A.*Lo, B.*Lo);
  A.*Hi = B.*Hi = std::max(A.*Hi, B.*Hi);
}

// One ordered pair of the first phase.
int32_t ResizePair(TRect& A, TRect& B, int32_t HT, int32_t VT) {
  auto Agree = [&](TSide S, int32_t T) { return AbsDiff(A.*S, B.*S) <= T; };
  constexpr TSide XLo = &TRect::Left, XHi = &TRect::Right, YLo = &TRect::Top, YHi = &TRect::Bottom;
  if (Agree(XLo, HT) && Agree(XHi, HT)) {
    Align(A, B, XLo, XHi);
    if (Agree(YLo, VT)) return CutAtEnd(A, B, YLo, YHi);
    if (Agree(YHi, VT)) return CutAtStart(A, B, YLo, YHi);
    return EmptyNested(A, B, YLo, YHi);
  }
  if (!(Agree(YLo, VT) && Agree(YHi, VT))) return 0;
  if (Agree(XLo, HT)) {
    const int32_t N = CutAtEnd(A, B, XLo, XHi);
    if (N != 0) Align(A, B, YLo, YHi);
    return N;
  }
  if (Agree(XHi, HT)) return CutAtStart(A, B, XLo, XHi);
  return EmptyNested(A, B, XLo, XHi);
}

}  // namespace

int32_t TBlobList::Resize3SidesTouching(int32_t HTollerance, int32_t VTollerance) {
  int32_t Changes = 0;
  bool Changed = true;
  // Trims and alignments can undo each other, so passes may cycle through the same lists with
  // changes counted every time; a pass that ends on a list some pass began with would repeat
  // forever, and it is the last.
  std::vector<std::vector<TRect>> Seen;
  auto Rects = [this] {
    std::vector<TRect> R;
    for (int32_t I = 0; I < Count(); ++I) R.push_back(GetItem(I)->Rect);
    return R;
  };
  while (Changed) {
    Changed = false;
    Seen.push_back(Rects());
    for (int32_t I = 0; I < Count(); ++I)
      for (int32_t J = 0; J < Count(); ++J) {
        if (J == I) continue;
        const int32_t N = ResizePair(GetItem(I)->Rect, GetItem(J)->Rect, HTollerance, VTollerance);
        if (N == 0) continue;
        Changes = chk::add(Changes, N);
        Changed = true;
      }
    for (int32_t I = Count() - 1; I >= 0; --I) {
      const TRect& R = GetItem(I)->Rect;
      if (IsNullRect(R) || AbsDiff(R.Top, R.Bottom) <= VTollerance || AbsDiff(R.Right, R.Left) <= HTollerance)
        Delete(I);
    }
    if (Changed && std::find(Seen.begin(), Seen.end(), Rects()) != Seen.end()) break;
  }
  return Changes;
}

void TBlobList::MergeIdentical() {
  bool Deleted = true;
  while (Deleted) {
    Deleted = false;
    for (int32_t I = 0; I < Count(); ++I)
      for (int32_t J = Count() - 1; J > I; --J)
        if (RectsEqual(GetItem(I)->Rect, GetItem(J)->Rect)) {
          Delete(J);
          Deleted = true;
        }
  }
}

void TBlobList::MergeSameVertical(int32_t MaxDist) {
  const int32_t D = MaxDist == 0 ? NoLimit : MaxDist;
  bool Merged = true;
  while (Merged) {
    Merged = false;
    // I stops at the last item still present: the deletions of a pass shorten the list.
    for (int32_t I = 0; I < Count(); ++I)
      for (int32_t J = Count() - 1; J > I; --J) {
        TBlobItem& A = *GetItem(I);
        const TRect& B = GetItem(J)->Rect;
        if (!HorzSpansOverlap(A.Rect, B) ||
            !(AbsDiff(A.Rect.Top, B.Bottom) < D || AbsDiff(A.Rect.Bottom, B.Top) < D))
          continue;
        A.Merge(*GetItem(J));
        Delete(J);
        Merged = true;
      }
  }
}

namespace {

// MergeSameHorizontal (Strict, no height limit) and MergeSameHorizontalMaxH.
void MergeSideBySide(TBlobList& List, int32_t MaxDist, int32_t MaxH, bool Strict, bool LimitHeight) {
  const int32_t Dist = MaxDist == 0 ? NoLimit : MaxDist;
  const int32_t Height = MaxH == 0 ? NoLimit : MaxH;
  auto Near = [Strict](int32_t Gap, int32_t Limit) { return Strict ? Gap < Limit : Gap <= Limit; };
  bool Merged = true;
  while (Merged) {
    Merged = false;
    for (int32_t I = 0; I < List.Count() && !Merged; ++I)
      for (int32_t J = List.Count() - 1; J > I; --J) {
        TBlobItem& A = *List.GetItem(I);
        const TRect& B = List.GetItem(J)->Rect;
        if (!VertSpansOverlap(A.Rect, B)) continue;
        const int32_t D = PairLimit(Dist, A.Rect, B);
        if (!(Near(AbsDiff(A.Rect.Left, B.Right), D) || Near(AbsDiff(A.Rect.Right, B.Left), D))) continue;
        if (LimitHeight && chk::sub(std::max(A.Rect.Bottom, B.Bottom), std::min(A.Rect.Top, B.Top)) >
                               PairLimit(Height, A.Rect, B))
          continue;
        A.Merge(*List.GetItem(J));
        List.Delete(J);
        Merged = true;
      }
  }
}

}  // namespace

void TBlobList::MergeSameHorizontal(int32_t MaxDist) { MergeSideBySide(*this, MaxDist, 0, true, false); }

void TBlobList::MergeSameHorizontalMaxH(int32_t MaxDist, int32_t MaxH) {
  MergeSideBySide(*this, MaxDist, MaxH, false, true);
}
