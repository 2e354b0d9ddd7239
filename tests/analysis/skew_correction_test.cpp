#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "image/dibunit.h"

namespace {

// Every pixel value of an image, row by row.
std::vector<int32_t> Pixels(const TDIB& D) {
  std::vector<int32_t> V;
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
    for (int32_t X = 0; X < int32_t(D.Width()); ++X) V.push_back(D.GetPixelValue(X, Y));
  return V;
}

// Pixel (x, y) = Fn(x, y).
template <class F>
void Fill(TDIB& D, F&& Fn) {
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
    for (int32_t X = 0; X < int32_t(D.Width()); ++X) D.SetPixelValue(X, Y, Fn(X, Y));
}

}  // namespace

TEST(SkewCorrection, BlendRGBPerByteHalfToEvenLowByte) {
  EXPECT_EQ(BlendRGB(0x0A141E, 0x1E140A, 0.5, 0.5), 0x141414u);
  EXPECT_EQ(BlendRGB(0x030201, 0, 0.5, 0), 0x020100u);  // 1.5 -> 2, 1 -> 1, 0.5 -> 0
  EXPECT_EQ(BlendRGB(0xFF, 0, 2.0, 0), 0xFEu);          // 510 keeps its low byte
  EXPECT_EQ(BlendRGB(0xFF000000u, 0, 1, 0), 0u);        // the fourth byte is 0
}

// Angles that round to no travel leave the image as it is; the generic variant looks at the
// vertical travel only.
TEST(SkewCorrection, NoTravelNoChange) {
  TDIB D;
  D.New(200, 100, pf8bit, 150, 150);
  Fill(D, [](int X, int Y) { return (X * 7 + Y * 3) & 255; });
  const auto Before = Pixels(D);
  D.CorrectSkew(0, 0, -1, true, false);
  D.CorrectSkew(0.1, 0.1, -1, true, false);  // DH = Round(0.17), DV = Round(0.35)
  D.CorrectSkew(0.1, 0, -1, false, false);
  EXPECT_EQ(Pixels(D), Before);

  TDIB Tall;
  Tall.New(5, 200, pf8bit, 150, 150);  // 3 degrees: DV = Round(0.26) = 0, DH = 10
  Fill(Tall, [](int X, int Y) { return (X + Y) & 255; });
  const auto TallBefore = Pixels(Tall);
  Tall.CorrectSkew(3, 3, -1, false, false);
  EXPECT_EQ(Pixels(Tall), TallBefore);
  Tall.CorrectSkew(3, 3, -1, true, false);
  EXPECT_NE(Pixels(Tall), TallBefore);
}

// 200 x 100 at -2 degrees: DH = -3, so rows travel 0.03 y - 1 pixels to the right once 0.03 y
// reaches 1 (row 99: s = 2, f = 0.97), blending the source at s with the one next to it.
TEST(SkewCorrection, HorizontalShearBlendsRowsEightBit) {
  for (int32_t FillColor : {-1, 0, 255}) {
    SCOPED_TRACE(FillColor);
    TDIB D;
    D.New(200, 100, pf8bit, 150, 150);
    Fill(D, [](int X, int) { return X + 40; });
    D.CorrectSkew(-2, 0, FillColor, true, false);
    const int32_t F = FillColor == -1 ? 40 : FillColor;  // -1: the row's first pixel
    for (int32_t X = 0; X < 200; ++X) EXPECT_EQ(D.GetPixelValue(X, 33), X + 40);
    // Row 34: s = 1, f = 0.02: Round(0.02 (x - 1) + 0.98 x) = x.
    EXPECT_EQ(D.GetPixelValue(0, 34), F);
    for (int32_t X = 1; X < 200; ++X) ASSERT_EQ(D.GetPixelValue(X, 34), X + 40) << X;
    // Row 99: Round(0.97 (x - 2) + 0.03 (x - 1)) = x - 2.
    EXPECT_EQ(D.GetPixelValue(0, 99), F);
    EXPECT_EQ(D.GetPixelValue(1, 99), F);
    for (int32_t X = 2; X < 200; ++X) ASSERT_EQ(D.GetPixelValue(X, 99), X + 38) << X;
  }
}

