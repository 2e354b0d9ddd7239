#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_test_support.h"
#include "image/blob_fixtures.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "tone/threshold_ops.h"

namespace {

using Rects = std::vector<TRect>;

// An 8-bit image from rows of values.
void Make8(TDIB& D, const std::vector<std::vector<int>>& Rows) {
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf8bit, 300, 300);
  for (size_t Y = 0; Y < Rows.size(); ++Y)
    for (size_t X = 0; X < Rows[Y].size(); ++X) D.SetPixelValue(int32_t(X), int32_t(Y), Rows[Y][X]);
}

std::vector<std::vector<int>> Values(const TDIB& D) {
  std::vector<std::vector<int>> V(D.Height(), std::vector<int>(D.Width()));
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
    for (int32_t X = 0; X < int32_t(D.Width()); ++X) V[size_t(Y)][size_t(X)] = D.GetPixelValue(X, Y);
  return V;
}

// A 30 by 30 white image with a black line along row 15 and a dot at (2, 2).
void LineAndDot(TDIB& D) {
  D.New(30, 30, pf1bit, 300, 300);
  D.BlankAll();
  for (int32_t X = 0; X < 30; ++X) D.SetPixelValue(X, 15, 0);
  D.SetPixelValue(2, 2, 0);
}

}  // namespace

TEST(SegmentationVariants, SegmentBlob2SeedsInTheRoiAndGrowsBeyond) {
  TDIB D;
  LineAndDot(D);
  TBlobList L;
  D.SegmentBlob2(0, 0, 0, 1000, 1000, 1000, &L, TRect{0, 0, 0, 0});
  EXPECT_EQ(RectsOf(L), (Rects{{0, 15, 29, 15}, {2, 2, 2, 2}}));
  const TBlobItem& Line = *L.GetItem(0);
  EXPECT_EQ(Line.Wheight, 30);
  EXPECT_EQ(Line.Points.Count(), 30);
  EXPECT_EQ(Line.XCentroid, 14);  // Round(14.5), half to even
  EXPECT_EQ(Line.YCentroid, 15);

  L.Clear();
  D.SegmentBlob2(0, 0, 0, 1000, 1000, 1000, &L, TRect{10, 10, 20, 20});
  EXPECT_EQ(RectsOf(L), (Rects{{0, 15, 29, 15}}));

  struct Case {
    int32_t WMin, HMin, PMin, WMax, HMax, PMax;
    size_t Kept;
  };
  const std::vector<Case> Cases{
      {0, 0, 0, 1000, 1000, 0, 0},     // PMax 0
      {5, 0, 0, 4, 1000, 1000, 0},     // WMax below WMin
      {1, 1, 1, 1, 1, 1, 1},           // the dot, inclusive on every side
      {30, 1, 30, 30, 1, 30, 1},       // the line
      {0, 0, -5, 1000, 1000, 29, 1},   // negative PMin counts as 0
  };
  for (const Case& C : Cases) {
    L.Clear();
    D.SegmentBlob2(C.WMin, C.HMin, C.PMin, C.WMax, C.HMax, C.PMax, &L, TRect{0, 0, 0, 0});
    EXPECT_EQ(size_t(L.Count()), C.Kept) << C.WMin << " " << C.PMax;
  }
}

// A region of interest reaching outside the image is clipped to it.
TEST(SegmentationVariants, SegmentBlob2ClipsTheRoi) {
  TDIB D;
  LineAndDot(D);
  TBlobList L;
  D.SegmentBlob2(0, 0, 0, 1000, 1000, 1000, &L, TRect{-50, -50, 5, 5});
  EXPECT_EQ(RectsOf(L), (Rects{{2, 2, 2, 2}}));
  L.Clear();
  D.SegmentBlob2(0, 0, 0, 1000, 1000, 1000, &L, TRect{40, 0, 60, 29});
  D.SegmentBlob2(0, 0, 0, 1000, 1000, 1000, nullptr, TRect{0, 0, 0, 0});
  EXPECT_EQ(L.Count(), 0);
  TDIB Grey;
  Grey.New(4, 4, pf8bit, 300, 300);
  ExpectHalvenmoric([&] { Grey.SegmentBlob2(0, 0, 0, 9, 9, 9, &L, TRect{0, 0, 0, 0}); }, msgRequires1Bit);
}

