#include <gtest/gtest.h>

#include <vector>

#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

using TRows = std::vector<std::vector<int>>;

TEST(HaarWavelets, OneLevelByHand) {
  // Rows: averages (p + q) div 2 and details (p - q) / 2 + 127, across then down; the odd
  // difference 7 - 10 halves towards zero.
  auto D = Gray8({{10, 4, 7, 10}, {2, 8, 7, 1}});
  D->HaarWavelet(0);
  EXPECT_EQ(Rows8(*D), (TRows{{6, 6, 127, 128}, {128, 129, 130, 125}}));
  D->HaarWaveletInverse(0);
  EXPECT_EQ(Rows8(*D), (TRows{{10, 4, 7, 9}, {2, 8, 7, 1}}));
}

TEST(HaarWavelets, UniformImageAndItsInverse) {
  auto D = Gray8({{90, 90, 90, 90, 90, 90}, {90, 90, 90, 90, 90, 90}, {90, 90, 90, 90, 90, 90}, {90, 90, 90, 90, 90, 90}});
  D->HaarWavelet(0);
  EXPECT_EQ(Rows8(*D), (TRows{{90, 90, 90, 127, 127, 127},
                              {90, 90, 90, 127, 127, 127},
                              {127, 127, 127, 127, 127, 127},
                              {127, 127, 127, 127, 127, 127}}));
  D->HaarWaveletInverse(0);
  for (const auto& Row : Rows8(*D))
    for (int v : Row) EXPECT_EQ(v, 90);
}

TEST(HaarWavelets, LevelsSelectTheTopLeftRegion) {
  auto D = Gray8({{10, 4, 7, 10, 1, 2, 3, 4},
                  {2, 8, 7, 1, 5, 6, 7, 8},
                  {9, 9, 9, 9, 9, 9, 9, 9},
                  {0, 0, 0, 0, 0, 0, 0, 0}});
  D->HaarWavelet(1);
  EXPECT_EQ(Rows8(*D), (TRows{{6, 6, 127, 128, 1, 2, 3, 4},
                              {128, 129, 130, 125, 5, 6, 7, 8},
                              {9, 9, 9, 9, 9, 9, 9, 9},
                              {0, 0, 0, 0, 0, 0, 0, 0}}));
  // An odd region keeps its last column; one row has no vertical pass; levels past the
  // image's size leave nothing to do.
  auto Odd = Gray8({{10, 4, 99}});
  Odd->HaarWavelet(0);
  EXPECT_EQ(Rows8(*Odd), (TRows{{7, 130, 99}}));
  Odd->HaarWavelet(2147483647);
  Odd->HaarWaveletInverse(40);
  EXPECT_EQ(Rows8(*Odd), (TRows{{7, 130, 99}}));
}

// A 1 x 7 image at level 2 leaves a region no column wide but a row high: it has nothing to
// copy, and used to take the first element of its empty store.
TEST(HaarWavelets, RegionsWithoutColumnsOrRowsLeaveTheImage) {
  auto Column = Gray8({{1}, {2}, {3}, {4}, {5}, {6}, {7}});
  auto Row = Gray8({{1, 2, 3, 4, 5, 6, 7}});
  for (TDIB* D : {Column.get(), Row.get()}) {
    const TRows Before = Rows8(*D);
    for (int32_t Level : {1, 2, 3}) {
      D->HaarWavelet(Level);
      D->HaarWaveletInverse(Level);
      EXPECT_EQ(Rows8(*D), Before) << Level;
    }
  }
}

TEST(HaarWavelets, InverseClampsToBytes) {
  auto D = Gray8({{250, 200}});
  D->HaarWaveletInverse(0);
  EXPECT_EQ(Rows8(*D), (TRows{{255, 177}}));
}

TEST(HaarWavelets, MyFilterByHand) {
  // Horizontal (p - right + 128), then ((p - below + that + 128) div 2), kept to a byte.
  const struct {
    TRows In, Out;
  } Cases[] = {
      {{{10, 20, 5}, {30, 0, 5}}, {{113, 145, 66}, {158, 123, 5}}},
      {{{0, 255}, {255, 0}}, {{1, 63}, {127, 0}}},
      // -127 div 2 = -63 (towards zero), whose byte is 193.
      {{{0, 128}, {255, 9}}, {{193, 187}, {118, 9}}},
      {{{5}, {9}}, {{64}, {9}}},
  };
  for (const auto& C : Cases) {
    auto D = std::make_unique<TDIB>();
    D->New(int32_t(C.In[0].size()), int32_t(C.In.size()), pf8bit, 200, 200);
    for (size_t y = 0; y < C.In.size(); ++y)
      for (size_t x = 0; x < C.In[0].size(); ++x) D->ScanLine(int32_t(y))[x] = uint8_t(C.In[y][x]);
    D->MyFilter();
    EXPECT_EQ(Rows8(*D), C.Out);
  }
}

TEST(HaarWavelets, EightBitOnly) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf16bit, pf24bit, pf32bit}) {
    auto D = std::make_unique<TDIB>();
    D->New(4, 4, F, 200, 200);
    D->SetPixelValue(1, 1, 1);
    const auto Before = RawPixels(*D);
    ExpectHalvenmoric([&] { D->HaarWavelet(0); }, msgRequires8Bit);
    ExpectHalvenmoric([&] { D->HaarWaveletInverse(0); }, msgRequires8Bit);
    ExpectHalvenmoric([&] { D->MyFilter(); }, msgRequires8Bit);
    EXPECT_EQ(RawPixels(*D), Before);
  }
}

}  // namespace
