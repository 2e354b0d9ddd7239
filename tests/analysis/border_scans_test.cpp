#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_test_support.h"
#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/messages.h"

namespace {

// An 8-bit image from rows of values.
void Make8(TDIB& D, const std::vector<std::vector<int>>& Rows, int XRes = 96, int YRes = 96) {
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf8bit, XRes, YRes);
  for (size_t Y = 0; Y < Rows.size(); ++Y)
    for (size_t X = 0; X < Rows[Y].size(); ++X) D.SetPixelValue(int32_t(X), int32_t(Y), Rows[Y][X]);
}

// A W x H image of the format, white inside, with a dark frame of the given widths.
void MakeFramed(TDIB& D, TPixelFormat Format, int W, int H, int L, int T, int R, int B) {
  D.New(W, H, Format, 96, 96);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const bool Dark = X < L || Y < T || X >= W - R || Y >= H - B;
      D.SetPixelValue(X, Y, Dark ? D.GetBlackValue() : D.GetWhiteValue());
    }
}

}  // namespace

// A border line holds at most half its pixels light: the dark frame is the border in every
// format, and the rectangle is the area inside it.
TEST(BorderScans, FrameOfEachFormat) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(Format);
    TDIB D;
    MakeFramed(D, Format, 10, 6, 2, 1, 1, 0);
    TRect R;
    if (Format == pf1bit) R = D.FindBorderRect1Bit(D.GetWhiteValue(), 0, 50);
    if (Format == pf8bit) R = D.FindBorderRect8Bit(128, 255, 50, 0);
    if (Format == pf24bit) R = D.FindBorderRect24Bit(128, 255, 50, 0, gcLuminanceSaturated);
    EXPECT_EQ(R, (TRect{2, 1, 8, 5}));
  }
}

TEST(BorderScans, OneBitColorPicksTheBitValue) {
  TDIB D;
  MakeFramed(D, pf1bit, 12, 5, 3, 0, 0, 2);  // palette: 0 black, 1 white
  // Pixels of bit 0 (black) as the class: a line is border when at most 20 % of it is black.
  EXPECT_EQ(D.FindBorderLeft1Bit(0, 0, 20), 0);
  EXPECT_EQ(D.FindBorderBottom1Bit(0, 0, 20), 4);  // the bottom rows are all black
  // Any other Color also means bit 0.
  EXPECT_EQ(D.FindBorderBottom1Bit(7, 0, 20), 4);
  // Bit 1 (white) as the class, at most half white: the black frame is the border.
  EXPECT_EQ(D.FindBorderRect1Bit(1, 0, 50), (TRect{3, 0, 11, 2}));
}

TEST(BorderScans, WholeImageAndNoBorder) {
  TDIB D;
  MakeFramed(D, pf8bit, 7, 4, 0, 0, 0, 0);
  // No border: the image rectangle.
  EXPECT_EQ(D.FindBorderRect8Bit(128, 255, 50, 0), (TRect{0, 0, 6, 3}));
  // Percent 100: every line is a border line; the area inside is empty.
  EXPECT_EQ(D.FindBorderRect8Bit(128, 255, 100, 0), (TRect{7, 4, -1, -1}));
  // Min > Max counts nothing, so every line is border too.
  EXPECT_EQ(D.FindBorderRect8Bit(255, 0, 0, 0), (TRect{7, 4, -1, -1}));
  // A negative limit admits no line, even one without any pixel of the class.
  EXPECT_EQ(D.FindBorderRect8Bit(300, 400, -50, 0), (TRect{0, 0, 6, 3}));
}

TEST(BorderScans, HolesBetweenBorderLines) {
  TDIB D;
  // Columns: border, hole, border, hole, hole, border, hole, hole (class: light, Percent 0).
  Make8(D, {{0, 255, 0, 255, 255, 0, 255, 255}});
  struct Case { int MaxHoles, Left; };
  for (const Case& C : {Case{0, 1}, Case{1, 3}, Case{2, 6}, Case{9, 6}})
    EXPECT_EQ(D.FindBorderLeft8Bit(128, 255, 0, C.MaxHoles), C.Left) << C.MaxHoles;
  // From the right: columns 7 and 6 are holes, 5 a border line, and so on to column 0.
  EXPECT_EQ(D.FindBorderRight8Bit(128, 255, 0, 1), 7);
  EXPECT_EQ(D.FindBorderRight8Bit(128, 255, 0, 2), -1);
}

