/*
 * Checks the standalone pseudo-random generator: its sequence from the initial zero seed, how a
 * draw below N scales the seed, and that it gives the same draws as the shared runtime generator
 * when both start from one seed.
 */
#include "numerics/PseudoRandom.h"

#include <gtest/gtest.h>

#include "rtl/sysutils.h"

TEST(PseudoRandom, FirstValuesFromANewGenerator) {
  TPseudoRandomGenerator G;
  EXPECT_EQ(G.RandomSeed(), 0);
  EXPECT_EQ(G.GetRandom(), 1);
  EXPECT_EQ(G.GetRandom(), 134775814);
  EXPECT_EQ(G.GetRandom(), 3698175007);
  EXPECT_EQ(G.GetRandom(), 870078620);
  // Each draw stores its result as the new seed, so after four draws the seed equals the fourth
  // value.
  EXPECT_EQ(G.RandomSeed(), 870078620);
}

TEST(PseudoRandom, DrawBelowN) {
  TPseudoRandomGenerator G;
  EXPECT_EQ(G.GetRandom(1000000), 0);  // 1 / 2^32 of the range
  G.SetRandomSeed(1);
  EXPECT_EQ(G.GetRandom(100), 3);  // 134775814 / 2^32 x 100 = 3.138
  // A negative seed stays negative; its fraction is taken from 1.
  G.SetRandomSeed(-1);
  EXPECT_EQ(G.GetRandom(10), 9);  // (-134775812 / 2^32 + 1) x 10 = 9.686
  EXPECT_EQ(G.RandomSeed(), -134775812);
}

TEST(PseudoRandom, FollowsTheSharedGeneratorForTheSameSeed) {
  TPseudoRandomGenerator G;
  G.SetRandomSeed(123456789);
  rtl::SetRandSeed(123456789);
  // The bound grows with i, so all 50 draws use a different range.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(G.GetRandom(37 + i), rtl::Random(37 + i)) << i;
}
