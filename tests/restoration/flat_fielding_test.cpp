#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

TEST(FlatFielding, WhiteFrameOnlyDividesByteByByte) {
  auto D = Gray8({{0, 10, 100}, {200, 255, 7}});
  auto White = D->Duplicate();
  D->FlatFielding(White.get(), nullptr, 200);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{{0, 200, 200}, {200, 200, 200}}));
  // Without a black frame the normaliser is used in full: 300 is clamped per byte, not cut to 44.
  auto E = Gray8({{50, 100}});
  auto W2 = Gray8({{100, 200}});
  E->FlatFielding(W2.get(), nullptr, 300);
  EXPECT_EQ(Rows8(*E), (std::vector<std::vector<int>>{{150, 150}}));
  // No white pixel bright enough (sum of 385): the normaliser is 255.
  auto F = Gray8({{60, 30}});
  auto W3 = Gray8({{120, 120}});
  F->FlatFielding(W3.get(), nullptr, -1);
  EXPECT_EQ(Rows8(*F), (std::vector<std::vector<int>>{{128, 64}}));
}

TEST(FlatFielding, BlackFrameSubtractsTheDarkLevel) {
  // Channels: (S - B) x N / (W - B), clamped; W <= B gives 255.
  auto D = Gray8({{110, 5, 250, 100}});
  auto White = Gray8({{210, 210, 110, 50}});
  auto Black = Gray8({{10, 10, 10, 50}});
  D->FlatFielding(White.get(), Black.get(), 200);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{{100, 0, 255, 255}}));
  // A black frame equal to the white frame makes every channel 255.
  auto E = Gray8({{1, 2}, {3, 4}});
  auto Same = Gray8({{9, 9}, {9, 9}});
  E->FlatFielding(Same.get(), Same.get(), 100);
  EXPECT_EQ(Rows8(*E), (std::vector<std::vector<int>>{{255, 255}, {255, 255}}));
  // With a black frame a normaliser above 255 acts as its low byte: 300 as 44.
  auto G = Gray8({{110}});
  auto W = Gray8({{210}});
  auto B = Gray8({{10}});
  G->FlatFielding(W.get(), B.get(), 300);
  EXPECT_EQ(G->ScanLine(0)[0], 22);
}

TEST(FlatFielding, MeasuredNormalizerWithBlackFrame) {
  // Mean of W - B per channel: (200 + 100) / 2 = 150.
  auto D = Gray8({{110, 60}});
  auto White = Gray8({{210, 110}});
  auto Black = Gray8({{10, 10}});
  D->FlatFielding(White.get(), Black.get(), -1);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{{75, 75}}));
}

TEST(FlatFielding, ThirtyTwoBitColoursKeepTheirChannels) {
  // A white frame of 200 and N 200 leave every colour as it was, byte for byte.
  auto Fill = [](TPixelFormat F, tagRGBQUAD C) { return MadeImage(3, 2, F, [&](int32_t, int32_t) { return C; }); };
  for (TPixelFormat F : {pf24bit, pf32bit}) {
    auto D = MadeImage(3, 2, F, [](int32_t x, int32_t y) { return Rgb(uint8_t(100 + x), uint8_t(50 + y), 20); });
    const auto Before = UsedBytes(*D);
    auto White = Fill(F, Rgb(200, 200, 200));
    auto Black = Fill(F, Rgb(0, 0, 0));
    D->FlatFielding(White.get(), Black.get(), 200);
    EXPECT_EQ(UsedBytes(*D), Before) << F;
  }
}

TEST(FlatFielding, RefusesMismatchedFramesUnchanged) {
  auto D = Gray8({{1, 2, 3}, {4, 5, 6}});
  const auto Before = UsedBytes(*D);
  auto Rgb = Rgb24({{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}});
  auto Wide = Gray8({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}});
  auto Tall = Gray8({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  auto Good = Gray8({{9, 9, 9}, {9, 9, 9}});
  ExpectHalvenmoric([&] { D->FlatFielding(Rgb.get(), nullptr, 1); }, msgSameBitCount);
  ExpectHalvenmoric([&] { D->FlatFielding(Wide.get(), nullptr, 1); }, msgSameSize);
  ExpectHalvenmoric([&] { D->FlatFielding(Tall.get(), nullptr, 1); }, msgSameSize);
  ExpectHalvenmoric([&] { D->FlatFielding(Good.get(), Tall.get(), 1); }, msgSameSize);
  EXPECT_EQ(UsedBytes(*D), Before);
  // The estimated white frame is 8-bit.
  auto Colour = Rgb24({{{10, 20, 30}, {40, 50, 60}}});
  ExpectHalvenmoric([&] { Colour->FlatFielding(nullptr, nullptr, -1); }, msgSameBitCount);
}

TEST(FlatFielding, EstimatedFrameEvensOutIllumination) {
  // Paper lit from 150 on the left to 240 on the right, with dark strokes.
  auto D = std::make_unique<TDIB>();
  D->New(120, 60, pf8bit, 100, 100);
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      const bool Stroke = (x % 20 == 10 || x % 20 == 11) && y > 10 && y < 50;
      D->ScanLine(y)[x] = uint8_t(Stroke ? 20 : 150 + x * 90 / 119);
    }
  auto Spread = [&](const TDIB& Img) {
    int Lo = 255, Hi = 0;
    for (int32_t y = 5; y < 55; ++y)
      for (int32_t x = 5; x < 115; ++x)
        if (!(x % 20 >= 8 && x % 20 <= 13)) {
          Lo = std::min<int>(Lo, Img.ScanLine(y)[x]);
          Hi = std::max<int>(Hi, Img.ScanLine(y)[x]);
        }
    return Hi - Lo;
  };
  ASSERT_GT(Spread(*D), 80);
  D->FlatFielding(nullptr, nullptr, -1);
  EXPECT_LT(Spread(*D), 20);
  EXPECT_LT(D->ScanLine(30)[10], 60);  // the ink stays dark
}

}  // namespace
