/*
 * Tests the image resampling routines: the one-dimensional helpers, affine and quadratic warps
 * under nearest, bilinear and cubic interpolation, fitting warp polynomials to control points, and
 * the refusals for bad counts and formats. Most tests build a small pattern or gray image through
 * the fixtures and warp it with coefficients whose effect can be worked out by hand. They then
 * compare raw pixels or single values against the source or the background. Affine takes the x
 * offset and its u and v factors, then the same three for y, then the interpolation and the
 * background, so (0, 1, 0, 0, 0, 1) is the identity.
 */
#include "restoration/warps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "image/messages.h"
#include "image/pattern_images.h"
#include "restoration/messages.h"
#include "restoration_fixtures.h"

namespace {

// Background value that a warp writes where the source position, or a neighbour its interpolation
// needs, lies outside the source.
constexpr int32_t Bg = 77;

TEST(Warps, OneDimensionalInterpolation) {
  // A constant sequence interpolates to that constant at any t, including t outside 0 to 1.
  for (double t : {0.0, 0.3, 1.0, -0.5}) EXPECT_DOUBLE_EQ(CubicInterpolate(9, 9, 9, 9, t), 9);
  // At t = 0 the result is the second sample and at t = 1 the third, so the curve passes through
  // the two middle points, 2 and 4 here.
  EXPECT_DOUBLE_EQ(CubicInterpolate(1, 2, 4, 8, 0), 2);
  EXPECT_DOUBLE_EQ(CubicInterpolate(1, 2, 4, 8, 1), 4);
  // 10 + 0.25 x (20 - 10) = 12.5.
  EXPECT_DOUBLE_EQ(Lerp(10, 20, 0.25), 12.5);
  double Points[8] = {};
  // Point k is stored as the pair at offsets 2k and 2k + 1: point 2 fills slots 4 and 5, point 3
  // fills slots 6 and 7, and the other slots stay zero.
  SetControlPoint(Points, 2, Point(5, 6));
  SetControlPoint(Points, 3, Point(7, 8));
  EXPECT_EQ(std::vector<double>(Points, Points + 8), (std::vector<double>{0, 0, 0, 0, 5, 6, 7, 8}));
}

TEST(Warps, IdentityCopiesWhereEachInterpolationHasItsNeighbours) {
  const auto Src = fixtures::PatternImage(7, 6);
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    const auto S = fixtures::PatternImage(7, 6, F);
    EXPECT_EQ(RawPixels(*S->Affine(0, 1, 0, 0, 0, 1, ipNearest, 0)), RawPixels(*S)) << F;
    // Quadratic coefficients follow the terms 1, u, v, u squared, uv, v squared (as PointsOf
    // builds them), so x = u and y = v is the identity.
    const double xa[6] = {0, 1, 0, 0, 0, 0}, ya[6] = {0, 0, 1, 0, 0, 0};
    EXPECT_EQ(RawPixels(*S->Quadratic(xa, ya, ipNearest, 0)), RawPixels(*S)) << F;
  }
  const auto Bil = Src->Affine(0, 1, 0, 0, 0, 1, ipBilinear, Bg);
  const auto Cub = Src->Affine(0, 1, 0, 0, 0, 1, ipCubic, Bg);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t P = Src->GetPixelValue(x, y);
      // Bilinear needs the right and lower neighbours, so on a 7 x 6 image column 6 and row 5 take
      // the background.
      EXPECT_EQ(Bil->GetPixelValue(x, y), x < 6 && y < 5 ? P : Bg) << x << "," << y;
      // Cubic needs one neighbour before and two after along each axis, so only columns 1 to 4 and
      // rows 1 to 3 keep their source value.
      EXPECT_EQ(Cub->GetPixelValue(x, y), x >= 1 && x < 5 && y >= 1 && y < 4 ? P : Bg) << x << "," << y;
    }
}

