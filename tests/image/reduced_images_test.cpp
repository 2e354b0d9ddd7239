#include <gtest/gtest.h>

#include <cmath>

#include "image/dibunit.h"
#include "image/messages.h"
#include "expect_message.h"
#include "pattern_images.h"

using namespace fixtures;

namespace {

// Byte K of every packed pixel of D as an 8-bit grey image.
std::unique_ptr<TDIB> Channel(const TDIB& D, int K) {
  auto C = FlatImage(int32_t(D.Width()), int32_t(D.Height()), pf8bit, 0);
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x)
      C->SetPixelValue(x, y, int32_t((uint32_t(D.GetPixelValue(x, y)) >> (8 * K)) & 255));
  return C;
}

}  // namespace

TEST(MultiplyResolution, PackedColoursAverageChannelByChannel) {
  // Black beside white gives greys, red beside blue no green; each channel doubles as a grey
  // image of its own would.
  for (TPixelFormat F : {pf24bit, pf32bit}) {
    auto D = FlatImage(3, 2, F, 0);
    const int32_t White = D->GetWhiteValue();
    D->SetPixelValue(1, 0, White);
    D->SetPixelValue(0, 1, 0x0000FF);
    D->SetPixelValue(1, 1, 0xFF0000);
    D->SetPixelValue(2, 1, 0x336699);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        D->SetPixelValue(x, y, int32_t((uint32_t(D->GetPixelValue(x, y)) & 0xFFFFFFu) | (uint32_t(White) & 0xFF000000u)));
    std::unique_ptr<TDIB> Channels[3] = {Channel(*D, 0), Channel(*D, 1), Channel(*D, 2)};
    D->MultiplyResolution(2);
    for (auto& C : Channels) C->MultiplyResolution(2);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const uint32_t V = uint32_t(D->GetPixelValue(x, y));
        for (int K = 0; K < 3; ++K)
          EXPECT_EQ(int((V >> (8 * K)) & 255), Channels[K]->GetPixelValue(x, y)) << F << " " << x << "," << y << " byte " << K;
        EXPECT_EQ(V >> 24, uint32_t(White) >> 24) << F << " " << x << "," << y;
      }
  }
}

TEST(MultiplyResolution, FiveBitChannelsAverageOneByOne) {
  // Greys beside greys give greys: each 5-bit channel of a 15- or 16-bit word is averaged on its
  // own, as the bytes of 24 bits are.
  auto Grey = [](int32_t V) { return V | (V << 5) | (V << 10); };
  for (TPixelFormat F : {pf15bit, pf16bit}) {
    const int32_t Levels[2][3] = {{0, 31, 10}, {20, 5, 31}};
    auto D = FlatImage(3, 2, F, 0);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) D->SetPixelValue(x, y, Grey(Levels[y][x]));
    D->MultiplyResolution(2);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const int32_t V = D->GetPixelValue(x, y);
        EXPECT_EQ(V & 0x7FFF, Grey(V & 31)) << F << " " << x << "," << y;
      }
    // Between black and white: Round((0 + 31 + 23 + 14) / 4), the pixels above and below
    // being the means of their diagonal neighbours (white border, 0, 31) and (0, 31, 20, 5).
    EXPECT_EQ(D->GetPixelValue(1, 0) & 0x7FFF, Grey(17)) << F;
  }
}

