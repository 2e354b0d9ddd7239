#include <gtest/gtest.h>

#include <cmath>

#include "analysis/line_images.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

// At 100 dpi a band is 39 rows (Round(100 / 2.54)), a mark needs more than 31 black pixels of
// it, and the bands step by 19. The pages are 200 x 300 pixels.
namespace {

struct Borders {
  int32_t Left, Right, Top, Bottom;
  friend bool operator==(const Borders&, const Borders&) = default;
};

Borders All(const TDIB& D, double Depth, int32_t MinPercent) {
  return {D.FindLineBorderLeft(Depth, MinPercent), D.FindLineBorderRight(Depth, MinPercent),
          D.FindLineBorderTop(Depth, MinPercent), D.FindLineBorderBottom(Depth, MinPercent)};
}

void PrintTo(const Borders& B, std::ostream* os) {
  *os << B.Left << " " << B.Right << " " << B.Top << " " << B.Bottom;
}

}  // namespace

// One-pixel rules 10 pixels in from each edge, the full length of the page: every full band
// marks them, in each format the black projections read.
TEST(LineBorders, StraightRulesOnEachSide) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(Format);
    auto D = lines::White(200, 300, Format, 100);
    EXPECT_EQ(All(*D, 0.5, 50), (Borders{0, 199, 0, 299}));  // no border: the no-line results
    lines::Fill(*D, 10, 0, 10, 299);
    lines::Fill(*D, 189, 0, 189, 299);
    lines::Fill(*D, 0, 10, 199, 10);
    lines::Fill(*D, 0, 289, 199, 289);
    EXPECT_EQ(All(*D, 0.5, 50), (Borders{10, 189, 10, 289}));
    // No share of bands can exceed 100 per cent; a depth of 0 examines nothing.
    EXPECT_EQ(All(*D, 0.5, 100), (Borders{0, 199, 0, 299}));
    EXPECT_EQ(All(*D, 0.0, 0), (Borders{0, 199, 0, 299}));
    // A depth that does not reach the rules.
    EXPECT_EQ(All(*D, 0.1, 0), (Borders{0, 199, 0, 299}));
  }
}

// A thick border line leaning from column 30 at the top to column 10 at the bottom: the fit
// gives its column at the bottom row. The same page upside down leans the other way.
TEST(LineBorders, TiltedLeftBorder) {
  auto D = lines::White(200, 300, pf1bit, 100);
  for (int32_t y = 0; y < 300; ++y) {
    const int32_t x = int32_t(std::lround(30 - 20.0 * y / 299));
    lines::Fill(*D, x, y, x + 5, y);
  }
  EXPECT_NEAR(D->FindLineBorderLeft(0.5, 50), 10, 1);
  auto Flipped = lines::White(200, 300, pf1bit, 100);
  for (int32_t y = 0; y < 300; ++y) {
    const int32_t x = int32_t(std::lround(30 - 20.0 * y / 299));
    lines::Fill(*Flipped, 199 - x - 5, y, 199 - x, y);
  }
  EXPECT_NEAR(Flipped->FindLineBorderRight(0.5, 50), 189, 1);
}

// Below about 4 dpi a band has fewer than two rows and would never advance: the no-line
// results at once. Resolution 0 too.
TEST(LineBorders, BandsWithoutRowsGiveNoLine) {
  for (int32_t Dpi : {0, 1, 3}) {
    SCOPED_TRACE(Dpi);
    auto D = lines::White(40, 30, pf1bit, Dpi);
    lines::Fill(*D, 0, 0, 39, 29);
    EXPECT_EQ(All(*D, 50.0, 0), (Borders{0, 39, 0, 29}));
  }
}

// A depth beyond the image is cut to it, so the projections stay inside: the rule is still
// found from the left, and from the right as the first mostly black column seen from that
// side; the bottom bands would start past the last column, so no line there. Formats without
// black projections give the no-line results.
TEST(LineBordersFault, DepthBeyondTheImageAndFormatsWithoutProjections) {
  auto D = lines::White(200, 300, pf8bit, 100);
  lines::Fill(*D, 10, 0, 10, 299);
  lines::Fill(*D, 0, 289, 199, 289);
  EXPECT_EQ(D->FindLineBorderLeft(40.0, 50), 10);
  EXPECT_EQ(D->FindLineBorderBottom(40.0, 50), 299);
  EXPECT_EQ(D->FindLineBorderRight(40.0, 50), 199 - 189);  
  for (TPixelFormat Format : {pf4bit, pf15bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(Format);
    TDIB Other;
    Other.New(50, 60, Format, 100, 100);
    EXPECT_EQ(All(Other, 40.0, 0), (Borders{0, 49, 0, 59}));
  }
}

TEST(LineBorders, EmptyImageRaises) {
  TDIB Empty;
  EXPECT_THROW(Empty.FindLineBorderRight(0.5, 50), EHalvenmoricException);
}
