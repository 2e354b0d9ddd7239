#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis_test_support.h"
#include "analysis/messages.h"
#include "analysis/region_growing.h"
#include "image/blob_fixtures.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"

namespace {

std::vector<TPoint> PointsOf(const TBlobItem& Item) {
  std::vector<TPoint> V;
  for (int32_t I = 0; I < Item.Points.Count(); ++I) {
    const TPointItem P = Item.Points.GetPoint(I);
    V.push_back(TPoint{P.X, P.Y});
    EXPECT_FALSE(P.E);
  }
  return V;
}

// Every black region, 8- and 4-connected.
void SegmentBoth(TDIB& D, TBlobList& Full, TBlobList& Strong) {
  D.SegmentBlob(ctFull, 0, 0, 0, &Full, -1);
  D.SegmentBlob(ctStrong, 0, 0, 0, &Strong, -1);
}

using P = TPoint;

}  // namespace

// Points join in queue order; 8-connected windows are read column by column, 4-connected
// candidates left, right, up, down. The recogniser takes a region's first point, so the order
// is part of the result.
TEST(ConnectedComponents, PointOrderOfBothConnectivities) {
  TDIB D;
  Make1(D, {"..#..",
            ".###.",
            "..#.."});
  TBlobList Full, Strong;
  SegmentBoth(D, Full, Strong);
  ASSERT_EQ(Full.Count(), 1);
  ASSERT_EQ(Strong.Count(), 1);
  EXPECT_EQ(PointsOf(*Full.GetItem(0)), (std::vector<P>{{1, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 1}}));
  EXPECT_EQ(PointsOf(*Strong.GetItem(0)), (std::vector<P>{{1, 1}, {2, 1}, {3, 1}, {2, 0}, {2, 2}}));
  for (const TBlobList* L : {&Full, &Strong}) {
    const TBlobItem& B = *L->GetItem(0);
    EXPECT_EQ(B.Rect, (TRect{1, 0, 3, 2}));
    EXPECT_EQ(B.Wheight, 5);
    EXPECT_EQ(B.XCentroid, 2);
    EXPECT_EQ(B.YCentroid, 1);
    EXPECT_EQ(B.Tag, 0);
  }
}

// Diagonal contacts join 8-connected regions only; items follow their first pixel in the
// column-by-column seed scan.
TEST(ConnectedComponents, DiagonalsAndItemOrder) {
  TDIB D;
  Make1(D, {".#...",
            "#.#..",
            ".#..#",
            "....#"});
  TBlobList Full, Strong;
  SegmentBoth(D, Full, Strong);
  ASSERT_EQ(Full.Count(), 2);
  EXPECT_EQ(PointsOf(*Full.GetItem(0)), (std::vector<P>{{0, 1}, {1, 0}, {1, 2}, {2, 1}}));
  EXPECT_EQ(PointsOf(*Full.GetItem(1)), (std::vector<P>{{4, 2}, {4, 3}}));
  EXPECT_EQ(Full.GetItem(1)->YCentroid, 2);  // 2.5 rounds to even
  EXPECT_EQ(RectsOf(Strong), (std::vector<TRect>{
                                 {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 2, 1, 2}, {2, 1, 2, 1}, {4, 2, 4, 3}}));

  // Leftmost columns 7, 3, 3 with top pixels in them at rows 5, 9, 2.
  TDIB E;
  E.New(10, 12, pf1bit, 300, 300);
  E.BlankAll();
  for (const P& Px : {P{7, 5}, P{8, 5}, P{3, 9}, P{4, 8}, P{3, 2}, P{3, 3}}) E.SetPixelValue(Px.X, Px.Y, 0);
  TBlobList L;
  E.SegmentBlob(ctFull, 0, 0, 0, &L, -1);
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{3, 2, 3, 3}, {3, 8, 4, 9}, {7, 5, 8, 5}}));
}

