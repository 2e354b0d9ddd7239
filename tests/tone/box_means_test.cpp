#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tone/messages.h"
#include "tone/box_mean_reference.h"
#include "tone/tone_fixtures.h"

namespace {

void Fill8(TDIB& D, int W, int H, uint32_t Seed) {
  D.New(W, H, pf8bit, 150, 150);
  std::mt19937 G(Seed);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t(G());
}

// The box mean exactly as its definition reads: every window summed afresh.
uint8_t ReferenceMean(const TDIB& D, int x, int y, int HSize, int VSize, int Channel = 0, int Stride = 1) {
  const int h = std::max(1, (HSize + 1) / 2), v = std::max(1, (VSize + 1) / 2);
  const int W = int(D.Width()), H = int(D.Height());
  long long S = 0, N = 0;
  for (int l = std::max(0, y - v); l <= std::min(H - 1, y + v); ++l)
    for (int k = std::max(0, x - h); k <= std::min(W - 1, x + h); ++k) {
      S += D.ScanLine(l)[k * Stride + Channel];
      ++N;
    }
  return uint8_t(std::nearbyint(static_cast<long double>(S) / N));
}

}  // namespace

TEST(BoxMean, MatchesTheDefinitionOnEveryPixel) {
  for (auto [W, H, HS, VS] : {std::tuple{37, 23, 5, 5}, {9, 40, 1, 8}, {3, 3, 0, -4}, {60, 7, 12, 3}, {5, 6, 13, 2}}) {
    TDIB D, T;
    Fill8(D, W, H, uint32_t(W * H));
    T.New(W, H, pf8bit, 150, 150);
    D.CalcMeanArea8Bit(T, HS, VS);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(T.ScanLine(y)[x], ReferenceMean(D, x, y, HS, VS)) << x << "," << y;
  }
}

// Random bytes of three kinds: any level, two neighbouring levels (whose clipped means often end
// in exactly one half) and the top two levels (the largest sums).
void FillRandomBytes(TDIB& D, std::mt19937& G, int Kind) {
  const uint32_t RowBytes = D.Width() * uint32_t(D.BitCount() / 8);
  for (uint32_t y = 0; y < D.Height(); ++y)
    for (uint32_t i = 0; i < RowBytes; ++i)
      D.ScanLine(int32_t(y))[i] = uint8_t(Kind == 0 ? G() : Kind == 1 ? 100 + G() % 2 : 254 + G() % 2);
}

// CalcMeanArea8Bit of D into a target of its size is the running-sum form's, byte for byte.
void ExpectRunningSumForm(const TDIB& D, int HS, int VS) {
  const int W = int(D.Width()), H = int(D.Height());
  TDIB T, Want;
  T.New(W, H, D.PixelFormat(), 150, 150);
  Want.New(W, H, D.PixelFormat(), 150, 150);
  D.CalcMeanArea8Bit(T, HS, VS);
  reference::MeanArea8Bit(D, Want, HS, VS);
  for (int y = 0; y < H; ++y)
    ASSERT_EQ(0, std::memcmp(T.ScanLine(y), Want.ScanLine(y), size_t(W)))
        << "sizes " << HS << "," << VS << " row " << y;
}

TEST(BoxMean, EqualsTheRunningSumFormOnRandomImages) {
  std::mt19937 G(35);
  const int Widths[] = {1, 2, 7, 31, 33, 65, 130};
  const int Heights[] = {1, 2, 5, 17, 40};
  const int Sizes[] = {-3, 0, 2, 3, 5, 8, 15, 31, 100};
  for (TPixelFormat F : {pf8bit, pf16bit, pf24bit, pf32bit})
    for (int W : Widths)
      for (int H : Heights) {
        TDIB D;
        D.New(W, H, F, 150, 150);
        FillRandomBytes(D, G, int(G() % 3));
        const int HS = Sizes[G() % 9], VS = Sizes[G() % 9];
        SCOPED_TRACE(testing::Message() << F << " " << W << "x" << H);
        ExpectRunningSumForm(D, HS, VS);
      }
}

// Every window of 3 to 17 by 3 to 17 pixels: those up to 255 pixels are summed in 16 bits and
// divided by a multiply, the others not; each kind of bytes, and each level flat (sums that are
// whole multiples of the count, up to the largest).
TEST(BoxMean, EqualsTheRunningSumFormForEveryNarrowWindow) {
  std::mt19937 G(38);
  for (int HS = 1; HS <= 15; HS += 2)
    for (int VS = 1; VS <= 15; VS += 2)
      for (int Kind = 0; Kind < 4; ++Kind) {
        const int W = (HS + VS) % 4 ? 70 : 37, H = 2 * VS + 8;
        TDIB D;
        D.New(W, H, pf8bit, 150, 150);
        if (Kind < 3)
          FillRandomBytes(D, G, Kind);
        else
          D.FillAll(uint8_t(G()));
        SCOPED_TRACE(testing::Message() << "kind " << Kind);
        ExpectRunningSumForm(D, HS, VS);
      }
}

