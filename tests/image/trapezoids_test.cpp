#include <gtest/gtest.h>

#include <cmath>

#include "expect_message.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "pattern_images.h"

using namespace fixtures;

TEST(CleanTrapezoid, PaintsAroundTheQuadrilateral) {
  auto D = FlatImage(10, 10, pf8bit, 255);
  // Left edge from (2, 1) to (1, 8), right edge from (7, 1) to (8, 8): slopes of -1/8 and 1/8
  // keep the first five rows' outermost pixels outside.
  D->CleanTrapezoid(Point(2, 1), Point(7, 1), Point(8, 8), Point(1, 8), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool Outside = x == 0 || x == 9 || y == 0 || y == 9 || ((x == 1 || x == 8) && y >= 1 && y <= 5);
      EXPECT_EQ(D->GetPixelValue(x, y), Outside ? 0 : 255) << x << "," << y;
    }
}

TEST(CleanTrapezoid, CornerBoxesAndTopAndBottomEdges) {
  auto D = FlatImage(12, 12, pf8bit, 255);
  // A tilted top edge from (2, 4) to (9, 1) and a tilted bottom edge from (1, 9) to (10, 10).
  D->CleanTrapezoid(Point(2, 4), Point(9, 1), Point(10, 10), Point(1, 9), 7);
  // Corner box left of TL and above it: column 1, rows 1 .. 3; the left edge starts one pixel
  // left of TL, so (1, 4) goes too and TL itself stays.
  EXPECT_EQ(D->GetPixelValue(1, 3), 7);
  EXPECT_EQ(D->GetPixelValue(1, 4), 7);
  EXPECT_EQ(D->GetPixelValue(2, 4), 255);
  // Top edge: column x painted down to 4 + Round((x - 2) x (-3 / 8)) - 1.
  for (int x = 2; x <= 9; ++x) {
    const int e = 4 + int(std::nearbyint((x - 2) * (-3.0 / 8.0))) - 1;
    EXPECT_EQ(D->GetPixelValue(x, e), 7) << x;
    EXPECT_EQ(D->GetPixelValue(x, e + 1), 255) << x;
  }
  // Bottom edge: column x painted from 9 + Round((x - 1) / 10) + 1.
  EXPECT_EQ(D->GetPixelValue(3, 10), 7);
  EXPECT_EQ(D->GetPixelValue(3, 9), 255);
  EXPECT_EQ(D->GetPixelValue(10, 10), 255);
  // Outside the bounding rectangle.
  EXPECT_EQ(D->GetPixelValue(0, 5), 7);
  EXPECT_EQ(D->GetPixelValue(11, 5), 7);
  EXPECT_EQ(D->GetPixelValue(5, 11), 7);
}

TEST(CleanTrapezoid, CornersOutsideTheImagePaintOnlyInside) {
  auto D = FlatImage(10, 10, pf1bit, 1);
  D->CleanTrapezoid(Point(-5, -50), Point(40, 0), Point(12, 30), Point(0, 15), 0);
  EXPECT_EQ(D->GetPixelValue(5, 5), 1);
  auto E = FlatImage(10, 10, pf8bit, 255);
  E->CleanTrapezoid(Point(-2000000000, 3), Point(2000000000, 3), Point(2000000000, 6), Point(-2000000000, 6), 0);
  EXPECT_EQ(E->GetPixelValue(5, 2), 0);
  EXPECT_EQ(E->GetPixelValue(5, 3), 255);
  EXPECT_EQ(E->GetPixelValue(5, 7), 0);
}

TEST(CropTrapezoid, CleansThenCropsToTheBoundingRectangle) {
  auto D = FlatImage(10, 10, pf8bit, 255);
  auto Same = FlatImage(10, 10, pf8bit, 255);
  Same->CleanTrapezoid(Point(2, 1), Point(7, 1), Point(8, 8), Point(1, 8), 0);
  D->CropTrapezoid(Point(2, 1), Point(7, 1), Point(8, 8), Point(1, 8), 0);
  ASSERT_EQ(D->Width(), 8u);
  ASSERT_EQ(D->Height(), 8u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(D->GetPixelValue(x, y), Same->GetPixelValue(x + 1, y + 1));
  ExpectHalvenmoric([&] { D->CropTrapezoid(Point(20, 20), Point(30, 20), Point(30, 30), Point(20, 30), 0); },
                    msgInvalidRect);
  EXPECT_EQ(D->Width(), 8u);
}

// A view has no block to crop into: refused before a pixel is painted.
TEST(CropTrapezoid, AViewIsRefusedUnpainted) {
  auto Owner = FlatImage(10, 10, pf8bit, 255);
  TDIB View;
  View.InitFromDIBPointer(Owner->DibInfoPointer(), Owner->MemorySize());
  EXPECT_EQ(MessageOf([&] { View.CropTrapezoid(Point(2, 1), Point(7, 1), Point(8, 8), Point(1, 8), 0); }), msgNoHandle);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Owner->GetPixelValue(x, y), 255) << x << "," << y;
  // The whole picture needs no new block: painted in place.
  View.CropTrapezoid(Point(0, 0), Point(9, 0), Point(8, 9), Point(0, 9), 0);
  EXPECT_EQ(Owner->GetPixelValue(9, 9), 0);
  EXPECT_EQ(View.Width(), 10u);
}
