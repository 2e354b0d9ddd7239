// Text lines of a paragraph and of a whole page, from row profiles of ink.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

void FormOps::SplitParagraphInLines(TRect Area, const TBlobList* Characters, TBlobList& Lines,
                                    int32_t AltezzaMediaCaratteriInPixel, int32_t AltezzaMaxCaratteri) const {
  const TDIB& D = self();
  TBlobList Own;
  if (Characters == nullptr) {
    D.SegmentBlob(ctFull, 0, 0, 5, &Own, -1);
    Characters = &Own;
  }
  int64_t Avg = AltezzaMediaCaratteriInPixel;
  if (Avg <= 0) Avg = D.CalcAverageCharSize(Area, Characters);
  const int64_t MaxH = rtl::Round(chk::mul(D.YResolution(), AltezzaMaxCaratteri) / 72.0L);
  Avg = std::min(Avg, MaxH);
  const int64_t MinH = rtl::Round(Avg / 10.0L);

  // Widths of the character-sized blobs summed over the rows they cover. Only Area's rows inside
  // the image can hold ink, and the row below the image is where a band at its foot ends: the
  // profile spans those, whatever Area a caller gives.
  const int32_t Top = std::max(Area.Top, 0);
  const int64_t n = int64_t(std::min(Area.Bottom, int32_t(D.Height()))) - Top + 1;
  if (n <= 0) return;
  std::vector<int64_t> P(size_t(n), 0);
  for (int32_t b = 0; b < Characters->Count(); ++b) {
    const TRect& R = Characters->GetItem(b)->Rect;
    const int64_t h = int64_t(R.Bottom) - R.Top + 1;
    if (!RectInRect(R, Area) || h >= MaxH || h <= MinH) continue;
    const int64_t First = std::max<int64_t>(R.Top, Top), Last = std::min<int64_t>(R.Bottom, Top + n - 1);
    for (int64_t y = First; y <= Last; ++y) P[size_t(y - Top)] += int64_t(R.Right) - R.Left + 1;
  }

  // A band runs from row i over rows holding more than the threshold j and ends on the first row
  // that does not (or on the last row). Too tall a band is split by raising j; the band stays
  // the same until j reaches the least count before its end, so j jumps there.
  for (int64_t i = 0; i <= n - 1; ++i) {
    int64_t j = 0;
    while (P[size_t(i)] > j) {
      int64_t k = i;
      int64_t Least = P[size_t(i)];
      while (P[size_t(k)] > j && k < n - 1) Least = std::min(Least, P[size_t(k++)]);
      const int64_t c = k - i + 1;
      if (c <= MaxH && c > Avg / 3.0L) {
        Lines.AddRect(TRect{Area.Left, int32_t(Top + i), Area.Right, int32_t(Top + k)}, 0, 0, 0, 0, 0);
        i = k;
        break;
      }
      j = Least;
    }
  }
}

void FormOps::FindTextLines(TBlobList& Lines, int32_t MinGap, int32_t MinCharSize, int32_t MaxCharSize) const {
  const TDIB& D = self();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (MinGap <= 0) MinGap = D.XResolution() / 6;
  if (MinGap <= 0) MinGap = 30;
  const int32_t MinPix = chk::mul(D.YResolution(), MinCharSize) / 72;
  const int32_t MaxPix = chk::mul(D.YResolution(), MaxCharSize) / 72;

  // A band of d rows joins the first line of like height that it touches; else it is a line of
  // its own, whatever its height.
  auto Place = [&](const TRect& Band) {
    const int32_t d = Band.Bottom - Band.Top + 1;
    if (MinPix <= d && d <= MaxPix)
      for (int32_t i = 0; i < Lines.Count(); ++i) {
        TRect& L = Lines.GetItem(i)->Rect;
        // A caller's entry may be taller than 32 bits can count.
        const int64_t h = TRect64(L).Height();
        if (RectsTouch(L, Band) && VertSpansOverlap(L, Band) && std::abs(h - d) < std::min<int64_t>(h, d)) {
          UnionRect(L, L, Band);
          return;
        }
      }
    if (Band.Top != 0 || Band.Bottom != 0) Lines.AddRect(Band, 0, 0, 0, 0, 0);
  };

  // Strips MinGap wide, each starting MinGap div 2 + 1 columns after the last; the first must
  // fit whole, the others are cut at the last column.
  if (MinGap <= W)
    for (int64_t s = 0; s <= W - 1; s += MinGap / 2 + 1) {
      const int32_t e = int32_t(std::min<int64_t>(s + MinGap - 1, W - 1));
      PIntArray P = D.CreateXHistBlack(TRect{int32_t(s), 0, e, H - 1}, true);
      const int32_t T = chk::add(D.FindHistMinValue(P, H), 1);
      int32_t Top = -1;
      for (int32_t y = 0; y < H; ++y) {
        if (Top < 0 && P[size_t(y)] > T) {
          Top = y;
        } else if (Top >= 0 && P[size_t(y)] <= T) {
          Place(TRect{int32_t(s), Top, e, y - 1});
          Top = -1;
        }
      }
      TDIB::FreeHist(P);
    }

  for (int32_t i = 0; i < Lines.Count(); ++i) {
    TRect& L = Lines.GetItem(i)->Rect;
    L = D.FindBoundBox(L, 0, 0);
  }
}
