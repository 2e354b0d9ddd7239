// Removing isolated specks (small black components) from black-and-white pages, measuring how
// speckled a page is, and adding speckle.
#include <algorithm>
#include <limits>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "rtl/sysutils.h"

namespace {

// The largest int32_t. Every caller but AutoDespeckle passes it as the pixel-count argument of
// SegmentBlob2. In AutoDespeckle it is the limit after the first weight class, so the second class
// may be of any size.
constexpr int32_t MaxPixels = std::numeric_limits<int32_t>::max();
constexpr TRect WholeImage{0, 0, 0, 0};

// Round(dpi / 2.54 / Per), a result of 0 becoming Floor: sizes of a fraction of a centimetre.
int32_t SizeFromDpi(int32_t Dpi, long double Per, int32_t Floor) {
  // Example: 300 dpi and Per 20 give 300 / 2.54 / 20 = 5.91, rounded to 6, and 72 dpi gives 1.42,
  // rounded to 1. A resolution of 0 rounds to 0 and yields Floor.
  const int32_t V = int32_t(rtl::Round(Dpi / 2.54L / Per));
  return V == 0 ? Floor : V;
}

bool IsSmall(const TRect& R, int32_t MaxW, int32_t MaxH) {
  // Both bounds are inclusive, so a rectangle of exactly MaxW by MaxH counts as small.
  return R.Right - R.Left <= MaxW && R.Bottom - R.Top <= MaxH;
}

// Appends the rectangles of the items of Sorted (sorted by Top) that touch R.
void CollectTouchingSorted(const TRect& R, const TBlobList& Sorted, TBlobList& Target) {
  for (int32_t i = 0; i < Sorted.Count(); ++i) {
    const TRect& B = Sorted.GetItem(i)->Rect;
    // Rectangles are appended with tag 0. The item whose Top first passes R.Bottom is still tested
    // before the walk stops, and every later item lies at least as far down.
    if (RectsTouch(R, B)) Target.AddRectWithTag(B, 0);
    if (B.Top > R.Bottom) break;
  }
}

// Labels the rectangles of a line that holds a large one: small ones close above or below
// another rectangle are absorbed into it, the rest tagged 1 (upper half) or 2 (lower half).
void LabelAndMerge(TBlobList& Line, int32_t Middle, int32_t MaxW, int32_t MaxH, int32_t T) {
  int32_t k = 0;
  // k advances only when the item stays; after Delete the next item moves into slot k and is
  // examined without advancing.
  while (k < Line.Count()) {
    TBlobItem& Item = *Line.GetItem(k);
    if (!IsSmall(Item.Rect, MaxW, MaxH)) {
      Item.Tag = 0;
      ++k;
      continue;
    }
    Item.Tag = Item.Rect.Top < Middle ? 1 : 2;
    int32_t Near = -1;
    // RectsNearVert halves its tolerance again, so the reach above and below is T/4: T = 59 passes
    // 29, which widens by 14 pixels. The first match in list order takes the speck, and it may be
    // a large item.
    for (int32_t j = 0; j < Line.Count() && Near < 0; ++j)
      if (j != k && RectsNearVert(Item.Rect, Line.GetItem(j)->Rect, T / 2)) Near = j;
    if (Near < 0) {
      ++k;
      continue;
    }
    TBlobItem& Other = *Line.GetItem(Near);
    // The absorbing item keeps its own tag, and one already examined is not labelled again.
    UnionRects(Other.Rect, Item.Rect, Other.Rect);
    Line.Delete(k);
  }
}

// Erases the small items beyond the first three of each run of lower-half items and beyond the
// first two of each run of upper-half items that another kind of item ends.
int32_t RemoveInLineRuns(TDIB& Image, TBlobList& Line, int32_t White) {
  Line.SortByX();
  int32_t Erased = 0, Upper = 0, Lower = 0;
  auto EndUpper = [&](int32_t i) {
    // A run of Upper tag-1 items ends just before i and covers i - Upper .. i - 1, so painting
    // from its third item keeps two. Example: tags 1, 1, 1, 1, 0 end the run at i = 4 and erase
    // items 2 and 3.
    if (Upper > 2) Erased += ClearBlobRects(Image, Line, i - Upper + 2, i - 1, White);
    Upper = 0;
  };
  auto EndLower = [&](int32_t i) {
    if (Lower > 3) Erased += ClearBlobRects(Image, Line, i - Lower + 3, i - 1, White);
    Lower = 0;
  };
  for (int32_t i = 0; i < Line.Count(); ++i) {
    // A tag-1 item ends only a lower run, and a tag-2 item ends only an upper run. A large item
    // (tag 0) ends both.
    switch (Line.GetItem(i)->Tag) {
      case 1:
        EndLower(i);
        ++Upper;
        break;
      case 2:
        EndUpper(i);
        ++Lower;
        break;
      default:
        EndLower(i);
        EndUpper(i);
    }
  }
  return Erased;
}

}  // namespace

