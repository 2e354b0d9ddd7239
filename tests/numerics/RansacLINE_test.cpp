/*
 * Checks a line held as coefficients A, B, C of A·x + B·y = C, and a RANSAC fitter over points
 * that each carry an inlier flag. The ABCLine tests build lines from two points or straight from
 * coefficients, then check the line's kind, slope and intercept, rounding, distances, nearest
 * points and clipping to a rectangle. The fitting tests add points, run Execute under each
 * selection method, and read BestLine, BestError, Inliers and the per-point flags. Tests that
 * depend on chance seed the shared generator with rtl::SetRandSeed right before Execute.
 */
#include "numerics/RansacLINE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/expect_message.h"
#include "rtl/sysutils.h"

namespace {

// Builds a line from raw coefficients without SetFrom2Points, so tests can reach degenerate lines
// such as (0, 0, 5) that two points never give.
TABCLine Line(double A, double B, double C) { return TABCLine{A, B, C}; }

// Compares exactly, so the expected coefficients must be exactly representable; the integer and
// halved values used here are.
void ExpectLine(const TABCLine& L, double A, double B, double C) {
  EXPECT_EQ(L.A, A);
  EXPECT_EQ(L.B, B);
  EXPECT_EQ(L.C, C);
}

}  // namespace

TEST(ABCLine, SetFrom2PointsAndKinds) {
  TABCLine L;
  // Both vertical and horizontal results come out with the nonzero coefficient scaled to 1: (3,
  // 5)–(3, 9) gives x = 3 as (1, 0, 3), not a multiple of it.
  L.SetFrom2Points(3, 5, 3, 9);
  ExpectLine(L, 1, 0, 3);
  EXPECT_EQ(L.LineType(), ltVertical);
  L.SetFrom2Points(Point(2, 4), Point(7, 4));
  ExpectLine(L, 0, 1, 4);
  EXPECT_EQ(L.LineType(), ltHorizontal);
  L.SetFrom2Points(TLineFittingPoint{0, 0}, TLineFittingPoint{4, 2});
  // The expected values follow A = y1 − y2 = −2, B = x2 − x1 = 4 and C = A·x1 + B·y1 = 0, that is
  // y = x / 2; oblique lines keep these unscaled coefficients.
  ExpectLine(L, -2, 4, 0);
  EXPECT_TRUE(L.IsOblique());
  L.SetFrom2Points(6, 6, 6, 6);  // equal points: the vertical through them
  ExpectLine(L, 1, 0, 6);
  // Coordinates whose products leave 32 bits.
  L.SetFrom2Points(100000, 0, 0, 100000);
  // A = B = −100000 and C = −100000 · 100000 = −1e10, far past the int32 range, so the products
  // must not be formed in 32 bits.
  ExpectLine(L, -100000, -100000, -1e10);

  // All-zero and all-NaN coefficients count as indeterminate, while (0, 0, 5) does not, yet its
  // LineType still reports ltIndeterminated: the two checks differ.
  EXPECT_TRUE(Line(0, 0, 0).IsIndeterminated());
  EXPECT_TRUE(Line(NAN, NAN, NAN).IsIndeterminated());
  EXPECT_FALSE(Line(0, 0, 5).IsIndeterminated());
  EXPECT_EQ(Line(0, 0, 5).LineType(), ltIndeterminated);
  L.Reset();
  ExpectLine(L, 0, 0, 0);
}

TEST(ABCLine, SlopeInterceptAndOffsets) {
  double m = 7, n = 7;
  // 2y = 6 gives intercept C / B = 3, and the slope −A / B = −0 / 2 is negative zero, which
  // signbit detects.
  Line(0, 2, 6).GetSlopeAndIntercept(m, n);
  EXPECT_EQ(m, 0.0);
  EXPECT_TRUE(std::signbit(m));
  EXPECT_EQ(n, 3.0);
  // −2x + 4y = 2 gives y = 0.5x + 0.5.
  Line(-2, 4, 2).GetSlopeAndIntercept(m, n);
  EXPECT_EQ(m, 0.5);
  EXPECT_EQ(n, 0.5);
  // A vertical line has no slope, so the call throws and MessageOf captures its text.
  EXPECT_EQ(MessageOf([] {
              double a, b;
              Line(1, 0, 3).GetSlopeAndIntercept(a, b);
            }),
            "Slope and intercept not calculable as line is not oblique");

  // The offset is C divided by the single nonzero coefficient: 6 / 2 = 3 for both kinds; oblique
  // and all-zero lines throw.
  EXPECT_EQ(Line(0, 2, 6).GetHorzOrVertOffset(), 3.0);
  EXPECT_EQ(Line(2, 0, 6).GetHorzOrVertOffset(), 3.0);
  EXPECT_THROW(Line(1, 1, 6).GetHorzOrVertOffset(), rtl::Exception);
  EXPECT_THROW(Line(0, 0, 6).GetHorzOrVertOffset(), rtl::Exception);

  const TABCLine D = Line(-2, 4, 0);  // y = x / 2
  // GetY rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4; GetX(3) = 2 · 3 = 6 exactly.
  EXPECT_EQ(D.GetY(5), 2);            // 2.5 to even
  EXPECT_EQ(D.GetY(7), 4);            // 3.5 to even
  EXPECT_EQ(D.GetX(3), 6);
}

