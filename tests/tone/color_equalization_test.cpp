/*
 * Tests for AutoWhiteBalance and AutoColorEqualization on 8-bit grey and 24-bit colour images.
 * Both stretch each channel separately and refuse other bit depths with msgDifferentBitCount.
 * Results are compared as raw used bytes, so 24-bit rows appear in storage order, blue, green,
 * red. The expected numbers are worked out by hand in the comments, including window sizes, the
 * slope and channels that must stay because their sums mean nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/messages.h"
#include "image/pattern_images.h"
#include "tone/tone_fixtures.h"

namespace {

// Reads UsedBytesPerLine bytes per row, which leaves out any padding at the end of each row.
std::vector<int> Bytes(const TDIB& D) {
  std::vector<int> Result;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.UsedBytesPerLine()); ++x) Result.push_back(D.ScanLine(y)[x]);
  return Result;
}

}  // namespace

TEST(AutoWhiteBalance, StretchAndShiftAveraged) {
  auto D = Gray8({{100, 110, 150}});
  D->AutoWhiteBalance();
  // s = 5.1, m = 125: 100 -> (0 + 102) div 2, 110 -> (51 + 112) div 2, 150 -> (255 + 152) div 2.
  EXPECT_EQ(Bytes(*D), (std::vector<int>{51, 81, 203}));
}

TEST(AutoWhiteBalance, FullOrEmptyRangesStay) {
  // A range that already spans 0..255, and one with no spread at all, are both left unchanged.
  for (auto Rows : {std::vector<int>{0, 77, 255}, std::vector<int>{90, 90, 90}}) {
    auto D = Gray8({{Rows[0], Rows[1], Rows[2]}});
    D->AutoWhiteBalance();
    EXPECT_EQ(Bytes(*D), Rows);
  }
}

TEST(AutoWhiteBalance, ColourChannelsEachOnTheirOwn) {
  auto D = Rgb24({{{100, 0, 40}, {110, 77, 40}, {150, 255, 40}}});
  D->AutoWhiteBalance();
  // Red repeats the grey case above. Green already spans the full range and blue is flat, so both
  // stay.
  const int Expected[3][3] = {{51, 0, 40}, {81, 77, 40}, {203, 255, 40}};
  for (int32_t x = 0; x < 3; ++x) {
    const tagRGBQUAD C = D->GetPixelRGB(x, 0);
    EXPECT_EQ(C.rgbRed, Expected[x][0]);
    EXPECT_EQ(C.rgbGreen, Expected[x][1]);
    EXPECT_EQ(C.rgbBlue, Expected[x][2]);
  }
}

TEST(ColourEqualization, OtherFormatsRefusedUnchanged) {
  // Each of these bit depths is refused by both methods, with the bytes unchanged.
  for (TPixelFormat F : {pf1bit, pf4bit, pf16bit, pf32bit}) {
    auto D = fixtures::PatternImage(5, 3, F);
    const auto Before = Bytes(*D);
    ExpectMessage([&] { D->AutoWhiteBalance(); }, msgDifferentBitCount);
    ExpectMessage([&] { D->AutoColorEqualization(0, 1); }, msgDifferentBitCount);
    EXPECT_EQ(Bytes(*D), Before);
  }
}

TEST(ColourEqualization, HandWorkedRowForEveryMethod) {
  // Slope 1, e = 255. Pixel 100 sees +100 at 1 and -100 at 1: sum 0 -> 128. Pixel 200 sees
  // 200 / 2 + 100 / 1 over 255 / 2 + 255: the largest sum -> 382, limited to 255.
  for (int32_t Method : {0, 1, 2, 5, -1}) {
    auto D = Gray8({{0, 100, 200}});
    D->AutoColorEqualization(Method, 1);
    EXPECT_EQ(Bytes(*D), (std::vector<int>{0, 128, 255})) << Method;
  }
}

TEST(ColourEqualization, WindowReachesRoundedTenthOfTheWidthButAtLeastThree) {
  // With width 9, a rounded tenth is 1, which is raised to the minimum of 3.
  auto Square = Gray8({{0, 0, 0, 0, 0, 0, 0, 0, 255}});
  Square->AutoColorEqualization(1, 1);
  // Pixels 0 .. 4 see only zeros within 3; pixel 6 sees 255 at 2 (-127.5 over 850), pixel 5 at
  // 3 (-85 over 935).
  const auto R = Bytes(*Square);
  EXPECT_EQ(std::vector<int>(R.begin(), R.begin() + 7), (std::vector<int>{128, 128, 128, 128, 128, 104, 89}));
  EXPECT_EQ(R[8], 255);
  auto All = Gray8({{0, 0, 0, 0, 0, 0, 0, 0, 255}});
  All->AutoColorEqualization(0, 1);
  // With method 0, pixel 0 does see the 255 and drops below 128, so its window reaches further
  // than three.
  EXPECT_LT(Bytes(*All)[0], 128);
}

TEST(ColourEqualization, StarSeesRowColumnAndDiagonalsOnly) {
  // (2, 1) is a knight's move from the corner (0, 0): outside the star, inside Method 0.
  auto Star = Gray8({{0, 0, 0}, {0, 0, 255}, {0, 0, 0}});
  Star->AutoColorEqualization(7, 1);
  // The corner stays at 128 under method 7.
  EXPECT_EQ(Star->ScanLine(0)[0], 128);
  EXPECT_EQ(Star->ScanLine(1)[2], 255);
  auto All = Gray8({{0, 0, 0}, {0, 0, 255}, {0, 0, 0}});
  All->AutoColorEqualization(0, 1);
  EXPECT_LT(All->ScanLine(0)[0], 128);
  auto Again = Gray8({{0, 0, 0}, {0, 0, 255}, {0, 0, 0}});
  Again->AutoColorEqualization(-1, 1);
  // Method -1 matches method 7 on this picture.
  EXPECT_EQ(Bytes(*Again), Bytes(*Star));
}

TEST(ColourEqualization, ColourChannelsEachOnTheirOwn) {
  auto D = Rgb24({{{0, 9, 200}, {100, 9, 100}, {200, 9, 0}}});
  D->AutoColorEqualization(0, 1);
  // The bytes are blue, green, red. Blue 200 and red 200 become 255 and their zeros stay 0; the
  // flat green 9 stays.
  EXPECT_EQ(Bytes(*D), (std::vector<int>{255, 9, 0, 128, 9, 128, 0, 9, 255}));
}

// Mended: a channel without a positive sum, a slope whose e rounds to 0 and a one-pixel image
// divided 0 by 0; such channels now stay as they were.
TEST(ColourEqualization, ChannelsWithoutMeaningfulSumsStay) {
  auto Uniform = Gray8({{70, 70}, {70, 70}});
  Uniform->AutoColorEqualization(0, 1);
  EXPECT_EQ(Bytes(*Uniform), (std::vector<int>{70, 70, 70, 70}));
  auto Flat = Gray8({{0, 100, 200}});
  Flat->AutoColorEqualization(0, 0.001);  // e = Round(0.255) = 0
  EXPECT_EQ(Bytes(*Flat), (std::vector<int>{0, 100, 200}));
  auto One = Gray8({{42}});
  One->AutoColorEqualization(2, 1);
  // A single pixel keeps its value.
  EXPECT_EQ(One->ScanLine(0)[0], 42);
  auto Mixed = Rgb24({{{0, 50, 50}, {200, 50, 50}}});  // red changes, green and blue stay
  Mixed->AutoColorEqualization(0, 1);
  EXPECT_EQ(Bytes(*Mixed), (std::vector<int>{50, 50, 0, 50, 50, 255}));
}

TEST(ColourEqualization, SlopeWithoutIntegerDifferencesRefusedUnchanged) {
  for (double Slope : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    auto D = Gray8({{0, 100, 200}});
    // Both NaN and 1e300 raise EInvalidOp before anything is written.
    EXPECT_THROW(D->AutoColorEqualization(0, Slope), rtl::EInvalidOp);
    EXPECT_EQ(Bytes(*D), (std::vector<int>{0, 100, 200}));
  }
}
