/*
 * Tests the colour-channel operations of TDIB: building a 24-bit image from separate channel
 * images, deriving blue from red, green and a combined channel, sepia tinting, dominant-colour
 * queries and the 1-bit Darkize spread. Each input comes from Make, which allocates through New
 * and then writes one value into every pixel, so each expected number follows directly from those
 * fill values. Refused inputs are passed to ExpectHalvenmoric together with the message constant
 * the call is expected to carry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

#include "image/expect_message.h"

namespace {

// Builds a W x H image of format F in which every pixel holds the raw value Value. New must come
// first because SetPixelValue writes into the block it allocates; Res is used for both axes.
TDIBPtr Make(int32_t W, int32_t H, TPixelFormat F, int32_t Value = 0, int32_t Res = 96) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, F, Res, Res);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Value);
  return D;
}


// tagRGBQUAD stores blue, green, red, reserved in that order, so the arguments are swapped to let
// callers write red first.
tagRGBQUAD Rgb(uint8_t R, uint8_t G, uint8_t B) { return tagRGBQUAD{B, G, R, 0}; }

}  // namespace

TEST(SetRGBChannels, FourBitLevelsAndChecks) {
  auto D = Make(3, 2, pf24bit);
  // G is one column wider and B one row taller than the 3 x 2 target, yet the call below succeeds;
  // the smaller Small channel further down is refused.
  auto R = Make(3, 2, pf4bit, 15), G = Make(4, 2, pf4bit, 0), B = Make(3, 3, pf4bit, 1);
  D->SetRGBChannels(*R, *G, *B);
  const tagRGBQUAD C = D->GetPixelRGB(2, 1);
  // Four-bit levels are spread over 0..255 in steps of 17: 15 gives 255, 0 gives 0 and 1 gives 17.
  EXPECT_EQ(C.rgbRed, 255);
  EXPECT_EQ(C.rgbGreen, 0);
  EXPECT_EQ(C.rgbBlue, 17);

  auto Eight = Make(3, 2, pf8bit, 9);
  // An 8-bit channel among 4-bit ones is refused with the depth message.
  ExpectHalvenmoric([&] { D->SetRGBChannels(*R, *G, *Eight); }, msgRGBChannelsDepth);
  auto Small = Make(2, 2, pf4bit, 3);
  // Snapshot of both stored rows, so the test can show that the refused call leaves the target's
  // pixels untouched.
  const std::vector<uint8_t> Before(D->Bits(), D->Bits() + D->BytesPerLine() * 2);
  ExpectHalvenmoric([&] { D->SetRGBChannels(*R, *Small, *B); }, msgSameSize);
  EXPECT_EQ(std::vector<uint8_t>(D->Bits(), D->Bits() + D->BytesPerLine() * 2), Before);
  auto Grey = Make(3, 2, pf8bit);
  // The target itself must be 24-bit; an 8-bit target is refused even when the channels are valid.
  ExpectHalvenmoric([&] { Grey->SetRGBChannels(*R, *G, *B); }, msgRequires24Bit);
}

TEST(NewColorImageFromChannels, SmallestSizeAndRedResolution) {
  // The channels differ in size and resolution. The result takes the smallest width (90, from G),
  // the smallest height (80, from R) and the red channel's resolution (300).
  auto R = Make(100, 80, pf8bit, 10, 300), G = Make(90, 120, pf8bit, 20, 200), B = Make(95, 100, pf8bit, 30, 100);
  auto Host = Make(5, 5, pf1bit);
  TDIB Wrapper;
  // Wrapper borrows Host's block with freeing off; the result must land in that same handle rather
  // than in a new block.
  Wrapper.SetHandle(Host->Handle());
  Wrapper.SetFreeMemory(false);
  Wrapper.NewColorImageFromChannels(*R, *G, *B);
  EXPECT_EQ(Wrapper.Handle(), Host->Handle());
  EXPECT_EQ(Wrapper.PixelFormat(), pf24bit);
  EXPECT_EQ(Wrapper.Width(), 90u);
  EXPECT_EQ(Wrapper.Height(), 80u);
  EXPECT_EQ(Wrapper.XResolution(), 300);
  // A 24-bit value has red in the low byte, then green, then blue: 10 + 20 * 256 + 30 * 65536 =
  // 1971210.
  EXPECT_EQ(Wrapper.GetPixelValue(89, 79), 10 + 20 * 256 + 30 * 65536);

  TDIB Empty;
  // An image with no block gets a new block, which it owns.
  Empty.NewColorImageFromChannels(*R, *G, *B);
  EXPECT_EQ(Empty.Width(), 90u);
  EXPECT_TRUE(Empty.FreeMemory());
}

TEST(NewColorImageFromPR2Channels, BlueEstimates) {
  struct Case {
    int R, G, RG, Blue;
  };
  // Each case lists the three inputs and the blue the result is expected to end with; red and
  // green must come through unchanged.
  for (const Case& C : {Case{200, 190, 180, 198}, Case{200, 60, 20, 102}, Case{0, 0, 0, 0}}) {
    auto R = Make(2, 1, pf8bit, C.R), G = Make(2, 1, pf8bit, C.G), RG = Make(2, 1, pf8bit, C.RG);
    TDIB D;
    // D starts as a 1 x 1 image. Pixel (1, 0) is only readable if the result took the channels' 2
    // x 1 size.
    D.New(1, 1, pf8bit, 96, 96);
    D.NewColorImageFromPR2Channels(*R, *G, *RG);
    const tagRGBQUAD P = D.GetPixelRGB(1, 0);
    EXPECT_EQ(P.rgbBlue, C.Blue) << C.R << " " << C.G << " " << C.RG;
    EXPECT_EQ(P.rgbGreen, C.G);
    EXPECT_EQ(P.rgbRed, C.R);
  }
  // The combined channel must be 8-bit like the others; a 4-bit one is refused.
  auto R = Make(2, 1, pf8bit), G = Make(2, 1, pf8bit), RG = Make(2, 1, pf4bit);
  TDIB D;
  ExpectHalvenmoric([&] { D.NewColorImageFromPR2Channels(*R, *G, *RG); }, msgRGChannelsDepth);
}

TEST(ConvertToSepia, TintsAfterConversion) {
  auto D = Make(2, 1, pf24bit);
  D->SetPixelRGB(0, 0, Rgb(90, 60, 30));
  D->SetPixelRGB(1, 0, Rgb(255, 255, 255));
  D->ConvertToSepia(20);
  // The grey case below shows the tint: depth 10 on grey 100 gives red 100 + 2 * 10 and green 100
  // + 10, with blue unchanged. This pixel matches grey 60 raised by 40 and 20. White stays
  // 0xFFFFFF, so the channels clamp at 255.
  EXPECT_EQ(D->GetPixelValue(0, 0), 100 + 80 * 256 + 60 * 65536);
  EXPECT_EQ(D->GetPixelValue(1, 0), 0xFFFFFF);
  auto G = Make(1, 1, pf8bit, 100);
  // An 8-bit image is first turned into 24-bit and then tinted.
  G->ConvertToSepia(10);
  EXPECT_EQ(G->PixelFormat(), pf24bit);
  EXPECT_EQ(G->GetPixelValue(0, 0), 120 + 110 * 256 + 100 * 65536);
}

TEST(DominantColours, MeanAndPrimary) {
  auto D = Make(2, 1, pf24bit);
  D->SetPixelRGB(0, 0, Rgb(255, 0, 0));
  D->SetPixelRGB(1, 0, Rgb(0, 0, 255));
  // Per channel, the mean of 255 and 0 is 127.5. The expected 0x80 = 128 in the red and blue bytes
  // shows it is taken upward.
  EXPECT_EQ(D->GetDominantRGBColor(), 0x800080);

  auto Red = Make(3, 3, pf24bit, 255);
  // Value 255 is red 255 with green and blue 0. It counts as RED at threshold 40, but at 300 no
  // 8-bit channel can pass.
  EXPECT_EQ(Red->GetDominantPrimaryColor(40), "RED");
  EXPECT_EQ(Red->GetDominantPrimaryColor(300), "NONE");
  auto Grey = Make(3, 3, pf24bit, 0x808080);
  // Equal channels at 128 give no dominant colour.
  EXPECT_EQ(Grey->GetDominantPrimaryColor(40), "NONE");
  auto Faint = Make(1, 1, pf24bit, 1);  // red 1: only a threshold of 0 sees it
  EXPECT_EQ(Faint->GetDominantPrimaryColor(-5), "RED");

  // Red 255, blue 100 counts as red and as magenta: a tie until a magenta pixel joins.
  auto Two = Make(2, 1, pf24bit);
  Two->SetPixelRGB(0, 0, Rgb(255, 0, 100));
  Two->SetPixelRGB(1, 0, Rgb(0, 0, 0));
  EXPECT_EQ(Two->GetDominantPrimaryColor(50), "NONE");
  Two->SetPixelRGB(1, 0, Rgb(255, 0, 255));
  EXPECT_EQ(Two->GetDominantPrimaryColor(50), "MAGENTA");
}

TEST(Darkize, SpreadsBlackToRowNeighboursWithComputedEdgeRows) {
  // Black value 0: the default palette, ink is bit 0 on white bits.
  auto D = Make(12, 14, pf1bit, 1);
  D->SetPixelValue(5, 10, 0);
  D->SetPixelValue(2, 0, 0);
  auto R = D->Darkize();
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 12; ++x) {
      // Each black dot also blackens the pixels directly above and below it in the same column. On
      // the top row only the row below exists, so (2, 0) gives rows 0 and 1.
      const bool Black = (x == 5 && y >= 9 && y <= 11) || (x == 2 && y <= 1);
      ASSERT_EQ(R->GetPixelValue(x, y), Black ? 0 : 1) << x << "," << y;
    }
  EXPECT_EQ(R->GetBlackValue(), 0);

  // Black value 1: the result keeps the meaning, so black still shows black.
  auto N = Make(12, 14, pf1bit, 0);
  // The palette is swapped so that value 1 is black and 0 is white.
  N->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  N->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  // A dot on the bottom row can only spread upward, to row 12.
  N->SetPixelValue(7, 13, 1);
  auto M = N->Darkize();
  EXPECT_EQ(M->GetBlackValue(), 1);
  EXPECT_EQ(M->GetPixelRGB(7, 12).rgbRed, 0);
  EXPECT_EQ(M->GetPixelRGB(7, 13).rgbRed, 0);
  EXPECT_EQ(M->GetPixelRGB(7, 11).rgbRed, 255);

  auto One = Make(4, 1, pf1bit);
  // A single-row image is refused with EIntOverflow.
  EXPECT_THROW(One->Darkize(), rtl::EIntOverflow);
  // Only 1-bit images are accepted.
  ExpectHalvenmoric([&] { Make(4, 4, pf8bit)->Darkize(); }, msgRequires1Bit);
}