// The vertical shear at -2 degrees: DV = -7, column 199 travels 5.965 pixels up
// (s = 6, f = 0.965); the vacated bottom rows repeat the column's last pixel.
TEST(SkewCorrection, VerticalShearBlendsColumnsTwentyFourBit) {
  TDIB D;
  D.New(200, 100, pf24bit, 150, 150);
  // Red 2y, green 255 - 2y, blue 7 in every pixel.
  Fill(D, [](int, int Y) { return (2 * Y) | ((255 - 2 * Y) << 8) | (7 << 16); });
  D.CorrectSkew(0, -2, -1, true, false);
  auto Expect = [](int R) { return R | ((255 - R) << 8) | (7 << 16); };
  for (int32_t Y = 0; Y < 94; ++Y) {
    // Round(0.965 (2y + 12) + 0.035 (2y + 10)) = 2y + 12 on each channel that moves.
    ASSERT_EQ(D.GetPixelValue(199, Y), Expect(2 * Y + 12)) << Y;
  }
  for (int32_t Y = 94; Y < 100; ++Y) EXPECT_EQ(D.GetPixelValue(199, Y), Expect(198)) << Y;
  EXPECT_EQ(D.GetPixelValue(28, 50), Expect(100));  // 28 x 0.035 < 1: column 28 stays
}

// Four rows at -30 degrees: DH = -2, th = 0.5. Row 3 takes s = 1, f = 0.5 exactly, and a tie
// between two different bits gives 0; row 2 (f = 0) keeps its bits behind the fill.
TEST(SkewCorrection, OneBitTieGivesZero) {
  TDIB D;
  D.New(16, 4, pf1bit, 150, 150);
  Fill(D, [](int X, int) { return X & 1; });
  D.CorrectSkew(-30, 0, 1, true, false);
  for (int32_t X = 0; X < 16; ++X) {
    EXPECT_EQ(D.GetPixelValue(X, 1), X & 1);
    EXPECT_EQ(D.GetPixelValue(X, 2), X == 0 ? 1 : X & 1);
    EXPECT_EQ(D.GetPixelValue(X, 3), X == 0 ? 1 : 0);
  }
}

// Without interpolation pixels move whole by Round(y th) and Round(x tv), in any format; with
// interpolation other formats than 1, 8 and 24 bits are left alone.
TEST(SkewCorrection, GenericShearAnyFormat) {
  for (TPixelFormat Format : {pf4bit, pf16bit, pf32bit, pf8bit}) {
    SCOPED_TRACE(Format);
    TDIB D;
    D.New(20, 20, Format, 150, 150);  // -10 degrees: DH = DV = -3, th = tv = 0.15
    D.SetPixelValue(5, 19, 9);
    if (Format != pf8bit) {
      D.CorrectSkew(-10, -10, 0, true, false);
      EXPECT_EQ(D.GetPixelValue(5, 19), 9);
    }
    D.CorrectSkew(-10, 1234, 0, false, false);
    // Row 19 moves Round(2.85) = 3 right, then column 8 Round(1.2) = 1 up.
    int32_t Marked = 0;
    for (int32_t Y = 0; Y < 20; ++Y)
      for (int32_t X = 0; X < 20; ++X) Marked += D.GetPixelValue(X, Y) == 9 ? 1 : 0;
    EXPECT_EQ(Marked, 1);
    EXPECT_EQ(D.GetPixelValue(8, 18), 9);
  }
}

// A shear steeper than the image is wide (or high) vacates whole lines; it must not write past
// them. An image narrower than a tenth of its height at 5 degrees is such a case (the generic
// variant needs a steeper angle, as it does nothing while its vertical travel rounds to 0).
TEST(SkewCorrection, TravelBeyondTheLineFillsIt) {
  for (bool Interpolate : {true, false}) {
    for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
      SCOPED_TRACE(testing::Message() << Format << " " << Interpolate);
      TDIB Narrow;
      Narrow.New(3, 200, Format, 150, 150);  // DH = -17: row 199 travels 16 pixels
      Fill(Narrow, [](int, int) { return 1; });
      const double Angle = Interpolate ? -5 : -20;  // DH = -68, DV = -1
      Narrow.CorrectSkew(Angle, Angle, 0, Interpolate, false);
      for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(Narrow.GetPixelValue(X, 199), 0);
      EXPECT_EQ(Narrow.GetPixelValue(2, 0), 1);

      TDIB Wide;
      Wide.New(200, 3, Format, 150, 150);  // DV = -17: column 199 travels 16 pixels up
      Fill(Wide, [](int, int) { return 1; });
      Wide.CorrectSkew(-5, -5, 0, Interpolate, false);
      for (int32_t Y = 0; Y < 3; ++Y) EXPECT_EQ(Wide.GetPixelValue(199, Y), 0);
      EXPECT_EQ(Wide.GetPixelValue(0, 2), 1);
    }
  }
}