TEST(Warps, AffineUndoesAKnownAffine) {
  // A quarter turn (u, v) <- (W - 1 - v, u) and its inverse (u, v) <- (v, W - 1 - u).
  const auto Src = fixtures::PatternImage(6, 6, pf24bit);
  for (TInterpolation I : {ipNearest, ipBilinear}) {
    // Turned reads the source at (5 - v, u), so Turned(2, 0) is Src(5, 2).
    const auto Turned = Src->Affine(5, 0, -1, 0, 1, 0, ipNearest, Bg);
    EXPECT_EQ(Turned->GetPixelValue(2, 0), Src->GetPixelValue(5, 2));
    // Back reads Turned at (v, 5 - u), which undoes the turn; both maps land on whole pixels, so
    // bilinear has zero fractions.
    const auto Back = Turned->Affine(0, 0, 1, 5, -1, 0, I, Bg);
    // Bilinear needs a right and a lower neighbour: column 0 of Back reads row 5 of Turned.
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 1; x < 6; ++x) EXPECT_EQ(Back->GetPixelValue(x, y), Src->GetPixelValue(x, y)) << x << "," << y;
  }
  // A shift by (2, 1) undone; column 0 reads position -2 and takes the background (column 1
  // reads -1, which truncation of -0.5 brings to column 0).
  const auto Gray = fixtures::PatternImage(8, 5);
  // The first warp reads the source at (u + 2, v + 1) and the second reads back at (u - 2, v - 1).
  const auto Back = Gray->Affine(2, 1, 0, 1, 0, 1, ipNearest, Bg)->Affine(-2, 1, 0, -1, 0, 1, ipNearest, Bg);
  for (int32_t y = 0; y < 5; ++y) {
    EXPECT_EQ(Back->GetPixelValue(0, y), Bg);
    // Column 1 reads column 0 of the shifted image, which holds source column 2; row 0 reads row
    // -1, which truncation brings to row 0, which holds source row 1.
    EXPECT_EQ(Back->GetPixelValue(1, y), y == 0 ? Gray->GetPixelValue(2, 1) : Gray->GetPixelValue(2, y));
    // Row 0 is skipped for the remaining columns because it reads source row 1, not row 0.
    for (int32_t x = 2; x < 8 && y >= 1; ++x)
      EXPECT_EQ(Back->GetPixelValue(x, y), Gray->GetPixelValue(x, y)) << x << "," << y;
  }
}

TEST(Warps, NearestAndBilinearAtPositionsLeftOfTheImage) {
  const auto Src = Gray8({{100, 255, 0, 40}, {100, 255, 0, 40}});
  // xs = u - 1.2: Trunc(xs + 0.5) is 0 for u = 0 and 1.
  EXPECT_EQ(Rows8(*Src->Affine(-1.2, 1, 0, 0, 0, 1, ipNearest, Bg))[0], (std::vector<int>{100, 100, 255, 0}));
  // xs = u - 0.5 gives sx = 0 with fraction -0.5 at u = 0: 100 - 0.5 x 155 = 22.5.
  const auto Bil = Src->Affine(-0.5, 1, 0, 0, 0, 1, ipBilinear, Bg);
  // At u = 1, xs = 0.5 gives 177.5; at u = 2, 127.5; at u = 3, xs = 2.5 between 0 and 40 gives 20.
  // Halves round up, so 22.5 becomes 23.
  EXPECT_EQ(Rows8(*Bil)[0], (std::vector<int>{23, 178, 128, 20}));
}

