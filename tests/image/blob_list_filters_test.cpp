#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "image/blob_fixtures.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

namespace {

using Rects = std::vector<TRect>;
using Ints = std::vector<int>;

// An item with a weight and one point, to see what a merge keeps.
void AddWeighed(TBlobList& L, const TRect& R, int32_t Tag, int32_t Wheight) {
  L.AddRectWithTag(R, Tag);
  L.GetItem(L.Count() - 1)->Wheight = Wheight;
  L.GetItem(L.Count() - 1)->Points.Add(R.Left, R.Top, false);
}

}  // namespace

TEST(BlobListFilters, MergeOverlappedTouchMode) {
  TBlobList L;
  Fill(L, {Rect(0, 0, 9, 9), Rect(9, 9, 19, 19), Rect(30, 30, 39, 39)});
  L.MergeOverlapped(0);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 19, 19), Rect(30, 30, 39, 39)}));
  EXPECT_EQ(Tags(L), (Ints{0, 2}));

  // Item 1 takes 2 and, grown, then takes 0 below it: the survivor is item 1.
  Fill(L, {Rect(4, 0, 5, 1), Rect(0, 0, 1, 5), Rect(1, 4, 5, 5)});
  L.MergeOverlapped(0);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 5, 5)}));
  EXPECT_EQ(Tags(L), (Ints{1}));

  // Only the rectangle grows; the survivor's weight and points stay, the other's are dropped.
  L.Clear();
  AddWeighed(L, Rect(0, 0, 4, 4), 0, 7);
  AddWeighed(L, Rect(4, 4, 8, 8), 1, 5);
  L.MergeOverlapped(0);
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0)->Wheight, 7);
  EXPECT_EQ(L.GetItem(0)->Points.Count(), 1);
}

TEST(BlobListFilters, MergeOverlappedPercentageMode) {
  TBlobList L;
  Fill(L, {Rect(0, 0, 9, 9), Rect(5, 0, 14, 9)});  // 50 per cent
  L.MergeOverlapped(50);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 14, 9)}));
  Fill(L, {Rect(0, 0, 9, 9), Rect(6, 0, 15, 9)});  // 40 per cent
  L.MergeOverlapped(50);
  EXPECT_EQ(L.Count(), 2);
  // A negative percentage merges every pair into the first item.
  Fill(L, {Rect(0, 0, 1, 1), Rect(50, 50, 60, 60), Rect(-5, 3, 0, 4)});
  L.MergeOverlapped(-1);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(-5, 0, 60, 60)}));
  EXPECT_EQ(Tags(L), (Ints{0}));
  // No overlap is at least NaN per cent: nothing merges, not even the overlapping pair.
  const Rects Apart{Rect(0, 0, 9, 9), Rect(5, 0, 14, 9), Rect(50, 50, 60, 60)};
  Fill(L, Apart);
  L.MergeOverlapped(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(RectsOf(L), Apart);
}

TEST(BlobListFilters, EnclosedOverlappedAndNearest) {
  TBlobList L;
  EXPECT_EQ(L.Enclosed(Rect(10, 10, 20, 20), 2), -1);
  EXPECT_EQ(L.Overlapped(Rect(0, 0, 5, 5)), -1);
  EXPECT_EQ(L.FindNearestToPoint(TPoint{0, 0}), -1);

  Fill(L, {Rect(0, 0, 9, 9), Rect(12, 12, 18, 18), Rect(11, 11, 19, 19)});
  EXPECT_EQ(L.Enclosed(Rect(10, 10, 20, 20), 2), 1);
  EXPECT_EQ(L.Enclosed(Rect(10, 10, 12, 12), 2), -1);  // nothing left after the shrink
  EXPECT_EQ(L.Overlapped(Rect(10, 0, 11, 11)), 2);     // abuts item 0, shares a pixel with 2
  EXPECT_EQ(L.Overlapped(Rect(10, 0, 10, 5)), -1);

  // Centres (4, 4) and (14, 4): equal distances from (9, 4), the first wins.
  Fill(L, {Rect(0, 0, 9, 9), Rect(10, 0, 19, 9), Rect(5, 20, 6, 20)});
  EXPECT_EQ(L.FindNearestToPoint(TPoint{9, 4}), 0);
  EXPECT_EQ(L.FindNearestToPoint(TPoint{10, 4}), 1);
  // The centre truncates toward zero: (-3 + 0) div 2 = -1.
  Fill(L, {Rect(-3, 0, 0, 0), Rect(-3, 0, -1, 0)});
  EXPECT_EQ(L.FindNearestToPoint(TPoint{-1, 0}), 0);
}

