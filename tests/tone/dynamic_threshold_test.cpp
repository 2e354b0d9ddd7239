/*
 * Checks both dynamic threshold operations against two references. Reference computes each output
 * byte straight from its definition with a brute-force window mean. ReferenceDynamicThreshold
 * composes library pieces instead: grey conversion, the global level, the window means, the local
 * decision, then a plain threshold. The tests cover random images of every format, hand-worked
 * levels and limits, interpolation in the New variant, and a caller-memory view that must be
 * refused with its bytes unchanged.
 */
#include <gtest/gtest.h>

#include <random>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/file_test_helpers.h"
#include "image/messages.h"
#include "tone/box_mean_reference.h"
#include "tone/local_levels.h"

namespace {

// Makes an 8-bit image at 150 resolution with every byte V.
void Flat(TDIB& D, int W, int H, uint8_t V) {
  D.New(W, H, pf8bit, 150, 150);
  D.FillAll(V);
}

// The whole operation spelled out from its definition, on an 8-bit grey image.
std::vector<uint8_t> Reference(const TDIB& Src, int AreaW, int AreaH, int Contrast, int Brightness,
                               uint8_t Lo, uint8_t Hi) {
  TDIB D;
  // Built from Src's handle and used only for the histograms.
  D.New(Src.Handle());
  const int W = int(D.Width()), H = int(D.Height());
  // A negative Brightness takes the Otsu level of the weighed-grey histogram. Otherwise 0 gives
  // 255 and 255 or more gives 0.
  const int G = Brightness < 0 ? CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0) : 255 - std::min(Brightness, 255);
  // Contrast 300 gives C = -45, so every pixel, even one equal to its mean, has abs(d) > C and is
  // forced to Lo or Hi.
  int C = Contrast >= 0 ? 255 - Contrast
                        : (Contrast == -2 ? CalcThresholdOtsu(D.CalcDeltaHistoStrong(), 0) : FindHistoCorner(D.CalcDeltaHistoStrong()));
  C = std::min(C, 255);
  // Half sizes round up and are at least 1: 5 gives 3 (a 7 wide window), 3 gives 2, and -2 gives
  // 1.
  const int h = std::max(1, (AreaW + 1) / 2), v = std::max(1, (AreaH + 1) / 2);
  std::vector<uint8_t> Out(size_t(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      long long S = 0, N = 0;
      // The window is clipped at the edges, and N counts only the pixels inside it, so edge means
      // use fewer pixels.
      for (int l = std::max(0, y - v); l <= std::min(H - 1, y + v); ++l)
        for (int k = std::max(0, x - h); k <= std::min(W - 1, x + h); ++k) S += Src.ScanLine(l)[k], ++N;
      // nearbyint in the default rounding mode sends ties to the even value.
      const int M = int(std::nearbyint(static_cast<long double>(S) / N));
      int p = Src.ScanLine(y)[x];
      const int d = M - p;
      // A pixel darker than its mean by more than C becomes Lo, one lighter becomes Hi, and the
      // result still passes through the global threshold.
      if (std::abs(d) > C) p = d > 0 ? Lo : Hi;
      Out[size_t(y * W + x)] = p > G ? Hi : Lo;
    }
  return Out;
}

// DynamicThresholdAverage as it read before its passes were joined: the means of the whole image
// first, then every pixel decided against its mean, then the threshold at the global level.
void ReferenceDynamicThreshold(TDIB& D, int AreaW, int AreaH, int Contrast, int Brightness, bool Convert1Bit,
                               uint8_t Lo, uint8_t Hi) {
  // 1-bit images are returned untouched.
  if (D.PixelFormat() == pf1bit) return;
  MakeGray8(D);
  const int G = GlobalLevel(D, Brightness);
  int C = 255 - Contrast;
  if (Contrast < 0) C = Contrast == -2 ? CalcThresholdOtsu(D.CalcDeltaHistoStrong(), 0) : FindHistoCorner(D.CalcDeltaHistoStrong());
  C = std::min(C, 255);
  const int W = int(D.Width()), H = int(D.Height());
  TDIB M;
  M.New(W, H, pf8bit, 150, 150);
  // M receives the window mean of every pixel before any pixel of D changes.
  reference::MeanArea8Bit(D, M, AreaW, AreaH);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t& P = D.ScanLine(y)[x];
      const int d = int(M.ScanLine(y)[x]) - P;
      if (std::abs(d) > C) P = d > 0 ? Lo : Hi;
    }
  // The global level is clamped into a byte before the final threshold, which also does the
  // optional 1-bit conversion.
  D.Threshold(uint8_t(std::clamp(G, 0, 255)), Convert1Bit, Lo, Hi);
}

}  // namespace

