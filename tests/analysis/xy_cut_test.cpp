#include <gtest/gtest.h>

#include "analysis/layout_ops.h"
#include "analysis_test_support.h"
#include "image/blob_list.h"
#include "image/rect_helpers.h"
#include "line_images.h"
#include "page_images.h"

TEST(AverageCharSize, MostFrequentPointSize) {
  auto D = lines::White(400, 200, pf1bit, 200);
  // No component of 6 to 72 points: 10 points, Round(10 x 200 / 72) = 28.
  EXPECT_EQ(D->CalcAverageCharSize(D->ImageRect(), nullptr), 28);
  // 30 pixels at 200 dpi are Round(10.8) = 11 points, Round(11 x 2.78) = 31 pixels.
  lines::Fill(*D, 10, 10, 19, 39);
  lines::Fill(*D, 30, 10, 39, 39);
  lines::Fill(*D, 50, 10, 169, 19);  // wide as four heights: skipped
  EXPECT_EQ(D->CalcAverageCharSize(D->ImageRect(), nullptr), 31);
  TBlobList Given;
  Given.Add(0, 0, 9, 41);   // 42 pixels: 15 points, 42 pixels
  Given.Add(0, 0, 9, 29);   // 11 points takes the lead at its second
  Given.Add(0, 0, 9, 29);
  EXPECT_EQ(D->CalcAverageCharSize(TRect{0, 0, 399, 199}, &Given), (42 + 31) / 2);
  Given.Add(300, 150, 309, 179);  // outside TheRect
  EXPECT_EQ(D->CalcAverageCharSize(TRect{0, 0, 100, 100}, &Given), (42 + 31) / 2);
}

TEST(XYCutTree, PathsAndLeaves) {
  TXYCutNode* Root = NewXYCutNode(nullptr);
  Root->Path = "0";
  TXYCutNode* A = NewXYCutNode(Root);
  TXYCutNode* B = NewXYCutNode(Root);
  TXYCutNode* C = NewXYCutNode(A);
  EXPECT_EQ(A->Path, "00");
  EXPECT_EQ(B->Path, "01");
  EXPECT_EQ(C->Path, "000");
  TXYCutLeaves Leaves;
  CollectXYCutLeaves(Leaves, Root);
  ASSERT_EQ(Leaves.size(), 2u);
  EXPECT_EQ(Leaves[0].second, C);
  EXPECT_EQ(Leaves[1].first, "01");
  FreeXYCutNode(Root);
  EXPECT_EQ(Root, nullptr);
}

TEST(XYCut, BlankPageIsOneEmptyRect) {
  auto D = lines::White(300, 300, pf1bit, 200);
  TBlobList P;
  P.Add(1, 2, 3, 4);
  D->XYCut(P, nullptr, nullptr, true, false, 2.0, 1.5);
  ASSERT_EQ(P.Count(), 1);
  EXPECT_TRUE(IsNullRect(P.GetItem(0)->Rect));
  TDIB Empty;
  EXPECT_THROW(Empty.XYCut(P, nullptr, nullptr, true, false, 2.0, 1.5), rtl::EIntOverflow);
}

TEST(XYCut, ParagraphsAndColumnsInKnownPlaces) {
  auto D = lines::White(1000, 900, pf1bit, 200);
  pages::Text(*D, 60, 80, 5, 400);    // upper left, rows 74 .. 259
  pages::Text(*D, 560, 80, 5, 400);   // upper right column
  pages::Text(*D, 60, 500, 6, 880);   // lower paragraph, rows 494 .. 719
  auto Before = D->Duplicate();
  TBlobList P;
  D->XYCut(P, nullptr, nullptr, true, false, 2.0, 1.5);
  ASSERT_EQ(P.Count(), 3);
  // Upper pieces before lower ones, left before right.
  EXPECT_TRUE(RectInRect(P.GetItem(0)->Rect, TRect{50, 60, 480, 270}));
  EXPECT_TRUE(RectInRect(P.GetItem(1)->Rect, TRect{550, 60, 980, 270}));
  EXPECT_TRUE(RectInRect(P.GetItem(2)->Rect, TRect{50, 480, 960, 730}));
  EXPECT_GT(P.GetItem(2)->Rect.Right - P.GetItem(2)->Rect.Left, 700);
  EXPECT_EQ(lines::BlackIn(*D, 0, 0, 999, 899), lines::BlackIn(*Before, 0, 0, 999, 899));
}

TEST(XYCut, RuledLineCutsAndIsReported) {
  auto D = lines::White(1000, 900, pf1bit, 200);
  pages::Text(*D, 60, 80, 6, 880);
  lines::Fill(*D, 40, 330, 960, 332);
  pages::Text(*D, 60, 370, 6, 880);
  TBlobList P, H, V;
  V.Add(0, 0, 1, 1);
  D->XYCut(P, &H, &V, true, true, 2.0, 3.0);
  ASSERT_EQ(H.Count(), 1);
  EXPECT_EQ(V.Count(), 1);  // appended to, never cleared
  EXPECT_NEAR(H.GetItem(0)->Rect.Top, 331, 1);
  ASSERT_EQ(P.Count(), 2);
  EXPECT_LT(P.GetItem(0)->Rect.Bottom, 335);
  EXPECT_GT(P.GetItem(1)->Rect.Top, 328);
  EXPECT_EQ(lines::BlackIn(*D, 40, 330, 960, 332), 0) << "DeleteLines erases the rule";
}

// Without a prior deskew the rule is erased where it lies in the caller's image, not where the
// deskewed copy has it.
TEST(XYCut, DeleteLinesMapsBackThroughTheDeskew) {
  auto D = lines::White(1200, 800, pf1bit, 200);
  for (int32_t y = 100; y < 700; y += 40)
    for (int32_t x = 100; x < 1100; x += 16) {
      const int32_t Shift = (x - 100) / 40;  // about 1.4 degrees
      lines::Fill(*D, x, y + Shift, x + 11, y + Shift + 19);
    }
  for (int32_t x = 60; x < 1140; ++x) lines::Fill(*D, x, 400 + (x - 100) / 40 + 5, x, 400 + (x - 100) / 40 + 7);
  auto Before = D->Duplicate();
  TBlobList P, H;
  D->XYCut(P, &H, nullptr, false, true, 2.0, 1.5);
  ASSERT_GE(H.Count(), 1);
  int32_t RuleLeft = 0, Erased = 0;
  for (int32_t x = 60; x < 1140; ++x)
    for (int32_t y = 400 + (x - 100) / 40 + 5; y <= 400 + (x - 100) / 40 + 7; ++y) {
      RuleLeft += lines::IsBlack(*D, x, y);
      Erased += lines::IsBlack(*Before, x, y) && !lines::IsBlack(*D, x, y);
    }
  // The two staircases of the rule differ by a pixel here and there: a fringe may stay.
  EXPECT_LT(RuleLeft, 1080 * 3 / 5);
  // The letters beside the rule keep their ink.
  EXPECT_GT(lines::BlackIn(*D, 100, 100, 1100, 380), lines::BlackIn(*Before, 100, 100, 1100, 380) * 95 / 100);
  EXPECT_GT(Erased, 1080 * 3 * 4 / 5);
}
