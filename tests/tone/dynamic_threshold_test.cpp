#include <gtest/gtest.h>

#include <random>

#include "image/dibunit.h"

namespace {

void Flat(TDIB& D, int W, int H, uint8_t V) {
  D.New(W, H, pf8bit, 150, 150);
  D.FillAll(V);
}

// The whole operation spelled out from its definition, on an 8-bit grey image.
std::vector<uint8_t> Reference(const TDIB& Src, int AreaW, int AreaH, int Contrast, int Brightness,
                               uint8_t Lo, uint8_t Hi) {
  TDIB D;
  D.New(Src.Handle());
  const int W = int(D.Width()), H = int(D.Height());
  const int G = Brightness < 0 ? CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0) : 255 - std::min(Brightness, 255);
  int C = Contrast >= 0 ? 255 - Contrast
                        : (Contrast == -2 ? CalcThresholdOtsu(D.CalcDeltaHistoStrong(), 0) : FindHistoCorner(D.CalcDeltaHistoStrong()));
  C = std::min(C, 255);
  const int h = std::max(1, (AreaW + 1) / 2), v = std::max(1, (AreaH + 1) / 2);
  std::vector<uint8_t> Out(size_t(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      long long S = 0, N = 0;
      for (int l = std::max(0, y - v); l <= std::min(H - 1, y + v); ++l)
        for (int k = std::max(0, x - h); k <= std::min(W - 1, x + h); ++k) S += Src.ScanLine(l)[k], ++N;
      const int M = int(std::nearbyint(static_cast<long double>(S) / N));
      int p = Src.ScanLine(y)[x];
      const int d = M - p;
      if (std::abs(d) > C) p = d > 0 ? Lo : Hi;
      Out[size_t(y * W + x)] = p > G ? Hi : Lo;
    }
  return Out;
}

}  // namespace

TEST(DynamicThresholdAverage, MatchesItsDefinitionOnRandomImages) {
  std::mt19937 Gen(11);
  for (int Round = 0; Round < 6; ++Round) {
    const int W = 20 + int(Gen() % 40), H = 10 + int(Gen() % 30);
    TDIB D;
    D.New(W, H, pf8bit, 150, 150);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t(((x / 5 + y / 7) % 2 ? 180 : 60) + int(Gen() % 50));
    const int Contrast = std::array{-1, -2, 30, 0, 255, 300}[size_t(Round)];
    const int Brightness = Round % 2 ? -1 : 120;
    const std::vector<uint8_t> Want = Reference(D, 5, 3, Contrast, Brightness, 10, 240);
    D.DynamicThresholdAverage(5, 3, Contrast, Brightness, false, 10, 240, false);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(D.ScanLine(y)[x], Want[size_t(y * W + x)]) << Round << ": " << x << "," << y;
  }
}

TEST(DynamicThresholdAverage, LevelsAndLimits) {
  TDIB One;
  One.New(8, 8, pf1bit, 96, 96);
  One.SetPixelValue(3, 3, 1);
  One.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
  EXPECT_EQ(One.PixelFormat(), pf1bit);
  EXPECT_EQ(One.GetPixelValue(3, 3), 1);

  TDIB D;
  Flat(D, 9, 9, 100);
  D.ScanLine(4)[4] = 40;  // mean 99 there: d = 59
  TDIB E;
  E.New(D.Handle());
  D.DynamicThresholdAverage(5, 5, 200, 255, false, 0, 255, false);  // C = 55, G = 0
  EXPECT_EQ(D.ScanLine(4)[4], 0);
  EXPECT_EQ(D.ScanLine(0)[0], 255);
  E.DynamicThresholdAverage(5, 5, 0, 0, false, 0, 255, false);  // G = 255: nothing is above it
  EXPECT_EQ(E.ScanLine(0)[0], 0);
}

TEST(DynamicThresholdAverage, EngineArgumentsGiveOneBitFromColour) {
  TDIB C;
  C.New(40, 20, pf24bit, 150, 150);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) C.SetPixelValue(x, y, (x > 10 && x < 14) ? 0x202020 : 0xE0E0E0);
  C.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
  EXPECT_EQ(C.PixelFormat(), pf1bit);
  EXPECT_EQ(C.GetPixelRGB(12, 10).rgbRed, 0);
  EXPECT_EQ(C.GetPixelRGB(30, 10).rgbRed, 255);
}

TEST(DynamicThresholdAverageNew, InterpolatesFromDecidedNeighbours) {
  // Contrast 0: nothing is decided locally, every direction contributes G.
  TDIB D;
  Flat(D, 6, 3, 120);
  D.ScanLine(1)[2] = 150;
  D.DynamicThresholdAverageNew(3, 3, 0, 125, false, 0, 255, false);  // G = 130
  EXPECT_EQ(D.ScanLine(1)[2], 255);
  EXPECT_EQ(D.ScanLine(1)[1], 0);
  // One undecided pixel between decided left and right ones.
  TDIB R;
  R.New(5, 1, pf8bit, 96, 96);
  const uint8_t Row[5] = {0, 250, 130, 0, 250};
  for (int x = 0; x < 5; ++x) R.ScanLine(0)[x] = Row[x];
  TDIB Means;
  Means.New(5, 1, pf8bit, 96, 96);
  R.CalcMeanArea8Bit(Means, 1, 1);
  const int ML = Means.ScanLine(0)[1], MR = Means.ScanLine(0)[3];
  R.DynamicThresholdAverageNew(1, 1, 200, 155, false, 0, 255, false);  // C = 55, G = 100
  const long double T = std::nearbyint((ML + MR + 200) / 4.0L);
  EXPECT_EQ(R.ScanLine(0)[2], 130 > T ? 255 : 0);
  TDIB B;
  B.New(8, 2, pf1bit, 96, 96);
  B.DynamicThresholdAverageNew(3, 3, 0, 0, true, 0, 255, false);
  EXPECT_EQ(B.PixelFormat(), pf1bit);
}
