#include "engine/codeline_geometry.h"

#include <gtest/gtest.h>

#include <memory>

#include "image/dibunit.h"

namespace {

// A white 8-bit page at Dpi with black where Ink(x, y) says.
template <class F>
std::unique_ptr<TDIB> Page(int32_t W, int32_t H, int32_t Dpi, F Ink) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, Dpi, Dpi);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = Ink(x, y) ? 0 : 255;
  return D;
}

// Ten 10-column characters at a pitch of 20 from column 100, rows Top .. Top + 17.
auto Characters(int32_t Top) {
  return [Top](int32_t x, int32_t y) { return y >= Top && y < Top + 18 && x >= 100 && x < 300 && (x - 100) % 20 < 10; };
}

#define EXPECT_RECT(A, L, T, R, B)                                                                   \
  do {                                                                                               \
    const TRect R_ = (A);                                                                            \
    EXPECT_EQ(R_.Left, L);                                                                           \
    EXPECT_EQ(R_.Top, T);                                                                            \
    EXPECT_EQ(R_.Right, R);                                                                          \
    EXPECT_EQ(R_.Bottom, B);                                                                         \
  } while (0)

TEST(CharacterGeometry, WindowsAndWidths) {
  const TPoint At150{150, 150}, At300{300, 300};
  EXPECT_RECT(CharWindowAt(At150, TPoint{100, 50}), 93, 41, 108, 60);
  EXPECT_RECT(CharWindowAt(At300, TPoint{100, 50}), 100 + 16 - 31 + 1, 50 + 20 - 39 + 1, 116, 70);
  // Round(100 x 0.065) = 6 (6.5 to even), Round(100 x 0.13) = 13.
  EXPECT_RECT(CharWindowAt(TPoint{100, 100}, TPoint{0, 0}), -4, -6, 5, 6);
  const struct {
    char C;
    int At150, At300;
  } Widths[] = {{'1', 8, 16}, {'2', 8, 16}, {'3', 10, 20}, {'5', 10, 20}, {'7', 10, 20},
                {'4', 12, 23}, {'6', 12, 23}, {'9', 12, 23}, {'0', 14, 27}, {'8', 14, 27},
                {':', 14, 27}, {';', 14, 27}, {'<', 14, 27}, {'=', 14, 27}};
  for (const auto& W : Widths) {
    EXPECT_EQ(E13BCharWidth(At150, W.C), W.At150) << W.C;
    EXPECT_EQ(E13BCharWidth(At300, W.C), W.At300) << W.C;
  }
  for (char C : {'/', '>', 'A', ' '}) {
    try {
      E13BCharWidth(At150, C);
      ADD_FAILURE() << C;
    } catch (const rtl::Exception& E) {
      EXPECT_EQ(E.Message(), std::string("No character size know for \"") + C + "\"");
    }
  }
}

TEST(CharacterGeometry, InnerBlanksBelongToTheCharacter) {
  // 1 marks a gap column; columns 0 .. 11.
  const std::vector<bool> Gaps = {1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1};
  struct Case {
    int32_t Left, Right, Expected;
  };
  for (const Case& C : {Case{0, 11, 8},    // the five blanks between columns 2 and 9 count
                        Case{2, 9, 8},     // a window that starts and ends on ink
                        Case{4, 8, 0},     // only blank: nothing
                        Case{-3, 3, 2},    // outside the image counts as gap
                        Case{9, 20, 1},    // likewise past the right side
                        Case{5, 4, 0}})    // an empty window
    EXPECT_EQ(CharacterColumns(Gaps, C.Left, C.Right), C.Expected) << C.Left << ".." << C.Right;
  EXPECT_EQ(CharacterColumns({}, 0, 5), 0);
}

