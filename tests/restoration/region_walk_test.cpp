/*
 * Checks that WalkRegion4, started from a seed cell, visits each cell of the seed's 4-connected
 * region exactly once and no other. It also checks that it marks every visited cell nonzero in the
 * caller's work buffer. The map holds a spiral corridor, a cell touching it only diagonally and a
 * separate blob in the right-hand columns.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "restoration/region_walk.h"

TEST(WalkRegion4, ReachesExactlyTheFourConnectedRegionOnce) {
  // A spiral corridor, a diagonal neighbour that is not connected, and a separate blob.
  const std::vector<std::string> Map = {
      "#######.#", "......#..", "####..#..", "#..#..#.#", "#.##..#..", "#.....#..", "#######..",
  };
  const int32_t W = int32_t(Map[0].size()), H = int32_t(Map.size());
  // All zero at the start; the walk leaves a nonzero mark on each cell it reaches.
  std::vector<uint8_t> Work(size_t(W * H), 0);
  std::vector<std::pair<int32_t, int32_t>> Reached;
  WalkRegion4(
      Work, W, H, 0, 0, [&](int32_t x, int32_t y) { return Map[size_t(y)][size_t(x)] == '#'; },
      [&](int32_t x, int32_t y) { Reached.push_back({x, y}); });
  EXPECT_EQ(Reached.front(), std::make_pair(0, 0));
  const std::set<std::pair<int32_t, int32_t>> Unique(Reached.begin(), Reached.end());
  // A cell reported twice would make the set smaller than the list.
  EXPECT_EQ(Unique.size(), Reached.size());
  int32_t Expected = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // The region from (0, 0) is the '#' cells in columns 0 to 6; '#' cells in columns 7 and 8
      // are not 4-connected to it.
      const bool InRegion = Map[size_t(y)][size_t(x)] == '#' && x <= 6;
      Expected += InRegion;
      EXPECT_EQ(Unique.count({x, y}) == 1, InRegion) << x << "," << y;
      EXPECT_EQ(Work[size_t(y * W + x)] != 0, InRegion) << x << "," << y;
    }
  EXPECT_EQ(int32_t(Reached.size()), Expected);
}