TEST(ABCLine, DistancesAndNearestPoints) {
  const TABCLine D = Line(-2, 4, 0);  // y = x / 2
  // The distance is |−2·4 + 4·0 − 0| / √(4 + 16) = 8 / √20 ≈ 1.78885.
  EXPECT_NEAR(D.DistanceHortogonalFromPoint(4, 0), 8 / std::sqrt(20.0), 1e-12);
  EXPECT_NEAR(D.DistanceHortogonalFromPoint(Point(4, 0)), 1.78885, 1e-5);
  // y = 3 against a point at row 1 gives 2; on the next line, x = 3 against a point at column 0
  // gives 3.
  EXPECT_EQ(Line(0, 2, 6).DistanceHortogonalFromPoint(TLineFittingPoint{9, 1}), 2.0);
  EXPECT_EQ(Line(2, 0, 6).DistanceHortogonalFromPoint(0, 9), 3.0);

  // From (4, 0): the line is 2 rows away vertically and 4 columns horizontally.
  EXPECT_EQ(D.DistanceManhattanFromPoint(4, 0), 2.0);
  // y = 5 against a point at row 1 gives 4.
  EXPECT_EQ(Line(0, 1, 5).DistanceManhattanFromPoint(Point(0, 1)), 4.0);

  // Projecting (5, 0) onto the direction (2, 1) gives t = (10 + 0) / 5 = 2, foot (4, 2); for (0,
  // 5), t = 5 / 5 = 1, foot (2, 1).
  EXPECT_EQ(D.NearestHortogonalPoint(Point(5, 0)), Point(4, 2));  // foot at (4, 2)
  EXPECT_EQ(D.NearestHortogonalPoint(TLineFittingPoint{0, 5}), Point(2, 1));  // foot at (2, 1)
  // From (4, 0) the vertical move to (4, 2) costs 2 and the horizontal move to (0, 0) costs 4, so
  // the vertical one wins.
  EXPECT_EQ(D.NearestManhattanPoint(Point(4, 0)), Point(4, 2));   // vertical move is shorter
  EXPECT_EQ(D.NearestManhattanPoint(Point(0, 10)), Point(0, 0));    // 20 across, 10 down
  // The line y = 4x seen from (0, 8): down to (0, 0) costs 8, across to (2, 8) costs 2.
  EXPECT_EQ(Line(-4, 1, 0).NearestManhattanPoint(Point(0, 8)), Point(2, 8));  // 2 across, 8 down
  // On y = x from (0, 4) both moves cost 4; a tie picks the vertical move.
  EXPECT_EQ(Line(-1, 1, 0).NearestManhattanPoint(Point(0, 4)), Point(0, 0));  // a tie moves down
  // A horizontal line can only be reached vertically, and a vertical line (next test) only
  // horizontally.
  EXPECT_EQ(Line(0, 2, 6).NearestManhattanPoint(Point(8, 9)), Point(8, 3));
  EXPECT_EQ(Line(2, 0, 6).NearestManhattanPoint(Point(8, 9)), Point(3, 9));

  // (0, 0, 1) has no points. Each query throws with its own name; the rectangle query reports
  // "IntersectionPointsInRect".
  const TABCLine Undefined = Line(0, 0, 1);
  EXPECT_EQ(MessageOf([&] { Undefined.DistanceHortogonalFromPoint(0, 0); }),
            "DistanceHortogonalFromPoint: the line is undefined!");
  EXPECT_EQ(MessageOf([&] { Undefined.DistanceManhattanFromPoint(0, 0); }),
            "DistanceManhattanFromPoint: the line is undefined!");
  EXPECT_EQ(MessageOf([&] { Undefined.NearestHortogonalPoint(Point(0, 0)); }),
            "NearestHortogonalPoint: the line is undefined!");
  EXPECT_EQ(MessageOf([&] { Undefined.NearestManhattanPoint(Point(0, 0)); }),
            "NearestManhattanPoint: the line is undefined!");
  TPoint P1, P2;
  EXPECT_EQ(MessageOf([&] { Undefined.IntersectionPointInRect(Rect(0, 0, 5, 5), P1, P2); }),
            "IntersectionPointsInRect: the line is undefined!");
}

