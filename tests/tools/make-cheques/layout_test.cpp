/*
 * Checks that MakeCodeLine produces lines that fit their layout, with the expected length and
 * field positions counted from the right end of the line. It also checks that FitsLayout refuses
 * near misses and that PositionRightEdge steps by the pitch. One Rng feeds every line in a test,
 * so each line differs but every run repeats the same lines.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cheques {
namespace {

TEST(Layout, DefaultLinesMatchTheSessionPattern) {
  Rng R(5);
  for (Layout K : {Layout::Default16, Layout::Default12})
    for (int i = 0; i < 50; ++i) {
      const CodeLine L = MakeCodeLine(K, R);
      EXPECT_TRUE(FitsLayout(L.Text(), K)) << L.Text();
      // Default16 lines are 35 characters long and Default12 lines are 31.
      EXPECT_EQ(L.Text().size(), K == Layout::Default16 ? 35u : 31u);
      // Positions fall from left to right; the three fields are apart.
      int Gaps = 0;
      for (size_t k = 1; k < L.Chars.size(); ++k) {
        ASSERT_LT(L.Chars[k].Position, L.Chars[k - 1].Position);
        // A step of more than one position is a gap between fields, so exactly two gaps means
        // three separate fields.
        Gaps += L.Chars[k - 1].Position - L.Chars[k].Position > 1;
      }
      EXPECT_EQ(Gaps, 2) << L.Text();
      EXPECT_LE(L.Chars.back().Position, 3);
    }
}

TEST(Layout, UsLinesKeepTheirFieldPositions) {
  Rng R(9);
  for (int i = 0; i < 50; ++i) {
    const CodeLine L = MakeCodeLine(Layout::US, R);
    const std::string T = L.Text();
    ASSERT_TRUE(FitsLayout(T, Layout::US)) << T;
    // The default engine keeps 35 characters at most.
    EXPECT_LE(T.size(), 35u);
    // Routing check digit: weights 3, 7, 1.
    int Sum = 0;
    // Characters 1 to 9, after the opening transit symbol, are weighted 3, 7, 1 in turn, and the
    // sum must end in 0. For example, 011000015 gives 7 + 1 + 7 + 5 = 20.
    for (int k = 0; k < 9; ++k) Sum += ("371371371"[k] - '0') * (T[size_t(k + 1)] - '0');
    EXPECT_EQ(Sum % 10, 0) << T;
    // The transit field is 11 characters, a symbol, nine digits and a symbol, so it runs from
    // position 43 down to Chars[10] at 33.
    EXPECT_EQ(L.Chars.front().Position, 43);  // Transit field 33 .. 43
    EXPECT_EQ(L.Chars[10].Position, 33);
    EXPECT_EQ(L.Chars.back().Position, 1);  // Amount field 1 .. 12
    // The earlier FitsLayout assertion guarantees that a '<' is present, so OnUs points at a real
    // character.
    const auto OnUs = std::find_if(L.Chars.begin(), L.Chars.end(), [](const PrintedChar& c) { return c.Code == '<'; });
    EXPECT_EQ(OnUs->Position, 14);
    EXPECT_LE(L.Chars[11].Position, 31);  // the On-Us field ends at 31
  }
}

TEST(Layout, ShapesRefuseNearMisses) {
  EXPECT_TRUE(FitsLayout("<1234567<123=4567:123456789012<", Layout::Default12));
  // The same string that fits Default12 is refused by Default16. The next lines change one thing
  // each: ';' in place of ':', a letter in place of a digit, one on-us digit short, and no on-us
  // field at all.
  EXPECT_FALSE(FitsLayout("<1234567<123=4567:123456789012<", Layout::Default16));
  EXPECT_FALSE(FitsLayout("<1234567<123=4567;123456789012<", Layout::Default12));
  EXPECT_FALSE(FitsLayout("<1234567<123=4567:12345678901A<", Layout::Default12));
  EXPECT_TRUE(FitsLayout(":123456789:123123456<;0000012345;", Layout::US));
  EXPECT_FALSE(FitsLayout(":123456789:12312345<;0000012345;", Layout::US));
  EXPECT_FALSE(FitsLayout(":123456789:;0000012345;", Layout::US));
}

TEST(Layout, PositionsStepByThePitchFromTheRightEnd) {
  EXPECT_DOUBLE_EQ(PositionRightEdge(6.0, kRightEndInch, 1), 6.0 - 0.3125);
  // Position 9 lies 1.0 inch further left than position 1, which is eight steps, so the pitch is
  // 0.125 inch.
  EXPECT_DOUBLE_EQ(PositionRightEdge(6.0, kRightEndInch, 9), 6.0 - 0.3125 - 1.0);
}

}  // namespace
}  // namespace cheques
