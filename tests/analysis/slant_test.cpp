#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "analysis_test_support.h"
#include "image/dibunit.h"

namespace {

// Strokes 4 pixels wide and 40 high every 20 columns, leaning Lean columns per row to the right
// (the top further right than the bottom).
void MakeStrokes(TDIB& D, double Lean, int W = 120, int H = 60) {
  D.New(W, H, pf1bit, 100, 100);
  D.BlankAll();
  for (int Y = 10; Y < 50; ++Y)
    for (int S = 20; S + 4 < W - 20; S += 20) {
      const int X0 = S + int(std::lround((50 - Y) * Lean));
      for (int X = X0; X < X0 + 4; ++X) D.SetPixelValue(X, Y, 0);
    }
}

TEST(ChainCodesCount, CountsContourContinuations) {
  // A 3 x 3 black square: the contour is its ring; the middle pixel is eroded away no more.
  TDIB D;
  Make1(D, {".....", ".###.", ".###.", ".###.", "....."});
  int32_t R0 = -1, R45 = -1, R90 = -1, R135 = -1;
  D.ChainCodesCount(R0, R45, R90, R135);
  // Ring pixels in rows 1..3, columns 1..3 except the centre. Left neighbour on the ring:
  // (2,1),(3,1),(2,3),(3,3) = 4. Lower-left: (2,1),(3,2)?(2,3) yes -> (2,1)->(1,2) yes,
  // (3,1)->(2,2) no, (3,2)->(2,3) yes = 2. Up: (1,2),(1,3),(3,2),(3,3) = 4. Upper-left:
  // (2,3)->(1,2) yes, (3,2)->(2,1) yes, (3,3)->(2,2) no = 2.
  EXPECT_EQ(R0, 4);
  EXPECT_EQ(R45, 2);
  EXPECT_EQ(R90, 4);
  EXPECT_EQ(R135, 2);
}

TEST(EvaluateSlant, UprightIsZeroAndLeaningRightIsNegative) {
  TDIB Up, Lean;
  MakeStrokes(Up, 0);
  MakeStrokes(Lean, 0.5);
  EXPECT_DOUBLE_EQ(Up.EvaluateSlant(Up.ImageRect(), 3), 0.0);
  const double One = Lean.EvaluateSlant(Lean.ImageRect(), 1);
  EXPECT_LT(One, -5.0);
  EXPECT_GT(One, -45.0);
  EXPECT_DOUBLE_EQ(Lean.EvaluateSlant(TRect{0, 5, 119, 5}, 4), 0.0);
  EXPECT_DOUBLE_EQ(Lean.EvaluateSlant(Lean.ImageRect(), 0), One);
}

// Where the ink of row Y starts.
int FirstInk(const TDIB& D, int Y) { return D.FindBlackLeftPixel(Y); }

TEST(CorrectLocalSlant, StraightensLeaningStrokes) {
  TDIB D;
  MakeStrokes(D, 0.5);
  const int Before = FirstInk(D, 12) - FirstInk(D, 47);
  D.CorrectLocalSlant(3);
  const int After = FirstInk(D, 12) - FirstInk(D, 47);
  EXPECT_GT(Before, 15);
  EXPECT_LT(After, Before / 2);
  EXPECT_GE(After, -2);
}

// Mended: the image takes the whole shear the strokes need, not the last round's part of it.
// A single reading of EvaluateSlant, and the offset of the strokes between rows 12 and 47.
TEST(CorrectLocalSlant, StraightensWholeLeansEitherWay) {
  for (const double Degrees : {10.0, 15.0, 20.0, -10.0, -15.0, -20.0}) {
    SCOPED_TRACE(Degrees);
    TDIB D;
    MakeStrokes(D, std::tan(Degrees * 3.14159265358979323846 / 180));
    const int32_t Ink = D.CountBlackPixels(D.ImageRect());
    D.CorrectLocalSlant(5);
    EXPECT_NEAR(D.EvaluateSlant(D.ImageRect(), 1), 0.0, 3.0);
    EXPECT_LE(std::abs(FirstInk(D, 12) - FirstInk(D, 47)), 1);
    EXPECT_NEAR(D.CountBlackPixels(D.ImageRect()), Ink, Ink / 50);
  }
}

TEST(CorrectLocalSlant, UprightStrokesStayAndNarrowImagesAreRefused) {
  TDIB D;
  MakeStrokes(D, 0);
  std::unique_ptr<TDIB> Copy = D.Duplicate();
  D.CorrectLocalSlant(2);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 120; ++X) ASSERT_EQ(D.GetPixelValue(X, Y), Copy->GetPixelValue(X, Y));
  // Mended: one column has no left neighbour to count into.
  TDIB Narrow;
  Make1(Narrow, {"#", "#", "."});
  ExpectHalvenmoric([&] { Narrow.CorrectLocalSlant(1); }, msgSlantNeedsTwoColumns);
  EXPECT_EQ(Narrow.GetPixelValue(0, 0), 0);
}

TEST(CountEdgePixels, RingOfASquareAndSinglePixels) {
  TDIB D;
  D.New(14, 14, pf1bit, 100, 100);
  D.BlankAll();
  for (int Y = 2; Y < 12; ++Y)
    for (int X = 2; X < 12; ++X) D.SetPixelValue(X, Y, 0);
  const TRect Sq{2, 2, 11, 11};
  EXPECT_EQ(D.CountEdgePixels(Sq, -1), 36);
  EXPECT_DOUBLE_EQ(D.CountEdgePixelsPercentage(Sq), 45.0);
  EXPECT_EQ(D.CountEdgePixels(D.ImageRect(), -1), 36);
  EXPECT_EQ(D.CountEdgePixels(TRect{0, 0, 1, 1}, -1), 0);
  TDIB P;
  Make1(P, {"...", ".#.", "..."});
  EXPECT_EQ(P.CountEdgePixels(P.ImageRect(), -1), 1);
}

// The same picture with black at index 1: the contour is the pixels erosion takes away, shown
// as the black value, so the counts and the slant do not follow the palette's order.
TEST(EvaluateSlant, PaletteOrderDoesNotMatter) {
  for (const double Lean : {0.0, 0.3, -0.5}) {
    SCOPED_TRACE(Lean);
    TDIB A;
    MakeStrokes(A, Lean, 300, 200);
    std::unique_ptr<TDIB> B = A.Duplicate();
    B->InvertPaletteAnPixels();
    ASSERT_EQ(B->GetBlackValue(), 1);
    int32_t RA[4], RB[4];
    A.ChainCodesCount(RA[0], RA[1], RA[2], RA[3]);
    B->ChainCodesCount(RB[0], RB[1], RB[2], RB[3]);
    EXPECT_EQ(std::vector<int32_t>(RB, RB + 4), std::vector<int32_t>(RA, RA + 4));
    EXPECT_GT(RA[2], 0);
    const TRect Area{0, 0, 299, 199};
    EXPECT_DOUBLE_EQ(B->EvaluateSlant(Area, 1), A.EvaluateSlant(Area, 1));
    EXPECT_NEAR(B->EvaluateSlant(Area, 5), A.EvaluateSlant(Area, 5), 0.5);
    A.CorrectLocalSlant(3);
    B->CorrectLocalSlant(3);
    for (int Y = 0; Y < 200; ++Y)
      for (int X = 0; X < 300; ++X)
        ASSERT_EQ(B->GetPixelValue(X, Y) == 1, A.GetPixelValue(X, Y) == 0) << X << "," << Y;
  }
}

}  // namespace