TEST(ABCLine, IntersectionPointInRect) {
  TABCLine Diagonal;
  // The diagonal crosses the top edge at (0, 0) and the bottom edge at (10, 10).
  Diagonal.SetFrom2Points(0, 0, 10, 10);
  TPoint P1, P2;
  EXPECT_TRUE(Diagonal.IntersectionPointInRect(Rect(0, 0, 10, 10), P1, P2));
  EXPECT_EQ(P1, Point(0, 0));    // top side
  EXPECT_EQ(P2, Point(10, 10));  // bottom side

  TABCLine Steep;
  // The line enters at x = 2 on row 0 and leaves at x = 2 + 10 / 5 = 4 on row 10.
  Steep.SetFrom2Points(2, 0, 4, 10);  // x = 2 + y / 5
  EXPECT_TRUE(Steep.IntersectionPointInRect(Rect(0, 0, 10, 10), P1, P2));
  EXPECT_EQ(P1, Point(2, 0));
  EXPECT_EQ(P2, Point(4, 10));

  // Lines that miss the rectangle leave both outputs as they were: oblique, and (mended)
  // horizontal and vertical ones too.
  for (const TABCLine& L : {Line(-1, 1, 30), Line(0, 1, 20), Line(1, 0, -3)}) {
    // The sentinels show the outputs are untouched when the line misses: y = x + 30, y = 20 and x
    // = −3 all lie outside 0..10.
    P1 = Point(-7, -7);
    P2 = Point(-8, -8);
    EXPECT_FALSE(L.IntersectionPointInRect(Rect(0, 0, 10, 10), P1, P2));
    EXPECT_EQ(P1, Point(-7, -7));
    EXPECT_EQ(P2, Point(-8, -8));
  }
  // A horizontal line yields its left and right edge points.
  EXPECT_TRUE(Line(0, 1, 4).IntersectionPointInRect(Rect(0, 0, 10, 10), P1, P2));
  EXPECT_EQ(P1, Point(0, 4));
  EXPECT_EQ(P2, Point(10, 4));
  // x = 10 lies on the rectangle's right edge and still counts as a crossing.
  EXPECT_TRUE(Line(1, 0, 10).IntersectionPointInRect(Rect(0, 0, 10, 10), P1, P2));  // on the edge
  EXPECT_EQ(P1, Point(10, 0));
  EXPECT_EQ(P2, Point(10, 10));

  // One crossing only (a corner touch): P1 filled and flagged, P2 untouched and not flagged.
  TABCLine Corner;
  // x + y = 20 meets the 0..10 square only at its corner (10, 10).
  Corner.SetFrom2Points(0, 20, 20, 0);  // x + y = 20 touches (10, 10)
  // The third field is the inlier flag. Opposite starting flags show the call sets both flags
  // itself rather than keeping them.
  TLineFittingPoint F1{-1, -1, false}, F2{-2, -2, true};
  EXPECT_TRUE(Corner.IntersectionPointInRect(Rect(0, 0, 10, 10), F1, F2));  // from two sides
  EXPECT_EQ(F1.x, 10);
  EXPECT_EQ(F2.y, 10);
  EXPECT_TRUE(F1.inlier && F2.inlier);
  TABCLine Away;
  Away.SetFrom2Points(0, 30, 30, 0);
  F1 = {-1, -1, true};
  F2 = {-2, -2, true};
  // On a miss both flags are cleared and the coordinates are kept.
  EXPECT_FALSE(Away.IntersectionPointInRect(Rect(0, 0, 10, 10), F1, F2));
  EXPECT_FALSE(F1.inlier || F2.inlier);
  EXPECT_EQ(F1.x, -1);
  EXPECT_EQ(F2.x, -2);
}

// ---- Fitting -------------------------------------------------------------------------------------

