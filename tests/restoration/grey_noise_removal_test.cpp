#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

using Rows = std::vector<std::vector<int>>;

TEST(RemoveGrayNoise, FlattensRegionsByHand) {
  struct Case {
    std::unique_ptr<TDIB> Image;
    int32_t Delta;
    Rows Expected;
  };
  Case Cases[] = {
      // Nothing joins: each pixel takes its nearest diagonal neighbour as repainted so far.
      {Gray8({{10, 20}, {30, 40}}), 0, {{40, 20}, {20, 40}}},
      // Exact grey only: the lone centre takes its neighbours' level.
      {Gray8({{100, 100, 100}, {100, 0, 100}, {100, 100, 100}}), 1, {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}},
      // Running mean truncates (41 / 3); a one-row image has no diagonal, so 30 keeps its value.
      {Gray8({{10, 13, 18, 30}}), 10, {{13, 13, 13, 30}}},
      // 21 is near the mean 16 but not near the seed 10.
      {Gray8({{10, 19, 19, 21}}), 10, {{16, 16, 16, 21}}},
      {Gray8({{7, 7, 7}, {7, 7, 7}}), 5, {{7, 7, 7}, {7, 7, 7}}},
  };
  for (Case& C : Cases) {
    const int32_t Count = int32_t(C.Image->Width() * C.Image->Height());
    EXPECT_EQ(C.Image->RemoveGrayNoise(C.Delta), Count);
    EXPECT_EQ(Rows8(*C.Image), C.Expected) << "delta " << C.Delta;
  }
}

TEST(RemoveGrayNoise, AutomaticThresholdIsOtsuOfNeighbourDifferences) {
  auto A = Gray8({{10, 12, 200, 201, 90}, {11, 14, 198, 60, 91}, {13, 10, 203, 199, 95}, {12, 11, 202, 200, 93}});
  auto B = A->Duplicate();
  const int32_t T = CalcThresholdOtsu(B->CalcDeltaHisto(ctFull), 0);
  A->RemoveGrayNoise(-1);
  B->RemoveGrayNoise(T);
  EXPECT_EQ(Rows8(*A), Rows8(*B));
}

TEST(RemoveGrayNoise, RefusesOtherFormatsUnchanged) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  const auto Before = UsedBytes(*D);
  ExpectHalvenmoric([&] { D->RemoveGrayNoise(3); }, msgRequires8Bit);
  EXPECT_EQ(UsedBytes(*D), Before);
}

// A grey page (200) with light show-through (170), dark ink (40), red ink and a lighter spot.
std::unique_ptr<TDIB> BleedPage(TPixelFormat Format) {
  return MadeImage(6, 5, Format, [](int32_t x, int32_t y) {
    if (x == 1 && y == 1) return Rgb(170, 170, 170);
    if (x == 2 && y == 1) return Rgb(150, 150, 150);
    if (x == 3 && y == 2) return Rgb(40, 40, 40);
    if (x == 4 && y == 3) return Rgb(200, 0, 0);
    if (x == 0 && y == 4) return Rgb(230, 230, 230);
    return Rgb(200, 200, 200);
  });
}

TEST(RemoveBleedThrough, LiftsPaperColouredPixelsWithinThreshold) {
  auto D = BleedPage(pf24bit);
  ASSERT_EQ(D->GetBackGroundColor(), 200 * 0x010101);
  // Floor: 205 / 255 x 200 / 255, a lightness of 160.8 / 255: 170 is lifted, 150 and 40 are not.
  D->RemoveBleedThrough(50);
  EXPECT_EQ(D->GetPixelValue(1, 1), 200 * 0x010101);
  EXPECT_EQ(D->GetPixelValue(2, 1), 150 * 0x010101);
  EXPECT_EQ(D->GetPixelValue(3, 2), 40 * 0x010101);
  EXPECT_EQ(D->GetPixelValue(4, 3), 200);
  EXPECT_EQ(D->GetPixelValue(0, 4), 230 * 0x010101);
  // Every grey darker than the paper is lifted at 255, the red ink never.
  D->RemoveBleedThrough(300);
  EXPECT_EQ(D->GetPixelValue(2, 1), 200 * 0x010101);
  EXPECT_EQ(D->GetPixelValue(3, 2), 200 * 0x010101);
  EXPECT_EQ(D->GetPixelValue(4, 3), 200);
  EXPECT_EQ(D->GetPixelValue(0, 4), 230 * 0x010101);
}

// A cream page with show-through of the paper's hue and saturation but a lower lightness.
std::unique_ptr<TDIB> CreamPage(TPixelFormat Format, const tagRGBQUAD& Paper, const tagRGBQUAD& Shadow) {
  return MadeImage(5, 4, Format, [&](int32_t x, int32_t y) { return (x + y) % 4 == 1 ? Shadow : Paper; });
}

TEST(RemoveBleedThrough, ThirtyTwoBitColoursReadAsTheImageStoresThem) {
  const tagRGBQUAD Paper = Rgb(230, 220, 180);
  THSL P;
  RGBToHSL(Paper, P);
  const tagRGBQUAD Shadow = HSLToRGB(THSL{P.Hue, P.Saturation, P.Luminosity - 0.1});
  auto D24 = CreamPage(pf24bit, Paper, Shadow);
  auto D32 = CreamPage(pf32bit, Paper, Shadow);
  D24->RemoveBleedThrough(60);
  D32->RemoveBleedThrough(60);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const tagRGBQUAD A = D24->GetPixelRGB(x, y), B = D32->GetPixelRGB(x, y);
      EXPECT_EQ(std::vector<int>({A.rgbRed, A.rgbGreen, A.rgbBlue}), std::vector<int>({B.rgbRed, B.rgbGreen, B.rgbBlue}));
      if ((x + y) % 4 != 1) {
        // The paper keeps its bytes.
        EXPECT_EQ(B.rgbRed, 230);
        EXPECT_EQ(B.rgbGreen, 220);
        EXPECT_EQ(B.rgbBlue, 180);
      } else {
        // The shadow was lifted to the paper's lightness.
        THSL S;
        RGBToHSL(B, S);
        EXPECT_NEAR(S.Luminosity, P.Luminosity, 1.0 / 255);
      }
    }
}

TEST(RemoveBleedThrough, GreyPaletteImagesStayAsTheyWere) {
  auto D8 = Gray8({{200, 200, 170}, {200, 40, 200}});
  auto D1 = Mono({"#..", ".#."});
  const auto Before8 = UsedBytes(*D8), Before1 = UsedBytes(*D1);
  D8->RemoveBleedThrough(255);
  D1->RemoveBleedThrough(255);
  EXPECT_EQ(UsedBytes(*D8), Before8);
  EXPECT_EQ(UsedBytes(*D1), Before1);
}

}  // namespace
