/*
 * Checks the line type, which holds either y = m x + n (v = 0) or the vertical line x = n (v = 1),
 * together with index fields and a wiped state. The tests build lines from points, an angle,
 * coefficients and other lines, then evaluate them, measure distances and angles, cross them with
 * lines and rectangles, test perpendicularity, shift them and format them as text. The two helpers
 * set m, n and v directly and leave the other fields as constructed.
 */
#include "numerics/RThetaLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

TRThetaLine Oblique(double m, double n) {
  TRThetaLine L;
  L.m = m;
  L.n = n;
  L.v = 0;
  return L;
}

TRThetaLine Vertical(double n) {
  TRThetaLine L;
  L.m = 0;
  L.n = n;
  L.v = 1;
  return L;
}

}  // namespace

TEST(RThetaLine, WipedStateAndCopies) {
  TRThetaLine L = Oblique(2, 3);
  L.p = 9;
  L.i_theta = 4;
  TRThetaLine C;
  L.CopyTo(C);
  EXPECT_EQ(C.i_theta, 4);
  C.Wipe();
  EXPECT_TRUE(C.IsWipe());
  EXPECT_EQ(C.p, 0);
  // Wiping sets p to 0, every index to −1 and both m and n to −1.
  EXPECT_EQ(C.i_theta, -1);
  EXPECT_EQ(C.j_r, -1);
  EXPECT_EQ(C.i_class, -1);
  EXPECT_EQ(C.m, -1.0);
  EXPECT_EQ(C.n, -1.0);
  // CopyFrom restores every field from L, including p and m.
  C.CopyFrom(L);
  EXPECT_EQ(C.p, 9);
  EXPECT_EQ(C.m, 2.0);
}

TEST(RThetaLine, ConstructionFromPoints) {
  TRThetaLine L;
  L.GetFrom2Points(Point(0, 0), Point(10, 10));
  EXPECT_EQ(L.v, 0);
  EXPECT_EQ(L.m, 1.0);
  EXPECT_EQ(L.n, 0.0);
  // The integer-point version sets p to −1.
  EXPECT_EQ(L.p, -1);
  L.GetFrom2Points(Point(5, 0), Point(5, 9));
  EXPECT_EQ(L.v, 1);
  EXPECT_EQ(L.n, 5.0);
  EXPECT_EQ(L.m, 0.0);
  L.GetFrom2PointsD(TPointD{5, 0}, TPointD{5, 9});
  EXPECT_EQ(L.v, 1);
  // The double-point version marks a vertical line with m = −1 and p = 0, where the integer
  // version gives m = 0.
  EXPECT_EQ(L.m, -1.0);
  EXPECT_EQ(L.p, 0);
  // Zeros that the formulas give as -0.0 are stored as +0.0.
  L.GetFrom2PointsD(TPointD{0, 3}, TPointD{4, 3});
  EXPECT_FALSE(std::signbit(L.m));
  EXPECT_EQ(L.n, 3.0);
  L.GetFrom2Points(Point(1, 1), Point(2, 2));
  EXPECT_EQ(L.n, 0.0);
  EXPECT_FALSE(std::signbit(L.n));
  L.GetFrom2PointsD(TPointD{0, 1}, TPointD{4, 3});
  EXPECT_EQ(L.m, 0.5);
  // Through (0, 1) and (4, 3): slope 2 / 4 = 0.5, and n = 1 at x = 0.
  EXPECT_EQ(L.n, 1.0);
}

