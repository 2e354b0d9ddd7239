// Tidying of document images in place: background whitening of grey scans, one-pixel wires,
// components intruding from the top or bottom border, components by size or weight, and
// outline smoothing of black-and-white shapes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

// Visits, on a copy taken before anything changes, the inner columns (Vert: neighbours left and
// right) and then the inner rows (Horz: neighbours above and below); Rule(value, first, second)
// gives the new value or -1 to leave the pixel. Returns the pixels set.
template <class RuleFn>
int32_t WireWalk(TDIB& D, bool Horz, bool Vert, RuleFn Rule) {
  D.RequireImage();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Both passes read Orig, so a pixel changed earlier can't sway its neighbours, and the row pass
  // judges pixels as they were before the column pass; where both set a pixel, the row pass's
  // value stays.
  const auto Orig = D.Duplicate();
  int32_t Count = 0;
  auto Visit = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const int32_t V = Rule(Orig->GetPixelValue(x, y), Orig->GetPixelValue(x - dx, y - dy),
                           Orig->GetPixelValue(x + dx, y + dy));
    if (V < 0) return;
    D.SetPixelValue(x, y, V);
    Count = chk::add(Count, 1);
  };
  // Only pixels with both neighbours inside are visited: a width below 3 skips the column pass.
  if (Vert)
    for (int32_t x = 1; x <= W - 2; ++x)
      for (int32_t y = 0; y < H; ++y) Visit(x, y, 1, 0);
  if (Horz)
    for (int32_t y = 1; y <= H - 2; ++y)
      for (int32_t x = 0; x < W; ++x) Visit(x, y, 0, 1);
  return Count;
}

// Erases the items of List (or, when it is nil, of the image's own segmentation by Segment)
// that Selected picks: their rectangles with BoundBoxes, else their own pixels.
template <class SegmentFn, class SelectFn>
void RemoveElements(TDIB& D, TBlobList* List, bool BoundBoxes, SegmentFn Segment, SelectFn Selected) {
  TBlobList Own;
  if (List == nullptr) {
    Segment(Own);
    List = &Own;
  }
  const uint32_t White = uint32_t(D.GetWhiteValue());
  for (int32_t i = 0; i < List->Count(); ++i) {
    const TBlobItem& B = *List->GetItem(i);
    if (!Selected(B)) continue;
    if (BoundBoxes)
      D.FillRect(B.Rect, White);
    else
      D.DrawBlob(B, White);
  }
}

}  // namespace

// Corners count as inside: Left 2, Right 4, Top 0, Bottom 0 gives 3 x 1 = 3.
int32_t RectAreaIncl(const TRect& R) {
  return chk::mul(chk::add(chk::sub(R.Right, R.Left), 1), chk::add(chk::sub(R.Bottom, R.Top), 1));
}

