#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/dibunit.h"
#include "tests/tone/tone_fixtures.h"
#include "tone/threshold_ops.h"

namespace {

struct TLevels {
  int Otsu, OtsuSafe, Lloyd, RidCal, Sigma, FBC, FBCLo, FBCHi, MinMax, Min, Max, MinError, Corner;
};

struct TCase {
  const char* Name;
  THistoValues H;
  TLevels Want;
};

// Levels worked out by hand from the definitions of the methods.
const TCase Cases[] = {
    // Nothing counted: each method's own fallback.
    {"Empty", Histo({}), {128, 128, 127, 127, 127, 127, 255, 0, 127, 255, 0, 128, 0}},
    // One value: no level splits it; the corner is the first empty bin after the spike.
    {"OneValue", Histo({{100, 50}}), {127, 127, 100, 100, 100, 100, 100, 100, 100, 100, 100, 128, 101}},
    // One value at 0: the iterations end at 0, which gives 127.
    {"OneValueAtZero", Histo({{0, 50}}), {127, 127, 127, 127, 0, 0, 0, 0, 0, 0, 0, 128, 1}},
    // Two values without spread: Otsu ties over 40..199 go to the lowest searched level; the
    // iterations meet at the midpoint 120; the mean is 160.
    {"TwoValues", Histo({{40, 100}, {200, 300}}), {40, 64, 120, 120, 160, 120, 40, 200, 120, 40, 200, 128, 40}},
    // Three values: Lloyd's correction 500 x ln(8 / 2) / (50 + 200) moves the midpoint 125 to 128;
    // FBC's light mean 1700 / 9 rounds to 189.
    {"ThreeValues", Histo({{0, 1}, {100, 1}, {200, 8}}), {100, 100, 128, 125, 170, 94, 0, 189, 100, 0, 200, 128, 0}},
};

TEST(HistogramThresholds, LevelsWorkedByHand) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const THistoValues Before = C.H;
    EXPECT_EQ(CalcThresholdOtsu(C.H, 0.0), C.Want.Otsu);
    EXPECT_EQ(CalcThresholdOtsu(C.H, 0.25), C.Want.OtsuSafe);
    EXPECT_EQ(CalcThresholdLloyd(C.H), C.Want.Lloyd);
    EXPECT_EQ(CalcThresholdRidlerCalvard(C.H), C.Want.RidCal);
    EXPECT_EQ(CalcThresholdSigma(C.H, 0.0), C.Want.Sigma);
    uint8_t Lo = 7, Hi = 7;
    EXPECT_EQ(CalcThresholdFBC(C.H, &Lo, &Hi), C.Want.FBC);
    EXPECT_EQ(Lo, C.Want.FBCLo);
    EXPECT_EQ(Hi, C.Want.FBCHi);
    EXPECT_EQ(CalcThresholdMinMax(C.H, &Lo, &Hi), C.Want.MinMax);
    EXPECT_EQ(Lo, C.Want.Min);
    EXPECT_EQ(Hi, C.Want.Max);
    EXPECT_EQ(CalcThresholdMinimumError(C.H), C.Want.MinError);
    EXPECT_EQ(FindHistoCorner(C.H), C.Want.Corner);
    EXPECT_EQ(C.H, Before);
  }
}

TEST(HistogramThresholds, OtsuMarginIsLimited) {
  const THistoValues H = Histo({{10, 5}, {30, 5}});
  // Levels 10..29 tie; the search starts at Round(255 x margin).
  EXPECT_EQ(CalcThresholdOtsu(H, -1.0), 10);
  EXPECT_EQ(CalcThresholdOtsu(H, std::numeric_limits<double>::quiet_NaN()), 10);
  EXPECT_EQ(CalcThresholdOtsu(H, 0.1), 26);  // Round(25.5) = 26, half to even
  EXPECT_EQ(CalcThresholdOtsu(H, 0.6), 127);  // empty search
  EXPECT_EQ(CalcThresholdOtsu(H, 5.0), 127);
}

TEST(HistogramThresholds, OtsuPrefersTheLargestBetweenClassVariance) {
  // Between 0 | 100,200 the criterion is 170^2 / 9, between 0,100 | 200 it is 240^2 / 16;
  // with the counts mirrored the first split wins.
  EXPECT_EQ(CalcThresholdOtsu(Histo({{0, 1}, {100, 1}, {200, 8}}), 0.0), 100);
  EXPECT_EQ(CalcThresholdOtsu(Histo({{0, 8}, {100, 1}, {200, 1}}), 0.0), 0);
}

TEST(HistogramThresholds, SigmaAddsMultiplesOfTheDeviation) {
  const THistoValues H = Histo({{0, 1}, {100, 1}, {200, 8}});  // mean 170, variance 4100
  EXPECT_EQ(CalcThresholdSigma(H, 1.0), 234);
  EXPECT_EQ(CalcThresholdSigma(H, -1.0), 105);
  // Not limited to the byte range.
  EXPECT_EQ(CalcThresholdSigma(Histo({{40, 100}, {200, 300}}), 2.0), 298);
}

