/*
 * Checks the TDIB profile builders: per-row (X) and per-column (Y) counts of black pixels, counts
 * of values in a range, darkness and brightness sums, histograms of run lengths, and a profile
 * along a tilted band. Images are built from strings of '0' and '1' or from rows of grey values.
 * TRect bounds are inclusive, so Rect(1, 0, 2, 1) covers columns 1 to 2 and rows 0 to 1. Which
 * index counts as black follows the palette, and each bad call is paired with the message it must
 * raise.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"

namespace {

using Ints = std::vector<int32_t>;

void MakeMono(TDIB& D, const std::vector<std::string>& Rows) {
  // The width comes from the first string and the height from the number of strings; '1' sets
  // value 1 and any other character 0.
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf1bit, 96, 96);
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x) D.SetPixelValue(int32_t(x), int32_t(y), Rows[y][x] == '1');
}

void MakeGray(TDIB& D, const std::vector<Ints>& Rows) {
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf8bit, 96, 96);
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x) D.SetPixelValue(int32_t(x), int32_t(y), Rows[y][x]);
}

void Normalise(TDIB& Mono) {
  // Index 0 white and index 1 black, so the '1' pixels are the black ones.
  Mono.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  Mono.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
}

// Packs R into the low byte, then G, then B.
int32_t RGB(int R, int G, int B) { return R + G * 256 + B * 65536; }

}  // namespace

TEST(BlackProfiles, OneBitFollowsThePalette) {
  TDIB D;
  MakeMono(D, {"1100", "0111", "0000"});
  const TRect All = D.ImageRect();
  EXPECT_EQ(D.CreateXHistBlack(All, true), (Ints{2, 1, 4}));  // 0 is black: the 0 bits
  // Y gives one entry per column. The columns read 100, 110, 010 and 010, which hold 2, 1, 2 and 2
  // zero bits; for 1-bit images the flag leaves these counts unchanged.
  EXPECT_EQ(D.CreateYHistBlack(All, false), (Ints{2, 1, 2, 2}));
  Normalise(D);
  EXPECT_EQ(D.CreateXHistBlack(All, true), (Ints{2, 3, 0}));
  // Columns 1 and 2 over rows 0 and 1 read 1 1 and 0 1, giving 2 and 1 black pixels.
  EXPECT_EQ(D.CreateYHistBlack(Rect(1, 0, 2, 1), true), (Ints{2, 1}));
  // White pixels weigh 255 in the brightness profiles.
  EXPECT_EQ(D.CreateXHistBrightness(All), (Ints{510, 255, 1020}));
  EXPECT_EQ(D.CreateYHistBrightness(Rect(0, 0, 1, 2)), (Ints{510, 255}));
}

TEST(BlackProfiles, EightBitThresholdedAndProportional) {
  TDIB D;
  MakeGray(D, {Ints(10, 0), Ints(10, 128), {127, 128, 255, 0, 0, 0, 0, 0, 0, 0}});
  const TRect All = D.ImageRect();
  // Thresholded, values below 128 count as black, so row 2 counts the 127 and its seven zeros.
  EXPECT_EQ(D.CreateXHistBlack(All, true), (Ints{10, 0, 8}));
  // Darkness in units of a black pixel, truncated per row: 10 x 127 div 255 = 4.
  EXPECT_EQ(D.CreateXHistBlack(All, false), (Ints{10, 4, 8}));
  // Column 0 holds 0, 128 and 127, and two of them are below 128.
  EXPECT_EQ(D.CreateYHistBlack(Rect(0, 0, 2, 2), true), (Ints{2, 1, 1}));
  EXPECT_EQ(D.CreateYHistBlack(Rect(0, 0, 2, 2), false), (Ints{2, 1, 1}));  // 510, 509, 382 over 255

  // With index 255 black the ranges flip: 128..255 counts and the values are summed as they are.
  D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D.SetPaletteEntry(255, tagRGBQUAD{0, 0, 0, 0});
  EXPECT_EQ(D.CreateXHistBlack(All, true), (Ints{0, 10, 2}));
  // Row 1 sums 10 x 128 = 1280, and 1280 div 255 = 5. Row 2 sums 127 + 128 + 255 = 510, giving 2.
  EXPECT_EQ(D.CreateXHistBlack(All, false), (Ints{0, 5, 2}));
  EXPECT_EQ(D.CreateYHistBlack(Rect(0, 0, 2, 2), false), (Ints{1, 1, 1}));  // 255, 256, 383
}

TEST(BlackProfiles, TwentyFourBitAndOtherFormats) {
  TDIB D;
  D.New(3, 2, pf24bit, 96, 96);
  D.FillAll(255);
  D.SetPixelValue(0, 0, RGB(127, 128, 128));  // 383 div 3 = 127: black
  D.SetPixelValue(1, 0, RGB(128, 128, 128));
  D.SetPixelValue(2, 1, RGB(0, 0, 0));
  // There is one black pixel per row: the grey one at (0, 0) and the black one at (2, 1).
  EXPECT_EQ(D.CreateXHistBlack(D.ImageRect(), true), (Ints{1, 1}));
  // Column 1 holds the pixel of average 128, which is not black.
  EXPECT_EQ(D.CreateYHistBlack(D.ImageRect(), false), (Ints{1, 0, 1}));
  // The bounds are inclusive, and only the pixel with all three channels at 128 falls in 128..128.
  EXPECT_EQ(D.CreateXHist24bitThresholded(128, 128, D.ImageRect()), (Ints{1, 0}));

  for (TPixelFormat F : {pf4bit, pf16bit, pf32bit}) {
    TDIB Other;
    Other.New(4, 4, F, 96, 96);
    // These formats give an empty array from both builders.
    EXPECT_TRUE(Other.CreateYHistBlack(Other.ImageRect(), true).empty());
    EXPECT_TRUE(Other.CreateXHistBrightness(Other.ImageRect()).empty());
  }
}

TEST(Profiles, EmptyExtentsGiveNoArray) {
  TDIB D;
  MakeGray(D, {{1, 2, 3}, {4, 5, 6}});
  // Left 2 > Right 1 leaves no columns, so the Y profile has no entries, and FreeHist accepts the
  // empty result.
  PIntArray H = D.CreateYHist8bitThresholded(0, 255, Rect(2, 0, 1, 1));
  EXPECT_TRUE(H.empty());
  TDIB::FreeHist(H);
  EXPECT_TRUE(D.CreateXHist8bitProportional(Rect(0, 1, 2, 0), false).empty());
  // The other side empty: one zero entry per row.
  EXPECT_EQ(D.CreateXHist8bitThresholded(0, 255, Rect(2, 0, 1, 1)), (Ints{0, 0}));
}

TEST(Profiles, RectangleChecks) {
  TDIB Gray, Mono, Color;
  MakeGray(Gray, {{1, 2, 3}, {4, 5, 6}});
  MakeMono(Mono, {"010", "111"});
  Color.New(3, 2, pf24bit, 96, 96);
  // The general message, used where no specific column or line check applies.
  const std::string Rect_ = "Invalid rect !";
  const struct {
    const char* Name;
    std::function<void()> Call;
    std::string Message;
  } Cases[] = {
      {"1-bit beyond the right edge", [&] { Mono.CreateXHist1Bit(true, Rect(0, 0, 3, 1)); }, Rect_},
      {"1-bit empty", [&] { Mono.CreateYHist1Bit(0, Rect(2, 0, 1, 1)); }, Rect_},
      {"1-bit runs", [&] { Mono.CreateHorzSizesHist1Bit(true, Rect(0, -1, 2, 1)); }, Rect_},
      {"1-bit vertical runs", [&] { Mono.CreateVertSizesHist1Bit(true, Rect(0, 0, 2, 2)); }, Rect_},
      {"X thresholded: Right = Width", [&] { Gray.CreateXHist8bitThresholded(0, 9, Rect(0, 0, 3, 1)); }, "Invalid end column"},
      {"X thresholded: Left = Width", [&] { Gray.CreateXHist8bitThresholded(0, 9, Rect(3, 0, 3, 1)); }, "Invalid start column"},
      {"X proportional", [&] { Gray.CreateXHist8bitProportional(Rect(0, 0, 5, 1), true); }, "Invalid end column"},
      {"X 24-bit", [&] { Color.CreateXHist24bitThresholded(0, 9, Rect(4, 0, 5, 1)); }, "Invalid start column"},
      {"Y thresholded: Top = Height", [&] { Gray.CreateYHist8bitThresholded(0, 9, Rect(0, 2, 2, 2)); }, "Invalid start line"},
      {"Y thresholded: Bottom = Height", [&] { Gray.CreateYHist8bitThresholded(0, 9, Rect(0, 0, 2, 2)); }, "Invalid end line"},
      {"Y proportional", [&] { Gray.CreateYHist8bitProportional(Rect(0, 0, 2, 2)); }, "Invalid end line"},
      {"Y 24-bit", [&] { Color.CreateYHist24bitThresholded(0, 9, Rect(0, 3, 2, 3)); }, "Invalid start line"},
      {"X brightness", [&] { Gray.CreateXHist8BitBrightness(Rect(0, 0, 2, 2)); }, "Invalid end line"},
      {"Y brightness", [&] { Gray.CreateYHist8BitBrightness(Rect(0, 5, 2, 5)); }, "Invalid start line"},
      // Coordinates below the image, and the sides the named checks leave open.
      {"X negative Left", [&] { Gray.CreateXHist8bitThresholded(0, 9, Rect(-1, 0, 2, 1)); }, Rect_},
      {"X negative Top", [&] { Gray.CreateXHist8bitProportional(Rect(0, -1, 2, 1), false); }, Rect_},
      {"X Bottom below the image", [&] { Gray.CreateXHist8bitThresholded(0, 9, Rect(0, 0, 2, 2)); }, Rect_},
      {"Y negative Left", [&] { Gray.CreateYHist8bitThresholded(0, 9, Rect(-2, 0, 2, 1)); }, Rect_},
      {"Y Right beyond the image", [&] { Gray.CreateYHist8bitProportional(Rect(0, 0, 3, 1)); }, Rect_},
      {"Y negative Top", [&] { Color.CreateYHist24bitThresholded(0, 9, Rect(0, -3, 2, 1)); }, Rect_},
      {"X brightness negative", [&] { Gray.CreateXHist8BitBrightness(Rect(-1, 0, 2, 1)); }, Rect_},
      {"Y 24-bit brightness negative", [&] { Color.CreateYHist24BitBrightness(Rect(0, -1, 2, 1)); }, Rect_},
      // An 8-bit worker cannot read the short rows of a 1-bit image.
      {"8-bit worker on 1-bit rows", [&] { Mono.CreateXHist8bitThresholded(0, 9, Rect(0, 0, 2, 1)); },
       "This operation requires 8 bit per pixel bitmap !"},
      {"24-bit worker on 8-bit rows", [&] { Gray.CreateYHist24bitThresholded(0, 9, Rect(0, 0, 2, 1)); },
       "This operation requires 24 bit per pixel bitmap !"},
      {"run lengths on 1-bit rows", [&] { Mono.CreateYRLHist8bit(0, 1); }, "This operation requires 8 bit per pixel bitmap !"},
      {"1-bit column worker on 8 bits", [&] { Gray.CreateYHist1Bit(0, Rect(0, 0, 1, 1)); },
       "This operation requires 1 bit per pixel bitmap !"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectHalvenmoric(C.Call, C.Message);
  }
  TDIB Empty;
  // A TDIB never given an image raises rtl::EIntOverflow instead of a rectangle message.
  EXPECT_THROW(Empty.CreateXHist8bitThresholded(0, 9, Rect(0, 0, 0, 0)), rtl::EIntOverflow);
}

TEST(Profiles, ThresholdedRangesPerRowAndColumn) {
  TDIB D;
  MakeGray(D, {{0, 50, 100}, {150, 200, 250}});
  // The bounds are inclusive: row 0 counts 50 and 100, and row 1 counts 150 and 200.
  EXPECT_EQ(D.CreateXHist8bitThresholded(50, 200, D.ImageRect()), (Ints{2, 2}));
  EXPECT_EQ(D.CreateYHist8bitThresholded(50, 200, D.ImageRect()), (Ints{1, 2, 1}));
  // A low bound above the high one matches nothing, but there is still one entry per column.
  EXPECT_EQ(D.CreateYHist8bitThresholded(200, 50, D.ImageRect()), (Ints{0, 0, 0}));
  // Bounds outside 0..255 take every value: rows 0 and 1 of columns 1 to 2 hold 50, 100 and 200,
  // 250.
  EXPECT_EQ(D.CreateXHist8bitThresholded(-5, 300, Rect(1, 0, 2, 1)), (Ints{2, 2}));
  // With false, the row values are summed as they are and divided by 255: 150 gives 0 and 600
  // gives 2. With true, the darkness 255 - v is summed: 765 - 150 = 615 gives 2, and 765 - 600 =
  // 165 gives 0.
  EXPECT_EQ(D.CreateXHist8bitProportional(D.ImageRect(), false), (Ints{0, 2}));  // 150, 600 over 255
  EXPECT_EQ(D.CreateXHist8bitProportional(D.ImageRect(), true), (Ints{2, 0}));   // 615, 165
  // The Y version sums darkness per column: 255 + 105, 205 + 55 and 155 + 5.
  EXPECT_EQ(D.CreateYHist8bitProportional(D.ImageRect()), (Ints{1, 1, 0}));      // 360, 260, 160
}

TEST(Profiles, BrightnessDivisorsAndRounding) {
  TDIB D;
  MakeGray(D, {{255, 255}, {128, 0}});
  // For 8-bit pixels the Y brightness divides by 256 and the X brightness by 255, rounding half to
  // even; one pixel of 255 gives 1 either way.
  EXPECT_EQ(D.CreateYHist8BitBrightness(Rect(0, 0, 0, 0)), (Ints{1}));  // 255 / 256
  EXPECT_EQ(D.CreateYHist8BitBrightness(Rect(1, 0, 1, 0)), (Ints{1}));
  EXPECT_EQ(D.CreateXHist8BitBrightness(Rect(0, 0, 1, 0)), (Ints{2}));
  EXPECT_EQ(D.CreateXHist8BitBrightness(Rect(0, 1, 0, 1)), (Ints{1}));  // 128 / 255
  EXPECT_EQ(D.CreateYHist8BitBrightness(Rect(0, 1, 0, 1)), (Ints{0}));  // 128 / 256, half to even
  TDIB Two;
  MakeGray(Two, {{255}, {255}});
  // 510 / 256 = 1.99 rounds to 2, while each row alone gives 255 / 255 = 1.
  EXPECT_EQ(Two.CreateYHist8BitBrightness(Two.ImageRect()), (Ints{2}));  // 510 / 256
  EXPECT_EQ(Two.CreateXHistBrightness(Two.ImageRect()), (Ints{1, 1}));

  TDIB Color;
  Color.New(2, 1, pf24bit, 96, 96);
  Color.SetPixelValue(0, 0, RGB(255, 255, 255));
  Color.SetPixelValue(1, 0, RGB(128, 127, 129));  // average 128
  EXPECT_EQ(Color.CreateXHistBrightness(Color.ImageRect()), (Ints{2}));  // 383 / 255
  // Per column the 24-bit Y profile gives 255 / 256, which rounds to 1, and 128 / 256 = 0.5, which
  // rounds to the even 0.
  EXPECT_EQ(Color.CreateYHistBrightness(Color.ImageRect()), (Ints{1, 0}));
}

TEST(RunLengths, OneBitRunsAreCutAtTheRectangle) {
  TDIB D;
  MakeMono(D, {"1101110", "1011000", "1110000"});
  // true counts runs of 1 bits and false runs of 0 bits, with one entry per run length from 0 to
  // the rectangle's width. Columns 0 to 5 of row 0 read 110111, runs of 2 and 3.
  EXPECT_EQ(D.CreateHorzSizesHist1Bit(true, Rect(0, 0, 5, 0)), (Ints{0, 0, 1, 1, 0, 0, 0}));
  // Zero runs over the whole image: 1 and 1 in row 0, 1 and 3 in row 1, and 4 in row 2.
  EXPECT_EQ(D.CreateHorzSizesHist1Bit(false, D.ImageRect()), (Ints{0, 3, 0, 1, 1, 0, 0, 0}));
  // Vertical runs: the columns read 111, 101 and 011, giving a run of 3, two runs of 1 and a run
  // of 2.
  EXPECT_EQ(D.CreateVertSizesHist1Bit(true, Rect(0, 0, 2, 2)), (Ints{0, 2, 1, 1}));
  // Rows 1 and 2 of column 0 are both 1, so that column's run of 3 counts as a run of 2.
  EXPECT_EQ(D.CreateVertSizesHist1Bit(true, Rect(0, 1, 0, 2)), (Ints{0, 0, 1}));
}

TEST(RunLengths, EightBitRunsOfEqualValues) {
  TDIB D;
  MakeGray(D, {{5, 5, 5, 7, 7}, {1, 2, 3, 4, 5}, {9, 9, 9, 4, 9}});
  // The arguments pick rows, and the entries count runs of equal values by length, from 0 to the
  // width of 5. Row 0 reads 5 5 5 then 7 7, runs of 3 and 2.
  EXPECT_EQ(D.CreateYRLHist8bit(0, 0), (Ints{0, 0, 1, 1, 0, 0}));
  // Out-of-range rows fall back to the whole image: row 1 adds five runs of 1, and row 2 adds runs
  // of 3, 1 and 1.
  EXPECT_EQ(D.CreateYRLHist8bit(-4, 99), (Ints{0, 7, 1, 2, 0, 0}));
  // A first row after the last gives all zeros, still width + 1 entries.
  EXPECT_EQ(D.CreateYRLHist8bit(2, 1), Ints(6, 0));
  // The X version picks columns and counts vertical runs, from 0 to the height of 3. Column 0
  // reads 5, 1, 9.
  EXPECT_EQ(D.CreateXRLHist8bit(0, 0), (Ints{0, 3, 0, 0}));
  // Columns 3 to 4 (10 is cut to the image): 7 4 4 gives runs of 1 and 2, and 7 5 9 gives three
  // runs of 1.
  EXPECT_EQ(D.CreateXRLHist8bit(3, 10), (Ints{0, 4, 1, 0}));
}

TEST(RotatedProfile, NoAngleIsTheColumnProfile) {
  TDIB D;
  MakeMono(D, {"0110", "1011", "0001"});
  // Angle 0 must give exactly the plain column profile, also for a part rectangle and a single
  // pixel.
  for (const TRect& R : {D.ImageRect(), Rect(1, 1, 3, 2), Rect(2, 0, 2, 0)})
    EXPECT_EQ(D.CreateYHist1BitRotated(1, R, 0), D.CreateYHist1Bit(1, R));
}

TEST(RotatedProfile, TiltedBandFollowsTheRoundedEdge) {
  // Band of 2 rows tilted by 45 degrees: the clipped edge runs (0, 0)-(7, 5), the slope is
  // 6 / 8 and the band tops Round(0.75 X) are 0 1 2 2 3 4 4 5 (1.5 and 4.5 to even).
  const int Tops[8] = {0, 1, 2, 2, 3, 4, 4, 5};
  TDIB D;
  D.New(8, 8, pf1bit, 96, 96);
  D.FillAll(255);
  // In each column, the band pixel at Tops[X] is set black, plus Tops[X] + 1 for even X and one
  // pixel just below the band that must not count.
  for (int X = 0; X < 8; ++X) {
    D.SetPixelValue(X, Tops[X], 0);
    if (X % 2 == 0) D.SetPixelValue(X, Tops[X] + 1, 0);
    if (Tops[X] + 2 < 8) D.SetPixelValue(X, Tops[X] + 2, 0);  // just below the band
  }
  // So even columns give 2 and odd ones 1.
  EXPECT_EQ(D.CreateYHist1BitRotated(0, Rect(0, 2, 7, 3), 45), (Ints{2, 1, 2, 1, 2, 1, 2, 1}));
  // Rows 100 to 101 lie wholly below the 8-row image.
  ExpectHalvenmoric([&] { D.CreateYHist1BitRotated(0, Rect(0, 100, 7, 101), 10); },
                    "ForceLineInRect error: NO intersections between line and image canvas!!!");
  // Left 3 > Right 2 is refused as an invalid rectangle.
  ExpectHalvenmoric([&] { D.CreateYHist1BitRotated(0, Rect(3, 2, 2, 3), 10); }, "Invalid rect !");
}

TEST(RotatedProfile, BandsReachingPastTheImageCountTheColumnsInIt) {
  // An all-black 20x20 page; the band's entries are the image's columns it covers.
  TDIB D;
  D.New(20, 20, pf1bit, 96, 96);
  D.FillAll(0);
  const int32_t Black = D.GetBlackValue();
  // A band six rows high whose rectangle spans a billion columns either way.
  for (const TRect& R : {Rect(-1000000000, 0, 1000000000, 5), Rect(INT32_MIN, 0, INT32_MAX, 5)}) {
    // Each column counts the six rows 0 to 5, and even extreme Left and Right values give exactly
    // the 20 image columns.
    const PIntArray H = D.CreateYHist1BitRotated(Black, R, 10);
    EXPECT_EQ(H, Ints(20, 6)) << R.Left;
  }
  // The tilted edge leaves the image through its top: the columns left of that point still
  // count the band's rows inside the image.
  const PIntArray Over = D.CreateYHist1BitRotated(Black, Rect(0, 0, 19, 19), 10);
  ASSERT_EQ(Over.size(), 20u);
  for (int X = 0; X < 20; ++X) EXPECT_GE(Over[size_t(X)], 17) << X;
  // A band covering the whole image, its edge above row 0.
  EXPECT_EQ(D.CreateYHist1BitRotated(Black, Rect(0, -10, 19, 30), 10), Ints(20, 20));
  // Columns -5 to 9 clip to 0 to 9, giving ten entries for a tilt of -10 degrees as well.
  EXPECT_EQ(D.CreateYHist1BitRotated(Black, Rect(-5, -10, 9, 30), -10), Ints(10, 20));
}
