// Form rectangles closed by ruled lines, highlighted areas and blocks of inverted text.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "image/point_lists.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"

// The square keeps the line's inclusive width as its height: a vertical line {10, 100, 13, 400},
// four columns wide since 13 - 10 = 3, gives {10, 100, 13, 103}, four rows tall.
TRect TopSquare(const TRect& R) { return {R.Left, R.Top, R.Right, chk::add(R.Top, chk::sub(R.Right, R.Left))}; }
TRect BottomSquare(const TRect& R) { return {R.Left, chk::sub(R.Bottom, chk::sub(R.Right, R.Left)), R.Right, R.Bottom}; }
// A horizontal line works the same way: {50, 20, 300, 22}, three rows thick, gives the left square
// {50, 20, 52, 22}, and RightSquare gives {298, 20, 300, 22}.
TRect LeftSquare(const TRect& R) { return {R.Left, R.Top, chk::add(R.Left, chk::sub(R.Bottom, R.Top)), R.Bottom}; }
TRect RightSquare(const TRect& R) { return {chk::sub(R.Right, chk::sub(R.Bottom, R.Top)), R.Top, R.Right, R.Bottom}; }

namespace {

// The first line of List not yet used that Fits, or -1.
template <class Test>
int32_t FirstUnused(const TBlobList& List, const std::vector<bool>& Used, Test Fits) {
  // Lines are tried in list order and the first match wins, so when several lines fit, the order
  // of List decides which one a box takes.
  for (int32_t i = 0; i < List.Count(); ++i)
    if (!Used[size_t(i)] && Fits(List.GetItem(i)->Rect)) return i;
  return -1;
}

bool HasArea(const TRectBoxList& List, const TRect& Area) {
  for (int32_t i = 0; i < List.Count(); ++i)
    if (RectsEqual(List.GetRectBox(i)->Area, Area)) return true;
  return false;
}

// The pixel's bytes are in blue, green, red order, and each channel is tested on its own: pixel
// (200, 210, 220) against colour (205, 205, 205) with Tolerance 10 fails on red, which is off by
// 15.
bool WithinTolerance(const uint8_t* BGR, const tagRGBQUAD& C, int32_t Tolerance) {
  return std::abs(BGR[0] - C.rgbBlue) <= Tolerance && std::abs(BGR[1] - C.rgbGreen) <= Tolerance &&
         std::abs(BGR[2] - C.rgbRed) <= Tolerance;
}

// Cuts the ends of a profile range whose counts are below Mean, then grows each end outwards
// while the line beyond holds more than Mean black pixels. Profile[i] belongs to line First + i;
// Beyond(line) counts the line outside the range.
template <class Count>
void TrimAndGrow(const PIntArray& Profile, int32_t First, int32_t Mean, int32_t Last, int32_t& Lo, int32_t& Hi,
                 Count Beyond) {
  // The largest count is at least the mean, so neither cut passes the line that holds it.
  while (Lo < Hi && Profile[size_t(Lo - First)] < Mean) ++Lo;
  while (Lo > 0 && Beyond(Lo - 1) > Mean) --Lo;
  while (Hi > std::max(Lo, First) && Profile[size_t(Hi - First)] < Mean) --Hi;
  while (Hi < Last && Beyond(Hi + 1) > Mean) ++Hi;
}

}  // namespace

// ---- Boxes of ruled lines -------------------------------------------------------------------