TEST(SegmentationVariants, SegmentBlobRectLimitsAreStrict) {
  TDIB D;
  D.New(60, 30, pf1bit, 300, 300);
  D.BlankAll();
  // A 10 by 10 box of 51 pixels: its frame (36) and 15 more inside.
  auto Box = [&](int32_t X0, int32_t Y0, int32_t Inside) {
    for (int32_t Y = 0; Y < 10; ++Y)
      for (int32_t X = 0; X < 10; ++X)
        if (X == 0 || Y == 0 || X == 9 || Y == 9 || (Inside-- > 0)) D.SetPixelValue(X0 + X, Y0 + Y, 0);
  };
  Box(0, 0, 15);
  Box(20, 0, 14);
  for (int32_t Y = 15; Y < 20; ++Y)
    for (int32_t X = 40; X < 45; ++X) D.SetPixelValue(X, Y, 0);  // 5 by 5, 25 pixels
  const TRect All{0, 0, 59, 29};
  struct Case {
    int32_t WMin, HMin, PMin, PercentMin;
    Rects Kept;
  };
  const std::vector<Case> Cases{
      {0, 0, 0, 0, {{0, 0, 9, 9}, {20, 0, 29, 9}, {40, 15, 44, 19}}},
      {0, 0, 0, 50, {{0, 0, 9, 9}, {40, 15, 44, 19}}},  // 51 > 50 stays, 50 goes
      {5, 0, 0, 0, {{0, 0, 9, 9}, {20, 0, 29, 9}}},     // exactly 5 wide goes
      {0, 5, 0, 0, {{0, 0, 9, 9}, {20, 0, 29, 9}}},
      {0, 0, 50, 0, {{0, 0, 9, 9}}},                    // 50 pixels are not more than 50
  };
  for (const Case& C : Cases) {
    TBlobList L;
    D.SegmentBlobRect(All, C.WMin, C.HMin, C.PMin, C.PercentMin, &L, -1);
    EXPECT_EQ(RectsOf(L), C.Kept) << C.WMin << " " << C.HMin << " " << C.PMin << " " << C.PercentMin;
    for (int32_t I = 0; I < L.Count(); ++I) {
      EXPECT_EQ(L.GetItem(I)->Wheight, 0);
      EXPECT_EQ(L.GetItem(I)->Points.Count(), 0);
    }
  }
}

// Seeds run row by row, regions grow only inside the rectangle, and a rectangle reaching
// outside the image is clipped; one with nothing left, or reversed, gives nothing.
TEST(SegmentationVariants, SegmentBlobRectOrderAndArea) {
  TDIB D;
  D.New(50, 12, pf1bit, 300, 300);
  D.BlankAll();
  for (int32_t Y = 2; Y < 5; ++Y) D.SetPixelValue(40, Y, 0);
  for (int32_t Y = 7; Y < 10; ++Y) D.SetPixelValue(3, Y, 0);
  TBlobList L;
  D.SegmentBlobRect(TRect{0, 0, 49, 11}, 0, 0, 0, 0, &L, -1);
  EXPECT_EQ(RectsOf(L), (Rects{{40, 2, 40, 4}, {3, 7, 3, 9}}));

  L.Clear();
  D.SegmentBlobRect(TRect{-10, 3, 45, 40}, 0, 0, 0, 0, &L, -1);
  EXPECT_EQ(RectsOf(L), (Rects{{40, 3, 40, 4}, {3, 7, 3, 9}}));

  L.Clear();
  D.SegmentBlobRect(TRect{60, 0, 70, 11}, 0, 0, 0, 0, &L, -1);
  D.SegmentBlobRect(TRect{45, 0, 10, 11}, 0, 0, 0, 0, &L, -1);
  D.SegmentBlobRect(TRect{0, -9, 49, -1}, 0, 0, 0, 0, &L, -1);
  EXPECT_EQ(L.Count(), 0);

  // The white value names the background: one region around both marks.
  D.SegmentBlobRect(TRect{0, 0, 49, 11}, 0, 0, 0, 0, &L, D.GetWhiteValue());
  EXPECT_EQ(RectsOf(L), (Rects{{0, 0, 49, 11}}));
  TDIB Grey;
  Grey.New(4, 4, pf8bit, 300, 300);
  ExpectHalvenmoric([&] { Grey.SegmentBlobRect(TRect{0, 0, 3, 3}, 0, 0, 0, 0, &L, -1); }, msgRequires1Bit);
}

