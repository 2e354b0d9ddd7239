#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "restoration_fixtures.h"
#include "tone/messages.h"

namespace {

// Light paper (220) with a dark bar (30) ten pixels thick, rows 10 .. 19, and a lone dark dot.
std::unique_ptr<TDIB> BarPage(bool Dot) {
  auto D = std::make_unique<TDIB>();
  D->New(40, 30, pf8bit, 200, 200);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) D->ScanLine(y)[x] = uint8_t(y >= 10 && y < 20 && x >= 5 && x < 35 ? 30 : 220);
  if (Dot) D->ScanLine(25)[20] = 30;
  return D;
}

TEST(EdgeThreshold, ThickStrokeBecomesInkPaperBackground) {
  auto D = BarPage(false);
  D->EdgeThreshold(7, 7, 10, 0, false, 0, 255);
  EXPECT_EQ(D->PixelFormat(), pf8bit);
  // The bar's flat middle is undecided but enclosed by the dark side, so the whole bar is ink.
  for (int32_t x = 8; x < 32; ++x)
    for (int32_t y = 12; y < 18; ++y) EXPECT_EQ(D->ScanLine(y)[x], 0) << x << "," << y;
  for (int32_t x = 0; x < 40; ++x) {
    EXPECT_EQ(D->ScanLine(2)[x], 255);
    EXPECT_EQ(D->ScanLine(27)[x], 255);
  }
}

TEST(EdgeThreshold, AreaSizesAreMadeOddAndAtLeastThree) {
  auto Run = [](int32_t AreaW, int32_t AreaH) {
    auto D = BarPage(true);
    D->EdgeThreshold(AreaW, AreaH, 10, 0, false, 0, 255);
    return Rows8(*D);
  };
  EXPECT_EQ(Run(4, 4), Run(5, 5));
  EXPECT_EQ(Run(1, 2), Run(3, 3));
  EXPECT_NE(Run(3, 3), Run(9, 9));
}

TEST(EdgeThreshold, SpotRemovalOnlyAboveOne) {
  auto Run = [](int32_t Spot) {
    auto D = BarPage(true);
    D->EdgeThreshold(5, 5, 10, Spot, false, 0, 255);
    return Rows8(*D);
  };
  EXPECT_EQ(Run(0), Run(1));
  const auto Kept = Run(0), Cleaned = Run(20);
  EXPECT_EQ(Kept[25][20], 0);
  EXPECT_EQ(Cleaned[25][20], 255);
  EXPECT_EQ(Cleaned[15][20], 0);  // the bar is far above the limit
}

TEST(EdgeThreshold, FlatImageBecomesAllHiVal) {
  // One level covers the whole map, so the region's ratio is 0 / 0, taken as no relabelling.
  for (int32_t MinActivity : {-1, 0, 10}) {
    auto D = Gray8({{90, 90, 90, 90}, {90, 90, 90, 90}, {90, 90, 90, 90}});
    D->EdgeThreshold(3, 3, MinActivity, 0, false, 7, 200);
    EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>(3, std::vector<int>(4, 200)))) << MinActivity;
  }
}

TEST(EdgeThreshold, ConvertsToOneBitWithBlackInkAndTakesColour) {
  auto D = BarPage(false);
  D->EdgeThreshold(7, 7, 10, 0, true, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  EXPECT_EQ(D->GetPixelValue(20, 15), D->GetBlackValue());
  EXPECT_EQ(D->GetPixelValue(20, 2), D->GetWhiteValue());
  // A colour page is made 8-bit grey first.
  auto C = MadeImage(40, 30, pf24bit, [](int32_t x, int32_t y) {
    return y >= 10 && y < 20 && x >= 5 && x < 35 ? Rgb(30, 30, 30) : Rgb(220, 220, 220);
  });
  C->EdgeThreshold(7, 7, 10, 0, false, 0, 255);
  EXPECT_EQ(C->PixelFormat(), pf8bit);
  EXPECT_EQ(C->ScanLine(15)[20], 0);
  EXPECT_EQ(C->ScanLine(2)[20], 255);
}

// The activity map mirrors a border two pixels deep, which an image narrower or lower than three
// pixels cannot give; the refusal comes before the conversion to grey, so the image is as it was.
TEST(EdgeThreshold, TooSmallRefusedBeforeConversion) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit})
    for (const auto& [W, H] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{2, 7}, std::pair{7, 2}}) {
      SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H);
      auto D = MadeImage(W, H, F, [](int32_t x, int32_t y) { return Rgb(uint8_t(40 * x), uint8_t(30 * y), 200); });
      const auto Before = RawPixels(*D);
      ExpectHalvenmoric([&] { D->EdgeThreshold(3, 3, -1, 0, false, 0, 255); }, msgInvalidExpandDepth);
      EXPECT_EQ(D->PixelFormat(), F);
      EXPECT_EQ(RawPixels(*D), Before);
    }
  auto Smallest = MadeImage(3, 3, pf24bit, [](int32_t, int32_t) { return Rgb(90, 90, 90); });
  Smallest->EdgeThreshold(3, 3, -1, 0, false, 7, 200);
  EXPECT_EQ(Rows8(*Smallest), (std::vector<std::vector<int>>(3, std::vector<int>(3, 200))));
}

}  // namespace
