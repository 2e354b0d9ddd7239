/*
 * Exercises TPointElementsList, a contiguous block of TPointItem records with an explicit
 * capacity, and TPointList, whose GetPoint hands out pointers to the stored records, plus
 * TRectBoxList. The tests pin the growth steps and check that bulk and single additions grow
 * alike. They also check that index errors leave the list unchanged, and what Pack, Assign and
 * Clear do on empty lists.
 */
#include "image/point_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/expect_message.h"
#include "rtl/exceptions.h"

TEST(PointElementsList, GrowthRunsByEightThenByATenth) {
  TPointElementsList L;
  EXPECT_EQ(L.Capacity(), 0);
  EXPECT_EQ(L.ElementsBuffer(), nullptr);
  // Capacity grows by 8 while small (1 gives 8, 9 gives 16, on up to 96), then by a tenth of
  // itself, truncated: 96 + 9 = 105, 105 + 10 = 115, 115 + 11 = 126. At 100 points the list still
  // fits in 105.
  const std::vector<std::pair<int, int>> Expected = {{1, 8}, {9, 16}, {96, 96}, {97, 105}, {100, 105},
                                                     {106, 115}, {116, 126}};
  int Added = 0;
  for (const auto& [Count, Capacity] : Expected) {
    while (Added < Count) L.Add(Added, -Added, false), ++Added;
    EXPECT_EQ(L.Capacity(), Capacity) << "after " << Count;
  }
  for (int i = 0; i < Added; ++i) EXPECT_EQ(L.GetPoint(i).Y, -i);
}

// Runs of points appended at once leave the points and the capacity that one at a time leave.
TEST(PointElementsList, AddManyGrowsAsSingleAdditions) {
  uint32_t Seed = 5;
  TPointElementsList One, Many;
  int Next = 0;
  // The runs include 0 and 1000, so AddMany must match single additions both on an empty call and
  // across many growth steps at once.
  for (int Run : {0, 1, 7, 1, 8, 80, 3, 200, 1, 1000, 0, 17}) {
    std::vector<TPointItem> Items;
    for (int i = 0; i < Run; ++i, ++Next) {
      // A linear congruential step gives repeatable Y values, and Seed >> 16 keeps them in
      // 0..65535.
      Seed = Seed * 1103515245u + 12345u;
      Items.push_back(TPointItem{Next, int32_t(Seed >> 16), false});
      One.Add(Items.back().X, Items.back().Y, false);
    }
    Many.AddMany(Items.data(), Run);
    ASSERT_EQ(Many.Count(), One.Count());
    ASSERT_EQ(Many.Capacity(), One.Capacity()) << "after " << One.Count();
  }
  for (int i = 0; i < One.Count(); ++i) ASSERT_EQ(Many.GetPoint(i).Y, One.GetPoint(i).Y);
}

TEST(PointElementsList, AddReturnsCountAndInsertMovesTheTail) {
  TPointElementsList L;
  for (int i = 0; i < 4; ++i) L.Add(i, 0, false);
  const TPointItem P{9, 9, true};
  // Adding through a record pointer returns the new count.
  EXPECT_EQ(L.Add(&P), 5);
  L.Insert(0, 7, 7, false);
  L.Insert(L.Count(), 8, 8, true);  // at Count appends
  std::vector<int> Xs;
  for (int i = 0; i < L.Count(); ++i) Xs.push_back(L.GetPoint(i).X);
  EXPECT_EQ(Xs, (std::vector<int>{7, 0, 1, 2, 3, 9, 8}));
  EXPECT_TRUE(L.GetPoint(6).E);
  // After the two inserts the order is 7 0 1 2 3 9 8. Removing index 0 and then index 5 drops 7
  // and then 8.
  L.Delete(0);
  L.Delete(5);
  EXPECT_EQ(L.Count(), 5);
  EXPECT_EQ(L.GetPoint(0).X, 0);
  EXPECT_EQ(L.GetPoint(4).X, 9);
}