// Pixels join while within the tolerance A of both the seed and the running mean; A is the
// Otsu level of the neighbour differences, 2 here (the step from 200 to 202).
TEST(SegmentationVariants, FullConnectedGrayFlattensRegions) {
  const std::vector<std::vector<int>> Image{{11, 12, 11, 200, 200, 200, 200, 202, 202},
                                            {12, 11, 12, 200, 200, 200, 200, 202, 202},
                                            {11, 12, 11, 200, 200, 200, 200, 202, 202},
                                            {12, 11, 12, 200, 200, 200, 200, 202, 202}};
  TDIB D;
  Make8(D, Image);
  ASSERT_EQ(CalcThresholdOtsu(D.CalcDeltaHistoFull(), 0), 2);
  TBlobList L;
  D.SegmentBlobFullConnectedGray(0, 0, 0, &L);
  ASSERT_EQ(RectsOf(L), (Rects{{0, 0, 2, 3}, {3, 0, 6, 3}, {7, 0, 8, 3}}));
  EXPECT_EQ(L.GetItem(0)->Wheight, 12);
  EXPECT_EQ(L.GetItem(0)->XCentroid, 1);
  EXPECT_EQ(L.GetItem(0)->YCentroid, 2);  // Round(1.5)
  EXPECT_EQ(L.GetItem(1)->XCentroid, 4);  // Round(4.5)
  EXPECT_EQ(L.GetItem(2)->XCentroid, 8);  // Round(7.5)
  EXPECT_EQ(L.GetItem(0)->Points.Count(), 0);
  auto Flat = Image;
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 3; ++X) Flat[size_t(Y)][size_t(X)] = 11;  // 138 div 12
  EXPECT_EQ(Values(D), Flat);

  // Regions below PMin keep their values; a nil list still flattens; size limits only list.
  Make8(D, Image);
  D.SegmentBlobFullConnectedGray(0, 0, 13, &L);
  EXPECT_EQ(Values(D), Image);
  D.SegmentBlobFullConnectedGray(0, 0, 0, nullptr);
  EXPECT_EQ(Values(D), Flat);
  L.Clear();
  Make8(D, Image);
  D.SegmentBlobFullConnectedGray(3, 4, 12, &L);
  EXPECT_EQ(RectsOf(L), (Rects{{0, 0, 2, 3}, {3, 0, 6, 3}}));
  EXPECT_EQ(Values(D), Flat);
}

TEST(SegmentationVariants, FullConnectedGrayLimitsAndErrors) {
  TDIB D;
  TBlobList L;
  ExpectHalvenmoric([&] {
    TDIB One;
    One.New(4, 4, pf1bit, 300, 300);
    One.SegmentBlobFullConnectedGray(0, 0, 0, &L);
  }, msgRequires8Bit);
  D.SegmentBlobGray(128, &L);
  EXPECT_EQ(L.Count(), 0);
}
