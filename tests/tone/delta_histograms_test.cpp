/*
 * Tests the histograms of absolute grey differences between each inner pixel and its neighbours:
 * four neighbours for the strong count, eight for the full one. Hand-counted images, images too
 * small to have inner pixels, and refused formats come first. After them a plain loop is the
 * reference for the strong count on pseudo-random images. The last test checks that
 * StrongDeltasAndLevels returns the strong histogram and also fills in the weighed-grey level
 * histogram of the whole image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tests/tone/tone_fixtures.h"
#include "tone/local_levels.h"

namespace {

// A thin wrapper, so the expected bins read as a list of the only nonzero counts.
THistoValues Only(std::initializer_list<std::pair<int, int64_t>> Bins) { return Histo(Bins); }

TEST(DeltaHistograms, UniformImageCountsEveryInnerPairInBinZero) {
  auto D = MadeImage(5, 4, pf8bit, [](int, int) { return Rgb(0, 0, 0); });
  D->FillAll(77);
  // A 5 by 4 image has 3 by 2 inner pixels: 4 neighbours each gives 24 pairs, and 8 each gives 48.
  EXPECT_EQ(D->CalcDeltaHisto(ctStrong), Only({{0, 4 * 3 * 2}}));
  EXPECT_EQ(D->CalcDeltaHisto(ctFull), Only({{0, 8 * 3 * 2}}));
}

TEST(DeltaHistograms, ImagesWithoutInnerPixelsGiveNothing) {
  // Each size has a side of 2, so no pixel has a neighbour on both sides.
  for (auto [W, H] : {std::pair{2, 2}, std::pair{2, 9}, std::pair{9, 2}}) {
    auto D = MadeImage(W, H, pf8bit, [](int x, int y) { return Rgb(uint8_t(x * 50), 0, uint8_t(y * 50)); });
    EXPECT_EQ(D->CalcDeltaHistoStrong(), THistoValues{});
    EXPECT_EQ(D->CalcDeltaHistoFull(), THistoValues{});
  }
}

TEST(DeltaHistograms, InnerPairsAreCountedFromBothSides) {
  // Inner pixels 5 and 7 on a black frame.
  auto D = Gray8({{0, 0, 0, 0}, {0, 5, 7, 0}, {0, 0, 0, 0}});
  // 5 meets three zeros and 7 (differences 5, 5, 5, 2), and 7 meets three zeros and 5, which gives
  // bins 5:3, 7:3, 2:2. The full count adds four diagonal zeros to each.
  EXPECT_EQ(D->CalcDeltaHistoStrong(), Only({{5, 3}, {7, 3}, {2, 2}}));
  EXPECT_EQ(D->CalcDeltaHistoFull(), Only({{5, 7}, {7, 7}, {2, 2}}));
}

TEST(DeltaHistograms, StrongReadsTheWeighedGreyOfColourImages) {
  auto D = Rgb24({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                  {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
                  {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
  // White reads as grey 254 here, so the centre's four neighbours each add one count to bin 254.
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

TEST(DeltaHistograms, StrongIsTheFourNeighbourCountOfEveryInnerPixel) {
  // The count written out plainly: each inner pixel against its four neighbours.
  auto Plain = [](const TDIB& D) {
    THistoValues H{};
    auto Grey = [&](int32_t x, int32_t y) {
      const uint8_t* P = D.ScanLine(y);
      // For 24-bit images the three bytes of the pixel are passed to WeighedGray, the same grey
      // the strong count reads.
      return D.PixelFormat() == pf8bit ? int(P[x]) : int(WeighedGray(P[3 * x], P[3 * x + 1], P[3 * x + 2]));
    };
    for (int32_t y = 1; y + 1 < int32_t(D.Height()); ++y)
      for (int32_t x = 1; x + 1 < int32_t(D.Width()); ++x)
        for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}})
          ++H[size_t(std::abs(Grey(x, y) - Grey(x + dx, y + dy)))];
    return H;
  };
  uint32_t Seed = 5;
  // Few levels (long runs of equal differences), or flat with a spot here and there (runs of
  // equal pairs of differences broken at every place), or any level.
  for (int Kind = 0; Kind < 3; ++Kind)
    for (TPixelFormat F : {pf8bit, pf24bit})
      for (const auto& [W, H] :
           {std::pair{1, 1}, {2, 9}, {3, 3}, {3, 7}, {4, 3}, {17, 11}, {40, 5}, {33, 4}, {65, 6}, {130, 5}}) {
        SCOPED_TRACE(testing::Message() << Kind << " " << F << " " << W << "x" << H);
        TDIB D;
        D.New(W, H, F, 300, 300);
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < int32_t(D.BytesPerLine()); ++x) {
            // A linear congruential step is taken for every byte, so the sequence depends on the
            // order of filling.
            Seed = Seed * 1103515245u + 12345u;
            const uint8_t Spot = Seed % 23 == 0 ? uint8_t(Seed >> 24) : 200;
            // Kind 0 keeps the top three bits, giving 8 levels 32 apart. Kind 1 is 200 except for
            // about one byte in 23. Kind 2 uses the whole high byte.
            D.ScanLine(y)[x] = Kind == 0 ? uint8_t(Seed >> 29 << 5) : Kind == 1 ? Spot : uint8_t(Seed >> 24);
          }
        EXPECT_EQ(D.CalcDeltaHistoStrong(), Plain(D));
      }
}

TEST(DeltaHistograms, StrongWithLevelsIsBothHistogramsOfOneReading) {
  uint32_t Seed = 9;
  for (bool Flat : {false, true})
    for (const auto& [W, H] : {std::pair{1, 1}, {2, 9}, {3, 3}, {5, 2}, {17, 11}, {33, 4}, {65, 6}, {100, 3}, {101, 7}}) {
      SCOPED_TRACE(testing::Message() << W << "x" << H << (Flat ? " flat" : ""));
      TDIB D;
      D.New(W, H, pf8bit, 300, 300);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < int32_t(D.BytesPerLine()); ++x) {
          Seed = Seed * 1103515245u + 12345u;
          // When Flat is set, all but about one byte in 29 are 90.
          D.ScanLine(y)[x] = Flat && Seed % 29 != 0 ? 90 : uint8_t(Seed >> 24);
        }
      THistoValues Levels;
      // The one call must agree with both separate histograms.
      EXPECT_EQ(StrongDeltasAndLevels(D, Levels), D.CalcDeltaHistoStrong());
      EXPECT_EQ(Levels, D.CalcHistoOnPixels(D.ImageRect(), gcWeighed));
    }
}
