/*
 * Tests the chk helpers, which raise rtl::EIntOverflow where plain integer arithmetic would wrap
 * or narrowing would lose bits.
 */
#include "rtl/checked.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Checked, OverflowRaisesInsteadOfWrapping) {
  EXPECT_EQ(chk::add(2, 3), 5);
  EXPECT_THROW(chk::add(INT32_MAX, 1), rtl::EIntOverflow);
  EXPECT_THROW(chk::sub(INT32_MIN, 1), rtl::EIntOverflow);
  // 65536 x 65536 is 2 to the 32, beyond any 32-bit result.
  EXPECT_THROW(chk::mul(65536, 65536), rtl::EIntOverflow);
  EXPECT_THROW(chk::sub(0u, 1u), rtl::EIntOverflow);
  EXPECT_THROW(chk::narrow<int32_t>(int64_t(1) << 31), rtl::EIntOverflow);
  EXPECT_EQ(chk::narrow<uint8_t>(255), 255);
}

TEST(Checked, LastIndexOfEmptyCountOverflows) {
  // last(n) is n - 1 as an unsigned value, so a count of 0 has no last index.
  EXPECT_EQ(chk::last(640), 639u);
  EXPECT_THROW(chk::last(0), rtl::EIntOverflow);
  try {
    chk::last(0);
  } catch (const rtl::Exception& E) {
    EXPECT_STREQ(E.what(), "Integer overflow");
  }
}

TEST(Checked, CheckedU32Arithmetic) {
  chk::CheckedU32 W = 10;
  EXPECT_EQ(uint32_t(W - 1u), 9u);
  // A CheckedU32 raises rather than going below zero.
  EXPECT_THROW(chk::CheckedU32(0) - 1u, rtl::EIntOverflow);
}
