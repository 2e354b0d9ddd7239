/*
 * Tests the 1-bit morphology helpers Thick, RemoveBlackWires, DilateAscent and ErodeAscent. Mono
 * builds each small image from rows of '#' and '.', and Picture reads the result back as rows
 * joined by '|', so the expected images look like the input. Most cases run twice, with black
 * stored as palette value 0 and then as 1, to show that results follow the black value and not the
 * raw bit.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/messages.h"
#include "rtl/exceptions.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

namespace {

// A 1-bit image from rows of '#' (black) and '.', with black stored as BlackValue.
std::unique_ptr<TDIB> Mono(std::initializer_list<std::string> Rows, int BlackValue = 0) {
  auto D = std::make_unique<TDIB>();
  // Width comes from the first row, so every row must be at least that long; the height is the
  // number of rows.
  const int W = int(Rows.begin()->size());
  D->New(W, int(Rows.size()), pf1bit, 200, 200);
  // Palette entry BlackValue becomes black and the other of 0 and 1 becomes white, so a test can
  // store black either way.
  D->SetPaletteEntry(BlackValue, Rgb(0, 0, 0));
  D->SetPaletteEntry(1 - BlackValue, Rgb(255, 255, 255));
  int y = 0;
  for (const std::string& Row : Rows) {
    for (int x = 0; x < W; ++x) D->SetPixelValue(x, y, Row[size_t(x)] == '#' ? BlackValue : 1 - BlackValue);
    ++y;
  }
  return D;
}

std::string Picture(const TDIB& D) {
  std::string S;
  for (int y = 0; y < int(D.Height()); ++y) {
    if (y) S += '|';
    // Comparing with GetBlackValue gives the same string whichever bit value black is stored as.
    for (int x = 0; x < int(D.Width()); ++x) S += D.GetPixelValue(x, y) == D.GetBlackValue() ? '#' : '.';
  }
  return S;
}

}  // namespace

TEST(Thick, GrowsEveryBlackPixelIntoASquareCutAtTheEdges) {
  for (int Black : {0, 1}) {
    auto D = Mono({"......", "......", "...#..", "......", ".....#"}, Black);
    D->Thick(1);
    // Worked: with radius 1 the pixel at (3, 2) fills x 2 to 4 and y 1 to 3, while the one at (5,
    // 4) fills only x 4 to 5 and y 3 to 4, its square cut at the right and bottom edges.
    EXPECT_EQ(Picture(*D), "......|..###.|..###.|..####|....##") << Black;
    auto Same = Mono({"#.....", "......", "..#.#."}, Black);
    Same->Thick(0);
    EXPECT_EQ(Picture(*Same), "#.....|......|..#.#.");
    Same->Thick(2);
    // Radius 2 from (0, 0), (2, 2) and (4, 2) together covers every pixel of the 6 x 3 image.
    EXPECT_EQ(Picture(*Same), "######|######|######");
  }
}

TEST(Thick, MatchesTheSquaresOfEveryBlackPixelOnRandomImages) {
  std::mt19937 Gen(3);
  for (int Radius : {1, 2, 5}) {
    auto D = MadeImage(13, 9, pf1bit, [&](int, int) { return Gen() % 9 == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
    auto Orig = D->Duplicate();
    D->Thick(Radius);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        // Brute-force check: a result pixel must be black exactly when some original pixel of
        // value 0 lies within Radius of it in both x and y.
        bool Near = false;
        for (int yy = 0; yy < 9; ++yy)
          for (int xx = 0; xx < 13; ++xx)
            Near |= std::abs(xx - x) <= Radius && std::abs(yy - y) <= Radius && Orig->GetPixelValue(xx, yy) == 0;
        ASSERT_EQ(D->GetPixelValue(x, y) == 0, Near) << Radius << " at " << x << "," << y;
      }
  }
}

TEST(Thick, RefusesNegativeRadiiAndOtherFormats) {
  auto D = Mono({"..", ".#"});
  ExpectMessage([&] { D->Thick(-1); }, msgInvalidRadius);
  // The refused call leaves the image untouched.
  EXPECT_EQ(Picture(*D), "..|.#");
  auto G = Gray8({{0, 255}});
  ExpectMessage([&] { G->Thick(1); }, msgRequires1Bit);
}

TEST(RemoveBlackWires, WhitensOnePixelWideLines) {
  // A vertical one-pixel line in column 2, a two-pixel line in columns 4 and 5, and an isolated
  // pixel at (7, 2).
  auto Make = [] { return Mono({"..#.##...", "..#.##...", "..#.##.#.", "..#.##...", "........."}); };
  auto V = Make();
  // 5 counts the four pixels of column 2 plus the isolated pixel; the two-pixel-wide line is kept.
  EXPECT_EQ(V->RemoveBlackWires(false, true), 5);
  EXPECT_EQ(Picture(*V), "....##...|....##...|....##...|....##...|.........");
  auto Both = Make();
  // Both passes judge the image as it was: the isolated pixel is counted twice, the vertical
  // line's pixels have black above or below them.
  EXPECT_EQ(Both->RemoveBlackWires(true, true), 6);
  EXPECT_EQ(Picture(*Both), "....##...|....##...|....##...|....##...|.........");
  // Lines in the first and last columns stay.
  auto Edge = Mono({"#..#", "#..#"}, 1);
  EXPECT_EQ(Edge->RemoveBlackWires(false, true), 0);
}

TEST(RemoveBlackWires, RangesOfTinyImages) {
  auto Narrow = Mono({"#", "."});
  // A one-pixel-wide image throws when both passes are asked for, and the next line shows it is
  // left unchanged.
  EXPECT_THROW(Narrow->RemoveBlackWires(true, true), rtl::EIntOverflow);
  EXPECT_EQ(Picture(*Narrow), "#|.");
  // With neither pass asked for it returns 0 without throwing.
  EXPECT_EQ(Narrow->RemoveBlackWires(false, false), 0);
  auto Two = Mono({"##", "##"});
  // A 2 x 2 all-black block has no one-pixel-wide line, so nothing is whitened.
  EXPECT_EQ(Two->RemoveBlackWires(true, true), 0);
}

TEST(DilateAndErodeAscent, ThreeByThreeOnInnerPixels) {
  for (int Black : {0, 1}) {
    auto D = Mono({".....", ".....", "..#..", ".....", "....."}, Black);
    D->DilateAscent();
    // Dilation blackens the 3 x 3 square around the single pixel, and erosion shrinks it back,
    // with black stored as either value.
    EXPECT_EQ(Picture(*D), ".....|.###.|.###.|.###.|.....") << Black;
    D->ErodeAscent();
    EXPECT_EQ(Picture(*D), ".....|.....|..#..|.....|.....") << Black;
  }
  // The outermost rows and columns never change.
  auto Edge = Mono({"#...", "....", "...."});
  Edge->DilateAscent();
  // (0, 0) is on the border and stays black; (1, 1) turns black because its 3 x 3 neighbourhood
  // holds (0, 0).
  EXPECT_EQ(Picture(*Edge), "#...|.#..|....");
  // This 3 x 3 grey image has only one inner pixel, the only one either call may change.
  auto G = Gray8({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
  G->DilateAscent();
  G->ErodeAscent();
  EXPECT_EQ(G->ScanLine(1)[1], 255);
}