// Windows too large for the single-precision division, and a target wider than the source.
TEST(BoxMean, EqualsTheRunningSumFormOnLargeWindows) {
  std::mt19937 G(36);
  for (auto [W, H, HS, VS] : {std::tuple{420, 410, 400, 400}, {300, 140, 280, 120}, {200, 190, 180, 180}, {70, 60, 3, 3}}) {
    TDIB D, T, Want;
    D.New(W, H, pf8bit, 150, 150);
    FillRandomBytes(D, G, 2);
    T.New(W + 9, H, pf8bit, 150, 150);
    Want.New(W + 9, H, pf8bit, 150, 150);
    D.CalcMeanArea8Bit(T, HS, VS);
    reference::MeanArea8Bit(D, Want, HS, VS);
    for (int y = 0; y < H; ++y) ASSERT_EQ(0, std::memcmp(T.ScanLine(y), Want.ScanLine(y), size_t(W))) << W << " row " << y;
  }
}

// The image as its own target gets the means of the image as it was, in both forms.
TEST(BoxMean, SourceAsItsOwnTarget) {
  std::mt19937 G(37);
  for (auto [HS, VS] : {std::pair{5, 3}, {500, 200}}) {
    TDIB D, Want;
    D.New(40, 30, pf8bit, 150, 150);
    FillRandomBytes(D, G, 0);
    Want.New(40, 30, pf8bit, 150, 150);
    reference::MeanArea8Bit(D, Want, HS, VS);
    D.CalcMeanArea8Bit(D, HS, VS);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(0, std::memcmp(D.ScanLine(y), Want.ScanLine(y), 40)) << HS << " row " << y;
  }
}

TEST(BoxMean, TwentyFourBitSourceAsItsOwnTarget) {
  TDIB D, T;
  D.New(9, 9, pf24bit, 96, 96);
  D.FillAll(255);
  D.ScanLine(1)[12] = 0;
  T.New(9, 9, pf24bit, 96, 96);
  D.CalcMeanArea24Bit(T, 3, 3);
  D.CalcMeanArea24Bit(D, 3, 3);
  EXPECT_EQ(UsedBytes(D), UsedBytes(T));
  auto R = RandomBytesImage(13, 11, pf24bit, 3);
  auto Want = R->Duplicate();
  R->CalcMeanArea24Bit(*Want, 5, 2);
  R->CalcMeanArea24Bit(*R, 5, 2);
  EXPECT_EQ(UsedBytes(*R), UsedBytes(*Want));
}

TEST(BoxMean, CornerWindowAndTiesToEven) {
  TDIB D, T;
  D.New(10, 10, pf8bit, 96, 96);
  T.New(10, 10, pf8bit, 96, 96);
  // Size 5 reaches 3 pixels: the corner window is 4 by 4. Sum 40 over 16 = 2.5 -> 2.
  D.ScanLine(0)[0] = 40;
  D.CalcMeanArea8Bit(T, 5, 5);
  EXPECT_EQ(T.ScanLine(0)[0], 2);
  D.ScanLine(0)[0] = 56;  // 3.5 -> 4
  D.CalcMeanArea8Bit(T, 5, 5);
  EXPECT_EQ(T.ScanLine(0)[0], 4);
}

TEST(BoxMean, ColourChannelsStayApart) {
  TDIB D, T;
  D.New(12, 9, pf24bit, 96, 96);
  std::mt19937 G(5);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 36; ++x) D.ScanLine(y)[x] = uint8_t(G());
  T.New(12, 9, pf24bit, 96, 96);
  D.CalcMeanArea24Bit(T, 3, 3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(T.ScanLine(y)[3 * x + c], ReferenceMean(D, x, y, 3, 3, c, 3));
}

