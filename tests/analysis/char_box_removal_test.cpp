#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/char_box_forms.h"
#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"

namespace {

using boxes::BlackIn;
using boxes::BlackOutside;

// ---- Rows of touching cells --------------------------------------------------------------------

// A 300-dpi form: five touching cells of 30 x 36 with 3-pixel frames at (20, 20), a lone cell of
// 20 x 36 at (190, 20), and a 4 x 4 mark; the bars in the cells and the mark are the ink to keep.
struct TCellForm {
  std::unique_ptr<TDIB> D = lines::White(240, 70);
  std::vector<TRect> Ink;
  TCellForm() {
    Ink = boxes::TouchingCells(*D, 20, 20, 5, 30, 36, 3);
    for (const TRect& R : boxes::TouchingCells(*D, 190, 20, 1, 20, 36, 3)) Ink.push_back(R);
    lines::Fill(*D, 220, 5, 223, 8);
    Ink.push_back(TRect{220, 5, 223, 8});
  }
};

TEST(RemoveDistCharRects, ErasesEveryCellFrameAndReportsTheInsides) {
  for (const bool LowQuality : {false, true}) {
    SCOPED_TRACE(LowQuality);
    TCellForm F;
    const int32_t InkBefore = BlackIn(*F.D, F.Ink);
    TBlobList Found;
    Found.Add(1, 2, 3, 4);  // appended to, never cleared
    F.D->RemoveDistCharRects(20, 20, LowQuality, &Found);
    EXPECT_EQ(BlackOutside(*F.D, F.Ink), 0);
    EXPECT_EQ(BlackIn(*F.D, F.Ink), InkBefore);
    if (LowQuality) continue;
    // Frames 3 thick on every side; the bands reach one line inside them.
    std::vector<TRect> Want{{1, 2, 3, 4}};
    for (int32_t r = 0; r < 5; ++r) Want.push_back(TRect{23 + 30 * r, 23, 46 + 30 * r, 52});
    Want.push_back(TRect{193, 23, 206, 52});  // the lone cell taller than wide is one cell
    EXPECT_EQ(RectsOf(Found), Want);
  }
}

TEST(RemoveDistCharRects, MajorityOfSeparators) {
  // Ceil(0.9 x (N - 1)): every boundary up to ten cells, then one miss per ten.
  const std::vector<std::pair<int32_t, int32_t>> Table{{1, 0}, {2, 1}, {3, 2}, {5, 4}, {10, 9},
                                                       {11, 9}, {12, 10}, {21, 18}, {22, 19}};
  for (const auto& [N, Need] : Table) EXPECT_EQ(RequiredSeparators(N), Need) << N;

  // Eleven cells: one missing separator still gives eleven cells, two do not.
  for (const int32_t Missing : {0, 1, 2}) {
    SCOPED_TRACE(Missing);
    auto D = lines::White(370, 70);
    boxes::TouchingCells(*D, 20, 20, 11, 30, 36, 3);
    for (int32_t m = 0; m < Missing; ++m) {
      const int32_t Sep = 20 + 30 * (3 + 4 * m);
      lines::Fill(*D, Sep - 3, 23, Sep + 2, 52, D->GetWhiteValue());
    }
    TBlobList Found;
    D->RemoveDistCharRects(25, 20, false, &Found);
    if (Missing < 2)
      EXPECT_EQ(Found.Count(), 11);
    else
      EXPECT_NE(Found.Count(), 11);
  }
}

TEST(RemoveDistCharRects, RefusesWithoutChangingTheImage) {
  // MinHLen below 1 would let the cell count grow for ever.
  for (const int32_t MinHLen : {0, -3}) {
    TCellForm F;
    const auto Before = PixelRows(*F.D);
    TBlobList Found;
    ExpectHalvenmoric([&] { F.D->RemoveDistCharRects(MinHLen, 20, false, &Found); }, msgMinHLenBelowOne);
    EXPECT_EQ(PixelRows(*F.D), Before);
    EXPECT_EQ(Found.Count(), 0);
  }
  auto Grey = lines::White(40, 40, pf8bit);
  ExpectHalvenmoric([&] { Grey->RemoveDistCharRects(5, 5, false, nullptr); }, msgRequires1Bit);
}

// ---- One row of boxes ---------------------------------------------------------------------------

// 340 x 60: eight boxes of pitch 40 between 3-pixel lines, top rows 5..7, bottom rows 52..54,
// separators at columns 9 + 40 i .. 11 + 40 i; a 3 x 20 bar in the middle of every box.
struct TBoxRow {
  std::unique_ptr<TDIB> D;
  std::vector<TRect> Bars;
  explicit TBoxRow(int32_t Dpi) : D(lines::White(340, 60, pf1bit, Dpi)) {
    lines::Fill(*D, 9, 5, 331, 7);
    lines::Fill(*D, 9, 52, 331, 54);
    for (int32_t i = 0; i <= 8; ++i) lines::Fill(*D, 9 + 40 * i, 5, 11 + 40 * i, 54);
    for (int32_t i = 0; i < 8; ++i) Bars.push_back(TRect{28 + 40 * i, 20, 30 + 40 * i, 39});
    for (const TRect& B : Bars) lines::Fill(*D, B.Left, B.Top, B.Right, B.Bottom);
  }
};

TEST(RemoveCharBoxesNew, GivenCountErasesTheLinesAndReportsEachBox) {
  // Thicknesses given, or estimated from the runs (3 both ways).
  for (const int32_t Th : {3, 0}) {
    SCOPED_TRACE(Th);
    TBoxRow F(300);
    TBlobList Found;
    F.D->RemoveCharBoxesNew(8, Th, Th, &Found);
    std::vector<TRect> Want;
    for (int32_t i = 0; i < 8; ++i) Want.push_back(TRect{9 + 40 * i, 6, 48 + 40 * i, 51});
    EXPECT_EQ(RectsOf(Found), Want);
    EXPECT_EQ(BlackOutside(*F.D, F.Bars), 0);
    EXPECT_EQ(BlackIn(*F.D, F.Bars), 8 * 60);
  }
}

TEST(RemoveCharBoxesNew, EstimatesTheCount) {
  // At 100 dpi the search reach is one column, so the pitch that follows the separators is 41.
  TBoxRow F(100);
  TBlobList Found;
  F.D->RemoveCharBoxesNew(0, 0, 0, &Found);
  ASSERT_EQ(Found.Count(), 8);
  EXPECT_EQ(Found.GetItem(0)->Rect, (TRect{9, 6, 49, 51}));
  EXPECT_EQ(BlackOutside(*F.D, F.Bars), 0);
  EXPECT_EQ(BlackIn(*F.D, F.Bars), 8 * 60);
}

TEST(RemoveCharBoxesNew, StrokeAcrossASeparatorKeepsItsPixelsBeyondHalfTheThickness) {
  // Separators one pixel wide at 10, 50 and 90 between lines on rows 2 and 27; a stroke on row
  // 15 from 40 to 60 crosses the middle one. Half = Round(Th / 2): 0, 2 (tie to even), 2.
  const std::vector<std::pair<int32_t, int32_t>> Table{{1, 0}, {3, 2}, {5, 2}};
  for (const auto& [Th, Half] : Table) {
    SCOPED_TRACE(Th);
    auto D = lines::White(100, 30);
    lines::Fill(*D, 10, 2, 90, 2);
    lines::Fill(*D, 10, 27, 90, 27);
    for (const int32_t x : {10, 50, 90}) lines::Fill(*D, x, 2, x, 27);
    lines::Fill(*D, 40, 15, 60, 15);
    D->RemoveCharBoxesNew(2, Th, 1, nullptr);
    const std::vector<TRect> Left{{40, 15, 49 - Half, 15}}, Right{{51 + Half, 15, 60, 15}};
    EXPECT_EQ(BlackIn(*D, Left) + BlackIn(*D, Right), 21 - (2 * Half + 1));
    EXPECT_EQ(BlackOutside(*D, {Left[0], Right[0]}), 0);
  }
}

TEST(RemoveCharBoxesNew, RefusesWithoutChangingTheImage) {
  // A blank field has no column to sample: no boxes, nothing erased.
  auto Blank = lines::White(120, 40);
  const auto Before = PixelRows(*Blank);
  ExpectHalvenmoric([&] { Blank->RemoveCharBoxesNew(0, 0, 0, nullptr); }, msgNoBoxesFound);
  EXPECT_EQ(PixelRows(*Blank), Before);
  // Black and white are raw values, so only a 1-bit image is taken.
  auto Grey = lines::White(120, 40, pf8bit);
  lines::Fill(*Grey, 10, 5, 12, 30);
  const auto GreyBefore = PixelRows(*Grey);
  ExpectHalvenmoric([&] { Grey->RemoveCharBoxesNew(3, 3, 3, nullptr); }, msgRequires1Bit);
  EXPECT_EQ(PixelRows(*Grey), GreyBefore);
}

TEST(RemoveCharBoxesNew, CountWithoutAPixelOfPitchIsRefusedBeforeAnyChange) {
  // 322 columns between the first and last separator: more boxes than that give a pitch of 0,
  // which would erase one column over and over and report reversed boxes. A thickness across
  // the separators larger than the field leaves no rows to profile, so no boxes either.
  struct TCase {
    int32_t Caselle, HorzLinesThickness;
  };
  for (const TCase C : {TCase{700, 3}, TCase{INT32_MAX, 3}, TCase{8, INT32_MAX}, TCase{0, INT32_MAX}}) {
    SCOPED_TRACE(testing::Message() << C.Caselle << " " << C.HorzLinesThickness);
    TBoxRow F(300);
    const auto Before = PixelRows(*F.D);
    TBlobList Found;
    Found.Add(1, 2, 3, 4);
    ExpectHalvenmoric([&] { F.D->RemoveCharBoxesNew(C.Caselle, C.HorzLinesThickness, 3, &Found); },
                      msgNoBoxesFound);
    EXPECT_EQ(PixelRows(*F.D), Before);
    EXPECT_EQ(RectsOf(Found), (std::vector<TRect>{{1, 2, 3, 4}}));
  }
}

TEST(RemoveCharBoxesNew, LineThickerThanTheFieldIsErasedWhole) {
  // Top and bottom lines INT32_MAX thick: half of that covers every row, so nothing is left.
  TBoxRow F(300);
  F.D->RemoveCharBoxesNew(8, 3, INT32_MAX, nullptr);
  EXPECT_EQ(BlackOutside(*F.D, {}), 0);
}

TEST(RemoveCharBoxesNew, LowResolutionEstimateEnds) {
  // At 2 dpi the smallest pitch rounds to 0 and the reach spans more than a pitch of 1: pitches
  // start at 1 and every step moves on by at least a column.
  TBoxRow F(2);
  TBlobList Found;
  F.D->RemoveCharBoxesNew(0, 3, 3, &Found);
  EXPECT_GT(Found.Count(), 0);
  EXPECT_EQ(BlackIn(*F.D, F.Bars), 8 * 60);
}

}  // namespace