TEST(Warps, BilinearExtrapolationIsClamped) {
  // Fraction -0.5 between 0 and 255 gives -127.5, between 255 and 0 gives 382.5.
  const auto Src = Gray8({{0, 255, 0}, {0, 255, 0}});
  // Values below 0 clamp to 0 and values above 255 clamp to 255: u = 0 gives 0 from -127.5, and u
  // = 1 and u = 2 both give 127.5, rounded to 128.
  EXPECT_EQ(Rows8(*Src->Affine(-0.5, 1, 0, 0, 0, 1, ipBilinear, Bg))[0], (std::vector<int>{0, 128, 128}));
  const auto Inv = Gray8({{255, 0, 0}, {255, 0, 0}});
  // u = 0 clamps 382.5 to 255, u = 1 gives 127.5, rounded to 128, and u = 2 lies between two
  // zeros.
  EXPECT_EQ(Rows8(*Inv->Affine(-0.5, 1, 0, 0, 0, 1, ipBilinear, Bg))[0], (std::vector<int>{255, 128, 0}));
  // One column: position -0.5 truncates to 0, which has no right neighbour.
  EXPECT_EQ(Rows8(*Gray8({{7}, {7}, {7}})->Affine(-0.5, 1, 0, 0, 0, 1, ipBilinear, Bg)), (std::vector<std::vector<int>>{{Bg}, {Bg}, {Bg}}));
}

TEST(Warps, InterpolationCombinesColourChannelsApart) {
  // The mean of a 2 x 2 block per channel; raw numbers would mix blue into red.
  const auto Src = Rgb24({{{255, 0, 0}, {0, 0, 1}, {0, 0, 0}}, {{255, 0, 0}, {0, 0, 1}, {0, 0, 0}}});
  // Half a pixel in each direction averages the top-left 2 x 2 block, each channel on its own.
  const auto R = Src->Affine(0.5, 1, 0, 0.5, 0, 1, ipBilinear, 0);
  EXPECT_EQ(R->GetPixelValue(0, 0), 128 + (1 << 16));  // red 127.5, blue 0.5, each rounded up
  auto S32 = std::make_unique<TDIB>();
  S32->New(4, 4, pf32bit, 200, 200);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) S32->SetPixelValue(x, y, int32_t(0xC0804020u));
  const auto C = S32->Affine(0.25, 1, 0, 0.75, 0, 1, ipCubic, 0);
  // Pixel (1, 1) reads the source at (1.25, 1.75), whose cubic neighbourhood of columns and rows 0
  // to 3 lies inside the image.
  EXPECT_EQ(uint32_t(C->GetPixelValue(1, 1)), 0xC0804020u);
}

TEST(Warps, InterpolationRefusesFormatsWithoutChannels) {
  // Bilinear and cubic are refused for 1-, 4- and 16-bit images.
  for (TPixelFormat F : {pf1bit, pf4bit, pf16bit})
    for (TInterpolation I : {ipBilinear, ipCubic}) {
      const auto S = fixtures::PatternImage(5, 5, F);
      ExpectHalvenmoric([&] { S->Affine(0, 1, 0, 0, 0, 1, I, 0); }, msgInterpolationFormat);
    }
  const auto S = fixtures::PatternImage(5, 5);
  // An interpolation value of 3 is refused as invalid.
  ExpectHalvenmoric([&] { S->Affine(0, 1, 0, 0, 0, 1, TInterpolation(3), 0); }, msgInvalidInterpolation);
  const double xa[6] = {0, 1, 0, 0, 0, 0}, ya[6] = {0, 0, 1, 0, 0, 0};
  // Quadratic accepts only nearest neighbour, even on an 8-bit image that Affine interpolates
  // bilinearly.
  ExpectHalvenmoric([&] { S->Quadratic(xa, ya, ipBilinear, 0); }, msgBadInterpolationQuadratic);
  // A default-constructed image has no pixels and is refused with msgNoImage.
  ExpectHalvenmoric([&] { TDIB().Affine(0, 1, 0, 0, 0, 1, ipNearest, 0); }, msgNoImage);
}

TEST(Warps, BilinearMeanOfABlock) {
  const auto Src = Gray8({{10, 20, 0}, {30, 41, 0}, {0, 0, 0}});
  // (10 + 20 + 30 + 41) / 4 = 25.25.
  EXPECT_EQ(Src->Affine(0.5, 1, 0, 0.5, 0, 1, ipBilinear, 0)->ScanLine(0)[0], 25);
}

