#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "tone/messages.h"

namespace {
// An 8-bit grey image holding the levels given, one pixel each, in one row.
void Levels(TDIB& D, std::initializer_list<int> Values, int Dpi = 96) {
  D.New(int(Values.size()), 1, pf8bit, Dpi, Dpi);
  int x = 0;
  for (int V : Values) D.ScanLine(0)[x++] = uint8_t(V);
}
TGrayLut Identity() {
  TGrayLut L;
  for (int i = 0; i < 256; ++i) L[size_t(i)] = uint8_t(i);
  return L;
}
}  // namespace

TEST(ToneTables, StretchContrast) {
  TDIB D;
  Levels(D, {50, 110, 200, 120});
  const TGrayLut L = D.CalcStretchContrastLUT(0);
  EXPECT_EQ(L[50], 0);
  EXPECT_EQ(L[110], 102);
  EXPECT_EQ(L[200], 255);
  EXPECT_EQ(L[10], 0);
  EXPECT_EQ(L[230], 255);
  TDIB One;
  Levels(One, {90, 90});
  const TGrayLut S = One.CalcStretchContrastLUT(0);
  EXPECT_EQ(S[90], 0);
  EXPECT_EQ(S[91], 255);
  // At 200 dpi the limit starts at 6200 pixels and halves until a level holds more.
  TDIB Big;
  Big.New(100, 10, pf8bit, 200, 200);
  Big.FillAll(60);
  Big.ScanLine(0)[0] = 240;
  const TGrayLut B = Big.CalcStretchContrastLUT(-1);
  EXPECT_EQ(B[60], 0);  // only level 60 holds more than the limit: First = Last = 60
  EXPECT_EQ(B[61], 255);
}

TEST(ToneTables, ContrastBrightnessGamma) {
  TDIB D;
  Levels(D, {0});
  EXPECT_EQ(D.CalcContrastLUT1(0), Identity());
  const TGrayLut C = D.CalcContrastLUT1(20);  // 26 levels cut at each end
  EXPECT_EQ(C[25], 0);
  EXPECT_EQ(C[26], 0);
  EXPECT_EQ(C[229], 255);
  EXPECT_EQ(C[230], 255);
  EXPECT_EQ(C[128], 128);  // Round(102 x 255 / 203)
  // From a = 128 on, a step at 256 - a; past the table, the runs stay inside it.
  const TGrayLut Step = D.CalcContrastLUT1(150);  // a = 191
  EXPECT_EQ(Step[64], 0);
  EXPECT_EQ(Step[65], 255);
  const TGrayLut All = D.CalcContrastLUT1(400);
  EXPECT_EQ(All[0], 255);
  const TGrayLut C2 = D.CalcContrastLUT2(100);
  EXPECT_EQ(C2[0], 0);
  EXPECT_EQ(C2[127], 127);
  EXPECT_EQ(C2[200], 255);
  EXPECT_EQ(D.CalcBrightnessLUT(-100)[255], 0);
  EXPECT_EQ(D.CalcBrightnessLUT(50)[200], 255);
  EXPECT_EQ(D.CalcBrightnessLUT(50)[100], 150);
  EXPECT_EQ(D.CalcBrightnessLUTOnLUT(Identity(), 50)[100], 150);
  EXPECT_EQ(D.CalcGammaLUT(1), Identity());
  EXPECT_EQ(D.CalcGammaLUT(2)[64], 128);
  EXPECT_THROW(D.CalcGammaLUT(0), rtl::EMathError);
  EXPECT_THROW(D.StretchContrastEx(5, 5), rtl::EMathError);
}

TEST(ToneTables, EqualizeUsesWideSums) {
  // 3000 x 3000 pixels: c(i) x 255 passes 2^31 long before the last level.
  TDIB D;
  D.New(3000, 3000, pf8bit, 96, 96);
  D.FillAll(10);
  for (int y = 0; y < 1500; ++y) std::fill(D.ScanLine(y), D.ScanLine(y) + 3000, uint8_t(200));
  const TGrayLut L = D.CalcEqualizeContrastLUT();
  EXPECT_EQ(L[10], 128);  // half the pixels: 127.5 -> 128
  EXPECT_EQ(L[200], 255);
  EXPECT_EQ(L[5], 0);
}

TEST(ToneTables, StretchExAndAutoContrast) {
  TDIB D;
  Levels(D, {20, 100, 220});
  D.StretchContrastEx(20, 220);
  EXPECT_EQ(D.ScanLine(0)[0], 0);
  EXPECT_EQ(D.ScanLine(0)[1], 102);
  EXPECT_EQ(D.ScanLine(0)[2], 255);
  TDIB A;
  Levels(A, {40, 41, 140, 240});
  A.AutoContrast(0);  // lo 0 and hi 255: unchanged
  EXPECT_EQ(A.ScanLine(0)[1], 41);
  A.AutoContrast(25);  // one pixel in from each end: lo 40, hi 240
  EXPECT_EQ(A.ScanLine(0)[0], 0);
  EXPECT_EQ(A.ScanLine(0)[2], 128);
  EXPECT_EQ(A.ScanLine(0)[3], 255);
  TDIB B;
  B.New(8, 1, pf1bit, 96, 96);
  B.SetPixelValue(3, 0, 1);
  B.AutoContrast(10);
  EXPECT_EQ(B.GetPixelValue(3, 0), 1);
  TDIB C;
  C.New(2, 1, pf24bit, 96, 96);
  C.SetPixelValue(0, 0, 0x404040);
  C.SetPixelValue(1, 0, 0x808080);
  C.AutoContrast(40);
  EXPECT_EQ(C.GetPixelValue(0, 0), 0);
  EXPECT_EQ(C.GetPixelValue(1, 0), 0xFFFFFF);
  C.SetPixelValue(0, 0, 0x102030);
  C.SetPixelValue(1, 0, 0x2040A0);
  C.AutoContrastMultiChannel(40);
  EXPECT_EQ(C.GetPixelValue(0, 0), 0);
  EXPECT_EQ(C.GetPixelValue(1, 0), 0xFFFFFF);
}