bool RectsNearHorz(const TRect& A, const TRect& B, int32_t T) {
  // A is widened by T/2 on each side, horizontally only; T = 59 widens it by 29 pixels.
  const TRect W{chk::sub(A.Left, T / 2), A.Top, chk::add(A.Right, T / 2), A.Bottom};
  return RectsTouch(W, B);
}

bool RectsNearVert(const TRect& A, const TRect& B, int32_t T) {
  const TRect W{A.Left, chk::sub(A.Top, T / 2), A.Right, chk::add(A.Bottom, T / 2)};
  return RectsTouch(W, B);
}

void CollectTouchingBlobs(const TRect& R, TBlobList& Source, TBlobList& Target) {
  // Sorts the caller's list in place, because CollectTouchingSorted needs its items ordered by
  // Top.
  Source.SortByY();
  CollectTouchingSorted(R, Source, Target);
}

int32_t ClearBlobRects(TDIB& Image, const TBlobList& List, int32_t First, int32_t Last, int32_t Color) {
  // This test comes first, so an empty list asked for 0 .. Count() - 1 = -1 paints nothing and
  // raises nothing.
  if (Last < First) return 0;
  // Refused at the index the walk would fail at, before any item is painted.
  if (First < 0) rtl::RaiseListIndexError(First);
  // Example: with 5 items, First 2 and Last 7 report index 5; First 6 and Last 7 report 6.
  if (Last >= List.Count()) rtl::RaiseListIndexError(std::max(First, List.Count()));
  // Each whole bounding rectangle is filled, and the count is of rectangles, not pixels.
  for (int32_t i = First; i <= Last; ++i) Image.FillRect(List.GetItem(i)->Rect, uint32_t(Color));
  return Last - First + 1;
}

int32_t CleanupOps::Despeckle(int32_t WMax, int32_t HMax) {
  TDIB& Me = self();
  Me.RequireImage();
  return rtl::FpuGuarded([&] {
    std::unique_ptr<TDIB> Binary;
    const TDIB* Work = &Me;
    // Other formats are segmented on a thresholded duplicate, but the rectangles are painted on
    // the original with its own white value.
    if (Me.PixelFormat() != pf1bit) {
      Binary = Me.Duplicate();
      Binary->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
      Work = Binary.get();
    }
    // At 300 dpi the default limits are 6 pixels.
    if (WMax <= 0) WMax = SizeFromDpi(Me.XResolution(), 20, 2);
    if (HMax <= 0) HMax = SizeFromDpi(Me.YResolution(), 20, 2);
    TBlobList Specks;
    Work->SegmentBlob2(0, 0, 0, WMax, HMax, MaxPixels, &Specks, WholeImage);
    return ClearBlobRects(Me, Specks, 0, Specks.Count() - 1, Me.GetWhiteValue());
  });
}

int32_t CleanupOps::CalcNoise(int32_t WMax, int32_t HMax) const {
  const TDIB& Me = self();
  Me.RequireFormat(pf1bit);
  const int32_t DpiX = Me.XResolution(), DpiY = Me.YResolution();
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  if (WMax <= 0) WMax = SizeFromDpi(DpiX, 20, 2);
  if (HMax <= 0) HMax = SizeFromDpi(DpiY, 20, 2);
  // Inner lies a quarter inch inside each border, for example 75 pixels at 300 dpi.
  const int32_t Mx = int32_t(rtl::Round(DpiX * 0.25L)), My = int32_t(rtl::Round(DpiY * 0.25L));
  TBlobList Specks;
  const TRect Inner{Mx, My, chk::sub(W, Mx), chk::sub(H, My)};
  Me.SegmentBlob2(0, 0, 0, WMax, HMax, MaxPixels, &Specks, Inner);
  // Specks per square inch of the whole image area. Example: 50 specks on a 2480 x 3508 page at
  // 300 dpi give 50 * 90000 / 8699840, about 0.52.
  const int32_t PerInch = chk::mul(chk::mul(Specks.Count(), DpiX), DpiY);
  return int32_t(rtl::RoundRatio(PerInch, chk::mul(W, H)));
}

