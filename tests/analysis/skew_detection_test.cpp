#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

#include "analysis/skew_detection_reference.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TPage {
  int W = 1000;
  int H = 600;
  double Degrees = 0;  // positive: the lines descend to the right
  int Frame = 0;       // width of a black frame round the page
  bool MarginsOnly = false;  // text only in the outer sixth of each side
};

// A made page of text-like lines turned by P.Degrees about the top-left corner: every 24 rows a
// line 3 rows high of 4-pixel marks at a 6-pixel pitch, five in eight of them inked by a fixed
// hash; dark ink on light paper in the given format.
void MakePage(TDIB& D, TPixelFormat Format, const TPage& P) {
  D.New(P.W, P.H, Format, 150, 150);
  const double C = std::cos(P.Degrees * Pi / 180), S = std::sin(P.Degrees * Pi / 180);
  const int32_t Ink = Format == pf1bit ? 0 : Format == pf8bit ? 30 : (20 | 20 << 8 | 90 << 16);
  const int32_t Paper = Format == pf1bit ? 1 : Format == pf8bit ? 230 : (250 | 240 << 8 | 200 << 16);
  for (int Y = 0; Y < P.H; ++Y)
    for (int X = 0; X < P.W; ++X) {
      const double U = X * C + Y * S, V = Y * C - X * S;
      uint32_t Hash = uint32_t(std::floor(V / 24)) * 2654435761u ^ uint32_t(std::floor(U / 6)) * 40503u;
      Hash ^= Hash >> 13;
      Hash *= 0x5bd1e995u;
      Hash ^= Hash >> 15;
      bool Dark = U >= 40 && U <= P.W - 40 && V >= 30 && V <= P.H - 30 && std::fmod(V, 24) < 3 &&
                  std::fmod(U, 6) < 4 && Hash % 8 < 5;
      if (P.MarginsOnly && X > P.W / 6 && X < P.W - P.W / 6 && Y > P.H / 6 && Y < P.H - P.H / 6)
        Dark = false;
      const bool Frame = X < P.Frame || Y < P.Frame || X >= P.W - P.Frame || Y >= P.H - P.Frame;
      D.SetPixelValue(X, Y, Frame ? 0 : Dark ? Ink : Paper);
    }
}

// How close the search comes on such a page: the drops are whole rows, the segments of a
// stepped line whole pixels, and the first pass a 0.25 degree grid that the refinements search
// around, so a turn of a few degrees is met to within that grid.
constexpr double Accuracy = 0.25;

}  // namespace

TEST(SkewDetection, SumSquaredDeviationsTruncatesTheMean) {
  const int32_t A[] = {1, 2, 4};  // mean 7 div 3 = 2: 1 + 0 + 4
  EXPECT_EQ(SumSquaredDeviations(A, 3), 5);
  const int32_t B[] = {-3, 0};  // mean -3 div 2 = -1 (towards zero): 4 + 1
  EXPECT_EQ(SumSquaredDeviations(B, 2), 5);
  const int32_t C[] = {7};
  EXPECT_EQ(SumSquaredDeviations(C, 1), 0);
  // No values: an empty sum, not a mean divided by zero.
  EXPECT_EQ(SumSquaredDeviations(C, 0), 0);
  EXPECT_EQ(SumSquaredDeviations(nullptr, 0), 0);
  EXPECT_EQ(SumSquaredDeviations(C, -1), 0);
  // The ends of the range: the largest sum that fits is exact, a larger one stops at the top.
  const int32_t Ends[] = {INT32_MIN, INT32_MAX};  // mean 0: 2^62 + (2^31 - 1)^2
  EXPECT_EQ(SumSquaredDeviations(Ends, 2), INT64_C(9223372032559808513));
  const int32_t Beyond[] = {INT32_MAX, INT32_MIN, INT32_MAX, 0};
  EXPECT_EQ(SumSquaredDeviations(Beyond, 4), INT64_MAX);
  const int32_t Lows[] = {INT32_MIN, INT32_MIN, INT32_MAX};
  EXPECT_EQ(SumSquaredDeviations(Lows, 3), INT64_MAX);
}

// Lines descending to the right give a negative angle, to the left a positive one, in every
// format; the five passes bring it to within a row of drop. Deskewing then leaves level lines.
TEST(SkewDetection, RecoversATurnedPageInEachFormat) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    for (double Degrees : {2.0, -3.0, 0.7, -1.5}) {
      SCOPED_TRACE(testing::Message() << Format << " " << Degrees);
      TDIB D;
      TPage P;
      P.Degrees = Degrees;
      MakePage(D, Format, P);
      const double A = D.DetectSkew(5, 0, 0, 0);
      EXPECT_NEAR(A, -Degrees, Accuracy);
      EXPECT_DOUBLE_EQ(D.AutoDeskew(5, 0, 0, 0, -1, true), A);
      EXPECT_NEAR(D.DetectSkew(5, 0, 0, 0), 0.0, Accuracy);
    }
  }
}

TEST(SkewDetection, LevelLinesAndBlankPagesGiveZero) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    TDIB D;
    MakePage(D, Format, TPage{});
    EXPECT_EQ(D.DetectSkew(5, 0, 0, 0), 0.0);
    D.New(300, 200, Format, 150, 150);
    D.BlankAll();
    EXPECT_EQ(D.DetectSkew(5, 0, 0, 0), 0.0);
    EXPECT_EQ(D.AutoDeskew(5, 0, 0, 0, -1, true), 0.0);
  }
  TDIB Other;
  Other.New(50, 50, pf4bit, 150, 150);
  EXPECT_EQ(Other.DetectSkew(5, 0, 0, 0), 0.0);
}

