/*
 * Tests the image's drawing routines on small 8-bit and 1-bit images: line walks and their pixel
 * order, clipping of segments to a rectangle, rectangle fills, outlines and inversion, the 1- and
 * 8-bit row writers, flood fill, ellipses, blobs and histogram bars. Helpers build a white grey
 * image, list the pixels that differ from a background in row-major order, read one row, and
 * gather the points of a line walk, either from a point list or through a per-pixel callback. Many
 * cases also use ExpectHalvenmoric to check the exact refusal text, then check that the refused
 * call wrote no pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/point_lists.h"
#include "platform/global_memory.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Reallocates D as an 8-bit image at 96 dpi and sets every pixel to Fill; the default 255 is the
// background that Marked compares against.
void MakeGray(TDIB& D, int W, int H, uint8_t Fill = 255) {
  D.New(W, H, pf8bit, 96, 96);
  D.FillAll(Fill);
}

// Pixels that differ from Background, row by row.
Pixels Marked(const TDIB& D, int Background = 255) {
  Pixels P;
  // Y is the outer loop and X the inner one, so the result is sorted by row and then by column;
  // the ellipse tests rely on this order when they compare two Marked lists directly.
  for (int Y = 0; Y < int(D.Height()); ++Y)
    for (int X = 0; X < int(D.Width()); ++X)
      if (D.GetPixelValue(X, Y) != Background) P.push_back({X, Y});
  return P;
}

// Reads row Y from left to right as ints, so that 8-bit and 1-bit rows can be compared with plain
// integer vectors.
std::vector<int> Row(const TDIB& D, int Y) {
  std::vector<int> R;
  for (int X = 0; X < int(D.Width()); ++X) R.push_back(D.GetPixelValue(X, Y));
  return R;
}

// Copies the point list filled by FindPixelInLine into pairs, keeping the list's order, so a test
// can check the order of the walk and not only which pixels it visits.
Pixels Walk(TDIB& D, int X1, int Y1, int X2, int Y2) {
  TPointList L;
  D.FindPixelInLine(X1, Y1, X2, Y2, L);
  Pixels P;
  for (int i = 0; i < L.Count(); ++i) P.push_back({L.GetPoint(i)->X, L.GetPoint(i)->Y});
  return P;
}

// Callback for ExecProcForPixelInLine: Data must point at a Pixels vector, and each visited point
// is appended to it in the order of the visits.
void Collect(int32_t X, int32_t Y, void* Data) { static_cast<Pixels*>(Data)->push_back({X, Y}); }

}  // namespace

TEST(LineWalk, OrderEndPointsAndRounding) {
  TDIB D;
  MakeGray(D, 8, 8);
  const struct {
    int X1, Y1, X2, Y2;
    Pixels Order;
  } Cases[] = {
      {0, 0, 3, 1, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      // Steps of -1/2: the ties round to even (0, -2), not away from zero.
      {0, 0, 4, 2, {{4, 2}, {3, 2}, {2, 1}, {1, 0}, {0, 0}}},
      {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}},
      // The single-precision step 1/6 lies above 1/6, so 3 steps make just over a half.
      {6, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
      {5, 3, 1, 3, {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},  // right to left, walked left to right
      {2, 6, 2, 4, {{2, 4}, {2, 5}, {2, 6}}},                  // bottom up, walked top down
      {3, 3, 3, 3, {{3, 3}}},
  };
  // Every case expects the walk to start at the second point and end at the first. For example,
  // 0,0 to 3,1 steps x by -1 from 3 and y by -1/3 from 1, so y takes 1, 0.67, 0.33 and 0, which
  // round to 1, 1, 0 and 0.
  for (const auto& C : Cases) {
    EXPECT_EQ(Walk(D, C.X1, C.Y1, C.X2, C.Y2), C.Order) << C.X1 << "," << C.Y1 << "-" << C.X2 << "," << C.Y2;
    Pixels Visited;
    // The callback walk must visit the same pixels, in the same order, as FindPixelInLine.
    D.ExecProcForPixelInLine(C.X1, C.Y1, C.X2, C.Y2, Collect, &Visited);
    EXPECT_EQ(Visited, C.Order);
    // A fresh image for each case keeps earlier lines out of the result; DrawLine is checked only
    // as a set, because the image records which pixels changed and not the order they were set in.
    TDIB Drawn;
  MakeGray(Drawn, 8, 8);
    Drawn.DrawLine(C.X1, C.Y1, C.X2, C.Y2, 7);
    using PixelSet = std::set<std::pair<int, int>>;
    const Pixels Got = Marked(Drawn);
    EXPECT_EQ(PixelSet(Got.begin(), Got.end()), PixelSet(C.Order.begin(), C.Order.end()));
  }
}

// On a 5 x 5 image, x = 5 is one past the last column, -1 lies left of the first, and bottom 5 is
// one past the last row; the final check shows that no refused call drew part of its shape.
TEST(LineWalk, DrawLineRefusesEndsOutsideTheImage) {
  TDIB D;
  MakeGray(D, 5, 5);
  ExpectHalvenmoric([&] { D.DrawLine(0, 0, 5, 2, 0); }, "Drawing outside the image !");
  ExpectHalvenmoric([&] { D.DrawLine(-1, 0, 3, 0, 0); }, "Drawing outside the image !");
  ExpectHalvenmoric([&] { D.DrawRect(Rect(1, 1, 3, 5), 0); }, "Drawing outside the image !");
  EXPECT_TRUE(Marked(D).empty());
}

// R spans columns 0..9 and rows 0..4 with both ends included, which is why 9 is kept as a right
// end. The clipped segment lists the end that was already inside first. When both ends lie
// outside, the crossings come in side order, as in the last case: y = 3 - x meets the top at (3,
// 0) and the left side at (0, 3).
TEST(LineClipping, ForceLineInRectListsInsideEndsFirst) {
  const TRect R = Rect(0, 0, 9, 4);
  const struct {
    int X1, Y1, X2, Y2;
    int W1, Z1, W2, Z2;
  } Cases[] = {
      {2, 1, 6, 3, 2, 1, 6, 3},       // both inside: unchanged
      {5, 2, 20, 2, 5, 2, 9, 2},      // leaves through the right side
      {20, 2, 5, 2, 5, 2, 9, 2},      // the inside end comes back first
      {-5, 2, 20, 2, 0, 2, 9, 2},     // crosses both sides
      {-4, -4, 3, 3, 3, 3, 0, 0},     // enters at the corner
      {-3, 6, 4, -1, 3, 0, 0, 3},     // crossings in side order: top, then left
  };
  for (const auto& C : Cases) {
    int X1 = C.X1, Y1 = C.Y1, X2 = C.X2, Y2 = C.Y2;
    // The four ends are changed in place through references, so the case values are copied into
    // locals first.
    ForceLineInRect(X1, Y1, X2, Y2, R);
    EXPECT_EQ((std::vector<int>{X1, Y1, X2, Y2}), (std::vector<int>{C.W1, C.Z1, C.W2, C.Z2}))
        << C.X1 << "," << C.Y1 << "-" << C.X2 << "," << C.Y2;
  }
  // A segment wholly outside R has nothing to clip to, so the call raises instead of returning
  // ends.
  int X1 = 20, Y1 = 20, X2 = 30, Y2 = 25;
  ExpectHalvenmoric([&] { ForceLineInRect(X1, Y1, X2, Y2, R); },
                    "ForceLineInRect error: NO intersections between line and image canvas!!!");
}

// DrawLineSafe clips first. The 25-pixel line from -5 to 20 on row 2 marks exactly the 10 pixels
// of that row, a segment wholly outside marks nothing and does not raise, and an image with no
// pixels is accepted as well.
TEST(LineClipping, DrawLineSafeClipsAndNeverFails) {
  TDIB D;
  MakeGray(D, 10, 5);
  D.DrawLineSafe(-5, 2, 20, 2, 0);
  EXPECT_EQ(Marked(D).size(), 10u);
  D.FillAll(255);
  D.DrawLineSafe(20, 20, 30, 25, 0);
  EXPECT_TRUE(Marked(D).empty());
  TDIB Empty;
  EXPECT_NO_THROW(Empty.DrawLineSafe(0, 0, 1, 1, 0));
}

TEST(LineClipping, SegmentsOnTheLastColumnAndRowKeepTheirPixels) {
  // Ends on the last column or bottom row are inside; a segment along an edge is cut to the
  // part of it that lies on the image.
  const struct {
    int X1, Y1, X2, Y2;
    Pixels Want;
  } Cases[] = {
      {9, 5, 9, 7, {{9, 5}, {9, 6}, {9, 7}}},
      {3, 9, 6, 9, {{3, 9}, {4, 9}, {5, 9}, {6, 9}}},
      {9, 5, 9, 20, {{9, 5}, {9, 6}, {9, 7}, {9, 8}, {9, 9}}},
      {0, 7, 0, 20, {{0, 7}, {0, 8}, {0, 9}}},
      {-4, 9, 2, 9, {{0, 9}, {1, 9}, {2, 9}}},
      {7, 0, 30, 0, {{7, 0}, {8, 0}, {9, 0}}},
      {9, -5, 9, -1, {}},
      {12, 0, 12, 9, {}},
  };
  // A fresh 10 x 10 image for each case; the last two cases lie wholly above the image or right of
  // its last column, so they expect no pixel.
  for (const auto& C : Cases) {
    TDIB D;
    MakeGray(D, 10, 10);
    D.DrawLineSafe(C.X1, C.Y1, C.X2, C.Y2, 0);
    Pixels Got = Marked(D);
    Pixels Want = C.Want;
    // Both lists are sorted by row and then by column, so only the set of pixels is compared and
    // not the order of drawing.
    std::sort(Got.begin(), Got.end(), [](auto A, auto B) { return std::pair(A.second, A.first) < std::pair(B.second, B.first); });
    std::sort(Want.begin(), Want.end(), [](auto A, auto B) { return std::pair(A.second, A.first) < std::pair(B.second, B.first); });
    EXPECT_EQ(Got, Want) << C.X1 << "," << C.Y1 << "-" << C.X2 << "," << C.Y2;
  }
}

TEST(LineClipping, SegmentIntersection) {
  long double X = -1, Y = -1;
  // The call writes the crossing into X and Y and returns whether there is one; the two diagonals
  // of the square 0..4 meet at (2, 2).
  EXPECT_TRUE(SegmentIntersection(0, 0, 4, 4, 0, 4, 4, 0, X, Y));
  EXPECT_EQ(X, 2);
  EXPECT_EQ(Y, 2);
  // Parallel, disjoint segments give false.
  EXPECT_FALSE(SegmentIntersection(0, 0, 1, 1, 3, 0, 4, 1, X, Y));
  // Collinear and overlapping: the third point.
  EXPECT_TRUE(SegmentIntersection(0, 0, 5, 0, 2, 0, 8, 0, X, Y));
  EXPECT_EQ(X, 2);
  // A difference of 1e-13 counts as equal and one of 1e-11 as different, so the tolerance lies
  // between the two.
  EXPECT_TRUE(FloatsEqual(1, 1 + 1e-13L));
  EXPECT_TRUE(FloatsDiffer(1, 1 + 1e-11L));
}

// Corners are inclusive and may come in either order: Rect(1,1,2,3) covers 2 columns by 3 rows,
// which is 6 pixels. On the 6 x 5 image, Rect(-3,-3,1,0) clips to columns 0..1 of row 0, which is
// 2 pixels, and Rect(4,3,9,9) clips to columns 4..5 of rows 3..4, which is 4 pixels. The last two
// cases start past an edge, so they fill nothing.
TEST(Rectangles, FillRectClipsAndSwapsCorners) {
  const struct {
    TRect R;
    size_t Count;
  } Cases[] = {
      {Rect(1, 1, 2, 3), 6},     {Rect(2, 3, 1, 1), 6},  // corners either way
      {Rect(-3, -3, 1, 0), 2},   {Rect(4, 3, 9, 9), 4},  // partly outside
      {Rect(6, 0, 9, 9), 0},     {Rect(-5, -5, -1, 9), 0},
  };
  for (const auto& C : Cases) {
    TDIB D;
  MakeGray(D, 6, 5);
    D.FillRect(C.R, 0);
    EXPECT_EQ(Marked(D).size(), C.Count) << C.R.Left << "," << C.R.Top << "," << C.R.Right << "," << C.R.Bottom;
  }
  TDIB Empty;
  // On an image with no pixels, FillRect raises rtl::EIntOverflow rather than the library's
  // drawing refusal.
  EXPECT_THROW(Empty.FillRect(Rect(0, 0, 1, 1), 0), rtl::EIntOverflow);
}

TEST(Rectangles, OutlinesListsAndInversion) {
  TDIB D;
  MakeGray(D, 5, 4);
  // The outline of the whole 5 x 4 image is 2·5 + 2·2 = 14 border pixels, and the inside keeps its
  // 255.
  D.DrawRect(Rect(0, 0, 4, 3), 0);
  EXPECT_EQ(Marked(D).size(), 14u);
  EXPECT_EQ(D.GetPixelValue(2, 1), 255);

  // The two items cover 2 x 2 + 1 = 5 pixels. The outline of a 2 x 2 box is all 4 of its pixels,
  // and the outline of a single pixel is that pixel, so both calls mark 5.
  TBlobList L;
  L.Add(0, 0, 1, 1);
  L.Add(3, 2, 3, 2);
  D.FillAll(255);
  D.FillRectList(L, 9);
  EXPECT_EQ(Marked(D).size(), 5u);
  D.FillAll(255);
  D.DrawRectList(L, 9);
  EXPECT_EQ(Marked(D).size(), 5u);

  // A list with an item outside draws nothing; a rectangle reaching past the image inverts nothing.
  D.FillAll(255);
  // This item reaches column 5 of a 5-wide image. The whole list is refused, and the empty result
  // shows that the two valid items were not drawn before the refusal.
  L.Add(2, 2, 5, 3);
  ExpectHalvenmoric([&] { D.DrawRectList(L, 9); }, "Drawing outside the image !");
  EXPECT_TRUE(Marked(D).empty());
  D.FillAll(10);
  // Bottom 4 is past the 4 rows and left -1 is before the first column; the fill of 10 stays
  // unchanged.
  ExpectHalvenmoric([&] { D.InvertRect(Rect(1, 1, 3, 4)); }, "Drawing outside the image !");
  ExpectHalvenmoric([&] { D.InvertRect(Rect(-1, 0, 2, 1)); }, "Drawing outside the image !");
  EXPECT_TRUE(Marked(D, 10).empty());

  D.FillAll(0);
  D.SetPixelValue(1, 1, 200);
  // The corners are swapped, giving columns 0..3 of rows 1..2. An 8-bit pixel v becomes 255 - v,
  // so 0 turns into 255 and 200 into 55, while column 4 and row 0 keep their 0.
  D.InvertRect(Rect(3, 2, 0, 1));
  EXPECT_EQ(Row(D, 1), (std::vector<int>{255, 55, 255, 255, 0}));
  EXPECT_EQ(Row(D, 2), (std::vector<int>{255, 255, 255, 255, 0}));
  EXPECT_EQ(Row(D, 0), (std::vector<int>(5, 0)));

  TDIB Mono;
  Mono.New(9, 1, pf1bit, 96, 96);
  Mono.SetPixelValue(2, 0, 1);
  // On the 1-bit image, each pixel from column 0 to column 8 flips: the one set to 1 at column 2
  // becomes 0, and all the others become 1.
  Mono.InvertLine(0, 0, 8, 0);
  EXPECT_EQ(Row(Mono, 0), (std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1, 1}));
}

TEST(RowWriters, OneAndEightBit) {
  TDIB Mono;
  Mono.New(12, 3, pf1bit, 96, 96);
  // Pixel 0 is the high bit of its byte. Pixels 6 and 7 are therefore the low two bits of byte 0
  // (0x03), and pixels 8 and 9 are the high two bits of byte 1 (0xC0).
  Mono.DrawHorzLine1Bit(6, 1, 9, 1);
  EXPECT_EQ(Mono.ScanLine(1)[0], 0x03);
  EXPECT_EQ(Mono.ScanLine(1)[1], 0xC0);
  // Clearing pixels 7..8 leaves pixel 6 (0x02) and pixel 9 (0x40).
  Mono.DrawHorzLine1Bit(7, 1, 8, 0);
  EXPECT_EQ(Mono.ScanLine(1)[0], 0x02);
  EXPECT_EQ(Mono.ScanLine(1)[1], 0x40);
  // Passed the value 5, the column's pixels read back as 1.
  Mono.DrawVertLine1Bit(11, 0, 2, 5);
  for (int Y = 0; Y < 3; ++Y) EXPECT_EQ(Mono.GetPixelValue(11, Y), 1);
  // With an end before its start, nothing is written.
  Mono.DrawHorzLine1Bit(5, 0, 4, 1);  // end before start
  EXPECT_EQ(Mono.ScanLine(0)[0], 0);
  // Row 3 is past the 3 rows; column 16 lies beyond the 12 pixels and also beyond the 16 bits of
  // the row's two used bytes.
  ExpectHalvenmoric([&] { Mono.DrawHorzLine1Bit(0, 3, 1, 1); }, "Drawing outside the image !");
  ExpectHalvenmoric([&] { Mono.DrawHorzLine1Bit(0, 0, 16, 1); }, "Drawing outside the image !");

  TDIB D;
  MakeGray(D, 4, 2, 0);
  // Only the low byte of the value is stored: 0x1FE is written as 0xFE into columns 1..2.
  D.DrawHorzLine8Bit(1, 1, 2, 0x1FE);
  EXPECT_EQ(Row(D, 1), (std::vector<int>{0, 0xFE, 0xFE, 0}));
  // Column 4 is one past the last column of the 4-wide image.
  ExpectHalvenmoric([&] { D.DrawHorzLine8Bit(2, 0, 4, 1); }, "Drawing outside the image !");
}

TEST(RowWriters, SpansOutsideThePixelsAreRefusedUntouched) {
  // Spans left of the image, into the row padding or on a missing row: nothing is written.
  const struct {
    int X1, Y1, X2;
  } Horz[] = {{-3, 0, -1}, {-8, 1, 2}, {-1, 2, 0}, {9, 0, 10}, {12, 1, 15}, {0, 3, 1}, {0, -1, 1}};
  for (const auto& C : Horz)
    for (int Value : {0, 1}) {
      TDIB Mono;
      Mono.New(10, 3, pf1bit, 96, 96);
      // Each row is first set to the opposite of Value, so any bit written by a refused call would
      // show as a change.
      for (int Y = 0; Y < 3; ++Y) Mono.DrawHorzLine1Bit(0, Y, 9, 1 - Value);
      // The range from the start of row 2 to the end of row 0's used bytes covers all three rows,
      // which lie in memory with the last row first. Spans such as 9..10 or 12..15 fall inside the
      // two bytes of a row but past its 10 pixels.
      const std::vector<uint8_t> Before(Mono.ScanLine(2), Mono.ScanLine(0) + Mono.UsedBytesPerLine());
      ExpectHalvenmoric([&] { Mono.DrawHorzLine1Bit(C.X1, C.Y1, C.X2, Value); }, "Drawing outside the image !");
      EXPECT_EQ(std::vector<uint8_t>(Mono.ScanLine(2), Mono.ScanLine(0) + Mono.UsedBytesPerLine()), Before)
          << C.X1 << "," << C.Y1 << "-" << C.X2;
    }
  const struct {
    int X1, Y1, Y2;
  } Vert[] = {{-3, 0, 1}, {-1, 0, 0}, {10, 0, 1}, {15, 0, 1}, {2, -1, 1}, {2, 1, 3}};
  // For the column writer, the cases put X left of the image or past its 10 columns, or put the
  // rows outside 0..2; bytes 0 and 1 of every row must stay zero.
  for (const auto& C : Vert) {
    TDIB Mono;
    Mono.New(10, 3, pf1bit, 96, 96);
    ExpectHalvenmoric([&] { Mono.DrawVertLine1Bit(C.X1, C.Y1, C.Y2, 1); }, "Drawing outside the image !");
    for (int Y = 0; Y < 3; ++Y) EXPECT_EQ(Mono.ScanLine(Y)[0] | Mono.ScanLine(Y)[1], 0) << C.X1 << "," << C.Y1;
  }
  TDIB Grey;
  MakeGray(Grey, 4, 2);
  // A span wholly left of the 8-bit image is refused and leaves every pixel at 255.
  ExpectHalvenmoric([&] { Grey.DrawHorzLine8Bit(-2, 0, -1, 0); }, "Drawing outside the image !");
  EXPECT_TRUE(Marked(Grey).empty());
}

// The 8-bit writer sets a byte a pixel: on any other format it refuses before a byte changes.
TEST(RowWriters, EightBitWriterRefusesOtherFormats) {
  // Every format except 8-bit is tried. X2 = 32 is the last of the 33 columns, so only the format
  // can cause the refusal.
  for (const TPixelFormat F : {pf1bit, pf4bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TDIB D;
    D.New(33, 1, F, 300, 300);
    ExpectHalvenmoric([&] { D.DrawHorzLine8Bit(0, 0, 32, 0xFF); }, "This operation requires 8 bit per pixel bitmap !");
    // A new image has every byte of a row zero, padding included, so counting zeros over
    // BytesPerLine shows that no byte was written.
    EXPECT_EQ(std::count(D.ScanLine(0), D.ScanLine(0) + D.BytesPerLine(), 0), int64_t(D.BytesPerLine())) << int(F);
  }
}

TEST(FloodFill, FourConnectedAndStopsOnItsOwnColour) {
  // A white region split by a black diagonal: the fill must not cross the diagonal gaps.
  TDIB D;
  MakeGray(D, 4, 4);
  // The black anti-diagonal (0,3), (1,2), (2,1), (3,0) leaves the lower-right white pixels
  // touching the fill only at corners, so a 4-connected fill from (0,0) must not reach them.
  for (int i = 0; i < 4; ++i) D.SetPixelValue(i, 3 - i, 0);
  D.FloodFill(Point(0, 0), 100);
  const std::vector<std::vector<int>> Want = {
      {100, 100, 100, 0}, {100, 100, 0, 255}, {100, 0, 255, 255}, {0, 255, 255, 255}};
  for (int Y = 0; Y < 4; ++Y) EXPECT_EQ(Row(D, Y), Want[size_t(Y)]);

  // Colours that store as the start value: the call ends and changes nothing.
  D.FloodFill(Point(0, 0), 100);
  // 255 + 256 stored in a byte is 255, which is the value already at (3, 3), so this fill also
  // changes nothing.
  D.FloodFill(Point(3, 3), 255 + 256);
  for (int Y = 0; Y < 4; ++Y) EXPECT_EQ(Row(D, Y), Want[size_t(Y)]);
  TDIB Mono;
  Mono.New(3, 3, pf1bit, 96, 96);
  // A new 1-bit image is all 0, so filling with 0 does nothing. Filling with 5 then sets all 9
  // pixels, which read back as 1.
  Mono.FloodFill(Point(1, 1), 0);
  Mono.FloodFill(Point(1, 1), 5);
  EXPECT_EQ(Row(Mono, 2), (std::vector<int>{1, 1, 1}));
  // Column 3 is one past the last column of the 3-wide image.
  ExpectHalvenmoric([&] { Mono.FloodFill(Point(3, 0), 0); }, "Drawing outside the image !");
}

TEST(Ellipses, ClippedAtTheEdgesAsTheMatchingQuarter) {
  // Centred on the corner of a small image, an ellipse leaves exactly the quarter that the
  // same ellipse shows in a large image.
  for (bool Fill : {false, true}) {
    TDIB Big, Small;
    MakeGray(Big, 30, 30);
    MakeGray(Small, 12, 9);
    if (Fill) {
      // The big ellipse is centred at (15, 15), well inside its image. The small one is centred on
      // the corner (0, 0), so only its lower-right quarter can be drawn.
      Big.FillEllipse(Point(15, 15), 11, 7, 0, 0);
      Small.FillEllipse(Point(0, 0), 11, 7, 0, 0);
    } else {
      Big.DrawEllipse(Point(15, 15), 11, 7, 0, 0);
      Small.DrawEllipse(Point(0, 0), 11, 7, 0, 0);
    }
    Pixels Quarter;
    // Marked lists the big image in row-major order, and a fixed shift keeps that order, so the
    // quarter can be compared directly with Marked(Small).
    for (auto [X, Y] : Marked(Big))
      if (X >= 15 && Y >= 15) Quarter.push_back({X - 15, Y - 15});
    EXPECT_EQ(Marked(Small), Quarter) << (Fill ? "fill" : "outline");
    EXPECT_FALSE(Quarter.empty());
  }
  TDIB D;
  MakeGray(D, 5, 5);
  // A filled circle of radius 2 at the centre covers the whole middle row 0..4 but leaves the
  // corner (0, 0) white.
  D.FillEllipse(Point(2, 2), 2, 2, 0, 0);
  EXPECT_EQ(Row(D, 2), (std::vector<int>(5, 0)));
  EXPECT_EQ(D.GetPixelValue(0, 0), 255);
  D.FillAll(255);
  D.FillEllipse(Point(2, 2), 0, 0, 0, 0);  // no radius: one angle, no pair beyond (0, 0)
  EXPECT_TRUE(Marked(D).empty());
}

TEST(Ellipses, AWindowOfTheImageShowsThatPartOfTheEllipse) {
  // Lines far past the image are walked only where they can reach it; the pixels drawn are
  // still those of the whole walk.
  TDIB Big;
  MakeGray(Big, 400, 300);
  // One large ellipse, drawn once, is the reference for every window.
  Big.DrawEllipse(Point(200, 150), 190, 120, 0.7, 0);
  const struct {
    int X0, Y0, W, H;
  } Windows[] = {{0, 100, 37, 23}, {5, 140, 30, 31}, {180, 20, 41, 19}, {330, 60, 70, 90}, {100, 250, 64, 50}};
  for (const auto& Win : Windows) {
    TDIB Small;
    MakeGray(Small, Win.W, Win.H);
    // Each small image is a window of size W x H with its origin at (X0, Y0) in the big one, so
    // the centre is shifted by (-X0, -Y0).
    Small.DrawEllipse(Point(200 - Win.X0, 150 - Win.Y0), 190, 120, 0.7, 0);
    Pixels Want;
    for (auto [X, Y] : Marked(Big))
      if (X >= Win.X0 && X < Win.X0 + Win.W && Y >= Win.Y0 && Y < Win.Y0 + Win.H) Want.push_back({X - Win.X0, Y - Win.Y0});
    EXPECT_EQ(Marked(Small), Want) << Win.X0 << "," << Win.Y0;
    EXPECT_FALSE(Want.empty());
  }
}

TEST(Ellipses, TinyStepsAndHugeRadiiEnd) {
  TDIB D;
  MakeGray(D, 20, 20);
  // A step of 1e-300 must finish and give the same outline as a step of 0.01.
  D.DrawEllipse(Point(10, 10), 6, 4, 1e-300, 0);
  const Pixels Fine = Marked(D);
  D.FillAll(255);
  D.DrawEllipse(Point(10, 10), 6, 4, 0.01, 0);
  EXPECT_EQ(Marked(D), Fine);
  D.FillAll(255);
  D.FillEllipse(Point(10, 10), 6, 4, 1e-300, 0);
  // The 13 x 9 bounding box holds 117 pixels; the expected count is that box less 16 pixels left
  // white at its corners, which is 101.
  EXPECT_EQ(Marked(D).size(), 13u * 9u - 4u * 2u - 4u * 2u) << "a filled 13x9 ellipse";
  TPointList L;
  // With a step of 1e-300, the list holds more than 360 points but no more than 4·2^20 + 1, so the
  // number of steps is bounded.
  D.FindPixelInEllipse(Point(10, 10), 6, 4, L, 1e-300);
  EXPECT_LE(L.Count(), (4 << 20) + 1);
  EXPECT_GT(L.Count(), 360);
  // A circle a hundred million pixels wide passes through the image as a straight column.
  D.FillAll(255);
  // The circle's leftmost point is x = 5. Over the 20 rows near y = 10, the curve stays in column
  // 5 and marks exactly one pixel per row.
  D.DrawEllipse(Point(100000005, 10), 100000000, 100000000, 0, 0);
  EXPECT_EQ(Marked(D).size(), 20u);
  for (int Y = 0; Y < 20; ++Y) EXPECT_EQ(D.GetPixelValue(5, Y), 0) << Y;
  D.FillAll(255);
  // The top of the circle is at y = 5, so rows 5..19 are filled completely: 15 rows of 20 pixels.
  D.FillEllipse(Point(10, 100000005), 100000000, 100000000, 0, 0);
  EXPECT_EQ(Marked(D).size(), 15u * 20u);
}

TEST(Ellipses, FindPixelInEllipse) {
  TDIB D;
  TPointList L;
  // A step of 0 gives one point per whole degree.
  D.FindPixelInEllipse(Point(10, 20), 5, 3, L, 0);
  ASSERT_EQ(L.Count(), 360);  // 0 to 359 degrees; 360 is past 6.283
  // Point i is taken at i degrees: 0 gives (cx + 5, cy), 90 gives (cx, cy + 3) with y growing
  // downward, and 180 gives (cx - 5, cy).
  EXPECT_EQ(L.getAsTPoint(0), Point(15, 20));
  EXPECT_EQ(L.getAsTPoint(90), Point(10, 23));
  EXPECT_EQ(L.getAsTPoint(180), Point(5, 20));
}

TEST(Blobs, DrawBlob) {
  TDIB D;
  MakeGray(D, 4, 4);
  TBlobItem B;
  // A blob with no points is refused.
  ExpectHalvenmoric([&] { D.DrawBlob(B, 0); }, "No point in the blob list to draw!");
  B.Points.Add(1, 2, false);
  B.Points.Add(3, 3, false);
  D.DrawBlob(B, 0);
  EXPECT_EQ(Marked(D), (Pixels{{1, 2}, {3, 3}}));
  // (4, 0) is past the last column of the 4-wide image. The whole blob is refused, and (1, 2)
  // keeps the 0 from the earlier draw instead of taking 7.
  B.Points.Add(4, 0, false);
  ExpectHalvenmoric([&] { D.DrawBlob(B, 7); }, "Drawing outside the image !");
  EXPECT_EQ(D.GetPixelValue(1, 2), 0);
}

TEST(Histo, BarsPerRowAndColumnAndTheSizeChecks) {
  using namespace platform;
  TDIB D;
  MakeGray(D, 3, 2, 7);
  // Copies the int32 values into a movable global block and unlocks it again, so each block starts
  // with a lock count of zero.
  auto Block = [](std::vector<int32_t> V) {
    const HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE, V.size() * 4);
    std::memcpy(GlobalLock(H), V.data(), V.size() * 4);
    GlobalUnlock(H);
    return H;
  };
  // H has one entry per row (2) and V one per column (3); Wrong has 3 entries, which does not
  // match the height.
  const HGLOBAL H = Block({2, 0}), V = Block({0, 0, 1}), Wrong = Block({1, 1, 1});
  // The picture ends up white with bars in 0. H[0] = 2 and V[2] = 1 together cover row 0, while
  // the zero entries leave row 1 white.
  D.DrawHisto(H, V);
  EXPECT_EQ(Row(D, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Row(D, 1), (std::vector<int>{255, 255, 255}));
  // A refused block leaves the picture as it was.
  D.FillAll(7);
  ExpectHalvenmoric([&] { D.DrawHisto(Wrong, V); }, "Hist size different than Height !");
  ExpectHalvenmoric([&] { D.DrawHisto(H, H); }, "Hist size different than Width !");
  // With no blocks at all, the height check is the one that reports.
  ExpectHalvenmoric([&] { D.DrawHisto(0, 0); }, "Hist size different than Height !");
  EXPECT_EQ(Row(D, 0), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(Row(D, 1), (std::vector<int>{7, 7, 7}));
  // The refused calls left their blocks unlocked.
  EXPECT_EQ(GlobalLockCount(H), 0);
  EXPECT_EQ(GlobalLockCount(Wrong), 0);
  // Bars longer than the image stop at its edge.
  const HGLOBAL Long = Block({99, 99});
  D.DrawHisto(Long, V);
  EXPECT_EQ(Marked(D).size(), 6u);
  for (HGLOBAL B : {H, V, Wrong, Long}) GlobalFree(B);
}