TEST(MultiplyResolution, DoublesWithNeighbourMeans) {
  auto D = FlatImage(1, 1, pf8bit, 0);
  D->Header()->biXPelsPerMeter = 11811;  // 300 dpi
  D->MultiplyResolution(3);              // the factor is always 2
  ASSERT_EQ(D->Width(), 2u);
  ASSERT_EQ(D->Height(), 2u);
  EXPECT_EQ(D->Header()->biXPelsPerMeter, 11811);
  EXPECT_EQ(D->GetPixelValue(0, 0), 0);
  EXPECT_EQ(D->GetPixelValue(1, 1), 191);  // Round((0 + 3 x 255) / 4)
  // Left 0, right 255, above and below the diagonal means 191: Round(637 / 4).
  EXPECT_EQ(D->GetPixelValue(1, 0), 159);
  EXPECT_EQ(D->GetPixelValue(0, 1), 159);

  // Old pixels land on even coordinates; a pixel between two equal ones in a flat area keeps it.
  auto P = PatternImage(5, 4);
  auto Flat = FlatImage(6, 5, pf8bit, 80);
  P->MultiplyResolution(2);
  Flat->MultiplyResolution(2);
  ASSERT_EQ(P->Width(), 10u);
  ASSERT_EQ(P->Height(), 8u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(P->GetPixelValue(2 * x, 2 * y), Pattern(x, y));
  EXPECT_EQ(Flat->GetPixelValue(5, 4), 80);
  EXPECT_EQ(Flat->GetPixelValue(4, 5), 80);
  EXPECT_EQ(Flat->GetPixelValue(5, 5), 80);
  // Between pixels (1, 1) and (2, 1) of the pattern: a mean of direct neighbours.
  const int Above = int(std::nearbyint((Pattern(1, 0) + Pattern(2, 0) + Pattern(1, 1) + Pattern(2, 1)) / 4.0));
  const int Below = int(std::nearbyint((Pattern(1, 1) + Pattern(2, 1) + Pattern(1, 2) + Pattern(2, 2)) / 4.0));
  EXPECT_EQ(P->GetPixelValue(3, 1), Above);
  EXPECT_EQ(P->GetPixelValue(3, 3), Below);
  EXPECT_EQ(P->GetPixelValue(3, 2), int(std::nearbyint((Pattern(1, 1) + Pattern(2, 1) + Above + Below) / 4.0)));
}

TEST(BlackReductions, BlockAnyInk) {
  auto D = FlatImage(101, 101, pf1bit, 1);  // default palette: index 1 white
  D->SetPixelValue(41, 77, 0);
  auto Q = D->GetQuarterResolutionBlackDIB();
  ASSERT_EQ(Q->Width(), 50u);
  ASSERT_EQ(Q->Height(), 50u);
  EXPECT_EQ(Q->XResolution(), 150);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(Q->GetPixelValue(x, y), x == 20 && y == 38 ? 0 : 1);
  // Ink in the last column or row beyond the whole blocks is ignored.
  D->SetPixelValue(41, 77, 1);
  D->SetPixelValue(100, 100, 0);
  EXPECT_EQ(D->GetQuarterResolutionBlackDIB()->GetPixelValue(49, 49), 1);

  // Factor 1 reproduces the picture with black index 0, also from a normalised palette.
  auto N = PatternImage(13, 5, pf1bit);
  N->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  N->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  auto S = N->GetScaledBlackDIB(1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(S->GetPixelValue(x, y), N->GetPixelValue(x, y) == 1 ? 0 : 1);

  EXPECT_THROW(N->GetScaledBlackDIB(0), rtl::EDivByZero);
  ExpectHalvenmoric([] { FlatImage(8, 8, pf8bit, 255)->GetScaledBlackDIB(2); }, msgRequires1Bit);
  ExpectHalvenmoric([] { FlatImage(8, 8, pf8bit, 255)->GetSmallBlackDIB(); }, msgRequires1Bit);
}

TEST(BlackReductions, SmallBlackUsesWholeBytes) {
  auto D = FlatImage(800, 800, pf1bit, 1);
  D->SetXResolution(200);
  D->SetYResolution(200);
  D->SetPixelValue(8 * 7 + 3, 8 * 90 + 7, 0);
  auto S = D->GetSmallBlackDIB();
  ASSERT_EQ(S->Width(), 100u);
  ASSERT_EQ(S->Height(), 100u);
  EXPECT_EQ(S->XResolution(), 200);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(S->GetPixelValue(x, y), x == 7 && y == 90 ? 0 : 1);
}

TEST(ScaleToGray, CountsInkPerCell) {
  // 8 x 4 pixels, index 0 white: cell (0, 0) holds 5 ink pixels, cell (1, 0) 16.
  auto D = FlatImage(8, 4, pf1bit, 0);
  D->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < 5; ++i) D->SetPixelValue(i % 4, i / 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) D->SetPixelValue(x, y, 1);
  auto G = D->GetScaleToGrayDIB(25, 4);
  ASSERT_NE(G, nullptr);
  ASSERT_EQ(G->PixelFormat(), pf4bit);
  ASSERT_EQ(G->Width(), 2u);
  ASSERT_EQ(G->Height(), 1u);
  EXPECT_EQ(G->GetPixelValue(0, 0), 1);
  EXPECT_EQ(G->GetPixelValue(1, 0), 3);
  const int Greys[4] = {255, 170, 85, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G->GetPaletteEntry(i).rgbRed, Greys[i]);

  // Levels by count: 0-4, 5-8, 9-12, 13-16.
  for (const auto& [Ink, Want] : {std::pair{4, 0}, {8, 1}, {9, 2}, {12, 2}, {13, 3}}) {
    auto C = FlatImage(4, 4, pf1bit, 0);
    for (int i = 0; i < Ink; ++i) C->SetPixelValue(i % 4, i / 4, 1);
    EXPECT_EQ(C->GetScaleToGrayDIB(25, 4)->GetPixelValue(0, 0), Want) << Ink;
  }

  // Five levels on the default palette (index 0 black): not complemented.
  D->SetPaletteEntry(0, tagRGBQUAD{0, 0, 0, 0});
  auto P5 = D->GetScaleToGrayDIB(25, 5);
  const int Levels[5] = {0, 64, 128, 192, 255};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(P5->GetPaletteEntry(i).rgbRed, Levels[i]);
}

TEST(ScaleToGray, ClampsZoomAndLevels) {
  auto D = PatternImage(30, 20, pf1bit);
  auto Whole = D->GetScaleToGrayDIB(100, 256);
  for (double Z : {500.0, 100.0}) {
    auto G = D->GetScaleToGrayDIB(Z, 1000);
    ASSERT_EQ(G->PixelFormat(), pf8bit);
    ASSERT_EQ(G->Width(), 30u);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) EXPECT_EQ(G->GetPixelValue(x, y), D->GetPixelValue(x, y) ? 255 : 0);
  }
  for (double Z : {0.5, std::nan(""), 1.0}) {
    auto G = D->GetScaleToGrayDIB(Z, 2);  // 2 levels become 4
    EXPECT_EQ(G, nullptr);  // 30 x 20 at 1 per cent has no pixel
  }
  auto Big = FlatImage(200, 100, pf1bit, 1);
  auto G = Big->GetScaleToGrayDIB(std::nan(""), 2);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->Width(), 2u);
  EXPECT_EQ(G->Height(), 1u);
  EXPECT_EQ(G->GetPixelValue(0, 0), 3);  // cells of 8 x 8, all ink
  ExpectHalvenmoric([] { FlatImage(4, 4, pf8bit, 0)->GetScaleToGrayDIB(50, 4); }, msgRequires1Bit);
}
