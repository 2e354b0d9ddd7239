#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "expect_message.h"
#include "image/colour_halving.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "numerics/memory_watch.h"
#include "platform/global_memory.h"
#include "rtl/exceptions.h"

namespace {

// An image whose pixel (x, y) is Value(x, y).
template <class Fn>
TDIBPtr Make(int32_t W, int32_t H, TPixelFormat F, Fn Value) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, F, 300, 300);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Value(x, y));
  return D;
}

std::vector<int32_t> Row(const TDIB& D, int32_t y) {
  std::vector<int32_t> R;
  for (uint32_t x = 0; x < D.Width(); ++x) R.push_back(D.GetPixelValue(int32_t(x), y));
  return R;
}

// The box rule written out plainly, on a copy that nothing overwrites: channel (Shift, Mask) of
// every new pixel, row by row.
std::vector<int64_t> ReferenceBoxes(const TDIB& S, int32_t NW, int32_t NH, int Shift, uint32_t Mask) {
  const uint32_t W = S.Width(), H = S.Height();
  const double rx = double((long double)W / NW), ry = double((long double)H / NH);
  const long double ox = uint32_t(NW) > W ? 0.5L : -1.0L, oy = uint32_t(NH) > H ? 0.5L : -1.0L;
  std::vector<int64_t> Out;
  for (int32_t j = 0; j < NH; ++j)
    for (int32_t i = 0; i < NW; ++i) {
      const int64_t x0 = int64_t(std::truncl(i * (long double)rx));
      const int64_t x1 = std::min<int64_t>(W - 1, int64_t(std::truncl((i + 1) * (long double)rx + ox)));
      const int64_t y0 = int64_t(std::truncl(j * (long double)ry));
      const int64_t y1 = std::min<int64_t>(H - 1, int64_t(std::truncl((j + 1) * (long double)ry + oy)));
      const double n = double((x1 - x0 + 1) * (y1 - y0 + 1));
      double Sum = 0;
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
          Sum += double((uint32_t(S.GetPixelValue(int32_t(x), int32_t(y))) >> Shift) & Mask) / n;
      Out.push_back(int64_t(std::nearbyint(Sum)));
    }
  return Out;
}

// The rotation as it was first written: every new pixel through the accessors, each source
// index rounded from the extended sum.
void ReferenceRotate(TDIB& Me, double DegAngle, bool CanResize, int32_t BackgroundColor) {
  using Ext = long double;
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  const double Theta = double(Ext(DegAngle) * std::numbers::pi_v<Ext> / 180.0L);
  const double s = double(std::sin(Ext(Theta))), c = double(std::cos(Ext(Theta)));
  const int32_t cx = W / 2, cy = H / 2;
  int64_t NewW = W, NewH = H;
  if (CanResize) {
    const int32_t Corners[4][2] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, 0}};
    int64_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    for (int k = 0; k < 4; ++k) {
      const Ext dx = Ext(Corners[k][0] - cx), dy = Ext(Corners[k][1] - cy);
      const int64_t X = std::llrintl(dx * c - dy * s + cx);
      const int64_t Y = std::llrintl(dx * s + dy * c + cy);
      if (k == 0 || X < MinX) MinX = X;
      if (k == 0 || X > MaxX) MaxX = X;
      if (k == 0 || Y < MinY) MinY = Y;
      if (k == 0 || Y > MaxY) MaxY = Y;
    }
    NewW = MaxX - MinX + 1;
    NewH = MaxY - MinY + 1;
  }
  const int32_t ncx = int32_t(NewW / 2), ncy = int32_t(NewH / 2);
  TDIB Temp;
  Temp.New(int32_t(NewW), int32_t(NewH), Me.PixelFormat(), Me.XResolution(), Me.YResolution());
  const double s2 = double(std::sin(Ext(-Theta))), c2 = double(std::cos(Ext(-Theta)));
  for (int32_t y = 0; y < NewH; ++y) {
    const double A = double(-Ext(y - ncy) * s2 + ncx + (cx - ncx));
    const double B = double(Ext(y - ncy) * c2 + ncy + (cy - ncy));
    for (int32_t x = 0; x < NewW; ++x) {
      const int64_t sx = std::llrintl(Ext(double(Ext(x - ncx) * c2)) + A);
      const int64_t sy = std::llrintl(Ext(double(Ext(x - ncx) * s2)) + B);
      const bool Inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
      Temp.SetPixelValue(x, y, Inside ? Me.GetPixelValue(int32_t(sx), int32_t(sy)) : BackgroundColor);
    }
  }
  Me.Resize(int32_t(NewW), int32_t(NewH), 0);
  for (uint32_t y = 0; y < Me.Height(); ++y)
    std::memcpy(Me.ScanLine(int32_t(y)), Temp.ScanLine(int32_t(y)), Me.BytesPerLine());
}

// Every stored byte of every row, padding included.
std::vector<uint8_t> RowBytes(const TDIB& D) {
  std::vector<uint8_t> Bytes;
  for (uint32_t y = 0; y < D.Height(); ++y)
    Bytes.insert(Bytes.end(), D.ScanLine(int32_t(y)), D.ScanLine(int32_t(y)) + D.BytesPerLine());
  return Bytes;
}

