#include <vector>

#include "tone_fixtures.h"

namespace {

// A 1-bit image of the given bits (rows top first), 0 black and 1 white.
std::unique_ptr<TDIB> Mono(std::initializer_list<std::initializer_list<int>> Rows) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows.begin()->size()), int32_t(Rows.size()), pf1bit, 200, 200);
  int32_t y = 0;
  for (const auto& Row : Rows) {
    int32_t x = 0;
    for (int v : Row) D->SetPixelValue(x++, y, v);
    ++y;
  }
  return D;
}

std::vector<int> Bits(const TDIB& D) {
  std::vector<int> B;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) B.push_back(D.GetPixelValue(x, y));
  return B;
}

std::unique_ptr<TDIB> Flat8(int32_t W, int32_t H, uint8_t Level) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 200, 200);
  D->FillAll(Level);
  return D;
}

}  // namespace

// ---- Dithering ---------------------------------------------------------------------------------

TEST(DitherBayer, ComparesAQuarterOfTheLevelWithTheBayerMatrix) {
  // 255 / 4 = 63 is not above the entry 63, at row 7, column 0 of the matrix: pixel (7, 0).
  auto D = Flat8(8, 8, 255);
  D->DitherBayer(false, 1, 2);
  std::vector<uint8_t> Expected(64, 2);
  Expected[7] = 1;
  EXPECT_EQ(UsedBytes(*D), Expected);
  // 12 / 4 = 3: entries 0 (row 0, column 0), 2 (row 0, column 4) and 1 (row 4, column 4). The
  // row of the matrix is the pixel's column.
  D = Flat8(8, 8, 12);
  D->DitherBayer(false, 0, 255);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool Hi = (x == 0 && y == 0) || (x == 0 && y == 4) || (x == 4 && y == 4);
      EXPECT_EQ(D->ScanLine(y)[x], Hi ? 255 : 0) << x << ", " << y;
    }
  for (const auto& [Level, HiCount] : std::vector<std::pair<uint8_t, int>>{{128, 32}, {0, 0}}) {
    D = Flat8(16, 8, Level);
    D->DitherBayer(true, 0, 255);
    EXPECT_EQ(D->PixelFormat(), pf1bit);
    int Count = 0;
    for (int v : Bits(*D)) Count += v == D->GetWhiteValue();
    EXPECT_EQ(Count, 2 * HiCount) << int(Level);
  }
  auto C = Rgb24({{{1, 2, 3}}});
  ExpectMessage([&] { C->DitherBayer(false, 0, 255); }, "This operation requires 8 bit per pixel bitmap !");
}

TEST(DitherErrorDiffusion, SpreadsErrorsRightAndDown) {
  // T = 127. Pixel (1, 0) = 150 becomes 255 with error -105: right -45 (255 -> 210), lower
  // left -19 (0 stays 0), below -32 (130 -> 98), lower right -6 (255 -> 249).
  auto D = Gray8({{0, 150, 255}, {0, 130, 255}});
  D->DitherErrorDiffusion(false, 0, 255);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 255, 255, 0, 0, 255}));
  // Two levels only: errors 0, a plain threshold at 125.
  D = Gray8({{50, 200, 50, 200}, {200, 50, 200, 50}, {50, 50, 200, 200}});
  D->DitherErrorDiffusion(true, 0, 255);
  EXPECT_EQ(D->PixelFormat(), pf1bit);
  const int W = D->GetWhiteValue(), B = D->GetBlackValue();
  EXPECT_EQ(Bits(*D), (std::vector<int>{B, W, B, W, W, B, W, B, B, B, W, W}));
}

TEST(DitherErrorDiffusion2, KeepsOnlyPassesThatLowerTheTotalError) {
  // T = 100. Pass 1: the inner 60 has error 60 (total 60) and lifts its neighbours: 80 -> 93,
  // 200 -> 205. Pass 2 has the same total, so its spreading is undone: 93 stays below T.
  auto D = Gray8({{200, 0, 0}, {0, 60, 80}, {0, 0, 0}});
  D->DitherErrorDiffusion2(false, 0, 255);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A uniform image: Lmin = Lmax = T, every pixel LoVal.
  D = Flat8(5, 4, 90);
  D->DitherErrorDiffusion2(false, 3, 250);
  EXPECT_EQ(UsedBytes(*D), std::vector<uint8_t>(20, 3));
}

