/*
 * Exercises three colour operations on small fixture images: reduction of a 24-bit image to an
 * 8-bit palette, counting of distinct colours, and the exchange of the red and blue bytes. Each
 * test builds an image, runs one call, and checks the pixel indices, palette entries, header
 * fields, or the message raised for refused input.
 */
#include <gtest/gtest.h>

#include <random>

#include "image/messages.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

namespace {

// Only red, green and blue are compared, so entries that differ just in the reserved byte still
// count as equal.
bool SameColor(const tagRGBQUAD& A, const tagRGBQUAD& B) {
  return A.rgbRed == B.rgbRed && A.rgbGreen == B.rgbGreen && A.rgbBlue == B.rgbBlue;
}

}  // namespace

TEST(TrueColorToPalette256, FewColoursStayExactForEveryWidth) {
  // At three bytes a pixel, widths 1, 3, 5 and 7 give rows of 3, 9, 15 and 21 bytes, none a
  // multiple of four, while width 8 gives 24.
  for (int W : {1, 3, 5, 7, 8}) {
    // Seeding with the width gives every width its own pattern that is the same on each run.
    std::mt19937 Gen(static_cast<uint32_t>(W));
    const tagRGBQUAD Colors[] = {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 30, 40), Rgb(10, 200, 90), Rgb(9, 9, 250)};
    // At most five colours, far fewer than 256, so each must survive the reduction exactly.
    auto D = MadeImage(W, 4, pf24bit, [&](int, int) { return Colors[Gen() % 5]; });
    D->Header()->biXPelsPerMeter = 11811;  // not a whole number of dots per inch
    D->Header()->biYPelsPerMeter = 3001;
    // The untouched copy is the reference for the per-pixel check below.
    auto Orig = D->Duplicate();
    D->TrueColorToPalette256(256);
    ASSERT_EQ(D->PixelFormat(), pf8bit);
    EXPECT_EQ(D->Width(), uint32_t(W));
    EXPECT_EQ(D->Height(), 4u);
    EXPECT_EQ(D->Header()->biXPelsPerMeter, 11811);
    EXPECT_EQ(D->Header()->biYPelsPerMeter, 3001);
    EXPECT_EQ(D->Header()->biClrUsed, 256u);
    EXPECT_EQ(D->Header()->biClrImportant, 256u);
    // The image size is recomputed from the 8-bit row stride times the height of 4.
    EXPECT_EQ(D->Header()->biSizeImage, D->BytesPerLine() * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_TRUE(SameColor(D->GetPaletteEntry(D->GetPixelValue(x, y)), Orig->GetPixelRGB(x, y))) << W << ": " << x << "," << y;
  }
}

TEST(TrueColorToPalette256, LooksUpOnlyTheLeavesAndBlackensTheRest) {
  // Two leaves: the mean of (20, 20, 20) and (100, 100, 100), and white. The dark pixel is nearer
  // to black than to (60, 60, 60), but black is no colour of the result.
  auto D = Rgb24({{{20, 20, 20}, {100, 100, 100}, {255, 255, 255}}});
  D->TrueColorToPalette256(2);
  EXPECT_EQ(D->GetPixelValue(0, 0), 0);
  EXPECT_EQ(D->GetPixelValue(1, 0), 0);
  EXPECT_EQ(D->GetPixelValue(2, 0), 1);
  EXPECT_TRUE(SameColor(D->GetPaletteEntry(0), Rgb(60, 60, 60)));
  EXPECT_TRUE(SameColor(D->GetPaletteEntry(1), Rgb(255, 255, 255)));
  EXPECT_EQ(D->Header()->biClrImportant, 2u);
  // The four bytes are unsigned, so their sum is 0 only when every byte, the reserved one
  // included, is 0.
  for (int i = 2; i < 256; ++i) {
    const tagRGBQUAD E = D->GetPaletteEntry(i);
    ASSERT_EQ(E.rgbRed + E.rgbGreen + E.rgbBlue + E.rgbReserved, 0) << i;
  }
  // Fewer leaves than allowed: the entries behind them are black too.
  auto Two = Rgb24({{{50, 60, 70}, {255, 255, 255}}});
  Two->TrueColorToPalette256(256);
  EXPECT_TRUE(SameColor(Two->GetPaletteEntry(2), Rgb(0, 0, 0)));
  EXPECT_TRUE(SameColor(Two->GetPaletteEntry(255), Rgb(0, 0, 0)));
}

TEST(TrueColorToPalette256, RefusesBeforeAnyChange) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  // Counts outside 1 to 256 are refused.
  for (int Colors : {0, -1, 257})
    ExpectMessage([&] { D->TrueColorToPalette256(Colors); }, msgInvalidColorCount);
  EXPECT_EQ(D->PixelFormat(), pf24bit);
  // The raw value still holds the first component in the low byte, so the image was left as
  // 24-bit.
  EXPECT_EQ(D->GetPixelValue(1, 0), 4 + 5 * 256 + 6 * 65536);
  // An 8-bit image is refused as well.
  ExpectMessage([] { Gray8({{1}})->TrueColorToPalette256(16); }, msgRequires24Bit);
}

TEST(CountUniqueColors, ColoursOrGreys) {
  EXPECT_EQ(Rgb24({{{10, 20, 30}, {10, 20, 31}, {10, 20, 30}}})->CountUniqueColors(), 2);
  // The grey levels 0, 7, 255 and 9 make four.
  EXPECT_EQ(Gray8({{0, 7, 7}, {255, 0, 9}})->CountUniqueColors(), 4);
  // x * 4 and y * 4 stay below 256 for 0 to 63, so every (x, y) gives its own colour: 4096 in all.
  auto Page = MadeImage(64, 64, pf24bit, [](int x, int y) { return Rgb(uint8_t(x * 4), uint8_t(y * 4), uint8_t(x ^ y)); });
  EXPECT_EQ(Page->CountUniqueColors(), 64 * 64);
  TDIB C32;
  C32.New(2, 2, pf32bit, 200, 200);
  ExpectMessage([&] { C32.CountUniqueColors(); }, msgNo32Bit);
}

TEST(SwapRedAndBlue, ExchangesTheOuterBytes) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
  // Swapping twice restores the original, as the checks after the second call show.
  D->SwapRedAndBlue();
  EXPECT_TRUE(SameColor(D->GetPixelRGB(2, 0), Rgb(9, 8, 7)));
  D->SwapRedAndBlue();
  EXPECT_TRUE(SameColor(D->GetPixelRGB(0, 0), Rgb(1, 2, 3)));
  EXPECT_TRUE(SameColor(D->GetPixelRGB(2, 0), Rgb(7, 8, 9)));
  ExpectMessage([] { Gray8({{1, 2, 3}})->SwapRedAndBlue(); }, msgRequires24Bit);
}
