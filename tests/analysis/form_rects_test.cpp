#include <gtest/gtest.h>

#include <vector>

#include "analysis/form_images.h"
#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"

namespace {

using forms::Areas;

// Rules 3 pixels thick at the given rows and columns, each spanning the others' extent.
std::unique_ptr<TDIB> Grid(const std::vector<int32_t>& Rows, const std::vector<int32_t>& Columns) {
  auto D = lines::White(300, 250);
  for (int32_t y : Rows) lines::Fill(*D, Columns.front(), y, Columns.back() + 2, y + 2);
  for (int32_t x : Columns) lines::Fill(*D, x, Rows.front(), x + 2, Rows.back() + 2);
  return D;
}

// A black block with white bars 2 wide and 20 high every 10 columns: white text on black.
void InvertedBlock(TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  lines::Fill(D, Left, Top, Right, Bottom);
  for (int32_t x = Left + 6; x + 1 <= Right - 6; x += 10) lines::Fill(D, x, Top + 10, x + 1, Top + 29, D.GetWhiteValue());
}

tagRGBQUAD Rgb(uint8_t R, uint8_t G, uint8_t B) { return tagRGBQUAD{B, G, R, 0}; }

void Paint(TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, tagRGBQUAD C) {
  for (int32_t y = Top; y <= Bottom; ++y)
    for (int32_t x = Left; x <= Right; ++x) D.SetPixelRGB(x, y, C);
}

}  // namespace

// One drawn box gives its four rules; a second call appends it again.
TEST(FormRects, FindRectsOneBox) {
  auto D = lines::White(300, 200);
  forms::Frame(*D, 50, 40, 249, 139);
  TRectBoxList L;
  EXPECT_EQ(D->FindRects(50, 0, 50, 0, L), 1);
  const TRectBoxItem& B = *L.GetRectBox(0);
  EXPECT_EQ(B.Left, (TRect{50, 40, 52, 139}));
  EXPECT_EQ(B.Top, (TRect{50, 40, 249, 42}));
  EXPECT_EQ(B.Right, (TRect{247, 40, 249, 139}));
  EXPECT_EQ(B.Bottom, (TRect{50, 137, 249, 139}));
  EXPECT_EQ(B.Area, (TRect{50, 40, 249, 139}));
  EXPECT_EQ(D->FindRects(50, 0, 50, 0, L), 2);
  EXPECT_EQ(L.GetRectBox(1)->Area, B.Area);
}

// Two cells sharing their middle rule: the end squares of the long rules meet only the outer
// sides, so FindRects sees the outline; the form finder lists every closed box once.
TEST(FormRects, SharedSidesAndGrids) {
  auto D = Grid({30, 120}, {20, 120, 220});
  TRectBoxList Outline;
  EXPECT_EQ(D->FindRects(50, 0, 50, 0, Outline), 1);
  EXPECT_EQ(Areas(Outline), (std::vector<TRect>{{20, 30, 222, 122}}));
  TRectBoxList Boxes;
  TBlobList H, V;
  EXPECT_EQ(D->FindFormRectsAndLines(50, 0, 50, 0, Boxes, H, V), 3);
  EXPECT_EQ(Areas(Boxes), (std::vector<TRect>{{20, 30, 122, 122}, {20, 30, 222, 122}, {120, 30, 222, 122}}));
  EXPECT_EQ(H.Count(), 2);
  EXPECT_EQ(V.Count(), 3);

  // Every pair of rows with every pair of columns.
  struct Case {
    std::vector<int32_t> Rows, Columns;
    int32_t Boxes;
  };
  for (const Case& C : std::vector<Case>{{{30, 120}, {20, 100, 180, 260}, 6},
                                         {{30, 90, 150}, {20, 100, 180, 260}, 18},
                                         {{30, 120}, {20, 260}, 1}}) {
    auto G = Grid(C.Rows, C.Columns);
    TRectBoxList B;
    TBlobList GH, GV;
    EXPECT_EQ(G->FindFormRectsAndLines(50, 0, 50, 0, B, GH, GV), C.Boxes);
  }
}

// The rules go with their one-pixel fringe; a character inside stays; a stroke crossing a rule
// is cut by it unless the strokes are reconnected.
TEST(FormRects, RemoveRects) {
  for (bool Reconnect : {false, true}) {
    auto D = lines::White(200, 150);
    forms::Frame(*D, 20, 20, 179, 119);
    lines::Fill(*D, 40, 23, 45, 23);     // sliver under the top rule
    lines::Fill(*D, 60, 50, 70, 80);     // a character
    lines::Fill(*D, 100, 110, 101, 130); // a stroke across the bottom rule
    D->RemoveRects(50, 0, 50, 0, Reconnect);
    EXPECT_EQ(lines::BlackIn(*D, 0, 0, 199, 149), 341 + (Reconnect ? 42 : 36)) << Reconnect;
    EXPECT_EQ(lines::BlackIn(*D, 60, 50, 70, 80), 341);
  }
  auto G = lines::White(20, 20, pf8bit);
  ExpectHalvenmoric([&] { G->RemoveRects(5, 0, 5, 0, false); }, msgRequires1Bit);
  TRectBoxList L;
  ExpectHalvenmoric([&] { G->FindRects(5, 0, 5, 0, L); }, msgRequires1Bit);
}

