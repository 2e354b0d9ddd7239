#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

TEST(CalcContrast, MeanOfTheDifferencesAboveDelta) {
  // One inner pixel, 100 (or 255) above its four neighbours.
  auto D = Gray8({{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
  EXPECT_DOUBLE_EQ(D->CalcContrast(ctStrong, 50, 0), 100.0);
  EXPECT_DOUBLE_EQ(D->CalcContrast(ctStrong, 100, 0), 0.0);  // only differences above Delta
  EXPECT_DOUBLE_EQ(D->CalcContrast(ctStrong, -1, 0), 0.0);   // Delta = (100 + 100) div 2
  EXPECT_DOUBLE_EQ(D->CalcContrast(ctStrong, 50, 1000), 0.0);  // too few differences
  EXPECT_DOUBLE_EQ(D->CalcContrast(ctStrong, 300, 0), 0.0);    // Delta 300: bin 255 alone
  auto Full = Gray8({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
  EXPECT_DOUBLE_EQ(Full->CalcContrast(ctStrong, 300, 0), 255.0);
  // No inner pixel, no differences: 0 also with a negative Delta.
  auto Small = Gray8({{0, 90}, {90, 0}});
  EXPECT_DOUBLE_EQ(Small->CalcContrast(ctStrong, -1, -1), 0.0);
  TDIB One;
  One.New(3, 3, pf1bit, 96, 96);
  ExpectMessage([&] { One.CalcContrast(ctStrong, 0, 0); }, msgRequires8Bit);
}

TEST(CalcContrastCMSL, AreaActivityAndTiles) {
  auto Row = Gray8({{0, 10, 30}});
  // Squared sums 10^2, (10 + 20)^2 and 20^2 over three pixels.
  EXPECT_DOUBLE_EQ(Row->CalcContrastCMSLOnArea(TRect{0, 0, 2, 0}), 1400.0 / 3);
  EXPECT_DOUBLE_EQ(Row->CalcContrastCMSLOnArea(TRect{1, 0, 1, 0}), 0.0);
  auto Flat = Gray8({{7, 7}, {7, 7}});
  EXPECT_DOUBLE_EQ(Flat->CalcContrastCMSLOnArea(TRect{0, 0, 1, 1}), 0.0);
  for (const TRect& Bad : {TRect{0, 0, 3, 0}, TRect{-1, 0, 1, 0}, TRect{2, 0, 1, 0}})
    ExpectMessage([&] { Row->CalcContrastCMSLOnArea(Bad); }, msgInvalidRect);

  // One pixel of 10 in the corner of a 6 x 6 image; 3 x 3 tiles step by 1 and are clipped.
  TDIB D;
  D.New(6, 6, pf8bit, 96, 96);
  D.ScanLine(5)[5] = 10;
  TRect Least{}, Most{};
  EXPECT_DOUBLE_EQ(D.CalcContrastCMSLOnImage(50, &Least, &Most), 150.0);  // (400 + 100 + 100) / 4
  EXPECT_EQ(Most, (TRect{4, 4, 5, 5}));
  EXPECT_EQ(Least, (TRect{0, 0, 2, 2}));
  EXPECT_DOUBLE_EQ(D.CalcContrastCMSLOnImage(50, nullptr, nullptr), 150.0);
}

TEST(CalcContrastByEdgesAndThreshold, InkAgainstPaper) {
  // Sobel strengths 0, 255, 255, 0 along each row: the strong edges are all 255.
  auto Step = Gray8({{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}});
  EXPECT_DOUBLE_EQ(Step->CalcContrastByEdges(), 1.0);
  auto Flat = Gray8({{50, 50}, {50, 50}});
  EXPECT_DOUBLE_EQ(Flat->CalcContrastByEdges(), 0.0);

  auto Two = Gray8({{50, 200}, {50, 200}});
  EXPECT_DOUBLE_EQ(Two->CalcContrastByThreshold(nullptr), 150.0 / 255);
  EXPECT_DOUBLE_EQ(Flat->CalcContrastByThreshold(nullptr), 0.0);

  // The one-bit image says which pixel is paper (its white value), whatever the greys.
  auto Grey = Gray8({{40, 240, 100}});
  TDIB Mask;
  Mask.New(3, 1, pf1bit, 96, 96);
  Mask.SetPixelValue(0, 0, Mask.GetWhiteValue());
  Mask.SetPixelValue(1, 0, Mask.GetBlackValue());
  Mask.SetPixelValue(2, 0, Mask.GetBlackValue());
  EXPECT_DOUBLE_EQ(Grey->CalcContrastByThreshold(&Mask), (170.0 - 40) / 255);
  auto Colour = Rgb24({{TRgb{255, 255, 255}, TRgb{0, 0, 0}, TRgb{0, 0, 0}}});
  EXPECT_DOUBLE_EQ(Colour->CalcContrastByThreshold(&Mask), 254.0 / 255);  // the weighed white
  TDIB Short;
  Short.New(2, 1, pf1bit, 96, 96);
  ExpectMessage([&] { Grey->CalcContrastByThreshold(&Short); }, msgSameSize);
  ExpectMessage([&] { Grey->CalcContrastByThreshold(Two.get()); }, msgRequires1Bit);
}

TEST(CalcBrightnessAndVariance, FromPaletteOrHistogram) {
  EXPECT_DOUBLE_EQ(Gray8({{0, 100}})->CalcBrightness(), 50.0);
  TDIB One;
  One.New(2, 1, pf1bit, 96, 96);  // entry 0 black, entry 1 white
  One.SetPixelValue(1, 0, 1);
  EXPECT_DOUBLE_EQ(One.CalcBrightness(), 127.5);
  EXPECT_DOUBLE_EQ(Rgb24({{TRgb{255, 255, 255}}})->CalcBrightness(), 254.0);
  TDIB Packed;
  Packed.New(2, 2, pf32bit, 96, 96);
  Packed.FillAll(255);
  EXPECT_DOUBLE_EQ(Packed.CalcBrightness(), 0.0);

  EXPECT_DOUBLE_EQ(Gray8({{0, 10}})->CalcVariance(), 25.0);
  // Each level's term is rounded first: 0.44 and 0.22 both count 0.
  EXPECT_DOUBLE_EQ(Gray8({{0, 1, 1}})->CalcVariance(), 0.0);
}

TEST(CalcRowAndColVariance, SampleVarianceOfALinePart) {
  auto D = Gray8({{2, 4, 6}, {1, 1, 1}});
  EXPECT_DOUBLE_EQ(D->CalcRowVariance(0, 0, 2), 4.0);
  EXPECT_DOUBLE_EQ(D->CalcRowVariance(0, -5, 99), 4.0);  // limited to the row
  EXPECT_DOUBLE_EQ(D->CalcColVariance(2, 0, 1), 12.5);
  // Fewer than two pixels: 0 rather than a division by 0 or less.
  EXPECT_DOUBLE_EQ(D->CalcRowVariance(0, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(D->CalcRowVariance(0, 2, 0), 0.0);
  EXPECT_DOUBLE_EQ(D->CalcColVariance(1, 5, 9), 0.0);
  // A line that is not in the image.
  ExpectMessage([&] { D->CalcRowVariance(2, 0, 2); }, msgInvalidRect);
  ExpectMessage([&] { D->CalcRowVariance(-1, 0, 2); }, msgInvalidRect);
  ExpectMessage([&] { D->CalcColVariance(3, 0, 1); }, msgInvalidRect);
}

TEST(CalcContrastAndBrightnessOnChecks, BrightFourFifthsAgainstDarkFifth) {
  double B = -1, C = -1;
  TDIB White;
  White.New(5, 4, pf8bit, 96, 96);
  White.FillAll(255);
  White.CalcContrastAndBrightnessOnChecks(B, C);
  EXPECT_DOUBLE_EQ(B, 100.0);
  EXPECT_DOUBLE_EQ(C, 0.0);

  Gray8({{200, 200, 200, 200, 50}, {200, 200, 200, 200, 50}})->CalcContrastAndBrightnessOnChecks(B, C);
  EXPECT_DOUBLE_EQ(B, 200.0 * 100 / 255);
  EXPECT_DOUBLE_EQ(C, 150.0 * 100 / 255);
  // Two pixels leave no dark part (Round(0.4) = 0): no contrast rather than a division by 0.
  Gray8({{100, 60}})->CalcContrastAndBrightnessOnChecks(B, C);
  EXPECT_DOUBLE_EQ(B, 80.0 * 100 / 255);
  EXPECT_DOUBLE_EQ(C, 0.0);
}

TEST(CalcFocus, SteepestStepAgainstTheGap) {
  // 80 counted pixels of 0 and 80 of 200; the steepest step is 200, the gap 200.
  TDIB D;
  D.New(21, 9, pf8bit, 96, 96);
  for (int y = 0; y < 9; ++y)
    for (int x = 10; x < 21; ++x) D.ScanLine(y)[x] = 200;
  EXPECT_DOUBLE_EQ(D.CalcFocus(), 100.0);
  D.ScanLine(0)[10] = 100;  // a softer step in one row does not lower the steepest
  EXPECT_DOUBLE_EQ(D.CalcFocus(), 100.0);

  // No gap between the bright and dark means: 0 rather than a division by 0.
  auto Flat = Gray8({{9, 9, 9}, {9, 9, 9}});
  EXPECT_DOUBLE_EQ(Flat->CalcFocus(), 0.0);
  auto Colour = Rgb24({{TRgb{1, 2, 3}, TRgb{1, 2, 3}}, {TRgb{1, 2, 3}, TRgb{1, 2, 3}}});
  ExpectMessage([&] { Colour->CalcFocus(); }, msgRequires8BitsImages);
  EXPECT_THROW(Gray8({{1}, {2}})->CalcFocus(), rtl::EIntOverflow);
}