TEST(RThetaLine, ConstructionFromAngleCoefficientsAndOtherLines) {
  TRThetaLine L;
  L.GetFromPointAndSkew(Point(2, 3), 45);
  EXPECT_EQ(L.v, 0);
  EXPECT_NEAR(L.m, 1.0, 1e-15);
  EXPECT_NEAR(L.n, 1.0, 1e-15);
  // An angle of −90 degrees gives a vertical line through the point's x.
  L.GetFromPointAndSkew(Point(2, 3), -90);
  EXPECT_EQ(L.v, 1);
  EXPECT_EQ(L.n, 2.0);

  // A y + B x + C = 0.
  L.GetFromABC(2, -4, 6);  // y = 2 x - 3
  EXPECT_EQ(L.v, 0);
  EXPECT_EQ(L.m, 2.0);
  EXPECT_EQ(L.n, -3.0);
  // With A = 0 the line is 2 x − 8 = 0, so the vertical line x = 4.
  L.GetFromABC(0, 2, -8);
  EXPECT_EQ(L.v, 1);
  EXPECT_EQ(L.n, 4.0);
  // No line at all (mended: was the division 0 / 0).
  L.GetFromABC(0, 0, 5);
  EXPECT_TRUE(L.IsWipe());

  for (const TRThetaLine& Original : {Oblique(0.5, -2), Vertical(7), Oblique(0, 4)}) {
    double A, B, C;
    // GetABC followed by GetFromABC must give back the same kind of line with the same n, and the
    // same m when the line is not vertical.
    Original.GetABC(A, B, C);
    TRThetaLine Back;
    Back.GetFromABC(A, B, C);
    EXPECT_EQ(Back.v, Original.v);
    EXPECT_EQ(Back.n, Original.n);
    if (Original.v == 0) {
      EXPECT_EQ(Back.m, Original.m);
    }
  }
  double A, B, C;
  // A wiped line gives all three coefficients as 0.
  TRThetaLine().GetABC(A, B, C);
  EXPECT_EQ(A, 0.0);
  EXPECT_EQ(B, 0.0);
  EXPECT_EQ(C, 0.0);

  L.GetParToPoint(Oblique(2, 1), Point(3, 1));
  // Parallel to y = 2 x + 1 through (3, 1): n = 1 − 2 × 3 = −5.
  EXPECT_EQ(L.m, 2.0);
  EXPECT_EQ(L.n, -5.0);
  L.GetParToPoint(Vertical(1), Point(3, 1));
  EXPECT_EQ(L.v, 1);
  EXPECT_EQ(L.n, 3.0);

  L.GetPerpToPoint(Oblique(2, 1), 4, 0);
  EXPECT_EQ(L.v, 0);
  // The perpendicular slope is −1 / 2, and through (4, 0) that gives n = 0 + 0.5 × 4 = 2.
  EXPECT_EQ(L.m, -0.5);
  EXPECT_EQ(L.n, 2.0);
  L.GetPerpToPointD(Vertical(1), 4.5, 6.5);
  EXPECT_EQ(L.v, 0);
  // Perpendicular to a vertical line is the horizontal line through the point's y.
  EXPECT_EQ(L.m, 0.0);
  EXPECT_EQ(L.n, 6.5);
  L.GetPerpToPoint(Oblique(0, 1), 4, 6);
  EXPECT_EQ(L.v, 1);
  EXPECT_EQ(L.n, 4.0);
  // Perpendicular to a horizontal line is vertical through the point's x, and the theta index is
  // reset to −1.
  EXPECT_EQ(L.i_theta, -1);
}

