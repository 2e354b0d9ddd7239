// Connected-component variants for particular callers: regions seeded in a region of interest,
// regions inside a rectangle kept as rectangles, and grey-level regions flattened to their mean.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "analysis/region_growing.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

using namespace regions;

namespace {

// Points must not be empty: the first point seeds the box, which then widens to every point.
TRect BoundsOf(const TRegion& Points) {
  TRect R{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& P : Points)
    R = TRect{std::min(R.Left, P.X), std::min(R.Top, P.Y), std::max(R.Right, P.X), std::max(R.Bottom, P.Y)};
  return R;
}

// Area clipped to the image; false when nothing of it is left or it is reversed.
bool ClipToImage(const TDIB& D, TRect& Area) {
  // A reversed Area is refused before clipping, which could otherwise turn it into a valid one.
  // Example: (-5, 2, 10, 8) on a 4 x 4 image becomes (0, 2, 3, 3); (5, 0, 9, 3) becomes Left 5 >
  // Right 3 and gives false.
  if (Area.Right < Area.Left || Area.Bottom < Area.Top) return false;
  Area = TRect{std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, int32_t(D.Width()) - 1),
               std::min(Area.Bottom, int32_t(D.Height()) - 1)};
  return Area.Left <= Area.Right && Area.Top <= Area.Bottom;
}

}  // namespace

void SegmentationOps::SegmentBlob2(int32_t WMin, int32_t HMin, int32_t PMin, int32_t WMax, int32_t HMax,
                                   int32_t PMax, TBlobList* ListaBlob, TRect ROI) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  // The null rectangle is widened before clipping, so it reaches ClipToImage as the whole image.
  if (IsNullRect(ROI)) ROI = TRect{0, 0, W - 1, H - 1};
  // Seeds outside the image would be read past its rows.
  if (ListaBlob == nullptr || !ClipToImage(D, ROI)) return;
  const TColumnBits Black = BitsEqualTo(D, uint32_t(D.GetBlackValue()));
  TVisited Mask(W, H);
  TRegion Points;
  auto Joins = [&](int32_t X, int32_t Y) { return Black.Taken(X, Y); };
  // Seeds come only from ROI, but growth is bounded by the whole image, so a kept region can reach
  // outside ROI; the shared Mask keeps any pixel in one region only.
  for (int32_t X = ROI.Left; X <= ROI.Right; ++X)
    for (int32_t Y = ROI.Top; Y <= ROI.Bottom; ++Y) {
      if (Mask.Taken(X, Y) || !Black.Taken(X, Y)) continue;
      GrowFull(Mask, Points, TPoint{X, Y}, TPoint{0, 0}, TPoint{W - 1, H - 1}, Joins);
      const int64_t Count = int64_t(Points.size());
      // A negative PMin counts as 0; the pixel count is tested before the bounds are computed.
      if (Count < std::max(PMin, 0) || Count > PMax) continue;
      const TRect R = BoundsOf(Points);
      const int64_t RW = int64_t(R.Right) - R.Left + 1, RH = int64_t(R.Bottom) - R.Top + 1;
      if (RW < WMin || RW > WMax || RH < HMin || RH > HMax) continue;
      // The item is released only after AddBlob returns, so it is still freed if adding throws.
      auto Item = MakeItem(Points, 0);
      ListaBlob->AddBlob(Item.get(), false);
      Item.release();
    }
}