// 1000 x 500 at 3 degrees grows by |DH| = 26 columns at the left and |DV| = 52 rows at the
// bottom; the margins take the fill and then the sheared content.
TEST(SkewCorrection, IncreaseSizeEnlargesTheCanvas) {
  TDIB D;
  D.New(1000, 500, pf8bit, 150, 150);
  D.FillAll(255);
  D.CorrectSkew(3, 3, 0, true, true);
  EXPECT_EQ(D.Width(), 1026u);
  EXPECT_EQ(D.Height(), 552u);
  EXPECT_EQ(D.GetPixelValue(25, 10), 0);
  EXPECT_EQ(D.GetPixelValue(26, 10), 255);
  EXPECT_EQ(D.GetPixelValue(10, 551), 0);

  TDIB G;  // the generic variant, edge pixels repeated into the margins
  G.New(1000, 500, pf8bit, 150, 150);
  G.FillAll(255);
  G.CorrectSkew(-3, 0, -1, false, true);  // rows grow at the right, columns at the top
  EXPECT_EQ(G.Width(), 1026u);
  EXPECT_EQ(G.Height(), 552u);
  EXPECT_EQ(Pixels(G), std::vector<int32_t>(1026 * 552, 255));
}

// 15-bit pixels are two bytes as 16-bit ones: the enlarged generic shear of a 15-bit page is
// the one of the same values on 16 bits. The rows' shift once refused 15 bits after the canvas
// had grown.
TEST(SkewCorrection, IncreaseSizeShearsFifteenBitsAsSixteen) {
  for (double Angle : {2.0, -2.0})
    for (int32_t FillColor : {-1, 0, 0x1234}) {
      SCOPED_TRACE(testing::Message() << Angle << " fill " << FillColor);
      TDIB Fifteen, Sixteen;
      for (TDIB* D : {&Fifteen, &Sixteen}) {
        D->New(90, 60, D == &Fifteen ? pf15bit : pf16bit, 150, 150);
        Fill(*D, [](int32_t X, int32_t Y) { return (X * 131 + Y * 71) & 0x7FFF; });
      }
      Fifteen.CorrectSkew(Angle, 7, FillColor, false, true);
      Sixteen.CorrectSkew(Angle, 7, FillColor, false, true);
      // |DH| = Round(60 sin 2) = 2 columns and |DV| = Round(90 sin 2) = 3 rows more.
      EXPECT_EQ(Fifteen.Width(), 92u);
      EXPECT_EQ(Fifteen.Height(), 63u);
      EXPECT_EQ(Sixteen.Width(), 92u);
      EXPECT_EQ(Pixels(Fifteen), Pixels(Sixteen));
    }
}

