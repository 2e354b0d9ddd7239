/*
 * Checks the two local-statistics thresholds, AdvancedThresholdStdDev and
 * AdvancedThresholdVariance, against Reference, which sums every window afresh, and against small
 * worked images. For each pixel, the window mean and the deviation scaled by a contrast factor
 * give a difference v, which is compared with a dead zone of n. Pixels inside the dead zone fall
 * back to the global level G, which is set by Brightness. A refused window must leave the image
 * untouched.
 */
#include <gtest/gtest.h>

#include <random>

#include "image/dibunit.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

using Rows = std::vector<std::vector<int>>;

namespace {

// The statistical thresholds spelled out: each window summed afresh.
std::vector<int> Reference(const TDIB& D, int AreaW, int AreaH, int Contrast, int Brightness, bool Variance) {
  const int W = int(D.Width()), H = int(D.Height());
  Contrast = std::min(Contrast, 255);
  // k is never positive, so subtracting sd x kf later raises v. For example, Contrast 223 gives k
  // x 256 = -32.125, so kf = -32, and Contrast 255 gives k = 0.
  const double k = Contrast < 0 ? -0.2 : Contrast <= 160 ? -(255 - Contrast) * (40.0 / 255) / 100
                                                         : -(255 - Contrast) * (100.0 / 255) / 100;
  const long long kf = (long long)std::trunc(k * 256);
  const int G = 255 - std::min(Brightness, 255);
  // The dead zone follows the window area: a 5 x 5 window gives llrint(1) = 1, and a 3 x 3 window
  // gives llrint(0.36) = 0.
  const long long n = std::llrint(AreaW * AreaH / 25.0);
  // A window at least as wide as the image is cut to W - 1 columns, and an even width is made odd,
  // so AreaW 0 becomes 1 and 4 becomes 5.
  int Cols = AreaW >= W ? W - 1 : AreaW;
  if (Cols % 2 == 0) ++Cols;
  const int Rows_ = AreaH > H ? H - 1 : AreaH;
  auto Span = [](int i, int Count, int Size, int& First, int& Last) {
    // An odd size centres the window on i, and an even size reaches one pixel further after i than
    // before it. A window that would leave the image shrinks to the widest one still centred on i,
    // so a pixel in the first or last row or column uses only itself.
    const int Before = Size % 2 ? Size / 2 : Size / 2 - 1, After = Size / 2;
    if (i - Before >= 0 && i + After < Count) {
      First = i - Before, Last = i + After;
    } else {
      const int h = std::min(i, Count - 1 - i);
      First = i - h, Last = i + h;
    }
  };
  std::vector<int> Out;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int x0, x1, y0, y1;
      Span(x, W, Cols, x0, x1);
      Span(y, H, Rows_, y0, y1);
      long long s = 0, q = 0, c = 0;
      for (int l = y0; l <= y1; ++l)
        for (int m = x0; m <= x1; ++m) s += D.ScanLine(l)[m], q += D.ScanLine(l)[m] * D.ScanLine(l)[m], ++c;
      const long long mean = s / c, var = (q - s * mean) / c;
      const long long sd = (long long)std::sqrt(double(var));
      const int p = D.ScanLine(y)[x];
      const double v = p - double(sd * kf) / 256 - double(mean);
      const int ByG = p < G ? 0 : 255;
      if (!Variance) {
        // Truncation toward zero maps any v in (-1, 1) to 0, which is inside the dead zone even
        // when n is 0.
        const long long t = (long long)std::trunc(v);
        Out.push_back(t > n ? 255 : t < -n ? 0 : ByG);
      } else {
        // Adding 128 before truncating moves the rounding away from zero. For example, v = -0.5
        // gives 127, which is below 128 - 0, so this form calls the pixel dark where the other
        // form leaves it to G.
        const long long t = (long long)std::trunc(v + 128);
        Out.push_back(t < 128 - n ? 0 : t > 128 + n ? 255 : ByG);
      }
    }
  return Out;
}

std::vector<int> Flat(const TDIB& D) {
  std::vector<int> Got;
  for (const auto& Row : PixelRows(D)) Got.insert(Got.end(), Row.begin(), Row.end());
  return Got;
}

}  // namespace