// The nearest-neighbour scale as it was first written: the columns of every row through the
// accessors, then whole stored rows copied, then the canvas resized.
void ReferenceNearest(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  const uint32_t W = Me.Width(), H = Me.Height();
  const uint32_t NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);
  auto Nearest = [](uint32_t i, double r, uint32_t Count) {
    const int64_t V = std::llrintl((long double)i * (long double)r);
    return uint32_t(std::clamp<int64_t>(V, 0, int64_t(Count) - 1));
  };
  if (NW < W) {
    const double r = double((long double)W / NewWidth);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < NW; ++x)
        Me.SetPixelValue(int32_t(x), int32_t(y), Me.GetPixelValue(int32_t(Nearest(x, r, W)), int32_t(y)));
  }
  if (NH < H) {
    const double r = double((long double)H / NewHeight);
    for (uint32_t y = 0; y < NH; ++y) {
      const uint32_t From = Nearest(y, r, H);
      if (From != y) std::memcpy(Me.ScanLine(int32_t(y)), Me.ScanLine(int32_t(From)), Me.BytesPerLine());
    }
  }
  Me.Resize(NewWidth, NewHeight, 0);
}

// The whole block: header, palette, pixels and the padding of every row.
std::vector<uint8_t> Block(const TDIB& D) {
  const size_t Size = platform::GlobalSize(D.Handle());
  const auto* P = static_cast<const uint8_t*>(platform::GlobalLock(D.Handle()));
  std::vector<uint8_t> Bytes(P, P + Size);
  platform::GlobalUnlock(D.Handle());
  return Bytes;
}

}  // namespace

TEST(Scale, SameSizeChangesNothing) {
  auto D = Make(7, 5, pf8bit, [](int x, int y) { return x * 9 + y; });
  const HGLOBAL H = D->Handle();
  D->Scale(7, 5, true);
  D->Scale(7, 5, false);
  EXPECT_EQ(D->Handle(), H);
  EXPECT_EQ(Row(*D, 4), Row(*Make(7, 5, pf8bit, [](int x, int y) { return x * 9 + y; }), 4));
}

TEST(Scale, NearestNeighbourColumnsAndRows) {
  auto Columns = [](int x, int) { return x; };
  auto Half = Make(10, 4, pf8bit, Columns);
  Half->Scale(5, 2, false);
  EXPECT_EQ(Row(*Half, 1), (std::vector<int32_t>{0, 2, 4, 6, 8}));
  auto Three = Make(3, 1, pf8bit, Columns);
  Three->Scale(2, 1, false);
  EXPECT_EQ(Row(*Three, 0), (std::vector<int32_t>{0, 2}));  // Round(1.5) = 2
  auto Double = Make(5, 1, pf8bit, Columns);
  Double->Scale(10, 1, false);
  EXPECT_EQ(Row(*Double, 0), (std::vector<int32_t>{0, 0, 1, 2, 2, 2, 3, 4, 4, 4}));

  auto Rows = Make(2, 4, pf4bit, [](int, int y) { return y + 1; });
  Rows->Scale(2, 8, false);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Rows->GetPixelValue(1, y), (std::vector<int>{1, 1, 2, 3, 3, 3, 4, 4})[size_t(y)]);
}

TEST(Scale, NearestEnlargementBeyondTwoTakesTheLastSourcePixel) {
  // 2 -> 7 rounds the last index 12 / 7 up to 2, one past the source.
  auto D = Make(2, 2, pf24bit, [](int x, int y) { return 0x102030 + x + 16 * y; });
  D->Scale(7, 7, false);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const int32_t V = D->GetPixelValue(x, y);
      EXPECT_TRUE(V == 0x102030 || V == 0x102031 || V == 0x102040 || V == 0x102041) << x << "," << y;
    }
  EXPECT_EQ(D->GetPixelValue(6, 6), 0x102041);
}

TEST(Scale, BoxesTileWhenShrinkingAndOverlapWhenEnlarging) {
  auto Shrink = Make(10, 1, pf8bit, [](int x, int) { return 10 * x; });
  Shrink->Scale(4, 1, true);
  EXPECT_EQ(Row(*Shrink, 0), (std::vector<int32_t>{5, 30, 55, 80}));
  auto Grow = Make(4, 1, pf8bit, [](int x, int) { return 10 * x; });
  Grow->Scale(10, 1, true);
  EXPECT_EQ(Row(*Grow, 0), (std::vector<int32_t>{0, 5, 5, 15, 15, 20, 25, 25, 30, 30}));
  // Halves round to even: 0.5 -> 0, 1.5 -> 2.
  auto Halves = Make(4, 1, pf8bit, [](int x, int) { return x; });
  Halves->Scale(2, 1, true);
  EXPECT_EQ(Row(*Halves, 0), (std::vector<int32_t>{0, 2}));
}

TEST(Scale, HalvingOneBitNeedsThreeOfFour) {
  // Blocks of 2 x 2 holding 0 .. 4 ones.
  const int Ones[5] = {0, 1, 2, 3, 4};
  auto D = Make(10, 2, pf1bit, [&](int x, int y) { return (2 * y + (x & 1)) < Ones[x / 2] ? 1 : 0; });
  D->Scale(5, 1, true);
  EXPECT_EQ(Row(*D, 0), (std::vector<int32_t>{0, 0, 0, 1, 1}));
}

