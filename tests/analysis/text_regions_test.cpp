#include <gtest/gtest.h>

#include <climits>

#include "analysis/layout_ops.h"
#include "analysis_test_support.h"
#include "image/blob_list.h"
#include "image/messages.h"
#include "image/rect_helpers.h"
#include "image/watchdog.h"
#include "line_images.h"
#include "page_images.h"

namespace {

void ExpectRect(const TRect& R, int32_t L, int32_t T, int32_t Ri, int32_t B) {
  EXPECT_EQ(R.Left, L);
  EXPECT_EQ(R.Top, T);
  EXPECT_EQ(R.Right, Ri);
  EXPECT_EQ(R.Bottom, B);
}

}  // namespace

TEST(BoundBox, EmptyOutsideAndThinRects) {
  auto D = lines::White(20, 10);
  ExpectRect(D->FindBoundBox(TRect{0, 0, 19, 9}, 0, 0), 0, 0, 0, 0);
  lines::Fill(*D, 5, 3, 8, 6);
  ExpectRect(D->FindBoundBox(TRect{0, 0, 19, 9}, 0, 0), 5, 3, 8, 6);
  ExpectRect(D->FindBoundBox(TRect{-10, -10, 50, 50}, 0, 0), 5, 3, 8, 6);
  ExpectRect(D->FindBoundBox(TRect{6, 0, 6, 9}, 0, 0), 0, 0, 0, 0);
  ExpectRect(D->FindBoundBox(TRect{0, 4, 19, 4}, 0, 0), 0, 0, 0, 0);
  // A negative allowance counts as none instead of walking out of the image.
  ExpectRect(D->FindBoundBox(TRect{0, 0, 19, 9}, -3, -3), 5, 3, 8, 6);
}

TEST(BoundBox, ThinNoiseRowsAreTrimmedUpToTheRunLimit) {
  // MaxNoiseH 1, MaxNoiseV 2: two one-pixel rows above a white row are noise, three are content.
  TDIB Two, Three;
  Make1(Two, {"....#.....", ".#........", "..........", "..######..", "..######..", ".........."});
  ExpectRect(Two.FindBoundBox(TRect{0, 0, 9, 5}, 1, 2), 2, 3, 7, 4);
  Make1(Three, {"....#.....", ".#........", "......#...", "..........", "..######..", ".........."});
  const TRect R = Three.FindBoundBox(TRect{0, 0, 9, 5}, 1, 2);
  EXPECT_EQ(R.Top, 0);
  EXPECT_EQ(R.Bottom, 4);
  TDIB Empty;
  EXPECT_THROW(Empty.FindBoundBox(TRect{0, 0, 5, 5}, 0, 0), rtl::EIntOverflow);
}

TEST(TextLine, SolidStripIsNotTextAndLettersAre) {
  auto D = lines::White(300, 40);
  lines::Fill(*D, 10, 10, 200, 29);
  EXPECT_FALSE(D->IsTextLine(TRect{0, 0, 299, 39}));
  // Letters shaped as an o, 3 or 4 apart, words 5 to 7 further apart.
  auto T = lines::White(300, 40);
  for (int32_t x = 10, k = 1; x + 8 < 290; ++k) {
    lines::Fill(*T, x, 10, x + 7, 29);
    lines::Fill(*T, x + 2, 14, x + 5, 25, T->GetWhiteValue());
    x += 8 + 3 + k % 2 + (k % 3 == 0 ? 5 + k % 3 : 0);
  }
  EXPECT_TRUE(T->IsTextLine(TRect{0, 0, 299, 39}));
}

TEST(BestPeriod, SmallestSumAndSmallerOnTies) {
  const PIntArray H{0, 9, 9, 0, 9, 9, 0, 9, 9, 0, 9, 9};
  EXPECT_EQ(FindBestPeriod(H, 12, 2, 6), 3);
  EXPECT_EQ(FindBestPeriod(H, 12, 7, 6), 0);
  const PIntArray Flat(10, 1);
  EXPECT_EQ(FindBestPeriod(Flat, 10, 5, 10), 10);  // sums 1 at 10, 2 at 5: the largest sample step
  // A minimum of 0 counts as 1 instead of dividing by zero.
  EXPECT_EQ(FindBestPeriod(Flat, 10, 0, 0), 0);
  EXPECT_EQ(FindBestPeriod(Flat, 10, 0, 1), 1);
}