// Random images of every format, odd widths, every kind of contrast and level, both values
// orders, windows from the smallest to one larger than the image.
TEST(DynamicThresholdAverage, EqualsTheFormerPassesOnRandomImages) {
  // A fixed seed keeps every run the same.
  std::mt19937 Gen(35);
  const int Contrasts[] = {-1, -2, 0, 30, 255, 300};
  const int Brightnesses[] = {-1, 0, 120, 300};
  // -2 and 1 test the smallest windows, and 200 is wider than any image side here (at most 65).
  const int Areas[] = {-2, 1, 3, 5, 8, 25, 200};
  int Round = 0;
  for (TPixelFormat F : {pf8bit, pf24bit, pf4bit, pf16bit, pf32bit, pf1bit})
    for (int W : {1, 7, 31, 33, 65})
      for (int H : {1, 6, 23}) {
        TDIB D;
        D.New(W, H, F, 150, 150);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            D.SetPixelValue(x, y, int32_t(((x / 5 + y / 7) % 2 ? 0xB4B4B4 : 0x3C3C3C) + 0x010101 * int(Gen() % 50) + int(Gen() % 9)));
        TDIB Want;
        Want.New(D.Handle());
        const int AreaW = Areas[Gen() % 7], AreaH = Areas[Gen() % 7];
        const int Contrast = Contrasts[Gen() % 6], Brightness = Brightnesses[Gen() % 4];
        // One-bit output alternates each round, and every third round Lo is above Hi, so the
        // inverted order is tested too.
        const bool OneBit = Round % 2 == 0;
        const uint8_t Lo = Round % 3 == 0 ? 200 : 0, Hi = Round % 3 == 0 ? 20 : 255;
        ++Round;
        D.DynamicThresholdAverage(AreaW, AreaH, Contrast, Brightness, OneBit, Lo, Hi, false);
        ReferenceDynamicThreshold(Want, AreaW, AreaH, Contrast, Brightness, OneBit, Lo, Hi);
        SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " area " << AreaW << "," << AreaH
                                        << " contrast " << Contrast << " brightness " << Brightness);
        ExpectSamePixels(D, Want);
        ExpectSameColours(D, Want);
        // Header and palette too: the 1-bit rows are made without the 8-bit image of them.
        rtl::TMemoryStream Got, Expected;
        // Comparing the saved streams checks the header and palette byte for byte, not just the
        // pixels.
        D.SaveBMPToStream(Got);
        Want.SaveBMPToStream(Expected);
        EXPECT_EQ(Bytes(Got), Bytes(Expected));
      }
}

