#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/blob_list.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration_fixtures.h"
#include "rtl/sysutils.h"

namespace {

int32_t BlackIn(const TDIB& D, const TRect& R) {
  int32_t N = 0;
  for (int32_t y = R.Top; y <= R.Bottom; ++y)
    for (int32_t x = R.Left; x <= R.Right; ++x) N += D.GetPixelValue(x, y) == D.GetBlackValue();
  return N;
}

int32_t BlackCount(const TDIB& D) { return BlackIn(D, D.ImageRect()); }

TEST(Despeckle, ErasesComponentsUpToTheSizeLimits) {
  const TRect Dot{1, 1, 1, 1}, Square{5, 1, 6, 2}, Bar{10, 1, 14, 1}, Tall{18, 0, 18, 4};
  auto D = Page(22, 6, {Dot, Square, Bar, Tall});
  EXPECT_EQ(D->Despeckle(3, 3), 2);
  EXPECT_EQ(BlackIn(*D, Dot) + BlackIn(*D, Square), 0);
  EXPECT_EQ(BlackIn(*D, Bar), 5);
  EXPECT_EQ(BlackIn(*D, Tall), 5);
}

TEST(Despeckle, DefaultSizesFromTheResolution) {
  // 100 dpi: Round(1.9685) = 2; 50 dpi: Round(0.98) = 1, kept as it is.
  struct Case {
    int32_t Dpi, Erased;
  } Cases[] = {{100, 2}, {50, 1}, {200, 3}};
  for (const Case& C : Cases) {
    auto D = Page(12, 4, {{1, 1, 1, 1}, {5, 1, 6, 1}, {9, 0, 11, 2}}, C.Dpi);
    EXPECT_EQ(D->Despeckle(0, -1), C.Erased) << C.Dpi;
  }
}

TEST(Despeckle, ColourImagesAreJudgedOnABinarisedCopy) {
  auto D = MadeImage(12, 8, pf24bit, [](int32_t x, int32_t y) {
    const bool Ink = (x == 2 && y == 2) || (x >= 5 && x <= 10 && y >= 1 && y <= 6);
    return Ink ? Rgb(0, 0, 0) : Rgb(250, 250, 250);
  });
  EXPECT_EQ(D->Despeckle(2, 2), 1);
  EXPECT_EQ(D->PixelFormat(), pf24bit);
  EXPECT_EQ(D->GetPixelValue(2, 2), 16777215);
  EXPECT_EQ(D->GetPixelValue(7, 3), 0);
  EXPECT_EQ(D->GetPixelValue(0, 0), 250 + 250 * 256 + 250 * 65536);
}

TEST(AutoDespeckle, RemovesWeightClassesWhileTheyDoNotGrow) {
  // 10 one-pixel, 12 two-pixel and 13 three-pixel specks: classes 1 and 2 go, then 13 > 12.
  std::vector<TRect> Specks;
  for (int32_t i = 0; i < 10; ++i) Specks.push_back({2 + 5 * i, 2, 2 + 5 * i, 2});
  for (int32_t i = 0; i < 12; ++i) Specks.push_back({2 + 5 * i, 6, 3 + 5 * i, 6});
  for (int32_t i = 0; i < 13; ++i) Specks.push_back({2 + 5 * i, 10, 4 + 5 * i, 10});
  auto D = Page(70, 14, Specks);
  EXPECT_EQ(D->AutoDespeckle(), 22);
  EXPECT_EQ(BlackCount(*D), 39);
  EXPECT_EQ(BlackIn(*D, {0, 10, 69, 10}), 39);

  auto G = Gray8({{0, 255}});
  ExpectHalvenmoric([&] { G->AutoDespeckle(); }, msgRequires1Bit);
}

TEST(CalcNoise, CountsSpecksInsideTheMarginsPerSquareInch) {
  // 200 x 200 at 200 dpi is one square inch; margins are 50 pixels.
  auto D = Page(200, 200, {{60, 60, 60, 60}, {100, 100, 101, 101}, {140, 70, 140, 71}, {10, 10, 10, 10}});
  EXPECT_EQ(D->CalcNoise(0, 0), 3);
  EXPECT_EQ(BlackCount(*D), 1 + 4 + 2 + 1);  // unchanged
  EXPECT_EQ(Page(200, 200, {{20, 20, 180, 180}})->CalcNoise(0, 0), 0);
  auto G = Gray8({{0, 255}});
  ExpectHalvenmoric([&] { (void)G->CalcNoise(2, 2); }, msgRequires1Bit);
}

TEST(DespeckleUsingZones, ZonesShareTheirBorderLines) {
  const TRect A{2, 2, 2, 2}, OnBorder{9, 4, 10, 5}, Crossing{9, 14, 11, 14}, Alone{15, 15, 15, 15};
  {
    auto D = Page(20, 20, {A, OnBorder, Crossing, Alone});
    EXPECT_EQ(D->DespeckleUsingZones(3, 3, 0, 10), 3);
    EXPECT_EQ(BlackCount(*D), 3);  // only the crossing one stays
  }
  {
    // Zone (0, 0) holds two specks, zone (1, 1) one.
    auto D = Page(20, 20, {A, OnBorder, Crossing, Alone});
    EXPECT_EQ(D->DespeckleUsingZones(3, 3, 2, 10), 2);
    EXPECT_EQ(BlackIn(*D, Alone), 1);
  }
  auto D = Page(20, 20, {A});
  EXPECT_THROW(D->DespeckleUsingZones(3, 3, 0, 0), rtl::EDivByZero);
  EXPECT_EQ(BlackCount(*D), 1);
}

// A text line of two letters (20 x 30) with small specks between them, at 200 dpi: noise up
// to 8 pixels, line tolerance 39.
struct TSmartCase {
  const char* Name;
  std::vector<TRect> Ink;
  bool InLine;
  int32_t Erased;
  std::vector<TRect> Gone;
};

TEST(DespeckleSmart, LinesAndRunsOfSmallItems) {
  // A letter closer to the upper run, which ends 19 pixels short of reaching LetterB.
  const TRect LetterA{0, 0, 19, 29}, LetterB{80, 0, 99, 29}, NearB{62, 0, 81, 29};
  auto Lower = [](int32_t i) { return TRect{30 + 10 * i, 26, 31 + 10 * i, 27}; };
  auto Upper = [](int32_t i) { return TRect{30 + 10 * i, 2, 31 + 10 * i, 3}; };
  const TSmartCase Cases[] = {
      {"five lower between letters", {LetterA, Lower(0), Lower(1), Lower(2), Lower(3), Lower(4), LetterB}, true, 2,
       {Lower(3), Lower(4)}},
      {"five lower at the end", {LetterA, Lower(0), Lower(1), Lower(2), Lower(3), Lower(4)}, true, 0, {}},
      {"three upper", {LetterA, Upper(0), Upper(1), Upper(2), NearB}, true, 1, {Upper(2)}},
      {"three upper, the letter out of the line", {LetterA, Upper(0), Upper(1), Upper(2), LetterB}, true, 0, {}},
      {"no in-line removal", {LetterA, Lower(0), Lower(1), Lower(2), Lower(3), Lower(4), LetterB}, false, 0, {}},
      {"only specks", {Lower(0), Upper(1), Lower(2)}, false, 3, {Lower(0), Upper(1), Lower(2)}},
  };
  for (const TSmartCase& C : Cases) {
    auto D = Page(110, 32, C.Ink);
    int32_t Before = BlackCount(*D), Gone = 0;
    for (const TRect& R : C.Gone) Gone += BlackIn(*D, R);
    EXPECT_EQ(D->DespeckleSmart(0, 0, C.InLine), C.Erased) << C.Name;
    for (const TRect& R : C.Gone) EXPECT_EQ(BlackIn(*D, R), 0) << C.Name;
    EXPECT_EQ(BlackCount(*D), Before - Gone) << C.Name;
  }
}

TEST(DespeckleSmart, SmallItemsCloseAboveAnotherAreAbsorbed) {
  // The third upper dot lies just above a stem, joins it and so ends no run of three.
  const TRect LetterA{0, 0, 19, 29}, Dot{50, 2, 51, 3}, Stem{51, 10, 52, 29}, LetterB{62, 0, 81, 29};
  auto D = Page(110, 32, {LetterA, {30, 2, 31, 3}, {40, 2, 41, 3}, Dot, Stem, LetterB});
  EXPECT_EQ(D->DespeckleSmart(0, 0, true), 0);
  EXPECT_EQ(BlackIn(*D, Dot), 4);
  // Without the stem the same dot is the third of the run and goes.
  auto E = Page(110, 32, {LetterA, {30, 2, 31, 3}, {40, 2, 41, 3}, Dot, LetterB});
  EXPECT_EQ(E->DespeckleSmart(0, 0, true), 1);
  EXPECT_EQ(BlackIn(*E, Dot), 0);
  ExpectHalvenmoric([&] { Gray8({{0}})->DespeckleSmart(0, 0, true); }, msgRequires1Bit);
}

TEST(AddSpeckle, DrawsInsideTheOnePixelMargin) {
  rtl::SetRandSeed(12345);
  auto D = Page(10, 8, {});
  D->AddSpeckle(20, 0, false);
  const int32_t Inner = BlackIn(*D, {1, 1, 8, 6});
  EXPECT_GT(Inner, 0);
  EXPECT_LE(Inner, 20);
  EXPECT_EQ(BlackCount(*D), Inner);

  // Diagonal neighbours only with NoStrong, so no black pixel has a black 4-neighbour when the
  // only speck is one point with its connections.
  auto S = Page(10, 8, {});
  S->AddSpeckle(1, 30, true);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x + 1 < 10; ++x)
      EXPECT_FALSE(S->GetPixelValue(x, y) == S->GetBlackValue() && S->GetPixelValue(x + 1, y) == S->GetBlackValue());
}