TEST(LineFitting, InliersErrorAndNormalForm) {
  // A fresh fitter starts with zero error and an all-zero line.
  TRansacLineFitting F;
  EXPECT_EQ(F.BestError, 0.0);
  ExpectLine(F.BestLine, 0, 0, 0);
  F.AddPoint(0, 0);
  F.AddPoint(Point(2, 1));
  // Distance from y = x / 2: |−8 + 20| / √20 = 12 / 4.47 ≈ 2.68. New points start as inliers, so
  // the count is 3 until SetInliers runs.
  F.AddPoint(4, 5);  // 2.68 from y = x / 2
  EXPECT_EQ(F.CountInliers(), 3);
  // SetInliers returns how many points fall within the threshold; 2.68 > 0.9 drops the third
  // point.
  EXPECT_EQ(F.SetInliers(Line(-2, 4, 0), 0.9), 2);
  EXPECT_FALSE(F.Points.Items(2).inlier);
  EXPECT_EQ(F.CountInliers(), 2);
  EXPECT_EQ(F.ErrorLine(Line(-2, 4, 0)), 0.0);
  // Signed distances of horizontal lines, squared: rows 0 and 1 from y = 3.
  F.SetInliers(Line(0, 1, 0), 1.0);
  EXPECT_NEAR(F.ErrorLine(Line(0, 1, 3)), std::sqrt((9 + 4) / 2.0), 1e-12);
  // An indeterminate line gives the sentinel 8.5e307; so does having no inliers, after the
  // threshold 0.5 around y = 100 clears every flag.
  EXPECT_EQ(F.ErrorLine(Line(0, 0, 0)), 8.5e307);
  F.SetInliers(Line(0, 1, 100), 0.5);
  EXPECT_EQ(F.ErrorLine(Line(0, 1, 3)), 8.5e307);

  TRThetaLine R;
  // The empty BestLine reads as vertical with offset 0.
  F.GetFitRThetaLine(R);  // nothing fitted yet
  EXPECT_EQ(R.v, 1);
  EXPECT_EQ(R.n, 0.0);
  // An oblique line yields v = 0, m = 0.5, n = 12 / 4 = 3, p = 0 and i_theta = −1.
  F.BestLine = Line(-2, 4, 12);  // y = x / 2 + 3
  F.GetFitRThetaLine(R);
  EXPECT_EQ(R.v, 0);
  EXPECT_EQ(R.m, 0.5);
  EXPECT_EQ(R.n, 3.0);
  EXPECT_EQ(R.p, 0);
  EXPECT_EQ(R.i_theta, -1);
  // 2x = 14 is vertical: v = 1, n = 7, and m is set to −1.
  F.BestLine = Line(2, 0, 14);
  F.GetFitRThetaLine(R);
  EXPECT_EQ(R.v, 1);
  EXPECT_EQ(R.n, 7.0);
  EXPECT_EQ(R.m, -1.0);

  TLineFitting Plain;
  // The base fitter's Execute is abstract and throws.
  EXPECT_THROW(Plain.Execute(), rtl::EAbstractError);
}

TEST(RansacLineFitting, Defaults) {
  TRansacLineFitting F;
  EXPECT_EQ(F.SelectionMethod, rsm_Random);
  EXPECT_EQ(F.RMSE_Max, 0.1);
  EXPECT_EQ(F.INLIERS_RATIO_Stop, 0.7);
  EXPECT_EQ(F.ITERATIONS_Stop, -1);
  EXPECT_EQ(F.Inliers, 0);
}

TEST(RansacLineFitting, TwoPointsEveryMakesOneFit) {
  TRansacLineFitting F;
  F.SelectionMethod = rsm_Every;
  F.AddPoint(1, 1);
  F.AddPoint(5, 3);
  // With two points, rsm_Every has one pair: A = 1 − 3 = −2, B = 5 − 1 = 4, C = −2 + 4 = 2.
  F.Execute();
  ExpectLine(F.BestLine, -2, 4, 2);
  EXPECT_EQ(F.Inliers, 2);
  EXPECT_EQ(F.BestError, 0.0);
}

TEST(RansacLineFitting, RefusesTooFewOrCoincidentPoints) {
  // Each method refuses one point and any number of coincident points, and BestError and BestLine
  // stay at their starting zeros.
  for (TRansacSelectionMethod Method : {rsm_Random, rsm_Every, rsm_Pseudorandom}) {
    TRansacLineFitting F;
    F.SelectionMethod = Method;
    F.AddPoint(3, 4);
    EXPECT_EQ(MessageOf([&] { F.Execute(); }), "TRansacLineFitting: invalid number of points to fit!");
    // Two or more points in one place give no line to lay through them (mended: the search for
    // a second point never ended; two equal points no longer give the vertical through them).
    F.AddPoint(3, 4);
    EXPECT_EQ(MessageOf([&] { F.Execute(); }), "TRansacLineFitting: invalid number of points to fit!");
    F.AddPoint(3, 4);
    EXPECT_EQ(MessageOf([&] { F.Execute(); }), "TRansacLineFitting: invalid number of points to fit!");
    EXPECT_EQ(F.BestError, 0.0);
    ExpectLine(F.BestLine, 0, 0, 0);
  }
}

