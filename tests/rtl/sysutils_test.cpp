/*
 * Checks sysutils conversions: integers with surrounding blanks, floats that follow the
 * process-wide decimal separator, TStringList line splitting, and the linear congruential Random
 * with its seed.
 */
#include "rtl/sysutils.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

TEST(SysUtils, IntegerConversions) {
  EXPECT_EQ(rtl::StrToInt(" -42 "), -42);
  EXPECT_THROW(rtl::StrToInt("4x"), rtl::EConvertError);
  // Digits alone are not enough, because 3000000000 lies outside the accepted range.
  EXPECT_THROW(rtl::StrToInt("3000000000"), rtl::EConvertError);
  try {
    rtl::StrToInt("");
  } catch (const rtl::EConvertError& E) {
    EXPECT_STREQ(E.what(), "'' is not a valid integer value");
  }
}

TEST(SysUtils, FloatTextFollowsTheDecimalSeparator) {
  EXPECT_EQ(rtl::FloatToStr(0.25L), "0.25");
  EXPECT_EQ(rtl::FloatToStr(1e20L), "1E20");
  EXPECT_EQ(rtl::FloatToStr(1.5e-5L), "1.5E-5");
  EXPECT_EQ(rtl::FloatToStr(0.0001L), "0.0001");
  // The separator is shared state, so it is set back to '.' at 139 for the code that runs later.
  rtl::SetDecimalSeparator(',');
  EXPECT_EQ(rtl::FloatToStr(2.5L), "2,5");
  EXPECT_EQ(rtl::StrToFloat("2,5"), 2.5L);
  EXPECT_THROW(rtl::StrToFloat("2.5"), rtl::EConvertError);
  rtl::SetDecimalSeparator('.');
  EXPECT_EQ(rtl::StrToFloat("2.5"), 2.5L);
}

TEST(StringList, LineEnds) {
  rtl::TStringList L;
  // CR LF, LF and a lone CR each end a line, and Text rejoins all lines with CR LF, the last one
  // included.
  L.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(L.Count(), 4);
  EXPECT_EQ(L.Strings(3), "d");
  EXPECT_EQ(L.Text(), "a\r\nb\r\nc\r\nd\r\n");
  L.SetText("a\n\nb\r\n");
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Strings(1), "");
  EXPECT_THROW(L.Strings(3), rtl::EListError);
}

TEST(Random, LinearCongruentialSequence) {
  rtl::SetRandSeed(0);
  // Seed 0 steps to 0 * 134775813 + 1 = 1 before use, and 1 * 100 >> 32 is 0.
  EXPECT_EQ(rtl::Random(100), 0);  // seed 1: 1 * 100 >> 32
  EXPECT_EQ(rtl::RandSeed(), 1u);
  rtl::Random(10);
  EXPECT_EQ(rtl::RandSeed(), 134775814u);
  rtl::SetRandSeed(0xFFFFFFFFu);
  rtl::Random(1);
  // The step wraps modulo 2^32.
  EXPECT_EQ(rtl::RandSeed(), uint32_t(0xFFFFFFFFull * 134775813ull + 1ull));
  rtl::SetRandSeed(12345);
  const double F = rtl::RandomFloat();
  EXPECT_GE(F, 0.0);
  EXPECT_LT(F, 1.0);
}