TEST(AddSpeckle, NarrowImages) {
  auto One = Page(1, 5, {});
  EXPECT_THROW(One->AddSpeckle(3, 3, false), rtl::EIntOverflow);
  EXPECT_EQ(BlackCount(*One), 0);
  // Two pixels wide: the draws go on as usual, and neighbours outside the image are not written.
  rtl::SetRandSeed(7);
  auto Two = Page(2, 6, {});
  Two->AddSpeckle(50, 9, false);
  EXPECT_GT(BlackCount(*Two), 0);
}

TEST(DespeckleHelpers, NearnessTouchingAndClearing) {
  const TRect A{10, 10, 12, 12};
  EXPECT_TRUE(RectsNearHorz(A, {15, 10, 16, 10}, 6));   // widened by 3 to 15
  EXPECT_FALSE(RectsNearHorz(A, {16, 10, 16, 10}, 6));
  EXPECT_FALSE(RectsNearHorz(A, {10, 14, 10, 14}, 6));  // not widened upwards
  EXPECT_TRUE(RectsNearVert(A, {11, 7, 11, 7}, 7));
  EXPECT_FALSE(RectsNearVert(A, {14, 11, 14, 11}, 7));

  TBlobList Source, Target;
  Source.AddRectWithTag({0, 20, 2, 22}, 5);
  Source.AddRectWithTag({11, 11, 20, 20}, 6);
  Source.AddRectWithTag({0, 0, 3, 3}, 7);
  CollectTouchingBlobs({0, 0, 12, 12}, Source, Target);
  ASSERT_EQ(Target.Count(), 2);
  EXPECT_EQ(Source.GetItem(0)->Tag, 7);  // sorted by Top
  EXPECT_EQ(Target.GetItem(0)->Rect.Right, 3);
  EXPECT_EQ(Target.GetItem(1)->Rect.Right, 20);
  EXPECT_EQ(Target.GetItem(1)->Tag, 0);

  auto D = Page(25, 25, {{0, 0, 24, 24}});
  EXPECT_EQ(ClearBlobRects(*D, Target, 1, 1, D->GetWhiteValue()), 1);
  EXPECT_EQ(BlackIn(*D, {11, 11, 20, 20}), 0);
  EXPECT_EQ(BlackIn(*D, {0, 0, 3, 3}), 16);
  EXPECT_EQ(ClearBlobRects(*D, Target, 1, 0, D->GetWhiteValue()), 0);
  EXPECT_EQ(BlackIn(*D, {0, 0, 3, 3}), 16);
}