TEST(Dithering, ImagesOneRowHighOverflowAndStayAsTheyAre) {
  auto C = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  EXPECT_THROW(C->DitherErrorDiffusion(false, 0, 255), rtl::EIntOverflow);
  EXPECT_THROW(C->DitherErrorDiffusion2(false, 0, 255), rtl::EIntOverflow);
  EXPECT_EQ(C->PixelFormat(), pf24bit);
  auto M = Mono({{0, 1, 0}});
  EXPECT_THROW(M->RemoveSalt(), rtl::EIntOverflow);
  EXPECT_THROW(M->RemovePepper(), rtl::EIntOverflow);
  EXPECT_THROW(M->RemoveEdgeDots(2, 1), rtl::EIntOverflow);
  EXPECT_THROW(M->RemoveSaltAndPepper(0), rtl::EIntOverflow);
  EXPECT_EQ(Bits(*M), (std::vector<int>{0, 1, 0}));
}

// ---- Speck removal -----------------------------------------------------------------------------

TEST(RemoveSalt, FillsWhitePixelsEnclosedByBlack) {
  auto D = Mono({{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 0, 0, 0}});
  D->RemoveSalt();
  EXPECT_EQ(Bits(*D), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
  // A white pair: each has a white neighbour.
  D = Mono({{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}});
  D->RemoveSalt();
  EXPECT_EQ(D->GetPixelValue(1, 1), 1);
  EXPECT_EQ(D->GetPixelValue(2, 1), 1);
}

TEST(RemovePepper, ClearsBlackPixelsEnclosedByWhite) {
  auto D = Mono({{1, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}});
  D->RemovePepper();
  EXPECT_EQ(Bits(*D), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(RemoveSalt, RefusesImagesThatAreNotOneBit) {
  // Mended: deliberately checked; other formats read bits that are not pixels.
  auto D = Gray8({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
  ExpectMessage([&] { D->RemoveSalt(); }, "This operation requires 1 bit per pixel bitmap !");
  ExpectMessage([&] { D->RemovePepper(); }, "This operation requires 1 bit per pixel bitmap !");
  ExpectMessage([&] { D->RemoveEdgeDots(2, 1); }, "This operation requires 1 bit per pixel bitmap !");
  ExpectMessage([&] { D->RemoveSaltAndPepper(0); }, "This operation requires 1 bit per pixel bitmap !");
  EXPECT_EQ(D->ScanLine(1)[1], 255);
}

TEST(RemoveEdgeDots, FlipsLineEndsJudgedOnTheOriginalPixels) {
  // A line of three: both ends have one direct neighbour alike; the middle keeps its two, also
  // after the left end has gone.
  auto D = Mono({{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}});
  EXPECT_EQ(D->RemoveEdgeDots(2, 1), 2);
  EXPECT_EQ(Bits(*D), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(D->RemoveEdgeDots(2, 5), 0);  // no bit is 5
  // Bit 0 pixels: the inner ones beside the dot have three alike.
  EXPECT_EQ(D->RemoveEdgeDots(4, 0), 2);
  EXPECT_EQ(Bits(*D), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(RemoveSaltAndPepper, FlipsPixelsWithoutNeighboursAlike) {
  auto D = Mono({{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 1}, {1, 1, 1, 1, 1}});
  EXPECT_EQ(D->RemoveSaltAndPepper(0), 1);
  EXPECT_EQ(D->GetPixelValue(2, 2), 1);
  EXPECT_EQ(D->GetPixelValue(0, 2), 0);  // the border is never changed
  // A diagonal pair: each has one diagonal neighbour alike.
  for (const auto& [Limit, Changed] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 2}, {4, 2}, {-1, 0}}) {
    D = Mono({{1, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}});
    EXPECT_EQ(D->RemoveSaltAndPepper(Limit), Changed) << Limit;
    EXPECT_EQ(D->GetPixelValue(2, 2), Changed ? 1 : 0) << Limit;
  }
}