TEST(ConnectedComponents, SizeFiltersAndAppending) {
  TDIB D;
  Make1(D, {"#..##.....",
            "...##..###",
            "...##....."});
  struct Case { int WMin, HMin, PMin; std::vector<TRect> Want; };
  for (const Case& C : {
           Case{0, 0, -5, {{0, 0, 0, 0}, {3, 0, 4, 2}, {7, 1, 9, 1}}},
           Case{1, 1, 1, {{0, 0, 0, 0}, {3, 0, 4, 2}, {7, 1, 9, 1}}},
           Case{0, 0, 3, {{3, 0, 4, 2}, {7, 1, 9, 1}}},
           Case{0, 0, 4, {{3, 0, 4, 2}}},
           Case{3, 0, 0, {{7, 1, 9, 1}}},
           Case{0, 2, 0, {{3, 0, 4, 2}}},
       }) {
    for (TConnectionType CT : {ctFull, ctStrong}) {
      TBlobList L;
      D.SegmentBlob(CT, C.WMin, C.HMin, C.PMin, &L, -1);
      EXPECT_EQ(RectsOf(L), C.Want) << C.WMin << " " << C.HMin << " " << C.PMin << " " << CT;
    }
  }
  TBlobList Twice;
  D.SegmentBlobFull(0, 0, 0, &Twice, -1);
  D.SegmentBlobStrong(0, 0, 0, &Twice, -1);
  EXPECT_EQ(Twice.Count(), 6);
  EXPECT_EQ(Twice.GetItem(3)->Rect, Twice.GetItem(0)->Rect);

  // The centroid rounds half to even: columns 0 and 1 give 0, columns 1 and 2 give 2.
  TDIB Pair;
  Make1(Pair, {"##..##."});
  TBlobList C;
  Pair.SegmentBlob(ctFull, 0, 0, 0, &C, -1);
  ASSERT_EQ(C.Count(), 2);
  EXPECT_EQ(C.GetItem(0)->XCentroid, 0);
  Make1(Pair, {".##...."});
  C.Clear();
  Pair.SegmentBlob(ctFull, 0, 0, 0, &C, -1);
  EXPECT_EQ(C.GetItem(0)->XCentroid, 2);
}

// Color is a raw bit value; -1 is black as the palette says.
TEST(ConnectedComponents, ColorIsTheRawValue) {
  TDIB D;
  Make1(D, {"#.",
            ".."});
  D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});  // index 0 white, index 1 black
  D.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  TBlobList Zero, Black, None;
  D.SegmentBlob(ctStrong, 0, 0, 0, &Zero, 0);
  D.SegmentBlob(ctStrong, 0, 0, 0, &Black, -1);
  D.SegmentBlob(ctStrong, 0, 0, 0, &None, 5);
  EXPECT_EQ(RectsOf(Zero), (std::vector<TRect>{{0, 0, 0, 0}}));
  EXPECT_EQ(RectsOf(Black), (std::vector<TRect>{{0, 0, 1, 1}}));
  EXPECT_EQ(Black.GetItem(0)->Wheight, 3);
  EXPECT_EQ(None.Count(), 0);
}

TEST(ConnectedComponents, Failures) {
  TDIB Gray, One;
  Gray.New(4, 4, pf8bit, 96, 96);
  Make1(One, {"#"});
  TBlobList L;
  L.Add(1, 2, 3, 4);
  EXPECT_EQ(MessageOf([&] { Gray.SegmentBlob(ctFull, 0, 0, 0, &L, -1); }), msgRequires1Bit);
  EXPECT_EQ(MessageOf([&] { Gray.SegmentBlobStrong(0, 0, 0, &L, -1); }), msgRequires1Bit);
  EXPECT_EQ(MessageOf([&] { Gray.GetBlobFromPoint(0, 0, TRect{0, 0, 4, 4}); }), msgRequires1Bit);
  EXPECT_EQ(MessageOf([&] { Gray.SegmentBlobFull(0, 0, 0, nullptr, -1); }), msgRequires1Bit);
  EXPECT_EQ(MessageOf([&] { One.SegmentBlob(ctFull, 0, 0, 0, nullptr, -1); }),
            msgUnassignedBlobList);
  EXPECT_EQ(MessageOf([&] { One.SegmentBlobRecursive(nullptr, true); }), msgUnassignedBlobList);
  // The 4-connected worker and the colour segmentation keep nothing without a list.
  EXPECT_EQ(MessageOf([&] { One.SegmentBlob(ctStrong, 0, 0, 0, nullptr, -1); }), "");
  EXPECT_EQ(MessageOf([&] { One.SegmentColorBlobs(nullptr, TRect{0, 0, 0, 0}); }), "");
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{1, 2, 3, 4}}));
}

