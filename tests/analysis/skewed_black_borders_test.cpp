#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/border_pages.h"
#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/expect_message.h"

using borders::Framed;

namespace {

struct TCorners {
  TPoint P1, P2, P3, P4;
};

TCorners Corners(const TDIB& D, double WhitePercent, double MaxAngle, const TRect& R) {
  TCorners C;
  D.FindBlackBorderPoints(WhitePercent, MaxAngle, R, C.P1, C.P2, C.P3, C.P4);
  return C;
}

double AsinDegrees(double F) { return std::asin(F) * 180 / std::numbers::pi; }

// A 100 x 60 page whose top band deepens to the right: rows 0 .. 5 + x div 20 are black, so
// that row 6 is black from column 20 on and its right half is the darker.
std::unique_ptr<TDIB> TiltedTop(TPixelFormat F) {
  auto D = lines::White(100, 60, F);
  for (int32_t x = 0; x < 100; ++x) lines::Fill(*D, x, 0, x, 5 + x / 20);
  return D;
}

}  // namespace

TEST(SkewedBlackBorders, EquallyDarkHalvesCastNoFan) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = Framed(40, 30, F, TRect{3, 4, 34, 27});
    // The working rectangle is the inside grown by a pixel, all in the border.
    const TCorners C = Corners(*D, 10, 10, TRect{3, 4, 34, 27});
    EXPECT_EQ(C.P1, Point(2, 3));
    EXPECT_EQ(C.P2, Point(35, 3));
    EXPECT_EQ(C.P3, Point(35, 28));
    EXPECT_EQ(C.P4, Point(2, 28));
    double H = 1, V = 1;
    EXPECT_EQ(D->DetectSkewUsingBlackBorders(10, 10, H, V), 0);
    EXPECT_EQ(H, 0);
    EXPECT_EQ(V, 0);
  }
  auto D = borders::FramedWithInk(40, 30, pf8bit, TRect{3, 4, 34, 27});
  for (TAggressivity A : {aLow, aMedium, aHigh}) EXPECT_EQ(D->FindSkewedBlackBorder(10, A), (TRect{2, 3, 35, 28}));
  EXPECT_EQ(D->FindSkewBlackBorderTop8bit(10, TRect{3, 4, 34, 27}, 10), 0);
}

// Mended: the darker half of the edge row lies over the thicker band, and the fans aim at it:
// only the corner on that side moves.
TEST(SkewedBlackBorders, DarkerRightHalfMovesOnlyTheRightCorner) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = TiltedTop(F);
    const TCorners C = Corners(*D, 10, 10, TRect{0, 7, 99, 59});
    EXPECT_EQ(C.P1.Y, 6);
    EXPECT_GT(C.P2.Y, 7);
    EXPECT_LE(C.P2.Y, 10);
  }
  auto D = TiltedTop(pf8bit);
  const TCorners C = Corners(*D, 10, 10, TRect{0, 7, 99, 59});
  const double Tilt = D->FindSkewBlackBorderTop8bit(10, TRect{0, 7, 99, 59}, 10);
  EXPECT_LT(Tilt, 0);
  EXPECT_NEAR(Tilt, AsinDegrees(double(6 - C.P2.Y) / 99), 1e-9);
}

TEST(SkewedBlackBorders, OtherFormatsAndFindSkewedBlackBorderOutside8Bit) {
  auto D = Framed(20, 10, pf4bit, TRect{3, 3, 15, 7});
  EXPECT_EQ(MessageOf([&] { Corners(*D, 10, 10, TRect{3, 3, 15, 7}); }), msgBitDepthUnsupported);
  double H, V;
  EXPECT_EQ(MessageOf([&] { D->DetectSkewUsingBlackBorders(10, 10, H, V); }), msgBitDepthUnsupported);
  for (TPixelFormat F : {pf1bit, pf24bit}) {
    auto T = TiltedTop(F);
    EXPECT_EQ(T->FindSkewedBlackBorder(10, aHigh), T->FindBlackBorder(10, 0));
  }
}

// Mended: the fans' far ends stay in the image on wide short and tall narrow pages, a side
// without extent has angle 0, and F beyond 1 is held at 90 degrees.
TEST(SkewedBlackBorders, FansStayInsideTheImage) {
  auto Wide = lines::White(200, 6, pf8bit);
  lines::Fill(*Wide, 0, 0, 99, 2);
  const TCorners C = Corners(*Wide, 50, 45, TRect{0, 1, 199, 4});
  for (const TPoint& P : {C.P1, C.P2, C.P3, C.P4}) {
    EXPECT_GE(P.X, 0);
    EXPECT_LT(P.X, 200);
    EXPECT_GE(P.Y, 0);
    EXPECT_LT(P.Y, 6);
  }
  auto Tall = lines::White(6, 200, pf8bit);
  lines::Fill(*Tall, 0, 0, 2, 99);
  EXPECT_NO_THROW(Corners(*Tall, 50, 45, TRect{1, 0, 4, 199}));
  const double Left = Tall->FindSkewBlackBorderLeft8bit(50, TRect{1, 0, 4, 199}, 45);
  EXPECT_GE(Left, -90);
  EXPECT_LE(Left, 90);
  auto Dot = lines::White(1, 1, pf8bit);
  EXPECT_EQ(Dot->FindSkewBlackBorderTop8bit(10, TRect{0, 0, 0, 0}, 10), 0);
  EXPECT_EQ(Dot->FindSkewBlackBorderLeft8bit(10, TRect{0, 0, 0, 0}, 10), 0);
  // A border that fills the image gives an inverted rectangle: no fan, no angle.
  auto Black = Framed(10, 8, pf8bit, TRect{0, 0, -1, -1});
  double H, V;
  EXPECT_EQ(Black->DetectSkewUsingBlackBorders(10, 10, H, V), 0);
}

