#include <gtest/gtest.h>

#include <cmath>

#include "expect_message.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "pattern_images.h"

using namespace fixtures;

TEST(InkExtent, FindsBlackPixelsAndInkRows) {
  auto D = FlatImage(12, 8, pf8bit, 255);
  EXPECT_EQ(D->FindBlackTopLine(), -1);
  EXPECT_EQ(D->FindBlackBottomLine(), -1);
  EXPECT_EQ(D->FindBlackLeftPixel(3), -1);
  EXPECT_EQ(D->FindBlackRightPixel(3), -1);
  D->SetPixelValue(0, 3, 0);
  D->SetPixelValue(7, 3, 0);
  D->SetPixelValue(5, 2, 128);  // grey: ink for the row search, not black
  D->SetPixelValue(11, 6, 200);
  EXPECT_EQ(D->FindBlackLeftPixel(3), 0);
  EXPECT_EQ(D->FindBlackRightPixel(3), 7);
  EXPECT_EQ(D->FindBlackLeftPixel(2), -1);
  EXPECT_EQ(D->FindBlackTopLine(), 2);
  EXPECT_EQ(D->FindBlackBottomLine(), 6);
  for (int32_t Row : {-1, 8}) {
    ExpectHalvenmoric([&] { D->FindBlackLeftPixel(Row); }, msgInvalidRow);
    ExpectHalvenmoric([&] { D->FindBlackRightPixel(Row); }, msgInvalidRow);
  }
  // A 1-bit image with the default palette: index 0 black, 1 white.
  auto M = FlatImage(9, 3, pf1bit, 1);
  M->SetPixelValue(0, 1, 0);
  EXPECT_EQ(M->FindBlackRightPixel(1), 0);
  EXPECT_EQ(M->FindBlackTopLine(), 1);
}

TEST(InkExtent, CountsBlackRuns) {
  auto D = FlatImage(10, 10, pf8bit, 255);
  for (int i = 2; i < 10; ++i) D->SetPixelValue(i, i, 0);  // diagonal to the corner
  D->SetPixelValue(9, 0, 0);
  struct Case {
    int X, Y, DX, DY, Want;
  };
  for (const Case& C : {Case{2, 2, 1, 1, 8}, Case{9, 9, -1, -1, 8}, Case{5, 5, 1, 1, 5}, Case{9, 0, 1, 0, 1},
                        Case{9, 0, 0, -1, 1}, Case{0, 0, 1, 0, 0}, Case{2, 2, 1, 0, 1}})
    EXPECT_EQ(D->CountBlackPixelsLine(C.X, C.Y, C.DX, C.DY), C.Want) << C.X << "," << C.Y;
  ExpectHalvenmoric([&] { D->CountBlackPixelsLine(2, 2, 0, 0); }, msgZeroLineStep);
  ExpectHalvenmoric([&] { D->CountBlackPixelsLine(0, 0, 0, 0); }, msgZeroLineStep);
  ExpectHalvenmoric([&] { D->CountBlackPixelsLine(10, 0, 1, 0); }, msgStartOutside);
  ExpectHalvenmoric([&] { D->CountBlackPixelsLine(0, -1, 1, 0); }, msgStartOutside);
}

namespace {

// An 8-bit white image of W x 10 with one black pixel at column Ink(y) on rows Top .. Bottom.
template <class F>
std::unique_ptr<TDIB> Slanted(int32_t W, int32_t Top, int32_t Bottom, F Ink) {
  auto D = FlatImage(W, 10, pf8bit, 255);
  for (int32_t y = Top; y <= Bottom; ++y) D->SetPixelValue(Ink(y), y, 0);
  return D;
}

}  // namespace

TEST(Shear, StraightensSlantedInk) {
  auto D = Slanted(20, 0, 9, [](int32_t y) { return 2 + y; });
  D->Shear();
  // xTop = 4 (row 2), xBottom = 9 (row 7): slope -5 / 9, every row moves Round(slope (y - 5)).
  for (int32_t y = 0; y < 10; ++y) {
    const int32_t Delta = int32_t(std::nearbyint(-5.0 / 9.0 * (y - 5)));
    EXPECT_EQ(D->FindBlackLeftPixel(y), 2 + y + Delta) << y;
    EXPECT_EQ(D->FindBlackRightPixel(y), 2 + y + Delta) << y;
  }
  // The vacated pixels are white.
  EXPECT_EQ(D->GetPixelValue(0, 0), 255);
}

TEST(Shear, NeedsInkOnSixRows) {
  auto Five = Slanted(20, 2, 6, [](int32_t y) { return y; });
  Five->Shear();
  for (int32_t y = 2; y <= 6; ++y) EXPECT_EQ(Five->FindBlackLeftPixel(y), y);
  auto Six = Slanted(20, 2, 7, [](int32_t y) { return y; });
  Six->Shear();
  EXPECT_NE(Six->FindBlackLeftPixel(2), 2);
  // A vertical bar: slope 0.
  auto Bar = Slanted(20, 0, 9, [](int32_t) { return 6; });
  Bar->Shear();
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(Bar->FindBlackLeftPixel(y), 6);
}

TEST(Shear, ClearsPaddingAndHandlesLongShifts) {
  // 1-bit, default palette (0 black): padding bits set to 1 become 0.
  auto White = FlatImage(10, 6, pf1bit, 1);
  White->ScanLine(0)[1] = 0xFF;
  White->Shear();
  EXPECT_EQ(White->ScanLine(0)[1], 0xC0);
  // Ink on rows 0 .. 5 of a 60-row image, from the far right to the far left: slope 19 / 5 moves
  // the inked rows about 100 pixels, further than the row is long, and they become white.
  auto D = FlatImage(20, 60, pf8bit, 255);
  for (int32_t y = 0; y < 6; ++y) D->SetPixelValue(y < 3 ? 19 : 0, y, 0);
  D->Shear();
  EXPECT_EQ(D->FindBlackTopLine(), -1);
}

TEST(Shear, RowsShiftedLeftTakeWhiteAtTheRightEdge) {
  // Rows with padding, in 1, 8 and 24 bits (1-bit: 0 is black): the pixels a left shift
  // vacates are white, never the zeroed padding shifted into view.
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    const int32_t White = F == pf1bit ? 1 : F == pf8bit ? 255 : 0xFFFFFF;
    auto D = FlatImage(13, 20, F, White);
    for (int32_t y = 0; y < 20; ++y) D->SetPixelValue(12 - y / 2, y, 0);
    D->Shear();
    int32_t Moved = 0;
    for (int32_t y = 0; y < 20; ++y) {
      EXPECT_EQ(D->FindBlackLeftPixel(y), D->FindBlackRightPixel(y)) << F << " row " << y;
      Moved += D->FindBlackLeftPixel(y) != 12 - y / 2;
    }
    EXPECT_GT(Moved, 0);
  }
}