// Mended: a difference of levels beyond the Integer range overflowed, even on an empty image.
TEST(ToneTables, StretchExRefusesLevelsWhoseDifferenceOverflows) {
  for (auto [Black, White] : {std::pair{INT32_MIN, 230}, {20, INT32_MIN}, {-2, INT32_MAX}}) {
    TDIB D, Empty;
    Levels(D, {20, 100, 220});
    EXPECT_THROW(D.StretchContrastEx(Black, White), rtl::EIntOverflow);
    EXPECT_EQ(D.ScanLine(0)[1], 100);
    EXPECT_THROW(Empty.StretchContrastEx(Black, White), rtl::EIntOverflow);
  }
}

TEST(ToneTables, AutoContrastWithoutClippingLeavesColourAsItWas) {
  // No percentile clipped gives the identity: the luminosity round trip must not run.
  TDIB D;
  D.New(64, 64, pf24bit, 96, 96);
  std::mt19937 G(3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64 * 3; ++x) D.ScanLine(y)[x] = uint8_t(G());
  auto Before = D.Duplicate();
  D.AutoContrast(0);
  for (int y = 0; y < 64; ++y) ASSERT_EQ(std::memcmp(D.ScanLine(y), Before->ScanLine(y), 64 * 3), 0) << y;
}

TEST(ToneTables, EqualizeActsOnlyOnWhatItCounts) {
  // A 1-bit page: the table maps the greys its pixels stand for, never the packed bytes.
  TDIB Page;
  Page.New(64, 8, pf1bit, 96, 96);
  Page.BlankAll();
  for (int y = 2; y < 6; ++y)
    for (int x = 20; x < 36; ++x) Page.SetPixelValue(x, y, Page.GetBlackValue());
  auto Before = Page.Duplicate();
  Page.EqualizeContrast();
  for (int y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(Page.ScanLine(y), Before->ScanLine(y), 8), 0) << y;
  // Formats whose histogram counts nothing stay as they are.
  for (TPixelFormat F : {pf15bit, pf16bit, pf32bit}) {
    TDIB D;
    D.New(6, 4, F, 96, 96);
    std::mt19937 G(7);
    for (int y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < D.UsedBytesPerLine(); ++x) D.ScanLine(y)[x] = uint8_t(G());
    auto Kept = D.Duplicate();
    D.EqualizeContrast();
    for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(D.ScanLine(y), Kept->ScanLine(y), D.UsedBytesPerLine()), 0) << F;
  }
}

TEST(ToneTables, PaletteImagesMapTheGreysTheirIndicesStandFor) {
  // A 4-bit ramp of 16 greys, 17 apart, one pixel each.
  auto Ramp = [] {
    auto D = std::make_unique<TDIB>();
    D->New(16, 1, pf4bit, 96, 96);
    for (int i = 0; i < 16; ++i) {
      D->SetPaletteEntry(i, tagRGBQUAD{uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i), 0});
      D->SetPixelValue(i, 0, i);
    }
    return D;
  };
  auto Greys = [](const TDIB& D) {
    std::vector<int> G;
    for (int x = 0; x < int(D.Width()); ++x) G.push_back(D.GetPixelRGB(x, 0).rgbBlue);
    return G;
  };
  auto Four = Ramp();
  Four->ReduceGrayLevels(4);
  EXPECT_EQ(Greys(*Four), (std::vector<int>{0, 0, 0, 0, 85, 85, 85, 85, 170, 170, 170, 170, 255, 255, 255, 255}));
  // A brighter ramp keeps its order; each grey goes to the entry nearest its new level.
  auto Bright = Ramp();
  Bright->ChangeBrigthness(50);
  EXPECT_EQ(Greys(*Bright), (std::vector<int>{0, 34, 51, 68, 102, 136, 153, 170, 204, 238, 255, 255, 255, 255, 255, 255}));
  // On a 1-bit page a table that darkens white turns it black, and black stays black.
  TDIB Page;
  Page.New(16, 2, pf1bit, 96, 96);
  Page.BlankAll();
  Page.SetPixelValue(3, 1, Page.GetBlackValue());
  Page.ChangeBrigthness(-60);  // 255 -> 102, nearer black than white
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Page.GetPixelValue(x, y), Page.GetBlackValue()) << x << "," << y;
}

TEST(ToneTables, ReduceGrayLevels) {
  struct Case { int Levels, In, Out; };
  for (const Case& C : {Case{2, 127, 0}, Case{2, 128, 255}, Case{3, 84, 0}, Case{3, 85, 128},
                        Case{3, 169, 128}, Case{3, 170, 255}, Case{256, 77, 77}}) {
    TDIB D;
    Levels(D, {C.In});
    D.ReduceGrayLevels(C.Levels);
    EXPECT_EQ(D.ScanLine(0)[0], C.Out) << C.Levels << " " << C.In;
  }
  TDIB D;
  Levels(D, {5});
  for (int Bad : {1, 300}) {
    try {
      D.ReduceGrayLevels(Bad);
      FAIL();
    } catch (const EHalvenmoricException& E) {
      EXPECT_EQ(E.Message(), std::to_string(Bad) + msgReduceGrayLevelsRange);
    }
  }
  EXPECT_EQ(D.ScanLine(0)[0], 5);
}