int32_t FormOps::FindRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                           TRectBoxList& RectBoxList) const {
  const TDIB& D = self();
  TBlobList H, V;
  D.FindUniqueHLines(MinHLen, MaxHBreaks, 4.0, H);
  D.FindUniqueVLines(MinVLen, MaxVBreaks, 4.0, V);
  std::vector<bool> UsedH(size_t(H.Count()), false), UsedV(size_t(V.Count()), false);
  // Each horizontal line not yet in a box is tried as a top line; its sides are the first unused
  // verticals whose top squares touch its left and right end squares.
  for (int32_t t = 0; t < H.Count(); ++t) {
    if (UsedH[size_t(t)]) continue;
    const TRect T = H.GetItem(t)->Rect;
    const int32_t a = FirstUnused(V, UsedV, [&](const TRect& R) { return RectsTouch(TopSquare(R), LeftSquare(T)); });
    const int32_t b = FirstUnused(V, UsedV, [&](const TRect& R) { return RectsTouch(TopSquare(R), RightSquare(T)); });
    // A top line left without two sides is not marked used, so a later top line may still take it
    // as its bottom line.
    if (a < 0 || b < 0) continue;
    const TRect A = V.GetItem(a)->Rect, B = V.GetItem(b)->Rect;
    // The bottom line is searched over the whole list, so a line before t that failed as a top can
    // still close this box.
    const int32_t k = FirstUnused(H, UsedH, [&](const TRect& R) {
      return RectsTouch(LeftSquare(R), BottomSquare(A)) && RectsTouch(RightSquare(R), BottomSquare(B));
    });
    if (k < 0) continue;
    RectBoxList.Add(A, T, B, H.GetItem(k)->Rect);
    // Lines are marked only once the box is complete, so a failed attempt takes no lines away from
    // later boxes.
    UsedH[size_t(t)] = UsedH[size_t(k)] = true;
    UsedV[size_t(a)] = UsedV[size_t(b)] = true;
  }
  return RectBoxList.Count();
}

void FormOps::EraseLine(const TRect& R, bool Horizontal) {
  TDIB& D = self();
  D.FillRect(R, uint32_t(D.GetWhiteValue()));
  D.CleanAndRepair(R, Horizontal, true, false);
}

void FormOps::EraseBox(const TRect& Left, const TRect& Top, const TRect& Right, const TRect& Bottom,
                       bool ReconnectChars) {
  // All four lines are whitened before any reconnection, so each reconnection step runs on an
  // image with the whole box already gone.
  EraseLine(Top, true);
  EraseLine(Bottom, true);
  EraseLine(Left, false);
  EraseLine(Right, false);
  if (!ReconnectChars) return;
  TDIB& D = self();
  D.ReconnectHLineChars(Top);
  D.ReconnectHLineChars(Bottom);
  D.ReconnectVLineChars(Left);
  D.ReconnectVLineChars(Right);
}

void FormOps::RemoveRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                          bool ReconnectChars) {
  self().RequireFormat(pf1bit);
  TRectBoxList Boxes;
  // Boxes are found once, on the image as it was, before any box is erased.
  FindRects(MinHLen, MaxHBreaks, MinVLen, MaxVBreaks, Boxes);
  for (int32_t i = 0; i < Boxes.Count(); ++i) {
    const TRectBoxItem& B = *Boxes.GetRectBox(i);
    EraseBox(B.Left, B.Top, B.Right, B.Bottom, ReconnectChars);
  }
}

int32_t FormOps::FindFormRectsAndLines(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                       TRectBoxList& RectBoxList, TBlobList& HorzLines, TBlobList& VertLines) const {
  const TDIB& D = self();
  // Lines are appended and the counts below are taken afterwards, so lines the lists held before
  // the call also take part in the pairing.
  D.FindUniqueHLines(MinHLen, MaxHBreaks, 4.0, HorzLines);
  D.FindUniqueVLines(MinVLen, MaxVBreaks, 4.0, VertLines);
  const int32_t NH = HorzLines.Count(), NV = VertLines.Count();
  // Pairs are ordered, so one box is met up to four times, with the two horizontal and the two
  // vertical lines in either order; HasArea keeps only the first. The work grows with the square
  // of both line counts.
  for (int32_t i = 0; i < NH; ++i)
    for (int32_t j = 0; j < NH; ++j) {
      const TRect I = HorzLines.GetItem(i)->Rect, J = HorzLines.GetItem(j)->Rect;
      if (i == j || !HorzSpansOverlap(I, J)) continue;
      auto TouchesBoth = [&](const TRect& R) { return RectsTouch(R, I) && RectsTouch(R, J); };
      for (int32_t a = 0; a < NV; ++a) {
        const TRect A = VertLines.GetItem(a)->Rect;
        if (!TouchesBoth(A)) continue;
        for (int32_t b = 0; b < NV; ++b) {
          const TRect B = VertLines.GetItem(b)->Rect;
          if (b == a || !TouchesBoth(B)) continue;
          TRect Top = I.Top < J.Top ? I : J, Bottom = I.Top < J.Top ? J : I;
          TRect Left = A.Left < B.Left ? A : B, Right = A.Left < B.Left ? B : A;
          // Squared up, so the same box met through other lines has the same area.
          Top.Left = Bottom.Left = Left.Left;
          Top.Right = Bottom.Right = Right.Right;
          Left.Top = Right.Top = Top.Top;
          Left.Bottom = Right.Bottom = Bottom.Bottom;
          // For I {10, 50, 200, 52}, J {12, 150, 198, 153}, A {10, 49, 12, 155} and B {196, 50,
          // 199, 151}, the squared-up lines are Top {10, 50, 199, 52}, Bottom {10, 150, 199, 153},
          // Left {10, 50, 12, 153} and Right {196, 50, 199, 153}, and Area is {10, 50, 199, 153}.
          TRect Area;
          UnionRects(Top, Left, Area);
          UnionRects(Area, Right, Area);
          UnionRects(Area, Bottom, Area);
          // The list stores the squared-up lines, not the lines as found; areas must match
          // exactly, so boxes differing by one pixel are both kept.
          if (!HasArea(RectBoxList, Area)) RectBoxList.Add(Left, Top, Right, Bottom);
        }
      }
    }
  return RectBoxList.Count();
}

