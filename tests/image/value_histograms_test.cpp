/*
 * Checks the TDIB histogram functions. CalcHisto maps indexed pixels through the palette,
 * CalcHistoOnPixels counts indices themselves, and true-colour pixels go through a grey conversion
 * mode; CalcHistoOnPalette and CalcHSLHisto are checked as well. Each test fills a small image
 * from Make, reads single bins, and uses Total to see whether a pixel was counted at all.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pattern_images.h"
#include "rtl/exceptions.h"

namespace {

TDIBPtr Make(int32_t W, int32_t H, TPixelFormat F) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, F, 96, 96);
  return D;
}

// Adds every bin in 64-bit, so a result of zero means no pixel was counted.
int64_t Total(const THistoValues& V) { return std::accumulate(V.begin(), V.end(), int64_t(0)); }

}  // namespace

TEST(CalcHisto, WholeImageCountsEveryPixelOnceOrNothing) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    auto D = Make(7, 5, F);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) D->SetPixelValue(x, y, x * 3 + y);
    // 15-, 16- and 32-bit images are not counted: both calls are expected to return empty bins for
    // them.
    const bool Counted = F == pf1bit || F == pf4bit || F == pf8bit || F == pf24bit;
    // 7 x 5 = 35 pixels, and for the counted formats the test expects both calls to count all of
    // them.
    EXPECT_EQ(Total(D->CalcHisto(0, 0, 0, 0, gcWeighed)), Counted ? 35 : 0) << F;
    EXPECT_EQ(Total(D->CalcHistoOnPixels(Rect(3, 3, 3, 3), gcAverage)), Counted ? 35 : 0) << F;
  }
}

TEST(CalcHisto, OneBitThroughPaletteAndOnPixels) {
  auto D = Make(9, 2, pf1bit);
  D->SetPixelValue(4, 1, 1);
  D->SetPixelValue(8, 0, 1);
  // Through the palette, index 1 lands in bin 255 and index 0 in bin 0, while CalcHistoOnPixels
  // counts the indices themselves. The image has 9 x 2 = 18 pixels, 2 of them set.
  const THistoValues P = D->CalcHisto(0, 0, 0, 0, gcWeighed);
  EXPECT_EQ(P[0], 16);
  EXPECT_EQ(P[255], 2);
  const THistoValues V = D->CalcHistoOnPixels(Rect(0, 0, 0, 0), gcWeighed);
  EXPECT_EQ(V[0], 16);
  EXPECT_EQ(V[1], 2);
}

TEST(CalcHisto, EightBitPaletteDecidesTheWay) {
  auto D = Make(4, 1, pf8bit);
  for (int x = 0; x < 4; ++x) D->SetPixelValue(x, 0, 10 * x);
  EXPECT_EQ(D->CalcHisto(0, 0, 0, 0, gcWeighed)[30], 1);  // the grey ramp: the byte value
  // The palette is inverted, entry i holding grey 255 - i. CalcHisto now puts the pixel of index
  // 30 in bin 225, but CalcHistoOnPixels still counts index 30.
  for (int i = 0; i < 256; ++i) D->SetPaletteEntry(i, tagRGBQUAD{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0});
  const THistoValues R = D->CalcHisto(0, 0, 0, 0, gcWeighed);
  EXPECT_EQ(R[255 - 30], 1);
  EXPECT_EQ(R[30], 0);
  EXPECT_EQ(D->CalcHistoOnPixels(Rect(0, 0, 0, 0), gcWeighed)[30], 1);
  // A colour palette is seen through its blue component only.
  D->SetPaletteEntry(20, tagRGBQUAD{7, 200, 100, 0});
  // Entry 20 gets blue 7, green 200 and red 100, so the pixel of index 20 is counted in bin 7.
  EXPECT_EQ(D->CalcHistoOnPalette(Rect(0, 0, 0, 0))[7], 1);
}

TEST(CalcHisto, TrueColourModes) {
  auto D = Make(3, 2, pf24bit);
  D->FillAll(255);
  // All-white pixels fall into bin 254 under gcWeighed but into 255 under the other three modes.
  EXPECT_EQ(D->CalcHisto(0, 0, 0, 0, gcWeighed)[254], 6);
  for (TGrayConversionMode M : {gcAverage, gcMax, gcLuminance}) EXPECT_EQ(D->CalcHisto(0, 0, 0, 0, M)[255], 6);
  D->SetPixelRGB(0, 0, tagRGBQUAD{0, 0, 255, 0});
  // Pixel (0, 0) becomes pure red. gcLuminanceSaturated still counts it in bin 255, and
  // gcGreenComponent counts it in bin 0.
  EXPECT_EQ(D->CalcHisto(0, 0, 0, 0, gcLuminanceSaturated)[255], 6);
  EXPECT_EQ(D->CalcHisto(0, 0, 0, 0, gcGreenComponent)[0], 1);
  EXPECT_EQ(Total(D->CalcHistoOnPalette(Rect(0, 0, 0, 0))), 0);
}

TEST(CalcHisto, AreasOfFourBitImages) {
  auto D = Make(5, 3, pf4bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) D->SetPixelValue(x, y, x);
  const THistoValues A = D->CalcHistoOnPixels(Rect(1, 1, 3, 2), gcWeighed);
  EXPECT_EQ(Total(A), 6);
  EXPECT_EQ(A[1], 2);
  EXPECT_EQ(A[2], 2);
  EXPECT_EQ(A[3], 2);
  // Column 4 over rows 0..2 is three pixels of index 4. Bin 64 is where the palette of a new 4-bit
  // image maps that index.
  EXPECT_EQ(D->CalcHisto(4, 0, 4, 2, gcWeighed)[64], 3);  // entry 4 of the new-image ramp
  // Left 3 past Right 2 counts nothing. Right 5, past the last column 4, raises msgInvalidRect.
  EXPECT_EQ(Total(D->CalcHisto(3, 0, 2, 2, gcWeighed)), 0);
  try {
    D->CalcHisto(0, 0, 5, 2, gcWeighed);
    ADD_FAILURE();
  } catch (const EHalvenmoricException& E) {
    EXPECT_STREQ(E.what(), msgInvalidRect);
  }
}

TEST(CalcHSLHisto, PrimaryColoursGreyAndSixteenBit) {
  auto D = Make(4, 1, pf24bit);
  D->SetPixelRGB(0, 0, tagRGBQUAD{0, 0, 255, 0});
  D->SetPixelRGB(1, 0, tagRGBQUAD{0, 255, 0, 0});
  D->SetPixelRGB(2, 0, tagRGBQUAD{255, 0, 0, 0});
  D->SetPixelRGB(3, 0, tagRGBQUAD{90, 90, 90, 0});
  THistoValues H, S, L;
  H.fill(9);
  // H starts filled with 9, and a total of 4 shows the bins are cleared before counting.
  D->CalcHSLHisto(H, S, L);
  EXPECT_EQ(H[0], 2);  // red and the grey
  EXPECT_EQ(H[85], 1);
  EXPECT_EQ(H[170], 1);
  EXPECT_EQ(S[255], 3);
  EXPECT_EQ(S[0], 1);
  EXPECT_EQ(L[128], 3);  // Round(127.5)
  EXPECT_EQ(L[90], 1);
  EXPECT_EQ(Total(H), 4);

  auto W = Make(3, 3, pf16bit);
  W->FillAll(0x5A);
  W->CalcHSLHisto(H, S, L);
  EXPECT_EQ(H[0], 9);
  EXPECT_EQ(S[0], 9);
  EXPECT_EQ(L[0], 9);
}

TEST(CalcHisto, EveryTrueColourModeCountsThePlainGreyOfEachPixel) {
  const auto D = fixtures::RandomColourImage(300, 7, 99);
  const TRect Area{3, 1, 290, 6};
  for (TGrayConversionMode Mode : fixtures::AllGrayModes()) {
    SCOPED_TRACE(Mode);
    THistoValues Expected{};
    for (int32_t y = Area.Top; y <= Area.Bottom; ++y)
      for (int32_t x = Area.Left; x <= Area.Right; ++x) {
        // Each pixel is three bytes in memory order, passed to PlainGray in that same order.
        const uint8_t* P = D->ScanLine(y) + 3 * x;
        ++Expected[size_t(fixtures::PlainGray(P[0], P[1], P[2], Mode))];
      }
    EXPECT_EQ(D->CalcHistoOnPixels(Area, Mode), Expected);
    for (int32_t x = 0; x < 300; ++x) {
      const uint8_t* P = D->ScanLine(0) + 3 * x;
      // ColorToGray must agree with PlainGray on every pixel of row 0, in each mode.
      ASSERT_EQ(ColorToGray(P[0], P[1], P[2], Mode), fixtures::PlainGray(P[0], P[1], P[2], Mode)) << x;
    }
  }
}