// Control points (u, v, x, y) that a known polynomial maps.
std::vector<double> PointsOf(const double* xa, const double* ya, const std::vector<std::pair<int, int>>& Dest) {
  std::vector<double> P;
  // Each destination (u, v) is put through both polynomials over the terms 1, u, v, u squared, uv,
  // v squared, and appended as the four doubles u, v, x, y.
  for (auto [u, v] : Dest) {
    const double T[6] = {1.0, double(u), double(v), double(u) * u, double(u) * v, double(v) * v};
    double x = 0, y = 0;
    for (int k = 0; k < 6; ++k) {
      x += xa[k] * T[k];
      y += ya[k] * T[k];
    }
    P.insert(P.end(), {double(u), double(v), x, y});
  }
  return P;
}

TEST(Warps, QuadraticWarpFittedToControlPoints) {
  const double xa[6] = {0.25, 1, 0.02, 0.001, 0, 0}, ya[6] = {-0.2, 0, 1, 0, 0.0005, 0.0002};
  std::vector<std::pair<int, int>> Dest;
  // Twelve points on a grid (u = 0, 6, 12, 18; v = 0, 5, 10) exceed the six coefficients, and the
  // data is exact, so the fit recovers xa and ya to 1e-9.
  for (int u = 0; u < 20; u += 6)
    for (int v = 0; v < 15; v += 5) Dest.emplace_back(u, v);
  const auto Points = PointsOf(xa, ya, Dest);
  double fx[6], fy[6];
  FitWarpPolynomials(Points.data(), int32_t(Dest.size()), 6, fx, fy);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(fx[k], xa[k], 1e-9) << k;
    EXPECT_NEAR(fy[k], ya[k], 1e-9) << k;
  }
  const auto Src = fixtures::PatternImage(20, 15);
  // Warp fits and then resamples, so it paints exactly as Quadratic does with the generating
  // coefficients.
  const auto Fitted = Src->Warp(Points.data(), int32_t(Dest.size()), 6, ipNearest, Bg);
  const auto Direct = Src->Quadratic(xa, ya, ipNearest, Bg);
  EXPECT_EQ(RawPixels(*Fitted), RawPixels(*Direct));
  // The far corner reads the source at (19.891, 14.055 ...): column 20 lies outside.
  EXPECT_EQ(Direct->GetPixelValue(19, 14), Bg);
  // Position (0.25, -0.2) rounds to (0, 0) under nearest.
  EXPECT_EQ(Direct->GetPixelValue(0, 0), Src->GetPixelValue(0, 0));
  // A six-coefficient Warp refuses cubic just as Quadratic does.
  ExpectHalvenmoric([&] { Src->Warp(Points.data(), int32_t(Dest.size()), 6, ipCubic, Bg); }, msgBadInterpolationQuadratic);
}