TEST(Scale, OneBitBoxesDecideByColourWhicheverIndexIsBlack) {
  // The same random picture stored twice: black at index 0, and black at index 1 with every
  // bit turned. Box averages of both show the same colours, halves going to black.
  std::mt19937 Rng(7);
  const int32_t W = 61, H = 23;
  std::vector<int> Ink(size_t(W * H));
  for (int& v : Ink) v = int(Rng() % 2);
  auto BlackAtZero = Make(W, H, pf1bit, [&](int x, int y) { return 1 - Ink[size_t(y * W + x)]; });
  auto BlackAtOne = Make(W, H, pf1bit, [&](int x, int y) { return Ink[size_t(y * W + x)]; });
  const tagRGBQUAD Black{0, 0, 0, 0}, White{255, 255, 255, 0};
  BlackAtOne->SetPaletteEntry(0, White);
  BlackAtOne->SetPaletteEntry(1, Black);
  auto Colours = [](const TDIB& D) {
    std::vector<int> C;
    for (uint32_t y = 0; y < D.Height(); ++y)
      for (uint32_t x = 0; x < D.Width(); ++x) C.push_back(D.GetPixelRGB(int32_t(x), int32_t(y)).rgbRed);
    return C;
  };
  const std::pair<int32_t, int32_t> Sizes[] = {{30, 11}, {40, 15}, {45, 17}, {20, 7}, {47, 19}, {91, 34}, {61, 12}};
  for (auto [NW, NH] : Sizes) {
    auto A = BlackAtZero->Duplicate(), B = BlackAtOne->Duplicate();
    A->Scale(NW, NH, true);
    B->Scale(NW, NH, true);
    EXPECT_EQ(Colours(*A), Colours(*B)) << NW << "x" << NH;
    EXPECT_EQ(Colours(*BlackAtOne->ScaledCopy(NW, NH)), Colours(*A)) << NW << "x" << NH;
  }
  // A lone 2 x 2 box half black is black in both.
  auto Half = Make(2, 2, pf1bit, [](int, int y) { return y; });
  Half->SetPaletteEntry(0, White);
  Half->SetPaletteEntry(1, Black);
  Half->Scale(1, 1, true);
  EXPECT_EQ(Half->GetPixelRGB(0, 0).rgbRed, 0);
}

TEST(Scale, ExactHalvesRoundAsTheDoubleSumOfTheShares) {
  // 549 / 6 = 91.5: the double shares sum to the half itself, which rounds to even (the extended
  // ones sum to just below it, 91). A 4-pixel box holds exact shares: halves round to even.
  struct Case {
    int32_t W, H;
    std::vector<int32_t> Values;
    int32_t Expected;
  };
  for (const Case& C : {Case{6, 1, {91, 92, 91, 92, 91, 92}, 92}, Case{3, 2, {91, 92, 91, 92, 91, 92}, 92},
                        Case{4, 1, {11, 12, 11, 12}, 12}, Case{2, 2, {12, 13, 12, 13}, 12}}) {
    auto D = Make(C.W, C.H, pf8bit, [&](int x, int y) { return C.Values[size_t(y * C.W + x)]; });
    D->Scale(1, 1, true);
    EXPECT_EQ(D->GetPixelValue(0, 0), C.Expected) << C.W << "x" << C.H;
  }
}

TEST(Scale, ColourChannelsAveragedSeparately) {
  auto D = Make(2, 1, pf24bit, [](int x, int) { return x == 0 ? 0x0100FF : 0x02FF00; });
  D->Scale(1, 1, true);
  const tagRGBQUAD C = D->GetPixelRGB(0, 0);
  EXPECT_EQ(C.rgbRed, 128);   // 127.5
  EXPECT_EQ(C.rgbGreen, 128);
  EXPECT_EQ(C.rgbBlue, 2);    // 1.5
  auto W = Make(2, 1, pf32bit, [](int x, int) { return x == 0 ? 0x000001FF : 0x00000200; });
  W->Scale(1, 1, true);
  EXPECT_EQ(W->GetPixelValue(0, 0), 0x00000280);  // bytes 255, 0 and 1, 2 averaged apart
}

TEST(Scale, ZeroSizeDividesByZeroAndRestoresTheCallersSetting) {
  auto D = Make(4, 4, pf8bit, [](int, int) { return 1; });
  std::fesetround(FE_UPWARD);
  EXPECT_THROW(D->Scale(0, 4, true), rtl::EZeroDivide);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  D->Scale(3, 3, false);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(D->Width(), 3u);
}

TEST(Resample, LetterPageFrom300To200Dpi) {
  auto D = std::make_unique<TDIB>();
  D->New(2550, 3300, pf1bit, 300, 300);
  ASSERT_EQ(D->Header()->biXPelsPerMeter, 11811);
  D->Resample(200, 200, false);
  EXPECT_EQ(D->Width(), 1700u);
  EXPECT_EQ(D->Height(), 2200u);
  EXPECT_EQ(D->Header()->biXPelsPerMeter, 7874);
  EXPECT_EQ(D->Header()->biYPelsPerMeter, 7874);
}

