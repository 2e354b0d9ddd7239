/*
 * Checks the simulated scan steps: rotation into margins of a fill value, the direction of
 * turning, a blur that keeps the total, a JPEG round trip, and the pixel format and resolution
 * Scan takes from Conditions.
 */
#include "scan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/dibunit.h"

namespace cheques {
namespace {

TEST(Scan, RotationByZeroCopiesIntoTheMargins) {
  Page Pg(4, 3, 100, {1, 1, 1});
  Pg.G.At(1, 2) = 0.25f;
  const int Margin[4] = {2, 1, 0, 3};
  const Page Out = Rotate(Pg, 0, Margin, 0.1f);
  ASSERT_EQ(Out.W(), 6);
  ASSERT_EQ(Out.H(), 7);
  // Margins read left, top, right, bottom: the page grows to 4 + 2 + 0 by 3 + 1 + 3, and pixel (1,
  // 2) moves to (3, 3).
  EXPECT_NEAR(Out.G.At(3, 3), 0.25f, 1e-6);
  EXPECT_NEAR(Out.R.At(3, 3), 1.0f, 1e-6);
  EXPECT_NEAR(Out.G.At(0, 0), 0.1f, 1e-6);
  EXPECT_NEAR(Out.G.At(5, 6), 0.1f, 1e-6);
}

TEST(Scan, RotationTurnsCounterClockwise) {
  // A dark dot right of the centre moves up when the page turns counter-clockwise.
  Page Pg(101, 101, 100, {1, 1, 1});
  for (Plane* P : {&Pg.R, &Pg.G, &Pg.B}) P->At(90, 50) = 0;
  const int Margin[4] = {0, 0, 0, 0};
  const Page Out = Rotate(Pg, 90, Margin, 1);
  // The dot, 40 pixels right of centre (50, 50), lands 40 pixels above it after a quarter turn.
  EXPECT_LT(Out.G.At(50, 10), 0.1f);
}

TEST(Scan, BlurKeepsFlatAreasAndTheTotal) {
  Plane P(30, 30, 0.5f);
  P.At(15, 15) = 1.5f;
  GaussianBlur(P, 1.0);
  double Sum = 0;
  for (float v : P.V) Sum += v;
  // The blur spreads the peak's extra 1.0 without losing any of it.
  EXPECT_NEAR(Sum, 30 * 30 * 0.5 + 1.0, 1e-3);
  EXPECT_NEAR(P.At(2, 2), 0.5f, 1e-6);
  EXPECT_LT(P.At(15, 15), 0.7f);
}

TEST(Scan, JpegRoundTripKeepsTheSizeAndRoughlyTheValues) {
  Samples S;
  S.W = 40;
  S.H = 24;
  S.Channels = 3;
  for (int y = 0; y < S.H; ++y)
    for (int x = 0; x < S.W; ++x)
      for (int k = 0; k < 3; ++k) S.V.push_back(uint8_t(x < 20 ? 40 : 220));
  const Samples J = JpegRoundTrip(S, 75);
  ASSERT_EQ(J.V.size(), S.V.size());
  // Indices 15 and 105 are the first channel of pixels (5, 0) and (35, 0), one in each flat half.
  EXPECT_NEAR(J.V[3 * 5], 40, 12);
  EXPECT_NEAR(J.V[3 * 35], 220, 12);
}

TEST(Scan, FormatsFollowTheConditions) {
  Page Pg(10, 6, 200, {1, 1, 1});
  for (int x = 0; x < 5; ++x)
    for (Plane* P : {&Pg.R, &Pg.G, &Pg.B}) P->At(x, 2) = 0;
  Conditions C;
  C.Dpi = 200;
  for (Format F : {Format::Colour, Format::Grey, Format::Bitonal}) {
    C.Pixels = F;
    Rng R(1);
    const auto D = Scan(Pg, C, R);
    EXPECT_EQ(D->PixelFormat(), F == Format::Colour ? pf24bit : F == Format::Grey ? pf8bit : pf1bit);
    EXPECT_EQ(D->XResolution(), 200);
    // Row 2 is black in columns 0 to 4 and white beyond, in every format.
    EXPECT_EQ(D->GetPixelGray(2, 2, gcWeighed), 0);
    EXPECT_GE(D->GetPixelGray(7, 2, gcWeighed), 254);
  }
}

}  // namespace
}  // namespace cheques
