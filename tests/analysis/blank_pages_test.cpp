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

// A uniform image has a one-bin histogram whose level is 127: above it all light, else all dark.
TEST(BlankPages, UniformImagesAndShares) {
  TDIB Light, Dark;
  Grey(Light, 8, 6, 200);
  Grey(Dark, 8, 6, 127);
  EXPECT_TRUE(Light.IsBlank(100, 0, 0));
  EXPECT_FALSE(Light.IsBlack(2, 0, 0));
  EXPECT_TRUE(Light.IsBlack(0, 0, 0));  // nothing required
  EXPECT_TRUE(Dark.IsBlack(100, 0, 0));
  EXPECT_FALSE(Dark.IsBlank(2, 0, 0));
  EXPECT_TRUE(Dark.IsBlank(0, 0, 0));
  // Round(48 x 1 / 100) = 0 dark pixels required, Round(48 x 1.05 / 100) = 1.
  EXPECT_TRUE(Light.IsBlack(1.0f, 0, 0));
  EXPECT_FALSE(Light.IsBlack(1.05f, 0, 0));

  // Formats whose histogram is empty count nothing: only a share rounding to 0 passes.
  TDIB Words;
  Words.New(4, 4, pf16bit, 300, 300);
  EXPECT_TRUE(Words.IsBlank(0, 0, 0));
  EXPECT_FALSE(Words.IsBlank(50, 0, 0));
}

TEST(BlankPages, MarginsInPixelsAndPercent) {
  struct Case {
    int32_t W, H, Skip;
    TRect Ink;
    bool Blank;
  };
  const std::vector<Case> Cases{
      // Margins of 300 and 100: a third of each side.
      {900, 300, 500, {0, 0, 299, 299}, true},
      {900, 300, 500, {300, 0, 300, 0}, true},
      {900, 300, 500, {300, 100, 300, 100}, false},
      {900, 300, 500, {599, 199, 599, 199}, false},
      {900, 300, 500, {600, 199, 899, 199}, true},
      // -10 per cent of 1000 x 500: columns 100 to 899, rows 50 to 449.
      {1000, 500, -10, {0, 0, 99, 499}, true},
      {1000, 500, -10, {0, 0, 999, 49}, true},
      {1000, 500, -10, {100, 50, 100, 50}, false},
      {1000, 500, -10, {899, 449, 899, 449}, false},
      {1000, 500, -10, {900, 450, 999, 499}, true},
      {1000, 500, 0, {0, 0, 0, 0}, false},
  };
  for (const Case& C : Cases) {
    TDIB D;
    Grey(D, C.W, C.H, 255, C.Ink);
    EXPECT_EQ(D.IsBlank(100, 0, C.Skip), C.Blank) << C.Skip << " ink at " << C.Ink.Left << "," << C.Ink.Top;
  }
  TDIB D;
  Grey(D, 3, 3, 255);
  EXPECT_THROW(D.IsBlank(100, 0, INT32_MIN), rtl::EIntOverflow);
  EXPECT_THROW(D.IsBlank(100, 0, -1000000000), rtl::EIntOverflow);
}

// The histogram counts a one-pixel area as the whole image; the test reads that one pixel.
TEST(BlankPages, OnePixelLeftInsideTheMargins) {
  TDIB D;
  Grey(D, 3, 3, 255, TRect{1, 1, 1, 1}, 0);
  EXPECT_FALSE(D.IsBlank(100, 0, 1));
  EXPECT_TRUE(D.IsBlack(100, 0, 1));
  Grey(D, 3, 3, 0, TRect{1, 1, 1, 1}, 255);
  EXPECT_TRUE(D.IsBlank(100, 0, 1));
}

// Elements of the opposite colour spoil the verdict only when wider and higher than the size.
TEST(BlankPages, ElementLimits) {
  struct Case {
    TRect Ink;
    int32_t Size;
    bool Blank;
  };
  const std::vector<Case> Cases{
      {{5, 5, 7, 14}, 3, true},    // 3 wide, however high
      {{5, 5, 8, 8}, 3, false},    // 4 by 4
      {{2, 10, 16, 10}, 3, true},  // a long thin rule
      {{5, 5, 8, 8}, 4, true},
      {{5, 5, 8, 8}, 0, true},     // no element test
      {{0, 0, 3, 3}, 3, false},    // at the corner, 8-connected
  };
  for (const Case& C : Cases) {
    TDIB D;
    Grey(D, 20, 20, 230, C.Ink, 20);
    EXPECT_EQ(D.IsBlank(90, C.Size, 0), C.Blank) << C.Size;
    // The binarised copy is the test's own.
    EXPECT_EQ(D.PixelFormat(), pf8bit);
    EXPECT_EQ(D.GetPixelValue(C.Ink.Left, C.Ink.Top), 20);
  }
  // Outside the margins an element counts for nothing.
  TDIB D;
  Grey(D, 30, 30, 230, TRect{0, 0, 5, 5}, 20);
  EXPECT_FALSE(D.IsBlank(90, 3, 0));
  EXPECT_TRUE(D.IsBlank(90, 3, 6));

  // IsBlack on a 1-bit image reads the image itself: white holes spoil it.
  TDIB Mask;
  BlackMask(Mask, 20, 20, {});
  for (int32_t Y = 2; Y < 6; ++Y)
    for (int32_t X = 2; X < 6; ++X) Mask.SetPixelValue(X, Y, Mask.GetWhiteValue());
  EXPECT_TRUE(Mask.IsBlack(90, 4, 0));
  EXPECT_FALSE(Mask.IsBlack(90, 3, 0));
  EXPECT_TRUE(Mask.IsBlank(4, 0, 0));  // 16 light pixels of Round(16) required
  EXPECT_FALSE(Mask.IsBlank(4.2f, 0, 0));
}
