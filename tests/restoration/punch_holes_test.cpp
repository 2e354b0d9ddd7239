#include "restoration/punch_holes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "restoration/messages.h"
#include "restoration_fixtures.h"

namespace {

constexpr int32_t Dpi = 100;
constexpr int32_t Paper = 220, Ink = 30;

// An 8-bit page 3 x PageHeight inches at 100 dpi with disks of 25 pixels across centred 0.3 inch
// from the left edge, at the given heights in inches.
std::unique_ptr<TDIB> HolePage(std::vector<double> Heights, int32_t PageHeight = 7, int32_t X = 30) {
  auto D = std::make_unique<TDIB>();
  D->New(3 * Dpi, PageHeight * Dpi, pf8bit, Dpi, Dpi);
  D->FillAll(Paper);
  for (double Y : Heights) D->FillEllipse(TPoint{X, int32_t(std::lround(Y * Dpi))}, 12, 12, -1.0, Ink);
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

TEST(RemovePunchHoles, SpacingWindowsAndPatternCounts) {
  // Holes along the left edge of a page 10 inches high, every pattern asked for at once: the
  // result is the set of patterns whose counts match, and those holes are painted. Distances
  // stay 0.02 inch inside or outside a window.
  struct TCase {
    std::vector<double> Heights;
    int32_t Patterns;
    std::string Painted;  // '1' for each hole painted
  };
  const TCase Cases[] = {
      {{0.5, 3.6}, 1, "11"},                // 3.1: two of bit 1
      {{0.5, 3.52}, 1, "11"},               // 3.02
      {{0.5, 3.42}, 0, "00"},               // 2.92: no window
      {{0.5, 3.08}, 0, "00"},               // 2.58
      {{0.5, 3.6, 6.7}, 0, "000"},          // three of bit 1
      {{0.3, 3.4, 6.5, 9.6}, 2, "1111"},    // four of bit 1
      {{0.5, 4.75, 9.0}, 4, "111"},         // 4.25: three of bit 2
      {{0.5, 4.62, 8.74}, 4, "111"},        // 4.12
      {{0.5, 4.88, 9.26}, 4, "111"},        // 4.38
      {{0.5, 4.96}, 0, "00"},               // 4.46: no window, and only two
      {{0.5, 3.25}, 8, "11"},               // 2.75: two of bit 8, none of bit 4
      {{0.5, 3.25, 6.0}, 16, "111"},        // three of bit 8
      {{0.5, 1.3, 4.1}, 32, "111"},         // 0, 0.8, 3.6: the middle hole has bits 4 and 8
      {{0.5, 1.2, 3.82}, 32, "111"},        // 0.70 and 2.62; 3.32 is no window
      {{0.5, 1.44, 4.32}, 32, "111"},       // 0.94 and 2.88
      {{0.5, 1.12, 3.9}, 8, "011"},         // 0.62 is no window: two of bit 8 alone
      {{0.5, 3.3, 4.1, 6.9}, 0, "0000"},    // 0, 2.8, 3.6, 6.4: four of bit 8
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "holes at " << testing::PrintToString(C.Heights));
    auto D = HolePage(C.Heights, 10);
    const int64_t Before = InkLeft(*D);
    EXPECT_EQ(D->RemovePunchHoles(1, 63, 0.6, 0.2, 0.3, 20), C.Patterns);
    for (size_t i = 0; i < C.Heights.size(); ++i)
      EXPECT_EQ(D->GetPixelValue(30, int32_t(std::lround(C.Heights[i] * Dpi))), C.Painted[i] == '1' ? Paper : Ink) << i;
    if (C.Painted.find('1') == std::string::npos) {
      EXPECT_EQ(InkLeft(*D), Before);
    }
    if (C.Painted.find('0') == std::string::npos) {
      EXPECT_LE(InkLeft(*D), Rim * int64_t(C.Heights.size()) / 2);
    }
  }
  // Each pattern alone: the holes of 0, 0.8, 3.6 match pattern 32 but not pattern 8, which wants
  // no pair 0.68 to 0.96 inch apart.
  auto D = HolePage({0.5, 1.3, 4.1}, 10);
  const int64_t Before = InkLeft(*D);
  for (int32_t Style : {1, 2, 4, 8, 16}) EXPECT_EQ(D->RemovePunchHoles(1, Style, 0.6, 0.2, 0.3, 20), 0);
  EXPECT_EQ(InkLeft(*D), Before);
  EXPECT_EQ(D->RemovePunchHoles(1, 32, 0.6, 0.2, 0.3, 20), 32);
  EXPECT_LE(InkLeft(*D), Rim * 3 / 2);
}

TEST(RemovePunchHoles, HolesTouchingThePageEdgeArePainted) {
  // The disks reach the first (or last) column, and the top one also the first row. Squares
  // start a pixel inside the band, and the painted ellipse still covers the disk's rim.
  for (const auto& [Side, X] : {std::pair{1, 12}, std::pair{4, 3 * Dpi - 13}}) {
    SCOPED_TRACE(Side);
    auto D = HolePage({0.12, 3.22}, 7, X);
    EXPECT_EQ(D->GetPixelValue(X + (Side == 1 ? -12 : 12), 322), Ink);
    EXPECT_EQ(D->GetPixelValue(X, 0), Ink);
    EXPECT_EQ(D->RemovePunchHoles(Side, 1, 0.6, 0.2, 0.3, 20), 1);
    EXPECT_LE(InkLeft(*D), Rim);
  }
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

TEST(RemovePunchHoles, DiametersFromOnePixelToTheShorterSide) {
  // 60 x 80 pixels at 100 dpi: no hole can be wider than 60 pixels.
  auto D = std::make_unique<TDIB>();
  D->New(60, 80, pf8bit, Dpi, Dpi);
  D->FillAll(Paper);
  D->FillEllipse(TPoint{30, 30}, 12, 12, -1.0, Ink);
  const auto Before = UsedBytes(*D);
  struct TCase {
    double MinDiameter, MaxDiameter;
  };
  // Beyond 32 bits the pixel counts once wrapped round to small or negative ones.
  for (const TCase& C : {TCase{-4294967291.0, -3}, TCase{-3, -4294967291.0}, TCase{42949672.91, 0.2},
                         TCase{0.2, 42949672.91}, TCase{-3, -61}, TCase{-61, -61}, TCase{0.61, 0.3},
                         TCase{-3, -2e9}, TCase{-1e300, -3}, TCase{-0.4, -3}}) {
    SCOPED_TRACE(testing::Message() << C.MinDiameter << " " << C.MaxDiameter);
    ExpectHalvenmoric([&] { D->RemovePunchHoles(1, 0, 0.5, C.MinDiameter, C.MaxDiameter, 20); },
                      msgInvalidPunchDiameter);
    EXPECT_EQ(UsedBytes(*D), Before);
  }
  EXPECT_EQ(D->RemovePunchHoles(15, 0, 0.5, -1, -60, 20), 0);
  EXPECT_LE(InkLeft(*D), Rim);
}

TEST(RemovePunchHoles, BandsWiderThanThePageAreThePage) {
  // A border distance far beyond 32 bits of pixels still cuts the whole page as the band.
  auto D = HolePage({0.5, 3.6});
  EXPECT_EQ(D->RemovePunchHoles(1, 1, 1e10, 0.2, 0.3, 20), 1);
  EXPECT_LE(InkLeft(*D), Rim);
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

// Mended: the sizes wrapped at 32 bits, so a diameter far below zero (-8.7e8 inches at 100 dpi)
// gave a minimum below the disks and a maximum above them, and both disks were erased. Sized
// without wrapping, the maximum stays negative and leaves no component: nothing is painted.
TEST(RemovePunchHolesOld, DiametersFarOutsideThePageFindNoHole) {
  for (const double Diameter : {-8.7e8, -8.6e8, -1e15}) {
    SCOPED_TRACE(Diameter);
    auto D = HolePage({0.5, 3.6});
    const auto Before = UsedBytes(*D);
    EXPECT_EQ(D->RemovePunchHolesOld(15, 1, 0.6, Diameter), 0);
    EXPECT_EQ(D->RemovePunchHolesOld(15, 0, 0.6, Diameter), 0);
    EXPECT_EQ(UsedBytes(*D), Before);
  }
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

TEST(PunchHoleCircles, AreasBeyondTheIntegerRangeAreRefused) {
  // Radius 50000: 7.85e9 square pixels, which an Integer does not hold.
  const TRect Big{0, 0, 99999, 99999}, BigShifted{1, 0, 100000, 99999}, Largest{0, 0, 52285, 52285};
  EXPECT_THROW(CircleAreaOfRect(Big), rtl::EIntOverflow);
  EXPECT_THROW(CircleIntersectionArea(Big, Big), rtl::EIntOverflow);
  EXPECT_THROW(CircleIntersectionArea(Big, BigShifted), rtl::EIntOverflow);
  EXPECT_EQ(CircleAreaOfRect(Largest), 2147141759);  // 26143^2 pi, just below 2^31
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

TEST(PunchHoleCircles, RectanglesAtThe32BitEnds) {
  // The circle of such a rectangle has its centre at -0.5 and a radius of 2^31.
  const TRect Everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Ten{0, 0, 9, 9};
  EXPECT_TRUE(CircleInCircle(Ten, Everything));
  EXPECT_FALSE(CircleInCircle(Everything, Ten));
  EXPECT_EQ(CircleIntersectionArea(Ten, Everything), 79);
  auto D = std::make_unique<TDIB>();
  D->New(40, 40, pf1bit, Dpi, Dpi);
  D->BlankAll();
  EXPECT_EQ(PunchHoleScore(*D, Everything), 0.0);  // white inside the circle
  // Rays of 2^31 do not fit: refused with the image as it was.
  const auto Before = UsedBytes(*D);
  EXPECT_THROW(FillEllipseInRect(*D, Everything, 0), rtl::EIntOverflow);
  EXPECT_THROW(FillEllipseInRectGrown(*D, Everything, 0), rtl::EIntOverflow);
  EXPECT_EQ(UsedBytes(*D), Before);
  // Half the plane wide, the ellipse's middle row is the image's first.
  FillEllipseInRectGrown(*D, TRect{-1000000000, -1000000000, 1000000000, 1000000000}, 0);
  EXPECT_EQ(D->GetPixelValue(0, 0), 0);
  EXPECT_EQ(D->GetPixelValue(39, 0), 0);
}

}  // namespace