TEST(Warps, WarpChecksAndResamplesByTheNumberOfCoefficients) {
  const auto Src = fixtures::PatternImage(12, 12);
  // Three points whose source equals their destination: (0, 0), (10, 0) and (0, 10), each stored
  // as u, v, x, y.
  const std::vector<double> Same = {0, 0, 0, 0, 10, 0, 10, 0, 0, 10, 0, 10};
  // Three coefficients fit the identity affine exactly, so nearest copies the image.
  EXPECT_EQ(RawPixels(*Src->Warp(Same.data(), 3, 3, ipNearest, Bg)), RawPixels(*Src));
  // Three points are too few for four coefficients; seven exceeds the six terms; zero coefficients
  // and a null array are refused.
  ExpectHalvenmoric([&] { Src->Warp(Same.data(), 3, 4, ipNearest, Bg); }, msgTooFewControlPoints);
  ExpectHalvenmoric([&] { Src->Warp(Same.data(), 3, 7, ipNearest, Bg); }, msgTooManyCoefficients);
  ExpectHalvenmoric([&] { Src->Warp(Same.data(), 3, 0, ipNearest, Bg); }, msgTooFewCoefficients);
  ExpectHalvenmoric([&] { Src->Warp(nullptr, 3, 3, ipNearest, Bg); }, msgNoControlPoints);
  // One coefficient: every pixel reads the mean source position (6, 3).
  const std::vector<double> Shift = {0, 0, 1, 1, 5, 5, 8, 6, 9, 2, 9, 2};
  // The mean is a whole pixel, so the bilinear fraction is zero and every pixel equals Src(6, 3).
  const auto Flat = Src->Warp(Shift.data(), 3, 1, ipBilinear, Bg);
  for (int32_t v : RawPixels(*Flat)) EXPECT_EQ(v, Src->GetPixelValue(6, 3));
  // Four and five coefficients resample through the quadratic warp, the rest 0.
  const double xa[6] = {1, 1, 0, 0, 0, 0}, ya[6] = {0, 0, 1, 0, 0, 0};
  const auto Points = PointsOf(xa, ya, {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 7}});
  for (int32_t n : {4, 5}) {
    EXPECT_EQ(RawPixels(*Src->Warp(Points.data(), 5, n, ipNearest, Bg)), RawPixels(*Src->Quadratic(xa, ya, ipNearest, Bg)));
    // Through the quadratic warp, these counts take its restriction to nearest neighbour.
    ExpectHalvenmoric([&] { Src->Warp(Points.data(), 5, n, ipBilinear, Bg); }, msgBadInterpolationQuadratic);
  }
  double xr[6], yr[6];
  // xr and yr stay unset because a count of seven is refused.
  ExpectHalvenmoric([&] { warp_resample(*Src, xr, yr, 7, ipNearest, Bg); }, msgResampleTooManyCoefficients);
}

// The fit used to size its matrices by the counts first: 6 points by INT_MAX coefficients asked
// for about 103 GB before anything looked at them.
TEST(Warps, FitRefusesCountsBeforeItSizesAMatrix) {
  // The same three identity points as in the test above.
  const std::vector<double> Same = {0, 0, 0, 0, 10, 0, 10, 0, 0, 10, 0, 10};
  struct TCase {
    int32_t Points, Coefficients;
    const char* Message;
  };
  // Coefficient counts above six or below one, and too few points, including a negative count.
  for (const TCase& C : {TCase{6, INT_MAX, msgTooManyCoefficients}, TCase{3, 7, msgTooManyCoefficients},
                         TCase{3, 0, msgTooFewCoefficients}, TCase{3, INT_MIN, msgTooFewCoefficients},
                         TCase{3, 4, msgTooFewControlPoints}, TCase{INT_MIN, 3, msgTooFewControlPoints}}) {
    // Both output arrays are filled with 7 so that any write before the refusal would show.
    double xa[6] = {7, 7, 7, 7, 7, 7}, ya[6] = {7, 7, 7, 7, 7, 7};
    ExpectHalvenmoric([&] { FitWarpPolynomials(Same.data(), C.Points, C.Coefficients, xa, ya); }, C.Message);
    EXPECT_EQ(std::vector<double>(xa, xa + 6), std::vector<double>(6, 7.0));
    EXPECT_EQ(std::vector<double>(ya, ya + 6), std::vector<double>(6, 7.0));
  }
}

TEST(Warps, RotateAffineTurnsAboutTheCentre) {
  auto D = fixtures::PatternImage(9, 9);
  const auto Before = RawPixels(*D);
  // Zero degrees about the centre (4, 4) leaves the image unchanged.
  D->RotateAffine(0, 4, 4, Bg);
  EXPECT_EQ(RawPixels(*D), Before);
  const int32_t Right = D->GetPixelValue(5, 4);
  D->RotateAffine(90, 4, 4, Bg);
  // The pixel at (5, 4), one right of the centre, moves to (4, 3), one above it.
  EXPECT_EQ(D->GetPixelValue(4, 3), Right);
  D->RotateAffine(-90, 4, 4, Bg);
  // A quarter turn about the centre of a 9 x 9 image maps whole pixels onto whole pixels, so
  // turning back restores every pixel.
  EXPECT_EQ(RawPixels(*D), Before);
}

}  // namespace