// ---- Highlighted areas --------------------------------------------------------------------------

void FormOps::ChangeColorInRects(TRect Rect, tagRGBQUAD StartColor, int32_t Tolerance, tagRGBQUAD EndColor) {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  // A rectangle reaching outside the image changes only the part inside it.
  const int32_t Left = std::max(Rect.Left, 0), Top = std::max(Rect.Top, 0);
  // For an empty image Right or Bottom is -1, below Left or Top, so no pixel is visited.
  const int32_t Right = std::min<int64_t>(Rect.Right, int64_t(D.Width()) - 1);
  const int32_t Bottom = std::min<int64_t>(Rect.Bottom, int64_t(D.Height()) - 1);
  for (int32_t x = Left; x <= Right; ++x)
    for (int32_t y = Top; y <= Bottom; ++y) {
      uint8_t* P = D.ScanLine(y) + 3 * size_t(x);
      if (!WithinTolerance(P, StartColor, Tolerance)) continue;
      P[0] = EndColor.rgbBlue;
      P[1] = EndColor.rgbGreen;
      P[2] = EndColor.rgbRed;
    }
}

void FormOps::FindHighLightedRects(tagRGBQUAD HighLightColor, int32_t Tolerance, TBlobList& RectBoxList) const {
  const TDIB& D = self();
  D.RequireFormat(pf24bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TDIB Mask;
  Mask.New(W, H, pf1bit, D.XResolution(), D.YResolution());
  Mask.BlankAll();
  const int32_t Black = Mask.GetBlackValue();
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x)
      if (WithinTolerance(Row + 3 * size_t(x), HighLightColor, Tolerance)) Mask.SetPixelValue(x, y, Black);
  }
  Mask.SegmentBlobStrong(1, 1, 1, &RectBoxList, Black);
  // The merge runs over the whole list, so boxes the list held before the call can merge with the
  // new ones.
  RectBoxList.MergeOverlapped(0.0);
}

// ---- Inverted text ------------------------------------------------------------------------------

bool FormOps::IsInvertedCell(const TRect& Area) const {
  const TDIB& D = self();
  // A cell counts as inverted when fewer of its edge pixels are white than black and its black
  // share, as CountBlackPixelsPercentage gives it, is above 0.33.
  return D.CountEdgePixels(Area, D.GetWhiteValue()) < D.CountEdgePixels(Area, D.GetBlackValue()) &&
         D.CountBlackPixelsPercentage(Area) > 0.33;
}

bool FormOps::HasInnerWhiteBlobs(const TRect& Area) const {
  TBlobList White;
  self().SegmentBlobRect(Area, 0, 0, 0, 0, &White, self().GetWhiteValue());
  // White blobs reaching the area's border count only when at least two pixels wide and two tall;
  // blobs inside always count. More inner than border blobs, three against two say, marks white
  // shapes held in black.
  int32_t Border = 0, Inner = 0;
  for (int32_t i = 0; i < White.Count(); ++i) {
    const TRect& R = White.GetItem(i)->Rect;
    if (R.Top == Area.Top || R.Right == Area.Right || R.Bottom == Area.Bottom || R.Left == Area.Left) {
      if (R.Right > R.Left && R.Bottom > R.Top) ++Border;
    } else {
      ++Inner;
    }
  }
  return Border < Inner;
}