// A range reaching past the list is refused with the index the walk would have failed at, before
// any item is painted; a reversed range paints nothing and is not checked.
TEST(DespeckleHelpers, ClearingOutsideTheListChangesNothing) {
  TBlobList One;
  One.AddRectWithTag({0, 0, 3, 3}, 1);
  struct TCase {
    int32_t First, Last;
    const char* Message;
  };
  for (const TCase C : {TCase{0, 1, "List index out of bounds (1)"}, TCase{0, INT32_MAX, "List index out of bounds (1)"},
                        TCase{3, 5, "List index out of bounds (3)"}, TCase{-1, 0, "List index out of bounds (-1)"},
                        TCase{INT32_MIN, INT32_MAX, "List index out of bounds (-2147483648)"}}) {
    SCOPED_TRACE(testing::Message() << C.First << ".." << C.Last);
    auto D = Page(10, 10, {{0, 0, 9, 9}});
    EXPECT_EQ(MessageOf([&] { ClearBlobRects(*D, One, C.First, C.Last, D->GetWhiteValue()); }), C.Message);
    EXPECT_EQ(BlackCount(*D), 100);
  }
  auto D = Page(10, 10, {{0, 0, 9, 9}});
  EXPECT_EQ(ClearBlobRects(*D, One, 5, -5, D->GetWhiteValue()), 0);
  EXPECT_EQ(BlackCount(*D), 100);
}

}  // namespace