TEST(AdvancedThreshold, DeadZoneAroundTheLocalMean) {
  // Contrast 255 gives k = 0; 5 x 5 windows give n = 1. Only the centre is more than 1 above its
  // mean (100); every other pixel lies within 1 of its mean and is decided by G = 255 - 154.
  TDIB D;
  D.New(5, 5, pf8bit, 96, 96);
  D.FillAll(100);
  D.ScanLine(2)[2] = 110;
  for (bool Variance : {false, true}) {
    auto E = D.Duplicate();
    if (Variance)
      E->AdvancedThresholdVariance(5, 5, 255, 154, false, 20, 230);
    else
      E->AdvancedThresholdStdDev(5, 5, 255, 154, false, 20, 230);
    Rows Want(5, std::vector<int>(5, 20));
    Want[2][2] = 230;
    EXPECT_EQ(PixelRows(*E), Want) << Variance;
  }
}

TEST(AdvancedThreshold, VarianceFormDecidesJustBelowTheDeadZone) {
  // Centre 100, mean 101, deviation 4, Contrast 223 (kf = -32): v = 100 + 0.5 - 101 = -0.5 with
  // n = 0. The variance form takes it as dark; the deviation form leaves it to G = 100.
  auto D = Gray8({{96, 97, 97}, {97, 100, 105}, {105, 106, 106}});
  auto S = D->Duplicate();
  S->AdvancedThresholdStdDev(3, 3, 223, 155, false, 0, 255);
  EXPECT_EQ(S->ScanLine(1)[1], 255);
  D->AdvancedThresholdVariance(3, 3, 223, 155, false, 0, 255);
  EXPECT_EQ(D->ScanLine(1)[1], 0);
}

TEST(AdvancedThreshold, MatchesItsDefinitionOnRandomImages) {
  std::mt19937 Gen(17);
  // The eight rounds walk the contrast list: the negative branch, both sides of 160, k = 0, and
  // 400 limited to 255. Odd rounds use the variance form.
  for (int Round = 0; Round < 8; ++Round) {
    const int W = 1 + int(Gen() % 30), H = 2 + int(Gen() % 20);
    TDIB D;
    D.New(W, H, pf8bit, 96, 96);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t((x / 3 + y / 4) % 2 ? 140 + Gen() % 110 : Gen() % 130);
    const int AreaW = int(Gen() % 40), AreaH = 1 + int(Gen() % 30);
    const int Contrast = std::array{-1, 0, 100, 160, 161, 200, 255, 400}[size_t(Round)];
    const bool Variance = Round % 2;
    const std::vector<int> Want = Reference(D, AreaW, AreaH, Contrast, 120, Variance);
    if (Variance)
      D.AdvancedThresholdVariance(AreaW, AreaH, Contrast, 120, false, 0, 255);
    else
      D.AdvancedThresholdStdDev(AreaW, AreaH, Contrast, 120, false, 0, 255);
    EXPECT_EQ(Flat(D), Want) << Round << ": " << W << "x" << H << " " << AreaW << "x" << AreaH;
  }
}

TEST(AdvancedThreshold, WindowWithoutRowsIsRefused) {
  auto D = Gray8({{1, 2, 3}, {4, 5, 6}});
  auto Row = Gray8({{1, 200, 3}});
  const auto Before = PixelRows(*D);
  ExpectMessage([&] { D->AdvancedThresholdStdDev(3, 0, 0, 0, false, 0, 255); }, msgBadAreaWH);
  ExpectMessage([&] { D->AdvancedThresholdVariance(-1, 3, 0, 0, false, 0, 255); }, msgBadAreaWH);
  // One row and a window taller than it: no rows are left.
  ExpectMessage([&] { Row->AdvancedThresholdVariance(3, 3, 0, 0, false, 0, 255); }, msgBadAreaWH);
  EXPECT_EQ(PixelRows(*D), Before);
  // A one-row window on a one-row image is whole.
  Row->AdvancedThresholdStdDev(3, 1, 255, 155, false, 0, 255);
  EXPECT_EQ(PixelRows(*Row), (Rows{{0, 255, 0}}));
}
