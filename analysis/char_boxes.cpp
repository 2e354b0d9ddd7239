// Character boxes of forms and comb fields: finding them and erasing their lines around the
// characters.
#include <cmath>
#include <cstdint>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/point_lists.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Whether a separator centred at column X lies on a boundary of NumeOfChar equal cells that
// start at S and span Span columns: its offset in cells is at most Low above or at least High
// below a whole number (the bounds themselves included or not). Cells narrower than half a pixel have no boundary to test, so nothing
// lies on one.
bool OnCellBoundary(int32_t X, int32_t S, int32_t Span, int32_t NumeOfChar, long double Low, long double High,
                    bool Inclusive) {
  if (NumeOfChar <= 0) return true;
  const long double cw = static_cast<long double>(Span) / NumeOfChar;
  const int64_t Step = rtl::Round(cw);
  if (Step == 0) return false;
  const int64_t dx = int64_t(X) - S;
  const long double u = std::fabs(static_cast<long double>(dx / Step) - dx / cw);
  return Inclusive ? (u <= Low || u >= High) : (u < Low || u > High);
}

}  // namespace

// ---- Finders ----------------------------------------------------------------------------------

int32_t FormOps::FindCharRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                               TRectBoxList& RectBoxList, TBlobList& SeparatorsList) const {
  FindRects(MinHLen, MaxHBreaks, MinVLen, MaxVBreaks, RectBoxList);
  TBlobList V;
  self().FindUniqueVLines(MinVLen, MaxVBreaks, 4.0, V);
  for (int32_t b = 0; b < RectBoxList.Count(); ++b) {
    const TRectBoxItem& Box = *RectBoxList.GetRectBox(b);
    for (int32_t i = 0; i < V.Count(); ++i) {
      const TRect& R = V.GetItem(i)->Rect;
      const TRect Up = TopSquare(R), Down = BottomSquare(R);
      // Standing between the two lines and away from the box's corners.
      if (RectsTouch(Up, Box.Top) && RectsTouch(Down, Box.Bottom) && !RectsTouch(Up, LeftSquare(Box.Top)) &&
          !RectsTouch(Up, RightSquare(Box.Top)) && !RectsTouch(Down, LeftSquare(Box.Bottom)) &&
          !RectsTouch(Down, RightSquare(Box.Bottom)))
        SeparatorsList.AddRectWithTag(R, b);
    }
  }
  return RectBoxList.Count();
}

int32_t FormOps::FindCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                    TBlobList& HorzLines, TBlobList& SeparatorsList) const {
  const TDIB& D = self();
  D.FindUniqueHLines(MinHLen, MaxHBreaks, 4.0, HorzLines);
  TBlobList V;
  D.FindUniqueVLines(MinVLen, MaxVBreaks, 4.0, V);
  for (int32_t a = 0; a < HorzLines.Count(); ++a)
    for (int32_t i = 0; i < V.Count(); ++i) {
      const TRect& R = V.GetItem(i)->Rect;
      if (RectsTouch(BottomSquare(R), HorzLines.GetItem(a)->Rect)) SeparatorsList.AddRectWithTag(R, a);
    }
  return HorzLines.Count();
}

int32_t FormOps::FindDiscCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                        TBlobList& HorzLines, TBlobList& SeparatorsList, int32_t MaxDist) const {
  const TDIB& D = self();
  D.FindUniqueHLines(MinHLen, MaxHBreaks, 4.0, HorzLines);

  // Pieces of a broken base line join when one, widened by the allowed gap, overlaps the other
  // by the platform's rule; the absorbed piece is emptied and dropped at the end.
  for (bool Joined = true; Joined;) {
    Joined = false;
    for (int32_t a = 0; a < HorzLines.Count(); ++a)
      for (int32_t b = 0; b < HorzLines.Count(); ++b) {
        TRect& A = HorzLines.GetItem(a)->Rect;
        TRect& B = HorzLines.GetItem(b)->Rect;
        if (a == b || IsNullRect(A) || IsNullRect(B)) continue;
        const int32_t Gap = MaxDist != 0 ? MaxDist : (B.Right - B.Left) / 2;
        const TRect Wide{chk::sub(B.Left, Gap), B.Top, chk::add(B.Right, Gap), B.Bottom};
        TRect Overlap;
        if (!IntersectRect(Overlap, Wide, A)) continue;
        UnionRects(A, B, A);
        B = TRect{0, 0, 0, 0};
        Joined = true;
      }
  }
  for (int32_t a = HorzLines.Count() - 1; a >= 0; --a)
    if (IsNullRect(HorzLines.GetItem(a)->Rect)) HorzLines.Delete(a);

  TBlobList V;
  D.FindUniqueVLines(MinVLen, MaxVBreaks, 4.0, V);
  for (int32_t a = 0; a < HorzLines.Count(); ++a) {
    const TRect& L = HorzLines.GetItem(a)->Rect;
    for (int32_t i = 0; i < V.Count(); ++i) {
      const TRect& R = V.GetItem(i)->Rect;
      const int64_t Gap = MaxDist != 0 ? MaxDist : (R.Bottom - R.Top) / 3;
      const int64_t Above = int64_t(L.Top) - R.Bottom;
      if (Above >= 0 && Above < Gap && L.Left - Gap < R.Right && R.Left < L.Right + Gap)
        SeparatorsList.AddRectWithTag(R, a);
    }
  }
  return HorzLines.Count();
}