// Each channel within the tolerance; a rectangle reaching outside the image is clipped.
TEST(FormRects, ChangeColorInRects) {
  auto D = lines::White(4, 3, pf24bit);
  Paint(*D, 0, 0, 3, 2, Rgb(10, 20, 30));
  D->SetPixelRGB(1, 1, Rgb(15, 15, 35));  // every channel 5 off
  D->SetPixelRGB(2, 1, Rgb(10, 26, 30));  // green 6 off
  const tagRGBQUAD End = Rgb(200, 100, 50);
  D->ChangeColorInRects(TRect{1, 1, 2, 2}, Rgb(10, 20, 30), 5, End);
  auto Changed = [&](int32_t x, int32_t y) { return D->GetPixelRGB(x, y).rgbRed == 200; };
  EXPECT_TRUE(Changed(1, 1));
  EXPECT_FALSE(Changed(2, 1));
  EXPECT_TRUE(Changed(2, 2));
  EXPECT_FALSE(Changed(0, 1));
  EXPECT_FALSE(Changed(1, 0));

  D->ChangeColorInRects(TRect{-5, -5, 50, 40}, Rgb(10, 20, 30), 0, End);
  int32_t N = 0;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) N += Changed(x, y);
  EXPECT_EQ(N, 11);  // all but the green one
  D->ChangeColorInRects(TRect{10, 10, 20, 20}, Rgb(10, 26, 30), 0, End);  // wholly outside
  EXPECT_FALSE(Changed(2, 1));

  auto G = lines::White(4, 3, pf8bit);
  ExpectHalvenmoric([&] { G->ChangeColorInRects(TRect{0, 0, 1, 1}, End, 0, End); }, msgRequires24Bit);
}

// Areas of the colour, 4-connected, then rectangles that share a pixel are united: a block
// inside a highlighted frame joins it. A colour one off is found only with a tolerance.
TEST(FormRects, FindHighLightedRects) {
  auto D = lines::White(40, 16, pf24bit);
  const tagRGBQUAD Yellow = Rgb(255, 255, 0);
  Paint(*D, 2, 2, 20, 2, Yellow);
  Paint(*D, 2, 2, 2, 12, Yellow);
  Paint(*D, 2, 12, 20, 12, Yellow);
  Paint(*D, 8, 6, 12, 8, Yellow);
  Paint(*D, 30, 2, 35, 5, Rgb(255, 254, 0));
  for (int32_t Tolerance : {0, 1}) {
    TBlobList L;
    D->FindHighLightedRects(Yellow, Tolerance, L);
    std::vector<TRect> Expected{{2, 2, 20, 12}};
    if (Tolerance == 1) Expected.push_back({30, 2, 35, 5});
    EXPECT_EQ(RectsOf(L), Expected) << Tolerance;
  }
  auto G = lines::White(4, 3);
  TBlobList L;
  ExpectHalvenmoric([&] { G->FindHighLightedRects(Yellow, 0, L); }, msgRequires24Bit);
}

// At 100 dpi the cells are 10 by 10 pixels. A block of white text on black is found whole;
// black text on white is not; two blocks in one group of cells are reported one by one.
TEST(FormRects, FindInvertedTextRects) {
  struct Case {
    std::vector<TRect> Blocks, Found;
  };
  const std::vector<Case> Cases = {
      {{{40, 30, 149, 79}}, {{40, 30, 149, 79}}},
      {{{40, 30, 97, 79}, {100, 30, 149, 79}}, {{40, 30, 97, 79}, {100, 30, 149, 79}}},
      {{}, {}},
  };
  for (const Case& C : Cases) {
    auto D = lines::White(200, 120, pf1bit, 100);
    for (const TRect& B : C.Blocks) InvertedBlock(*D, B.Left, B.Top, B.Right, B.Bottom);
    for (int32_t x = 10; x < 190; x += 7) lines::Fill(*D, x, 95, x + 1, 110);  // ordinary text
    TBlobList L;
    D->FindInvertedTextRects(20, 20, 50.0, L);
    EXPECT_EQ(RectsOf(L), C.Found) << C.Blocks.size();
  }

  // A page smaller than one cell has none to look at.
  auto Small = lines::White(9, 40, pf1bit, 100);
  lines::Fill(*Small, 0, 0, 8, 39);
  TBlobList L;
  Small->FindInvertedTextRects(1, 1, 0.0, L);
  EXPECT_EQ(L.Count(), 0);
}

// Under 10 dots per inch a cell would have no pixels: refused before anything is appended.
TEST(FormRects, InvertedTextNeedsTenDotsPerInch) {
  for (int32_t Dpi : {0, 9}) {
    auto D = lines::White(200, 120, pf1bit, Dpi);
    InvertedBlock(*D, 40, 30, 149, 79);
    TBlobList L;
    L.Add(1, 2, 3, 4);
    ExpectHalvenmoric([&] { D->FindInvertedTextRects(20, 20, 50.0, L); }, msgInvalidImageResolution);
    EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{1, 2, 3, 4}}));
  }
}