TEST(RThetaLine, EvaluationAndDistances) {
  // 99999 is returned when no single y (or x) exists: for a vertical line, or for a horizontal
  // line in GetX.
  EXPECT_EQ(Vertical(4).GetY(10), 99999);
  EXPECT_EQ(Vertical(4.5).GetX(10), 4);  // half to even
  EXPECT_EQ(Oblique(0, 3).GetX(10), 99999);
  // 0.5 × 5 = 2.5 rounds half to even, giving 2; GetX(3) = 3 / 0.5 = 6.
  EXPECT_EQ(Oblique(0.5, 0).GetY(5), 2);
  EXPECT_EQ(Oblique(0.5, 0).GetX(3), 6);

  EXPECT_EQ(Vertical(4).Distance(Point(1, 9)), 3.0);
  // |m x − y + n| / √(1 + m²) = |0 − 2| / √2 = √2.
  EXPECT_NEAR(Oblique(1, 0).Distance(0, 2), std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(Oblique(1, 0).Distance(TPointD{0.5, 0}), 0.5 / std::sqrt(2.0), 1e-15);

  EXPECT_NEAR(Oblique(1, 0).GetAngWith(Oblique(0, 5)), std::numbers::pi / 4, 1e-15);
  EXPECT_EQ(Oblique(1, 0).GetAngWith(Oblique(-1, 5)), std::numbers::pi / 2);
  // Angles are between 0 and π / 2: equal slopes give 0, and slopes 1 and −1 give π / 2.
  EXPECT_EQ(Oblique(1, 0).GetAngWith(Oblique(1, 5)), 0.0);
}

TEST(RThetaLine, IntersectLines) {
  TPoint P;
  // y = x and y = −x + 10 meet at (5, 5); crossing lines return a distance of 0.
  EXPECT_EQ(Oblique(1, 0).Intersect(Oblique(-1, 10), P), 0.0);
  EXPECT_EQ(P, Point(5, 5));
  EXPECT_NEAR(Oblique(1, 0).Intersect(Oblique(1, 2), P), 2 / std::sqrt(2.0), 1e-15);
  // Parallel lines return the distance between them, 2 / √2, and set the point to (−1, −1).
  EXPECT_EQ(P, Point(-1, -1));
  // Equal r indices measure the distance in r steps; equal theta indices make lines parallel.
  TRThetaLine A = Oblique(1, 0), B = Oblique(1, 2);
  A.j_r = 7;
  B.j_r = 3;
  EXPECT_EQ(A.Distance(B), 4.0);
  A = Oblique(1, 0);
  B = Oblique(1.01, 2);
  A.i_theta = B.i_theta = 12;
  // The slopes differ, but the equal theta indices make the lines count as parallel, so the
  // distance is returned.
  EXPECT_NEAR(A.Intersect(B, P), 2 / std::sqrt(2.0), 1e-15);
  // Two lines y = -x - 1 (all four numbers -1) are parallel too (mended: was 0 / 0).
  EXPECT_EQ(Oblique(-1, -1).Intersect(Oblique(-1, -1), P), 0.0);
  EXPECT_EQ(P, Point(-1, -1));

  EXPECT_EQ(Vertical(4).Intersect(Oblique(2, 1), P), 0.0);
  // x = 4 on y = 2 x + 1 gives y = 9, whichever of the two lines is the receiver.
  EXPECT_EQ(P, Point(4, 9));
  EXPECT_EQ(Oblique(2, 1).Intersect(Vertical(4), P), 0.0);
  EXPECT_EQ(P, Point(4, 9));
  // Two vertical lines are parallel; their distance is |4 − 1|.
  EXPECT_EQ(Vertical(4).Intersect(Vertical(1), P), 3.0);
  EXPECT_EQ(P, Point(-1, -1));
  EXPECT_EQ(TRThetaLine().Distance(Oblique(2, 5)), 6.0);  // a wiped line: |n - R.n|
}

TEST(RThetaLine, IntersectRectangles) {
  TPoint P1, P2;
  Oblique(0.5, 2).Intersect(Rect(0, 0, 10, 10), P1, P2);
  // y = 0.5 x + 2 meets the right side at y = 7 and the left side at y = 2; this version fills P1
  // from the right side before the left.
  EXPECT_EQ(P1, Point(10, 7));  // right side
  EXPECT_EQ(P2, Point(0, 2));   // left side
  Oblique(1, 0).Intersect(Rect(0, 0, 10, 10), P1, P2);
  EXPECT_EQ(P1, Point(0, 0));  // top
  EXPECT_EQ(P2, Point(0, 0));  // the last of right, bottom and left
  Oblique(1, 50).Intersect(Rect(0, 0, 10, 10), P1, P2);
  // A line missing the rectangle gives (−1000, −1000) for both points.
  EXPECT_EQ(P1, Point(-1000, -1000));
  EXPECT_EQ(P2, Point(-1000, -1000));
  // Sides parallel to the line have no crossing, also when R holds (-1, -1).
  Oblique(0, 0).Intersect(Rect(-5, -5, 5, 5), P1, P2);
  EXPECT_EQ(P1, Point(5, 0));
  EXPECT_EQ(P2, Point(-5, 0));

  const TPoint TL = Point(0, 0), BR = Point(10, 10);
  Oblique(0.5, 2).Intersect(TL, BR, P1, P2);
  // This version orders the points the other way: the left crossing first, then the right.
  EXPECT_EQ(P1, Point(0, 2));
  EXPECT_EQ(P2, Point(10, 7));
  Oblique(-2, 14).Intersect(TL, BR, P1, P2);  // left misses; top (7, 0), right misses, bottom (2, 10)
  EXPECT_EQ(P1, Point(7, 0));
  EXPECT_EQ(P2, Point(2, 10));
  Oblique(0, 4).Intersect(TL, BR, P1, P2);
  // A horizontal line gives its left crossing in both points.
  EXPECT_EQ(P1, Point(0, 4));
  EXPECT_EQ(P2, Point(0, 4));
  Vertical(3).Intersect(TL, BR, P1, P2);
  EXPECT_EQ(P1, Point(3, 0));
  EXPECT_EQ(P2, Point(3, 10));
  Vertical(30).Intersect(Point(5, 0), BR, P1, P2);
  // A missing crossing is marked one column left of and one row above the top-left corner: (5 − 1,
  // 0 − 1).
  EXPECT_EQ(P1, Point(4, -1));
  EXPECT_EQ(P2, Point(4, -1));
  // No column lies left of the lowest Integer to mark a missing crossing.
  EXPECT_THROW(Oblique(0.5, 2).Intersect(Point(INT32_MIN, INT32_MIN), BR, P1, P2), rtl::EIntOverflow);
  EXPECT_EQ(P1, Point(4, -1));
  Oblique(0.5, 2).Intersect(Point(INT32_MIN + 1, INT32_MIN), Point(INT32_MAX, INT32_MAX), P1, P2);
  // The left crossing is at y = 0.5 × (INT32_MIN + 1) + 2 = −1073741821.5, which rounds half to
  // even to −1073741822, equal to INT32_MIN / 2 + 2.
  EXPECT_EQ(P1, Point(INT32_MIN + 1, INT32_MIN / 2 + 2));
}

TEST(RThetaLine, IsPerpTo) {
  EXPECT_TRUE(Oblique(1, 0).IsPerpTo(Oblique(-1, 3), 0.01));
  EXPECT_FALSE(Oblique(1, 0).IsPerpTo(Oblique(1, 0), 0.01));
  // A vertical line and a slope of 0.005 are within the 0.01 tolerance of a right angle.
  EXPECT_TRUE(Vertical(2).IsPerpTo(Oblique(0.005, 3), 0.01));
  EXPECT_FALSE(Oblique(0.5, 3).IsPerpTo(Vertical(2), 0.01));
  EXPECT_TRUE(Oblique(0, 3).IsPerpTo(Oblique(1e6, 0), 0.01));  // |atan| = 1.5707..
  EXPECT_TRUE(Oblique(1e6, 0).IsPerpTo(Oblique(0, 3), 0.01));
  // A wiped line is never perpendicular, even with a tolerance of 10.
  EXPECT_FALSE(TRThetaLine().IsPerpTo(Oblique(-1, 3), 10));
  EXPECT_TRUE(Oblique(NAN, 0).IsPerpTo(Oblique(2, 3), 0.01));  // a NaN compares as True
}

TEST(RThetaLine, Scift) {
  TRThetaLine L = Oblique(0, 2);
  L.Scift(3);
  EXPECT_EQ(L.n, 5.0);
  L = Vertical(4);
  L.Scift(-3);  // horizontal and vertical lines always move towards larger n
  EXPECT_EQ(L.n, 7.0);
  L.Scift(0);
  // A shift of 0 changes nothing.
  EXPECT_EQ(L.n, 7.0);
  // y = x moved by sqrt(2) towards larger x is y = x - 2; the other way y = x + 2.
  L = Oblique(1, 0);
  L.Scift(std::sqrt(2.0L));
  // For an oblique line n changes by d × √(1 + m²) = √2 × √2 = 2, subtracted for a rising line and
  // added for a falling one, as the m = −1 case shows.
  EXPECT_NEAR(L.n, -2.0, 1e-12);
  L = Oblique(1, 0);
  L.Scift(-std::sqrt(2.0L));
  EXPECT_NEAR(L.n, 2.0, 1e-12);
  L = Oblique(-1, 0);
  L.Scift(std::sqrt(2.0L));
  EXPECT_NEAR(L.n, 2.0, 1e-12);
}

TEST(RThetaLine, ToString) {
  TRThetaLine L = Oblique(0.5, -2);
  L.i_theta = 3;
  // Values are printed with five decimals, and indices still at −1 are left out.
  EXPECT_EQ(L.ToString(), " m:0.50000 n:-2.00000 i_theta:3");
  EXPECT_EQ(TRThetaLine().ToString(), " Wipe Line ");
  L = Vertical(12.25);
  L.j_r = 0;
  L.i_class = 8;
  // A vertical line prints as "perp" followed by n only.
  EXPECT_EQ(L.ToString(), " perp n:12.25000 j_r:0 i_class:8");
  rtl::SetDecimalSeparator(',');
  // The output keeps '.' when the shared separator is a comma, and −0.000001 prints without its
  // minus sign.
  EXPECT_EQ(Oblique(-0.000001, 1234.5).ToString(), " m:0.00000 n:1234.50000");
  rtl::SetDecimalSeparator('.');
  // A NaN slope prints as "?".
  EXPECT_EQ(Oblique(NAN, 1).ToString(), " m:? n:1.00000");
}