// ---- Removers ---------------------------------------------------------------------------------

void FormOps::RemoveCharRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                              int32_t NumeOfChar, bool ReconnectChars) {
  TDIB& D = self();
  D.RequireFormat(pf1bit);
  TRectBoxList Boxes;
  TBlobList Separators;
  FindCharRects(MinHLen, MaxHBreaks, MinVLen, MaxVBreaks, Boxes, Separators);
  for (int32_t b = 0; b < Boxes.Count(); ++b) {
    const TRectBoxItem& Box = *Boxes.GetRectBox(b);
    EraseBox(Box.Left, Box.Top, Box.Right, Box.Bottom, ReconnectChars);
    const int32_t S = RectCenterX(Box.Left);
    const int32_t Span = chk::sub(RectCenterX(Box.Right), S);
    for (int32_t i = 0; i < Separators.Count(); ++i) {
      const TBlobItem& Sep = *Separators.GetItem(i);
      if (Sep.Tag != b || !OnCellBoundary(RectCenterX(Sep.Rect), S, Span, NumeOfChar, 0.05L, 0.95L, false)) continue;
      EraseLine(Sep.Rect, false);
      if (ReconnectChars) D.ReconnectVLineChars(Sep.Rect);
    }
  }
}

void FormOps::RemoveCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                   int32_t NumeOfChar) {
  self().RequireFormat(pf1bit);
  TBlobList Lines, Separators;
  FindCharSeparators(MinHLen, MaxHBreaks, MinVLen, MaxVBreaks, Lines, Separators);
  for (int32_t a = 0; a < Lines.Count(); ++a) {
    const TRect L = Lines.GetItem(a)->Rect;
    EraseLine(L, true);
    for (int32_t i = 0; i < Separators.Count(); ++i) {
      const TBlobItem& Sep = *Separators.GetItem(i);
      if (Sep.Tag == a && OnCellBoundary(RectCenterX(Sep.Rect), L.Left, chk::sub(L.Right, L.Left), NumeOfChar,
                                         0.075L, 0.925L, false))
        EraseLine(Sep.Rect, false);
    }
  }
}

void FormOps::RemoveDistCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                       int32_t NumeOfChar, int32_t MaxDist) {
  self().RequireFormat(pf1bit);
  TBlobList Lines, Separators;
  FindDiscCharSeparators(MinHLen, MaxHBreaks, MinVLen, MaxVBreaks, Lines, Separators, MaxDist);
  for (int32_t a = 0; a < Lines.Count(); ++a) {
    const TRect L = Lines.GetItem(a)->Rect;
    // Ticks beyond the ends of a broken line stretch the field to their centres.
    int32_t S = L.Left, E = L.Right;
    for (int32_t i = 0; i < Separators.Count(); ++i) {
      const TBlobItem& Sep = *Separators.GetItem(i);
      if (Sep.Tag != a) continue;
      if (Sep.Rect.Left < S) S = RectCenterX(Sep.Rect);
      if (Sep.Rect.Right > E) E = RectCenterX(Sep.Rect);
    }
    bool Erased = false;
    for (int32_t i = 0; i < Separators.Count(); ++i) {
      const TBlobItem& Sep = *Separators.GetItem(i);
      if (Sep.Tag != a || !OnCellBoundary(RectCenterX(Sep.Rect), S, chk::sub(E, S), NumeOfChar, 0.1L, 0.9L, true)) continue;
      EraseLine(Sep.Rect, false);
      Erased = true;
    }
    if (Erased) EraseLine(L, true);
  }
}