// Periods longer than the samples never qualify: a MaxPeriod of INT_MAX used to walk them all,
// a second or so each, so that a few hundred searches did not end within the watch.
TEST(BestPeriod, PeriodsBeyondTheLengthAreNotWalked) {
  // Empty every fourth sample: 4 and 20 sum 0, and the smaller wins.
  const PIntArray H{0, 1, 7, 2, 0, 6, 3, 8, 0, 1, 9, 2, 0, 4, 1, 3, 0, 5, 2, 6};
  ExpectEnds(
      [&] {
        bool Same = FindBestPeriod(H, 20, 2, 20) == 4 && FindBestPeriod(H, 0, 1, INT_MAX) == 0 &&
                    FindBestPeriod(H, 20, INT_MIN, INT_MAX) == FindBestPeriod(H, 20, 1, 20);
        for (int32_t i = 0; i < 200; ++i) Same = Same && FindBestPeriod(H, i % 2 == 0 ? 20 : INT_MAX, 2, INT_MAX) == 4;
        return Same;
      },
      30);
}

TEST(ImageAndTextRects, Requires1BitAndSmallPagesGiveNothing) {
  auto G = lines::White(300, 300, pf8bit);
  TBlobList T, I;
  ExpectHalvenmoric([&] { G->FindImageAndTextRects(T, I); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { G->FindImageAndTextRectsOld(0, 20, I, T); }, msgRequires1Bit);
  auto S = lines::White(100, 400);
  lines::Fill(*S, 10, 10, 90, 300);
  T.Add(1, 1, 2, 2);
  int Calls = 0;
  S->FindImageAndTextRects(T, I, [&](intptr_t) { ++Calls; });
  EXPECT_EQ(T.Count(), 0);
  EXPECT_EQ(I.Count(), 0);
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(S->FindDitheredRects(1, 1, &T), 0);
}

TEST(ImageAndTextRects, TextBlockAndPictureInKnownPlaces) {
  auto D = lines::White(800, 1000, pf1bit, 200);
  pages::Text(*D, 60, 80, 8, 600);           // rows 74 .. 379
  lines::Fill(*D, 200, 500, 600, 900);        // a picture
  for (int32_t y = 520; y < 880; y += 30) lines::Fill(*D, 220, y, 580, y + 3, D->GetWhiteValue());
  TBlobList T, I;
  std::vector<intptr_t> Reported;
  D->FindImageAndTextRects(T, I, [&](intptr_t Index) { Reported.push_back(Index); });
  ASSERT_GE(T.Count(), 1);
  ASSERT_EQ(I.Count(), 1);
  EXPECT_TRUE(RectInRect(I.GetItem(0)->Rect, TRect{200, 500, 600, 900}));
  EXPECT_GT(I.GetItem(0)->Rect.Right - I.GetItem(0)->Rect.Left, 300);
  for (int32_t i = 0; i < T.Count(); ++i) EXPECT_TRUE(RectInRect(T.GetItem(i)->Rect, TRect{50, 60, 670, 390}));
  ASSERT_FALSE(Reported.empty());
  EXPECT_EQ(Reported.back(), 0);
}

TEST(ImageAndTextRectsOld, TallComponentsMakePictures) {
  auto D = lines::White(800, 800, pf1bit, 200);
  pages::Text(*D, 60, 80, 6, 600);
  lines::Fill(*D, 300, 500, 500, 700);
  TBlobList T, I;
  const int32_t N = D->FindImageAndTextRectsOld(0, 12, I, T);
  EXPECT_EQ(N, T.Count());
  ASSERT_GE(I.Count(), 1);
  bool PictureFound = false;
  for (int32_t i = 0; i < I.Count(); ++i) PictureFound |= RectInRect(TRect{300, 500, 500, 700}, I.GetItem(i)->Rect);
  EXPECT_TRUE(PictureFound);
  for (int32_t i = 0; i < T.Count(); ++i) EXPECT_FALSE(RectsTouch(T.GetItem(i)->Rect, TRect{300, 500, 500, 700}));
}
