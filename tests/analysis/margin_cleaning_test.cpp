#include <gtest/gtest.h>

#include "analysis/border_pages.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

using borders::Framed;

namespace {

bool SamePixels(const TDIB& A, const TDIB& B) {
  for (int32_t y = 0; y < int32_t(A.Height()); ++y)
    for (int32_t x = 0; x < int32_t(A.Width()); ++x)
      if (A.GetPixelValue(x, y) != B.GetPixelValue(x, y)) return false;
  return true;
}

}  // namespace

TEST(MarginCleaning, CleanBordersFillsOutsideAndAtLeastTheEdgeLines) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = Framed(20, 16, F, TRect{1, 1, 18, 14});
    lines::Fill(*D, 8, 8, 9, 9);
    D->CleanBorders(D->ImageRect());
    EXPECT_EQ(lines::BlackIn(*D, 0, 0, 19, 15), 4);
  }
}

TEST(MarginCleaning, CleanBordersPaintsThePaperColourOutside) {
  auto D = lines::White(20, 16, pf8bit);
  lines::Fill(*D, 0, 0, 2, 15);
  lines::Fill(*D, 10, 0, 10, 15);
  D->CleanBorders(TRect{5, 0, 19, 15});
  EXPECT_EQ(lines::BlackIn(*D, 0, 0, 4, 15), 0);
  // Area touches the top and right edges: the edge lines are filled too.
  EXPECT_EQ(lines::BlackIn(*D, 10, 1, 10, 14), 14);
  EXPECT_FALSE(lines::IsBlack(*D, 10, 0));
  EXPECT_FALSE(lines::IsBlack(*D, 10, 15));
}

// Area (5, 15, 34, 34): reach 10. A stroke leaving it by 3 rows is cut back with the white
// pixel beyond it; one reaching the limit is kept.
TEST(MarginCleaning, CleanBordersSmartTrimsShortStrokes) {
  auto D = lines::White(40, 40, pf1bit);
  lines::Fill(*D, 10, 12, 10, 25);
  lines::Fill(*D, 20, 3, 20, 25);
  lines::Fill(*D, 30, 30, 36, 30);  // leaves the right side by 2 columns
  D->CleanBordersSmart(TRect{5, 15, 34, 34});
  EXPECT_EQ(lines::BlackIn(*D, 10, 0, 10, 14), 0);
  EXPECT_EQ(lines::BlackIn(*D, 10, 15, 10, 25), 11);
  EXPECT_EQ(lines::BlackIn(*D, 20, 3, 20, 25), 23);
  EXPECT_EQ(lines::BlackIn(*D, 30, 30, 39, 30), 5);
}

TEST(MarginCleaning, CleanBordersSmartOnAOneRowArea) {
  auto D = lines::White(40, 20, pf8bit);
  lines::Fill(*D, 8, 9, 8, 9);    // above a white edge pixel: painted
  lines::Fill(*D, 12, 9, 12, 10); // ink on the edge: the walk reaches the limit at once
  D->CleanBordersSmart(TRect{5, 10, 30, 10});
  EXPECT_FALSE(lines::IsBlack(*D, 8, 9));
  EXPECT_TRUE(lines::IsBlack(*D, 12, 9));
  EXPECT_TRUE(lines::IsBlack(*D, 12, 10));
}

// Mended: Area reaching outside the image is clipped to it; the whole image changes nothing.
TEST(MarginCleaning, CleanBordersSmartClipsArea) {
  auto D = lines::White(16, 12, pf8bit);
  lines::Fill(*D, 0, 3, 15, 3);
  lines::Fill(*D, 4, 0, 4, 11);
  auto Before = D->Duplicate();
  D->CleanBordersSmart(TRect{-5, -5, 30, 30});
  EXPECT_TRUE(SamePixels(*D, *Before));
  D->CleanBordersSmart(TRect{40, 40, 50, 50});
  EXPECT_TRUE(SamePixels(*D, *Before));
}

// 4 x 4: 16 edge samples; 8 black is not more than half.
TEST(MarginCleaning, BorderIsBlackNeedsMoreThanHalf) {
  auto D = lines::White(4, 4, pf1bit);
  lines::Fill(*D, 0, 0, 3, 0);
  lines::Fill(*D, 1, 3, 2, 3);
  EXPECT_FALSE(D->BorderIsBlack());
  lines::Fill(*D, 0, 2, 0, 2);
  EXPECT_TRUE(D->BorderIsBlack());
  TDIB Empty;
  EXPECT_THROW(Empty.BorderIsBlack(), rtl::EIntOverflow);
}

TEST(MarginCleaning, AutoCropCutsToTheBlackBorder) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = borders::FramedWithInk(40, 30, F, TRect{3, 4, 34, 27});
    EXPECT_EQ(D->AutoCrop(10, 0), (TRect{3, 4, 34, 27}));
    EXPECT_EQ(D->Width(), 32u);
    EXPECT_EQ(D->Height(), 24u);
    EXPECT_EQ(lines::BlackIn(*D, 0, 0, 31, 23), F == pf1bit ? 140 : 0);
  }
  // A single column inside is no crop.
  auto Thin = Framed(20, 10, pf1bit, TRect{5, 2, 5, 7});
  EXPECT_EQ(Thin->AutoCrop(0, 0), (TRect{5, 2, 5, 7}));
  EXPECT_EQ(Thin->Width(), 20u);
  auto Black = Framed(20, 10, pf1bit, TRect{0, 0, -1, -1});
  EXPECT_EQ(Black->AutoCrop(0, 0), (TRect{20, 10, -1, -1}));
  EXPECT_EQ(Black->Width(), 20u);
}

TEST(MarginCleaning, CleanBordersWithAreasAtThe32BitEnds) {
  // An area beyond the image cleans what one just past its edges cleans: the edge lines, or
  // for an inverted area everything.
  auto Make = [] {
    auto D = Framed(20, 16, pf8bit, TRect{0, 0, 19, 15});
    lines::Fill(*D, 8, 8, 9, 9);
    return D;
  };
  const std::pair<TRect, TRect> Cases[] = {
      {TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, TRect{-5, -5, 24, 20}},
      {TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, TRect{24, 20, -5, -5}},
  };
  for (const auto& [Extreme, Near] : Cases) {
    auto A = Make(), B = Make();
    A->CleanBorders(Extreme);
    B->CleanBorders(Near);
    EXPECT_TRUE(SamePixels(*A, *B));
  }
}
