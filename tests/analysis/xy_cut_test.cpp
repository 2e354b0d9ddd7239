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

// Mended: without a prior deskew the rules are erased where they lie in the caller's image,
// pixel by pixel through the deskew's own shears, on tilted pages and on a straight one that the
// deskew still turns a little; the letters keep every pixel.
TEST(XYCut, DeleteLinesMapsBackThroughTheDeskew) {
  struct TCase {
    int32_t Run;  // columns per row of tilt; 0: straight
    int32_t Thickness;
  };
  for (const TCase C : {TCase{40, 3}, TCase{40, 2}, TCase{20, 3}, TCase{20, 2}, TCase{0, 3}, TCase{0, 2}}) {
    SCOPED_TRACE(testing::Message() << "run " << C.Run << " thickness " << C.Thickness);
    auto Drop = [&](int32_t x) { return C.Run ? (x - 100) / C.Run : 0; };
    auto D = lines::White(1200, 800, pf1bit, 200);
    for (int32_t y = 100; y < 700; y += 40)
      for (int32_t x = 100; x < 1100; x += 16) lines::Fill(*D, x, y + Drop(x), x + 11, y + Drop(x) + 19);
    // A horizontal rule of 1080 columns under the seventh row of letters, a vertical one of 700
    // rows right of the letters.
    auto OnHRule = [&](int32_t x, int32_t y) {
      return x >= 60 && x < 1140 && y >= 405 + Drop(x) && y < 405 + Drop(x) + C.Thickness;
    };
    auto OnVRule = [&](int32_t x, int32_t y) {
      const int32_t Left = 1150 - (C.Run ? (y - 100) / C.Run : 0);
      return y >= 60 && y < 760 && x >= Left && x < Left + C.Thickness;
    };
    for (int32_t y = 0; y < 800; ++y)
      for (int32_t x = 0; x < 1200; ++x)
        if (OnHRule(x, y) || OnVRule(x, y)) D->SetPixelValue(x, y, D->GetBlackValue());
    // Two letters touch the rule, one from above and one from below.
    lines::Fill(*D, 1104, 385 + Drop(1104), 1115, 404 + Drop(1104));
    lines::Fill(*D, 1120, 405 + Drop(1120) + C.Thickness, 1127, 424 + Drop(1120) + C.Thickness);
    auto Before = D->Duplicate();
    TBlobList P, H, V;
    D->XYCut(P, &H, &V, false, true, 2.0, 1.5);
    ASSERT_GE(H.Count(), 1);
    ASSERT_GE(V.Count(), 1);
    // The letters that touch the rule may lose a pixel where the deskewed rule wobbles into
    // them, and keep the rule's few pixels beside them.
    auto NearTouching = [](int32_t x) { return x >= 1100 && x <= 1131; };
    int32_t HLeft = 0, VLeft = 0, NearLeft = 0, TouchingLost = 0, OtherChanged = 0;
    for (int32_t y = 0; y < 800; ++y)
      for (int32_t x = 0; x < 1200; ++x) {
        const bool Black = lines::IsBlack(*D, x, y), Changed = Black != lines::IsBlack(*Before, x, y);
        if (OnHRule(x, y)) (NearTouching(x) ? NearLeft : HLeft) += Black;
        else if (OnVRule(x, y)) VLeft += Black;
        else if (NearTouching(x)) TouchingLost += Changed;
        else OtherChanged += Changed;
      }
    EXPECT_LE(HLeft, 4);
    EXPECT_LE(VLeft, 4);
    EXPECT_LE(NearLeft, 20);
    EXPECT_LE(TouchingLost, 4);
    EXPECT_EQ(OtherChanged, 0);
  }
}
