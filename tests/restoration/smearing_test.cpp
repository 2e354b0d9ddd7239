/*
 * Tests smearing, which fills the gap between two dark pixels along a row or column when they lie
 * close enough. Smear makes a new image for 1-, 4-, 8- and 24-bit sources and returns null for
 * other formats. Smear1BitVert changes a 1-bit image in place, column by column. The file also
 * tests Voronoi, which builds an 8-bit map of rounded distances to the nearest pixel of a given
 * value within a square window, reading 255 where no such pixel is in reach.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

// Each case is a single row smeared with Dist; "#...#..." at Dist 4 has its dark pixels 4 columns
// apart, so columns 0 to 4 end up dark.
TEST(Smearing, HorizontalFillsGapsUpToTheDistance) {
  struct Case {
    std::string Row;
    int32_t Dist;
    std::string Expected;
  } Cases[] = {
      {"#...#...", 4, "#####..."},   // exactly SmearDist apart: filled
      {"#...#...", 3, "#...#..."},   // SmearDist + 1 apart: open
      {"#.#..#..", 3, "######.."},   // the farthest partner is taken, then walked on
      {"#...#...", 0, "#...#..."},   // nothing to the right of X1
      {"#...#...", -5, "#...#..."},
      {".....#.#", 9, ".....###"},   // a stretch may end in the last column
      {"#......#", 99, "########"},  // clipped to the last column
  };
  for (const Case& C : Cases) {
    const auto D = Mono({C.Row});
    // Smear returns a new image; the loop also checks that the source row is unchanged.
    const auto R = D->Smear(C.Dist);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(MonoRows(*R), std::vector<std::string>{C.Expected}) << C.Row << " " << C.Dist;
    EXPECT_EQ(MonoRows(*D), std::vector<std::string>{C.Row});  // the source stays
  }
}

TEST(Smearing, VerticalSmearsColumnsInPlace) {
  auto D = Mono({"#.#", "...", "..#", "#..", "..."});
  // Column 0 has dark rows 0 and 3, which are 3 apart, so rows 1 and 2 fill; column 2 has dark
  // rows 0 and 2, so row 1 fills; row 4 stays white.
  D->Smear1BitVert(3);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"#.#", "#.#", "#.#", "#..", "..."}));
}

TEST(Smearing, EightBitDarkIsAtMost128AndBecomesZero) {
  // 100 and 128 count as dark and lie 3 apart, so columns 0 to 3 all become 0; 50 at column 7 has
  // no dark partner within 3 columns and keeps its value.
  const auto D = Gray8({{100, 200, 200, 128, 255, 255, 255, 50, 255}});
  const auto R = D->Smear(3);
  EXPECT_EQ(Rows8(*R), (std::vector<std::vector<int>>{{0, 0, 0, 0, 255, 255, 255, 50, 255}}));
  EXPECT_EQ(R->PixelFormat(), pf8bit);
}

TEST(Smearing, FourAndTwentyFourBitFillWithTheBlackValue) {
  auto D4 = std::make_unique<TDIB>();
  D4->New(6, 1, pf4bit, 200, 200);
  D4->FixGrayPalette();
  const int32_t B4 = D4->GetBlackValue();
  // Black at columns 0 and 3 and grey 9 elsewhere: the gap between them takes the black value, and
  // columns 4 and 5 keep 9.
  for (int32_t x = 0; x < 6; ++x) D4->SetPixelValue(x, 0, x == 0 || x == 3 ? B4 : 9);
  const auto R4 = D4->Smear(3);
  ASSERT_EQ(R4->PixelFormat(), pf4bit);
  EXPECT_EQ(RawPixels(*R4), (std::vector<int32_t>{B4, B4, B4, B4, 9, 9}));

  // (1, 1, 1) is not black: only exactly 0, 0, 0 counts.
  const auto D24 = Rgb24({{{0, 0, 0}, {9, 9, 9}, {0, 0, 0}, {1, 1, 1}, {9, 9, 9}, {0, 0, 0}, {7, 7, 7}}});
  const auto R24 = D24->Smear(2);
  ASSERT_EQ(R24->PixelFormat(), pf24bit);
  // With equal channels a grey g reads as g + g * 256 + g * 65536. Black at columns 0 and 2 fills
  // column 1; column 5 is 3 from column 2, too far at Dist 2.
  const int32_t Grey9 = 9 + 9 * 256 + 9 * 65536, Grey7 = 7 + 7 * 256 + 7 * 65536;
  EXPECT_EQ(RawPixels(*R24), (std::vector<int32_t>{0, 0, 0, 1 + 256 + 65536, Grey9, 0, Grey7}));
}

TEST(Smearing, OtherFormatsGiveNilOrTheFormatMessage) {
  for (TPixelFormat F : {pf15bit, pf16bit, pf32bit}) {
    auto D = std::make_unique<TDIB>();
    D->New(4, 2, F, 200, 200);
    EXPECT_EQ(D->Smear(3), nullptr);
  }
  // Each per-format smear refuses the others instead of reading past their rows.
  auto M = Mono({"#...#"});
  const auto G = Gray8({{0, 255, 255, 0, 255}});
  ExpectHalvenmoric([&] { (void)M->Smear8Bit(3); }, msgRequires8Bit);
  ExpectHalvenmoric([&] { (void)M->Smear24Bit(3); }, msgRequires24Bit);
  ExpectHalvenmoric([&] { (void)G->Smear4Bit(3); }, msgRequires4Bit);
  ExpectHalvenmoric([&] { (void)G->Smear1BitHorz(3); }, msgRequires1Bit);
  auto G2 = Gray8({{0}, {255}, {0}, {255}});
  ExpectHalvenmoric([&] { G2->Smear1BitVert(3); }, msgRequires1Bit);
  // The refused vertical smear leaves the image as it was.
  EXPECT_EQ(Rows8(*G2), (std::vector<std::vector<int>>{{0}, {255}, {0}, {255}}));
}

TEST(Smearing, DistanceOverflowRaises) {
  // X1 = 0 adds without overflow; the dark pixel at X1 = 1 does not.
  const auto D = Mono({".#...#"});
  EXPECT_THROW((void)D->Smear(std::numeric_limits<int32_t>::max()), rtl::EIntOverflow);
}

TEST(DistanceMap, DistancesToTheNearestPixelWithinTheSquareWindow) {
  auto D = Mono({"#....", ".....", ".....", ".....", "....."});
  D->SetXResolution(300);
  // Window 3 reaches at most three columns and rows from the dark pixel; the result is 8 bit and
  // keeps each axis's resolution.
  const auto R = D->Voronoi(3, -1);
  ASSERT_EQ(R->PixelFormat(), pf8bit);
  EXPECT_EQ(R->XResolution(), 300);
  EXPECT_EQ(R->YResolution(), 200);
  // (2, 1): sqrt 5 -> 2; (2, 2): sqrt 8 -> 3; (3, 3): sqrt 18 -> 4 at the window's corner;
  // column or row 4 lies outside the window of (0, 0).
  EXPECT_EQ(Rows8(*R), (std::vector<std::vector<int>>{{0, 1, 2, 3, 255},
                                                      {1, 1, 2, 3, 255},
                                                      {2, 2, 3, 4, 255},
                                                      {3, 3, 4, 4, 255},
                                                      {255, 255, 255, 255, 255}}));
}

TEST(DistanceMap, SmallAndEmptyWindowsAndAChosenColour) {
  const auto G = Gray8({{7, 3, 7}, {3, 3, 3}});
  // Window 0 gives distance 0 only on the pixels of value 7 themselves, and 255 everywhere else.
  EXPECT_EQ(Rows8(*G->Voronoi(0, 7)), (std::vector<std::vector<int>>{{0, 255, 0}, {255, 255, 255}}));
  // A negative window or a value that no pixel has leaves every cell at 255.
  EXPECT_EQ(Rows8(*G->Voronoi(-1, 7)), (std::vector<std::vector<int>>{{255, 255, 255}, {255, 255, 255}}));
  EXPECT_EQ(Rows8(*G->Voronoi(5, 9)), (std::vector<std::vector<int>>{{255, 255, 255}, {255, 255, 255}}));
  EXPECT_EQ(Rows8(*G->Voronoi(1, 7)), (std::vector<std::vector<int>>{{0, 1, 0}, {1, 1, 1}}));
  // 32767 is the largest window accepted; one more raises an overflow.
  EXPECT_THROW((void)G->Voronoi(32768, 7), rtl::EIntOverflow);
  EXPECT_EQ(Rows8(*G->Voronoi(32767, 7)), (std::vector<std::vector<int>>{{0, 1, 0}, {1, 1, 1}}));
}

}  // namespace