TEST(SkewDetection, SearchArguments) {
  TDIB D;
  TPage P;
  P.Degrees = 2;
  MakePage(D, pf8bit, P);
  // A negative MaxAngle searches the same range; a single pass lands near its own resolution.
  EXPECT_NEAR(D.DetectSkew(-5, 0, 0, 0), -2.0, Accuracy);
  EXPECT_NEAR(D.DetectSkew(5, 0.5, 0, 0), -2.0, 0.5);
  // A range below the skew: the refinements reach past it by at most their own widths.
  const double Narrow = D.DetectSkew(1, 0, 0, 0);
  EXPECT_LT(Narrow, -0.9);
  EXPECT_GE(Narrow, -1.0 - 0.25 - 0.1 - 0.01 - 0.001);
  // Any step; a step longer than the area leaves no line and gives 0.
  EXPECT_NEAR(D.DetectSkew(5, 0, 1, 0), -2.0, Accuracy);
  EXPECT_EQ(D.DetectSkew(5, 0, 600, 0), 0.0);
}

// Text only in the margins: the whole image shows the skew, a centre area cut by pixels or by
// per cent is blank.
TEST(SkewDetection, SkipEdgePixelSelectsTheArea) {
  TDIB D;
  TPage P;
  P.H = 630;
  P.Degrees = 2;
  P.MarginsOnly = true;
  MakePage(D, pf8bit, P);
  EXPECT_LT(D.DetectSkew(5, 0, 0, 0), -1.5);
  EXPECT_EQ(D.DetectSkew(5, 0, 0, 170), 0.0);   // X0 = Y0 = 170
  EXPECT_EQ(D.DetectSkew(5, 0, 0, 5000), 0.0);  // a third of each side: 333, 210
  EXPECT_EQ(D.DetectSkew(5, 0, 0, -20), 0.0);   // 200, 126
  EXPECT_LT(D.DetectSkew(5, 0, 0, -1), -1.5);   // 10, 6: the margins stay in
}

// A black frame: its level edges outweigh the text over the whole image, while -50 measures
// inside it, in each format.
TEST(SkewDetection, ContentBoxInsideADarkFrame) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(Format);
    TDIB D;
    TPage P;
    P.Degrees = -1.5;
    P.Frame = 25;
    MakePage(D, Format, P);
    EXPECT_NEAR(D.DetectSkew(5, 0, 0, -50), 1.5, Accuracy);
    EXPECT_EQ(D.DetectSkew(5, 0, 0, 0), 0.0);
  }
}

// MaxAngle 0 divides 0 by 0 under the guard; the caller's floating-point setting survives.
TEST(SkewDetection, ZeroMaxAngleIsAnInvalidOperation) {
  TDIB D;
  TPage P;
  P.Degrees = 1;
  MakePage(D, pf8bit, P);
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_THROW(D.DetectSkew(0, 0, 0, 0), rtl::EInvalidOp);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
  TDIB Empty;
  EXPECT_THROW(Empty.DetectSkew(5, 0, 0, 0), EHalvenmoricException);
}

// Turned lines with random specks and levels at odd sizes, areas that start inside a byte, every
// format and the arguments that shape the search: the working form equals the reference.
TEST(SkewDetection, EqualsTheReferenceForm) {
  struct Shape {
    int W, H;
    double Degrees;
  };
  const Shape Shapes[] = {{33, 70, 2},     {65, 41, -4},   {131, 97, 1.3}, {203, 150, -0.6},
                          {257, 64, 3},    {1, 40, 0},     {7, 90, 5},     {31, 50, -8},
                          {64, 130, 2.5},  {129, 20, -1}};
  uint32_t Seed = 99;
  auto Next = [&Seed] { return (Seed = Seed * 1103515245u + 12345u) >> 8; };
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit})
    for (const Shape& S : Shapes) {
      TDIB D;
      TPage P;
      P.W = S.W;
      P.H = S.H;
      P.Degrees = S.Degrees;
      MakePage(D, Format, P);
      for (int K = 0; K < S.W * S.H / 6; ++K) {
        const int32_t X = int32_t(Next() % uint32_t(S.W)), Y = int32_t(Next() % uint32_t(S.H));
        D.SetPixelValue(X, Y, int32_t(Next() & (Format == pf1bit ? 1 : Format == pf8bit ? 255 : 0xFFFFFF)));
      }
      if (Format == pf1bit && S.W % 2 == 1) {  // ink on raw 1 bits
        D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
        D.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
      }
      // Steps that leave some rows without a line of their own, and one longer than the area;
      // 90 degrees reaches drops wider than the area, whose segments are empty.
      for (int32_t Skip : {0, 3, -7, -50})
        for (int32_t Step : {0, 1, 3, 7, 1000, 2147483647})
          for (double Max : {5.0, -3.0, 12.0, 90.0})
            for (double Accuracy : {0.0, 0.5}) {
              SCOPED_TRACE(testing::Message() << Format << " " << S.W << "x" << S.H << " skip " << Skip << " step "
                                              << Step << " max " << Max << " accuracy " << Accuracy);
              ASSERT_EQ(D.DetectSkew(Max, Accuracy, Step, Skip),
                        skew_reference::DetectSkew(D, Max, Accuracy, Step, Skip));
            }
    }
}