// Every pixel of the area lies in exactly one item; equal values touching at a corner join.
TEST(ConnectedComponents, ColorBlobs) {
  TDIB D;
  D.New(6, 5, pf8bit, 96, 96);
  D.FillAll(7);
  TBlobList Uniform;
  D.SegmentColorBlobs(&Uniform, TRect{1, 1, 4, 3});
  ASSERT_EQ(Uniform.Count(), 1);
  EXPECT_EQ(Uniform.GetItem(0)->Rect, (TRect{1, 1, 4, 3}));
  EXPECT_EQ(Uniform.GetItem(0)->Tag, 7);
  EXPECT_EQ(Uniform.GetItem(0)->Wheight, 12);

  for (int32_t Y = 0; Y < 5; ++Y)
    for (int32_t X = 0; X < 6; ++X) D.SetPixelValue(X, Y, (X + Y) % 2 == 0 ? 10 : 20);
  TBlobList Checker;
  D.SegmentColorBlobs(&Checker, TRect{2, 1, 3, 2});
  ASSERT_EQ(Checker.Count(), 2);
  EXPECT_EQ(Checker.GetItem(0)->Tag, 20);  // (2, 1) comes first
  EXPECT_EQ(PointsOf(*Checker.GetItem(0)), (std::vector<P>{{2, 1}, {3, 2}}));
  EXPECT_EQ(Checker.GetItem(1)->Tag, 10);
  EXPECT_EQ(Checker.GetItem(1)->XCentroid, 2);  // (2, 2) and (3, 1): 2.5 to even

  // An area reaching outside the image is clipped to it.
  TDIB C;
  C.New(4, 3, pf24bit, 96, 96);
  C.SetPixelValue(3, 2, 0x123456);
  TBlobList Clipped;
  C.SegmentColorBlobs(&Clipped, TRect{-5, -5, 100, 100});
  ASSERT_EQ(Clipped.Count(), 2);
  EXPECT_EQ(Clipped.GetItem(0)->Wheight + Clipped.GetItem(1)->Wheight, 12);
  EXPECT_EQ(Clipped.GetItem(1)->Tag, 0x123456);
  EXPECT_EQ(Clipped.GetItem(1)->Rect, (TRect{3, 2, 3, 2}));
  TBlobList Outside;
  C.SegmentColorBlobs(&Outside, TRect{10, 10, 20, 20});
  EXPECT_EQ(Outside.Count(), 0);
}

