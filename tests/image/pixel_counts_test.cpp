/*
 * Exercises TDIB's counting members and one segment writer on small hand-built images. MakeMono
 * and MakeGray fill 1-bit and 8-bit images from literal rows, and RGB packs a 24-bit value, so
 * each expected count can be read off the literal data. The tests cover set-bit counts along 1-bit
 * rows, columns and segments, 8-bit range, threshold and level counts, 24-bit counts through a
 * grey conversion mode, black counts per format and over rectangles, and the bits
 * SetHOnePixelSegment and TestPatternBytes write. Each bounds or format failure is checked through
 * ExpectHalvenmoric against its exact message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"

namespace {

// A 1-bit image from rows of '0' and '1' characters (the stored bits).
void MakeMono(TDIB& D, const std::vector<std::string>& Rows) {
  // Rows must be non-empty and all as long as the first, which sets the width; each '1' stores bit
  // 1 and any other character bit 0.
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf1bit, 96, 96);
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x) D.SetPixelValue(int32_t(x), int32_t(y), Rows[y][x] == '1');
}

// Rows must be non-empty and as long as the first; each int is stored as the pixel's raw 8-bit
// value.
void MakeGray(TDIB& D, const std::vector<std::vector<int>>& Rows) {
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf8bit, 96, 96);
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x) D.SetPixelValue(int32_t(x), int32_t(y), Rows[y][x]);
}

// Red goes in the low byte, green in the middle and blue in bits 16 to 23, e.g. RGB(200, 0, 0) is
// 200 and RGB(0, 0, 1) is 65536.
int32_t RGB(int R, int G, int B) { return R + G * 256 + B * 65536; }

}  // namespace

TEST(OneBitCounts, RowsIgnorePaddingAndSegmentsUseBothEdgeMasks) {
  TDIB D;
  D.New(10, 2, pf1bit, 96, 96);
  D.FillAll(255);  // every bit set, padding included
  // Only the 10 pixels of the row count, not the 16 bits of its two data bytes nor the rest of the
  // padded row.
  EXPECT_EQ(D.CountHOnePixel1Bit(0), 10);

  // The first row joins into 24 pixels with 2, 3 and 4 set bits in its three bytes, 9 in all; the
  // second row is all zero.
  MakeMono(D, {"00110000" "10000011" "11110000", "000000000000000000000000"});
  // Each case counts pixels of Color in row 0 from X for W pixels; e.g. X 3, W 18 spans pixels 3
  // to 20: "10000" of byte 0, all of byte 1 and "11110" of byte 2, giving 1 + 3 + 4 = 8 ones and
  // 10 zeros.
  const struct {
    int X, W;
    uint8_t Color;
    int Count;
  } Cases[] = {
      {2, 2, 1, 2}, {2, 2, 0, 0},   // inside one byte
      {6, 4, 1, 1}, {6, 4, 0, 3},   // two bytes, both edge masks
      {3, 18, 1, 8}, {3, 18, 0, 10}, // a whole byte in between
      {0, 0, 1, 0}, {0, 0, 0, 0},   // empty
  };
  for (const auto& C : Cases)
    EXPECT_EQ(D.CountHPixelSegment1Bit(C.X, 0, C.W, C.Color), C.Count) << C.X << "+" << C.W << " " << int(C.Color);
  EXPECT_EQ(D.CountHOnePixel1Bit(0), 9);
  EXPECT_EQ(D.CountHOnePixel1Bit(1), 0);
  // Column 2 is 1 in row 0 and 0 in row 1; counting zeros from row 0 for two rows, or from row 1
  // for one, finds that single zero.
  EXPECT_EQ(D.CountVOnePixel1Bit(2), 1);
  EXPECT_EQ(D.CountVPixelSegment1Bit(2, 0, 2, 0), 1);
  EXPECT_EQ(D.CountVPixelSegment1Bit(2, 1, 1, 0), 1);
}

TEST(OneBitCounts, FormatAndSegmentChecks) {
  TDIB Gray;
  MakeGray(Gray, {{0, 0}});
  // A 2 x 1 8-bit image makes each 1-bit counter refuse, and the 1-bit image below the 8-bit
  // counter.
  ExpectHalvenmoric([&] { Gray.CountHOnePixel1Bit(0); }, "This operation requires 1 bit per pixel bitmap !");
  ExpectHalvenmoric([&] { Gray.CountVOnePixel1Bit(0); }, "This operation requires 1 bit per pixel bitmap !");
  ExpectHalvenmoric([&] { Gray.CountVPixelSegment1Bit(0, 0, 1, 1); }, "This operation requires 1 bit per pixel bitmap !");
  TDIB Mono;
  MakeMono(Mono, {"0101", "1111"});
  ExpectHalvenmoric([&] { Mono.CountHOnePixel8Bit(0, 0); }, "This operation requires 8 bit per pixel bitmap !");
  // Row 2 is past the height of 2, X -1 is before the first column, and two rows from row 1 would
  // reach row 2.
  ExpectHalvenmoric([&] { Mono.CountHPixelSegment1Bit(0, 2, 1, 1); }, "Segment outside the image !");
  ExpectHalvenmoric([&] { Mono.CountHPixelSegment1Bit(-1, 0, 2, 1); }, "Segment outside the image !");
  ExpectHalvenmoric([&] { Mono.CountVPixelSegment1Bit(0, 1, 2, 1); }, "Segment outside the image !");
  ExpectHalvenmoric([&] { Mono.CountHOnePixel1Bit(-1); }, "Segment outside the image !");
  // The width bounds a 1-bit segment: bits past it but within the last byte are padding.
  EXPECT_EQ(Mono.CountHPixelSegment1Bit(0, 1, 4, 0), 0);
  // Each pair ends past pixel 4 though still inside the row's first byte: 0 + 5, 0 + 8, 3 + 2, 4 +
  // 1 and 7 + 1.
  for (auto [X, W] : {std::pair{0, 5}, {0, 8}, {3, 2}, {4, 1}, {7, 1}})
    ExpectHalvenmoric([&] { Mono.CountHPixelSegment1Bit(X, 1, W, 0); }, "Segment outside the image !");
  // Columns 4 and 7 lie in the row's byte but at or past the width.
  for (int X : {4, 7}) {
    ExpectHalvenmoric([&] { Mono.CountVOnePixel1Bit(X); }, "Segment outside the image !");
    ExpectHalvenmoric([&] { Mono.CountVPixelSegment1Bit(X, 0, 2, 0); }, "Segment outside the image !");
  }
  // Pixels 2 to 4 would need a fifth column.
  ExpectHalvenmoric([&] { Mono.SetHOnePixelSegment(2, 0, 3); }, "Segment outside the image !");
}

TEST(EightBitCounts, RangesThresholdsAndWholeRows) {
  TDIB D;
  MakeGray(D, {{0, 10, 127, 128, 255}, {5, 200, 100, 128, 0}});
  // The range includes both bounds: 10, 127 and 128 of row 0 lie in 10 to 128, giving 3; a
  // zero-width segment gives 0.
  EXPECT_EQ(D.CountHPixelSegmentInRange8Bit(0, 0, 5, 10, 128), 3);
  EXPECT_EQ(D.CountHPixelSegmentInRange8Bit(1, 0, 0, 0, 255), 0);
  // Column 3 reads 128 in both rows, inside the one-value range 128 to 128.
  EXPECT_EQ(D.CountVPixelSegmentInRange8Bit(3, 0, 2, 128, 128), 2);
  // The threshold is strict: row 1's 5, 100 and 0 are under 128 but its 128 is not.
  EXPECT_EQ(D.CountHPixelSegmentUnderThreshold8Bit(0, 1, 5, 128), 3);
  EXPECT_EQ(D.CountVPixelSegmentUnderThreshold8Bit(1, 0, 2, 11), 1);
  // A negative length counts nothing rather than failing.
  EXPECT_EQ(D.CountVPixelSegmentUnderThreshold8Bit(1, 0, -3, 11), 0);
  // As these cases show, the level counts the row's pixels at or below it: 255 takes all five of
  // row 0, 0 only its first pixel, and 127 the 5, 100 and 0 of row 1.
  EXPECT_EQ(D.CountHOnePixel8Bit(0, 255), 5);
  EXPECT_EQ(D.CountHOnePixel8Bit(0, 0), 1);
  EXPECT_EQ(D.CountHOnePixel8Bit(1, 127), 3);
  // Columns 3 to 5 pass the width of 5, and rows 0 to 2 the height of 2.
  ExpectHalvenmoric([&] { D.CountHPixelSegmentInRange8Bit(3, 0, 3, 0, 255); }, "Segment outside the image !");
  ExpectHalvenmoric([&] { D.CountVPixelSegmentUnderThreshold8Bit(0, 0, 3, 9); }, "Segment outside the image !");
}

// Read as 8-bit (or 24-bit) rows, wider pixels still end the segment at the image's width.
TEST(EightBitCounts, WiderFormatsEndAtTheWidth) {
  for (const TPixelFormat F : {pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(F));
    TDIB D;
    D.New(5, 2, F, 96, 96);
    // Lengths count pixels, not bytes: 5 pixels from 0 are accepted while 8, which the row's bytes
    // could hold, are refused.
    EXPECT_EQ(D.CountHPixelSegmentInRange8Bit(0, 0, 5, 0, 255), 5);
    ExpectHalvenmoric([&] { D.CountHPixelSegmentInRange8Bit(0, 0, 8, 0, 255); }, "Segment outside the image !");
    // Pixels 4 and 5 of a 5-pixel row, and columns 5 and 7, are past the width.
    ExpectHalvenmoric([&] { D.CountHPixelSegmentUnderThreshold8Bit(4, 1, 2, 9); }, "Segment outside the image !");
    ExpectHalvenmoric([&] { D.CountVPixelSegmentInRange8Bit(5, 0, 2, 0, 255); }, "Segment outside the image !");
    ExpectHalvenmoric([&] { D.CountVPixelSegmentUnderThreshold8Bit(7, 0, 1, 9); }, "Segment outside the image !");
  }
  TDIB D;
  D.New(5, 1, pf32bit, 96, 96);
  // The 24-bit counters keep the same pixel-width bound on a 32-bit image.
  ExpectHalvenmoric([&] { D.CountHPixelSegmentInRange24Bit(0, 0, 6, 0, 255, gcAverage); }, "Segment outside the image !");
  ExpectHalvenmoric([&] { D.CountVPixelSegmentUnderThreshold24Bit(5, 0, 1, 9, gcAverage); }, "Segment outside the image !");
}

TEST(TwentyFourBitCounts, GreysByMode) {
  TDIB D;
  D.New(3, 2, pf24bit, 96, 96);
  D.SetPixelValue(0, 0, RGB(90, 90, 91));    // average 90.33 -> 90
  D.SetPixelValue(1, 0, RGB(200, 0, 0));     // average 67, max 200
  D.SetPixelValue(2, 0, RGB(255, 255, 255));
  D.SetPixelValue(0, 1, RGB(100, 100, 100));
  // Under 91 by average, 90 and 67 count and white does not; by maximum the first pixel's 91 is
  // not under 91, so none counts.
  EXPECT_EQ(D.CountHPixelSegmentUnderThreshold24Bit(0, 0, 3, 91, gcAverage), 2);
  EXPECT_EQ(D.CountHPixelSegmentUnderThreshold24Bit(0, 0, 3, 91, gcMax), 0);
  // By red alone, 90 and 200 lie in 60 to 200 and 255 does not.
  EXPECT_EQ(D.CountHPixelSegmentInRange24Bit(0, 0, 3, 60, 200, gcRedComponent), 2);
  EXPECT_EQ(D.CountHPixelSegmentInRange24Bit(0, 0, 3, 0, 255, TGrayConversionMode(9)), 0);
  // Column 0 averages 90 and 100, both in range; column 1's lower pixel was never set and is the
  // only one under 1.
  EXPECT_EQ(D.CountVPixelSegmentInRange24Bit(0, 0, 2, 90, 100, gcAverage), 2);
  EXPECT_EQ(D.CountVPixelSegmentUnderThreshold24Bit(1, 0, 2, 1, gcAverage), 1);
  ExpectHalvenmoric([&] { D.CountHPixelSegmentInRange24Bit(1, 0, 3, 0, 255, gcAverage); }, "Segment outside the image !");
}

TEST(BlackCounts, PerFormat) {
  TDIB Mono;  // standard palette: 0 black
  MakeMono(Mono, {"0011", "1110"});
  // With the standard palette the zeros count: two in "0011" and the one of column 3 in row 1.
  EXPECT_EQ(Mono.CountHBlackPixelSegment(0, 0, 4), 2);
  EXPECT_EQ(Mono.CountVBlackPixelSegment(3, 0, 2), 1);
  // Swapping the palette makes set bits black: row 1 "1110" now gives 3, while row 0 has two of
  // each and still gives 2.
  Mono.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  Mono.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  EXPECT_EQ(Mono.CountHBlackPixelSegment(0, 0, 4), 2);
  EXPECT_EQ(Mono.CountHBlackPixelSegment(0, 1, 4), 3);

  TDIB Gray;
  MakeGray(Gray, {{0, 127, 128, 255}});
  // Index 255 made black: the segments still count the values below 128.
  Gray.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  Gray.SetPaletteEntry(255, tagRGBQUAD{0, 0, 0, 0});
  EXPECT_EQ(Gray.CountHBlackPixelSegment(0, 0, 4), 2);
  // Column 2 holds 128, which is not below 128.
  EXPECT_EQ(Gray.CountVBlackPixelSegment(2, 0, 1), 0);

  TDIB Color;
  Color.New(2, 1, pf24bit, 96, 96);
  Color.SetPixelValue(0, 0, RGB(127, 128, 128));  // rounded average 128: not black
  Color.SetPixelValue(1, 0, RGB(127, 127, 128));  // 127
  EXPECT_EQ(Color.CountHBlackPixelSegment(0, 0, 2), 1);

  TDIB Four;
  Four.New(2, 1, pf4bit, 96, 96);
  // Four-bit images are refused by both segment counters.
  ExpectHalvenmoric([&] { Four.CountHBlackPixelSegment(0, 0, 2); }, "Unsupported bit depth...");
  ExpectHalvenmoric([&] { Four.CountVBlackPixelSegment(0, 0, 1); }, "Unsupported bit depth...");
}

TEST(BlackCounts, RectangleCountAndPercentage) {
  // 15 black pixels in a 10 x 10 window, in each of the three formats.
  TDIB Mono, Gray, Color;
  // Every bit set in the 1-bit image, and 200 in every byte of the others, so no pixel starts
  // black.
  Mono.New(12, 12, pf1bit, 96, 96);
  Mono.FillAll(255);
  Gray.New(12, 12, pf8bit, 96, 96);
  Gray.FillAll(200);
  Color.New(12, 12, pf24bit, 96, 96);
  Color.FillAll(200);
  for (int i = 0; i < 15; ++i) {
    // Pixels 0 to 9 go to row 1 at x 1 to 10 and pixels 10 to 14 to row 8 at x 1 to 5, all inside
    // the window.
    const int X = 1 + i % 10, Y = 1 + i / 10 * 7;
    Mono.SetPixelValue(X, Y, 0);
    Gray.SetPixelValue(X, Y, 100);
    Color.SetPixelValue(X, Y, RGB(0, 127, 254));  // (R + G + B) div 3 = 127
  }
  Mono.SetPixelValue(0, 0, 0);  // outside the window
  // The expected counts take the values as left, top, right and bottom with both ends included: 1
  // to 10 spans 10 columns and 10 rows, so 15 black pixels are 15 percent.
  const TRect Window = Rect(1, 1, 10, 10);
  for (TDIB* D : {&Mono, &Gray, &Color}) {
    EXPECT_EQ(D->CountBlackPixels(Window), 15);
    EXPECT_DOUBLE_EQ(D->CountBlackPixelsPercentage(Window), 15.0);
    // The whole image adds the 1-bit image's extra black pixel at (0, 0).
    EXPECT_EQ(D->CountBlackPixels(D->ImageRect()), D == &Mono ? 16 : 15);
  }
  // Bottom 4 above top 5 leaves no rows, giving 0; for the percentage, right 4 left of left 5 is
  // refused.
  EXPECT_EQ(Gray.CountBlackPixels(Rect(0, 5, 11, 4)), 0);  // no rows
  ExpectHalvenmoric([&] { Gray.CountBlackPixelsPercentage(Rect(5, 0, 4, 11)); }, "Invalid rect !");
  // A rectangle whose area no 64-bit integer holds is refused like any other outside one.
  const TRect Widest{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  TDIB Empty;
  for (const TDIB* D : {&Mono, &Gray, &Color, &Empty})
    EXPECT_THROW(D->CountBlackPixelsPercentage(Widest), EHalvenmoricException);
  // Right 12 equals the width of 12 and is refused, with a message that differs between the 1-bit
  // and 8-bit paths.
  ExpectHalvenmoric([&] { Mono.CountBlackPixels(Rect(0, 0, 12, 3)); }, "Invalid rect !");
  ExpectHalvenmoric([&] { Gray.CountBlackPixels(Rect(0, 0, 12, 3)); }, "Invalid end column");
  TDIB Four;
  Four.New(2, 2, pf4bit, 96, 96);
  ExpectHalvenmoric([&] { Four.CountBlackPixels(Rect(0, 0, 1, 1)); }, "Unsupported bit depth...");
}

TEST(Writers, SetHOnePixelSegmentAndTestPattern) {
  TDIB D;
  D.New(24, 1, pf1bit, 96, 96);
  D.SetHOnePixelSegment(2, 0, 3);
  // Pixel 0 is the byte's most significant bit: pixels 2 to 4 give 00111000, 0x38.
  EXPECT_EQ(D.ScanLine(0)[0], 0x38);
  // Pixels 6 to 18 add the low two bits of byte 0 (giving 0x3B), all of byte 1 and the top three
  // bits of byte 2 (0xE0); bits already set stay set.
  D.SetHOnePixelSegment(6, 0, 13);  // bytes 0 to 2
  EXPECT_EQ(D.ScanLine(0)[0], 0x3B);
  EXPECT_EQ(D.ScanLine(0)[1], 0xFF);
  EXPECT_EQ(D.ScanLine(0)[2], 0xE0);
  // A zero-width segment at the last pixel writes nothing.
  D.SetHOnePixelSegment(23, 0, 0);
  EXPECT_EQ(D.ScanLine(0)[2], 0xE0);
  // Pixels 20 to 24 pass the width of 24.
  ExpectHalvenmoric([&] { D.SetHOnePixelSegment(20, 0, 5); }, "Segment outside the image !");

  TDIB P;
  P.New(5, 2, pf8bit, 96, 96);
  // The pattern alternates 255 and 0 by pixel, starting with 255 on row 0 and 0 on row 1.
  P.TestPatternBytes();
  EXPECT_EQ(std::vector<uint8_t>(P.ScanLine(0), P.ScanLine(0) + 5), (std::vector<uint8_t>{255, 0, 255, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(P.ScanLine(1), P.ScanLine(1) + 5), (std::vector<uint8_t>{0, 255, 0, 255, 0}));
  EXPECT_EQ(P.ScanLine(0)[5], 0);  // padding untouched
}