namespace {

// The interpolating shear written out plainly: whole lines walked pixel by pixel in place
// through the accessors, each channel blended as F x a + (1 - F) x b and rounded half to even.
void ReferenceShear(TDIB& D, double HAngle, double VAngle, int32_t FillColor) {
  constexpr long double Pi = 3.141592653589793238462643383279502884L;
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t DH = int32_t(std::nearbyintl(std::cos((long double)HAngle * Pi / 180 - Pi / 2) * H));
  const int32_t DV = int32_t(std::nearbyintl(std::sin((long double)VAngle * Pi / 180) * W));
  if (DH == 0 && DV == 0) return;
  const double TH = std::fabs(double(DH) / double(H)), TV = std::fabs(double(DV) / double(W));
  const uint32_t Fill = uint32_t(FillColor >= 0 ? FillColor : D.GetWhiteValue());
  const int Channels = D.PixelFormat() == pf24bit ? 3 : 1;
  auto Blend = [&](uint32_t A, uint32_t B, double F) {
    uint32_t R = 0;
    for (int c = 0; c < Channels; ++c) {
      const double V = F * double((A >> (8 * c)) & 255) + (1 - F) * double((B >> (8 * c)) & 255);
      R |= uint32_t(std::nearbyint(V)) << (8 * c);
    }
    return R;
  };
  auto Line = [&](bool Vertical, int32_t Index, int32_t N, bool Forward, double Travel) {
    const int32_t Sh = int32_t(std::min<double>(std::trunc(Travel), N));
    if (Sh <= 0) return;
    const double F = Travel - std::trunc(Travel);
    auto Get = [&](int32_t I) { return uint32_t(Vertical ? D.GetPixelValue(Index, I) : D.GetPixelValue(I, Index)); };
    auto Set = [&](int32_t I, uint32_t V) {
      if (Vertical)
        D.SetPixelValue(Index, I, int32_t(V));
      else
        D.SetPixelValue(I, Index, int32_t(V));
    };
    const uint32_t LineFill = FillColor == -1 ? Get(Forward ? 0 : N - 1) : Fill;
    if (Forward) {
      for (int32_t I = N - 1; I >= Sh; --I) Set(I, Blend(Get(I - Sh), Get(I - Sh + 1), F));
      for (int32_t I = 0; I < Sh; ++I) Set(I, LineFill);
    } else {
      for (int32_t I = 0; I <= N - 1 - Sh; ++I) Set(I, Blend(Get(I + Sh), Get(I + Sh - 1), F));
      for (int32_t I = N - Sh; I < N; ++I) Set(I, LineFill);
    }
  };
  auto Rows = [&](bool Forward) {
    for (int32_t Y = 0; Y < H; ++Y) Line(false, Y, W, Forward, Y * TH);
  };
  auto Columns = [&](bool Forward) {
    for (int32_t X = 0; X < W; ++X) Line(true, X, H, Forward, X * TV);
  };
  if (HAngle < 0) Rows(true);
  if (VAngle < 0) Columns(false);
  if (HAngle > 0) Rows(false);
  if (VAngle > 0) Columns(true);
}

}  // namespace

TEST(SkewCorrection, InterpolatingShearIsThePlainWalkBitForBit) {
  std::mt19937 Rng(1214);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  struct Format {
    TPixelFormat F;
    uint32_t Bits;
    int32_t Fills[3];
  };
  for (const Format& Fm : {Format{pf1bit, 1, {-1, 0, 1}}, Format{pf8bit, 255, {-1, 0, 200}},
                           Format{pf24bit, 0xFFFFFF, {-1, 0, 0x123456}}})
    for (int k = 0; k < 46; ++k) {
      // Small and odd sizes, lines shorter than the travel across them, and a few wide pages
      // whose columns move in long stretches.
      const bool Wide = k >= 40;
      const int32_t W = k < 4 ? 1 + 60 * (k & 1) : Wide ? Uniform(250, 700) : Uniform(1, 70);
      const int32_t H = k < 4 ? 1 + 40 * (k >> 1) : Wide ? Uniform(100, 300) : Uniform(1, 50);
      const int32_t Range = Wide ? 400 : 3000;
      const double HAngle = Uniform(-Range, Range) / 100.0, VAngle = k % 5 == 0 ? 0.0 : Uniform(-Range, Range) / 100.0;
      const int32_t FillColor = Fm.Fills[k % 3];
      SCOPED_TRACE(testing::Message() << Fm.F << " " << W << "x" << H << " " << HAngle << "/" << VAngle << " fill "
                                      << FillColor);
      TDIB D;
      D.New(W, H, Fm.F, 150, 150);
      Fill(D, [&](int, int) { return int32_t(uint32_t(Uniform(0, INT32_MAX)) & Fm.Bits); });
      const auto Expected = D.Duplicate();
      ReferenceShear(*Expected, HAngle, VAngle, FillColor);
      D.CorrectSkew(HAngle, VAngle, FillColor, true, false);
      ASSERT_EQ(Pixels(D), Pixels(*Expected));
    }
}

