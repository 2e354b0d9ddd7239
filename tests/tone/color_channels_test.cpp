/*
 * Tests for the colour-channel operations of TDIB on 24-bit images: desaturating, saturating,
 * extracting hue, luminosity and saturation, splitting into HSL or RGB channels, and replacing
 * luminosity. Each test builds a small picture with the Rgb24, Gray8 or MadeImage fixtures, runs
 * one operation and compares RGB values or raw scan-line bytes. Refusals are checked with
 * ExpectMessage against the message constants. The test then confirms that neither the source nor
 * any target was written before the refusal.
 */
#include <gtest/gtest.h>

#include <functional>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tests/tone/tone_fixtures.h"

namespace {

// Reads through GetPixelRGB, so checks compare colours by channel name rather than by byte order
// in storage.
tagRGBQUAD At(const TDIB& D, int x, int y) { return D.GetPixelRGB(x, y); }

void ExpectRgb(const tagRGBQUAD& C, int R, int G, int B) {
  EXPECT_EQ(C.rgbRed, R);
  EXPECT_EQ(C.rgbGreen, G);
  EXPECT_EQ(C.rgbBlue, B);
}

// One byte per pixel from the scan line, so this only makes sense for 8-bit images; in palette
// images the values are indices, not colours.
std::vector<int> Row(const TDIB& D, int y) {
  std::vector<int> R;
  for (uint32_t x = 0; x < D.Width(); ++x) R.push_back(D.ScanLine(y)[x]);
  return R;
}

TEST(ColorChannels, OperationsRefuseOtherFormatsBeforeChangingAnything) {
  TDIB Red, Green, Blue;
  // The targets are valid 8-bit images, so a refusal can only come from the format of the image
  // being operated on.
  for (auto* T : {&Red, &Green, &Blue}) T->New(4, 4, pf8bit, 100, 100);
  const std::vector<std::function<void(TDIB&)>> Operations = {
      [](TDIB& D) { D.Desaturate(); },
      [](TDIB& D) { D.Saturate(); },
      [](TDIB& D) { D.GetSaturation(1, 1); },
      [&](TDIB& D) { D.SetLuminosity(Red); },
      [&](TDIB& D) { D.GetHSLChannels(Red, Green, Blue); },
      [](TDIB& D) { D.GetLuminosity(); },
      [](TDIB& D) { D.GetHue(); },
      [](TDIB& D) { D.GetHueByte(); },
      [&](TDIB& D) { D.GetRGBChannels(Red, Green, Blue); },
      [](TDIB& D) { D.GetRedChannel(); },
      [](TDIB& D) { D.GetGreenChannel(); },
      [](TDIB& D) { D.GetBlueChannel(); },
  };
  // None of these is 24-bit, so every operation in the list must stop with msgRequires24Bit.
  for (TPixelFormat F : {pf1bit, pf8bit, pf32bit}) {
    TDIB D;
    D.New(4, 4, F, 100, 100);
    D.FillAll(0x5A);
    for (const auto& Op : Operations) ExpectMessage([&] { Op(D); }, msgRequires24Bit);
    // The fill byte surviving shows that no operation wrote before refusing; Red keeping its width
    // shows that the channel targets were not replaced.
    EXPECT_EQ(D.ScanLine(0)[0], 0x5A);
    EXPECT_EQ(Red.Width(), 4u);
  }
}

TEST(ColorChannels, DesaturateTakesTheLargestChannel) {
  auto D = Rgb24({{{10, 20, 30}, {200, 100, 50}}});
  D->Desaturate();
  // Each pixel becomes its largest channel: (10, 20, 30) gives 30 and (200, 100, 50) gives 200.
  ExpectRgb(At(*D, 0, 0), 30, 30, 30);
  ExpectRgb(At(*D, 1, 0), 200, 200, 200);
}

TEST(ColorChannels, SaturateKeepsHueAndLuminosity) {
  auto D = Rgb24({{{128, 128, 128}, {0, 0, 0}, {255, 255, 255}, {100, 150, 100}}});
  D->Saturate();
  ExpectRgb(At(*D, 0, 0), 255, 1, 1);  // grey has hue 0: a red of the same luminosity
  // Black and white stay as they are, because at luminosity 0 or 255 no colour can be more
  // saturated.
  ExpectRgb(At(*D, 1, 0), 0, 0, 0);
  ExpectRgb(At(*D, 2, 0), 255, 255, 255);
  ExpectRgb(At(*D, 3, 0), 0, 250, 0);  // luminosity 125 / 255
}

TEST(ColorChannels, HueLuminosityAndSingleChannels) {
  auto D = Rgb24({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}}, {{10, 20, 30}, {255, 255, 255}, {0, 0, 0}, {200, 100, 50}}}, 300);
  auto Hue = D->GetHue();
  // Hue is scaled to 0..255, so red is 0, green a third (85), blue two thirds (170); grey has hue
  // 0.
  EXPECT_EQ(Row(*Hue, 0), (std::vector<int>{0, 85, 170, 0}));
  EXPECT_EQ(Row(*D->GetHueByte(), 0), Row(*Hue, 0));
  auto Lum = D->GetLuminosity();
  EXPECT_EQ(Row(*Lum, 0), (std::vector<int>{128, 128, 128, 90}));  // Round(127.5) = 128
  // Luminosity is (max + min) / 2: (10, 20, 30) gives (30 + 10) / 2 = 20, and (200, 100, 50) gives
  // 125.
  EXPECT_EQ(Row(*Lum, 1), (std::vector<int>{20, 255, 0, 125}));
  EXPECT_EQ(Row(*D->GetRedChannel(), 1), (std::vector<int>{10, 255, 0, 200}));
  EXPECT_EQ(Row(*D->GetGreenChannel(), 1), (std::vector<int>{20, 255, 0, 100}));
  EXPECT_EQ(Row(*D->GetBlueChannel(), 1), (std::vector<int>{30, 255, 0, 50}));
  for (TDIB* R : {Hue.get(), Lum.get()}) {
    EXPECT_EQ(R->PixelFormat(), pf8bit);
    EXPECT_EQ(R->Width(), 4u);
    EXPECT_EQ(R->Height(), 2u);
    EXPECT_EQ(R->XResolution(), 300);
    EXPECT_TRUE(R->IsPaletteGrayNormalized());
  }
}