int32_t CleanupOps::AutoDespeckle() {
  TDIB& Me = self();
  Me.RequireFormat(pf1bit);
  const int32_t DpiX = Me.XResolution(), DpiY = Me.YResolution();
  // A twenty-fifth of an inch, which is 12 pixels at 300 dpi. Without a resolution it is a 250th
  // of the width, 10 pixels for a width of 2500. Both values are then raised to at least 3.
  int32_t WMax = DpiX <= 0 ? int32_t(rtl::Round(Me.Width() / 250.0L)) : int32_t(rtl::Round(DpiX / 25.0L));
  int32_t HMax = DpiY <= 0 ? WMax : int32_t(rtl::Round(DpiY / 25.0L));
  WMax = std::max(WMax, 3);
  HMax = std::max(HMax, 3);
  TBlobList Specks;
  Me.SegmentBlob2(0, 0, 0, WMax, HMax, chk::mul(WMax, HMax), &Specks, WholeImage);
  // The components of each weight class.
  std::vector<std::vector<const TBlobItem*>> Classes(size_t(WMax) * size_t(HMax) + 2);
  // There is one slot beyond the largest weight so that the lookahead below always has a next
  // class. Weights of 0 or less are left out.
  for (int32_t i = 0; i < Specks.Count(); ++i) {
    const TBlobItem* B = Specks.GetItem(i);
    if (B->Wheight > 0) Classes[size_t(B->Wheight)].push_back(B);
  }
  const int32_t White = Me.GetWhiteValue();
  int32_t Erased = 0;
  // Classes are erased from weight 1 upwards, stopping when the next class is empty or larger than
  // the current one; after weight 1 only emptiness stops it. Example: 40, 25 and 30 components of
  // weights 1, 2 and 3 erase the first two, 65 in all.
  for (size_t i = 1; i + 1 < Classes.size(); ++i) {
    for (const TBlobItem* B : Classes[i]) Me.DrawBlob(*B, uint32_t(White));
    Erased += int32_t(Classes[i].size());
    const size_t Limit = i == 1 ? size_t(MaxPixels) : Classes[i].size();
    const size_t Next = Classes[i + 1].size();
    if (Next == 0 || Next > Limit) break;
  }
  return Erased;
}

int32_t CleanupOps::DespeckleUsingZones(int32_t WMax, int32_t HMax, int32_t MinPoints, int32_t ZoneSize) {
  TDIB& Me = self();
  TBlobList Specks;
  // No pixel format is required, and segmentation runs before a zero zone size is refused.
  Me.SegmentBlob2(0, 0, 0, WMax, HMax, MaxPixels, &Specks, WholeImage);
  if (ZoneSize == 0) throw rtl::EDivByZero();
  Specks.SortByY();
  std::vector<const TBlobItem*> Left;
  for (int32_t i = 0; i < Specks.Count(); ++i) Left.push_back(Specks.GetItem(i));
  const int32_t White = Me.GetWhiteValue();
  // Rows and Cols are floors, and the loops include them, so partial zones are visited: a height
  // of 1000 with zones of 300 gives rows starting at 0, 300, 600 and 900.
  const int64_t Rows = int64_t(Me.Height()) / ZoneSize, Cols = int64_t(Me.Width()) / ZoneSize;
  int32_t Erased = 0;
  std::vector<const TBlobItem*> Zone;
  for (int64_t r = 0; r <= Rows; ++r)
    for (int64_t c = 0; c <= Cols; ++c) {
      const int64_t ZL = ZoneSize * c, ZT = ZoneSize * r, ZR = ZL + ZoneSize, ZB = ZT + ZoneSize;
      Zone.clear();
      size_t Kept = 0, k = 0;
      // Left stays sorted by Top, so the scan stops at the first speck starting below the zone.
      // Specks wholly inside the zone, borders included, go to Zone, and the rest are packed
      // forward in order. A speck straddling a border is never taken by any zone.
      for (; k < Left.size(); ++k) {
        const TRect& R = Left[k]->Rect;
        if (R.Top > ZB) break;
        if (R.Left >= ZL && R.Top >= ZT && R.Right <= ZR && R.Bottom <= ZB)
          Zone.push_back(Left[k]);
        else
          Left[Kept++] = Left[k];
      }
      // Moves the unscanned tail down behind the kept specks, so Left keeps its order.
      Left.erase(std::move(Left.begin() + ptrdiff_t(k), Left.end(), Left.begin() + ptrdiff_t(Kept)), Left.end());
      // The specks of a zone with too few are already out of Left, so no later zone counts them.
      if (int64_t(Zone.size()) < MinPoints) continue;
      for (const TBlobItem* B : Zone) Me.FillRect(B->Rect, uint32_t(White));
      Erased = chk::add(Erased, int32_t(Zone.size()));
    }
  return Erased;
}

