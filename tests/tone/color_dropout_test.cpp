/*
 * Tests for form removal on 1-bit pages and for the colour tools AddColor, DropColors,
 * DropColoredInkChannel and DropColoredInk. For form removal, a page starts all black and a 1-bit
 * template is laid over it with a shift. Each black template pixel whitens a square of side 2h + 1
 * on the page, and WhitePixels is compared with the squares that Squares builds. Centres that lie
 * within h of the template's edge, or whose square would leave the page, whiten nothing. The
 * colour tests read pixels in red, green, blue order through Colour. Formats that are not handled
 * are either left unchanged silently or, for RemoveForm, refused with msgRequires1Bit.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "image/messages.h"
#include "image/pattern_images.h"
#include "tone/tone_fixtures.h"

namespace {

using TPoints = std::set<std::pair<int32_t, int32_t>>;

// A 1-bit image at 100 dpi (squares of 2 x 2 + 1 pixels), black where Black says, else white.
std::unique_ptr<TDIB> Mono(int32_t W, int32_t H, const TPoints& Black) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf1bit, 100, 100);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Black.count({x, y}) ? D->GetBlackValue() : D->GetWhiteValue());
  return D;
}

// The white pixels of a 1-bit image.
TPoints WhitePixels(const TDIB& D) {
  TPoints Result;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x)
      if (D.GetPixelValue(x, y) == D.GetWhiteValue()) Result.insert({x, y});
  return Result;
}

// Each centre adds (2h + 1)^2 points, which is 25 for h = 2; overlapping squares merge in the set.
TPoints Squares(std::initializer_list<std::pair<int32_t, int32_t>> Centres, int32_t h = 2) {
  TPoints Result;
  for (auto [cx, cy] : Centres)
    for (int32_t y = cy - h; y <= cy + h; ++y)
      for (int32_t x = cx - h; x <= cx + h; ++x) Result.insert({x, y});
  return Result;
}

std::unique_ptr<TDIB> BlackPage(int32_t W, int32_t H) {
  auto D = Mono(W, H, {});
  // Mono with no black pixels is all white; BlackAll then makes every pixel black.
  D->BlackAll();
  return D;
}

std::vector<int> Colour(const TDIB& D, int32_t x, int32_t y) {
  const tagRGBQUAD C = D.GetPixelRGB(x, y);
  return {C.rgbRed, C.rgbGreen, C.rgbBlue};
}

}  // namespace

TEST(RemoveForm, SquaresAroundTemplatePixelsAwayFromTheEdges) {
  auto Page = BlackPage(20, 12);
  // (1, 5) lies nearer than h = 2 to the left edge and removes nothing.
  Page->RemoveForm(*Mono(20, 12, {{5, 5}, {1, 5}, {17, 9}}), 0, 0);
  // Both squares fit on the page: 17 + 2 = 19 < 20 and 9 + 2 = 11 < 12.
  EXPECT_EQ(WhitePixels(*Page), Squares({{5, 5}, {17, 9}}));
}

TEST(RemoveForm, TemplateShiftedEitherWay) {
  // DeltaX 5: template column j is page column j + 5, centres 7 .. 17.
  auto Right = BlackPage(20, 12);
  // (3, 4) maps to page centre 8 and (12, 4) to 17. (1, 4) is too near the template edge. (13, 4)
  // would centre at 18, and its square would reach column 20, off the page.
  Right->RemoveForm(*Mono(20, 12, {{3, 4}, {1, 4}, {12, 4}, {13, 4}}), 5, 0);
  EXPECT_EQ(WhitePixels(*Right), Squares({{8, 4}, {17, 4}}));
  // DeltaX -5 and DeltaY 2: page (j - 5, k + 2), centres x 2 .. 12, y 4 .. 9.
  auto Left = BlackPage(20, 12);
  // (8, 3) maps to (3, 5) and (10, 7) to (5, 9). (19, 3) and (10, 0) lie within 2 of the template
  // edge.
  Left->RemoveForm(*Mono(20, 12, {{8, 3}, {19, 3}, {10, 0}, {10, 7}}), -5, 2);
  EXPECT_EQ(WhitePixels(*Left), Squares({{3, 5}, {5, 9}}));
  auto Far = BlackPage(20, 12);
  // A shift far beyond the page whitens nothing.
  Far->RemoveForm(*Mono(20, 12, {{5, 5}}), std::numeric_limits<int32_t>::max(), 0);
  EXPECT_TRUE(WhitePixels(*Far).empty());
}

TEST(RemoveForm, SmallerTemplateAndNormalisedPalette) {
  auto Page = BlackPage(20, 12);
  auto Form = Mono(8, 8, {{5, 5}, {6, 6}});  // (6, 6) is too near the template's edge
  Form->InvertPaletteAnPixels();                // black is now index 1
  Page->RemoveForm(*Form, 0, 0);
  // Removal follows the black colour, not palette index 0, since the inverted template still marks
  // (5, 5).
  EXPECT_EQ(WhitePixels(*Page), Squares({{5, 5}}));
}

TEST(RemoveForm, ImageAsItsOwnTemplate) {
  auto X = RandomBytesImage(20, 12, pf1bit, 11, 100);
  auto Want = X->Duplicate();
  // Want reads from a separate copy, so working in place with the image as its own template must
  // give the same bytes as reading an unchanged copy.
  Want->RemoveForm(*X->Duplicate(), 1, 1);
  X->RemoveForm(*X, 1, 1);
  EXPECT_EQ(UsedBytes(*X), UsedBytes(*Want));
}

TEST(RemoveForm, RefusesImagesThatAreNotOneBit) {
  auto Grey = fixtures::FlatImage(20, 12, pf8bit, 0);
  // Both the page and the template must be 1-bit; in either case the page stays unchanged.
  ExpectMessage([&] { Grey->RemoveForm(*Mono(20, 12, {{5, 5}}), 0, 0); }, msgRequires1Bit);
  EXPECT_EQ(Grey->ScanLine(5)[5], 0);
  auto Page = BlackPage(20, 12);
  ExpectMessage([&] { Page->RemoveForm(*fixtures::FlatImage(20, 12, pf8bit, 0), 0, 0); }, msgRequires1Bit);
  EXPECT_TRUE(WhitePixels(*Page).empty());
}

TEST(AddColor, SaturatingTablesOnPixelsOrPalette) {
  const tagRGBQUAD C{10, 0, 250, 0};  // blue 10, green 0, red 250
  auto D = Rgb24({{{20, 20, 250}, {0, 255, 0}}});
  D->AddColor(C);
  // Channels add with saturation. Red 20 + 250 is capped at 255, green stays 20, and blue 250 + 10
  // is capped at 255; the second pixel gives (250, 255, 10).
  EXPECT_EQ(Colour(*D, 0, 0), (std::vector<int>{255, 20, 255}));
  EXPECT_EQ(Colour(*D, 1, 0), (std::vector<int>{250, 255, 10}));
  auto Grey = Gray8({{3, 200}});
  Grey->AddColor(C);
  // For 8-bit images the palette entry changes and the pixel index stays, so grey entry 3 becomes
  // (253, 3, 13).
  EXPECT_EQ(Grey->ScanLine(0)[0], 3);
  const tagRGBQUAD E = Grey->GetPaletteEntry(3);
  EXPECT_EQ(E.rgbRed, 253);
  EXPECT_EQ(E.rgbGreen, 3);
  EXPECT_EQ(E.rgbBlue, 13);
  // 1-bit and 32-bit images are left as they were, with no message expected.
  for (TPixelFormat F : {pf1bit, pf32bit}) {
    auto Other = fixtures::PatternImage(5, 3, F);
    auto Before = Other->Duplicate();
    Other->AddColor(C);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Other->GetPixelValue(x, y), Before->GetPixelValue(x, y));
    EXPECT_EQ(Other->Colors() ? Other->GetPaletteEntry(0).rgbRed : 0, Before->Colors() ? Before->GetPaletteEntry(0).rgbRed : 0);
  }
}

TEST(DropColors, ClosedRangesReplaceByTheNewColour) {
  auto D = Rgb24({{{200, 10, 10}, {90, 90, 90}, {0, 0, 0}, {10, 200, 10}}});
  // The closed ranges [0, 1] take in every pixel. The new colour is hue 2/3, saturation 1 and
  // luminosity 0.5.
  D->DropColors(0, 1, 0, 1, 0, 1, 2.0 / 3.0, 1, 0.5);  // every pixel becomes pure blue
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Colour(*D, x, 0), (std::vector<int>{0, 0, 255}));
  auto Greys = Rgb24({{{200, 10, 10}, {90, 90, 90}, {0, 0, 0}, {10, 200, 10}}});
  // A saturation range of [0, 0] selects only pixels with equal channels, black included. They
  // become hue 0 at full saturation, which is pure red.
  Greys->DropColors(0, 1, 0, 0, 0, 1, 0, 1, 0.5);  // only pixels of equal channels
  EXPECT_EQ(Colour(*Greys, 0, 0), (std::vector<int>{200, 10, 10}));
  EXPECT_EQ(Colour(*Greys, 1, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Colour(*Greys, 2, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Colour(*Greys, 3, 0), (std::vector<int>{10, 200, 10}));
  // Green has hue 1/3: a range that stops short of it keeps it.
  auto Hues = Rgb24({{{10, 200, 10}}});
  Hues->DropColors(0, 0.3, 0, 1, 0, 1, 0, 0, 0);
  EXPECT_EQ(Colour(*Hues, 0, 0), (std::vector<int>{10, 200, 10}));
  auto Grey = Gray8({{5}});
  // 8-bit images are left alone.
  Grey->DropColors(0, 1, 0, 1, 0, 1, 0, 0, 0);
  EXPECT_EQ(Grey->ScanLine(0)[0], 5);
}

TEST(DropColors, ColourThatCannotBeMadeFailsUnchanged) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double Hue, Sat, Lum;
  } Cases[] = {{0, 0, NaN}, {NaN, 1, 0.25}, {0, NaN, 0.25}, {NaN, NaN, NaN}};
  for (const auto& C : Cases) {
    auto D = Rgb24({{{200, 10, 10}, {20, 30, 40}}});
    // A NaN in any part of the new colour raises this message before any pixel is written.
    EXPECT_EQ(MessageOf([&] { D->DropColors(0, 1, 0, 1, 0, 1, C.Hue, C.Sat, C.Lum); }), "Invalid floating point operation");
    EXPECT_EQ(Colour(*D, 0, 0), (std::vector<int>{200, 10, 10})) << C.Hue << " " << C.Sat << " " << C.Lum;
    EXPECT_EQ(Colour(*D, 1, 0), (std::vector<int>{20, 30, 40})) << C.Hue << " " << C.Sat << " " << C.Lum;
  }
}

TEST(DropColoredInkChannel, SelectionTable) {
  // Each case gives the channel flags, the threshold T, one pixel, and whether that pixel is
  // replaced by its weighed grey.
  const struct {
    bool R, G, B;
    uint8_t T;
    TRgb Pixel;
    bool Replaced;
  } Cases[] = {
      {true, false, false, 128, {200, 50, 60}, true},    {true, false, false, 128, {200, 100, 60}, false},
      {false, true, false, 255, {10, 20, 15}, true},     {false, true, false, 255, {20, 20, 15}, false},
      {false, false, true, 128, {10, 20, 200}, true},    {false, true, true, 128, {0, 200, 200}, true},
      {false, true, true, 128, {100, 200, 200}, false},  {true, false, true, 128, {200, 0, 200}, true},
      {true, true, false, 128, {200, 200, 0}, true},     {true, true, true, 0, {1, 2, 3}, true},
      {false, false, false, 255, {255, 0, 0}, false},    {true, false, false, 0, {255, 0, 0}, false},
  };
  for (const auto& C : Cases) {
    auto D = Rgb24({{C.Pixel}});
    D->DropColoredInkChannel(C.R, C.G, C.B, C.T);
    // WeighedGray takes blue, green, red in that order; a replaced pixel gets this value in all
    // three channels.
    const int Grey = WeighedGray(C.Pixel.B, C.Pixel.G, C.Pixel.R);
    const std::vector<int> Expected = C.Replaced ? std::vector<int>{Grey, Grey, Grey}
                                                 : std::vector<int>{C.Pixel.R, C.Pixel.G, C.Pixel.B};
    EXPECT_EQ(Colour(*D, 0, 0), Expected) << int(C.Pixel.R) << " " << int(C.Pixel.G) << " " << int(C.Pixel.B);
  }
}

TEST(DropColoredInkChannel, GreyOfTheLargestNearbyPixelValue) {
  // Pixel values compare red + green x 256 + blue x 65536: the second pixel is the larger.
  auto D = Rgb24({{{200, 50, 60}, {200, 100, 60}}});
  D->DropColoredInkChannel(true, false, false, 128);
  const int Grey = WeighedGray(60, 100, 200);
  // The first pixel qualifies but takes the grey of its neighbour (200, 100, 60), the larger
  // value. That neighbour does not qualify itself and keeps its colour.
  EXPECT_EQ(Colour(*D, 0, 0), (std::vector<int>{Grey, Grey, Grey}));
  EXPECT_EQ(Colour(*D, 1, 0), (std::vector<int>{200, 100, 60}));
  auto Grey8 = Gray8({{200}});
  Grey8->DropColoredInkChannel(true, true, true, 0);
  // 8-bit images are left alone.
  EXPECT_EQ(Grey8->ScanLine(0)[0], 200);
}

TEST(DropColoredInk, BrightestChannelAndAlwaysBlack) {
  auto D = Rgb24({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {200, 100, 50}}});
  const tagRGBQUAD Result = D->DropColoredInk();
  // The returned colour has every field 0, the black of the comment's title.
  EXPECT_EQ(Result.rgbRed | Result.rgbGreen | Result.rgbBlue | Result.rgbReserved, 0);
  const int Expected[] = {255, 255, 255, 0, 200};
  // Each pixel becomes grey at its largest channel: (200, 100, 50) gives 200, and black stays 0.
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Colour(*D, x, 0), (std::vector<int>(3, Expected[x])));
  auto Palette = Gray8({{7}});
  // The fields are blue, green, red, so the largest is 30. The palette entry becomes grey 30 and
  // the pixel index 7 stays.
  Palette->SetPaletteEntry(7, tagRGBQUAD{30, 20, 10, 0});
  Palette->DropColoredInk();
  const tagRGBQUAD E = Palette->GetPaletteEntry(7);
  EXPECT_EQ(E.rgbRed, 30);
  EXPECT_EQ(E.rgbGreen, 30);
  EXPECT_EQ(E.rgbBlue, 30);
  EXPECT_EQ(Palette->ScanLine(0)[0], 7);
  TDIB Empty;
  // An empty image also returns black.
  EXPECT_EQ(Empty.DropColoredInk().rgbRed, 0);
}