// Rates of 1/10, 1/8, 1/4 and 1/2 make weights that are dyadic (exact halves of the blend) or
// come within a rounding error of a half (0.1 x 5); the blends made in fixed point must hand
// those to the doubles and agree with the plain walk, forward and backward, on lines shorter
// and longer than a vector, with the travel of a column starting at one pixel.
TEST(SkewCorrection, BlendsAtAndNearHalvesAreThePlainWalk) {
  struct Case {
    int32_t W, H;
    double HAngle, VAngle;  // 5.74: rate 0.1 on multiples of 10; 30: 0.5; 14.48: 0.25; 7.18: 0.125
  };
  const Case Cases[] = {{40, 30, 5.74, -5.74}, {50, 20, -5.74, 5.74},  {64, 64, 30, -30},      {16, 64, -7.18, 14.48},
                        {65, 40, 5.74, 30},    {33, 16, -14.48, -5.74}, {31, 80, 5.74, -7.18}, {7, 50, -30, 5.74},
                        {1, 40, 5.74, 5.74},   {130, 10, -5.74, -5.74}, {200, 120, 5.74, 5.74}};
  std::mt19937 Rng(35);
  int k = 0;
  for (TPixelFormat Format : {pf8bit, pf24bit})
    for (const Case& C : Cases) {
      const int32_t FillColor = k % 3 == 0 ? -1 : k % 3 == 1 ? 0 : 0x5A5A5A & (Format == pf8bit ? 255 : 0xFFFFFF);
      ++k;
      SCOPED_TRACE(testing::Message() << Format << " " << C.W << "x" << C.H << " " << C.HAngle << "/" << C.VAngle);
      TDIB D;
      D.New(C.W, C.H, Format, 150, 150);
      for (int32_t Y = 0; Y < C.H; ++Y)
        for (uint32_t X = 0; X < D.UsedBytesPerLine(); ++X) D.ScanLine(Y)[X] = uint8_t(Rng());
      const auto Expected = D.Duplicate();
      ReferenceShear(*Expected, C.HAngle, C.VAngle, FillColor);
      D.CorrectSkew(C.HAngle, C.VAngle, FillColor, true, false);
      ASSERT_EQ(Pixels(D), Pixels(*Expected));
    }
}

// Under the other rounding modes the blends keep to the doubles, rounded the caller's way.
TEST(SkewCorrection, BlendsFollowTheRoundingMode) {
  std::mt19937 Rng(36);
  for (int Mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO})
    for (TPixelFormat Format : {pf8bit, pf24bit}) {
      SCOPED_TRACE(testing::Message() << Mode << " " << Format);
      TDIB D;
      D.New(70, 45, Format, 150, 150);
      for (int32_t Y = 0; Y < 45; ++Y)
        for (uint32_t X = 0; X < D.UsedBytesPerLine(); ++X) D.ScanLine(Y)[X] = uint8_t(Rng());
      const auto Expected = D.Duplicate();
      std::fesetround(Mode);
      ReferenceShear(*Expected, -9.5, 12.25, -1);
      D.CorrectSkew(-9.5, 12.25, -1, true, false);
      std::fesetround(FE_TONEAREST);
      ASSERT_EQ(Pixels(D), Pixels(*Expected));
    }
}

// 1-bit pages sheared on words: tall enough that most rows lie past the fill, at the small
// angles of real skew (a word's columns then reach two or three neighbouring rows, three where a
// weight is exactly one half) and steeper ones (many rows a word); rows of whole 64-bit words,
// of a last 32-bit half word, and of one half word only. The bits past the width, in the last
// byte and the row's padding, keep their value.
TEST(SkewCorrection, OneBitWordShearsAreThePlainWalk) {
  struct Case {
    int32_t W, H;
    double HAngle, VAngle;
  };
  // 2550 wide at 1 degree: DV = 45, and column 255 travels 4.5 pixels.
  const Case Cases[] = {{2550 / 4, 120, 1, 1},  {2550, 90, 1, 1},     {2550, 90, -1, -1},  {1, 300, 3, 3},
                        {7, 200, -2.5, 2.5},    {31, 150, 4, -4},     {33, 150, -4, 4},    {65, 130, 1.5, -1.5},
                        {96, 140, -0.7, 0.7},   {127, 100, 2, 2},     {129, 100, -2, -2},  {200, 160, 0.3, -3},
                        {1800, 40, -1.2, 1.2},  {640, 60, 8, 8},      {333, 90, -20, 20},  {1020, 70, 1, -1}};
  std::mt19937 Rng(3502);
  int k = 0;
  for (const Case& C : Cases)
    for (int32_t FillColor : {-1, 0, 1}) {
      SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " " << C.HAngle << "/" << C.VAngle << " fill "
                                      << FillColor);
      TDIB D;
      D.New(C.W, C.H, pf1bit, 150, 150);
      // Mostly white with runs of ink, or noise.
      const bool Noise = ++k % 2 == 0;
      for (int32_t Y = 0; Y < C.H; ++Y)
        for (uint32_t X = 0; X < D.BytesPerLine(); ++X)
          D.ScanLine(Y)[X] = uint8_t(Noise || Rng() % 5 == 0 ? Rng() : 0xFF);
      const auto Expected = D.Duplicate();
      ReferenceShear(*Expected, C.HAngle, C.VAngle, FillColor);
      D.CorrectSkew(C.HAngle, C.VAngle, FillColor, true, false);
      ASSERT_EQ(Pixels(D), Pixels(*Expected));
      const uint32_t Used = D.UsedBytesPerLine();
      const uint8_t Past = uint8_t(0xFFu >> (C.W % 8 == 0 ? 8 : C.W % 8));
      for (int32_t Y = 0; Y < C.H; ++Y) {
        const uint8_t* Row = D.ScanLine(Y);
        const uint8_t* Was = Expected->ScanLine(Y);
        ASSERT_EQ(Row[Used - 1] & Past, Was[Used - 1] & Past) << Y;
        for (uint32_t X = Used; X < D.BytesPerLine(); ++X) ASSERT_EQ(Row[X], Was[X]) << Y << " " << X;
      }
    }
}

