#include "restoration/punch_holes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "restoration/messages.h"
#include "restoration_fixtures.h"

namespace {

constexpr int32_t Dpi = 100;
constexpr int32_t Paper = 220, Ink = 30;

// An 8-bit page 3 x 7 inches at 100 dpi with disks of 25 pixels across centred 0.3 inch from
// the left edge, at the given heights in inches.
std::unique_ptr<TDIB> HolePage(std::vector<double> Heights) {
  auto D = std::make_unique<TDIB>();
  D->New(3 * Dpi, 7 * Dpi, pf8bit, Dpi, Dpi);
  D->FillAll(Paper);
  for (double Y : Heights) D->FillEllipse(TPoint{30, int32_t(Y * Dpi)}, 12, 12, -1.0, Ink);
  return D;
}

int64_t InkLeft(const TDIB& D) { return CountValue(D, Ink); }
// The ellipse of a hole's square may miss a pixel of the disk's rim here and there.
constexpr int64_t Rim = 16;

TEST(RemovePunchHoles, PaintsPairsThatMatchThePattern) {
  // 3.1 inches apart: one pair of pattern 1.
  auto D = HolePage({0.5, 3.6});
  EXPECT_EQ(D->RemovePunchHoles(1, 1, 0.6, 0.2, 0.3, 20), 1);
  EXPECT_LE(InkLeft(*D), Rim);
  EXPECT_EQ(D->GetPixelValue(30, 50), Paper);
  EXPECT_EQ(D->GetPixelValue(30, 360), Paper);
  // A third disk 3.1 inches from the second makes three holes of bit 1: nothing is painted.
  auto Three = HolePage({0.4, 3.5, 6.6});
  const int64_t Before = InkLeft(*Three);
  EXPECT_EQ(Three->RemovePunchHoles(1, 1, 0.6, 0.2, 0.3, 20), 0);
  EXPECT_EQ(InkLeft(*Three), Before);
  // Style 0 paints every hole and reports no pattern.
  EXPECT_EQ(Three->RemovePunchHoles(1, 0, 0.6, 0.2, 0.3, 20), 0);
  EXPECT_LE(InkLeft(*Three), Rim);
}

TEST(RemovePunchHoles, OnlyTheChosenSidesAreSearched) {
  auto D = HolePage({0.5, 3.6});
  const int64_t Before = InkLeft(*D);
  EXPECT_EQ(D->RemovePunchHoles(4 | 8, 0, 0.6, 0.2, 0.3, 20), 0);
  EXPECT_EQ(InkLeft(*D), Before);
}

TEST(RemovePunchHoles, RefusesBadResolutionAndDiameterUnchanged) {
  auto D = HolePage({0.5, 3.6});
  const auto Before = UsedBytes(*D);
  D->SetXResolution(0);
  ExpectHalvenmoric([&] { D->RemovePunchHoles(1, 0, 0.6, 0.2, 0.3, 20); }, msgInvalidImageResolution);
  D->SetXResolution(Dpi);
  ExpectHalvenmoric([&] { D->RemovePunchHoles(1, 0, 0.6, 0.004, 0.3, 20); }, msgInvalidPunchDiameter);
  ExpectHalvenmoric([&] { D->RemovePunchHoles(1, 0, 0.6, 0.2, 0, 20); }, msgInvalidPunchDiameter);
  EXPECT_EQ(UsedBytes(*D), Before);
  // Maximum one below the minimum: nothing tested; further below: the tables cannot be sized.
  EXPECT_EQ(D->RemovePunchHoles(1, 0, 0.6, -20, -19, 20), 0);
  EXPECT_EQ(UsedBytes(*D), Before);
  EXPECT_THROW(D->RemovePunchHoles(1, 0, 0.6, -20, -18.4, 20), rtl::ERangeError);
}

TEST(RemovePunchHoles, ThirtyTwoBitHolesTakeThePaperColourUnswapped) {
  auto D = std::make_unique<TDIB>();
  D->New(Dpi, 2 * Dpi, pf32bit, Dpi, Dpi);
  for (int32_t y = 0; y < 2 * Dpi; ++y)
    for (int32_t x = 0; x < Dpi; ++x) D->SetPixelRGB(x, y, Rgb(230, 220, 180));
  FillEllipseInRect(*D, TRect{18, 38, 42, 62}, 0);
  EXPECT_EQ(D->RemovePunchHoles(1, 0, 0.6, 0.2, 0.3, 20), 0);
  const tagRGBQUAD C = D->GetPixelRGB(30, 50);
  EXPECT_NEAR(C.rgbRed, 230, 2);
  EXPECT_NEAR(C.rgbBlue, 180, 2);
}

TEST(RemovePunchHolesOld, PaintsMatchingPairsWithTheGrownEllipse) {
  auto D = HolePage({0.5, 3.6});
  EXPECT_EQ(D->RemovePunchHolesOld(1, 1, 0.6, 0.25), 1);
  EXPECT_EQ(InkLeft(*D), 0);
}

TEST(RemovePunchHolesOld, NoResolutionDeletesEveryCandidate) {
  auto D = HolePage({0.5, 3.6});
  D->SetXResolution(0);
  D->SetYResolution(0);
  const auto Before = UsedBytes(*D);
  EXPECT_EQ(D->RemovePunchHolesOld(15, 0, 0.6, 0.25), 0);
  EXPECT_EQ(UsedBytes(*D), Before);
}

TEST(PunchHoleCircles, HandWorkedAreas) {
  const TRect Ten{0, 0, 9, 9}, Four{2, 2, 5, 5}, Shifted{5, 0, 14, 9}, Far{30, 30, 39, 39};
  EXPECT_EQ(CircleAreaOfRect(Ten), 79);  // 25 pi
  EXPECT_TRUE(CircleInCircle(Four, Ten));
  EXPECT_FALSE(CircleInCircle(Ten, Four));
  EXPECT_TRUE(CircleInCircle(Ten, Ten));
  EXPECT_EQ(CircleIntersectionArea(Ten, Far), 0);
  EXPECT_EQ(CircleIntersectionArea(Four, Ten), 13);  // 4 pi
  // Radii 5 at distance 5: two segments of 25 / 2 (2 pi / 3 - sin 2 pi / 3).
  EXPECT_EQ(CircleIntersectionArea(Ten, Shifted), 31);
}

TEST(PunchHoleCircles, ScoreOfAPerfectDisk) {
  // A black disk of radius 6 in white: every pixel of the disk and of the ring counts.
  auto D = std::make_unique<TDIB>();
  D->New(40, 40, pf1bit, Dpi, Dpi);
  D->BlankAll();
  const TRect Square{14, 14, 25, 25};
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const double dx = 19.5 - x, dy = 19.5 - y;
      if (std::nearbyint(dx * dx) + std::nearbyint(dy * dy) <= 36) D->SetPixelValue(x, y, D->GetBlackValue());
    }
  // Outer radius 8: R2 = 64, and the pixels with s <= 64 make up the count.
  int Inside = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const double dx = 19.5 - x, dy = 19.5 - y;
      if (std::nearbyint(dx * dx) + std::nearbyint(dy * dy) <= 64) ++Inside;
    }
  EXPECT_DOUBLE_EQ(PunchHoleScore(*D, Square), Inside * 100 / (64 * 3.14159265358979323846));
}

}  // namespace