TEST(DynamicThresholdAverage, MatchesItsDefinitionOnRandomImages) {
  std::mt19937 Gen(11);
  for (int Round = 0; Round < 6; ++Round) {
    const int W = 20 + int(Gen() % 40), H = 10 + int(Gen() % 30);
    TDIB D;
    D.New(W, H, pf8bit, 150, 150);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t(((x / 5 + y / 7) % 2 ? 180 : 60) + int(Gen() % 50));
    // Each round takes one contrast kind, while Brightness alternates between Otsu and 120.
    const int Contrast = std::array{-1, -2, 30, 0, 255, 300}[size_t(Round)];
    const int Brightness = Round % 2 ? -1 : 120;
    // The reference is computed before D is changed in place.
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
  // A 1-bit image stays as it is, with its set pixel kept.
  One.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
  EXPECT_EQ(One.PixelFormat(), pf1bit);
  EXPECT_EQ(One.GetPixelValue(3, 3), 1);

  TDIB D;
  Flat(D, 9, 9, 100);
  // A 5 wide area is a 7 by 7 window of 49 pixels: (4900 - 60) / 49 = 98.8, which rounds to 99.
  D.ScanLine(4)[4] = 40;  // mean 99 there: d = 59
  TDIB E;
  E.New(D.Handle());
  D.DynamicThresholdAverage(5, 5, 200, 255, false, 0, 255, false);  // C = 55, G = 0
  // d = 59 > C = 55 forces Lo. The corner is within C of its mean and lies above G = 0, so it
  // becomes Hi.
  EXPECT_EQ(D.ScanLine(4)[4], 0);
  EXPECT_EQ(D.ScanLine(0)[0], 255);
  // C = 255 leaves every pixel to the global level 255, which no byte exceeds.
  E.DynamicThresholdAverage(5, 5, 0, 0, false, 0, 255, false);  // G = 255: nothing is above it
  EXPECT_EQ(E.ScanLine(0)[0], 0);
}

TEST(DynamicThresholdAverage, EngineArgumentsGiveOneBitFromColour) {
  TDIB C;
  C.New(40, 20, pf24bit, 150, 150);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) C.SetPixelValue(x, y, (x > 10 && x < 14) ? 0x202020 : 0xE0E0E0);
  // The dark stripe in columns 11 to 13 ends up black and the light background white, with the
  // image now 1-bit.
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
  // 150 > 130 becomes 255, and 120 becomes 0.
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
  // Window means with half sizes of 1, read at the decided neighbours 1 and 3.
  R.CalcMeanArea8Bit(Means, 1, 1);
  const int ML = Means.ScanLine(0)[1], MR = Means.ScanLine(0)[3];
  R.DynamicThresholdAverageNew(1, 1, 200, 155, false, 0, 255, false);  // C = 55, G = 100
  // The 200 is twice G: the two missing directions of a one-row image each give G, and left and
  // right give their means.
  const long double T = std::nearbyint((ML + MR + 200) / 4.0L);
  EXPECT_EQ(R.ScanLine(0)[2], 130 > T ? 255 : 0);
  TDIB B;
  B.New(8, 2, pf1bit, 96, 96);
  // An all-black 1-bit image run with conversion stays 1-bit.
  B.DynamicThresholdAverageNew(3, 3, 0, 0, true, 0, 255, false);
  EXPECT_EQ(B.PixelFormat(), pf1bit);
}

// A view of caller memory cannot become 1-bit: the refusal now comes before any pixel changes,
// where the decided bytes were once left in the caller's memory.
TEST(DynamicThresholdAverage, ViewOfCallerMemoryIsRefusedUnchanged) {
  TDIB D;
  D.New(40, 12, pf8bit, 150, 150);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) D.ScanLine(y)[x] = uint8_t(x % 7 == 0 ? 30 : 200 + (x * y) % 40);
  // The header and pixels of the DIB are copied into a vector that the view then wraps.
  std::vector<uint8_t> Memory(D.DibInfoPointer(), D.DibInfoPointer() + D.MemorySize());
  const auto Before = Memory;
  TDIB View;
  View.InitFromDIBPointer(Memory.data(), Memory.size());
  // Making a 1-bit image needs a handle the view does not have, so the call is refused, and the
  // checks below show that no byte of the memory changed.
  ExpectHalvenmoric([&] { View.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false); }, msgNoHandle);
  EXPECT_EQ(Memory, Before);
  EXPECT_EQ(View.PixelFormat(), pf8bit);
}