void CleanupOps::RemoveBackground() {
  TDIB& Me = self();
  Me.RequireFormat(pf8bit);
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  const THistoValues Histo = Me.CalcHisto(0, 0, 0, 0, gcWeighed);
  int32_t Lo = 0, Hi = 255;
  while (Lo < 255 && Histo[size_t(Lo)] == 0) ++Lo;
  while (Hi > 0 && Histo[size_t(Hi)] == 0) --Hi;
  // Lo and Hi are the lowest and highest levels with a count in the weighed histogram; Level lies
  // four fifths of the way up, e.g. Lo 20 and Hi 220 give 180.
  const float Level = float((long double)(Hi - Lo) / 5 * 4 + Lo);
  TDIB Mean;
  Mean.New(W, H, pf8bit, 100, 100);
  // Mean is computed once, before any pass, so whitening doesn't change it.
  Me.CalcMeanArea8Bit(Mean, 8, 8);
  const int32_t White = Me.GetWhiteValue();
  static constexpr TPoint Spread[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  bool Spreading = true;
  for (int32_t Pass = 0; Spreading && Pass <= 50; ++Pass) {
    Spreading = false;
    for (int32_t y = 1; y <= H - 2; ++y)
      for (int32_t x = 1; x <= W - 2; ++x) {
        // Rows change in place, so within a pass a pixel already sees the whitening and spreading
        // of those before it.
        uint8_t* Row = Me.ScanLine(y);
        const int32_t v = Row[x];
        const int32_t Mn = std::min({int32_t(Row[x - 1]), int32_t(Row[x + 1]), int32_t(Me.ScanLine(y + 1)[x]),
                                     int32_t(Me.ScanLine(y - 1)[x])});
        // A pixel stays only when it is at or below Level and some 4-neighbour is below the Mean
        // value at its spot; any other is whitened.
        if (Mn < Mean.ScanLine(y)[x] && float(v) <= Level) continue;
        Row[x] = uint8_t(White);
        // The removed darkness is shared among the 8 neighbours: with White 255 and v 215, Delta
        // is -5, so each neighbour drops by 5, clamped to 0 .. 255.
        const float Delta = float(v - White) / 8;
        // An already white pixel spreads nothing and doesn't keep the passes going; they stop
        // after a pass with no such change or after 51 passes.
        if (Delta == 0) continue;
        for (const TPoint& O : Spread) {
          uint8_t& N = Me.ScanLine(y + O.Y)[x + O.X];
          N = uint8_t(std::clamp<int64_t>(rtl::Round((long double)N + Delta), 0, 255));
        }
        Spreading = true;
      }
  }
}

int32_t CleanupOps::RemoveWhiteWires(bool Horz, bool Vert) {
  const int32_t Black = self().GetBlackValue();
  // A non-black pixel with black on both sides along the walked direction turns black, e.g. black,
  // white, black becomes all black.
  return WireWalk(self(), Horz, Vert,
                  [Black](int32_t V, int32_t A, int32_t B) { return V != Black && A == Black && B == Black ? Black : -1; });
}

int32_t CleanupOps::RemoveWires(bool Horz, bool Vert) {
  // A pixel differing from both neighbours takes the left or upper one's value; where pixels take
  // only two values, both neighbours then agree.
  return WireWalk(self(), Horz, Vert, [](int32_t V, int32_t A, int32_t B) { return V != A && V != B ? A : -1; });
}

int32_t CleanupOps::RemoveIntrusions(double MaxPenetrationPercentFromBorder) {
  TDIB& Me = self();
  double P = MaxPenetrationPercentFromBorder;
  if (std::isnan(P) || P >= 49) P = 49;
  TBlobList Blobs;
  Me.SegmentBlob(ctFull, 0, 0, 0, &Blobs, -1);
  const int32_t H = int32_t(Me.Height());
  // E.g. H 1000 and P 10 give Depth 100 and a band over rows 100 .. 900.
  const int32_t Depth = int32_t(rtl::Round((long double)H * P / 100));
  const TRect Band{0, Depth, int32_t(Me.Width()) - 1, chk::sub(H, Depth)};
  const uint32_t White = uint32_t(Me.GetWhiteValue());
  int32_t Removed = 0;
  for (int32_t i = 0; i < Blobs.Count(); ++i) {
    const TBlobItem& B = *Blobs.GetItem(i);
    TRect Overlap;
    // A blob at least a third inside the band, by rectangle area with integer division, stays
    // whatever it touches.
    if (IntersectRect(Overlap, B.Rect, Band) && RectAreaIncl(Overlap) >= RectAreaIncl(B.Rect) / 3) continue;
    // Of the rest, only those touching the first or last row are erased.
    if (B.Rect.Top != 0 && B.Rect.Bottom != H - 1) continue;
    Me.FillRect(B.Rect, White);
    Removed = chk::add(Removed, B.Points.Count());
  }
  return Removed;
}

void CleanupOps::RemoveSmallElements(int32_t WidthLimit, int32_t HeightLimit, int32_t Color, bool BoundBoxes,
                                     TBlobList* BlobList) {
  TDIB& Me = self();
  RemoveElements(
      Me, BlobList, BoundBoxes, [&](TBlobList& L) { Me.SegmentBlobFull(0, 0, 0, &L, Color); },
      [&](const TBlobItem& B) {
        const TRect64 R(B.Rect);
        return R.Width() <= WidthLimit && R.Height() <= HeightLimit;
      });
}

// Color isn't used: the own segmentation comes from SegmentBlob2 with WidthLimit and HeightLimit.
void CleanupOps::RemoveLargeElements(int32_t WidthLimit, int32_t HeightLimit, int32_t /*Color*/, bool BoundBoxes,
                                     TBlobList* BlobList) {
  TDIB& Me = self();
  RemoveElements(
      Me, BlobList, BoundBoxes,
      [&](TBlobList& L) { Me.SegmentBlob2(WidthLimit, HeightLimit, 0, MaxInt, MaxInt, MaxInt, &L, TRect{0, 0, 0, 0}); },
      [&](const TBlobItem& B) {
        const TRect64 R(B.Rect);
        return R.Width() - 1 >= WidthLimit && R.Height() - 1 >= HeightLimit;
      });
}

void CleanupOps::RemoveLightElements(int32_t WeightLimit, bool BoundBoxes, TBlobList* BlobList) {
  TDIB& Me = self();
  RemoveElements(
      Me, BlobList, BoundBoxes, [&](TBlobList& L) { Me.SegmentBlobFull(0, 0, 0, &L, -1); },
      [&](const TBlobItem& B) { return B.Wheight > 0 && B.Wheight <= WeightLimit; });
}

void CleanupOps::RemoveDarkElements(int32_t WeightLimit, bool BoundBoxes, TBlobList* BlobList) {
  TDIB& Me = self();
  RemoveElements(
      Me, BlobList, BoundBoxes, [&](TBlobList& L) { Me.SegmentBlobFull(0, 0, 0, &L, -1); },
      [&](const TBlobItem& B) { return B.Wheight >= WeightLimit; });
}

int32_t CleanupOps::Smooth(int32_t MinStrongConnections, bool OnlyBlack) {
  TDIB& Me = self();
  // Only a non-empty 1-bit image is touched; anything else returns 0 unchanged.
  if (Me.Empty() || Me.PixelFormat() != pf1bit) return 0;
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  const int32_t White = Me.GetWhiteValue(), Black = Me.GetBlackValue();
  // Unchanged previous, current and next rows, one white entry of padding at each end.
  std::vector<int32_t> Prev(size_t(W) + 2, White), Cur(size_t(W) + 2, White), Next(size_t(W) + 2, White);
  // Rows from H on load as white, and padding entries are never written, so pixels outside the
  // image count as white neighbours.
  auto Load = [&](std::vector<int32_t>& Row, int32_t y) {
    for (int32_t x = 0; x < W; ++x) Row[size_t(x) + 1] = y < H ? Me.GetPixelValue(x, y) : White;
  };
  Load(Cur, 0);
  Load(Next, 1);
  int32_t Flipped = 0;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 1; x <= W; ++x) {
      const int32_t V = Cur[size_t(x)];
      // Same counts equal 4-neighbours, 0 to 4, from unchanged rows: with MinStrongConnections 1 a
      // lone black pixel flips to white, with 0 nothing flips; OnlyBlack limits flips to black
      // pixels.
      const int32_t Same = (Cur[size_t(x) - 1] == V) + (Cur[size_t(x) + 1] == V) + (Prev[size_t(x)] == V) +
                           (Next[size_t(x)] == V);
      if (Same >= MinStrongConnections || (OnlyBlack && V != Black)) continue;
      Me.SetPixelValue(x - 1, y, V == Black ? White : Black);
      Flipped = chk::add(Flipped, 1);
    }
    // The swaps rotate buffers without copying; the old Prev becomes Next and is reloaded, and
    // Prev starts all white for row 0.
    std::swap(Prev, Cur);
    std::swap(Cur, Next);
    Load(Next, y + 2);
  }
  return Flipped;
}
