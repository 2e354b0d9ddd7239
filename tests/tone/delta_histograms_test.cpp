#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tests/tone/tone_fixtures.h"

namespace {

THistoValues Only(std::initializer_list<std::pair<int, int64_t>> Bins) { return Histo(Bins); }

TEST(DeltaHistograms, UniformImageCountsEveryInnerPairInBinZero) {
  auto D = MadeImage(5, 4, pf8bit, [](int, int) { return Rgb(0, 0, 0); });
  D->FillAll(77);
  EXPECT_EQ(D->CalcDeltaHisto(ctStrong), Only({{0, 4 * 3 * 2}}));
  EXPECT_EQ(D->CalcDeltaHisto(ctFull), Only({{0, 8 * 3 * 2}}));
}

TEST(DeltaHistograms, ImagesWithoutInnerPixelsGiveNothing) {
  for (auto [W, H] : {std::pair{2, 2}, std::pair{2, 9}, std::pair{9, 2}}) {
    auto D = MadeImage(W, H, pf8bit, [](int x, int y) { return Rgb(uint8_t(x * 50), 0, uint8_t(y * 50)); });
    EXPECT_EQ(D->CalcDeltaHistoStrong(), THistoValues{});
    EXPECT_EQ(D->CalcDeltaHistoFull(), THistoValues{});
  }
}

TEST(DeltaHistograms, InnerPairsAreCountedFromBothSides) {
  // Inner pixels 5 and 7 on a black frame.
  auto D = Gray8({{0, 0, 0, 0}, {0, 5, 7, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(D->CalcDeltaHistoStrong(), Only({{5, 3}, {7, 3}, {2, 2}}));
  EXPECT_EQ(D->CalcDeltaHistoFull(), Only({{5, 7}, {7, 7}, {2, 2}}));
}

TEST(DeltaHistograms, StrongReadsTheWeighedGreyOfColourImages) {
  auto D = Rgb24({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                  {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
                  {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
  EXPECT_EQ(D->CalcDeltaHisto(ctStrong), Only({{254, 4}}));
  ExpectMessage([&] { D->CalcDeltaHisto(ctFull); }, msgRequires8Bit);
}

TEST(DeltaHistograms, OtherFormatsAreRefused) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf16bit, pf32bit}) {
    TDIB D;
    D.New(4, 4, F, 100, 100);
    ExpectMessage([&] { D.CalcDeltaHistoStrong(); }, msgRequires8Bit);
    ExpectMessage([&] { D.CalcDeltaHistoFull(); }, msgRequires8Bit);
  }
}

}  // namespace