// Each pixel of a blended 1-bit deskew is the bit of its one source, or the 0 of a mixed pair
// of even weights: with a fill of 1 the result is the AND of the sources it is said to come from.
TEST(SkewCorrection, DeskewSourcesAreWhereTheOneBitShearsTakeEachPixel) {
  std::mt19937 Rng(4118);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  int32_t Ties = 0;
  for (int k = 0; k < 24; ++k) {
    const int32_t W = Uniform(1, 220), H = Uniform(1, 160);
    // Whole hundredths of a degree meet even weights now and then; 0 moves nothing.
    const double Angle = k == 0 ? 0.0 : Uniform(-600, 600) / 100.0;
    SCOPED_TRACE(testing::Message() << W << "x" << H << " " << Angle);
    TDIB D;
    D.New(W, H, pf1bit, 150, 150);
    Fill(D, [&](int, int) { return Uniform(0, 3) == 0 ? 0 : 1; });
    const auto Sheared = D.Duplicate();
    Sheared->CorrectSkew(Angle, Angle, 1, true, false);
    const TDeskewSources From(Angle, W, H);
    int32_t Wrong = 0;
    TPoint P[4];
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        const int32_t n = From.Of(X, Y, P);
        int32_t Bit = 1;
        for (int32_t i = 0; i < n; ++i) Bit &= D.GetPixelValue(P[i].X, P[i].Y);
        Wrong += Sheared->GetPixelValue(X, Y) != Bit;
        Ties += n > 1;
        if (Angle == 0) {
          EXPECT_TRUE(n == 1 && P[0] == Point(X, Y));
        }
      }
    EXPECT_EQ(Wrong, 0);
  }
  EXPECT_GT(Ties, 0);
  TPoint P[4];
  EXPECT_EQ(TDeskewSources(2, 10, 10).Of(10, 3, P), 0);
  EXPECT_EQ(TDeskewSources(2, 10, 10).Of(3, -1, P), 0);
}

TEST(SkewCorrection, DeskewSourcesLieInTheImage) {
  // Pixels at the copy's edges may come from the fill beyond the image: no source is outside.
  for (int32_t W : {1, 2, 9, 64, 301})
    for (int32_t H : {1, 3, 40, 257})
      for (double Angle : {-4.0, -2.5, -0.37, -0.01, 0.01, 0.5, 1.25, 3.0, 4.0}) {
        const TDeskewSources From(Angle, W, H);
        for (int32_t Y = 0; Y < H; ++Y)
          for (int32_t X = 0; X < W; ++X) {
            TPoint P[4];
            const int32_t n = From.Of(X, Y, P);
            for (int32_t k = 0; k < n; ++k)
              ASSERT_TRUE(P[k].X >= 0 && P[k].X < W && P[k].Y >= 0 && P[k].Y < H)
                  << W << "x" << H << " at " << Angle << ": (" << X << "," << Y << ") from (" << P[k].X << "," << P[k].Y << ")";
          }
      }
}