TEST(Rotate, ZeroDegreesKeepsEverything) {
  auto D = Make(9, 4, pf8bit, [](int x, int y) { return x + 10 * y; });
  D->Rotate(0.0, true, 255);
  ASSERT_EQ(D->Width(), 9u);
  ASSERT_EQ(D->Height(), 4u);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(*D, y), Row(*Make(9, 4, pf8bit, [](int x, int y) { return x + 10 * y; }), y));
}

TEST(Rotate, QuarterTurnOfFourByTwoWithResize) {
  auto D = Make(4, 2, pf8bit, [](int x, int y) { return 1 + x + 10 * y; });
  D->Rotate(90.0, true, 200);
  ASSERT_EQ(D->Width(), 2u);
  ASSERT_EQ(D->Height(), 4u);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(D->GetPixelValue(0, y), 200);
    EXPECT_EQ(D->GetPixelValue(1, y), 1 + y + 10 * 1);
  }
}

TEST(Rotate, PositiveAngleTurnsClockwiseLikeRotate90) {
  auto Value = [](int x, int y) { return 1 + x + 7 * y; };
  auto Free = Make(5, 5, pf8bit, Value), Right = Make(5, 5, pf8bit, Value);
  Free->Rotate(90.0, false, 0);
  Right->Rotate90();
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Row(*Free, y), Row(*Right, y));
  Free->Rotate(-90.0, true, 0);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Row(*Free, y), Row(*Make(5, 5, pf8bit, Value), y));
}

TEST(Rotate, ThirtyDegreesWithoutResizeFillsTheCorners) {
  auto Grey = Make(100, 100, pf8bit, [](int, int) { return 7; });
  auto Colour = Make(100, 100, pf24bit, [](int, int) { return 0x123456; });
  Grey->Rotate(30.0, false, 255);
  Colour->Rotate(30.0, false, 0xFFFFFF);
  EXPECT_EQ(Grey->Width(), 100u);
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) {
    EXPECT_EQ(Grey->GetPixelValue(x, y), 255);
    EXPECT_EQ(Colour->GetPixelValue(x, y), 0xFFFFFF);
  }
  EXPECT_EQ(Grey->GetPixelValue(50, 50), 7);
  // The enlarged canvas of a turn by 30 degrees holds the whole picture.
  auto Big = Make(100, 100, pf8bit, [](int, int) { return 7; });
  Big->Rotate(30.0, true, 255);
  EXPECT_EQ(Big->Width(), 136u);
  EXPECT_EQ(Big->Height(), 136u);
}

namespace {

// A W x H image of the given bytes turned by Rotate and by the reference: the same pixels.
void ExpectTurnedAsTheReference(TPixelFormat F, int32_t W, int32_t H, double Angle, bool CanResize,
                                int32_t Background, const std::function<uint8_t()>& Byte) {
  TDIB D;
  D.New(W, H, F, 300, 300);
  for (int32_t y = 0; y < H; ++y)
    for (uint32_t b = 0; b < D.BytesPerLine(); ++b) D.ScanLine(y)[b] = Byte();
  const auto Expected = D.Duplicate();
  ReferenceRotate(*Expected, Angle, CanResize, Background);
  D.Rotate(Angle, CanResize, Background);
  ASSERT_EQ(D.Width(), Expected->Width());
  ASSERT_EQ(D.Height(), Expected->Height());
  ASSERT_EQ(RowBytes(D), RowBytes(*Expected));
}

}  // namespace

TEST(Rotate, IsTheExtendedRoundingBitForBitOnRandomImages) {
  std::mt19937 Rng(3512);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  // Whole and half degrees put many sums on exact halves; small odd sizes meet every edge.
  const std::vector<double> Angles = {0.0, 90.0, -90.0, 45.0, 180.0, 0.5, -2.0, 29.0, 1e-9, 359.5};
  const int32_t Sizes[] = {1, 2, 7, 31, 33, 65};
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit})
    for (int k = 0; k < 32; ++k) {
      // Turns below 30 degrees copy runs of source pixels: wide rows of them too.
      const bool Small = k >= 17, Wide = k >= 28;
      const int32_t W = k < 12 ? Sizes[k % 6] : Wide ? Uniform(200, 400) : Uniform(1, 90);
      const int32_t H = k < 12 ? Sizes[(k / 2) % 6] : Wide ? Uniform(50, 150) : Uniform(1, 70);
      const int32_t Range = Small ? 3000 : 36000;
      const double Angle = k < 10 ? Angles[size_t(k)] : Uniform(-Range, Range) / 100.0 + (k % 3) * 0.005;
      const bool CanResize = k % 2 == 1;
      const int32_t Background = F == pf1bit ? k % 3 : Uniform(0, 0xFFFFFF);
      SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " " << Angle << " " << CanResize);
      ASSERT_NO_FATAL_FAILURE(ExpectTurnedAsTheReference(F, W, H, Angle, CanResize, Background,
                                                         [&] { return uint8_t(Uniform(0, 255)); }));
    }
}

