#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/form_images.h"
#include "image/dibunit.h"

namespace {


// Three lines of 8 by 20 characters at rows 10, 50 and 90.
std::unique_ptr<TDIB> Paragraph() {
  auto D = lines::White(200, 130);
  for (int32_t Top : {10, 50, 90})
    for (int32_t x = 10; x < 190; x += 12) lines::Fill(*D, x, Top, x + 7, Top + 19);
  return D;
}

TBlobList& AddAll(TBlobList& L, const std::vector<TRect>& R) {
  for (const TRect& r : R) L.AddRect(r, 0, 0, 0, 0, 0);
  return L;
}

}  // namespace

// Each line runs over Area's width and takes the first blank row below its ink; the character
// size may be given or estimated from the image's own components.
TEST(TextLines, SplitParagraphInLines) {
  auto D = Paragraph();
  const std::vector<TRect> Expected{{0, 10, 199, 30}, {0, 50, 199, 70}, {0, 90, 199, 110}};
  for (int32_t Avg : {20, 0}) {
    TBlobList L;
    D->SplitParagraphInLines(TRect{0, 0, 199, 129}, nullptr, L, Avg, 12);
    EXPECT_EQ(RectsOf(L), Expected) << Avg;
  }
  // Blobs outside Area and blobs of at least the largest height are left out.
  TBlobList Chars, L;
  AddAll(Chars, {{10, 10, 17, 29}, {10, 50, 17, 69}, {10, 0, 17, 129}, {250, 90, 260, 109}});
  D->SplitParagraphInLines(TRect{0, 0, 199, 129}, &Chars, L, 20, 12);
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{0, 10, 199, 30}, {0, 50, 199, 70}}));
}

// Rows of Area beyond the image hold no ink: an Area far larger than the image gives the lines of
// the image's own rows, and one wholly outside gives none.
TEST(TextLines, SplitParagraphInLinesOverAnAreaBeyondTheImage) {
  auto D = Paragraph();
  const std::vector<TRect> Expected{{0, 10, 49, 30}, {0, 50, 49, 70}, {0, 90, 49, 110}};
  for (const TRect Area : {TRect{0, INT32_MIN, 49, INT32_MAX}, TRect{0, -50, 49, 129}, TRect{0, 0, 49, 500}}) {
    SCOPED_TRACE(testing::Message() << Area.Top << " " << Area.Bottom);
    for (int32_t Avg : {20, 0}) {
      TBlobList L;
      D->SplitParagraphInLines(Area, nullptr, L, Avg, 12);
      EXPECT_EQ(RectsOf(L), Expected) << Avg;
    }
  }
  TBlobList None;
  D->SplitParagraphInLines(TRect{0, 200, 49, INT32_MAX}, nullptr, None, 20, 12);
  EXPECT_EQ(None.Count(), 0);
}

// Two lines joined by a descender and an ascender make one band taller than the largest
// height (8 points: 33 pixels); raising the threshold cuts it where only those strokes run.
TEST(TextLines, TouchingLinesAreSplit) {
  auto D = lines::White(100, 60);
  TBlobList Chars, L;
  AddAll(Chars, {{0, 14, 39, 27},    // x-height letters of the first line
                 {40, 8, 47, 27},    // an ascender
                 {50, 14, 57, 33},   // a descender
                 {60, 30, 67, 49},   // an ascender of the second line
                 {0, 36, 39, 49}});  // its x-height letters
  D->SplitParagraphInLines(TRect{0, 0, 99, 59}, &Chars, L, 14, 8);
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{0, 14, 99, 28}, {0, 29, 99, 50}}));
}

// Bands of neighbouring strips of like height join into one line, then every entry shrinks to
// its ink; without a resolution nothing joins, and a page narrower than a strip only shrinks.
TEST(TextLines, FindTextLines) {
  auto D = lines::White(400, 200);
  for (int32_t x = 20; x < 380; x += 9) lines::Fill(*D, x, 40, x + 6, 69);
  for (int32_t x = 20; x < 300; x += 9) lines::Fill(*D, x, 120, x + 6, 149);
  TBlobList L;
  D->FindTextLines(L, 0, 6, 24);
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{20, 40, 377, 69}, {20, 120, 305, 149}}));

  // 0 dpi: strips 30 wide every 16 columns, seven over 100 columns, each band its own line.
  auto N = lines::White(100, 60, pf1bit, 0);
  lines::Fill(*N, 0, 10, 99, 19);
  lines::Fill(*N, 0, 40, 99, 49);
  TBlobList Bands;
  N->FindTextLines(Bands, 0, 6, 24);
  EXPECT_EQ(Bands.Count(), 14);
  EXPECT_EQ(Bands.GetItem(0)->Rect, (TRect{0, 10, 29, 19}));
  EXPECT_EQ(Bands.GetItem(13)->Rect, (TRect{96, 40, 99, 49}));

  auto Narrow = lines::White(40, 60);
  lines::Fill(*Narrow, 5, 10, 30, 20);
  TBlobList Old;
  Old.Add(0, 0, 39, 59);
  Narrow->FindTextLines(Old, 0, 6, 24);
  EXPECT_EQ(RectsOf(Old), (std::vector<TRect>{{5, 10, 30, 20}}));
}

TEST(TextLines, FindTextLinesBesideAnEntryAtThe32BitEnds) {
  // Such an entry is as tall as any beyond the image: no band joins it, and it shrinks to the
  // ink's box in the image.
  auto Lines = [](const TRect& Entry) {
    auto D = lines::White(100, 60);
    lines::Fill(*D, 5, 10, 90, 45);
    TBlobList L;
    L.AddRectWithTag(Entry, 0);
    D->FindTextLines(L, 0, 6, 24);
    return RectsOf(L);
  };
  EXPECT_EQ(Lines(TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), Lines(TRect{-5, -500, 104, 600}));
}
