#include <gtest/gtest.h>

#include "analysis_test_support.h"
#include "image/dibunit.h"

namespace {

// A 300 x 400 page with a black band on one side whose inner edge is Depth pixels deep and moves
// one pixel further in every Every pixels along the side (0: straight).
void MakeBand(TDIB& D, char Side, int Every, TPixelFormat Format = pf1bit) {
  const int W = 300, H = 400;
  D.New(W, H, Format, 100, 100);
  const int Black = Format == pf1bit ? 0 : 10, White = Format == pf1bit ? 1 : 240;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int Along = Side == 'L' || Side == 'R' ? Y : X;
      const int Depth = 20 + (Every ? Along / Every : 0);
      bool Dark = false;
      if (Side == 'L') Dark = X < Depth;
      if (Side == 'R') Dark = X >= W - Depth;
      if (Side == 'T') Dark = Y < Depth;
      if (Side == 'B') Dark = Y >= H - Depth;
      D.SetPixelValue(X, Y, Dark ? Black : White);
    }
  if (Format == pf8bit) D.FixGrayPalette();
}

TEST(FindSkewBlackBorder, StraightBandsAreUntilted) {
  for (char Side : {'L', 'R', 'T', 'B'}) {
    TDIB D;
    MakeBand(D, Side, 0);
    double Slope = 7, Intercept = 7;
    const double A = Side == 'L'   ? D.FindSkewBlackBorderLeft(5, false)
                     : Side == 'R' ? D.FindSkewBlackBorderRight(5, false)
                     : Side == 'T' ? D.FindSkewBlackBorderTop(5, false, &Slope, &Intercept, 50)
                                   : D.FindSkewBlackBorderBottom(5, false, &Slope, &Intercept, 50);
    EXPECT_DOUBLE_EQ(A, 0.0) << Side;
  }
}

TEST(FindSkewBlackBorder, OneColumnPerHundredRowsIsAboutAHalfDegree) {
  TDIB L, R, G;
  MakeBand(L, 'L', 100);
  EXPECT_NEAR(L.FindSkewBlackBorderLeft(5, false), 0.57, 0.1);
  EXPECT_NEAR(L.FindSkewBlackBorderLeft(5, true), 0.57, 0.1);
  MakeBand(G, 'L', 100, pf8bit);
  EXPECT_NEAR(G.FindSkewBlackBorderLeft(5, false), 0.57, 0.1);
  // On the right the band grows inward as it goes down: the edge moves left.
  MakeBand(R, 'R', 100);
  EXPECT_NEAR(R.FindSkewBlackBorderRight(5, false), -0.57, 0.1);
}

// White specks of 2 x 3 pixels in three rows of every four inside the band cut its runs short;
// HasWhiteNoise fills them before the runs are taken. Without it the cut runs all end on one
// column: a vertical line, angle 0.
TEST(FindSkewBlackBorder, WhiteSpecksInTheBandAreFilled) {
  TDIB D;
  MakeBand(D, 'L', 100);
  for (int Y = 0; Y < 400; Y += 4)
    for (int X = 9; X < 11; ++X)
      for (int K = 0; K < 3; ++K) D.SetPixelValue(X, Y + K, 1);
  EXPECT_NEAR(D.FindSkewBlackBorderLeft(5, true), 0.57, 0.1);
  EXPECT_DOUBLE_EQ(D.FindSkewBlackBorderLeft(5, false), 0.0);
}

TEST(FindSkewBlackBorder, TopAndBottomGiveTheLineAndItsAcceptance) {
  TDIB T;
  MakeBand(T, 'T', 100);
  double Slope = 0, Intercept = 0;
  EXPECT_NEAR(T.FindSkewBlackBorderTop(5, false, &Slope, &Intercept, 50), -0.57, 0.1);
  EXPECT_NEAR(Slope, 0.01, 0.002);
  // Every column on the line is more than the width allows: never accepted.
  Slope = Intercept = 7;
  EXPECT_DOUBLE_EQ(T.FindSkewBlackBorderTop(5, false, &Slope, &Intercept, 100), 0.0);
  EXPECT_DOUBLE_EQ(Slope, 0.0);
  EXPECT_DOUBLE_EQ(Intercept, 0.0);
  EXPECT_NEAR(T.FindSkewBlackBorderTop(5, false, nullptr, nullptr, 50), -0.57, 0.1);
}

TEST(FindSkewBlackBorder, NoAngleMeansNoStrip) {
  TDIB D;
  MakeBand(D, 'T', 100);
  double Slope = 7, Intercept = 7;
  EXPECT_DOUBLE_EQ(D.FindSkewBlackBorderLeft(0, false), 0.0);
  EXPECT_DOUBLE_EQ(D.FindSkewBlackBorderRight(0, false), 0.0);
  EXPECT_DOUBLE_EQ(D.FindSkewBlackBorderTop(0, false, &Slope, &Intercept, 0), 0.0);
  EXPECT_DOUBLE_EQ(D.FindSkewBlackBorderBottom(0, false, &Slope, &Intercept, 0), 0.0);
  EXPECT_EQ(Slope, 7);  // the early way out writes nothing
  EXPECT_EQ(Intercept, 7);
}

}  // namespace