// Grey, colour and 1-bit turns below 30 degrees copy runs of source pixels whose ends are foreseen
// from the slope; every end must fall where the extended rounding puts it. The angles whose sine
// or cosine is a short binary fraction put the sums of the middle row on exact halves (and
// their neighbours a few units off put them just beside), tiny turns make runs longer than a
// word or than the row, turns near 30 degrees the shortest runs; steeper turns go pixel by
// pixel.
TEST(Rotate, RunsEndWhereTheExtendedRoundingEndsThem) {
  const double Angles[] = {2.5,  -2.5,   1.5,  0.25, -13.7, 29.999, -30.0, 0.003, -0.0026, 1e-6,
                           14.477512185929923,  -14.477512185929925, 14.477512185929918,
                           7.1807557814582808,  22.024312837042164,  28.955024371859846,
                           20.364134806317811,  -28.955024371859846, 44.99, -89.99};
  const std::pair<int32_t, int32_t> Sizes[] = {{1, 1}, {7, 3}, {31, 9}, {33, 40}, {65, 17}, {130, 33}, {257, 64}};
  std::mt19937 Rng(35);
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit})
    for (double Angle : Angles)
      for (auto [W, H] : Sizes)
        for (bool CanResize : {false, true}) {
          const int32_t Background = int32_t(Rng() % (F == pf1bit ? 2 : F == pf8bit ? 256 : 0x1000000));
          SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " " << Angle << " " << CanResize);
          ASSERT_NO_FATAL_FAILURE(
              ExpectTurnedAsTheReference(F, W, H, Angle, CanResize, Background, [&] { return uint8_t(Rng()); }));
        }
}

// 1-bit runs of one row are taken in a tight walk when every run is 1 to 56 pixels long (turns
// from about 1.023 to 30 degrees) and the row is at least eight bytes; runs outside the source
// are filled as they come. Turns on both sides of those bounds, pages wide and narrow enough
// for the row's last eight bytes and its edges to meet many runs.
TEST(Rotate, OneBitRunsInATightWalkAreTheExtendedRounding) {
  const double Angles[] = {1.0232, 1.0233, -1.0232, -1.0233, 1.5, -2.5, 6.0, -17.0, 29.9};
  const std::pair<int32_t, int32_t> Sizes[] = {{57, 20}, {64, 64}, {65, 90}, {127, 31}, {300, 160}};
  std::mt19937 Rng(3522);
  for (double Angle : Angles)
    for (auto [W, H] : Sizes)
      for (int Case = 0; Case < 4; ++Case) {
        const bool CanResize = Case % 2 == 1;
        const int32_t Background = Case / 2;
        SCOPED_TRACE(testing::Message() << W << "x" << H << " " << Angle << " " << CanResize << " " << Background);
        ASSERT_NO_FATAL_FAILURE(
            ExpectTurnedAsTheReference(pf1bit, W, H, Angle, CanResize, Background, [&] { return uint8_t(Rng()); }));
      }
}

TEST(Scale, BoxAverageMatchesTheBoxRuleForEveryShapeAndFormat) {
  struct Case {
    TPixelFormat F;
    int32_t W, H, NW, NH;
  };
  for (const Case& C : {Case{pf24bit, 13, 9, 5, 4}, Case{pf24bit, 10, 7, 4, 7}, Case{pf24bit, 6, 5, 4, 11},
                        Case{pf8bit, 17, 3, 6, 2}, Case{pf8bit, 5, 8, 9, 3}, Case{pf4bit, 11, 6, 4, 5},
                        Case{pf1bit, 19, 7, 6, 3}}) {
    SCOPED_TRACE(testing::Message() << C.F << " " << C.W << "x" << C.H << " -> " << C.NW << "x" << C.NH);
    auto D = Make(C.W, C.H, C.F, [](int x, int y) { return int32_t((uint32_t(x) * 2654435761u + uint32_t(y) * 40503u) >> 7); });
    const auto Source = D->Duplicate();
    D->Scale(C.NW, C.NH, true);
    const int Channels = C.F == pf24bit ? 3 : 1;
    for (int c = 0; c < Channels; ++c) {
      const uint32_t Mask = C.F == pf24bit ? 255 : C.F == pf8bit ? 255 : C.F == pf4bit ? 15 : 1;
      const auto Expected = ReferenceBoxes(*Source, C.NW, C.NH, 8 * c, Mask);
      size_t k = 0;
      for (int32_t j = 0; j < C.NH; ++j)
        for (int32_t i = 0; i < C.NW; ++i, ++k)
          ASSERT_EQ((uint32_t(D->GetPixelValue(i, j)) >> (8 * c)) & Mask, Expected[k]) << i << "," << j;
    }
  }
}

TEST(Scale, SizesNoBlockHoldsAreRefusedBeforeAnyPixelMoves) {
  auto Value = [](int x, int y) { return x + 3 * y; };
  auto D = Make(6, 4, pf8bit, Value);
  try {
    D->Scale(3, 2000000000, false);  // the width shrinks first, the height cannot grow
    ADD_FAILURE();
  } catch (const EHalvenmoricException& E) {
    EXPECT_STREQ(E.what(), msgInvalidImageSize);
  }
  EXPECT_THROW(D->Scale(-3, 2, true), EHalvenmoricException);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(*D, y), Row(*Make(6, 4, pf8bit, Value), y));

  D->Header()->biXPelsPerMeter = 10;  // 0 dots per inch
  EXPECT_THROW(D->Resample(100, 100, false), rtl::EZeroDivide);
  EXPECT_EQ(D->Width(), 6u);
}

