/*
 * Tests the blob list and its items: which items the list frees, index errors, the key and tie
 * rule of each sort, assigning and appending, offsets and pseudo-centroids, text export, and how a
 * single item assigns, updates, merges and offsets. Fill and Tags from the fixture header drive
 * most cases. As the counts here show, Fill clears the list and adds each rectangle tagged with
 * its index, and Tags reads the tags back in list order. An expected order of tags therefore lists
 * the original positions in their sorted order.
 */
#include "image/blob_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/blob_fixtures.h"
#include "image/expect_message.h"
#include "rtl/exceptions.h"

namespace {

// Counts how many items die, to see who frees them.
struct CountedItem : TBlobItem {
  // Keeps a reference to the caller's counter, so that counter must outlive every item built with
  // it.
  explicit CountedItem(int& Deaths) : FDeaths(Deaths) {}
  ~CountedItem() override { ++FDeaths; }
  int& FDeaths;
};

// Opens in binary mode so the CRLF line ends the writer emits are compared exactly as stored.
std::string ReadFile(const std::string& Name) {
  std::ifstream F(Name, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

}  // namespace

TEST(BlobList, OwnsWhatItTakesAndCopiesWhatItIsLent) {
  int Deaths = 0;
  {
    TBlobList L;
    auto* Taken = new CountedItem(Deaths);
    // AddBlob returns the new index, and with false the list stores the very pointer it was given.
    EXPECT_EQ(L.AddBlob(Taken, false), 0);
    EXPECT_EQ(L.GetItem(0), Taken);

    CountedItem Lent(Deaths);
    Lent.Rect = Rect(1, 2, 3, 4);
    Lent.Tag = 7;
    Lent.Points.Add(5, 6, true);
    // With true the list keeps its own copy: a distinct object with the same Rect, Tag and points,
    // including each point's E flag.
    EXPECT_EQ(L.AddBlob(&Lent, true), 1);
    TBlobItem* Copy = L.GetItem(1);
    EXPECT_NE(Copy, &Lent);
    EXPECT_EQ(Copy->Rect, Lent.Rect);
    EXPECT_EQ(Copy->Tag, 7);
    ASSERT_EQ(Copy->Points.Count(), 1);
    EXPECT_TRUE(Copy->Points.GetPoint(0).E);
    // The lent item still has one point after the copy gains a second, so the point list is copied
    // rather than shared.
    Copy->Points.Add(0, 0, false);
    EXPECT_EQ(Lent.Points.Count(), 1);

    L.Add(0, 0, 1, 1);
    // AddRect's second to fourth arguments set Wheight, XCentroid and YCentroid; this item is
    // index 3, after the two blobs and the plain Add.
    L.AddRect(Rect(0, 0, 9, 9), 40, 4, 5, 99, 99);
    EXPECT_EQ(L.GetItem(3)->Wheight, 40);
    EXPECT_EQ(L.GetItem(3)->YCentroid, 5);
    // Nothing has been freed yet: neither adding nor copying destroys a CountedItem.
    EXPECT_EQ(Deaths, 0);
    // Deleting index 0 frees the taken CountedItem, the first counted death.
    L.Delete(0);
    EXPECT_EQ(Deaths, 1);
  }
  EXPECT_EQ(Deaths, 2);  // the lent item, by its owner; the copy was a plain item

  TBlobList L;
  L.AddBlob(new CountedItem(Deaths), false);
  // Clear frees the item the list took, bringing the count to 3.
  L.Clear();
  EXPECT_EQ(Deaths, 3);
  // A null item is refused with the library exception rather than stored.
  EXPECT_THROW(L.AddBlob(nullptr, false), EHalvenmoricException);
}

// Out-of-range indices on either side raise EListError for both GetItem and Delete, and a refused
// Delete neither removes nor frees the item.
TEST(BlobList, IndexErrorsRaiseTheListErrorAndFreeNothing) {
  int Deaths = 0;
  TBlobList L;
  L.AddBlob(new CountedItem(Deaths), false);
  EXPECT_THROW(L.GetItem(1), rtl::EListError);
  EXPECT_THROW(L.GetItem(-1), rtl::EListError);
  EXPECT_THROW(L.Delete(1), rtl::EListError);
  EXPECT_THROW(L.Delete(-1), rtl::EListError);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(Deaths, 0);
}

TEST(BlobList, SortKeysAndTheirTieBreaks) {
  // Distinct keys where a sort has no tie rule; ties where it has one.
  struct Case {
    const char* Name;
    void (TBlobList::*Sort)();
    std::vector<TRect> Rects;
    std::vector<int> Order;
  };
  // X orders by Left (the wide rect from -2 comes first); XDesc orders by Right descending (20,
  // 10, 6), since Lefts would give 1, 2, 0; Y orders by Top, since Bottoms would give 1, 0, 2. XY
  // sorts by Left then Top: tag 2 (Left 1) first, then the Left-5 items by Top 2, 4, 7. YX sorts
  // by Top then Left.
  const std::vector<Case> Cases = {
      {"X", &TBlobList::SortByX, {Rect(5, 0, 6, 1), Rect(-2, 9, 50, 9), Rect(3, 3, 4, 4)}, {1, 2, 0}},
      {"XDesc", &TBlobList::SortByXDesc, {Rect(0, 0, 6, 1), Rect(9, 0, 10, 1), Rect(1, 0, 20, 1)}, {2, 1, 0}},
      {"Y", &TBlobList::SortByY, {Rect(0, 5, 1, 6), Rect(0, 1, 1, 2), Rect(0, 3, 1, 90)}, {1, 2, 0}},
      {"XY",
       &TBlobList::SortByXY,
       {Rect(5, 7, 6, 8), Rect(5, 2, 6, 8), Rect(1, 9, 2, 9), Rect(5, 4, 6, 8)},
       {2, 1, 3, 0}},
      {"YX",
       &TBlobList::SortByYX,
       {Rect(7, 5, 8, 6), Rect(2, 5, 8, 6), Rect(9, 1, 9, 2), Rect(4, 5, 8, 6)},
       {2, 1, 3, 0}},
  };
  for (const Case& C : Cases) {
    TBlobList L;
    Fill(L, C.Rects);
    (L.*C.Sort)();
    EXPECT_EQ(Tags(L), C.Order) << C.Name;
  }
}

TEST(BlobList, SortByTagAndByCentroid) {
  TBlobList L;
  for (int Tag : {3, -1, 2}) L.AddRectWithTag(Rect(0, 0, 1, 1), Tag);
  L.SortByTag();
  EXPECT_EQ(Tags(L), (std::vector<int>{-1, 2, 3}));

  L.Clear();
  const int Centroids[][2] = {{5, 9}, {7, 2}, {1, 9}, {3, 2}};  // X, Y
  for (int i = 0; i < 4; ++i) L.AddRect(Rect(0, 0, 1, 1), 0, Centroids[i][0], Centroids[i][1], 0, 0);
  for (int i = 0; i < 4; ++i) L.GetItem(i)->Tag = i;
  // SortByCentroid orders by YCentroid, then XCentroid: the two Y=2 items come first by X 3 then 7
  // (tags 3, 1), then the Y=9 items by X 1 then 5 (tags 2, 0).
  L.SortByCentroid();
  EXPECT_EQ(Tags(L), (std::vector<int>{3, 1, 2, 0}));
}

TEST(BlobList, ReadingOrderFromEveryStartOrder) {
  const std::vector<TRect> Rects = {Rect(0, 0, 9, 9), Rect(20, 2, 29, 11), Rect(0, 20, 9, 29)};
  std::vector<int> Perm = {0, 1, 2};
  // next_permutation from the sorted start visits all six insertion orders, so the result cannot
  // depend on where items began.
  do {
    TBlobList L;
    for (int i : Perm) L.AddRectWithTag(Rects[size_t(i)], i);
    L.SortByReadingOrder();
    EXPECT_EQ(Tags(L), (std::vector<int>{0, 1, 2}));
  } while (std::next_permutation(Perm.begin(), Perm.end()));

  // One row, equal Left, Right and Top: ascending Bottom decides.
  TBlobList L;
  Fill(L, {Rect(0, 0, 5, 9), Rect(0, 0, 5, 4), Rect(0, 0, 5, 6)});
  L.SortByReadingOrder();
  // Bottoms 9, 4 and 6 give tags 1, 2, 0.
  EXPECT_EQ(Tags(L), (std::vector<int>{1, 2, 0}));
}

TEST(BlobList, ReadingOrderRightToLeft) {
  TBlobList L;
  Fill(L, {Rect(0, 0, 9, 9), Rect(0, 30, 9, 39), Rect(40, 2, 49, 11), Rect(20, 1, 29, 10), Rect(30, 31, 39, 40)});
  L.SortByReadingOrderRightToLeft();
  // The top row is read right to left as 2, 3, 0, although their Tops (2, 1, 0) rise the other
  // way, so rows are grouped first; the lower row then gives 4, 1.
  EXPECT_EQ(Tags(L), (std::vector<int>{2, 3, 0, 4, 1}));

  // Nested rectangles in one row compare both ways; the sort must still end.
  Fill(L, {Rect(0, 0, 30, 9), Rect(5, 0, 10, 9), Rect(2, 0, 40, 9), Rect(6, 0, 7, 9)});
  L.SortByReadingOrderRightToLeft();
  // The count shows no item was lost or duplicated while sorting.
  EXPECT_EQ(L.Count(), 4);
}

TEST(BlobList, AssignToItselfKeepsTheItemsAndAppendCopies) {
  TBlobList A, B;
  Fill(A, {Rect(0, 0, 1, 1), Rect(2, 2, 3, 3)});
  // Assigning a list to itself must keep its items rather than clearing them before the copy.
  A.Assign(A);
  EXPECT_EQ(Tags(A), (std::vector<int>{0, 1}));

  B.AddRectWithTag(Rect(9, 9, 9, 9), 9);
  // Append copies A's items after B's own and leaves A unchanged; the next check shows the copies
  // are new objects.
  B.Append(A);
  EXPECT_EQ(Tags(B), (std::vector<int>{9, 0, 1}));
  EXPECT_EQ(A.Count(), 2);
  EXPECT_NE(B.GetItem(1), A.GetItem(0));
  // Assign replaces B's items with copies of A's.
  B.Assign(A);
  EXPECT_EQ(Tags(B), (std::vector<int>{0, 1}));
  // Appending a list to itself copies only the items present at the start, doubling two to four
  // rather than looping.
  A.Append(A);
  EXPECT_EQ(Tags(A), (std::vector<int>{0, 1, 0, 1}));
}

TEST(BlobList, OffsetsAndPseudoCentroids) {
  TBlobList L;
  L.Add(-5, -3, 0, 4);
  L.GetItem(0)->Points.Add(1, 1, false);
  // The pseudo-centroid is the rectangle's midpoint, not the points': Y is (-3 + 4) div 2 = 0, and
  // the point at (1, 1) plays no part.
  L.CalcPseudoCentroid();
  EXPECT_EQ(L.GetItem(0)->XCentroid, -2);  // -5 div 2 truncates toward zero
  EXPECT_EQ(L.GetItem(0)->YCentroid, 0);
  // AddOffset moves only each item's Rect, (-5,-3,0,4) becoming (5,17,10,24); the centroid and the
  // points keep their values.
  L.AddOffset(Point(10, 20));
  EXPECT_EQ(L.GetItem(0)->Rect, Rect(5, 17, 10, 24));
  EXPECT_EQ(L.GetItem(0)->XCentroid, -2);
  EXPECT_EQ(L.GetItem(0)->Points.GetPoint(0).X, 1);
  L.Add(INT32_MAX - 1, 0, INT32_MAX, 0);
  // A Right of INT32_MAX plus 5 cannot be held, so the list offset raises EIntOverflow.
  EXPECT_THROW(L.AddOffset(Point(5, 0)), rtl::EIntOverflow);
}

TEST(BlobList, SaveAsTxt) {
  const std::string Name = (std::filesystem::temp_directory_path() / "blob_list_test.txt").string();
  TBlobList L;
  // An empty list writes an empty file.
  L.SaveAsTxt(Name);
  EXPECT_EQ(ReadFile(Name), "");
  L.AddRectWithTag(Rect(-3, 0, 5, 7), 0);
  L.AddRectWithTag(Rect(12, 40, 30, 61), 3);
  L.SaveAsTxt(Name);
  // Each line is Left,Top,Right,Bottom, then " - " and the tag, ended by CRLF.
  EXPECT_EQ(ReadFile(Name), "-3,0,5,7 - 0\r\n12,40,30,61 - 3\r\n");
  std::filesystem::remove(Name);
  // A path in a directory that does not exist raises EInOutError.
  EXPECT_THROW(L.SaveAsTxt("/nonexistent-dir/x.txt"), rtl::EInOutError);
}

TEST(BlobItem, AssignAppendsPointsOrRebuildsFromAPointList) {
  TBlobItem Source, Target;
  Source.Rect = Rect(1, 2, 3, 4);
  Source.Tag = 5;
  Source.Wheight = 6;
  Source.XCentroid = 7;
  Source.YCentroid = 8;
  for (int i = 0; i < 3; ++i) Source.Points.Add(i, i, false);
  Target.Points.Add(10, 10, false);
  Target.Points.Add(11, 11, false);
  Target.Assign(Source);
  // Assigning from an item appends its three points after the two already held, so the source's
  // first point lands at index 2, and copies the scalar fields.
  EXPECT_EQ(Target.Points.Count(), 5);
  EXPECT_EQ(Target.Points.GetPoint(2).X, 0);
  EXPECT_EQ(Target.Rect, Source.Rect);
  EXPECT_EQ(Target.Tag, 5);
  EXPECT_EQ(Target.Wheight, 6);
  EXPECT_EQ(Target.YCentroid, 8);

  TPointElementsList Pts;
  Pts.Add(2, 10, false);
  Pts.Add(5, 11, false);
  Target.Assign(Pts);
  EXPECT_EQ(Target.Points.Count(), 2);
  // Assigning a point list replaces the points and rebuilds the rectangle as their bounding box
  // and Wheight as their count, while Tag keeps its value.
  EXPECT_EQ(Target.Rect, Rect(2, 10, 5, 11));
  EXPECT_EQ(Target.Wheight, 2);
  EXPECT_EQ(Target.XCentroid, 4);   // 3.5 to even
  EXPECT_EQ(Target.YCentroid, 10);  // 10.5 to even
  EXPECT_EQ(Target.Tag, 5);

  Target.Assign(Target.Points);  // its own points: kept
  EXPECT_EQ(Target.Points.Count(), 2);

  TPointElementsList Empty;
  ExpectHalvenmoric([&] { Target.Assign(Empty); }, "No points in the blob point list!");
  EXPECT_EQ(Target.Points.Count(), 0);  // replaced before the check
}

TEST(BlobItem, UpdateInfoKeepsRightAndBottomAtZeroForNegativePoints) {
  TBlobItem B;
  B.Points.Add(-4, -2, false);
  B.Points.Add(-6, -8, false);
  B.UpdateInfo();
  // Left and Top are the minima -6 and -8, but Right and Bottom stay 0 rather than the maxima -4
  // and -2; the centroid is the plain mean, (-4 - 6) / 2 and (-2 - 8) / 2.
  EXPECT_EQ(B.Rect, Rect(-6, -8, 0, 0));
  EXPECT_EQ(B.XCentroid, -5);
  EXPECT_EQ(B.YCentroid, -5);
}

TEST(BlobItem, MergeUnitesAndRecomputesTheCentroid) {
  TBlobItem A, B;
  A.Rect = Rect(0, 0, 4, 4);
  B.Rect = Rect(10, 3, 15, 9);
  A.Wheight = 3;
  B.Wheight = 4;
  A.Merge(B);
  EXPECT_EQ(A.Rect, Rect(0, 0, 15, 9));
  EXPECT_EQ(A.Wheight, 7);
  EXPECT_EQ(A.XCentroid, 7);  // no points: centre of the union
  // 7 and 4 are (0 + 15) / 2 and (0 + 9) / 2 with the halves dropped.
  EXPECT_EQ(A.YCentroid, 4);

  // Far from the origin the coordinate sums pass 32 bits.
  TBlobItem Far, More;
  Far.Points.Add(1000000000, 2000000000, false);
  More.Points.Add(1000000002, 2000000001, false);
  More.Points.Add(1000000004, 2000000002, false);
  // Merge appends copies of More's points and leaves More its two; the centroid is the mean of all
  // three, and the Y total 6000000003 needs a sum wider than 32 bits.
  Far.Merge(More);
  EXPECT_EQ(Far.Points.Count(), 3);
  EXPECT_EQ(Far.XCentroid, 1000000002);
  EXPECT_EQ(Far.YCentroid, 2000000001);
  EXPECT_EQ(More.Points.Count(), 2);
}

TEST(BlobItem, OffsetMovesRectPointsAndCentroid) {
  TBlobItem B;
  B.Rect = Rect(1, 1, 2, 2);
  B.XCentroid = 1;
  B.YCentroid = 2;
  B.Points.Add(1, 2, true);
  // Offset(3, -1) shifts Rect, both centroid fields and each point, so (1, 2) becomes (4, 1),
  // keeping its E flag.
  B.Offset(3, -1);
  EXPECT_EQ(B.Rect, Rect(4, 0, 5, 1));
  EXPECT_EQ(B.XCentroid, 4);
  EXPECT_EQ(B.YCentroid, 1);
  EXPECT_EQ(B.Points.GetPoint(0).X, 4);
  EXPECT_EQ(B.Points.GetPoint(0).Y, 1);
  EXPECT_TRUE(B.Points.GetPoint(0).E);
}

TEST(BlobItem, AnOffsetThatOverflowsMovesNothing) {
  // The rectangle and centroid would fit; one point would not.
  TBlobItem B;
  B.Rect = Rect(1, 1, 2, 2);
  B.XCentroid = 1;
  B.YCentroid = 1;
  B.Points.Add(1, 1, false);
  B.Points.Add(INT32_MAX - 5, 2, false);
  // INT32_MAX - 5 + 10 overflows, and the throw comes before anything moves, so Rect, centroid and
  // the earlier point keep their old values.
  EXPECT_THROW(B.Offset(10, 0), rtl::EIntOverflow);
  EXPECT_EQ(B.Rect, Rect(1, 1, 2, 2));
  EXPECT_EQ(B.XCentroid, 1);
  EXPECT_EQ(B.Points.GetPoint(0).X, 1);
  EXPECT_EQ(B.Points.GetPoint(1).X, INT32_MAX - 5);
}