TEST(ColorChannels, SaturationSamplesEveryStep) {
  // Even columns are pure red; odd columns are (10 y, 0, 0), so they are black on row 0.
  auto D = MadeImage(5, 4, pf24bit, [](int x, int y) { return x % 2 == 0 ? Rgb(255, 0, 0) : Rgb(uint8_t(10 * y), 0, 0); });
  D->SetXResolution(300);
  D->SetYResolution(200);
  auto Ones = D->GetSaturation(1, 1);
  // Steps 0 and -3 must give the same full-size image as step 1.
  for (auto [X, Y] : {std::pair{0, 0}, std::pair{-3, -3}}) {
    auto S = D->GetSaturation(X, Y);
    ASSERT_EQ(S->Width(), 5u);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(*S, y), Row(*Ones, y));
  }
  EXPECT_EQ(Row(*Ones, 0), (std::vector<int>{255, 0, 255, 0, 255}));  // black has no saturation
  auto S = D->GetSaturation(2, 3);
  // Each size is divided by its step and rounded down: 5 div 2 = 2 and 4 div 3 = 1. The resolution
  // is divided by the step as well.
  EXPECT_EQ(S->Width(), 2u);  // columns 0 and 2
  EXPECT_EQ(S->Height(), 1u);
  EXPECT_EQ(S->XResolution(), 150);
  EXPECT_EQ(S->YResolution(), 67);  // Round(200 / 3)
  EXPECT_EQ(Row(*S, 0), (std::vector<int>{255, 255}));
}

TEST(ColorChannels, HslChannelsReplaceTheTargets) {
  auto D = Rgb24({{{255, 0, 0}, {0, 0, 255}}, {{64, 64, 64}, {255, 255, 255}}});
  TDIB H, S, L;
  // The targets start with unrelated sizes and formats, and L is empty; all three must be
  // replaced, not filled.
  H.New(9, 9, pf1bit, 50, 50);
  S.New(1, 1, pf24bit, 50, 50);
  D->GetHSLChannels(H, S, L);
  for (TDIB* T : {&H, &S, &L}) {
    EXPECT_EQ(T->PixelFormat(), pf8bit);
    EXPECT_EQ(T->Width(), 2u);
    EXPECT_EQ(T->Height(), 2u);
    EXPECT_EQ(T->XResolution(), 200);
  }
  EXPECT_EQ(Row(H, 0), (std::vector<int>{0, 170}));
  EXPECT_EQ(Row(S, 0), (std::vector<int>{255, 255}));
  // Grey and white have no saturation.
  EXPECT_EQ(Row(S, 1), (std::vector<int>{0, 0}));
  EXPECT_EQ(Row(L, 1), (std::vector<int>{64, 255}));
}

TEST(ColorChannels, HslChannelsIntoTheSourceItself) {
  // Each output in turn is the source: it becomes that channel of the picture it was.
  auto Picture = [] {
    return Rgb24({{{255, 0, 0}, {0, 0, 255}, {10, 200, 30}}, {{64, 64, 64}, {255, 255, 255}, {90, 40, 160}}});
  };
  auto Original = Picture();
  // The references come from an untouched copy, because in the loop the source itself is
  // overwritten by one of the channels.
  const auto Hue = Original->GetHue(), Lum = Original->GetLuminosity();
  const auto Sat = Original->GetSaturation(1, 1);
  for (int Which = 0; Which < 3; ++Which) {
    auto D = Picture();
    TDIB A, B;
    // Which chooses the output that aliases the source; the other two outputs are the fresh A and
    // B.
    TDIB& H = Which == 0 ? *D : A;
    TDIB& S = Which == 1 ? *D : Which == 0 ? A : B;
    TDIB& L = Which == 2 ? *D : B;
    D->GetHSLChannels(H, S, L);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(Row(H, y), Row(*Hue, y)) << Which;
      EXPECT_EQ(Row(S, y), Row(*Sat, y)) << Which;
      EXPECT_EQ(Row(L, y), Row(*Lum, y)) << Which;
    }
  }
}

