/*
 * Tests binarisation of TDIB images. Threshold and ThresholdRGB map bytes above a level to HiVal
 * and the rest to LoVal. They keep an 8-bit image, or give a one-bit one when asked. They reduce
 * other formats to weighed greys first, and leave one-bit images alone. ThresholdPalette rewrites
 * palette entries only. AutoThreshold finds its own level, and MultiThreshold interpolates levels
 * between tile centres. Refused grids, methods and overlaps leave the image as the test shows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tests/tone/tone_fixtures.h"
#include "tone/messages.h"

namespace {

// For 8-bit images these values are palette indices, and for 24-bit ones packed colours, as 721
// expects.
std::vector<int> Row(const TDIB& D, int y) {
  std::vector<int> R;
  for (uint32_t x = 0; x < D.Width(); ++x) R.push_back(D.GetPixelValue(int32_t(x), y));
  return R;
}

// 1 for a white pixel, 0 for a black one, read through the palette.
std::vector<int> Whites(const TDIB& D, int y) {
  std::vector<int> R;
  for (uint32_t x = 0; x < D.Width(); ++x) R.push_back(D.GetPixelRGB(int32_t(x), y).rgbBlue == 255 ? 1 : 0);
  return R;
}

TEST(Threshold, EightBitBytesAboveTheLevelBecomeHiVal) {
  struct TCase {
    int Value, Lo, Hi;
    std::vector<int> Want;
  };
  // A level of 100 keeps 100 low and lifts 101. Level 255 lifts nothing, and level 0 keeps only 0
  // low. The last case swaps LoVal and HiVal.
  for (const TCase& C : {TCase{100, 10, 200, {10, 10, 10, 200, 200}}, TCase{255, 10, 200, {10, 10, 10, 10, 10}},
                         TCase{0, 10, 200, {10, 200, 200, 200, 200}}, TCase{100, 255, 0, {255, 255, 255, 0, 0}}}) {
    auto D = Gray8({{0, 1, 100, 101, 255}});
    D->Threshold(uint8_t(C.Value), false, uint8_t(C.Lo), uint8_t(C.Hi));
    EXPECT_EQ(Row(*D, 0), C.Want) << C.Value;
    EXPECT_EQ(D->PixelFormat(), pf8bit);
  }
}

TEST(Threshold, ColourPaletteIsBinarisedOnItsIndices) {
  auto D = Gray8({{3, 200}});
  for (int i = 0; i < 256; ++i) D->SetPaletteEntry(i, Rgb(uint8_t(255 - i), 0, 0));
  D->Threshold(100, false, 0, 255);
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{0, 255}));
  EXPECT_EQ(D->GetPaletteEntry(3).rgbRed, 252);
}

TEST(Threshold, ConvertOneBitMakes128AndAboveWhite) {
  struct TCase {
    int Lo, Hi;
    std::vector<int> Want;
  };
  // Converting maps LoVal and HiVal to black below 128 and to white at 128 or above. With Lo 0 and
  // Hi 100 all four pixels are black. With Lo 128 and Hi 127 the picture inverts.
  for (const TCase& C : {TCase{0, 255, {0, 0, 1, 1}}, TCase{255, 0, {1, 1, 0, 0}}, TCase{0, 100, {0, 0, 0, 0}},
                         TCase{128, 127, {1, 1, 0, 0}}}) {
    auto D = Gray8({{0, 50, 51, 255}});
    D->Threshold(50, true, uint8_t(C.Lo), uint8_t(C.Hi));
    ASSERT_EQ(D->PixelFormat(), pf1bit);
    EXPECT_EQ(Whites(*D, 0), C.Want) << C.Lo << " " << C.Hi;
  }
}

TEST(Threshold, OneBitImagesStayAsTheyAre) {
  auto D = MadeImage(9, 2, pf1bit, [](int x, int) { return x % 3 ? Rgb(255, 255, 255) : Rgb(0, 0, 0); });
  const std::vector<int> Before = Row(*D, 0);
  for (bool Convert : {false, true}) {
    D->Threshold(0, Convert, 0, 0);
    D->ThresholdRGB(0, Convert, 0, 0);
    // A one-bit image reports level 127 and is not changed.
    EXPECT_EQ(D->AutoThreshold(tmOtsu, 0, 255, Convert, 0, 0), 127);
    D->MultiThreshold(tmOtsu, 2, 2, 0, 0, 255, Convert, 0, 0);
    EXPECT_EQ(D->PixelFormat(), pf1bit);
    EXPECT_EQ(Row(*D, 0), Before);
  }
}

TEST(Threshold, OtherFormatsAreBinarisedOnTheirWeighedGrey) {
  // Weighed greys: white 254, (100, 100, 100) 100, (0, 0, 255) 28.
  for (TPixelFormat F : {pf24bit, pf32bit}) {
    auto D = MadeImage(3, 1, F, [](int x, int) {
      return x == 0 ? Rgb(255, 255, 255) : x == 1 ? Rgb(100, 100, 100) : Rgb(0, 0, 255);
    });
    // White at 254 lies above 100 and becomes 9. The grey 100, which is not above, and the blue
    // pixel at 28 become 7.
    D->Threshold(100, false, 7, 9);
    ASSERT_EQ(D->PixelFormat(), pf8bit) << F;
    EXPECT_TRUE(D->IsPaletteGrayNormalized());
    EXPECT_EQ(Row(*D, 0), (std::vector<int>{9, 7, 7}));
  }
  auto D = MadeImage(2, 1, pf4bit, [](int x, int) { return x == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
  D->Threshold(100, true, 0, 255);
  EXPECT_EQ(Whites(*D, 0), (std::vector<int>{0, 1}));
  TDIB Words;
  Words.New(2, 1, pf16bit, 100, 100);
  Words.SetPixelValue(1, 0, 0x7FFF);
  // Pixel 1 at 0x7FFF lies above 100 and pixel 0 stays 0. Lo 255 and Hi 0 then give white, then
  // black.
  Words.Threshold(100, true, 255, 0);
  EXPECT_EQ(Whites(Words, 0), (std::vector<int>{1, 0}));
}

TEST(ThresholdRGB, AnyChannelAboveTheLevelMakesHiVal) {
  auto D = Rgb24({{{30, 150, 20}, {100, 100, 100}, {0, 0, 101}, {255, 0, 0}}}, 300);
  const int32_t Ppm = 11814;  // 300 dots per inch would store 11811
  D->Header()->biXPelsPerMeter = Ppm;
  // (30, 150, 20) has 150, (0, 0, 101) has 101 and (255, 0, 0) has 255 above 100. Only (100, 100,
  // 100) has no channel above it.
  D->ThresholdRGB(100, false, 3, 250);
  ASSERT_EQ(D->PixelFormat(), pf8bit);
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{250, 3, 250, 250}));
  EXPECT_TRUE(D->IsPaletteGrayNormalized());
  // The stored 11814 survives the conversion rather than being recomputed from the resolution.
  EXPECT_EQ(D->Header()->biXPelsPerMeter, Ppm);
}

TEST(ThresholdRGB, EdgesOfTheRangeAndOneBitResult) {
  auto Make = [] { return Rgb24({{{255, 0, 0}, {254, 254, 254}, {255, 255, 255}}}); };
  auto D = Make();
  // No channel can lie above 255, so every pixel becomes LoVal.
  D->ThresholdRGB(255, false, 0, 255);
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{0, 0, 0}));
  // A channel of 255 lies above 254, though white weighs only 254 as a grey.
  D = Make();
  D->ThresholdRGB(254, true, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  EXPECT_EQ(Whites(*D, 0), (std::vector<int>{1, 0, 1}));
}

TEST(ThresholdRGB, OtherFormatsAreThresholdedAsByThreshold) {
  auto A = Gray8({{10, 200}}), B = Gray8({{10, 200}});
  A->ThresholdRGB(100, false, 1, 2);
  B->Threshold(100, false, 1, 2);
  EXPECT_EQ(Row(*A, 0), Row(*B, 0));
}

TEST(ThresholdPalette, RewritesOnlyTheImagesOwnEntriesTheOtherWayRound) {
  auto D = Gray8({{0, 200}});
  // Entries at or below 128 take the last argument and those above take the other, the reverse of
  // Threshold. The pixel bytes at 614 stay as they were.
  D->ThresholdPalette(128, 0, 255);
  for (int i : {0, 128}) EXPECT_EQ(D->GetPaletteEntry(i).rgbBlue, 255) << i;
  for (int i : {129, 255}) EXPECT_EQ(D->GetPaletteEntry(i).rgbRed, 0) << i;
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{0, 200}));

  // The rows follow the 2- and 16-entry palettes directly: they must stay untouched.
  for (TPixelFormat F : {pf1bit, pf4bit, pf24bit}) {
    TDIB S;
    S.New(8, 2, F, 100, 100);
    S.FillAll(0xA5);
    S.ThresholdPalette(100, 1, 2);
    for (int y = 0; y < 2; ++y)
      for (uint32_t i = 0; i < S.BytesPerLine(); ++i) ASSERT_EQ(S.ScanLine(y)[i], 0xA5) << F;
    for (int i = 0; i < S.Colors(); ++i) {
      const tagRGBQUAD E = S.GetPaletteEntry(i);
      EXPECT_EQ(E.rgbBlue, E.rgbRed);
      EXPECT_EQ(E.rgbReserved, 0);
    }
  }
}

TEST(AutoThreshold, BinarisesAtTheAutomaticLevel) {
  // 100 pixels at 40 and 300 at 200: the Otsu level is 40.
  auto D = MadeImage(20, 20, pf8bit, [](int, int) { return Rgb(0, 0, 0); });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) D->ScanLine(y)[x] = y < 5 ? 40 : 200;
  // Pixels at 40 are not above the level and turn black. Those at 200 turn white.
  EXPECT_EQ(D->AutoThreshold(tmOtsu, 0, 255, true, 0, 255), 40);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  EXPECT_EQ(Whites(*D, 4)[0], 0);
  EXPECT_EQ(Whites(*D, 5)[0], 1);
}

// Eight columns: the left tile ranges 0..200 (level 100 by min-max), the right one 100..140
// (level 120); columns 2, 3 and 4 interpolate 105, 110 and 115 between the centres 1 and 5.
const std::vector<int> RowA{100, 101, 105, 111, 115, 121, 120, 140};
// Alternating with RowA, these give the left tile its 0 and 200 and the right one its 100 and 140.
// The same levels then binarise RowB to WantA too: 0 and 100 fall at or below, 200 and 140 lie
// above.
const std::vector<int> RowB{0, 200, 0, 200, 100, 140, 100, 140};
const std::vector<int> WantA{0, 255, 0, 255, 0, 255, 0, 255};

std::unique_ptr<TDIB> Tiled(int Height) {
  auto D = MadeImage(8, Height, pf8bit, [](int, int) { return Rgb(0, 0, 0); });
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < 8; ++x) D->ScanLine(y)[x] = uint8_t((y % 2 ? RowB : RowA)[size_t(x)]);
  return D;
}

TEST(MultiThreshold, LevelsAreInterpolatedBetweenTileCentres) {
  // Each tile row holds both kinds of rows, so every grid gives the same levels.
  for (auto [Height, Rows] : {std::pair{2, 1}, std::pair{8, 2}, std::pair{9, 3}}) {
    auto D = Tiled(Height);
    D->MultiThreshold(tmMinMax, 2, Rows, 0, 0, 255, false, 0, 255);
    for (int y = 0; y < Height; ++y) EXPECT_EQ(Row(*D, y), WantA) << Height << " " << y;
  }
}

TEST(MultiThreshold, SwappedOutputsGiveTheInverse) {
  auto A = Tiled(9), B = Tiled(9);
  A->MultiThreshold(tmOtsu, 3, 2, 20, 0, 255, false, 0, 255);
  // Swapping the outputs flips each pixel, 0 to 255 and 255 to 0.
  B->MultiThreshold(tmOtsu, 3, 2, 20, 0, 255, false, 255, 0);
  for (int y = 0; y < 9; ++y) {
    std::vector<int> Inverse = Row(*A, y);
    for (int& v : Inverse) v = 255 - v;
    EXPECT_EQ(Row(*B, y), Inverse);
  }
}

TEST(MultiThreshold, OneTileIsOneLevel) {
  auto A = Tiled(5), B = Tiled(5);
  // One tile spans 0..200, so its min-max level is 100, as in the Threshold call.
  A->MultiThreshold(tmMinMax, 1, 1, 0, 0, 255, true, 0, 255);
  B->Threshold(100, true, 0, 255);
  ASSERT_EQ(A->PixelFormat(), pf1bit);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Whites(*A, y), Whites(*B, y));
}

TEST(MultiThreshold, OnePixelTilesCountTheWholeImage) {
  // Each tile's area is a single pixel, which the histogram reads as the whole image: both
  // tiles get the level 100 by min-max, not 0 and 200.
  auto D = Gray8({{0, 200}});
  D->MultiThreshold(tmMinMax, 2, 1, 0, 0, 255, false, 1, 2);
  // Both levels are 100, so 0 gets LoVal 1 and 200 gets HiVal 2.
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{1, 2}));
}

TEST(MultiThreshold, LevelsAreClampedPerTile) {
  auto D = Tiled(2);
  // The right tile's 120 becomes 110; columns 2 to 4 then get Round(102.5) = 102, 105 and 108.
  D->MultiThreshold(tmMinMax, 2, 1, 0, 0, 110, false, 0, 255);
  // Column 1 (101) passes the left level of 100. Columns 2 to 4 (105, 111, 115) pass 102, 105 and
  // 108. The right tile's 121, 120 and 140 all pass 110.
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{0, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(MultiThreshold, BadGridsAndMethodsAreRefused) {
  // No columns, negative rows, 9 columns on 8 pixels and 3 rows on 2 lines are each refused before
  // any pixel changes.
  for (auto [Columns, Rows] : {std::pair{0, 1}, std::pair{1, -1}, std::pair{9, 1}, std::pair{1, 3}}) {
    auto D = Tiled(2);
    ExpectMessage([&] { D->MultiThreshold(tmOtsu, Columns, Rows, 0, 0, 255, false, 0, 255); }, msgInvalidTileGrid);
    EXPECT_EQ(Row(*D, 0), RowA);
  }
  // An unknown method is found at the first tile: the image is 8-bit by then, not binarised.
  auto D = Rgb24({{{100, 100, 100}, {255, 255, 255}}});
  try {
    D->MultiThreshold(TThresholdMethod(99), 1, 1, 0, 0, 255, false, 0, 255);
    FAIL();
  } catch (const rtl::Exception& E) {
    EXPECT_STREQ(E.what(), msgUnsupportedMultiThreshold);
  }
  EXPECT_EQ(D->PixelFormat(), pf8bit);
  // The grey conversion already made stays: 100 and the weighed white 254.
  EXPECT_EQ(Row(*D, 0), (std::vector<int>{100, 254}));
}

TEST(MultiThreshold, OverlapsThatAreNoNumberLeaveTheImageAsItWas) {
  // NaN and the infinities are refused while the image is still 24-bit, unlike the unknown method
  // above.
  for (double Overlap : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    auto D = Rgb24({{{100, 100, 100}, {255, 255, 255}}});
    EXPECT_THROW(D->MultiThreshold(tmOtsu, 1, 1, Overlap, 0, 255, false, 0, 255), rtl::Exception) << Overlap;
    EXPECT_EQ(D->PixelFormat(), pf24bit);
    EXPECT_EQ(Row(*D, 0), (std::vector<int>{0x646464, 0xFFFFFF}));
  }
}

}  // namespace