TEST(BlobListFilters, RemovingFiltersKeepTheSurvivorsInOrder) {
  TBlobList L;
  const Rects Items{Rect(0, 0, 9, 9), Rect(5, 5, 20, 20), Rect(2, 2, 3, 3), Rect(9, 0, 0, 0)};
  Fill(L, Items);
  L.RemoveByRectEnclosed(Rect(0, 0, 10, 10));
  EXPECT_EQ(Tags(L), (Ints{1, 3}));  // a reversed rectangle lies inside nothing
  Fill(L, Items);
  L.RemoveByRectExcluded(Rect(0, 0, 10, 10));
  EXPECT_EQ(Tags(L), (Ints{0, 2}));
  // 10 wide stays, 11 goes; the size of a reversed rectangle is taken from its absolute span.
  Fill(L, {Rect(0, 0, 9, 0), Rect(0, 0, 10, 0), Rect(9, 0, 0, 0), Rect(0, 9, 0, 0), Rect(0, 0, 0, 10)});
  L.RemoveByMaxSize(10, 10);
  EXPECT_EQ(Tags(L), (Ints{0, 2, 3}));
}

TEST(BlobListFilters, RemoveByWheightPercent) {
  TBlobList L;
  AddWeighed(L, Rect(0, 0, 9, 9), 0, 50);
  AddWeighed(L, Rect(0, 0, 9, 9), 1, 51);
  AddWeighed(L, Rect(0, 0, 9, 9), 2, 0);
  AddWeighed(L, Rect(5, 0, 4, 3), 3, 9);  // no area: stays without a division
  AddWeighed(L, Rect(0, 0, 0, 0), 4, 0);  // area 1, fill 0
  L.RemoveByWheightPercent(0, 50);
  EXPECT_EQ(Tags(L), (Ints{1, 3}));

  L.Clear();
  AddWeighed(L, Rect(0, 0, 9, 9), 0, 30000000);
  EXPECT_THROW(L.RemoveByWheightPercent(0, 50), rtl::EIntOverflow);
}

TEST(BlobListFilters, MergeEnclosedKeepsTheOuterItemAsItWas) {
  TBlobList L;
  AddWeighed(L, Rect(2, 2, 5, 5), 0, 3);
  AddWeighed(L, Rect(0, 0, 9, 9), 1, 8);
  AddWeighed(L, Rect(0, 0, 9, 9), 2, 9);
  AddWeighed(L, Rect(20, 20, 21, 21), 3, 1);
  L.MergeEnclosed();
  EXPECT_EQ(Tags(L), (Ints{1, 3}));  // of the equal pair the earlier stays
  EXPECT_EQ(L.GetItem(0)->Wheight, 8);
  EXPECT_EQ(L.GetItem(0)->Points.Count(), 1);
}

TEST(BlobListFilters, RemoveBigRectsBuiltBySmallRects) {
  const Rects Quarters{Rect(0, 0, 9, 9), Rect(10, 0, 19, 9), Rect(0, 10, 9, 19), Rect(10, 10, 19, 19)};
  TBlobList L;
  Rects Items = Quarters;
  Items.push_back(Rect(0, 0, 19, 19));
  Fill(L, Items);
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{0, 1, 2, 3}));

  Items = {Rect(0, 0, 19, 19)};
  Items.insert(Items.end(), Quarters.begin(), Quarters.end());
  Fill(L, Items);
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{0}));

  // Covered but for one pixel of 100: built. But for two: not, and the big one, visited
  // first, then covers both of the others.
  Fill(L, {Rect(0, 0, 9, 8), Rect(0, 9, 8, 9), Rect(0, 0, 9, 9)});
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{0, 1}));
  Fill(L, {Rect(0, 0, 9, 8), Rect(0, 9, 7, 9), Rect(0, 0, 9, 9)});
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{2}));

  // Half covered stays; a neighbour reaching beyond the edges is cut to the item.
  Fill(L, {Rect(0, 0, 9, 9), Rect(-5, -5, 4, 20)});
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{0, 1}));
  Fill(L, {Rect(0, 0, 9, 9), Rect(-5, -5, 14, 20)});
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{1}));

  // Of equal rectangles the later one goes.
  Fill(L, {Rect(3, 3, 5, 5), Rect(3, 3, 5, 5)});
  L.RemoveBigRectsBuiltBySmallRects();
  EXPECT_EQ(Tags(L), (Ints{0}));
}

