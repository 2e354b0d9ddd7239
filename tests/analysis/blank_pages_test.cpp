#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_test_support.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

namespace {

// A W x H 1-bit mask as the blob-list filter makes it: black but for White pixels.
void BlackMask(TDIB& D, int32_t W, int32_t H, const std::vector<TPoint>& White) {
  D.New(W, H, pf1bit, 0, 0);
  D.BlackAll();
  for (const TPoint& P : White) D.SetPixelValue(P.X, P.Y, D.GetWhiteValue());
}

// An 8-bit grey image of Value with a Dark rectangle of value Ink.
void Grey(TDIB& D, int32_t W, int32_t H, uint8_t Value, const TRect& Dark = TRect{-1, -1, -2, -2},
          uint8_t Ink = 0) {
  D.New(W, H, pf8bit, 300, 300);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X)
      D.SetPixelValue(X, Y, X >= Dark.Left && X <= Dark.Right && Y >= Dark.Top && Y <= Dark.Bottom ? Ink : Value);
}

}  // namespace

// True exactly when at least Round(0.99 x W x H) pixels are black.
TEST(BlankPages, IsBlackContractOfTheBlobListFilter) {
  struct Case {
    int32_t W, H;
    std::vector<TPoint> White;
    bool Black;
  };
  const std::vector<Case> Cases{
      {10, 10, {}, true},
      {10, 10, {{3, 4}}, true},                 // 99 of Round(99)
      {10, 10, {{3, 4}, {9, 9}}, false},        // 98
      {10, 15, {{0, 0}, {9, 14}}, true},        // 148 of Round(148.5) = 148
      {10, 15, {{0, 0}, {9, 14}, {5, 5}}, false},
      {1, 1, {}, true},
      {1, 1, {{0, 0}}, false},
      {3, 1, {{1, 0}}, false},                  // Round(2.97) = 3
  };
  for (const Case& C : Cases) {
    TDIB D;
    BlackMask(D, C.W, C.H, C.White);
    EXPECT_EQ(D.IsBlack(99.0f, 0, 0), C.Black) << C.W << "x" << C.H << " with " << C.White.size();
  }
  TDIB White;
  White.New(7, 5, pf1bit, 0, 0);
  White.BlankAll();
  EXPECT_FALSE(White.IsBlack(99.0f, 0, 0));
}