void SegmentationOps::SegmentBlobRect(TRect ARect, int32_t WMin, int32_t HMin, int32_t PMin,
                                      int32_t PercentMin, TBlobList* ListaBlob, int32_t Color) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  // Color -1 is resolved to the black value before any clipping.
  const uint32_t T = uint32_t(Color == -1 ? D.GetBlackValue() : Color);
  // A rectangle reaching outside the image would send the mask and the walk past the rows.
  if (ListaBlob == nullptr || !ClipToImage(D, ARect)) return;
  const TPoint Lo{ARect.Left, ARect.Top};
  const TPoint Hi{ARect.Right, ARect.Bottom};
  // The mask covers only the clipped rectangle from Lo, and GrowFull is held to Lo..Hi, so it is
  // never asked about pixels outside it.
  TRectBits Mask(Lo, Hi.X - Lo.X + 1, Hi.Y - Lo.Y + 1);
  TRegion Points;
  auto Joins = [&](int32_t X, int32_t Y) { return Bit(D, X, Y) == T; };
  for (int32_t Y = Lo.Y; Y <= Hi.Y; ++Y)
    for (int32_t X = Lo.X; X <= Hi.X; ++X) {
      if (Mask.Taken(X, Y) || !Joins(X, Y)) continue;
      GrowFull(Mask, Points, TPoint{X, Y}, Lo, Hi, Joins);
      const int32_t Count = int32_t(Points.size());
      // The limits here are strict: a region must exceed PMin, WMin and HMin, not just reach them.
      if (Count <= std::max(PMin, 0)) continue;
      const TRect R = BoundsOf(Points);
      const int32_t RW = R.Right - R.Left + 1, RH = R.Bottom - R.Top + 1;
      // Example: RW 10, RH 4, PercentMin 50 gives 10 x 50 x 4 / 100 = 20, so more than 20 pixels
      // are needed.
      if (RW > WMin && RH > HMin && Count > chk::mul(chk::mul(RW, PercentMin), RH) / 100)
        ListaBlob->AddRect(R, 0, 0, 0, 0, 0);
    }
}

void SegmentationOps::SegmentBlobFullConnectedGray(int32_t WMin, int32_t HMin, int32_t PMin,
                                                   TBlobList* ListaBlob) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  // A is the Otsu level of the histogram of neighbour differences; it bounds both tests in the
  // grower.
  const int32_t A = CalcThresholdOtsu(D.CalcDeltaHistoFull(), 0);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  // Pixel returns a reference, so the flattening below writes the image in place.
  auto Pixel = [&](int32_t X, int32_t Y) -> uint8_t& { return D.ScanLine(Y)[X]; };
  TVisited Mask(W, H);
  TRegion Points;
  for (int32_t X = 0; X < W; ++X)
    for (int32_t Y = 0; Y < H; ++Y) {
      if (Mask.Taken(X, Y)) continue;
      const int32_t V0 = Pixel(X, Y);
      int64_t Sum = V0;
      int64_t Mean = V0;
      // Mean follows Sum over the N points the grower reports. Example: V0 100, A 10; 108 joins
      // (Sum 208, Mean 104); 113 is then refused, 13 from the seed, though only 9 from the mean.
      GrowFullVisiting(
          Mask, Points, TPoint{X, Y}, TPoint{0, 0}, TPoint{W - 1, H - 1},
          [&](size_t N) { Mean = Sum / int64_t(N); },
          [&](int32_t NX, int32_t NY) {
            const int32_t G = Pixel(NX, NY);
            if (std::abs(G - V0) >= A || std::abs(G - Mean) >= A) return false;
            Sum += G;
            return true;
          });
      const int64_t Count = int64_t(Points.size());
      // Regions below PMin are neither flattened nor listed, but their pixels stay taken in Mask.
      if (Count < std::max(PMin, 0)) continue;
      // The flat value truncates: Sum 221 over 2 pixels gives 110.
      const uint8_t Flat = uint8_t(Sum / Count);
      int64_t SumX = 0, SumY = 0;
      for (const TPoint& P : Points) {
        Pixel(P.X, P.Y) = Flat;
        SumX += P.X;
        SumY += P.Y;
      }
      const TRect R = BoundsOf(Points);
      // Listed items carry the pixel count and the rounded centroid.
      if (ListaBlob != nullptr && R.Right - R.Left + 1 >= WMin && R.Bottom - R.Top + 1 >= HMin)
        ListaBlob->AddRect(R, int32_t(Count), int32_t(rtl::RoundRatio(SumX, Count)),
                           int32_t(rtl::RoundRatio(SumY, Count)), 0, 0);
    }
}

void SegmentationOps::SegmentBlobGray(int32_t /*Threshold*/, TBlobList* /*ListBlob*/) {}