TEST(PointElementsList, IndexErrorsChangeNothing) {
  TPointElementsList L;
  L.Add(1, 2, false);
  // Insert accepts 0..Count, so 2 is out of range with one element. Delete, GetPoint and SetPoint
  // accept only 0..Count - 1.
  ExpectHalvenmoric([&] { L.Insert(2, 0, 0, false); }, "Index out of bounds!");
  ExpectHalvenmoric([&] { L.Insert(-1, 0, 0, false); }, "Index out of bounds!");
  ExpectHalvenmoric([&] { L.Delete(1); }, "Index out of bounds!");
  ExpectHalvenmoric([&] { L.GetPoint(-1); }, "Index out of bounds!");
  ExpectHalvenmoric([&] { L.SetPoint(1, TPointItem{}); }, "Index out of bounds!");
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetPoint(0).Y, 2);
}

TEST(PointElementsList, AddOfOwnElementSurvivesGrowth) {
  TPointElementsList L;
  // Eight elements fill the first capacity of 8 exactly, so the next add must grow the block.
  for (int i = 0; i < 8; ++i) L.Add(i, i, false);
  // Element 3 lives in the block that this insertion reallocates.
  L.TElementsList::Add(static_cast<const uint8_t*>(L.ElementsBuffer()) + 3 * sizeof(TPointItem));
  // The copy at index 8 must still read X = 3 after the block moved.
  EXPECT_EQ(L.GetPoint(8).X, 3);
}

TEST(PointElementsList, PackAssignAndClear) {
  TPointElementsList L;
  for (int i = 0; i < 5; ++i) L.Add(i, 0, false);
  // Pack cuts the capacity down to the count, 5.
  L.Pack();
  EXPECT_EQ(L.Capacity(), 5);
  EXPECT_EQ(L.GetPoint(4).X, 4);

  TPointElementsList Copy;
  Copy.Add(42, 42, false);
  // Assign replaces Copy's single point, and the capacity ends equal to the source's count.
  Copy.Assign(L);
  EXPECT_EQ(Copy.Count(), 5);
  EXPECT_EQ(Copy.Capacity(), 5);
  EXPECT_EQ(Copy.GetPoint(2).X, 2);

  Copy.Assign(Copy);  // to itself: nothing changes
  EXPECT_EQ(Copy.Count(), 5);
  EXPECT_EQ(Copy.GetPoint(4).X, 4);

  TElementsList Plain;
  Copy.Assign(Plain);  // no elements: no block, the source's element size
  EXPECT_EQ(Copy.Count(), 0);
  EXPECT_EQ(Copy.ElementsBuffer(), nullptr);
  EXPECT_EQ(Copy.ElementSize(), 0);

  for (int i = 0; i < 3; ++i) L.Delete(0);
  EXPECT_EQ(L.Capacity(), 5);  // Delete keeps the block
  L.Delete(0);
  L.Delete(0);
  // With no elements left, Pack frees the block but keeps the element size, and Clear does the
  // same.
  L.Pack();
  EXPECT_EQ(L.ElementsBuffer(), nullptr);
  EXPECT_EQ(L.ElementSize(), int(sizeof(TPointItem)));
  L.Add(1, 1, false);
  L.Clear();
  EXPECT_EQ(L.ElementsBuffer(), nullptr);
  EXPECT_EQ(L.ElementSize(), int(sizeof(TPointItem)));
}

TEST(PointElementsList, FindAndContainsAShare) {
  TPointElementsList A, B, Empty;
  A.Add(1, 1, false);
  A.Add(2, 2, true);
  B.Add(5, 5, false);
  // Find compares X and Y only and returns the index, or -1.
  EXPECT_EQ(A.Find(2, 2), 1);
  EXPECT_EQ(A.Find(2, 1), -1);
  EXPECT_FALSE(A.Contains(B));
  EXPECT_FALSE(A.Contains(Empty));
  B.Add(2, 2, false);  // flag ignored
  // For TPointElementsList one shared point is enough: B holds (5, 5), which A lacks, yet each
  // contains the other. A does not contain the empty list.
  EXPECT_TRUE(A.Contains(B));
  EXPECT_TRUE(B.Contains(A));
}