int32_t CleanupOps::DespeckleSmart(int32_t MaxNoiseWidth, int32_t MaxNoiseHeight, bool RemoveInLinePoints) {
  TDIB& Me = self();
  Me.RequireFormat(pf1bit);
  // At 300 dpi the default limits are 12 pixels.
  if (MaxNoiseWidth <= 0) MaxNoiseWidth = SizeFromDpi(Me.XResolution(), 10, 4);
  if (MaxNoiseHeight <= 0) MaxNoiseHeight = SizeFromDpi(Me.YResolution(), 10, 4);
  // Example: 300 dpi gives 118 / 2 = 59.
  int32_t T = int32_t(rtl::Round(Me.XResolution() / 2.54L)) / 2;
  if (T == 0) T = 20;

  TBlobList All;
  Me.SegmentBlobFull(0, 0, 0, &All, Me.GetBlackValue());
  All.SortByXY();
  std::vector<TRect> Lines;
  // Components, taken in position order, join the first line rectangle that RectsNearHorz accepts
  // and grow it; otherwise they start a new line. Line rectangles are never merged with each
  // other.
  for (int32_t i = 0; i < All.Count(); ++i) {
    const TRect& R = All.GetItem(i)->Rect;
    auto L = std::find_if(Lines.begin(), Lines.end(), [&](const TRect& Line) { return RectsNearHorz(R, Line, T); });
    if (L == Lines.end())
      Lines.push_back(R);
    else
      UnionRects(*L, R, *L);
  }

  All.SortByY();
  const int32_t White = Me.GetWhiteValue();
  int32_t Erased = 0;
  for (const TRect& L : Lines) {
    const int32_t Middle = (L.Top + L.Bottom) / 2;
    TBlobList Line;
    CollectTouchingSorted(L, All, Line);
    Line.SortByXY();
    bool AllSmall = true;
    for (int32_t i = 0; i < Line.Count() && AllSmall; ++i)
      AllSmall = IsSmall(Line.GetItem(i)->Rect, MaxNoiseWidth, MaxNoiseHeight);
    // Otherwise the line is labelled, and nothing in it is erased unless RemoveInLinePoints is
    // set.
    if (AllSmall) {
      Erased = chk::add(Erased, ClearBlobRects(Me, Line, 0, Line.Count() - 1, White));
      continue;
    }
    LabelAndMerge(Line, Middle, MaxNoiseWidth, MaxNoiseHeight, T);
    if (RemoveInLinePoints) Erased = chk::add(Erased, RemoveInLineRuns(Me, Line, White));
  }
  return Erased;
}

void CleanupOps::AddSpeckle(int32_t Points, int32_t Connections, bool NoStrong) {
  TDIB& Me = self();
  Me.RequireImage();
  const int32_t RangeX = int32_t(chk::sub(Me.Width(), 2u)), RangeY = int32_t(chk::sub(Me.Height(), 2u));
  const int32_t Black = Me.GetBlackValue();
  static constexpr TPoint Neighbour[9] = {{0, 0},  {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
                                          {-1, 0}, {0, 1},   {1, 0},  {0, -1}};
  for (int32_t p = 0; p < Points; ++p) {
    const int32_t x = rtl::Random(RangeX) + 1;
    const int32_t y = rtl::Random(RangeY) + 1;
    // On an image two pixels wide or high the draw reaches the last column or row, so some
    // neighbours fall outside; those are not written.
    Me.SetPixelValueSafe(x, y, Black);
    for (int32_t c = 0; c < Connections; ++c) {
      // Neighbour 0 is the centre and adds nothing, 1 .. 4 are diagonals and 5 .. 8 are edge
      // neighbours. With NoStrong the draw covers only the first five, so only diagonals are
      // added. Each connection draws afresh, so repeats are possible.
      const int32_t d = rtl::Random(NoStrong ? 5 : 9);
      if (d != 0) Me.SetPixelValueSafe(x + Neighbour[d].X, y + Neighbour[d].Y, Black);
    }
  }
}
