#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/dibunit.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

using Rows = std::vector<std::vector<int>>;

TEST(BackTrackThreshold, BandMidpointBlendedWithTheLocalValue) {
  // Band 50..150: midpoint 100. The local mean and mid-range of the row are 50, 100, 150 and
  // 100, 100, 100 (one row, 3 wide windows).
  auto Run = [](double Contribute, bool MinMax) {
    auto D = Gray8({{0, 100, 200}, {0, 100, 200}});
    if (MinMax)
      D->BackTrackThresholdMinMax(3, 1, 50, 150, Contribute, false, 0, 255);
    else
      D->BackTrackThresholdAverage(3, 1, 50, 150, Contribute, false, 0, 255);
    return PixelRows(*D)[0];
  };
  for (bool MinMax : {false, true}) {
    for (double c : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
      EXPECT_EQ(Run(c, MinMax), (std::vector<int>{0, 0, 255})) << c;
    for (double c : {1.0, 7.0}) EXPECT_EQ(Run(c, MinMax), (std::vector<int>{0, 0, 255})) << c;
  }
  // At the local value alone, 40 is above the mid-range 25 of 10 and 40; at the band midpoint not.
  auto Edge = [](double c) {
    auto D = Gray8({{10, 40}, {10, 40}});
    D->BackTrackThresholdMinMax(3, 1, 50, 150, c, false, 0, 255);
    return PixelRows(*D)[0];
  };
  EXPECT_EQ(Edge(1), (std::vector<int>{0, 255}));
  EXPECT_EQ(Edge(0), (std::vector<int>{0, 0}));
  // LoVal above HiVal: the final threshold exchanges them.
  auto Swapped = Gray8({{0, 100, 200}});
  Swapped->BackTrackThresholdAverage(3, 1, 50, 150, 0, false, 255, 0);
  EXPECT_EQ(PixelRows(*Swapped)[0], (std::vector<int>{0, 0, 255}));
}

TEST(BackTrackThreshold, BandOfMinusOneSymmetricRoundOtsu) {
  // Otsu's level o; the band o - r .. o + r with r = min(o, 255 - o) has its midpoint at o.
  auto D = Gray8({{0, 0, 90, 95, 105, 110, 200, 200}});
  const int o = CalcThresholdOtsu(D->CalcHisto(0, 0, 0, 0, gcWeighed), 0);
  const Rows Before = PixelRows(*D);
  std::vector<int> Want;
  for (int v : Before[0]) Want.push_back(v > o ? 255 : 0);
  D->BackTrackThresholdAverage(1, 1, -1, -1, 0, true, 0, 255);
  ASSERT_EQ(D->PixelFormat(), pf1bit);
  const Rows After = PixelRows(*D);
  std::vector<int> Got;
  for (int v : After[0]) Got.push_back(v == D->GetWhiteValue() ? 255 : 0);
  EXPECT_EQ(Got, Want);
}

TEST(BackAndForeTrackThreshold, SweptLevelsAndBrightnessOffset) {
  // The sweeps give the pixel at (1, 1) the level 132: rows 125 134 131 129 down and 129 131
  // 125 125 up, columns 128 128 129 129 rightwards and 129 134 128 128 leftwards.
  auto Make = [] {
    return Gray8({{50, 50, 200, 200}, {50, 120, 200, 200}, {50, 50, 200, 200}, {50, 50, 200, 200}});
  };
  for (auto [Brightness, Dark] : {std::pair{128, true}, {139, true}, {140, false}}) {
    auto D = Make();
    D->BackAndForeTrackThreshold(0, 0, Brightness, false, 10, 240);
    Rows Want = {{10, 10, 240, 240}, {10, Dark ? 10 : 240, 240, 240}, {10, 10, 240, 240}, {10, 10, 240, 240}};
    EXPECT_EQ(PixelRows(*D), Want) << Brightness;
  }
}

TEST(EdgeZoneThresholds, FlatImageFallsToTheGlobalLevel) {
  // No edges, so no edge zone with Contrast 10: a plain threshold at G = 255 - Brightness.
  for (bool MinMax : {true, false})
    for (auto [Brightness, Light] : {std::pair{155, 0}, {156, 30}}) {
      TDIB D;
      D.New(6, 5, pf8bit, 96, 96);
      D.FillAll(100);
      const int G = MinMax ? D.ATPMinMax(3, 3, 10, Brightness, false, 0, 255)
                           : D.ATPAverage(3, 3, 10, Brightness, false, 0, 255);
      EXPECT_EQ(G, 255 - Brightness);
      EXPECT_EQ(CountValue(D, 255), Light) << MinMax << Brightness;
    }
}

TEST(EdgeZoneThresholds, LocalDecisionOnlyInStrongEdgeZones) {
  // A ramp: Sobel strengths 0 255 255 255 255 180 0, their 3 x 3 means 255 only at columns 2
  // and 3. With Contrast 300 (C = 255) those two are decided by the 5 x 5 mean: 70 below 84,
  // 140 not below 135. G = 200 decides the rest.
  const std::initializer_list<int> Ramp = {0, 0, 70, 140, 210, 255, 255};
  auto D = Gray8({Ramp, Ramp, Ramp});
  EXPECT_EQ(D->ATPAverage(1, 1, 300, 55, false, 0, 255), 200);
  for (const auto& Row : PixelRows(*D)) EXPECT_EQ(Row, (std::vector<int>{0, 0, 0, 255, 255, 255, 255}));
}

TEST(EdgeZoneThresholds, MinMaxEdgeZonesFromItsOwnContrastRules) {
  // The ramp of the test above: edge means 128 170 255 255 230 145 90. Contrast -2: their Otsu
  // level 170 puts columns 1 to 4 in the zone. Contrast -1: the sibling (running 3 x 3 windows,
  // range corner 25, every pixel by its mid-range) binarises them to 0 0 255 255 255 0 0, so
  // with C = 128 columns 2 to 4. Zone pixels against the 3 x 3 mid-ranges 0 35 70 140 197 232
  // 255: 0 below 35 is dark, 70 and 140 are not below theirs. G alone would make 70 and 140
  // dark: with Brightness 55 G = 200, with -1 the ramp's Otsu level 70.
  const std::initializer_list<int> Ramp = {0, 0, 70, 140, 210, 255, 255};
  const struct {
    int Contrast, Brightness, G;
  } Cases[] = {{-1, 55, 200}, {-2, 55, 200}, {-1, -1, 70}, {-2, -1, 70}};
  for (const auto& C : Cases) {
    auto D = Gray8({Ramp, Ramp, Ramp});
    EXPECT_EQ(D->ATPMinMax(1, 1, C.Contrast, C.Brightness, false, 0, 255), C.G);
    for (const auto& Row : PixelRows(*D))
      EXPECT_EQ(Row, (std::vector<int>{0, 0, 255, 255, 255, 255, 255})) << C.Contrast << " " << C.Brightness;
  }
}

TEST(EdgeZoneThresholds, TrackedBlendsBandAndMeanOutsideEdgeZones) {
  // Centre 110 among 150s: no edge zone (C = 255). G = 100, band 36..164, a = 100; the 5 x 5
  // mean 147 gives T = Round(247 / 2) = 124, so the centre is dark, where G alone keeps it light.
  auto Make = [] { return Gray8({{150, 150, 150, 150, 150}, {150, 150, 110, 150, 150}, {150, 150, 150, 150, 150}}); };
  auto T = Make(), A = Make();
  EXPECT_EQ(T->ATPTracked(1, 1, 300, 155, false, 0, 255), 100);
  A->ATPAverage(1, 1, 300, 155, false, 0, 255);
  EXPECT_EQ(T->ScanLine(1)[2], 0);
  EXPECT_EQ(A->ScanLine(1)[2], 255);
  EXPECT_EQ(CountValue(*T, 255), 14);
}

TEST(EdgeZoneThresholds, MinMaxSiblingRefusesBadWindows) {
  auto D = Rgb24({{TRgb{1, 2, 3}, TRgb{4, 5, 6}, TRgb{7, 8, 9}}, {TRgb{9, 9, 9}, TRgb{4, 5, 6}, TRgb{7, 8, 9}},
                  {TRgb{1, 2, 3}, TRgb{4, 5, 6}, TRgb{7, 8, 9}}});
  ExpectMessage([&] { D->ATPMinMax(0, 1, -1, 0, false, 0, 255); }, msgBadAreaWH);
  ExpectMessage([&] { D->ATPMinMax(1, 4, -5, 0, false, 0, 255); }, msgBadAreaWH);
  EXPECT_EQ(D->PixelFormat(), pf24bit);
  // The other negative contrasts binarise the edge mean themselves and use C = 128.
  EXPECT_NO_THROW(D->Duplicate()->ATPAverage(1, 1, -1, 0, false, 0, 255));
  EXPECT_NO_THROW(D->Duplicate()->ATPTracked(1, 1, -1, 0, false, 0, 255));
  EXPECT_NO_THROW(D->Duplicate()->ATPMinMax(1, 1, -1, 0, true, 0, 255));
  EXPECT_NO_THROW(D->Duplicate()->ATPMinMax(1, 1, -2, -1, true, 0, 255));
}