TEST(ColorChannels, RgbChannelsFillExistingImages) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  TDIB R, G, B;
  R.New(3, 2, pf8bit, 72, 72);
  G.New(2, 1, pf8bit, 72, 72);
  B.New(5, 5, pf8bit, 72, 72);
  R.SetPaletteEntry(7, Rgb(1, 2, 3));
  D->GetRGBChannels(R, G, B);
  // Targets are filled, not resized: R is 3 wide, so its third byte keeps its 0, and its
  // resolution and palette entry stay as they were.
  EXPECT_EQ(Row(R, 0), (std::vector<int>{1, 4, 0}));
  EXPECT_EQ(Row(G, 0), (std::vector<int>{2, 5}));
  EXPECT_EQ(Row(B, 0), (std::vector<int>{3, 6, 0, 0, 0}));
  EXPECT_EQ(R.Width(), 3u);
  EXPECT_EQ(R.XResolution(), 72);
  ExpectRgb(R.GetPaletteEntry(7), 1, 2, 3);
}

TEST(ColorChannels, RgbChannelsRefuseTargetsThatCannotHoldThePicture) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}});
  struct TTarget {
    int W, H;
    TPixelFormat F;
    const char* Message;
  };
  // A target smaller in either dimension gives msgSameSize; a target that is not 8-bit gives
  // msgRequires8Bit, even when it is far larger.
  for (const TTarget& T : {TTarget{1, 2, pf8bit, msgSameSize}, TTarget{2, 1, pf8bit, msgSameSize},
                           TTarget{64, 64, pf1bit, msgRequires8Bit}, TTarget{2, 2, pf24bit, msgRequires8Bit}}) {
    TDIB Good1, Good2, Bad;
    Good1.New(2, 2, pf8bit, 72, 72);
    Good2.New(2, 2, pf8bit, 72, 72);
    Bad.New(T.W, T.H, T.F, 72, 72);
    // Nothing is written into any target, also not into those checked before the bad one.
    ExpectMessage([&] { D->GetRGBChannels(Good1, Good2, Bad); }, T.Message);
    EXPECT_EQ(Row(Good1, 0), (std::vector<int>{0, 0}));
    EXPECT_EQ(Row(Good2, 0), (std::vector<int>{0, 0}));
  }
  TDIB Empty, Good;
  Good.New(2, 2, pf8bit, 72, 72);
  // An empty target raises the exception type; Good is also passed twice as red and green here.
  EXPECT_THROW(D->GetRGBChannels(Good, Good, Empty), EHalvenmoricException);
}

TEST(ColorChannels, SetLuminosityKeepsHueAndSaturation) {
  auto D = Rgb24({{{255, 0, 0}, {10, 20, 30}}});
  auto L = Gray8({{64, 255}});
  L->SetPaletteEntry(64, Rgb(9, 9, 9));  // the byte is read, not its palette entry
  D->SetLuminosity(*L);
  // Red at luminosity 64 becomes (128, 0, 0), since (128 + 0) / 2 = 64. Luminosity 255 makes any
  // pixel white.
  ExpectRgb(At(*D, 0, 0), 128, 0, 0);
  ExpectRgb(At(*D, 1, 0), 255, 255, 255);
}

TEST(ColorChannels, SetLuminosityRefusesASmallerSource) {
  auto D = Rgb24({{{255, 0, 0}, {10, 20, 30}}, {{1, 2, 3}, {4, 5, 6}}});
  std::vector<std::unique_ptr<TDIB>> Sources;
  // 2 wide but only 1 high; the next source is 1 wide and 2 high, and the last is empty.
  Sources.push_back(Gray8({{1, 2}}));
  Sources.push_back(Gray8({{1}, {2}}));
  Sources.push_back(std::make_unique<TDIB>());
  for (const auto& L : Sources) {
    ExpectMessage([&] { D->SetLuminosity(*L); }, msgSameSize);
    ExpectRgb(At(*D, 1, 1), 4, 5, 6);
  }
  // A larger source is fine; only its top-left part is read.
  D->SetLuminosity(*Gray8({{0, 0, 9}, {0, 0, 9}, {9, 9, 9}}));
  // The source byte at (1, 1) is 0, so that pixel turns black.
  ExpectRgb(At(*D, 1, 1), 0, 0, 0);
}

}  // namespace
