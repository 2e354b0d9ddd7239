#include <gtest/gtest.h>

#include <cmath>

#include "analysis/messages.h"
#include "analysis_test_support.h"
#include "image/dibunit.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// Dark bars 2 rows high every 10 rows across a light page, turned by Degrees (positive: they
// descend to the right); 1-, 8- or 24-bit.
void MakeBars(TDIB& D, TPixelFormat Format, double Degrees, int W = 200, int H = 120) {
  D.New(W, H, Format, 100, 100);
  const double T = std::tan(Degrees * Pi / 180);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const double V = Y - X * T;
      const bool Dark = X >= 10 && X < W - 10 && V >= 10 && V < H - 10 && std::fmod(V + 1000, 10.0) < 2;
      if (Format == pf1bit) D.SetPixelValue(X, Y, Dark ? 0 : 1);
      else if (Format == pf8bit) D.SetPixelValue(X, Y, Dark ? 20 : 230);
      else D.SetPixelValue(X, Y, Dark ? 0x101010 : 0xF0F0F0);
    }
  if (Format == pf8bit) D.FixGrayPalette();
}

const TRect AllOf{0, 0, 100000, 100000};

TEST(DetectSkewNew, StraightBarsAreLevelInEveryFormat) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    TDIB D;
    MakeBars(D, F, 0);
    EXPECT_NEAR(D.DetectSkewNew(5, AllOf, 0), 0.0, 1e-12) << F;
  }
}

TEST(DetectSkewNew, FindsAKnownTilt) {
  // Bars descending to the right are a negative skew, as DetectSkew reports it.
  for (double Deg : {2.0, -3.0}) {
    TDIB D;
    MakeBars(D, pf1bit, Deg, 300, 160);
    EXPECT_NEAR(D.DetectSkewNew(5, AllOf, 0.1), -Deg, 0.35) << Deg;
  }
}

TEST(DetectSkewNew, AreaOutsideFallsBackToTheWholeImage) {
  TDIB D;
  MakeBars(D, pf1bit, 2);
  EXPECT_DOUBLE_EQ(D.DetectSkewNew(5, TRect{500, 500, 600, 600}, 0.1), D.DetectSkewNew(5, AllOf, 0.1));
}

// Mended: nothing voted answers 0, not MaxAngle; a 4-bit image casts no votes.
TEST(DetectSkewNew, NoVotesAnswerZero) {
  TDIB Blank;
  Blank.New(40, 30, pf1bit, 100, 100);
  Blank.BlankAll();
  EXPECT_DOUBLE_EQ(Blank.DetectSkewNew(5, AllOf, 0), 0.0);
  TDIB Four;
  Four.New(40, 30, pf4bit, 100, 100);
  EXPECT_DOUBLE_EQ(Four.DetectSkewNew(5, AllOf, 0), 0.0);
}

// Mended: MaxAngle above 90 counts as 90 (no votes outside the accumulator); no angle at all
// is refused with a message instead of a division trap.
TEST(DetectSkewNew, AngleRangeIsBoundedAndMustHoldAnAngle) {
  TDIB D;
  MakeBars(D, pf1bit, 0, 60, 40);
  EXPECT_DOUBLE_EQ(D.DetectSkewNew(120, AllOf, 10), D.DetectSkewNew(90, AllOf, 10));
  for (auto [Max, Acc] : {std::pair{0, 0.1}, {-5, 0.1}, {1, 4.5}}) {
    ExpectHalvenmoric([&] { D.DetectSkewNew(Max, AllOf, Acc); }, msgNoSkewAngles);
  }
}

}  // namespace
