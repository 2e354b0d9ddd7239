#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis_test_support.h"
#include "analysis/line_images.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"

namespace {

std::vector<TRect> Rects(const TBlobList& L) {
  std::vector<TRect> R;
  for (int32_t i = 0; i < L.Count(); ++i) R.push_back(L.GetItem(i)->Rect);
  return R;
}

// One row of black pixels at the given columns (inclusive pairs), white elsewhere.
std::unique_ptr<TDIB> Row(int32_t W, const std::vector<std::pair<int32_t, int32_t>>& Black) {
  auto D = lines::White(W, 3);
  for (auto [a, b] : Black) lines::Fill(*D, a, 1, b, 1);
  return D;
}

// A 300-dpi form: three horizontal rules 3 pixels thick (the lowest broken by two white
// columns), two vertical rules joining them, a text stroke crossing the middle rule, a
// one-pixel sliver under the lowest rule and one beside the right rule.
std::unique_ptr<TDIB> Form(TPixelFormat Format = pf1bit) {
  auto D = lines::White(400, 300, Format);
  lines::Fill(*D, 20, 50, 379, 52);
  lines::Fill(*D, 20, 150, 379, 152);
  lines::Fill(*D, 20, 250, 379, 252);
  lines::Fill(*D, 300, 250, 301, 252, D->GetWhiteValue());
  lines::Fill(*D, 20, 50, 22, 252);
  lines::Fill(*D, 377, 50, 379, 252);
  lines::Fill(*D, 100, 140, 102, 162);   // stroke across the middle rule
  lines::Fill(*D, 200, 253, 210, 253);   // sliver under the lowest rule
  lines::Fill(*D, 380, 100, 380, 110);   // sliver right of the right rule
  return D;
}

}  // namespace

// With no tolerance a white pixel ends a run; one tolerated break bridges it. A run never ends
// on a blank pixel, and runs shorter than MinLen are not reported.
TEST(RuledLines, RunsAndBreaks) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> Black;
    int32_t MinLen, MaxBreaks;
    std::vector<TRect> Runs;
  };
  const std::vector<Case> Cases = {
      {{{0, 49}, {51, 99}}, 10, 0, {{0, 1, 49, 1}, {51, 1, 99, 1}}},
      {{{0, 49}, {51, 99}}, 50, 0, {{0, 1, 49, 1}}},
      {{{0, 49}, {51, 99}}, 10, 1, {{0, 1, 99, 1}}},
      // The first free break comes 62 pixels after the start, the second 126 after it.
      {{{0, 61}, {63, 99}}, 10, 0, {{0, 1, 99, 1}}},
      {{{0, 60}, {62, 99}}, 10, 0, {{0, 1, 60, 1}, {62, 1, 99, 1}}},
      {{{0, 61}, {63, 125}, {127, 159}}, 10, 0, {{0, 1, 159, 1}}},
      {{{0, 61}, {63, 124}, {126, 159}}, 10, 0, {{0, 1, 124, 1}, {126, 1, 159, 1}}},
      // Trailing breaks are dropped; the run reaching the last column ends there.
      {{{0, 20}}, 5, 3, {{0, 1, 20, 1}}},
      {{{150, 199}}, 5, 0, {{150, 1, 199, 1}}},
  };
  for (const Case& C : Cases) {
    auto D = Row(200, C.Black);
    TBlobList L;
    EXPECT_EQ(D->FindHLines(C.MinLen, C.MaxBreaks, L), int32_t(C.Runs.size()));
    EXPECT_EQ(Rects(L), C.Runs) << C.Black.size() << " " << C.MinLen << " " << C.MaxBreaks;
  }
}

