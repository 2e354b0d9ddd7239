/*
 * Checks the rectangle helpers against hand-worked expectations: overlap percentages, touching and
 * span tests, small routines, kernel presets, paper sizes, the platform intersect and union calls,
 * and the 64-bit rectangle. Each test builds plain literal rectangles and compares results
 * directly, so the tests share no state and may run in any order.
 */
#include "image/rect_helpers.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

// The expected percentages fit inclusive areas measured against the smaller rectangle: in the
// second case columns 8 and 9 over rows 0 to 9 make 20 of the first rectangle's 100 pixels, while
// a shared single column counts as empty.
TEST(RectHelpers, OverlapPercentUsesTheExclusiveEmptinessRule) {
  struct Case { TRect A, B; double Want; };
  for (const Case& C : {
           Case{{0, 0, 9, 9}, {5, 5, 14, 14}, 25.0},
           Case{{0, 0, 9, 9}, {8, 0, 19, 9}, 20.0},
           Case{{0, 0, 9, 9}, {9, 0, 19, 9}, 0.0},     // one shared column
           Case{{0, 0, 9, 9}, {0, 0, 9, 9}, 100.0},
           Case{{3, 3, 3, 9}, {3, 3, 3, 9}, 0.0},      // one pixel wide, even with itself
           Case{{2, 2, 3, 3}, {0, 0, 9, 9}, 100.0},
           Case{{0, 0, 9, 9}, {20, 20, 30, 30}, 0.0},
       }) {
    EXPECT_DOUBLE_EQ(RectOverlapPercent(C.A, C.B), C.Want);
    // Swapping the arguments must give the same percentage.
    EXPECT_DOUBLE_EQ(RectOverlapPercent(C.B, C.A), C.Want);
  }
}