TEST(HistogramThresholds, MinimumErrorTakesTheFirstMinimum) {
  // Levels 10..199 split into two classes of spread 5 with the same criterion.
  EXPECT_EQ(CalcThresholdMinimumError(Histo({{0, 1}, {10, 1}, {200, 1}, {210, 1}})), 10);
  // 0,10,20 | 200,210 has a lower criterion than 0,10 | 20,200,210.
  EXPECT_EQ(CalcThresholdMinimumError(Histo({{0, 1}, {10, 1}, {20, 1}, {200, 1}, {210, 1}})), 20);
}

TEST(HistogramThresholds, CornerOfAFallingHistogram) {
  EXPECT_EQ(FindHistoCorner(Histo({{0, 256}, {1, 128}, {2, 64}, {3, 32}, {4, 16}, {5, 8}, {6, 4}, {7, 2}, {8, 1}})), 6);
  // Bin 1 lies nearest the origin but is not taken, since 31 > 3 x 10 follows it; the level
  // ends past the plateau.
  THistoValues H = Histo({{0, 256}, {1, 10}});
  for (size_t i = 2; i <= 12; ++i) H[i] = 31;
  EXPECT_EQ(FindHistoCorner(H), 13);
}

TEST(HistogramThresholds, FbcAndMinMaxAcceptNoOutputs) {
  const THistoValues H = Histo({{10, 3}, {21, 3}});
  EXPECT_EQ(CalcThresholdMinMax(H, nullptr, nullptr), 15);
  EXPECT_EQ(CalcThresholdFBC(H, nullptr, nullptr), 15);
}

}  // namespace

namespace {

// 20 x 20 pixels: 100 at 40 (the top five rows) and 300 at 200.
std::unique_ptr<TDIB> TwoLevelImage(TPixelFormat Format) {
  return MadeImage(20, 20, Format, [](int, int y) { return y < 5 ? Rgb(40, 40, 40) : Rgb(200, 200, 200); });
}

TEST(CalcAutoThreshold, EveryMethodOnAnImage) {
  struct TCase {
    TThresholdMethod Method;
    int Want;
  };
  for (const TCase& C : {TCase{tmOtsu, 40}, TCase{tmOtsuSafe, 64}, TCase{tmLloyd, 120}, TCase{tmRidCal, 120},
                         TCase{tmSigma, 160}, TCase{tmFBC, 120}, TCase{tmMinMax, 120},
                         TCase{TThresholdMethod(42), 127}}) {
    auto D = TwoLevelImage(pf8bit);
    EXPECT_EQ(D->CalcAutoThreshold(C.Method, 0, 255), C.Want) << C.Method;
  }
}

TEST(CalcAutoThreshold, LevelsAreClampedMinFirst) {
  auto D = TwoLevelImage(pf8bit);
  EXPECT_EQ(D->CalcAutoThreshold(tmMinMax, 100, 50), 50);  // 120
  EXPECT_EQ(D->CalcAutoThreshold(tmOtsu, 100, 50), 100);   // 40
  EXPECT_EQ(D->CalcAutoThreshold(tmMinMax, 0, 119), 119);
  EXPECT_EQ(D->CalcAutoThreshold(tmMinMax, 121, 255), 121);
  // Only the low eight bits of a level count: Sigma's 298 is 42.
  EXPECT_EQ(ClampLevel(298, 0, 255), 42);
}

TEST(CalcAutoThreshold, FormatsOtherThanEightBit) {
  auto Mono = MadeImage(4, 4, pf1bit, [](int x, int) { return x ? Rgb(255, 255, 255) : Rgb(0, 0, 0); });
  EXPECT_EQ(Mono->CalcAutoThreshold(tmMinMax, 200, 250), 127);
  EXPECT_EQ(Mono->PixelFormat(), pf1bit);
  // A colour image is left converted to 8-bit.
  auto Colour = TwoLevelImage(pf24bit);
  EXPECT_EQ(Colour->CalcAutoThreshold(tmMinMax, 0, 255), 120);
  EXPECT_EQ(Colour->PixelFormat(), pf8bit);
}

TEST(CalcAutoThreshold, UniformErrorOnTwoByTwoBlocks) {
  struct TCase {
    std::unique_ptr<TDIB> D;
    int Want;
  };
  // One block 0, 0, 255, 255: the criterion stays below 1 and the bisection runs down to 1.
  // One block 0, 255, 255, 255: it reaches 2 and the bisection runs up to 254. Only complete
  // blocks count: the third row and column of the 3 x 3 image are not read.
  TCase Cases[] = {{Gray8({{0, 0}, {255, 255}}), 1},
                   {Gray8({{0, 255}, {255, 255}}), 254},
                   {Gray8({{255, 0, 0}, {255, 255, 0}, {0, 0, 0}}), 254},
                   {Gray8({{9}}), 127}};
  for (TCase& C : Cases) EXPECT_EQ(C.D->CalcAutoThreshold(tmUniErr, 0, 255), C.Want);
}

}  // namespace
