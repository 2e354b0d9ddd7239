/*
 * Checks the plane drawing primitives on tiny planes whose values can be worked by hand:
 * fractional box coverage with clipping, discs added and removed within zero and one, ink
 * multiplying the paper, and where text and strokes leave ink.
 */
#include "raster.h"

#include <gtest/gtest.h>

namespace cheques {
namespace {

TEST(Raster, BoxCoverageIsTheCoveredFraction) {
  Plane P(3, 2);
  AddBox(P, {0.5, 0.25, 2.0, 1.0});
  // The box spans x 0.5 to 2.0 and y 0.25 to 1.0, so pixel (0, 0) is covered half across and three
  // quarters down: 0.375.
  EXPECT_FLOAT_EQ(P.At(0, 0), 0.5f * 0.75f);
  EXPECT_FLOAT_EQ(P.At(1, 0), 0.75f);
  EXPECT_FLOAT_EQ(P.At(2, 0), 0.0f);
  EXPECT_FLOAT_EQ(P.At(0, 1), 0.0f);
  // Clipped at the plane's edges.
  AddBox(P, {-5, -5, 50, 50}, 0.5f);
  // The first box's right and bottom edges fall on pixel boundaries and left (2, 1) at zero, so
  // only the clipped box's 0.5 is here.
  EXPECT_FLOAT_EQ(P.At(2, 1), 0.5f);
}

TEST(Raster, DiscsAddAndRemoveWithinZeroAndOne) {
  Plane P(20, 20);
  AddDisc(P, 10, 10, 5, 1);
  EXPECT_FLOAT_EQ(P.At(10, 10), 1.0f);
  EXPECT_FLOAT_EQ(P.At(0, 0), 0.0f);
  double Sum = 0;
  for (float v : P.V) Sum += v;
  EXPECT_NEAR(Sum, 3.14159 * 25, 2.0);
  AddDisc(P, 10, 10, 2, -1);
  EXPECT_FLOAT_EQ(P.At(10, 10), 0.0f);
  EXPECT_FLOAT_EQ(P.At(10, 14), 1.0f);
}

TEST(Raster, InkMultipliesThePaper) {
  Page Pg(2, 1, 100, {1.0f, 0.5f, 1.0f});
  Plane C(2, 1);
  C.At(0, 0) = 1;
  C.At(1, 0) = 0.5f;
  Ink(Pg, C, {0.0f, 0.0f, 0.5f});
  EXPECT_FLOAT_EQ(Pg.R.At(0, 0), 0.0f);
  // The values fit paper times (1 - coverage times (1 - ink)): here 0.5 times (1 - 0.5) gives
  // 0.25.
  EXPECT_FLOAT_EQ(Pg.G.At(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(Pg.B.At(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(Pg.B.At(1, 0), 0.75f);
}

TEST(Raster, TextAndStrokesLeaveInkWhereDrawn) {
  Plane P(60, 20);
  AddText(P, "HI", 0, 0, 14);
  EXPECT_FLOAT_EQ(P.At(0, 0), 1.0f);   // H's left stem
  EXPECT_FLOAT_EQ(P.At(4, 2), 0.0f);   // between H's stems
  EXPECT_DOUBLE_EQ(TextWidth("HI", 14), 24.0);
  Plane S(20, 20);
  StrokePolyline(S, {{2, 10}, {18, 10}}, 1.0);
  EXPECT_FLOAT_EQ(S.At(10, 9), 1.0f);
  EXPECT_FLOAT_EQ(S.At(10, 5), 0.0f);
}

}  // namespace
}  // namespace cheques
