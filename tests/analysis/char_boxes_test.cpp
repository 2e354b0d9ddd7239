#include <gtest/gtest.h>

#include <vector>

#include "analysis/form_images.h"
#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"

namespace {


int32_t AllBlack(const TDIB& D) { return lines::BlackIn(D, 0, 0, int32_t(D.Width()) - 1, int32_t(D.Height()) - 1); }

// Five boxes 30 wide between rules at rows 50 and 100, and a handwritten 1 in the third box
// that runs from the top rule to the bottom one.
std::unique_ptr<TDIB> BoxField() {
  auto D = lines::White(200, 150);
  forms::BoxRow(*D, 20, 50, 100, 30, 5);
  lines::Fill(*D, 94, 53, 96, 99);
  return D;
}

// A comb of 10 cells 30 wide: ticks rising 30 rows from a base line at row 100; with One, a
// stroke standing on the line in the middle of the fifth cell.
std::unique_ptr<TDIB> Comb(bool One) {
  auto D = lines::White(360, 150);
  lines::Fill(*D, 20, 100, 322, 102);
  for (int32_t i = 0; i <= 10; ++i) lines::Fill(*D, 20 + 30 * i, 70, 22 + 30 * i, 102);
  if (One) lines::Fill(*D, 154, 75, 156, 102);
  return D;
}

// A base line broken between columns 120 and 139, ticks that stop three rows above it every 30
// columns (the last beyond its end), a 1 in the third cell, and a bare line further down.
std::unique_ptr<TDIB> BrokenComb() {
  auto D = lines::White(240, 150);
  lines::Fill(*D, 20, 100, 119, 102);
  lines::Fill(*D, 140, 100, 199, 102);
  for (int32_t i = 0; i <= 6; ++i) lines::Fill(*D, 20 + 30 * i, 70, 22 + 30 * i, 97);
  lines::Fill(*D, 94, 72, 96, 97);
  lines::Fill(*D, 20, 130, 199, 132);
  return D;
}

}  // namespace

// The box of the outer rules, and every vertical line between its top and bottom rules away
// from the corners, tagged with the box.
TEST(CharBoxes, FindCharRects) {
  auto D = BoxField();
  TRectBoxList Boxes;
  TBlobList Seps;
  EXPECT_EQ(D->FindCharRects(100, 0, 40, 0, Boxes, Seps), 1);
  EXPECT_EQ(Boxes.GetRectBox(0)->Area, (TRect{20, 50, 172, 102}));
  EXPECT_EQ(RectsOf(Seps), (std::vector<TRect>{{50, 50, 52, 102}, {80, 50, 82, 102}, {94, 50, 96, 102},
                                             {110, 50, 112, 102}, {140, 50, 142, 102}}));
  EXPECT_EQ(Tags(Seps), (std::vector<int32_t>(5, 0)));
}

// Separators on the boundaries of NumeOfChar equal cells go, the 1 in the middle of a cell
// stays (141 pixels between the rules); NumeOfChar 0 erases every separator. Cells narrower
// than half a pixel have no boundary: every separator stays, the box still goes.
TEST(CharBoxes, RemoveCharRects) {
  struct Case {
    int32_t NumeOfChar, Left;
  };
  for (const Case& C : std::vector<Case>{{5, 141}, {0, 0}, {400, 5 * 141}}) {
    auto D = BoxField();
    D->RemoveCharRects(100, 0, 40, 0, C.NumeOfChar, false);
    EXPECT_EQ(AllBlack(*D), C.Left) << C.NumeOfChar;
    EXPECT_EQ(lines::BlackIn(*D, 0, 50, 199, 52) + lines::BlackIn(*D, 0, 100, 199, 102), 0);
  }
}

TEST(CharBoxes, CombFields) {
  auto D = Comb(false);
  TBlobList H, Seps;
  EXPECT_EQ(D->FindCharSeparators(100, 0, 20, 0, H, Seps), 1);
  EXPECT_EQ(RectsOf(H), (std::vector<TRect>{{20, 100, 322, 102}}));
  EXPECT_EQ(Seps.Count(), 11);
  EXPECT_EQ(Tags(Seps), (std::vector<int32_t>(11, 0)));

  // The ticks go with the line; the 1 keeps its 75 pixels above it. With cells under half a
  // pixel the ticks stay (30 rows each above the line) and the line still goes.
  struct Case {
    int32_t NumeOfChar, Left;
  };
  for (const Case& C : std::vector<Case>{{10, 75}, {0, 0}, {1000, 11 * 90 + 75}}) {
    auto E = Comb(true);
    E->RemoveCharSeparators(100, 0, 20, 0, C.NumeOfChar);
    EXPECT_EQ(AllBlack(*E), C.Left) << C.NumeOfChar;
    EXPECT_EQ(lines::BlackIn(*E, 0, 100, 359, 102), 0);
  }
}

// Pieces of a base line 3 pixels thick join across a gap of 20 columns; one pixel thick they
// never do, since the platform's intersection finds no overlap one row high.
TEST(CharBoxes, BrokenBaseLinesJoin) {
  struct Case {
    int32_t Thickness;
    std::vector<TRect> Lines;
  };
  for (const Case& C : std::vector<Case>{{3, {{20, 100, 199, 102}}}, {1, {{20, 100, 119, 100}, {140, 100, 199, 100}}}}) {
    auto D = lines::White(240, 150);
    lines::Fill(*D, 20, 100, 119, 100 + C.Thickness - 1);
    lines::Fill(*D, 140, 100, 199, 100 + C.Thickness - 1);
    TBlobList H, Seps;
    EXPECT_EQ(D->FindDiscCharSeparators(50, 0, 20, 0, H, Seps, 0), int32_t(C.Lines.size()));
    EXPECT_EQ(RectsOf(H), C.Lines) << C.Thickness;
  }
}

// Ticks that stop short of a broken line are its separators; the last one, beyond the line's
// end, stretches the field. They go with the line; the 1 stays (78 pixels), and so does the
// bare line below (540 pixels), which has no separator. Without a cell boundary nothing goes.
TEST(CharBoxes, RemoveDistCharSeparators) {
  auto D = BrokenComb();
  TBlobList H, Seps;
  EXPECT_EQ(D->FindDiscCharSeparators(50, 0, 20, 0, H, Seps, 0), 2);
  EXPECT_EQ(RectsOf(H), (std::vector<TRect>{{20, 100, 199, 102}, {20, 130, 199, 132}}));
  EXPECT_EQ(Seps.Count(), 8);

  struct Case {
    int32_t NumeOfChar, Left;
  };
  const int32_t Whole = AllBlack(*D);
  for (const Case& C : std::vector<Case>{{6, 78 + 540}, {0, 540}, {1000, Whole}}) {
    auto E = BrokenComb();
    E->RemoveDistCharSeparators(50, 0, 20, 0, C.NumeOfChar, 0);
    EXPECT_EQ(AllBlack(*E), C.Left) << C.NumeOfChar;
  }
}

TEST(CharBoxes, RemoversNeedOneBit) {
  auto D = lines::White(30, 20, pf8bit);
  lines::Fill(*D, 2, 2, 27, 4, 0);
  ExpectHalvenmoric([&] { D->RemoveCharRects(5, 0, 5, 0, 1, true); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { D->RemoveCharSeparators(5, 0, 5, 0, 1); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { D->RemoveDistCharSeparators(5, 0, 5, 0, 1, 0); }, msgRequires1Bit);
  EXPECT_EQ(D->GetPixelValue(2, 2), 0);
  EXPECT_EQ(D->GetPixelValue(2, 5), 255);
}