TEST(AreaFilters, RefuseFormatsWhoseRowsTheyWouldOverrun) {
  for (TPixelFormat F : {pf1bit, pf4bit}) {
    TDIB D;
    D.New(16, 4, F, 96, 96);
    EXPECT_THROW(D.GetMedArea(3, 3), EHalvenmoricException);
    EXPECT_THROW(D.GetMinArea(3, 3), EHalvenmoricException);
  }
  TDIB S;
  S.New(4, 4, pf16bit, 96, 96);
  EXPECT_THROW(S.GetMinArea(3, 3), EHalvenmoricException);
  EXPECT_NO_THROW(S.GetMaxArea(3, 3));
  TDIB Small, Target;
  Small.New(8, 8, pf8bit, 96, 96);
  Target.New(7, 8, pf8bit, 96, 96);
  EXPECT_THROW(Small.CalcMeanArea8Bit(Target, 3, 3), EHalvenmoricException);
}

TEST(AreaFilters, MinMaxMidRange) {
  TDIB D;
  D.New(5, 5, pf8bit, 96, 96);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) D.ScanLine(y)[x] = uint8_t(10 * x + y);
  auto Mn = D.GetMinArea(3, 3), Mx = D.GetMaxArea(3, 3), Mm = D.GetMinMaxArea(3, 3);
  EXPECT_EQ(Mn->ScanLine(2)[2], 11);
  EXPECT_EQ(Mx->ScanLine(2)[2], 33);
  EXPECT_EQ(Mm->ScanLine(2)[2], 22);
  EXPECT_EQ(Mn->ScanLine(0)[0], 0);
  auto Same = D.GetMinArea(1, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Same->ScanLine(y)[x], D.ScanLine(y)[x]);
  // An empty window leaves the start values.
  EXPECT_EQ(D.GetMinArea(-2, -2)->ScanLine(1)[1], 255);
  EXPECT_EQ(D.GetMaxArea(-2, -2)->ScanLine(1)[1], 0);
  EXPECT_EQ(D.GetMinMaxArea(-2, -2)->ScanLine(1)[1], 127);
  TDIB C;
  C.New(3, 1, pf24bit, 96, 96);
  C.SetPixelValue(1, 0, 0x405060);
  C.SetPixelValue(0, 0, 0xFFFFFF);
  C.SetPixelValue(2, 0, 0xFFFFFF);
  auto Gm = C.GetMinArea(3, 1);
  EXPECT_EQ(Gm->GetPixelValue(0, 0), 0x404040);  // the smallest channel byte, grey
}

TEST(AreaFilters, ThirtyTwoBitPixelsKeepTheirFourthByte) {
  // The minimum takes the colour bytes of each pixel of the window, never a neighbour's.
  TDIB D;
  D.New(6, 4, pf32bit, 96, 96);
  std::mt19937 G(5);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) D.SetPixelValue(x, y, int32_t(G()));
  for (int Size : {1, 3}) {
    auto Mn = D.GetMinArea(Size, Size);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        int Lo = 255;
        for (int l = std::max(0, y - Size / 2); l <= std::min(3, y + Size / 2); ++l)
          for (int k = std::max(0, x - Size / 2); k <= std::min(5, x + Size / 2); ++k)
            for (int c = 0; c < 3; ++c) Lo = std::min<int>(Lo, D.ScanLine(l)[4 * k + c]);
        const uint8_t* P = Mn->ScanLine(y) + 4 * x;
        EXPECT_TRUE(P[0] == Lo && P[1] == Lo && P[2] == Lo) << Size << " " << x << "," << y;
        EXPECT_EQ(P[3], D.ScanLine(y)[4 * x + 3]);
      }
  }
  // A grey image comes back as it was from a single-pixel window.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) D.SetPixelValue(x, y, int32_t(0xFF000000u | (uint32_t(G() % 256) * 0x010101u)));
  auto Same = D.GetMinArea(1, 1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(Same->ScanLine(y), D.ScanLine(y), 24), 0);
  // The maximum and the mid-range weigh the colour bytes, whatever the fourth byte holds.
  TDIB C;
  C.New(3, 1, pf32bit, 96, 96);
  C.SetPixelValue(0, 0, int32_t(0xFF102030u));
  C.SetPixelValue(1, 0, int32_t(0x00405060u));
  C.SetPixelValue(2, 0, int32_t(0xFF000000u));
  auto Mx = C.GetMaxArea(5, 1), Mm = C.GetMinMaxArea(5, 1);
  for (int x = 0; x < 3; ++x) {
    const uint32_t Fourth = uint32_t(C.GetPixelValue(x, 0)) & 0xFF000000u;
    EXPECT_EQ(uint32_t(Mx->GetPixelValue(x, 0)), Fourth | 0x405060u) << x;
    EXPECT_EQ(uint32_t(Mm->GetPixelValue(x, 0)), Fourth | 0x202830u) << x;
  }
}