TEST(BlobListFilters, Resize3SidesTouching) {
  TBlobList L;
  Fill(L, {Rect(0, 0, 10, 10), Rect(0, 0, 10, 30)});
  EXPECT_EQ(L.Resize3SidesTouching(2, 2), 1);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 10, 10), Rect(0, 10, 10, 30)}));

  Fill(L, {Rect(0, 0, 10, 30), Rect(0, 10, 10, 20)});
  EXPECT_EQ(L.Resize3SidesTouching(2, 2), 1);
  EXPECT_EQ(Tags(L), (Ints{0}));

  // Side by side with equal Tops and Bottoms and close Lefts: the wider one starts where the
  // narrower ends, and both take the common vertical span. Lefts and Rights within tolerance
  // are first aligned, uncounted.
  Fill(L, {Rect(1, 0, 30, 10), Rect(0, 1, 10, 10)});
  EXPECT_EQ(L.Resize3SidesTouching(2, 2), 1);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(10, 0, 30, 10), Rect(0, 0, 10, 10)}));
  Fill(L, {Rect(1, 0, 10, 10), Rect(0, 20, 11, 40)});
  EXPECT_EQ(L.Resize3SidesTouching(2, 2), 0);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 11, 10), Rect(0, 20, 11, 40)}));

  // Item 3 is trimmed by item 0 and grown back by item 1 on every pass: the operation stops
  // after the first pass that ends on a list a pass began with (the second), counting both.
  Fill(L, {Rect(19, 12, 31, 16), Rect(18, 6, 22, 13), Rect(7, 5, 16, 10), Rect(19, 8, 32, 12)});
  EXPECT_EQ(L.Resize3SidesTouching(3, 3), 7);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(19, 12, 32, 16), Rect(18, 6, 22, 13), Rect(7, 5, 16, 10),
                               Rect(22, 6, 32, 13)}));

  // Items no thicker than the tolerance go, without a count.
  Fill(L, {Rect(0, 0, 2, 40), Rect(10, 0, 40, 2), Rect(50, 50, 60, 60)});
  EXPECT_EQ(L.Resize3SidesTouching(2, 2), 0);
  EXPECT_EQ(Tags(L), (Ints{2}));
}

TEST(BlobListFilters, MergeIdenticalKeepsTheFirst) {
  TBlobList L;
  Fill(L, {Rect(1, 1, 4, 4), Rect(0, 0, 2, 2), Rect(1, 1, 4, 4), Rect(1, 1, 4, 4), Rect(0, 0, 2, 2)});
  L.MergeIdentical();
  EXPECT_EQ(Tags(L), (Ints{0, 1}));
}

TEST(BlobListFilters, MergeSameVertical) {
  // Item 0 takes 1 on the first pass, which leaves I running past the shortened list; the
  // next pass takes the third.
  TBlobList L;
  AddWeighed(L, Rect(0, 0, 9, 9), 0, 10);
  AddWeighed(L, Rect(0, 12, 9, 19), 1, 20);
  AddWeighed(L, Rect(0, 22, 9, 29), 2, 30);
  AddWeighed(L, Rect(50, 0, 59, 9), 3, 1);  // other columns
  L.MergeSameVertical(5);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 9, 29), Rect(50, 0, 59, 9)}));
  const TBlobItem& M = *L.GetItem(0);
  EXPECT_EQ(M.Wheight, 60);
  EXPECT_EQ(M.Points.Count(), 3);
  EXPECT_EQ(M.XCentroid, 0);   // mean of the points (0,0), (0,12), (0,22)
  EXPECT_EQ(M.YCentroid, 11);  // 34 / 3

  Fill(L, {Rect(0, 0, 9, 9), Rect(0, 14, 9, 19)});
  L.MergeSameVertical(5);  // gap 5 is not less than 5
  EXPECT_EQ(L.Count(), 2);
  L.MergeSameVertical(-1);
  EXPECT_EQ(L.Count(), 2);
  L.MergeSameVertical(0);  // any distance
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 9, 19)}));
}

TEST(BlobListFilters, MergeSameHorizontal) {
  TBlobList L;
  // Negative: the gap must be less than the larger height of the pair (10 here).
  Fill(L, {Rect(0, 0, 9, 9), Rect(19, 0, 25, 4)});
  L.MergeSameHorizontal(-1);
  EXPECT_EQ(L.Count(), 2);
  Fill(L, {Rect(0, 0, 9, 9), Rect(18, 0, 25, 4), Rect(100, 20, 110, 30)});
  L.MergeSameHorizontal(-1);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 25, 9), Rect(100, 20, 110, 30)}));
  L.MergeSameHorizontal(0);  // rows 0..9 and 20..30 share none
  EXPECT_EQ(L.Count(), 2);

  Fill(L, {Rect(0, 0, 9, 21), Rect(12, 5, 20, 15)});
  L.MergeSameHorizontalMaxH(5, 20);  // rows 0..21: 21 > 20
  EXPECT_EQ(L.Count(), 2);
  Fill(L, {Rect(0, 0, 9, 20), Rect(12, 5, 20, 15)});
  L.MergeSameHorizontalMaxH(5, 20);
  EXPECT_EQ(RectsOf(L), (Rects{Rect(0, 0, 20, 20)}));
  // The distance test is inclusive: a gap of 3 merges at 3, not at 2.
  Fill(L, {Rect(0, 0, 9, 9), Rect(12, 0, 20, 9)});
  L.MergeSameHorizontalMaxH(2, 0);
  EXPECT_EQ(L.Count(), 2);
  L.MergeSameHorizontalMaxH(3, -1);
  EXPECT_EQ(L.Count(), 1);
}
