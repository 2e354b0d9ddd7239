/*
 * Compares the median filters of TDIB with brute-force forms computed on an untouched copy.
 * TPlainWindow gathers each window with clamped coordinates, and SelectByScans picks a rank by
 * repeated minimum scans. The tests check grey medians with a rank bias, the class-limited
 * selective median against an Otsu mask, and the colour median as the window colour with the least
 * summed squared distance. The remaining tests cover size and format refusals and the one-bit
 * majority filter, using Mono and Picture to build and read '#' drawings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image/messages.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

namespace {

// The plain forms: the window read pixel by pixel with clamped coordinates, column by column,
// each column top to bottom.
struct TPlainWindow {
  // These are the window width and height; the window starts HSize / 2 left of x and VSize / 2
  // above y, so an even size reaches one pixel further back than forward.
  int HSize, VSize;
  template <class Read>
  auto Collect(int W, int H, int x, int y, Read&& Value) const {
    // The element type follows the reader: bytes for grey, mask values for the class test, and
    // tagRGBQUAD for colour.
    std::vector<decltype(Value(0, 0))> Buf;
    for (int k = 0; k < HSize; ++k)
      for (int i = 0; i < VSize; ++i)
        Buf.push_back(Value(std::clamp(x - HSize / 2 + k, 0, W - 1), std::clamp(y - VSize / 2 + i, 0, H - 1)));
    return Buf;
  }
};

// Rank + 1 scans for the smallest value below 255, each overwritten with 255.
uint8_t SelectByScans(std::vector<uint8_t> Buf, int Rank) {
  uint8_t Last = 255;
  for (int r = 0; r <= Rank; ++r) {
    auto It = std::min_element(Buf.begin(), Buf.end());
    // Once only 255s remain, the result is 255. This also covers a Rank past the end of the
    // window, while a negative Rank skips the loop and returns 255 as well.
    if (*It == 255) return 255;
    Last = *It;
    *It = 255;
  }
  return Last;
}

std::unique_ptr<TDIB> Random8(int W, int H, uint32_t Seed, int Levels) {
  std::mt19937 Gen(Seed);
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 200, 200);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) D->ScanLine(y)[x] = uint8_t(255 - Gen() % uint32_t(Levels) * (255 / (Levels - 1)));
  return D;
}

uint8_t Byte(const TDIB& D, int x, int y) { return D.ScanLine(y)[x]; }

void ExpectSameBytes(const TDIB& A, const TDIB& B, const char* What) {
  // Only the used bytes of each row are compared, so line padding never counts.
  ASSERT_EQ(A.Width(), B.Width());
  for (int y = 0; y < int(A.Height()); ++y)
    for (int x = 0; x < int(A.UsedBytesPerLine()); ++x)
      ASSERT_EQ(A.ScanLine(y)[x], B.ScanLine(y)[x]) << What << " at byte " << x << ", row " << y;
}

// A 1-bit image from rows of '#' (black) and '.', with black stored as BlackValue.
std::unique_ptr<TDIB> Mono(std::initializer_list<const char*> Rows, int BlackValue) {
  auto D = std::make_unique<TDIB>();
  const int W = int(std::string(*Rows.begin()).size());
  D->New(W, int(Rows.size()), pf1bit, 200, 200);
  // The palette puts black at BlackValue and white at the other entry, so images with either value
  // for black can be drawn from the same strings.
  D->SetPaletteEntry(BlackValue, Rgb(0, 0, 0));
  D->SetPaletteEntry(1 - BlackValue, Rgb(255, 255, 255));
  int y = 0;
  for (const char* Row : Rows) {
    for (int x = 0; x < W; ++x) D->SetPixelValue(x, y, Row[x] == '#' ? BlackValue : 1 - BlackValue);
    ++y;
  }
  return D;
}

std::string Picture(const TDIB& D) {
  std::string S;
  for (int y = 0; y < int(D.Height()); ++y) {
    // A pixel is drawn as '#' when it matches GetBlackValue, which ties the reading to the palette
    // set by Mono rather than to a fixed index.
    for (int x = 0; x < int(D.Width()); ++x) S += D.GetPixelValue(x, y) == D.GetBlackValue() ? '#' : '.';
    S += '\n';
  }
  return S;
}

}  // namespace

TEST(MedianFilter8bit, MatchesTheRepeatedMinimumScansOnRandomImages) {
  struct Case { int W, H, HSize, VSize, Bias, Levels; };
  const Case Cases[] = {
      {7, 5, 3, 3, 0, 256}, {9, 6, 5, 5, 0, 3},  {1, 4, 3, 3, 1, 256}, {6, 1, 5, 3, -2, 4},
      {8, 8, 2, 4, 0, 2},   {5, 7, 1, 7, 0, 256}, {11, 3, 7, 1, 3, 5},  {4, 4, 9, 9, -4, 256},
      // Wider than one run of 32 pixels, windows of up to 64 and beyond.
      {75, 5, 3, 3, 1, 256}, {70, 4, 5, 5, -2, 7}, {40, 9, 7, 7, 0, 256}, {33, 3, 1, 1, 0, 256},
      {66, 3, 9, 7, 4, 256}, {50, 4, 9, 9, 0, 256}, {64, 2, 3, 3, -1, 2},
  };
  uint32_t Seed = 1;
  for (const Case& C : Cases) {
    auto D = Random8(C.W, C.H, Seed++, C.Levels);
    auto Orig = D->Duplicate();
    D->MedianFilter8bit(C.HSize, C.VSize, C.Bias);
    // Even sizes are raised to the next odd one (2 to 3, 4 to 5), and the bias is clamped to half
    // the width. For example, a 3 by 3 window with Bias 5 gives rank 4 + 1 = 5, the sixth
    // smallest.
    const int HS = C.HSize | 1, VS = C.VSize | 1;
    const int Rank = HS * VS / 2 + std::clamp(C.Bias, -(HS / 2), HS / 2);
    const TPlainWindow Win{HS, VS};
    for (int y = 0; y < C.H; ++y)
      for (int x = 0; x < C.W; ++x) {
        // The window is read from the copy taken before filtering, so each expected value depends
        // only on original pixels.
        auto Buf = Win.Collect(C.W, C.H, x, y, [&](int a, int b) { return Byte(*Orig, a, b); });
        ASSERT_EQ(Byte(*D, x, y), SelectByScans(Buf, Rank))
            << C.W << "x" << C.H << " window " << C.HSize << "x" << C.VSize << " at " << x << "," << y;
      }
  }
}

TEST(MedianFilter8bit, RanksOfTheWindow) {
  // A 3 by 3 window of 10, 20, .. 90 around the centre: the median is 50, Bias 1 takes 60.
  auto Square = [] { return Gray8({{10, 20, 30}, {40, 90, 50}, {60, 70, 80}}); };
  struct Case { int HSize, VSize, Bias, Centre; };
  // A width of 2 acts as 3, and biases of 5 and -5 are clamped to 1 and -1, which gives 60 and 40.
  const Case Cases[] = {{3, 3, 0, 50}, {3, 3, 1, 60}, {2, 3, 1, 60}, {3, 3, 5, 60}, {3, 3, -5, 40}};
  for (const Case& C : Cases) {
    auto D = Square();
    D->MedianFilter8bit(C.HSize, C.VSize, C.Bias);
    EXPECT_EQ(Byte(*D, 1, 1), C.Centre) << C.HSize << " " << C.Bias;
  }
  auto Speck = Gray8({{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}});
  Speck->MedianFilter(3, 3, 0);
  EXPECT_EQ(Byte(*Speck, 1, 1), 0);
  auto White = Gray8({{255, 255}, {255, 255}});
  // Rank 4 + 1 lands on a window of 255s only, so the result stays 255.
  White->MedianFilter8bit(3, 3, 4);
  EXPECT_EQ(Byte(*White, 0, 0), 255);
}

TEST(MedianFilter8bit, SizeZeroIsOneAndNegativeSizesAreRefused) {
  auto D = Gray8({{1, 2, 3}, {4, 5, 6}});
  auto Orig = D->Duplicate();
  // A size of 0 becomes a 1 by 1 window, which leaves every pixel as it was.
  D->MedianFilter8bit(0, 0, 0);
  ExpectSameBytes(*D, *Orig, "1 by 1 window");
  for (auto [HS, VS] : {std::pair{-3, 3}, std::pair{3, -1}, std::pair{-2, -2}}) {
    ExpectMessage([&] { D->MedianFilter8bit(HS, VS, 0); }, msgInvalidFilterSize);
    ExpectMessage([&] { D->MedianFilterSelective8bit(HS, VS, 0); }, msgInvalidFilterSize);
  }
  ExpectSameBytes(*D, *Orig, "refused");
}

TEST(MedianFilter, FormatsAndDispatch) {
  auto C = Rgb24({{{1, 2, 3}}});
  ExpectMessage([&] { C->MedianFilter8bit(3, 3, 0); }, msgRequires8Bit);
  ExpectMessage([&] { C->MedianFilterSelective8bit(3, 3, 0); }, msgRequires8Bit);
  auto G = Gray8({{1}});
  ExpectMessage([&] { G->MedianFilter24bit(3, 3, 0); }, msgRequires24Bit);
  // One-bit images pass through both median forms unchanged rather than being refused.
  auto M = Mono({"#.#", ".#."}, 0);
  const std::string Before = Picture(*M);
  M->MedianFilter(3, 3, 0);
  M->MedianFilterSelective(3, 3, 0);
  EXPECT_EQ(Picture(*M), Before);
  // The selective filter of a colour image is the colour median.
  auto A = Rgb24({{{9, 9, 9}, {1, 1, 1}, {9, 9, 9}}});
  auto B = A->Duplicate();
  A->MedianFilterSelective(3, 1, 0);
  B->MedianFilter24bit(3, 1, 0);
  ExpectSameBytes(*A, *B, "selective colour");
  EXPECT_EQ(A->GetPixelRGB(1, 0).rgbRed, 9);
}

TEST(MedianFilterSelective8bit, ReplacesOnlyWhenMoreThan85PercentShareTheClass) {
  // Dark class 0..10, light 200..250; the centre is light. With 7 light pixels in the window it
  // stays; with 8 it takes place min(4, 8 div 2) = 4 of the eight light values.
  auto Seven = Gray8({{0, 200, 210}, {220, 250, 230}, {240, 205, 0}});
  // Here 0.85 x 9 = 7.65, so 7 same-class pixels keep the centre, while 8 are enough to replace
  // it.
  Seven->MedianFilterSelective8bit(3, 3, 0);
  EXPECT_EQ(Byte(*Seven, 1, 1), 250);
  auto Eight = Gray8({{0, 200, 210, 0}, {220, 250, 230, 0}, {240, 205, 215, 0}, {0, 0, 0, 0}});
  Eight->MedianFilterSelective8bit(3, 3, 0);
  // Light values 200 205 210 215 220 230 240 250: place 4 is 220.
  EXPECT_EQ(Byte(*Eight, 1, 1), 220);
}

TEST(MedianFilterSelective8bit, MatchesThePlainFormOnRandomImages) {
  struct Case { int W, H, HSize, VSize, Bias; };
  const Case Cases[] = {{9, 7, 3, 3, 0}, {10, 9, 5, 3, 2}, {3, 5, 1, 3, 0}, {8, 9, 3, 5, -1}};
  uint32_t Seed = 40;
  for (const Case& C : Cases) {
    // Two grey families so that most windows are one class.
    std::mt19937 Gen(Seed++);
    auto D = std::make_unique<TDIB>();
    D->New(C.W, C.H, pf8bit, 200, 200);
    for (int y = 0; y < C.H; ++y)
      for (int x = 0; x < C.W; ++x) D->ScanLine(y)[x] = uint8_t(((x / 4 + y / 4) % 2 ? 180 : 20) + Gen() % 40);
    auto Orig = D->Duplicate();
    auto Mask = D->Duplicate();
    // The Otsu-thresholded copy stands for the two classes; a window pixel belongs to the centre's
    // class when its mask value equals the centre's.
    Mask->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
    D->MedianFilterSelective8bit(C.HSize, C.VSize, C.Bias);
    const int n = C.HSize * C.VSize;
    // The sizes are not made odd here, so every case uses odd sizes.
    const int Rank = n / 2 + std::clamp(C.Bias, -(C.HSize / 2), C.HSize / 2);
    const TPlainWindow Win{C.HSize, C.VSize};
    int Changed = 0;
    for (int y = 0; y < C.H; ++y)
      for (int x = 0; x < C.W; ++x) {
        auto Vals = Win.Collect(C.W, C.H, x, y, [&](int a, int b) { return Byte(*Orig, a, b); });
        auto Cls = Win.Collect(C.W, C.H, x, y, [&](int a, int b) { return Mask->GetPixelValue(a, b); });
        std::vector<uint8_t> Same;
        for (size_t i = 0; i < Vals.size(); ++i)
          if (Cls[i] == Mask->GetPixelValue(x, y)) Same.push_back(Vals[i]);
        const int l = int(Same.size());
        // A pixel is replaced only when more than 85 percent of the window shares its class. The
        // new value has rank min(Rank, l div 2) among the same-class values.
        const uint8_t Want = l > 0.85 * n ? SelectByScans(Same, std::min(Rank, l / 2)) : Byte(*Orig, x, y);
        Changed += Want != Byte(*Orig, x, y);
        ASSERT_EQ(Byte(*D, x, y), Want) << "at " << x << "," << y;
      }
    // This makes sure each case actually exercised a replacement and not only the keep branch.
    EXPECT_GT(Changed, 0);
  }
}

TEST(MedianFilter24bit, TakesTheColourNearestToAllOthers) {
  auto D = Rgb24({{{10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
                  {{10, 20, 30}, {250, 0, 0}, {10, 20, 30}},
                  {{10, 20, 30}, {10, 20, 30}, {10, 20, 30}}});
  D->MedianFilter24bit(3, 3, 0);
  const tagRGBQUAD C = D->GetPixelRGB(1, 1);
  EXPECT_EQ(C.rgbRed, 10);
  EXPECT_EQ(C.rgbGreen, 20);
  EXPECT_EQ(C.rgbBlue, 30);
  // A rank below 0 writes white.
  auto E = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  E->MedianFilter24bit(3, 3, -5);
  EXPECT_EQ(E->GetPixelValue(0, 0), 0xFFFFFF);
  EXPECT_EQ(E->GetPixelValue(1, 0), 0xFFFFFF);
}

TEST(MedianFilter24bit, MatchesThePairwiseSumsOnRandomImages) {
  struct Case { int W, H, HSize, VSize; };
  const Case Cases[] = {{7, 5, 3, 3}, {5, 6, 3, 2}, {6, 4, 4, 4}, {1, 5, 5, 1}, {8, 3, 1, 6}};
  uint32_t Seed = 70;
  for (const Case& C : Cases) {
    std::mt19937 Gen(Seed++);
    auto D = MadeImage(C.W, C.H, pf24bit, [&](int, int) {
      // Few levels, so ties in the sums occur and the window order decides.
      return Rgb(uint8_t(Gen() % 3 * 100), uint8_t(Gen() % 3 * 100), uint8_t(Gen() % 2 * 200));
    });
    auto Orig = D->Duplicate();
    D->MedianFilter24bit(C.HSize, C.VSize, 0);
    // Only the width is made odd in this check; heights of 2 and 6 are used as given.
    const TPlainWindow Win{C.HSize | 1, C.VSize};
    for (int y = 0; y < C.H; ++y)
      for (int x = 0; x < C.W; ++x) {
        auto Cols = Win.Collect(C.W, C.H, x, y, [&](int a, int b) { return Orig->GetPixelRGB(a, b); });
        // Each window colour's summed squared RGB distance to all window colours is computed, and
        // the strict less-than keeps the first colour in window order when sums tie.
        size_t Best = 0;
        int64_t BestD = -1;
        for (size_t i = 0; i < Cols.size(); ++i) {
          int64_t Sum = 0;
          for (const tagRGBQUAD& J : Cols) {
            const int64_t b = J.rgbBlue - Cols[i].rgbBlue, r = J.rgbRed - Cols[i].rgbRed, g = J.rgbGreen - Cols[i].rgbGreen;
            Sum += b * b + r * r + g * g;
          }
          if (BestD < 0 || Sum < BestD) BestD = Sum, Best = i;
        }
        const tagRGBQUAD Got = D->GetPixelRGB(x, y);
        ASSERT_EQ(Got.rgbRed, Cols[Best].rgbRed) << x << "," << y;
        ASSERT_EQ(Got.rgbGreen, Cols[Best].rgbGreen) << x << "," << y;
        ASSERT_EQ(Got.rgbBlue, Cols[Best].rgbBlue) << x << "," << y;
      }
  }
}

TEST(MedianFilter24bit, SizesBelowOneAreRefused) {
  auto D = Rgb24({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}});
  auto Orig = D->Duplicate();
  for (auto [HS, VS] : {std::pair{3, 0}, std::pair{-3, 3}, std::pair{3, -2}}) {
    ExpectMessage([&] { D->MedianFilter24bit(HS, VS, 0); }, msgInvalidFilterSize);
    ExpectMessage([&] { D->MedianFilter(HS, VS, 0); }, msgInvalidFilterSize);
  }
  ExpectSameBytes(*D, *Orig, "refused");
  // Here HSize 0 is raised to 1, which gives a 1 by 1 window and leaves the image unchanged.
  D->MedianFilter24bit(0, 1, 0);  // an even HSize is raised by one
  ExpectSameBytes(*D, *Orig, "1 by 1 window");
}

TEST(MajorityFilter, WhitensPixelsInMostlyWhiteWindows) {
  // Black value 1: a black pixel with two black neighbours (3 of 9) turns white, one with three
  // (4 of 9) stays.
  auto Three = Mono({".....", ".#...", "..#..", "...#.", "....."}, 1);
  Three->MajorityFilter(3, 3);
  EXPECT_EQ(Picture(*Three), ".....\n.....\n.....\n.....\n.....\n");
  auto Four = Mono({".....", ".#.#.", "..#..", ".#...", "....."}, 1);
  Four->MajorityFilter(3, 3);
  // Each drawn row takes 6 characters, so offset 12 picks row 2, whose centre keeps its black.
  EXPECT_EQ(Picture(*Four).substr(12, 5), "..#..");
  // Black value 0: white when at least 5 of the 9 window pixels are white; rows above the top
  // count as white, columns beside the image as nothing.
  auto Zero = Mono({"#####", "#...#", "#.#.#", "#####"}, 0);
  Zero->MajorityFilter(3, 3);
  EXPECT_EQ(Picture(*Zero), "#...#\n#...#\n#...#\n##.##\n");
}

TEST(MajorityFilter, SizesBelowOneActAsThreeAndOtherFormatsWriteTheirWhite) {
  // Each of these pairs is expected to behave as a 3 by 3 window and clear the diagonal.
  for (auto [HS, VS] : {std::pair{0, 0}, std::pair{-4, 3}, std::pair{2, -1}}) {
    auto D = Mono({".....", ".#...", "..#..", "...#.", "....."}, 1);
    D->MajorityFilter(HS, VS);
    EXPECT_EQ(Picture(*D), ".....\n.....\n.....\n.....\n.....\n") << HS << " " << VS;
  }
  auto G = Gray8({{255, 255, 255}, {255, 0, 255}, {255, 255, 255}});
  // On grey and colour images the centre is expected to become white (255 and 0xFFFFFF), even
  // though it was black.
  G->MajorityFilter(3, 3);
  EXPECT_EQ(Byte(*G, 1, 1), 255);
  auto C = Rgb24({{{255, 255, 255}, {255, 255, 255}}, {{255, 255, 255}, {0, 0, 0}}});
  C->MajorityFilter(3, 3);
  EXPECT_EQ(C->GetPixelValue(1, 1), 0xFFFFFF);
}
