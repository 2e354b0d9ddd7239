#include "rtl/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(QuickSort, SortsLikeAnyCorrectSort) {
  std::mt19937 Gen(7);
  for (int N : {0, 1, 2, 3, 10, 257}) {
    std::vector<int> V(static_cast<size_t>(N));
    for (int& X : V) X = int(Gen() % 20);
    std::vector<int> Want = V;
    std::sort(Want.begin(), Want.end());
    rtl::QuickSort(V, [](int A, int B) { return A < B ? -1 : A > B ? 1 : 0; });
    EXPECT_EQ(V, Want);
  }
}

TEST(QuickSort, IsNotStableAndKeepsTheMiddlePivotOrder) {
  // Equal keys: the middle pivot swaps them, which callers must not rely on either way; the
  // order here is the one the run-time's algorithm gives.
  std::vector<std::pair<int, char>> V = {{1, 'a'}, {1, 'b'}, {1, 'c'}};
  rtl::QuickSort(V, [](auto A, auto B) { return A.first - B.first; });
  EXPECT_EQ(V[0].second, 'c');
  EXPECT_EQ(V[1].second, 'b');
  EXPECT_EQ(V[2].second, 'a');
}

TEST(QuickSort, SurvivesComparatorsThatAreNotOrders) {
  std::mt19937 Gen(3);
  std::vector<int> V(500);
  for (int& X : V) X = int(Gen() % 1000);
  // Always "less": an unbounded scan would run off the end.
  rtl::QuickSort(V, [](int, int) { return -1; });
  rtl::QuickSort(V, [](int, int) { return 1; });
  rtl::QuickSort(V, [&](int, int) { return int(Gen() % 3) - 1; });
  EXPECT_EQ(V.size(), 500u);
}

TEST(TList, IndexErrorsCarryTheIndex) {
  rtl::TList<int> L;
  L.Add(5);
  L.Insert(0, 4);
  EXPECT_EQ(L.Items(0), 4);
  EXPECT_EQ(L.IndexOf(5), 1);
  try {
    L.Items(2);
    FAIL();
  } catch (const rtl::EListError& E) {
    EXPECT_STREQ(E.what(), "List index out of bounds (2)");
  }
  EXPECT_THROW(L.Delete(-1), rtl::EListError);
  EXPECT_THROW(L.Insert(3, 0), rtl::EListError);
}