// The image as its own target gets what a separate target gets, in every format a worker takes.
TEST(AreaFilters, SourceAsItsOwnTarget) {
  using TWorker = void (FilterOps::*)(TDIB&, int32_t, int32_t) const;
  const std::vector<TPixelFormat> All{pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  const struct {
    const char* Name;
    TWorker Fn;
    std::vector<TPixelFormat> Formats;
  } Workers[] = {{"min", &FilterOps::MinAreaFilter, {pf8bit, pf24bit, pf32bit}},
                 {"max", &FilterOps::MaxAreaFilter, All},
                 {"mid-range", &FilterOps::MinMaxAreaFilter, All},
                 {"running min", &FilterOps::RunningMinFilter, {pf8bit}},
                 {"running max", &FilterOps::RunningMaxFilter, {pf8bit}}};
  for (const auto& Wk : Workers)
    for (TPixelFormat F : Wk.Formats) {
      SCOPED_TRACE(testing::Message() << Wk.Name << " format " << F);
      auto D = RandomBytesImage(11, 7, F, uint32_t(F));
      auto Want = D->Duplicate();
      ((*D).*Wk.Fn)(*Want, 3, 3);
      ((*D).*Wk.Fn)(*D, 3, 3);
      EXPECT_EQ(UsedBytes(*D), UsedBytes(*Want));
    }
  // A white image with a black first column: only the first two columns see it.
  TDIB A;
  A.New(7, 3, pf8bit, 96, 96);
  A.FillAll(255);
  for (int y = 0; y < 3; ++y) A.ScanLine(y)[0] = 0;
  A.MinAreaFilter(A, 3, 3);
  EXPECT_EQ(PixelRows(A)[1], (std::vector<int>{0, 0, 255, 255, 255, 255, 255}));
}

TEST(RunningFilters, KeptWholeWindows) {
  TDIB D, T;
  D.New(10, 3, pf8bit, 96, 96);
  const uint8_t Row[10] = {9, 7, 8, 6, 5, 4, 3, 2, 1, 0};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) D.ScanLine(y)[x] = uint8_t(Row[x] + 10 * y);
  T.New(10, 3, pf8bit, 96, 96);
  D.RunningMinFilter(T, 5, 2);
  // Columns 0..2 see source columns 0..4, columns 7..9 see 5..9; all rows see rows 0..2.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(T.ScanLine(1)[x], 5);
  for (int x = 7; x < 10; ++x) EXPECT_EQ(T.ScanLine(0)[x], 0);
  EXPECT_EQ(T.ScanLine(2)[4], 3);  // window 2..6
  D.RunningMaxFilter(T, 2, 2);
  EXPECT_EQ(T.ScanLine(1)[0], 29);  // 3 wide: columns 0..2, rows 0..2
  EXPECT_EQ(T.ScanLine(1)[5], 25);
  TDIB Narrow, NT;
  Narrow.New(2, 5, pf8bit, 96, 96);
  NT.New(2, 5, pf8bit, 96, 96);
  EXPECT_THROW(Narrow.RunningMinFilter(NT, 3, 3), EHalvenmoricException);
}

TEST(IntegralImage, CountsBlackPixels) {
  TDIB D;
  D.New(6, 4, pf1bit, 200, 200);  // all 0, which is black here
  auto I = D.GetIntegralImage();
  EXPECT_EQ(I->PixelFormat(), pf32bit);
  EXPECT_EQ(I->XResolution(), 200);
  EXPECT_EQ(I->GetPixelValue(2, 3), 12);
  EXPECT_EQ(I->CountPixelsAsIntegralImage({0, 0, 5, 3}), 24);
  EXPECT_EQ(I->CountPixelsAsIntegralImage({2, 1, 3, 2}), 4);
  D.BlankAll();
  D.SetPixelValue(4, 2, 0);
  I = D.GetIntegralImage();
  EXPECT_EQ(I->CountPixelsAsIntegralImage({4, 2, 4, 2}), 1);
  EXPECT_EQ(I->CountPixelsAsIntegralImage({0, 0, 3, 3}), 0);
  EXPECT_EQ(I->CountPixelsAsIntegralImage({1, 0, 5, 2}), 1);
  EXPECT_EQ(I->CountPixelsAsIntegralImage({0, 2, 5, 3}), 1);
  EXPECT_THROW(I->CountPixelsAsIntegralImage({0, 0, 6, 3}), EHalvenmoricException);
  EXPECT_THROW(I->CountPixelsAsIntegralImage({-1, 0, 2, 2}), EHalvenmoricException);
}
