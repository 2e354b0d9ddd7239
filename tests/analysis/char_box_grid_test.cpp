#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "analysis/char_box_forms.h"
#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/watchdog.h"

namespace {

using boxes::BlackOutside;

// 140 x 40: one row of five boxes with insides of 16 x 20 from (20, 10), every 18 columns,
// between 2-pixel lines (rows 8..9 and 30..31, columns 18 + 18 j .. 19 + 18 j); a 4 x 12 bar
// 6 columns and 4 rows into every box.
struct TGridField {
  std::unique_ptr<TDIB> D = lines::White(140, 40);
  std::vector<TRect> Bars;
  TGridField() {
    lines::Fill(*D, 18, 8, 109, 9);
    lines::Fill(*D, 18, 30, 109, 31);
    for (int32_t j = 0; j <= 5; ++j) lines::Fill(*D, 18 + 18 * j, 8, 19 + 18 * j, 31);
    for (int32_t j = 0; j < 5; ++j) Bars.push_back(TRect{26 + 18 * j, 14, 29 + 18 * j, 25});
    for (const TRect& B : Bars) lines::Fill(*D, B.Left, B.Top, B.Right, B.Bottom);
  }
  std::unique_ptr<TDIB> Search(TBlobList* Found, int32_t S = 1) const {
    return D->IpotizzaCaselle(14, 18, 18, 22, 1, 3, 0, 0, 5, 1, Found, S);
  }
};

std::vector<TRect> TrueBoxes() {
  std::vector<TRect> R;
  for (int32_t j = 0; j < 5; ++j) R.push_back(TRect{20 + 18 * j, 10, 35 + 18 * j, 29});
  return R;
}

TEST(IpotizzaCaselle, FindsTheBoxesAndKeepsOnlyTheirContents) {
  // Half-pixel steps find the same grid: the whole sizes are among them.
  for (const int32_t S : {1, 2}) {
    SCOPED_TRACE(S);
    TGridField F;
    const auto Before = PixelRows(*F.D);
    TBlobList Found;
    Found.Add(0, 0, 1, 1);  // appended to
    const auto Out = F.Search(&Found, S);
    std::vector<TRect> Want{{0, 0, 1, 1}};
    for (const TRect& R : TrueBoxes()) Want.push_back(R);
    EXPECT_EQ(RectsOf(Found), Want);
    auto Bars = lines::White(140, 40);
    for (const TRect& B : F.Bars) lines::Fill(*Bars, B.Left, B.Top, B.Right, B.Bottom);
    EXPECT_EQ(PixelRows(*Out), PixelRows(*Bars));
    EXPECT_EQ(PixelRows(*F.D), Before);
  }
}

TEST(IpotizzaCaselle, ClearsLineRemnantsButNotCharactersTouchingTheEdge) {
  TGridField F;
  // Box 0: a remnant growing towards the top edge (8 then 4 pixels), then an empty row.
  lines::Fill(*F.D, 24, 10, 31, 10);
  lines::Fill(*F.D, 26, 11, 29, 11);
  // Box 1: its bar reaches the top edge.
  lines::Fill(*F.D, 44, 10, 47, 13);
  TBlobList Found;
  const auto Out = F.Search(&Found);
  EXPECT_EQ(RectsOf(Found), TrueBoxes());
  EXPECT_EQ(lines::BlackIn(*Out, 20, 10, 35, 13), 0);
  EXPECT_EQ(lines::BlackIn(*Out, 44, 10, 47, 25), 4 * 16);
  EXPECT_EQ(BlackOutside(*Out, {F.Bars[0], TRect{44, 10, 47, 25}, F.Bars[2], F.Bars[3], F.Bars[4]}), 0);
}

TEST(IpotizzaCaselle, WithoutAGridTheResultIsACopy) {
  // Mid grey is neither white nor black: every hypothesis scores 0.
  auto Grey = lines::White(140, 30, pf8bit);
  lines::Fill(*Grey, 0, 0, 139, 29, 128);
  // One row taller than the smallest grid: no vertical offset fits.
  TGridField Low;
  Low.D->Crop(TRect{0, 0, 139, 20});
  for (TDIB* D : {Grey.get(), Low.D.get()}) {
    TBlobList Found;
    const auto Out = D->IpotizzaCaselle(14, 18, 20, 20, 1, 3, 0, 0, 5, 1, &Found, 1);
    EXPECT_EQ(PixelRows(*Out), PixelRows(*D));
    EXPECT_EQ(Found.Count(), 0);
  }
}

// A box edge counts only where the inside is white and the line just outside is black, and a
// grid needs half of a perfect score: blank paper, an all-black field and handwriting without
// box lines used to score a grid everywhere and came back without their ink.
TEST(IpotizzaCaselle, FieldsWithoutBoxLinesComeBackAsTheyAre) {
  auto Blank = lines::White(140, 40);
  auto Black = lines::White(140, 40);
  lines::Fill(*Black, 0, 0, 139, 39);
  // Five handwritten figures: upright and slanting strokes, short bars and a loop.
  auto Hand = lines::White(140, 40);
  for (int32_t j = 0; j < 5; ++j) {
    const int32_t x = 22 + 18 * j;
    lines::Fill(*Hand, x + 6, 12, x + 8, 27);
    for (int32_t y = 12; y <= 27; ++y) lines::Fill(*Hand, x + (27 - y) / 3, y, x + (27 - y) / 3 + 1, y);
    lines::Fill(*Hand, x + 2, 19, x + 9, 20);
    lines::Fill(*Hand, x + 10, 14, x + 13, 14);
    lines::Fill(*Hand, x + 10, 17, x + 13, 17);
    lines::Fill(*Hand, x + 10, 14, x + 10, 17);
    lines::Fill(*Hand, x + 13, 14, x + 13, 17);
  }
  for (TDIB* D : {Blank.get(), Black.get(), Hand.get()}) {
    TBlobList Found;
    Found.Add(1, 2, 3, 4);
    const auto Out = D->IpotizzaCaselle(14, 18, 18, 22, 1, 3, 0, 0, 5, 1, &Found, 1);
    EXPECT_EQ(PixelRows(*Out), PixelRows(*D));
    EXPECT_EQ(RectsOf(Found), (std::vector<TRect>{{1, 2, 3, 4}}));
  }
}

TEST(IpotizzaCaselle, RefusesArgumentsThatDivideByZero) {
  TGridField F;
  struct TCase {
    int32_t LMin, AMin, DXMin, Colonne, Righe, S;
  };
  const std::vector<TCase> Table{{14, 18, 1, 5, 1, 0}, {14, 18, 1, 0, 1, 1}, {14, 18, 1, 5, 0, 1},
                                 {14, 0, 1, 5, 1, 1},  {0, 18, 0, 5, 1, 1},  {3, 18, -3, 5, 1, 1}};
  for (const TCase& C : Table) {
    TBlobList Found;
    ExpectHalvenmoric([&] { F.D->IpotizzaCaselle(C.LMin, 18, C.AMin, 22, C.DXMin, 3, 0, 0, C.Colonne, C.Righe, &Found, C.S); },
                      msgBoxGridParameters);
    EXPECT_EQ(Found.Count(), 0);
  }
}

// A comb 10 x 8: lines on rows 0 and 6 and on the columns not in Insides, boxes one pixel wide
// on the columns of Insides. White is palette index 0, as the padding bits past a row read.
std::unique_ptr<TDIB> Comb(const std::vector<int32_t>& Insides) {
  auto D = std::make_unique<TDIB>();
  D->New(10, 8, pf1bit, 300, 300);
  D->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  lines::Fill(*D, 0, 0, 9, 6);
  for (const int32_t x : Insides) lines::Fill(*D, x, 1, x, 5, 0);
  return D;
}

TEST(IpotizzaCaselle, BoxesOnePixelWideKeepTheirInk) {
  // The inside at column 3 holds ink at row 3; a box under 2 pixels has no inner neighbour to
  // clean its edge pixels against.
  auto D = Comb({1, 3, 5, 7});
  lines::Fill(*D, 3, 3, 3, 3);
  TBlobList Found;
  const auto Out = D->IpotizzaCaselle(1, 1, 5, 5, 1, 1, 0, 0, 4, 1, &Found, 1);
  EXPECT_EQ(RectsOf(Found), (std::vector<TRect>{{1, 1, 1, 5}, {3, 1, 3, 5}, {5, 1, 5, 5}, {7, 1, 7, 5}}));
  EXPECT_TRUE(lines::IsBlack(*Out, 3, 3));
  EXPECT_EQ(BlackOutside(*Out, {TRect{3, 3, 3, 3}}), 0);
}

TEST(IpotizzaCaselle, ColumnsOutsideTheImageAreNeitherWhiteNorBlack) {
  // Insides every 3 columns searched with a step of 2: the drift carries the fourth box to the
  // right edge, where the variants reaching column 10 find nothing; the best left is the
  // reversed (8, 7), which has no pixel to paste.
  auto D = Comb({1, 4, 7});
  TBlobList Found;
  const auto Out = D->IpotizzaCaselle(1, 1, 5, 5, 1, 1, 0, 0, 4, 1, &Found, 1);
  EXPECT_EQ(RectsOf(Found), (std::vector<TRect>{{1, 1, 1, 5}, {4, 1, 4, 5}, {7, 1, 7, 5}, {8, 1, 7, 5}}));
  EXPECT_EQ(BlackOutside(*Out, {}), 0);
}

// Ranges wider than the image used to be walked to their ends, one sub-pixel step at a time: the
// search now stops at boxes, gaps and steps the image can hold, and finds the same grid.
TEST(IpotizzaCaselle, RangesBeyondTheImageEndAndFindTheSameGrid) {
  // 33 x 17: three boxes with insides of 7 x 9 from (5, 4), every 8 columns, between lines of
  // one pixel.
  auto D = lines::White(33, 17);
  lines::Fill(*D, 4, 3, 28, 3);
  lines::Fill(*D, 4, 13, 28, 13);
  for (int32_t j = 0; j <= 3; ++j) lines::Fill(*D, 4 + 8 * j, 3, 4 + 8 * j, 13);
  const std::vector<TRect> Want{{5, 4, 11, 12}, {13, 4, 19, 12}, {21, 4, 27, 12}};
  struct TCase {
    const char* Name;
    int32_t LMax, AMax, DXMax, DYMin, DYMax, S;
  };
  const std::vector<TCase> Table{{"ordinary", 8, 10, 2, 0, 1, 1},        {"LarghezzaMax", INT_MAX, 10, 2, 0, 1, 1},
                                 {"AltezzaMax", 8, INT_MAX, 2, 0, 1, 1},  {"DeltaXMax", 8, 10, INT_MAX, 0, 1, 1},
                                 {"DeltaYMin", 8, 10, 2, INT_MIN, 1, 1},  {"DeltaYMax", 8, 10, 2, 0, INT_MAX, 1},
                                 {"SubPixelsPerPixel", 8, 10, 2, 0, 1, INT_MAX}};
  for (const TCase& C : Table) {
    SCOPED_TRACE(C.Name);
    ExpectEnds([&] {
      TBlobList Found;
      D->IpotizzaCaselle(6, C.LMax, 8, C.AMax, 1, C.DXMax, C.DYMin, C.DYMax, 3, 1, &Found, C.S);
      // Steps finer than a pixel may place an edge a pixel apart: only the count is sure.
      return C.S == 1 ? RectsOf(Found) == Want : Found.Count() == 3;
    });
  }
}

}  // namespace