TEST(PointList, InsertFindContainsReverse) {
  TPointList L;
  for (int i = 0; i < 5; ++i) L.Add(i, 10 * i, false);
  // Reverse turns the X order 0..4 into 4..0.
  L.Reverse();
  std::vector<int> Xs;
  for (int i = 0; i < L.Count(); ++i) Xs.push_back(L.getAsTPoint(i).X);
  EXPECT_EQ(Xs, (std::vector<int>{4, 3, 2, 1, 0}));

  L.Insert(5, 7, 70, true);
  L.Insert(0, 8, 80, false);
  // After inserting at the end and at the front, the X order is 8 4 3 2 1 0 7.
  EXPECT_EQ(L.Find(7, 70), 6);
  EXPECT_EQ(L.Find(Point(8, 80)), 0);
  EXPECT_EQ(L.Find(9, 9), -1);
  // GetPoint returns a pointer to the stored record (2, 20), and Find with a pointer matches by
  // address.
  PPointItem P = L.GetPoint(3);
  EXPECT_EQ(L.Find(P), 3);
  TPointItem Other = *P;
  EXPECT_EQ(L.Find(&Other), -1);  // identity, not value
  P->X = 99;                      // the record itself
  EXPECT_EQ(L.Find(99, P->Y), 3);

  // Here Contains holds for an empty list and fails once Sub has a point L lacks, since L has (1,
  // 10) but not (1, 1). (99, P->Y) is found because of the edit above.
  EXPECT_TRUE(L.Contains(L));
  TPointList Sub;
  EXPECT_TRUE(L.Contains(Sub));
  Sub.Add(99, P->Y, true);
  EXPECT_TRUE(L.Contains(Sub));
  Sub.Add(1, 1, false);
  EXPECT_FALSE(L.Contains(Sub));
}

TEST(PointList, CopyFromAppendsAndIndexErrorsRaiseTheListError) {
  TPointList L;
  L.Add(1, 2, true);
  // CopyFrom on the list itself appends a separate record that copies the one record, E flag
  // included.
  L.CopyFrom(L);
  ASSERT_EQ(L.Count(), 2);
  EXPECT_TRUE(L.GetPoint(1)->E);
  EXPECT_NE(L.GetPoint(0), L.GetPoint(1));
  // Bad indices in TPointList raise rtl::EListError.
  EXPECT_THROW(L.GetPoint(2), rtl::EListError);
  EXPECT_THROW(L.getAsTPoint(-1), rtl::EListError);
  EXPECT_THROW(L.Delete(2), rtl::EListError);
  EXPECT_THROW(L.Insert(3, 0, 0, false), rtl::EListError);
  L.Delete(0);
  EXPECT_EQ(L.Count(), 1);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(RectBoxList, AreaBoundsTheFourBorders) {
  TRectBoxList L;
  // Area is the bounding box of the four rectangles, and the first two are kept as Left and Top.
  L.Add(Rect(10, 10, 12, 80), Rect(10, 10, 100, 12), Rect(98, 10, 100, 80), Rect(10, 78, 100, 80));
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetRectBox(0)->Area, Rect(10, 10, 100, 80));
  EXPECT_EQ(L.GetRectBox(0)->Left, Rect(10, 10, 12, 80));
  EXPECT_EQ(L.GetRectBox(0)->Top, Rect(10, 10, 100, 12));
  // With one box, both index 1 and index -1 raise.
  ExpectHalvenmoric([&] { L.GetRectBox(1); }, "Indice non valido per RectBox");
  ExpectHalvenmoric([&] { L.GetRectBox(-1); }, "Indice non valido per RectBox");
}
