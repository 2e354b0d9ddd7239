#include <gtest/gtest.h>

#include <climits>

#include "analysis_test_support.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "image/watchdog.h"

namespace {

// A white 1-bit page W x H with an L-shaped mark whose corner is at (X, Y).
void MakeMark(TDIB& D, int W, int H, int X, int Y) {
  D.New(W, H, pf1bit, 100, 100);
  D.BlankAll();
  for (int K = 0; K < 5; ++K) {
    D.SetPixelValue(X, Y + K, 0);
    D.SetPixelValue(X + K, Y + 4, 0);
  }
  D.SetPixelValue(X + 3, Y + 1, 0);
}

TEST(FindTargetByPixelMatch, FindsTheOnlyOccurrence) {
  TDIB Page, Tpl;
  MakeMark(Page, 30, 20, 17, 9);
  MakeMark(Tpl, 6, 6, 0, 0);
  double Sim = -1;
  const TPoint P = Page.FindTargetByPixelMatch(Tpl, Page.ImageRect(), 90, Sim);
  EXPECT_EQ(P, (TPoint{17, 9}));
  EXPECT_DOUBLE_EQ(Sim, 100.0);
}

TEST(FindTargetByPixelMatch, NoWindowInTheBandAnswersThePreferredPosition) {
  TDIB Page, Tpl;
  Page.New(30, 20, pf1bit, 100, 100);
  Page.BlankAll();
  MakeMark(Tpl, 6, 6, 0, 0);
  double Sim = -1;
  // The centre of a Roi away from the origin is still counted from the origin.
  const TPoint P = Page.FindTargetByPixelMatch(Tpl, TRect{10, 4, 25, 15}, 100, Sim);
  EXPECT_EQ(P, (TPoint{(16 - 6) / 2, (12 - 6) / 2}));
  EXPECT_DOUBLE_EQ(Sim, 0.0);
}

TEST(FindTargetByPixelMatch, TiesGoToThePositionNearestTheCentre) {
  // Two copies of the mark: the one nearer to ((30 - 6) div 2, (20 - 6) div 2) = (12, 7) wins.
  TDIB Page, Tpl;
  MakeMark(Page, 30, 20, 2, 2);
  for (int K = 0; K < 5; ++K) {
    Page.SetPixelValue(14, 8 + K, 0);
    Page.SetPixelValue(14 + K, 12, 0);
  }
  Page.SetPixelValue(17, 9, 0);
  MakeMark(Tpl, 6, 6, 0, 0);
  double Sim = 0;
  EXPECT_EQ(Page.FindTargetByPixelMatch(Tpl, Page.ImageRect(), 50, Sim), (TPoint{14, 8}));
  EXPECT_DOUBLE_EQ(Sim, 100.0);
}

TEST(FindTargetByCorrelation, FindsTheMarkAwayFromTheLastRowAndColumn) {
  TDIB Page, Tpl;
  MakeMark(Page, 30, 20, 12, 8);
  MakeMark(Tpl, 6, 6, 0, 0);
  double Sim = -1;
  EXPECT_EQ(Page.FindTargetByCorrelation(Tpl, Page.ImageRect(), 50, Sim), (TPoint{12, 8}));
  EXPECT_NEAR(Sim, 100.0, 1e-9);
  // A template as wide as the image is never placed.
  TDIB Wide;
  Wide.New(30, 4, pf1bit, 100, 100);
  Wide.BlankAll();
  Wide.SetPixelValue(3, 1, 0);
  EXPECT_EQ(Page.FindTargetByCorrelation(Wide, Page.ImageRect(), 0, Sim), (TPoint{0, 8}));
  EXPECT_DOUBLE_EQ(Sim, 0.0);
}

TEST(FindTargetByPixelMatch, RoisAtThe32BitEnds) {
  // A Roi over the whole plane searches the image; positions off it never win.
  TDIB Page, Tpl;
  MakeMark(Page, 30, 20, 17, 9);
  MakeMark(Tpl, 6, 6, 0, 0);
  const TRect Everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  double Sim = -1, Whole = -1;
  EXPECT_EQ(Page.FindTargetByPixelMatch(Tpl, Everything, 90, Sim), (TPoint{17, 9}));
  EXPECT_DOUBLE_EQ(Sim, 100.0);
  // Every window qualifies: those off the image lie about 2^31 from the preferred position on
  // both axes, their squared distance beyond 2^63.
  EXPECT_EQ(Page.FindTargetByPixelMatch(Tpl, Everything, 0, Sim), (TPoint{17, 9}));
  // The coarse scan keeps the parity of Roi's corner, even in both; both preferred positions
  // lie far down the diagonal, so ties go the same way.
  EXPECT_EQ(Page.FindTargetByCorrelation(Tpl, Everything, 0, Sim),
            Page.FindTargetByCorrelation(Tpl, TRect{-4, -4, 100003, 100003}, 0, Whole));
  EXPECT_DOUBLE_EQ(Sim, Whole);
  // An inverted Roi has a preferred position beyond 32 bits: refused.
  const TRect Inverted{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  EXPECT_THROW(Page.FindTargetByPixelMatch(Tpl, Inverted, 90, Sim), rtl::EIntOverflow);
  EXPECT_THROW(Page.FindTargetByCorrelation(Tpl, Inverted, 90, Sim), rtl::EIntOverflow);
}

TEST(FindOffsetXor, ShiftsAndPositions) {
  TDIB Tgt, Same, Moved;
  MakeMark(Tgt, 24, 16, 8, 5);
  MakeMark(Same, 24, 16, 8, 5);
  MakeMark(Moved, 24, 16, 11, 5);
  EXPECT_EQ(Same.FindOffsetXor(Tgt, 10, 10), (TPoint{0, 0}));
  EXPECT_EQ(Moved.FindOffsetXor(Tgt, 10, 4), (TPoint{-3, 0}));
  TDIB Small;
  MakeMark(Small, 6, 6, 0, 0);
  EXPECT_EQ(Moved.FindOffsetXor(Small, 0, 0), (TPoint{11, 5}));
  TDIB Mixed;  // larger one way, smaller the other
  Mixed.New(30, 6, pf1bit, 100, 100);
  EXPECT_EQ(Moved.FindOffsetXor(Mixed, 4, 4), (TPoint{0, 0}));
  TDIB Grey;
  Grey.New(24, 16, pf8bit, 100, 100);
  ExpectHalvenmoric([&] { Grey.FindOffsetXor(Tgt, 2, 2); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { Grey.FindOffsetProjections(Tgt, 2, 2, 1, 1); }, msgRequires1Bit);
}

// Shifts of a whole side or more leave a blank copy, all alike: they used to be tried one by
// one up to INT_MAX / 2. Of them only the first in scan order can win, (-XRange div 2, -YRange
// div 2), as before.
TEST(FindOffsetXor, RangesBeyondTheImageEndWithTheSameOffset) {
  TDIB Tgt, Moved, Blank;
  MakeMark(Tgt, 24, 16, 8, 5);
  MakeMark(Moved, 24, 16, 11, 5);
  Blank.New(24, 16, pf1bit, 100, 100);
  Blank.BlankAll();
  ExpectEnds([&] {
    return Moved.FindOffsetXor(Tgt, 49, 33) == TPoint{-3, 0} &&
           Moved.FindOffsetXor(Tgt, INT_MAX, INT_MAX) == TPoint{-3, 0} &&
           Moved.FindOffsetXor(Blank, 49, 33) == TPoint{-24, -16} &&
           Moved.FindOffsetXor(Blank, INT_MAX, 33) == TPoint{-(INT_MAX / 2), -16} &&
           Moved.FindOffsetXor(Blank, 7, INT_MAX) == TPoint{-3, -(INT_MAX / 2)} &&
           Moved.FindOffsetXor(Tgt, INT_MIN, 4) == TPoint{0, 0};
  });
}

TEST(FindOffsetProjections, SameImageHasNoOffset) {
  TDIB A, B;
  MakeMark(A, 24, 16, 8, 5);
  MakeMark(B, 24, 16, 8, 5);
  EXPECT_EQ(A.FindOffsetProjections(B, 6, 6, 1, 1), (TPoint{0, 0}));
}

// The image's mark lies DX columns right and DY rows down of the target's: its projections
// meet the target's that far along.
TEST(FindOffsetProjections, MadeShiftsAreFound) {
  TDIB Tgt;
  MakeMark(Tgt, 24, 16, 8, 5);
  const TPoint Shifts[] = {{3, 0}, {0, 2}, {-2, 0}, {0, -3}, {2, -1}, {-3, 3}};
  for (const TPoint& S : Shifts) {
    TDIB Moved;
    MakeMark(Moved, 24, 16, 8 + S.X, 5 + S.Y);
    EXPECT_EQ(Moved.FindOffsetProjections(Tgt, 8, 8, 1, 1), S) << S.X << ", " << S.Y;
  }
}

// An 8-bit picture of scrambled greys whose content starts DX columns right and DY rows down.
void MakeGrey(TDIB& D, int DX, int DY) {
  D.New(20, 14, pf8bit, 100, 100);
  for (int Y = 0; Y < 14; ++Y)
    for (int X = 0; X < 20; ++X) {
      uint32_t V = uint32_t((X - DX) * 7919 + (Y - DY) * 104729) * 2654435761u;
      D.SetPixelValue(X, Y, int32_t((V >> 13) & 255));
    }
}

TEST(FindCorrelationOffset, KnownShiftsAndTheirAgreement) {
  TDIB Tgt, Same, Moved;
  MakeGrey(Tgt, 0, 0);
  MakeGrey(Same, 0, 0);
  MakeGrey(Moved, 2, -1);
  int32_t Coef = -1;
  EXPECT_EQ(Same.FindCorrelationOffset(Tgt, 5, 5, Coef), (TPoint{0, 0}));
  EXPECT_EQ(Coef, 100);
  EXPECT_EQ(Moved.FindCorrelationOffset(Tgt, 6, 6, Coef), (TPoint{2, -1}));
  EXPECT_EQ(Coef, 100);
}

// Shifts without overlap have no score: a range of INT_MAX used to try them one by one.
TEST(FindCorrelationOffset, RangesBeyondTheImageEndWithTheSameOffset) {
  TDIB Tgt, Moved, Tiny;
  MakeGrey(Tgt, 0, 0);
  MakeGrey(Moved, 2, -1);
  // A 3 x 2 cut of the target: shifts with overlap reach much further left and up than right.
  Tiny.New(3, 2, pf8bit, 100, 100);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) Tiny.SetPixelValue(X, Y, Tgt.GetPixelValue(X + 5, Y + 4));
  ExpectEnds([&] {
    bool Same = true;
    for (TDIB* D : {&Moved, &Tiny}) {
      int32_t Whole = -1, Max = -2;
      // Both ranges hold every shift with overlap.
      const TPoint P = D->FindCorrelationOffset(Tgt, 81, 81, Whole);
      Same = Same && D->FindCorrelationOffset(Tgt, INT_MAX, INT_MAX, Max) == P && Max == Whole;
    }
    int32_t Coef = -1;
    return Same && Moved.FindCorrelationOffset(Tgt, INT_MAX, INT_MAX, Coef) == TPoint{2, -1} && Coef == 100;
  });
}

// Mended: both images must be 8-bit, and with no overlapping shift the answer is (0, 0), 0.
TEST(FindCorrelationOffset, FormatsAndShiftsWithoutOverlap) {
  TDIB Tgt, Mono;
  MakeGrey(Tgt, 0, 0);
  Mono.New(20, 14, pf1bit, 100, 100);
  int32_t Coef = -1;
  ExpectHalvenmoric([&] { Tgt.FindCorrelationOffset(Mono, 2, 2, Coef); }, msgRequires8Bit);
  ExpectHalvenmoric([&] { Mono.FindCorrelationOffset(Tgt, 2, 2, Coef); }, msgRequires8Bit);
  // Shifts of 2 to 5 columns or rows leave the 2 x 2 image no overlap: they are skipped, not
  // divided by zero.
  TDIB Tiny;
  Tiny.New(2, 2, pf8bit, 100, 100);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 2; ++X) Tiny.SetPixelValue(X, Y, Tgt.GetPixelValue(X, Y));
  EXPECT_EQ(Tiny.FindCorrelationOffset(Tgt, 10, 10, Coef), (TPoint{0, 0}));
  EXPECT_EQ(Coef, 100);
}

}  // namespace