TEST(RuledLines, ColumnsGreysAndFormats) {
  auto D = lines::White(5, 100);
  lines::Fill(*D, 2, 0, 2, 39);
  lines::Fill(*D, 2, 41, 2, 99);
  TBlobList L;
  L.Add(0, 0, 0, 0);  // the caller's entry counts
  EXPECT_EQ(D->FindVLines(30, 1, L), 2);
  EXPECT_EQ(L.GetItem(1)->Rect, (TRect{2, 0, 2, 99}));

  auto G = lines::White(50, 2, pf8bit);
  lines::Fill(*G, 5, 0, 44, 0, 100);
  lines::Fill(*G, 20, 0, 20, 0, 200);  // outside 0..128: a break
  TBlobList Gray;
  EXPECT_EQ(G->FindGrayHLines(5, 1, Gray, 0, 128), 1);
  EXPECT_EQ(Gray.GetItem(0)->Rect, (TRect{5, 0, 44, 0}));
  TBlobList Narrow;
  EXPECT_EQ(G->FindGrayHLines(5, 0, Narrow, 90, 110), 2);

  auto Eight = lines::White(10, 10, pf8bit);
  auto One = lines::White(10, 10);
  TBlobList Any;
  ExpectHalvenmoric([&] { Eight->FindHLines(1, 0, Any); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { Eight->FindUniqueVLines(1, 0, 1, Any); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { Eight->RemoveHLines(1, 0, 1, true, true); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { Eight->RemoveHLinesOld(1, 0, 1, true, true); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { Eight->RemoveLines(1, 0, 1, 1, 0, 1, true, true); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { One->FindGrayHLines(1, 0, Any, 0, 128); }, msgRequires4Bit);
  auto Colour = lines::White(10, 10, pf24bit);
  ExpectHalvenmoric([&] { Colour->FindUniqueGrayHLines(1, 0, Any); }, msgRequires4Bit);
}

// A rule three pixels thick is one rectangle; a parallel rule one blank row lower stays apart;
// a block too square for the ratio goes, and so does a caller's entry that fails it. Running
// again merges the new runs into the old entries.
TEST(RuledLines, UniqueLines) {
  auto D = lines::White(200, 40);
  lines::Fill(*D, 10, 5, 109, 7);
  lines::Fill(*D, 10, 9, 109, 9);
  lines::Fill(*D, 150, 20, 179, 39);  // 30 x 20
  TBlobList L;
  L.Add(0, 30, 3, 33);  // ratio 1
  EXPECT_EQ(D->FindUniqueHLines(20, 0, 5.0, L), 2);
  EXPECT_EQ(Rects(L), (std::vector<TRect>{{10, 5, 109, 7}, {10, 9, 109, 9}}));
  EXPECT_EQ(D->FindUniqueHLines(20, 0, 5.0, L), 2);  // no entry doubles
  EXPECT_EQ(Rects(L), (std::vector<TRect>{{10, 5, 109, 7}, {10, 9, 109, 9}}));

  TBlobList V;
  auto T = lines::White(40, 200);
  lines::Fill(*T, 5, 10, 7, 109);
  EXPECT_EQ(T->FindUniqueVLines(20, 0, 5.0, V), 1);
  EXPECT_EQ(V.GetItem(0)->Rect, (TRect{5, 10, 7, 109}));

  auto G = lines::White(100, 10, pf8bit);
  lines::Fill(*G, 10, 3, 89, 4, 40);
  TBlobList Gray;
  EXPECT_EQ(G->FindUniqueGrayHLines(20, 0, Gray), 1);
  EXPECT_EQ(Gray.GetItem(0)->Rect, (TRect{10, 3, 89, 4}));
}

TEST(RuledLines, RunTouches) {
  TBlobItem Entry, Below, Beside;
  Entry.Rect = TRect{10, 5, 50, 5};
  Below.Rect = TRect{40, 6, 90, 6};
  Beside.Rect = TRect{51, 5, 60, 5};
  EXPECT_TRUE(RunTouchesVertically(Entry, Below));
  EXPECT_FALSE(RunTouchesVertically(Entry, Beside));
  EXPECT_TRUE(RunTouchesHorizontally(Entry, Beside));
  EXPECT_FALSE(RunTouchesHorizontally(Entry, Below));
}

TEST(RuledLines, EntriesAtThe32BitEnds) {
  const TRect Everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  TBlobItem Entry, Run;
  Entry.Rect = Everything;
  Run.Rect = TRect{3, 4, 9, 4};
  EXPECT_TRUE(RunTouchesVertically(Entry, Run));
  EXPECT_TRUE(RunTouchesHorizontally(Entry, Run));
  Entry.Rect = TRect{0, INT32_MIN, 5, INT32_MIN};
  Run.Rect = TRect{0, INT32_MIN + 1, 5, INT32_MIN + 1};
  EXPECT_TRUE(RunTouchesVertically(Entry, Run));
  Entry.Rect = TRect{INT32_MAX, 0, INT32_MAX, 5};
  Run.Rect = TRect{INT32_MAX - 1, 0, INT32_MAX - 1, 5};
  EXPECT_TRUE(RunTouchesHorizontally(Entry, Run));
  Run.Rect = TRect{INT32_MAX - 2, 0, INT32_MAX - 2, 5};
  EXPECT_FALSE(RunTouchesHorizontally(Entry, Run));
  // The runs found join such an entry of the caller's list.
  auto D = lines::White(200, 40);
  lines::Fill(*D, 10, 5, 109, 7);
  lines::Fill(*D, 150, 10, 152, 39);
  TBlobList H, V;
  H.AddRectWithTag(Everything, 0);
  V.AddRectWithTag(Everything, 0);
  EXPECT_EQ(D->FindUniqueHLines(20, 0, 0.5, H), 1);
  EXPECT_EQ(H.GetItem(0)->Rect, Everything);
  EXPECT_EQ(D->FindUniqueVLines(20, 0, 0.5, V), 1);
  EXPECT_EQ(V.GetItem(0)->Rect, Everything);
}

// The older removers erase both directions from what was found on the unchanged image, so the
// vertical rules go in full across the horizontal ones; the stroke crossing the middle rule is
// restored across it, and the slivers go with CleanBorder.
TEST(RuledLines, RemoveLinesErasesFoundRectangles) {
  auto D = Form();
  EXPECT_EQ(D->RemoveLines(100, 2, 10, 100, 2, 10, true, true), 3 + 2);
  EXPECT_EQ(lines::BlackIn(*D, 0, 0, 399, 299), 3 * 23);  // the stroke alone
  EXPECT_EQ(lines::BlackIn(*D, 100, 140, 102, 162), 3 * 23);

  auto Kept = Form();
  EXPECT_EQ(Kept->RemoveLines(100, 2, 10, 100, 2, 10, false, false), 5);
  EXPECT_EQ(lines::BlackIn(*Kept, 100, 150, 102, 152), 0);  // the stroke cut
  EXPECT_EQ(lines::BlackIn(*Kept, 200, 253, 210, 253), 11);
  EXPECT_EQ(lines::BlackIn(*Kept, 380, 100, 380, 110), 11);
}

// The run-length removers: the broken rule stays one line with three tolerated gap pixels; a
// stroke crossing a rule is repaired, and the vertical rules, crossed by the erased horizontal
// ones, are repaired where both their ends go on.
TEST(RuledLines, RemoveHLinesAndRemoveVLines) {
  auto D = Form();
  EXPECT_EQ(D->RemoveHLines(100, 3, 99, true, true), 3);
  EXPECT_EQ(lines::BlackIn(*D, 23, 50, 376, 52), 0);
  EXPECT_EQ(lines::BlackIn(*D, 23, 250, 376, 252), 0);
  EXPECT_EQ(lines::BlackIn(*D, 100, 140, 102, 162), 3 * 23);      // stroke repaired
  EXPECT_EQ(lines::BlackIn(*D, 103, 150, 376, 152), 0);
  EXPECT_EQ(lines::BlackIn(*D, 20, 150, 22, 152), 9);              // rules repaired mid-way
  EXPECT_EQ(lines::BlackIn(*D, 20, 50, 22, 52), 0);                // not at their ends
  EXPECT_EQ(lines::BlackIn(*D, 200, 253, 210, 253), 0);            // sliver cleaned
  EXPECT_EQ(D->RemoveVLines(100, 3, 99, true, true), 2);
  EXPECT_EQ(lines::BlackIn(*D, 0, 0, 399, 299), 3 * 23);           // the stroke alone
  EXPECT_EQ(lines::BlackIn(*D, 380, 100, 380, 110), 0);            // sliver cleaned

  // Without the options the stroke stays cut and the slivers stay.
  auto Plain = Form();
  EXPECT_EQ(Plain->RemoveHLines(100, 3, 0, false, false), 3);
  EXPECT_EQ(lines::BlackIn(*Plain, 100, 150, 102, 152), 0);
  EXPECT_EQ(lines::BlackIn(*Plain, 200, 253, 210, 253), 11);
  // With only one gap pixel tolerated the broken rule falls apart: its short piece is no line.
  auto Strict = Form();
  EXPECT_EQ(Strict->RemoveHLines(100, 1, 0, false, false), 3);
  EXPECT_EQ(lines::BlackIn(*Strict, 302, 250, 376, 252), 3 * 75);
}

// A grey scan: the rules are found on a binarised copy and painted over with the paper grey;
// the image stays 8-bit. Colour formats take the paper colour in their own form: on a 32-bit
// image red and blue must not trade places.
TEST(RuledLines, RemoveVLinesOnGreyAndColour) {
  for (TPixelFormat Format : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(Format);
    auto D = lines::White(300, 200, Format);
    const tagRGBQUAD Paper{0xC8, 0xDC, 0xF0, 0};  // blue, green, red
    const int32_t PaperValue = Format == pf8bit ? 230 : Format == pf24bit ? 0xC8DCF0 : 0xF0DCC8;
    const int32_t Ink = Format == pf8bit ? 20 : 0x141414;
    lines::Fill(*D, 0, 0, 299, 199, PaperValue);
    lines::Fill(*D, 40, 20, 42, 179, Ink);
    lines::Fill(*D, 100, 60, 120, 62, Ink);  // a short dash stays
    EXPECT_EQ(D->RemoveVLines(100, 2, 10, false, false), 1);
    EXPECT_EQ(D->PixelFormat(), Format);
    for (int32_t y = 20; y <= 179; y += 53)
      for (int32_t x = 40; x <= 42; ++x) {
        if (Format == pf8bit) {
          EXPECT_EQ(D->GetPixelValue(x, y), 230);
          continue;
        }
        const tagRGBQUAD C = D->GetPixelRGB(x, y);
        EXPECT_NEAR(C.rgbRed, Paper.rgbRed, 2) << x << "," << y;
        EXPECT_NEAR(C.rgbGreen, Paper.rgbGreen, 2);
        EXPECT_NEAR(C.rgbBlue, Paper.rgbBlue, 2);
      }
    EXPECT_EQ(D->GetPixelValue(110, 61), Ink);
  }
}
