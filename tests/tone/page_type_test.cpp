#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "tests/tone/tone_fixtures.h"

namespace {

// A 20 x 10 image whose first pixels, in row order, take the listed colours by share.
std::unique_ptr<TDIB> Page(TPixelFormat Format, std::initializer_list<std::pair<int, tagRGBQUAD>> Shares) {
  return MadeImage(20, 10, Format, [=](int x, int y) {
    int Index = y * 20 + x;
    for (const auto& [Count, Color] : Shares) {
      if (Index < Count) return Color;
      Index -= Count;
    }
    return Rgb(255, 255, 255);
  });
}

const tagRGBQUAD White = Rgb(255, 255, 255), Black = Rgb(0, 0, 0), Red = Rgb(255, 0, 0);

TEST(PageType, IndexedGreyAndOneBitImagesAreDecidedByFormat) {
  for (double Sat : {0.0, 0.9})
    for (double Coverage : {0.0, 100.0}) {
      EXPECT_EQ(Page(pf1bit, {{100, Black}})->GetPageType(Sat, Coverage), ptMonochrome);
      EXPECT_EQ(Page(pf8bit, {{100, Black}})->GetPageType(Sat, Coverage), ptGrayscale);
      EXPECT_EQ(Page(pf4bit, {})->GetPageType(Sat, Coverage), ptGrayscale);
    }
}

TEST(PageType, OneUniformColour) {
  // One cluster of weight 100000: colour only when it beats the coverage strictly.
  EXPECT_EQ(Page(pf24bit, {{200, Red}})->GetPageType(0.2, 50), ptColor);
  EXPECT_EQ(Page(pf24bit, {{200, Red}})->GetPageType(0.2, 100), ptEmpty);
  EXPECT_EQ(Page(pf24bit, {{200, Red}})->GetPageType(1.0, 0), ptEmpty);
  EXPECT_EQ(Page(pf32bit, {{200, Rgb(90, 90, 90)}})->GetPageType(0.0, 0), ptEmpty);
}

TEST(PageType, WhitePageWithFivePerCentText) {
  // Weights 95000 and 5000, the seeds 15 steps apart in each channel.
  EXPECT_EQ(Page(pf24bit, {{10, Black}})->GetPageType(0.2, 1), ptMonochrome);
  EXPECT_EQ(Page(pf32bit, {{10, Black}})->GetPageType(0.2, 1), ptMonochrome);
  // A second tone whose squared distance is 100 or less (here 48) leaves the page empty.
  EXPECT_EQ(Page(pf24bit, {{10, Rgb(180, 180, 180)}})->GetPageType(0.2, 1), ptEmpty);
  // Black dots of one pixel in 1000 weigh 100 each: one is dust, two are text.
  for (int Dots : {1, 2}) {
    auto D = MadeImage(1000, 1, pf24bit, [=](int x, int) { return x < Dots ? Black : White; });
    EXPECT_EQ(D->GetPageType(0.2, 1), Dots == 1 ? ptEmpty : ptMonochrome);
  }
}

TEST(PageType, SpreadGreysAreGrayscale) {
  // Four greys of 25 per cent each: no cluster holds more than 80 per cent.
  EXPECT_EQ(Page(pf24bit, {{50, Black}, {50, Rgb(64, 64, 64)}, {50, Rgb(128, 128, 128)}})->GetPageType(0.2, 1),
            ptGrayscale);
}

TEST(PageType, BinsJoinOnlyTheSeedOfACluster) {
  // 230 lies one step from the white seed and joins it (75000); 210 lies two steps from the
  // seed and starts its own cluster, though it is one step from 230.
  EXPECT_EQ(Page(pf24bit, {{50, Rgb(230, 230, 230)}, {50, Rgb(210, 210, 210)}})->GetPageType(0.2, 1),
            ptGrayscale);
}

TEST(PageType, ColourCoverageIsComparedStrictly) {
  // Half red, half white: the red cluster weighs 50000.
  auto D = Page(pf24bit, {{100, Red}});
  EXPECT_EQ(D->GetPageType(0.2, 50), ptGrayscale);
  EXPECT_EQ(D->GetPageType(0.2, 49.999), ptColor);
}

TEST(PageType, ColourPalettesAndSixteenBitPixels) {
  auto D = Page(pf8bit, {});
  for (int i = 0; i < 256; ++i) D->SetPaletteEntry(i, Rgb(0, 0, 255));
  EXPECT_EQ(D->GetPageType(0.2, 50), ptColor);
  // Five bits per channel, red in bits 10 to 14.
  TDIB W;
  W.New(10, 10, pf15bit, 100, 100);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) W.SetPixelValue(x, y, 31 << 10);
  EXPECT_EQ(W.GetPageType(0.2, 50), ptColor);
}

}  // namespace