// The side tilts read bytes: other formats are refused.
TEST(SkewedBlackBorders, SideTiltsNeedAnEightBitImage) {
  auto D = lines::White(20, 10, pf1bit);
  EXPECT_FALSE(MessageOf([&] { D->FindSkewBlackBorderLeft8bit(10, TRect{}, 10); }).empty());
}

// Mended: on a tilted border the darker half of the edge line is where the band is thicker, and
// the fans aim there; aimed at the thin end they left the band at once and every angle read 0.
TEST(SkewedBlackBorders, TurnedSheetsGiveTheirAngle) {
  for (double Degrees : {1.5, -1.5, 2.0, -2.0, 3.0, -3.0}) {
    SCOPED_TRACE(Degrees);
    auto D = borders::TurnedSheet(400, 500, pf1bit, 30, Degrees);
    double H = 0, V = 0;
    EXPECT_NEAR(D->DetectSkewUsingBlackBorders(10, 5, H, V), Degrees, 0.5);
    EXPECT_GT(H * Degrees, 0);
    EXPECT_GT(V * Degrees, 0);
  }
  // A grey scan with noise, the side tilts of 8-bit images and the border rectangle on it.
  for (double Degrees : {2.0, -2.0}) {
    SCOPED_TRACE(Degrees);
    auto D = borders::TurnedSheet(400, 500, pf8bit, 30, Degrees, 30, 220, 8);
    double H = 0, V = 0;
    EXPECT_NEAR(D->DetectSkewUsingBlackBorders(10, 5, H, V), Degrees, 0.5);
    const TRect R = D->FindBlackBorder(10, 0);
    EXPECT_NEAR(D->FindSkewBlackBorderTop8bit(10, R, 5), Degrees, 0.5);
    EXPECT_NEAR(D->FindSkewBlackBorderBottom8bit(10, R, 5), Degrees, 0.5);
    EXPECT_NEAR(D->FindSkewBlackBorderLeft8bit(10, R, 5), Degrees, 0.5);
    EXPECT_NEAR(D->FindSkewBlackBorderRight8bit(10, R, 5), Degrees, 0.5);
  }
}

TEST(SkewedBlackBorders, CornerSetsAndTheSignRule) {
  // Corners P1 (10, 20), P2 (200, 15), P3 (205, 300), P4 (13, 307); odd sums truncate.
  const TPoint P1 = Point(10, 20), P2 = Point(200, 15), P3 = Point(205, 300), P4 = Point(13, 307);
  const struct {
    TAggressivity A;
    TRect Expected;
  } Corners[] = {
      {aLow, TRect{10, 15, 205, 307}},
      {aMedium, TRect{11, 17, 202, 303}},
      {aHigh, TRect{13, 20, 200, 300}},
      {TAggressivity(3), TRect{11, 17, 202, 303}},  // any other value is the mean
  };
  for (const auto& C : Corners) EXPECT_EQ(SkewedBorderFromCorners(P1, P2, P3, P4, C.A), C.Expected) << int(C.A);
  const struct {
    double H, V, Expected;
  } Skews[] = {
      {0.5, -0.3, 0}, {-0.5, 0.3, 0}, {0.5, 0.3, 0.4}, {-0.5, -0.3, -0.4}, {0, 0.3, 0.15}, {-0.2, 0, -0.1},
  };
  for (const auto& S : Skews) EXPECT_DOUBLE_EQ(CombinedBorderSkew(S.H, S.V), S.Expected) << S.H << " " << S.V;
  // The border rectangle of a turned grey scan takes its corners as Aggressivity says.
  auto D = borders::TurnedSheet(400, 500, pf8bit, 30, 2, 30, 220, 8);
  TPoint Q1, Q2, Q3, Q4;
  D->FindBlackBorderPoints(10, 10, D->FindBlackBorder(10, 0), Q1, Q2, Q3, Q4);
  for (TAggressivity A : {aLow, aMedium, aHigh})
    EXPECT_EQ(D->FindSkewedBlackBorder(10, A), SkewedBorderFromCorners(Q1, Q2, Q3, Q4, A)) << int(A);
  EXPECT_NE(D->FindSkewedBlackBorder(10, aLow), D->FindSkewedBlackBorder(10, aHigh));
}