TEST(RectHelpers, SpansAndTouching) {
  // The two rectangles share only the corner point (9, 9), which still counts as touching.
  EXPECT_TRUE(RectsTouch({0, 0, 9, 9}, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsTouch({0, 0, 9, 9}, {10, 0, 20, 9}));
  // Spans ending and starting at 5 overlap, so span ends count as inclusive.
  EXPECT_TRUE(HorzSpansOverlap({0, 0, 5, 0}, {5, 0, 8, 0}));
  EXPECT_FALSE(HorzSpansOverlap({0, 0, 4, 0}, {5, 0, 8, 0}));
  EXPECT_TRUE(VertSpansOverlap({0, 0, 0, 10}, {0, 2, 0, 3}));
}

TEST(RectHelpers, SmallRoutines) {
  EXPECT_TRUE(RectInRect({1, 1, 5, 5}, {1, 1, 5, 5}));
  EXPECT_FALSE(RectInRect({5, 5, 4, 8}, {0, 0, 100, 100}));
  EXPECT_EQ(RectCenterX({3, 0, 8, 0}), 5);
  // The expected 6 fits Left + (Right - Left) / 2 truncated toward zero: 8 + (-5) / 2 = 8 - 2.
  EXPECT_EQ(RectCenterX({8, 0, 3, 0}), 6);
  EXPECT_FALSE(IsRectWide({0, 0, 4, 4}));
  EXPECT_TRUE(IsRectWide({0, 0, 5, 4}));
  TRect U;
  // The all-zero rectangle is not skipped here: the union stretches out to the origin.
  UnionRects({5, 5, 9, 9}, {0, 0, 0, 0}, U);
  EXPECT_EQ(U, (TRect{0, 0, 9, 9}));
  EXPECT_TRUE(IsNullRect({0, 0, 0, 0}));
  EXPECT_EQ(PointDistanceSquared({1, 2}, {4, 6}), 25);
  // The x difference of 4000000000 does not fit 32 bits, so an overflow is expected rather than a
  // wrapped value.
  EXPECT_THROW(PointDistanceSquared({-2000000000, 0}, {2000000000, 0}), rtl::EIntOverflow);
}

TEST(RectHelpers, KernelsAndPresets) {
  TKernel K;
  CreateKernel(K, 3, 3, 3);
  EXPECT_EQ(K.Values[0], (std::vector<double>{-1, 0, 1}));
  EXPECT_EQ(K.Values[1], (std::vector<double>{-2, 0, 2}));
  EXPECT_EQ(K.Values[2], (std::vector<double>{-1, 0, 1}));
  CreateKernel(K, 3, 3, 1);
  EXPECT_EQ(K.Values[0], (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(K.Values[2], (std::vector<double>{-1, -2, -1}));
  CreateKernel(K, 5, 4, 7);
  EXPECT_EQ(K.Width, 5);
  // An unknown preset leaves Width lists of Height zeros each.
  for (const auto& Col : K.Values) EXPECT_EQ(Col, std::vector<double>(4, 0.0));
  SetKernel3x3(K, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(K.Values[1][2], 6);
  FreeKernel(K);
  EXPECT_TRUE(K.Values.empty());
  EXPECT_EQ(K.Width, 0);
  // Freeing an already freed kernel must not throw.
  FreeKernel(K);
  // A preset needs 3 by 3: a smaller kernel is refused, not written past.
  EXPECT_THROW(CreateKernel(K, 2, 3, 1), EHalvenmoricException);
  EXPECT_THROW(CreateKernel(K, 3, 1, 6), EHalvenmoricException);
  EXPECT_NO_THROW(CreateKernel(K, 1, 1, 0));
}

TEST(RectHelpers, PaperFormats) {
  double W = -1, H = -1;
  EXPECT_TRUE(FindPaperFormat("letter", W, H));
  EXPECT_EQ(W, 8.5);
  EXPECT_EQ(H, 11.0);
  EXPECT_TRUE(FindPaperFormat("a4", W, H));
  EXPECT_EQ(W, 8.27);
  W = H = -1;
  EXPECT_FALSE(FindPaperFormat("B5", W, H));
  // Lookup ignores letter case but not surrounding spaces; a failed lookup leaves W and H as they
  // were.
  EXPECT_FALSE(FindPaperFormat(" A4", W, H));
  EXPECT_EQ(W, -1);
}

TEST(RectHelpers, PlatformRoutinesTreatRightAndBottomAsExclusive) {
  EXPECT_TRUE(IsRectEmpty({3, 3, 3, 9}));   // one pixel wide
  EXPECT_TRUE(IsRectEmpty({3, 3, 9, 3}));   // one pixel high
  EXPECT_TRUE(IsRectEmpty({5, 0, 4, 9}));
  EXPECT_FALSE(IsRectEmpty({3, 3, 4, 4}));

  struct Case { TRect A, B, Inter, Union; };
  for (const Case& C : {
           Case{{0, 0, 9, 9}, {5, 5, 14, 14}, {5, 5, 9, 9}, {0, 0, 14, 14}},
           Case{{0, 0, 9, 9}, {9, 0, 19, 9}, {}, {0, 0, 19, 9}},             // share a column
           Case{{0, 0, 9, 9}, {20, 20, 30, 30}, {}, {0, 0, 30, 30}},
           Case{{0, 0, 9, 9}, {50, 50, 50, 60}, {}, {0, 0, 9, 9}},           // B empty: ignored
           Case{{7, 7, 7, 7}, {2, 2, 4, 5}, {}, {2, 2, 4, 5}},               // A empty: ignored
           Case{{7, 7, 7, 7}, {1, 1, 1, 9}, {}, {}},                         // both empty
       }) {
    // Both outputs start nonzero, so a failed call is seen to clear them to all zeros.
    TRect I{1, 1, 1, 1}, U{1, 1, 1, 1};
    EXPECT_EQ(IntersectRect(I, C.A, C.B), !IsNullRect(C.Inter));
    EXPECT_EQ(I, C.Inter);
    EXPECT_EQ(UnionRect(U, C.A, C.B), !IsNullRect(C.Union));
    EXPECT_EQ(U, C.Union);
    EXPECT_TRUE(UnionRect(U, C.B, C.A) == !IsNullRect(C.Union) && U == C.Union);
  }
}

TEST(RectHelpers, Rect64KeepsExtentsAndNeighboursOfAny32BitRectangle) {
  const TRect64 All(TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  // Width counts both ends: INT32_MAX - INT32_MIN + 1 = 2^32.
  EXPECT_EQ(All.Width(), int64_t(1) << 32);
  // An inverted rectangle gives a negative width: INT32_MIN - INT32_MAX + 1 = 2 - 2^32.
  EXPECT_EQ(TRect64(TRect{INT32_MAX, 0, INT32_MIN, 0}).Width(), 2 - (int64_t(1) << 32));
  const TRect64 Grown = All.Grown(1, 2);
  EXPECT_EQ(Grown.Left, int64_t(INT32_MIN) - 1);
  EXPECT_EQ(Grown.Bottom, int64_t(INT32_MAX) + 2);
  // Clipping meets the bounds; a rectangle beyond them stays empty.
  const TRect64 Image{0, 0, 9, 4};
  EXPECT_EQ(Grown.ClippedTo(Image).Narrow(), (TRect{0, 0, 9, 4}));
  const TRect64 Beyond = TRect64(TRect{20, 1, 30, 2}).ClippedTo(Image);
  EXPECT_LT(Beyond.Right, Beyond.Left);
  EXPECT_EQ(Grown.ClippedTo(Int32Plane).Narrow(), (TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  // The grown rectangle lies past 32 bits, so narrowing it back must throw.
  EXPECT_THROW(Grown.Narrow(), rtl::EIntOverflow);
}