void FormOps::FindInvertedTextRects(int32_t MinW, int32_t MinH, double MinBlackPercent,
                                    TBlobList& RectBoxList) const {
  const TDIB& D = self();
  D.RequireImage();
  // Cells are a tenth of an inch, by integer division: 300 dots per inch gives 30 pixels, 95 gives
  // 9.
  const int32_t cw = D.XResolution() / 10, ch = D.YResolution() / 10;
  // Below 10 dots per inch a cell has no pixels: there is no grid to divide the page into.
  if (cw <= 0 || ch <= 0) throw EHalvenmoricException(msgInvalidImageResolution);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Columns and rows beyond the last whole cell are left out: W 2500 at 30 pixels a cell gives 83
  // cells, and columns 2490 to 2499 belong to none.
  const int32_t nx = W / cw, ny = H / ch;
  // A page smaller than one cell holds no whole cell.
  if (nx == 0 || ny == 0) return;
  TDIB Cells;
  Cells.New(nx, ny, pf1bit, 0, 0);
  Cells.BlankAll();
  for (int32_t i = 0; i < nx; ++i)
    for (int32_t j = 0; j < ny; ++j) {
      const TRect Cell{i * cw, j * ch, std::min((i + 1) * cw - 1, W - 1), std::min((j + 1) * ch - 1, H - 1)};
      if (IsInvertedCell(Cell)) Cells.SetPixelValue(i, j, Cells.GetBlackValue());
    }
  TBlobList Regions;
  Cells.SegmentBlobFull(0, 0, 1, &Regions, -1);

  const uint8_t Black = uint8_t(D.GetBlackValue());
  auto Passes = [&](const TRect& R) {
    return R.Right - R.Left + 1 >= MinW && R.Bottom - R.Top + 1 >= MinH &&
           D.CountBlackPixelsPercentage(R) > MinBlackPercent && HasInnerWhiteBlobs(R);
  };
  for (int32_t n = 0; n < Regions.Count(); ++n) {
    const TRect& C = Regions.GetItem(n)->Rect;
    // Cell units are turned back into pixels, with the far edge taken at (C.Right + 1) * cw and
    // clipped to the image: cells 2 to 4 at cw 30 give columns 60 to 150.
    TRect R{C.Left * cw, C.Top * ch, int32_t(std::min<int64_t>(int64_t(C.Right + 1) * cw, W - 1)),
            int32_t(std::min<int64_t>(int64_t(C.Bottom + 1) * ch, H - 1))};

    // The profile holds a black count per column of R, from R.Left on, as TrimAndGrow reads it.
    // The columns are settled first, so the row profile below covers only the columns kept.
    PIntArray P = D.CreateYHistBlack(R, true);
    int32_t Mean = D.FindHistMedValue(P, int32_t(P.size()));
    TrimAndGrow(P, R.Left, Mean, W - 1, R.Left, R.Right,
                [&](int32_t x) { return D.CountVPixelSegment1Bit(x, R.Top, R.Bottom - R.Top + 1, Black); });
    TDIB::FreeHist(P);

    PIntArray Q = D.CreateXHistBlack(R, true);
    Mean = D.FindHistMedValue(Q, int32_t(Q.size()));
    TrimAndGrow(Q, R.Top, Mean, H - 1, R.Top, R.Bottom,
                [&](int32_t y) { return D.CountHPixelSegment1Bit(R.Left, y, R.Right - R.Left + 1, Black); });
    TDIB::FreeHist(Q);

    if (!Passes(R)) continue;
    TBlobList Ink;
    D.SegmentBlobRect(R, 0, 0, 0, 0, &Ink, D.GetBlackValue());
    Ink.MergeOverlapped(0.0);
    // A single merged ink blob means the whole rectangle is one block, and it is kept as it is;
    // otherwise each blob must pass the same tests on its own and look inverted as a cell does.
    if (Ink.Count() == 1) {
      RectBoxList.AddRect(R, 0, 0, 0, 0, 0);
      continue;
    }
    for (int32_t k = 0; k < Ink.Count(); ++k) {
      const TRect& B = Ink.GetItem(k)->Rect;
      if (Passes(B) && IsInvertedCell(B)) RectBoxList.AddRect(B, 0, 0, 0, 0, 0);
    }
  }
}