TEST(BorderScans, NegativeMaxHolesIsAMillimetreOfTheScanDirection) {
  // One border line, six holes, one border line: 150 dpi tolerates 6 holes, 96 dpi only 4.
  const std::vector<int> Line{0, 255, 255, 255, 255, 255, 255, 0};
  TDIB Wide;
  Make8(Wide, {Line}, 150, 96);
  EXPECT_EQ(Wide.FindBorderLeft8Bit(128, 255, 0, -1), 8);
  TDIB Tall;
  std::vector<std::vector<int>> Rows;
  for (int V : Line) Rows.push_back({V});
  Make8(Tall, Rows, 150, 96);
  EXPECT_EQ(Tall.FindBorderTop8Bit(128, 255, 0, -1), 1);  // rows use the vertical 96 dpi
  Make8(Tall, Rows, 96, 150);
  EXPECT_EQ(Tall.FindBorderTop8Bit(128, 255, 0, -1), 8);
}

TEST(BorderScans, ColorCountersByMode) {
  TDIB D;
  D.New(3, 2, pf24bit, 96, 96);
  D.SetPixelValue(0, 0, 255);               // red
  D.SetPixelValue(1, 0, 255 << 16);         // blue
  D.SetPixelValue(2, 0, 0xFFFFFF);          // white
  struct Case { TGrayConversionMode Mode; int Min, Max, Row0, Col0; };
  for (const Case& C : {
           Case{gcLuminanceSaturated, 255, 255, 3, 1},  // red: 127 + 255, capped
           Case{gcLuminance, 127, 127, 2, 1},           // red and blue
           Case{gcBlueComponent, 255, 255, 2, 0},
           Case{gcRedComponent, 0, 0, 1, 1},            // and the black row below
           Case{TGrayConversionMode(9), 0, 255, 0, 0},  // no such mode: nothing counts
       }) {
    EXPECT_EQ(D.CountHColorPixelInRange(0, C.Min, C.Max, C.Mode), C.Row0) << C.Mode;
    EXPECT_EQ(D.CountVColorPixelInRange(0, C.Min, C.Max, C.Mode), C.Col0) << C.Mode;
  }
  TDIB G;
  Make8(G, {{1, 2, 3}, {3, 3, 9}});
  EXPECT_EQ(G.CountHGrayPixelInRange(1, 3, 3), 2);
  EXPECT_EQ(G.CountVGrayPixelInRange(2, 3, 9), 2);
  EXPECT_EQ(G.CountVGrayPixelInRange(2, -5, 2), 0);
}

// The counters read one or three bytes per pixel: narrower formats and coordinates outside the
// image are refused instead of being read past the row.
TEST(BorderScans, CountersAndScansRefuseWhatTheyCannotRead) {
  TDIB One, Gray, Empty;
  One.New(9, 3, pf1bit, 96, 96);
  Gray.New(9, 3, pf8bit, 96, 96);
  EXPECT_EQ(MessageOf([&] { One.CountVGrayPixelInRange(8, 0, 255); }), msgRequires8Bit);
  EXPECT_EQ(MessageOf([&] { One.FindBorderRect8Bit(0, 255, 50, 0); }), msgRequires8Bit);
  EXPECT_EQ(MessageOf([&] { Gray.CountHColorPixelInRange(0, 0, 255, gcMax); }), msgRequires24Bit);
  EXPECT_EQ(MessageOf([&] { Gray.FindBorderTop24Bit(0, 255, 50, 0, gcMax); }), msgRequires24Bit);
  EXPECT_EQ(MessageOf([&] { Gray.FindBorderLeft1Bit(1, 0, 50); }), msgRequires1Bit);
  EXPECT_EQ(MessageOf([&] { Gray.CountVGrayPixelInRange(9, 0, 255); }), msgCoordinateOutside);
  EXPECT_EQ(MessageOf([&] { Gray.CountHGrayPixelInRange(-1, 0, 255); }), msgCoordinateOutside);
  EXPECT_EQ(MessageOf([&] { Empty.FindBorderRect8Bit(0, 255, 50, 0); }), msgNoImage);
  EXPECT_EQ(MessageOf([&] { Empty.FindBorderRect1Bit(0, 0, 50); }), msgNoImage);
}