TEST(RansacLineFitting, RefusesAnUnknownSelectionMethod) {
  TRansacLineFitting F;
  // 3 is outside the enum. BestError is already 1.7e308 when the method check throws, so
  // initialisation comes before dispatch.
  F.SelectionMethod = TRansacSelectionMethod(3);
  F.AddPoint(0, 0);
  F.AddPoint(1, 1);
  EXPECT_EQ(MessageOf([&] { F.Execute(); }), "Ransac selection method not valid!");
  EXPECT_EQ(F.BestError, 1.7e308);
  ExpectLine(F.BestLine, 0, 0, 0);
}

TEST(RansacLineFitting, CollinearPointsStopAfterTheFirstLine) {
  TRansacLineFitting F;
  for (int x = 0; x < 10; ++x) F.AddPoint(x, 3 * x + 1);
  // Random draws use the shared generator, so the seed must be set right before Execute.
  rtl::SetRandSeed(2024);
  F.Execute();
  const uint32_t RandSeedAfterFit = rtl::RandSeed();
  // One pair was drawn: the shared generator moved by exactly the draws of one iteration.
  rtl::SetRandSeed(2024);
  const int32_t m = rtl::Random(10);
  while (rtl::Random(10) == m) {
  }
  EXPECT_EQ(rtl::RandSeed(), RandSeedAfterFit);
  EXPECT_EQ(F.Inliers, 10);
  EXPECT_EQ(F.BestError, 0.0);
  double m2, n2;
  // The fitted line gives y = 3x + 1 exactly.
  F.BestLine.GetSlopeAndIntercept(m2, n2);
  EXPECT_EQ(m2, 3.0);
  EXPECT_EQ(n2, 1.0);
}

// y = 2 x + 3 for x = 0 .. 29, with every fourth point pushed far off the line.
TEST(RansacLineFitting, FindsALineAmongOutliersWithEveryMethod) {
  // There are 40 points, and those with x % 4 == 1 are placed on y = 100 − 7x: 10 outliers and 30
  // inliers on y = 2x + 3.
  for (TRansacSelectionMethod Method : {rsm_Random, rsm_Every, rsm_Pseudorandom}) {
    SCOPED_TRACE(Method);
    TRansacLineFitting F;
    F.SelectionMethod = Method;
    std::vector<bool> OnLine;
    for (int x = 0; x < 40; ++x) {
      const bool Outlier = x % 4 == 1;
      F.AddPoint(x, Outlier ? 100 - 7 * x : 2 * x + 3);
      OnLine.push_back(!Outlier);
    }
    rtl::SetRandSeed(77);
    F.Execute();
    double m, n;
    F.BestLine.GetSlopeAndIntercept(m, n);
    EXPECT_EQ(m, 2.0);
    EXPECT_EQ(n, 3.0);
    EXPECT_EQ(F.Inliers, 30);
    EXPECT_EQ(F.BestError, 0.0);
    // The flags after Execute must match which points lie on the true line, point by point.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(F.Points.Items(i).inlier, OnLine[size_t(i)]) << i;
  }
}

// The points are y = 37i mod 11. The same line under two different seeds shows rsm_Pseudorandom
// does not depend on the shared generator's state.
TEST(RansacLineFitting, PseudorandomRunsRepeat) {
  auto Fit = [] {
    TRansacLineFitting F;
    F.SelectionMethod = rsm_Pseudorandom;
    F.ITERATIONS_Stop = 3;
    for (int i = 0; i < 25; ++i) F.AddPoint(i, (i * 37) % 11);
    F.Execute();
    return F.BestLine;
  };
  rtl::SetRandSeed(1);
  const TABCLine A = Fit();
  rtl::SetRandSeed(999);
  const TABCLine B = Fit();
  ExpectLine(B, A.A, A.B, A.C);
}

// A second Execute must refit from every point, not keep the first result.
TEST(RansacLineFitting, ExecuteAgainAfterMorePoints) {
  TRansacLineFitting F;
  F.SelectionMethod = rsm_Every;
  F.AddPoint(0, 0);
  F.AddPoint(10, 0);
  F.Execute();
  ExpectLine(F.BestLine, 0, 1, 0);
  for (int y = 1; y < 6; ++y) F.AddPoint(4, y * 3);
  // x = 4 now holds 6 points and y = 0 holds 3, so the vertical x = 4 (1, 0, 4) wins with 6
  // inliers.
  F.AddPoint(4, 0);
  F.Execute();
  ExpectLine(F.BestLine, 1, 0, 4);
  EXPECT_EQ(F.Inliers, 6);
}
