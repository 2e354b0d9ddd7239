/*
 * Checks the rtl rounding helpers. Round sends halves to the even neighbour, and Trunc cuts
 * towards zero. RoundRatio rounds an integer quotient exactly. Dots per inch convert to pels per
 * meter and back, and a value of 1e30, far outside int64_t, raises EInvalidOp.
 */
#include "rtl/rounding.h"

#include <gtest/gtest.h>

TEST(Rounding, RoundIsHalfToEvenAndTruncCutsTowardsZero) {
  struct Case { long double X; int64_t Round, Trunc; };
  for (const Case& C : {Case{0.5L, 0, 0}, Case{1.5L, 2, 1}, Case{2.5L, 2, 2}, Case{-0.5L, 0, 0},
                        Case{-1.5L, -2, -1}, Case{-2.7L, -3, -2}, Case{2.49L, 2, 2}}) {
    EXPECT_EQ(rtl::Round(C.X), C.Round) << double(C.X);
    EXPECT_EQ(rtl::Trunc(C.X), C.Trunc) << double(C.X);
  }
}

TEST(Rounding, RoundRatioIsExact) {
  EXPECT_EQ(rtl::RoundRatio(5, 2), 2);    // 2.5 -> 2
  EXPECT_EQ(rtl::RoundRatio(7, 2), 4);    // 3.5 -> 4
  EXPECT_EQ(rtl::RoundRatio(-5, 2), -2);  // -2.5 -> -2
  EXPECT_EQ(rtl::RoundRatio(-7, 2), -4);
  EXPECT_EQ(rtl::RoundRatio(10, 3), 3);
}

TEST(Rounding, ResolutionConversions) {
  EXPECT_EQ(rtl::DpiToPelsPerMeter(150), 5906);  // 5905.5 -> even
  EXPECT_EQ(rtl::DpiToPelsPerMeter(200), 7874);
  EXPECT_EQ(rtl::DpiToPelsPerMeter(300), 11811);
  // 300 dpi gives 11811 pels per meter, which is 299.9994 dpi, so the way back must round rather
  // than cut for every listed resolution to return unchanged.
  for (int Dpi : {72, 96, 150, 200, 240, 300, 600}) EXPECT_EQ(rtl::PelsPerMeterToDpi(rtl::DpiToPelsPerMeter(Dpi)), Dpi);
}

TEST(Rounding, HugeValuesAreInvalid) { EXPECT_THROW(rtl::Round(1e30L), rtl::EInvalidOp); }
