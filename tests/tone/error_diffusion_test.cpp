#include <climits>
#include <vector>

#include "image/pattern_images.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

TEST(ThresholdSpreadingError, TwoLevelImagesGetAPlainThreshold) {
  // EDark = 128 and ELight = 127: every error is 0.
  auto D = Gray8({{0, 255, 0}, {255, 255, 0}});
  D->ThresholdSpreadingError(128, 5, false, 10, 240);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{10, 240, 10, 240, 240, 10}));
}

TEST(ThresholdSpreadingError, ErrorsOfEarlierPixelsTipLaterOnes) {
  // Value 128: dark levels 100, 127, 0 give EDark = Round(157 / 3) = 52; the light class is
  // empty (mended: its mean is 0, and no pixel uses it). 0 goes first with no error; 100
  // (error 48) passes 48 / S / 1 = 7.03 to 127, S = 4 + 4 / sqrt(2); 127 + 7 > 128. The 3 by 3
  // window reaches past the ends of the row, which pass nothing.
  auto D = Gray8({{100, 127, 0}});
  D->ThresholdSpreadingError(128, 3, false, 0, 255);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 255, 0}));
  // A window size of 2 is the same 3 by 3 window.
  D = Gray8({{100, 127, 0}});
  D->ThresholdSpreadingError(128, 2, false, 0, 255);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 255, 0}));
  // Below 2 (S = 0) nothing spreads: a plain threshold.
  for (int32_t Size : {1, 0, -3}) {
    D = Gray8({{100, 127, 0}});
    D->ThresholdSpreadingError(128, Size, true, 0, 255);
    EXPECT_EQ(D->PixelFormat(), pf1bit);
    EXPECT_EQ(D->GetPixelValue(1, 0), D->GetBlackValue()) << Size;
  }
}

TEST(ThresholdSpreadingError, PixelsAlreadyVisitedReceiveNothing) {
  // EDark = Round((1 + 8 + 8) / 3) = 6: 120 has error 114, 127 error 121. The first 120 passes
  // 114 / S = 16.7 to both neighbours (the second 120 is not yet done); the second passes
  // nothing back; 127 comes last and its 17.7 reaches no one.
  auto D = Gray8({{127, 120, 120}});
  D->ThresholdSpreadingError(128, 3, false, 0, 255);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{255, 0, 255}));
}

TEST(ThresholdSpreadingError, OneBitImagesStayAsTheyAre) {
  auto D = fixtures::PatternImage(9, 3, pf1bit);
  const auto Before = UsedBytes(*D);
  D->ThresholdSpreadingError(128, 3, false, 0, 255);
  EXPECT_EQ(D->SpreadThresholdError(128, 3, 3, true, false), 0);
  EXPECT_EQ(UsedBytes(*D), Before);
}

TEST(SpreadThresholdError, CorrectsTheGreyLevelsAndReturnsTheSum) {
  // T = 150 with mean values: MD = Round((100 + 140) / 2) = 120, ML = 200. Only 140 has an
  // error (20); the 3 by 1 window has S = 2, so each neighbour receives 10.
  auto D = Gray8({{100, 140, 200}});
  EXPECT_EQ(D->SpreadThresholdError(150, 3, 1, true, false), 20);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{110, 140, 210}));
  // With the class spread the dark reference widens to 120 + 20: no error is left.
  D = Gray8({{100, 140, 200}});
  EXPECT_EQ(D->SpreadThresholdError(150, 3, 1, true, true), 0);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 140, 200}));
  // Window sizes below 2 make S = 0: nothing to spread to, the result is 0.
  D = Gray8({{100, 140, 200}});
  EXPECT_EQ(D->SpreadThresholdError(150, 1, 1, true, false), 0);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 140, 200}));
}

TEST(SpreadThresholdError, MeanErrorsMeasureTheDistanceFromT) {
  // Distances from T = 150: dark 50 and 10 give MD = 30, light 50 gives ML = 50. Errors:
  // 100 -> 70, 140 -> 110, 200 -> min(200 - 255 + 50, 0) = -5. Visiting order 200 (k = 55),
  // 100, 140 (k = 115): 200 passes -2.5 to 140, 100 passes 35 to it, 140 comes last. Its
  // correction Round(32.5) = 32 rounds the tie to even.
  auto D = Gray8({{100, 140, 200}});
  EXPECT_EQ(D->SpreadThresholdError(150, 3, 1, false, false), 32);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 172, 200}));
}

TEST(SpreadThresholdError, TwoLevelImagesAreLeftAlone) {
  auto D = Gray8({{100, 200, 100}, {200, 100, 200}});
  EXPECT_EQ(D->SpreadThresholdError(150, 5, 5, true, false), 0);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 200, 100, 200, 100, 200}));
}

TEST(SpreadThresholdError, WindowsReachingFurtherThanTheImageIsWideAreRefused) {
  // The normaliser sums the whole window: a half size beyond the image's side is refused
  // before anything changes, the format included.
  auto Colour = [] { return Rgb24({{{10, 20, 30}, {200, 100, 0}}, {{0, 0, 0}, {90, 90, 90}}}); };
  const int32_t Huge[] = {20001, INT_MAX};
  for (const int32_t Size : Huge) {
    auto D = Colour();
    const auto Before = UsedBytes(*D);
    ExpectMessage([&] { D->ThresholdSpreadingError(128, Size, true, 0, 255); }, msgSpreadWindowTooLarge);
    ExpectMessage([&] { D->SpreadThresholdError(128, Size, 3, true, false); }, msgSpreadWindowTooLarge);
    ExpectMessage([&] { D->SpreadThresholdError(128, 3, Size, true, false); }, msgSpreadWindowTooLarge);
    EXPECT_EQ(D->PixelFormat(), pf24bit);
    EXPECT_EQ(UsedBytes(*D), Before) << Size;
  }
  // Half sizes up to the image's sides are taken: 5 by 5 and 5 by 4 on 2 by 2.
  auto D = Gray8({{0, 255}, {255, 0}});
  D->ThresholdSpreadingError(128, 5, false, 10, 240);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{10, 240, 240, 10}));
  D = Gray8({{100, 200}, {200, 100}});
  EXPECT_EQ(D->SpreadThresholdError(150, 5, 4, true, false), 0);
}
