#include <gtest/gtest.h>

#include <random>

#include "image/dibunit.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

using Rows = std::vector<std::vector<int>>;

namespace {

std::unique_ptr<TDIB> Filled(int W, int H, uint8_t V) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 96, 96);
  D->FillAll(V);
  return D;
}

}  // namespace

TEST(AdaptiveThreshold, DarkerThanAllNeighbourMeans) {
  // The centre's 3 x 3 neighbours all have a mean of 178 (their windows hold the 0).
  auto D = Filled(5, 5, 200);
  D->ScanLine(2)[2] = 0;
  auto Low = Filled(5, 5, 200);
  Low->ScanLine(2)[2] = 0;
  D->AdaptiveThreshold(1, 1, 100, 128, false, 0, 255);
  Rows Want(5, std::vector<int>(5, 255));
  Want[2][2] = 0;
  EXPECT_EQ(PixelRows(*D), Want);
  // A contrast limit of 178: the centre is not darker by more, so it becomes HiVal like every
  // inner pixel that is not, and the final level keeps it.
  Low->AdaptiveThreshold(1, 1, 178, 128, false, 10, 240);
  EXPECT_EQ(Low->ScanLine(2)[2], 240);

  // Contrast 255 makes every inner pixel HiVal, which the final level then keeps.
  auto C = Gray8({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  C->AdaptiveThreshold(1, 1, 255, 100, false, 20, 240);
  EXPECT_EQ(PixelRows(*C), (Rows{{20, 20, 20, 20}, {20, 240, 240, 20}, {20, 20, 20, 20}}));
}

TEST(AdaptiveThreshold, NoInnerPixelsActsAsThreshold) {
  auto D = Gray8({{10, 120}, {99, 101}, {100, 255}});
  D->AdaptiveThreshold(1, 1, 0, 100, true, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  const int B = D->GetBlackValue(), W = D->GetWhiteValue();
  EXPECT_EQ(PixelRows(*D), (Rows{{B, W}, {B, W}, {B, W}}));
}

TEST(AdaptiveThresholdAuto, LocalLevelFromMeanMinimumAndMaximum) {
  // The centre: mean 59, minimum 50, maximum 60 (dmin 9 > dmax 1) give t = Round(56 / 3) = 19;
  // its neighbours' means (58 and 58) exceed it by 8 only, so the dark centre turns white.
  auto D = Gray8({{60, 60, 60}, {60, 50, 60}, {60, 60, 60}});
  D->AdaptiveThresholdAuto(1, 1, 0, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  const int B = D->GetBlackValue(), W = D->GetWhiteValue();
  EXPECT_EQ(PixelRows(*D), (Rows{{B, B, B}, {B, W, B}, {B, B, B}}));
  // A deep dark centre stays dark: t = 42 and every neighbour mean is 155 or more.
  auto E = Gray8({{200, 200, 200}, {200, 20, 200}, {200, 200, 200}});
  E->AdaptiveThresholdAuto(1, 1, 0, 0, 255);
  EXPECT_EQ(PixelRows(*E), (Rows{{W, W, W}, {W, B, W}, {W, W, W}}));
  // Two columns: no inner pixel, a plain one-bit conversion.
  auto N = Gray8({{127, 128}, {0, 255}});
  N->AdaptiveThresholdAuto(9, 9, 0, 0, 255);
  EXPECT_EQ(PixelRows(*N), (Rows{{B, W}, {B, W}}));
}

TEST(AdaptiveThresholdAuto, FlatImageStopsGrowingAtTheImageSize) {
  // Every pixel has its mean midway between minimum and maximum; the windows stop growing at
  // 200 x 200, after which the means are not taken again (else this would filter the whole
  // image some 40000 times).
  auto D = Filled(200, 200, 200);
  D->AdaptiveThresholdAuto(1, 1, 0, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  EXPECT_EQ(CountValue(*D, D->GetWhiteValue()), 200 * 200);
}

TEST(DynamicThresholdMinMax, MidRangeWhereTheRangeIsLarge) {
  auto Make = [] {
    const std::initializer_list<int> Row = {50, 50, 150, 150, 150};
    return Gray8({Row, Row, Row, Row, Row});
  };
  // Running 3 x 3 windows kept whole: mid-ranges 100, 100, 100, 150, 150 along a row.
  auto Local = Make();
  Local->DynamicThresholdMinMax(3, 3, 255, 95, false, 0, 255);
  for (const auto& Row : PixelRows(*Local)) EXPECT_EQ(Row, (std::vector<int>{0, 0, 255, 255, 255}));
  // Contrast 0: only a range of 255 is local; the rest falls below G = 255 - 95.
  auto Global = Make();
  Global->DynamicThresholdMinMax(3, 3, 0, 95, true, 0, 255);
  ASSERT_EQ(Global->PixelFormat(), pf1bit);
  EXPECT_EQ(CountValue(*Global, Global->GetBlackValue()), 25);

  // The New form behaves the same.
  std::mt19937 Gen(5);
  auto A = std::make_unique<TDIB>();
  A->New(23, 17, pf8bit, 96, 96);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) A->ScanLine(y)[x] = uint8_t(Gen());
  auto B = A->Duplicate();
  for (int Contrast : {-1, -2, 40}) {
    auto P = A->Duplicate(), Q = A->Duplicate();
    P->DynamicThresholdMinMax(4, 6, Contrast, -1, false, 3, 250);
    Q->DynamicThresholdMinMaxNew(4, 6, Contrast, -1, false, 3, 250);
    EXPECT_EQ(PixelRows(*P), PixelRows(*Q));
  }
}

TEST(DynamicThresholdMinMax, WindowMustFitTheImage) {
  auto D = Rgb24({{TRgb{1, 2, 3}, TRgb{4, 5, 6}, TRgb{7, 8, 9}}, {TRgb{1, 2, 3}, TRgb{4, 5, 6}, TRgb{7, 8, 9}},
                  {TRgb{1, 2, 3}, TRgb{4, 5, 6}, TRgb{7, 8, 9}}});
  for (auto [W, H] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 4}})
    ExpectMessage([&, W = W, H = H] { D->DynamicThresholdMinMax(W, H, 0, 0, false, 0, 255); }, msgBadAreaWH);
  EXPECT_EQ(D->PixelFormat(), pf24bit);  // refused before any conversion
}

TEST(DrawHistoNormalized, BarsScaledToTheLargestBin) {
  auto D = Filled(8, 4, 77);
  // Bin 200 is the largest but lies below the last row: it sets the scale only.
  D->DrawHistoNormalized(Histo({{0, 4}, {1, 2}, {3, 1}, {200, 8}}));
  EXPECT_EQ(PixelRows(*D), (Rows{{0, 0, 0, 0, 0, 255, 255, 255},
                                 {0, 0, 0, 255, 255, 255, 255, 255},
                                 {255, 255, 255, 255, 255, 255, 255, 255},
                                 {0, 0, 255, 255, 255, 255, 255, 255}}));
  // The largest bin drawn reaches the last column.
  D->DrawHistoNormalized(Histo({{2, 5}}));
  EXPECT_EQ(PixelRows(*D)[2], std::vector<int>(8, 0));
  // Nothing to scale against: the image is left blank.
  D->DrawHistoNormalized(THistoValues{});
  EXPECT_EQ(PixelRows(*D), (Rows(4, std::vector<int>(8, 255))));
}
