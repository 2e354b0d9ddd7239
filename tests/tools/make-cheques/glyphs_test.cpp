#include "glyphs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "raster.h"

namespace cheques {
namespace {

struct InkFacts {
  int Left, Right, Top, Bottom, Pixels;
};

// Ink box (inclusive cells) and ink count of each class, as designed.
const InkFacts kFacts[kClassCount] = {
    {4, 31, 4, 39, 420},  {16, 31, 4, 39, 356}, {16, 31, 4, 39, 284}, {12, 31, 4, 39, 359},
    {8, 31, 4, 39, 379},  {12, 31, 4, 39, 332}, {8, 32, 4, 39, 417},  {12, 31, 4, 39, 256},
    {4, 31, 4, 39, 588},  {8, 31, 4, 39, 416},  {4, 31, 4, 39, 468},  {4, 31, 4, 39, 324},
    {4, 31, 6, 33, 372},  {4, 31, 14, 29, 308},
};

double Area(const std::vector<Box>& L) {
  double a = 0;
  for (const Box& b : L) a += b.Area();
  return a;
}

bool Overlap(const Box& a, const Box& b) {
  return std::min(a.X1, b.X1) > std::max(a.X0, b.X0) + 1e-12 &&
         std::min(a.Y1, b.Y1) > std::max(a.Y0, b.Y0) + 1e-12;
}

TEST(Glyphs, InkBoxesAndCountsMatchTheDesign) {
  for (int c = 0; c < kClassCount; ++c) {
    SCOPED_TRACE(kClassCodes[c]);
    const GlyphBitmap& B = Bitmap(c);
    InkFacts f{99, -1, 99, -1, 0};
    for (int r = 0; r < kGlyphHeight; ++r)
      for (int x = 0; x < kGlyphWidth; ++x)
        if (B[size_t(r)][size_t(x)]) {
          f = {std::min(f.Left, x), std::max(f.Right, x), std::min(f.Top, r), std::max(f.Bottom, r),
               f.Pixels + 1};
        }
    EXPECT_EQ(f.Left, kFacts[c].Left);
    EXPECT_EQ(f.Right, kFacts[c].Right);
    EXPECT_EQ(f.Top, kFacts[c].Top);
    EXPECT_EQ(f.Bottom, kFacts[c].Bottom);
    EXPECT_EQ(f.Pixels, kFacts[c].Pixels);
  }
}

TEST(Glyphs, ShapesAreDisjointBoxesOfTheDesignedArea) {
  for (int c = 0; c < kClassCount; ++c) {
    SCOPED_TRACE(kClassCodes[c]);
    const std::vector<Box> S = GlyphShape(c, 0);
    for (size_t i = 0; i < S.size(); ++i)
      for (size_t j = i + 1; j < S.size(); ++j) EXPECT_FALSE(Overlap(S[i], S[j]));
    EXPECT_NEAR(Area(S), kFacts[c].Pixels * kCellInch * kCellInch, 1e-12);
    // Right-aligned on the reference edge ("6" reaches a quarter unit past it), on the baseline.
    double Right = -1, Bottom = -1;
    for (const Box& b : S) Right = std::max(Right, b.X1), Bottom = std::max(Bottom, b.Y1);
    EXPECT_NEAR(Right, kClassCodes[c] == '6' ? kCellInch : 0.0, 1e-12);
    EXPECT_NEAR(Bottom, kClassCodes[c] == '<' ? -6 * kCellInch : kClassCodes[c] == '=' ? -10 * kCellInch : 0.0, 1e-12);
  }
}

TEST(Glyphs, BoldAndThinStrokesGrowAndShrinkEveryEdge) {
  // A bar one unit wide and nine high: width and height change by twice the amount.
  const std::vector<Box> Bar{{0, 0, 0.013, 0.117}};
  EXPECT_NEAR(Area(Morph(Bar, 0.001)), 0.015 * 0.119, 1e-12);
  EXPECT_NEAR(Area(Morph(Bar, -0.001)), 0.011 * 0.115, 1e-12);
  // Two touching halves erode as one bar, not as two.
  const std::vector<Box> Halves{{0, 0, 0.013, 0.05}, {0, 0.05, 0.013, 0.117}};
  EXPECT_NEAR(Area(Morph(Halves, -0.001)), 0.011 * 0.115, 1e-12);
  for (int c = 0; c < kClassCount; ++c) {
    const double Regular = Area(GlyphShape(c, 0));
    EXPECT_GT(Area(GlyphShape(c, 0.001)), Regular);
    EXPECT_LT(Area(GlyphShape(c, -0.001)), Regular);
    for (const Box& b : GlyphShape(c, -0.001)) {
      // Everything left by thinning was ink before.
      const GlyphBitmap& B = Bitmap(c);
      const int x = int(std::floor((b.X0 + b.X1) / 2 / kCellInch)) + kReferenceColumn;
      const int y = int(std::floor((b.Y0 + b.Y1) / 2 / kCellInch)) + kBaselineRow;
      EXPECT_TRUE(B[size_t(y)][size_t(x)]) << kClassCodes[c];
    }
  }
}

TEST(Glyphs, RenderingCoversTheExactArea) {
  // At one pixel per cell, on the pixel grid, the rendering is the design bitmap itself.
  for (int c = 0; c < kClassCount; ++c) {
    Plane P(kGlyphWidth, kGlyphHeight);
    for (const Box& b : GlyphShape(c, 0))
      AddBox(P, {b.X0 / kCellInch + kReferenceColumn, b.Y0 / kCellInch + kBaselineRow,
                 b.X1 / kCellInch + kReferenceColumn, b.Y1 / kCellInch + kBaselineRow});
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x)
        ASSERT_NEAR(P.At(x, y), Bitmap(c)[size_t(y)][size_t(x)] ? 1.0 : 0.0, 1e-5) << c;
  }
  // At 200 dpi, off the grid, coverage adds up to the ink area and never exceeds one.
  for (int c = 0; c < kClassCount; ++c) {
    Plane P(40, 40);
    const double Dpi = 200, X = 30.37, Y = 31.71;
    for (const Box& b : GlyphShape(c, 0.0008))
      AddBox(P, {X + b.X0 * Dpi, Y + b.Y0 * Dpi, X + b.X1 * Dpi, Y + b.Y1 * Dpi});
    double Sum = 0;
    for (float v : P.V) {
      Sum += v;
      EXPECT_LE(v, 1.0f + 1e-5f);
    }
    EXPECT_NEAR(Sum, Area(GlyphShape(c, 0.0008)) * Dpi * Dpi, 1e-3);
  }
}

TEST(Glyphs, ClassOfInternalCodes) {
  EXPECT_EQ(ClassOf('0'), 0);
  EXPECT_EQ(ClassOf(':'), 10);
  EXPECT_EQ(ClassOf('='), 13);
  EXPECT_EQ(ClassOf('A'), -1);
  EXPECT_THROW(Bitmap(14), std::out_of_range);
}

}  // namespace
}  // namespace cheques