TEST(Scale, SizesWhoseTablesOrBlocksPassTheLimitAreRefusedAlikeInEveryFormat) {
  // INT_MAX new columns of a 3 x 3 picture: a 1- or 4-bit row of them fits a block, but the box
  // averages keep entries of several bytes for every new column; and a stride times a height
  // past 64 bits. A child runs the calls under a memory watch, so that tables made after all
  // end the child rather than the machine.
  const int Exit = memory_watch::ExitOfChild(300, [] {
    bool Right = true;
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
      auto D = Make(3, 3, F, [](int x, int y) { return 1 + x + 3 * y; });
      const auto Before = Block(*D);
      const std::function<void()> Calls[] = {[&] { D->Scale(INT_MAX, 1, true); },
                                             [&] { D->ScaledCopy(INT_MAX, 1); },
                                             [&] { D->Scale(INT_MAX, 1288490188, false); },
                                             [&] { D->Scale(INT_MAX, 1288490188, true); }};
      for (size_t k = 0; k < std::size(Calls); ++k) {
        const std::string Message = MessageOf(Calls[k]);
        if (Message != msgInvalidImageSize || Block(*D) != Before) {
          std::fprintf(stderr, "format %d, call %zu: \"%s\"\n", int(F), k, Message.c_str());
          Right = false;
        }
      }
    }
    return Right;
  }, 120);
  EXPECT_EQ(Exit, 0) << "3: grew by more than 300 MiB, 4: a wrong result, 142: still running after 120 s";
}

TEST(Resample, ResolutionsNoHeaderHoldsAreRefusedBeforeAnyPixelMoves) {
  // Pixels per metre past 32 bits: refused before the picture is scaled (to 7 x 200000, or to
  // over a hundred million rows, which took seconds and half a gigabyte first).
  struct Case {
    int32_t W, H;
    TPixelFormat Format;
    int32_t XRes, YRes;
    bool Interpolate;
  };
  const int Exit = memory_watch::ExitOfChild(300, [] {
    bool Right = true;
    for (const Case& C : {Case{7, 1, pf8bit, 300, 60000000, false}, Case{33, 17, pf1bit, 300, INT_MAX, true},
                          Case{33, 17, pf1bit, INT_MAX - 1, 300, false}}) {
      auto D = Make(C.W, C.H, C.Format, [](int x, int y) { return x * 7 + y * 13; });
      const auto Before = Block(*D);
      const std::string Message = MessageOf([&] { D->Resample(C.XRes, C.YRes, C.Interpolate); });
      if (Message != rtl::EIntOverflow().Message() || Block(*D) != Before) {
        std::fprintf(stderr, "%d x %d to %d x %d dpi: \"%s\"\n", C.W, C.H, C.XRes, C.YRes, Message.c_str());
        Right = false;
      }
    }
    return Right;
  }, 120);
  EXPECT_EQ(Exit, 0) << "3: grew by more than 300 MiB, 4: a wrong result, 142: still running after 120 s";
}

TEST(Scale, BoxAverageIsTheBoxRuleBitForBitOnRandomImages) {
  // Few levels make exact halves common, where the rounding of the shares decides.
  struct Channel {
    int Shift;
    uint32_t Mask;
  };
  struct Format {
    TPixelFormat F;
    uint32_t Bits;
    std::vector<Channel> Channels;
  };
  const std::vector<Format> Formats = {{pf1bit, 1, {{0, 1}}},
                                       {pf4bit, 15, {{0, 15}}},
                                       {pf8bit, 255, {{0, 255}}},
                                       {pf16bit, 0xFFFF, {{0, 31}, {5, 31}, {10, 31}, {15, 1}}},
                                       {pf24bit, 0xFFFFFF, {{0, 255}, {8, 255}, {16, 255}}},
                                       {pf32bit, 0xFFFFFFFF, {{0, 255}, {8, 255}, {16, 255}, {24, 255}}}};
  std::mt19937 Rng(20261214);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  struct Case {
    int32_t W, H, NW, NH;
  };
  std::vector<Case> Cases = {{300, 200, 1, 1}, {200, 170, 3, 1}, {1763, 6, 882, 3}, {9, 4, 9, 4}, {1, 1, 3, 2}};
  for (int k = 0; k < 60; ++k) Cases.push_back({Uniform(1, 40), Uniform(1, 30), Uniform(1, 45), Uniform(1, 35)});
  for (const auto& [F, Bits, Channels] : Formats)
    for (size_t k = 0; k < Cases.size(); ++k) {
      const Case& C = Cases[k];
      SCOPED_TRACE(testing::Message() << F << " " << C.W << "x" << C.H << " -> " << C.NW << "x" << C.NH);
      const bool FewLevels = k % 2 == 0;
      auto D = Make(C.W, C.H, F, [&](int, int) {
        const uint32_t v = uint32_t(Uniform(0, INT32_MAX)) ^ (uint32_t(Uniform(0, 1)) << 31);
        return int32_t((FewLevels ? v & 0x01010101u * (1 + 2 * uint32_t(Uniform(0, 1))) : v) & Bits);
      });
      const auto Source = D->Duplicate();
      D->Scale(C.NW, C.NH, true);
      ASSERT_EQ(D->Width(), uint32_t(C.NW));
      ASSERT_EQ(D->Height(), uint32_t(C.NH));
      for (const Channel& Ch : Channels) {
        const auto Expected = ReferenceBoxes(*Source, C.NW, C.NH, Ch.Shift, Ch.Mask);
        size_t n = 0;
        for (int32_t j = 0; j < C.NH; ++j)
          for (int32_t i = 0; i < C.NW; ++i, ++n)
            ASSERT_EQ((uint32_t(D->GetPixelValue(i, j)) >> Ch.Shift) & Ch.Mask, Expected[n]) << i << "," << j;
      }
    }
}

