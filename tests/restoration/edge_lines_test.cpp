/*
 * Tests the edge-line helpers: where two lines meet, where a line crosses an image's top and
 * bottom rows, signed angles between lines, trimming a list to its strongest lines, and lines made
 * from Hough cells. Every line is built by Line from its raw fields, so each expected point can be
 * checked by hand.
 */
#include "restoration/edge_lines.h"

#include <gtest/gtest.h>

#include "image/dibunit.h"

namespace {

// Sets the fields directly; the expected points show lObl read as y = a·x + b, lVert as x = b and
// lHorz as y = b.
TEdgeLine Line(TLineOrient O, double a, double b, int32_t Count = 0) {
  TEdgeLine L;
  L.Orient = O;
  L.a = a;
  L.b = b;
  L.Count = Count;
  return L;
}

TEST(EdgeLines, IntersectWith) {
  TPoint P{-1, -1};
  // x = 10 on y = 0.5·x + 2 gives y = 7; swapping the operands must give the same point.
  EXPECT_TRUE(Line(lVert, 0, 10).IntersectWith(Line(lObl, 0.5, 2), P));
  EXPECT_EQ(P, (TPoint{10, 7}));
  EXPECT_TRUE(Line(lObl, 0.5, 2).IntersectWith(Line(lVert, 0, 10), P));
  EXPECT_EQ(P, (TPoint{10, 7}));
  EXPECT_TRUE(Line(lHorz, 0, 4.5).IntersectWith(Line(lVert, 0, 2.5), P));
  EXPECT_EQ(P, (TPoint{2, 4}));  // both rounded half to even
  EXPECT_TRUE(Line(lHorz, 0, 6).IntersectWith(Line(lObl, 2, 0), P));
  EXPECT_EQ(P, (TPoint{3, 6}));
  EXPECT_TRUE(Line(lObl, 1, 0).IntersectWith(Line(lObl, -1, 10), P));
  EXPECT_EQ(P, (TPoint{5, 5}));
  // Parallel lines and a division by zero leave P alone.
  P = TPoint{-1, -1};
  EXPECT_FALSE(Line(lObl, 0.5, 2).IntersectWith(Line(lObl, 0.5, 9), P));
  EXPECT_FALSE(Line(lHorz, 0, 1).IntersectWith(Line(lHorz, 0, 9), P));
  EXPECT_FALSE(Line(lVert, 0, 1).IntersectWith(Line(lVert, 0, 9), P));
  // An oblique line of slope 0 runs parallel to a horizontal one.
  EXPECT_FALSE(Line(lHorz, 0, 1).IntersectWith(Line(lObl, 0, 9), P));
  EXPECT_FALSE(Line(lObl, 1e-300, 0).IntersectWith(Line(lHorz, 0, 1e10), P));
  EXPECT_EQ(P, (TPoint{-1, -1}));
}

TEST(EdgeLines, IntersectTopAndBottomRows) {
  TDIB D;
  D.New(20, 11, pf8bit, 100, 100);
  TPoint P;
  // y = 2x − 4 meets row 0 at x = 2 and the last row, 10 of an 11-row image, at x = 7.
  const TEdgeLine L = Line(lObl, 2, -4);
  EXPECT_TRUE(L.IntersectTop(D, P));
  EXPECT_EQ(P, (TPoint{2, 0}));
  EXPECT_TRUE(L.IntersectBottom(D, P));
  EXPECT_EQ(P, (TPoint{7, 10}));
  // A horizontal line gives no single crossing with the top row.
  EXPECT_FALSE(Line(lHorz, 0, 3).IntersectTop(D, P));
}

TEST(EdgeLines, Angles) {
  EXPECT_EQ(EdgeLineAngle(Line(lVert, 0, 1), Line(lVert, 0, 5)), 0);
  EXPECT_EQ(EdgeLineAngle(Line(lHorz, 0, 1), Line(lHorz, 0, 5)), 0);
  EXPECT_EQ(EdgeLineAngle(Line(lVert, 0, 1), Line(lHorz, 0, 5)), 90);
  EXPECT_EQ(EdgeLineAngle(Line(lObl, 1, 0), Line(lObl, 0, 3)), 45);
  // The angle is signed, so swapping the lines flips 45 to −45.
  EXPECT_EQ(EdgeLineAngle(Line(lObl, 0, 3), Line(lObl, 1, 0)), -45);
  EXPECT_EQ(EdgeLineAngle(Line(lVert, 0, 1), Line(lObl, 1, 0)), 45);
  EXPECT_EQ(EdgeLineAngle(Line(lHorz, 0, 1), Line(lObl, 1, 0)), -45);
  // Perpendicular oblique lines: a right angle, not a division by zero.
  EXPECT_EQ(EdgeLineAngle(Line(lObl, 1, 0), Line(lObl, -1, 0)), 90);
}

TEST(EdgeLines, Lists) {
  TEdgeLineList List;
  for (int32_t c : {5, 3, 3, 9}) AddEdgeLine(List, lObl, c, 0.5, c);
  // Trimming drops the weakest but keeps order: counts 5, 3, 3, 9 to three leave 5, 3, 9, then to
  // two 5, 9.
  KeepStrongestEdgeLines(List, 3);
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0]->Count, 5);
  EXPECT_EQ(List[1]->Count, 3);
  EXPECT_EQ(List[1]->b, 3);
  KeepStrongestEdgeLines(List, 2);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0]->Count, 5);
  EXPECT_EQ(List[1]->Count, 9);
  EXPECT_EQ(List[1]->a, 0.5);
  TEdgeLine Copy;
  Copy.Assign(*List[1]);
  EXPECT_EQ(Copy.Orient, lObl);
  EXPECT_EQ(Copy.Count, 9);
  ClearEdgeLineList(List);
  EXPECT_TRUE(List.empty());
}

TEST(EdgeLines, HoughCells) {
  // Angle 0 gives a vertical line and 90 a horizontal one; at 45 with distance 10 the line is y =
  // −x + 10·√2.
  const TEdgeLine V = HoughCellLine(0, 7), H = HoughCellLine(90, -3), O = HoughCellLine(45, 10);
  EXPECT_EQ(V.Orient, lVert);
  EXPECT_EQ(V.b, 7);
  EXPECT_EQ(H.Orient, lHorz);
  EXPECT_EQ(H.b, -3);
  EXPECT_EQ(O.Orient, lObl);
  EXPECT_NEAR(O.a, -1.0, 1e-12);
  EXPECT_NEAR(O.b, 10 * std::sqrt(2.0), 1e-9);
}

}  // namespace