TEST(LocateCodeline, BandMarginsAndGapMapAt150Dpi) {
  auto D = Page(600, 200, 150, Characters(150));
  TCodelineLocation L;
  LocateCodeline(*D, L);
  EXPECT_EQ(L.Resolution.X, 150);
  EXPECT_EQ(L.Resolution.Y, 150);
  // Band of CharHeight 18 + 1 rows; 19 columns of margin (Round(150 / 8)) beyond the ink.
  EXPECT_RECT(L.CodelineRect, 81, 150, 308, 168);
  ASSERT_EQ(L.ColonnaSpazio.size(), 600u);
  // Runs of more than G = 4 low-ink columns are gaps: the lead-in from column 0, the 10-column
  // spaces, the trailing run up to column 598; column 599 never is.
  for (int x = 0; x < 600; ++x) {
    const bool Ink = x >= 100 && x < 300 && (x - 100) % 20 < 10;
    EXPECT_EQ(L.ColonnaSpazio[size_t(x)], !Ink && x != 599) << x;
  }
  // The image is not changed.
  for (int x = 0; x < 600; ++x) ASSERT_EQ(D->ScanLine(155)[x], Characters(150)(x, 155) ? 0 : 255);
}

TEST(LocateCodeline, ShortGapsBlankImagesAndLowImages) {
  // Spaces of 4 columns (= G) are not gaps.
  auto Tight = Page(600, 200, 150, [](int32_t x, int32_t y) {
    return y >= 150 && y < 168 && x >= 100 && x < 300 && (x - 100) % 14 < 10;
  });
  TCodelineLocation L;
  LocateCodeline(*Tight, L);
  for (int x = 100; x < 290; ++x) ASSERT_FALSE(L.ColonnaSpazio[size_t(x)]) << x;
  // No ink: the band is the bottom 5/8 inch (94 rows), shrunk to its last r + 1 columns.
  auto Blank = Page(600, 200, 150, [](int32_t, int32_t) { return false; });
  LocateCodeline(*Blank, L);
  EXPECT_RECT(L.CodelineRect, 580, 106, 599, 199);
  // An image lower than 5/8 inch is searched whole.
  auto Low = Page(600, 60, 150, Characters(20));
  LocateCodeline(*Low, L);
  EXPECT_EQ(L.CodelineRect.Top, 20);
  EXPECT_EQ(L.CodelineRect.Bottom, 38);
}

TEST(LocateCodeline, BlackSideBarsAreCutOff) {
  // A bar along the left edge of every row, 90 columns wide, ends the band's left side there.
  auto D = Page(600, 200, 150, [](int32_t x, int32_t y) { return x < 90 || Characters(150)(x, y); });
  TCodelineLocation L;
  LocateCodeline(*D, L);
  EXPECT_EQ(L.CodelineRect.Left, 90);
  EXPECT_EQ(L.CodelineRect.Top, 150);
  // A bar on the right, on one row of the strip only, cuts the right side just as well.
  auto R = Page(600, 200, 150, [](int32_t x, int32_t y) { return (x >= 540 && y == 160) || Characters(150)(x, y); });
  LocateCodeline(*R, L);
  EXPECT_EQ(L.CodelineRect.Right, 308);
  EXPECT_EQ(L.CodelineRect.Left, 81);
  // Rows black from side to side just under the characters are a border, not a bar: the band
  // keeps its ends.
  auto Under = Page(600, 200, 150, [](int32_t x, int32_t y) { return y >= 170 || Characters(150)(x, y); });
  LocateCodeline(*Under, L);
  EXPECT_EQ(L.CodelineRect.Right, 308);
  EXPECT_EQ(L.CodelineRect.Left, 81);
}

TEST(LocateCodeline, ImagesNarrowerThanAnInchStayInsideTheirRows) {
  // 100 columns at 150 dpi, one strip row black across: the scans stop at the image's edges.
  auto D = Page(100, 120, 150, [](int32_t x, int32_t y) { return y == 100 || (y >= 92 && y < 110 && x % 20 < 8); });
  TCodelineLocation L;
  LocateCodeline(*D, L);
  EXPECT_EQ(L.ColonnaSpazio.size(), 100u);
  EXPECT_LT(L.CodelineRect.Right, L.CodelineRect.Left);  // the black row leaves no stretch
}

}  // namespace