TEST(Scale, WholeRatioReductionsAreTheBoxRuleByteForByte) {
  // Halves and two thirds, each side alone or both, odd sizes, sides one pixel past the ratio;
  // rows compared with their padding, which keeps the source's bytes; in place and as a copy.
  std::mt19937 Rng(3535);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  std::vector<std::array<int32_t, 4>> Cases;
  for (int32_t n : {1, 2, 7, 31, 33, 65})
    for (int32_t m : {1, 3, 8}) {
      Cases.push_back({2 * n, 2 * m, n, m});
      Cases.push_back({3 * n, 3 * m, 2 * n, 2 * m});
      Cases.push_back({2 * n, 3 * m, n, 2 * m});
      Cases.push_back({3 * n + 1, 2 * m, 2 * n, m});
      Cases.push_back({2 * n + 1, 2 * m + 1, n, m});
      Cases.push_back({3 * n + Uniform(0, 2), 3 * m + Uniform(0, 2), 2 * n + Uniform(0, 1), 2 * m});
    }
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit})
    for (const auto& [W, H, NW, NH] : Cases) {
      SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " -> " << NW << "x" << NH);
      TDIB D;
      D.New(W, H, F, 300, 300);
      // Mostly set or mostly clear bits, so boxes of three and of two set bits are common.
      const int Bias = Uniform(0, 2);
      for (int32_t y = 0; y < H; ++y)
        for (uint32_t b = 0; b < D.BytesPerLine(); ++b)
          D.ScanLine(y)[b] = uint8_t(Bias == 0   ? Uniform(0, 255) & Uniform(0, 255)
                                     : Bias == 1 ? Uniform(0, 255) | Uniform(0, 255)
                                                 : Uniform(0, 255));
      const auto Expected = D.Duplicate();
      std::vector<int64_t> Values(size_t(NW) * size_t(NH), 0);
      for (int Shift = 0; Shift < (F == pf24bit ? 24 : 8); Shift += 8) {
        const auto Channel = ReferenceBoxes(D, NW, NH, Shift, F == pf24bit ? 255 : 0xFFFFFFFF);
        for (size_t k = 0; k < Values.size(); ++k) Values[k] |= Channel[k] << Shift;
      }
      Expected->Resize(NW, NH, 0);
      for (int32_t j = 0; j < NH; ++j)
        for (int32_t i = 0; i < NW; ++i) Expected->SetPixelValue(i, j, int32_t(Values[size_t(j) * NW + i]));
      const auto Copy = D.ScaledCopy(NW, NH);
      ASSERT_EQ(Block(*Copy), Block(*Expected));
      D.Scale(NW, NH, true);
      ASSERT_EQ(RowBytes(D), RowBytes(*Expected));
      ASSERT_EQ(Block(D), Block(*Expected));
    }
}

// Every kernel the colour halving may dispatch to gives the plain quarter sums, rounded half to
// even, whatever this machine runs by default: lengths about the vector widths, into another
// row and over the first row itself, nothing written past the new pixels.
TEST(Scale, EveryColourHalvingKernelGivesThePlainAverages) {
  std::mt19937 Rng(4343);
  for (THalvingPath Path : {THalvingPath::Widest, THalvingPath::Avx2, THalvingPath::Plain})
    for (uint32_t N : {1u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 31u, 64u, 65u, 100u})
      for (bool InPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << int(Path) << " " << N << " " << InPlace);
        // Sums that are exact halves (2 mod 4) come often from levels of one bit or two.
        std::vector<uint8_t> R0(6 * N), R1(6 * N), Want(3 * N);
        for (size_t k = 0; k < R0.size(); ++k) {
          R0[k] = uint8_t(Rng() % 4 == 0 ? Rng() : Rng() % 2);
          R1[k] = uint8_t(Rng() % 4 == 0 ? Rng() : Rng() % 2 + 254 * (Rng() % 2));
        }
        for (uint32_t i = 0; i < N; ++i)
          for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t S = R0[6 * i + c] + R0[6 * i + 3 + c] + R1[6 * i + c] + R1[6 * i + 3 + c];
            Want[3 * i + c] = uint8_t(std::nearbyint(S / 4.0));
          }
        std::vector<uint8_t> Out(3 * N + 16, 0xA5);
        uint8_t* Target = InPlace ? R0.data() : Out.data();
        HalveTriplesOn(Path, R0.data(), R1.data(), Target, N);
        ASSERT_EQ(std::vector<uint8_t>(Target, Target + 3 * N), Want);
        if (!InPlace) {
          ASSERT_EQ(Out[3 * N], 0xA5);
        }
      }
}