// The area excludes its right and bottom edges for every candidate but the seed.
TEST(ConnectedComponents, BlobFromPoint) {
  TDIB D;
  Make1(D, {"###",
            "#.#",
            "###"});
  auto All = D.GetBlobFromPoint(0, 0, TRect{0, 0, 3, 3});
  EXPECT_EQ(All->Wheight, 8);
  EXPECT_EQ(All->Rect, (TRect{0, 0, 2, 2}));
  EXPECT_EQ(PointsOf(*All), (std::vector<P>{{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {2, 1}, {1, 2}, {2, 2}}));
  auto Cut = D.GetBlobFromPoint(0, 0, TRect{0, 0, 2, 2});
  EXPECT_EQ(PointsOf(*Cut), (std::vector<P>{{0, 0}, {1, 0}, {0, 1}}));
  auto Seed = D.GetBlobFromPoint(2, 2, TRect{0, 0, 2, 2});  // only the seed lies outside
  EXPECT_EQ(PointsOf(*Seed), (std::vector<P>{{2, 2}}));
  auto White = D.GetBlobFromPoint(1, 1, TRect{0, 0, 3, 3});
  EXPECT_EQ(White->Wheight, 1);
  EXPECT_EQ(White->Tag, 0);
  for (const P& Out : {P{3, 0}, P{0, 3}, P{-1, 1}, P{1, -1}})
    EXPECT_EQ(MessageOf([&] { D.GetBlobFromPoint(Out.X, Out.Y, TRect{0, 0, 3, 3}); }),
              msgInvalidRect);
}

TEST(ConnectedComponents, RecursiveRectangles) {
  TDIB D;
  Make1(D, {"#....",
            ".#...",
            "...##"});
  TBlobList Full, Strong;
  D.SegmentBlobRecursive(&Full, true);
  D.SegmentBlobRecursive(&Strong, false);
  EXPECT_EQ(RectsOf(Full), (std::vector<TRect>{{0, 0, 1, 1}, {3, 2, 4, 2}}));
  EXPECT_EQ(RectsOf(Strong), (std::vector<TRect>{{0, 0, 0, 0}, {1, 1, 1, 1}, {3, 2, 4, 2}}));
  EXPECT_EQ(Full.GetItem(0)->Points.Count(), 0);
  EXPECT_EQ(Full.GetItem(0)->Wheight, 0);
}

// A 120 x 100 black region (12000 pixels) walked 4-connected: the walk snakes along the rows and
// stops after 10000 steps in row 83 at column 80. Pixels examined while the calls unwind, the
// rest of row 83 and the part of row 84 below the walk, are lost; what is left seeds a second
// rectangle.
TEST(ConnectedComponents, RecursiveStepLimit) {
  TDIB D;
  D.New(120, 100, pf1bit, 300, 300);  // all black
  TBlobList L;
  D.SegmentBlobRecursive(&L, false);
  EXPECT_EQ(RectsOf(L), (std::vector<TRect>{{0, 0, 119, 83}, {0, 84, 119, 99}}));
}

namespace {

// The 8-connected components as they were first grown, over a visited mask with the value's
// bits beside it: the reference the working form must equal item for item, point for point.
void ReferenceSegmentFull(const TDIB& D, int32_t WMin, int32_t HMin, int32_t PMin, TBlobList& List, int32_t Color) {
  using namespace regions;
  const uint32_t T = uint32_t(Color == -1 ? D.GetBlackValue() : Color);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (T > 1) return;
  const TColumnBits Value = BitsEqualTo(D, T);
  TVisited Mask(W, H);
  TRegion Points;
  auto Joins = [&](int32_t X, int32_t Y) { return Value.Taken(X, Y); };
  const size_t Words = Mask.WordsPerColumn();
  for (int32_t X = 0; X < W; ++X)
    for (size_t K = 0; K < Words; ++K) {
      const size_t I = size_t(X) * Words + K;
      for (uint64_t Seeds = Value.WordAt(I) & ~Mask.WordAt(I); Seeds != 0; Seeds = Value.WordAt(I) & ~Mask.WordAt(I)) {
        GrowFull(Mask, Points, TPoint{X, int32_t(K * 64) + __builtin_ctzll(Seeds)}, TPoint{0, 0}, TPoint{W - 1, H - 1},
                 Joins);
        if (Points.size() < size_t(std::max(PMin, 0))) continue;
        auto Item = std::make_unique<TBlobItem>();
        for (const TPoint& P : Points) Item->Points.Add(P.X, P.Y, false);
        Item->UpdateInfo();
        const TRect& R = Item->Rect;
        if (int64_t(R.Right) - R.Left + 1 < WMin || int64_t(R.Bottom) - R.Top + 1 < HMin) continue;
        List.AddBlob(Item.release(), false);
      }
    }
}

void ExpectSameItems(const TBlobList& A, const TBlobList& B) {
  ASSERT_EQ(A.Count(), B.Count());
  for (int32_t I = 0; I < A.Count(); ++I) {
    const TBlobItem &X = *A.GetItem(I), &Y = *B.GetItem(I);
    ASSERT_EQ(X.Rect, Y.Rect) << I;
    ASSERT_EQ(std::tie(X.Tag, X.Wheight, X.XCentroid, X.YCentroid), std::tie(Y.Tag, Y.Wheight, Y.XCentroid, Y.YCentroid));
    ASSERT_EQ(X.Points.Capacity(), Y.Points.Capacity());
    ASSERT_EQ(PointsOf(X), PointsOf(Y)) << I;
  }
}

}  // namespace

// Random pages of several densities at odd sizes (rows across word edges, widths inside a
// byte), either raw value, both palettes and the size filters: the working form equals the
// reference. Dense pages give windows of many new pixels and regions of thousands of points; a
// full page is one region touching every edge.
TEST(ConnectedComponents, FullEqualsTheReferenceForm) {
  uint32_t Seed = 17;
  auto Next = [&Seed] { return (Seed = Seed * 1103515245u + 12345u) >> 8; };
  const std::pair<int32_t, int32_t> Sizes[] = {{1, 1}, {1, 70}, {7, 5}, {31, 63}, {33, 64}, {65, 65}, {130, 129}, {9, 200}, {64, 128}, {261, 67}};
  for (const auto& [W, H] : Sizes)
    for (uint32_t Density : {10u, 45u, 70u, 100u}) {
      TDIB D;
      D.New(W, H, pf1bit, 300, 300);
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) D.SetPixelValue(X, Y, Next() % 100 < Density ? 0 : 1);
      if (W % 2 == 0) {  // black on raw 1 bits
        D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
        D.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
      }
      for (int32_t Color : {-1, 0, 1, 2})
        for (const auto& [WMin, HMin, PMin] : {std::tuple{0, 0, 0}, {3, 2, 5}}) {
          SCOPED_TRACE(testing::Message() << W << "x" << H << " density " << Density << " colour " << Color << " filters "
                                          << WMin << "," << HMin << "," << PMin);
          TBlobList Expected, Actual;
          ReferenceSegmentFull(D, WMin, HMin, PMin, Expected, Color);
          D.SegmentBlob(ctFull, WMin, HMin, PMin, &Actual, Color);
          ExpectSameItems(Actual, Expected);
        }
    }
}