TEST(Scale, NearestShrinkIsTheFirstFormByteForByte) {
  // Two thirds, halves, odd sizes, one side alone, and ratios whose groups of eight new pixels
  // span more than a word of the source.
  std::mt19937 Rng(2323);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  std::vector<std::array<int32_t, 4>> Cases;
  for (int32_t W : {1, 7, 31, 33, 65, 130, 301})
    for (int32_t H : {1, 3, 17}) {
      Cases.push_back({W, H, std::max(1, W * 2 / 3), std::max(1, H * 2 / 3)});
      Cases.push_back({W, H, std::max(1, W / 2), H});
      Cases.push_back({W, H, W, std::max(1, H / 2)});
      Cases.push_back({W, H, Uniform(1, W), Uniform(1, H)});
      Cases.push_back({W, H, std::max(1, W / 9), Uniform(1, H)});
    }
  for (TPixelFormat F : {pf1bit, pf8bit})
    for (const auto& [W, H, NW, NH] : Cases) {
      SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " -> " << NW << "x" << NH);
      TDIB D;
      D.New(W, H, F, 300, 300);
      for (int32_t y = 0; y < H; ++y)
        for (uint32_t b = 0; b < D.BytesPerLine(); ++b) D.ScanLine(y)[b] = uint8_t(Uniform(0, 255));
      const auto Expected = D.Duplicate();
      ReferenceNearest(*Expected, NW, NH);
      D.Scale(NW, NH, false);
      ASSERT_EQ(Block(D), Block(*Expected));
    }
}

TEST(ScaledCopy, IsDuplicateThenScaleByteForByte) {
  // Header, palette, pixels and the padding of every row, so any byte the read could meet.
  std::mt19937 Rng(77);
  auto Uniform = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
    for (int k = 0; k < 12; ++k) {
      const int32_t W = Uniform(1, 50), H = Uniform(1, 30);
      // Shrinking both sides, one side only, neither, and growing.
      const int32_t NW = k % 4 == 3 ? W + Uniform(1, 9) : k % 4 == 2 ? W : Uniform(1, W);
      const int32_t NH = k % 4 == 3 ? Uniform(1, H) : k % 4 == 2 ? H : Uniform(1, H);
      SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H << " -> " << NW << "x" << NH);
      TDIB D;
      D.New(W, H, F, 240, 180);
      for (int32_t y = 0; y < H; ++y)
        for (uint32_t b = 0; b < D.BytesPerLine(); ++b) D.ScanLine(y)[b] = uint8_t(Uniform(0, 255));
      auto Expected = D.Duplicate();
      Expected->Scale(NW, NH, true);
      const auto Copy = D.ScaledCopy(NW, NH);
      EXPECT_EQ(Copy->PixelFormat(), Expected->PixelFormat());
      ASSERT_EQ(Block(*Copy), Block(*Expected));
    }
}

TEST(Scale, ViewsOfCallerMemoryAreRefusedBeforeAnyPixelIsWritten) {
  struct Case {
    TPixelFormat Format;
    int32_t NW, NH;
    bool Interpolate;
  };
  const Case Cases[] = {{pf1bit, 20, 10, false}, {pf1bit, 20, 10, true}, {pf8bit, 20, 10, false},
                        {pf8bit, 20, 10, true},  {pf8bit, 13, 7, true},  {pf24bit, 13, 7, false},
                        {pf24bit, 13, 7, true},  {pf8bit, 80, 40, true}, {pf8bit, 50, 10, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Format << " -> " << C.NW << "x" << C.NH << " " << C.Interpolate);
    auto D = Make(40, 20, C.Format, [](int x, int y) { return x * 7 + y * 13 + x * y; });
    std::vector<uint8_t> Memory(D->DibInfoPointer(), D->DibInfoPointer() + D->MemorySize());
    const auto Before = Memory;
    TDIB View;
    View.InitFromDIBPointer(Memory.data(), Memory.size());
    EXPECT_EQ(MessageOf([&] { View.Scale(C.NW, C.NH, C.Interpolate); }), msgNoHandle);
    EXPECT_TRUE(Memory == Before);
    EXPECT_EQ(View.Width(), 40u);
    // Half the resolution halves the size: the same refusal.
    EXPECT_EQ(MessageOf([&] { View.Resample(150, 150, C.Interpolate); }), msgNoHandle);
    EXPECT_TRUE(Memory == Before);
  }
}

TEST(Rotate, NonFiniteAnglesAreRefusedWithTheImageUnchanged) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit})
    for (double Angle : {std::nan(""), HUGE_VAL, -HUGE_VAL})
      for (bool CanResize : {false, true}) {
        SCOPED_TRACE(testing::Message() << F << " " << Angle << " " << CanResize);
        auto Value = [](int x, int y) { return 1 + x * 7 + y * 13 + x * y; };
        auto D = Make(9, 6, F, Value);
        const auto Expected = Make(9, 6, F, Value);
        EXPECT_THROW(D->Rotate(Angle, CanResize, 0), rtl::EInvalidOp);
        ASSERT_EQ(D->Width(), 9u);
        ASSERT_EQ(D->Height(), 6u);
        for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(*D, y), Row(*Expected, y));
      }
}
