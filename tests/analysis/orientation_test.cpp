#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "analysis/messages.h"
#include "analysis_test_support.h"
#include "image/file_test_helpers.h"
#include "image/messages.h"
#include "line_images.h"
#include "page_images.h"

TEST(Inversion, MoreThanHalfBlackIsInverted) {
  auto D = lines::White(10, 4);
  lines::Fill(*D, 0, 0, 9, 1);  // exactly half
  EXPECT_FALSE(D->DetectInversion());
  EXPECT_FALSE(D->AutoInvert());
  EXPECT_TRUE(lines::IsBlack(*D, 0, 0));
  lines::Fill(*D, 0, 2, 0, 2);
  EXPECT_TRUE(D->DetectInversion());
  EXPECT_TRUE(D->AutoInvert());
  EXPECT_EQ(lines::BlackIn(*D, 0, 0, 9, 3), 19);
}

TEST(Inversion, EmptyImageOverflows) {
  TDIB D;
  EXPECT_THROW(D.DetectInversion(), rtl::EIntOverflow);
}

// The page turned by each quarter, made by the turn that AutoOrient undoes.
TEST(Orientation, MadeTextPageInEveryQuarter) {
  struct Case {
    int32_t Angle;
    void (TDIB::*Turn)();
  };
  const Case Cases[] = {{0, nullptr}, {90, &TDIB::Rotate90}, {180, &TDIB::Rotate180}, {270, &TDIB::Rotate270}};
  for (const Case& C : Cases) {
    auto D = pages::TextPage();
    if (C.Turn) ((*D).*C.Turn)();
    auto Before = D->Duplicate();
    EXPECT_EQ(D->DetectOrientation(true), C.Angle) << C.Angle;
    ExpectSamePixels(*D, *Before);
    EXPECT_EQ(D->AutoOrient(), C.Angle) << C.Angle;
    EXPECT_EQ(D->Width(), 800u);
    EXPECT_EQ(D->DetectOrientation(true), 0) << C.Angle;
  }
}

TEST(Orientation, InvertedGreyPageIsReadAfterAutoInvert) {
  auto D = pages::TextPage();
  D->Rotate180();
  D->SetPixelFormat(pf8bit);
  D->Invert();
  EXPECT_TRUE(D->AutoInvert());
  EXPECT_EQ(D->DetectOrientation(false), 180);
}

TEST(SimilarPixels, RunsAndEdges) {
  TDIB D;
  Make1(D, {"##..#"});
  EXPECT_EQ(D.CountHSimilarPixels(0, 0, 1), 2);
  EXPECT_EQ(D.CountHSimilarPixels(2, 0, 1), 2);
  EXPECT_EQ(D.CountHSimilarPixels(4, 0, 1), 1);
  EXPECT_EQ(D.CountHSimilarPixels(0, 0, -1), 1);
  EXPECT_EQ(D.CountHSimilarPixels(3, 0, -1), 2);
  EXPECT_EQ(D.CountHSimilarPixels(0, 0, 3), 3);
  TDIB V;
  Make1(V, {"#", "#", "."});
  EXPECT_EQ(V.CountVSimilarPixels(0, 0, 1), 2);
  EXPECT_EQ(V.CountVSimilarPixels(0, 1, -1), 2);
  EXPECT_EQ(V.CountVSimilarPixels(0, 2, 1), 1);
}

TEST(SimilarPixels, ZeroStepAndOutsideStartAreRefused) {
  TDIB D;
  Make1(D, {"##.."});
  ExpectHalvenmoric([&] { D.CountHSimilarPixels(0, 0, 0); }, msgZeroPixelStep);
  ExpectHalvenmoric([&] { D.CountVSimilarPixels(0, 0, 0); }, msgZeroPixelStep);
  ExpectHalvenmoric([&] { D.CountHSimilarPixels(4, 0, 1); }, msgCoordinateOutside);
}

TEST(HandwritingOrientation, PageWithoutLongWhiteRunsAnswersZero) {
  auto D = lines::White(60, 60);
  lines::Fill(*D, 0, 0, 59, 59);
  EXPECT_EQ(D->DetectOrientationHandwritten(true), 0);
  EXPECT_EQ(D->DetectOrientationHandwritten(false), 0);
}

TEST(HandwritingOrientation, TurnedTextAndUnchangedImage) {
  for (bool Deskewed : {true, false}) {
    auto D = pages::TextPage();
    auto Before = D->Duplicate();
    const int32_t Upright = D->DetectOrientationHandwritten(Deskewed);
    EXPECT_TRUE(Upright == 0 || Upright == 180);
    ExpectSamePixels(*D, *Before);
    D->Rotate90();
    const int32_t Turned = D->DetectOrientationHandwritten(Deskewed);
    EXPECT_TRUE(Turned == 90 || Turned == 270);
  }
}

namespace {

// Made pages whose ink profile fixes each detector's answer. A page is drawn along its rows and,
// when Turned, along its columns instead (the drawing transposed); the four answers are then
// the page as drawn and turned a half turn.
struct TProfilePage {
  std::unique_ptr<TDIB> D;
  bool Turned;
  void Bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (Turned) lines::Fill(*D, y1, x1, y2, x2);
    else lines::Fill(*D, x1, y1, x2, y2);
  }
};

struct TProfileCase {
  bool Turned, HalfTurn;
  int32_t Answer;
};
const TProfileCase ProfileCases[] = {{false, false, 180}, {false, true, 0}, {true, false, 90}, {true, true, 270}};

}  // namespace

// Two wedges 400 wide at 60 dpi: each row profile rises sharply at the wedge's top row and falls
// gently over the 40 rows below it, so Rise exceeds Fall: 180. Long white runs are longer along
// the drawn rows than across them.
TEST(HandwritingOrientation, ProfileRisingSharplyAndFallingGentlyIsUpsideDown) {
  for (const TProfileCase C : ProfileCases) {
    SCOPED_TRACE(testing::Message() << C.Turned << C.HalfTurn);
    TProfilePage P{C.Turned ? lines::White(150, 600, pf1bit, 60) : lines::White(600, 150, pf1bit, 60), C.Turned};
    for (const int32_t Top : {20, 80})
      for (int32_t i = 0; i < 40; ++i) P.Bar(100, Top + i, 100 + 10 * (40 - i) - 1, Top + i);
    if (C.HalfTurn) P.D->Rotate180();
    EXPECT_EQ(P.D->DetectOrientationHandwritten(true), C.Answer);
  }
}

// Lines 56 rows high every 75 rows at 100 dpi, across the whole page: a light top (every 15th
// column), a heavy body between two solid bands, and a heavier tail (3 columns in 15). The body
// lies between the profile's two peaks and the tail outweighs the top, so every line votes
// Down: 180. The ink runs on across the columns, so only the drawn rows have gaps.
TEST(OldOrientation, LinesWithAHeavierTailAreUpsideDown) {
  struct TBand {
    int32_t From, To, Of15;
  };
  const TBand Bands[] = {{0, 7, 1}, {8, 13, 15}, {14, 29, 6}, {30, 35, 15}, {36, 55, 3}};
  for (const TProfileCase C : ProfileCases) {
    SCOPED_TRACE(testing::Message() << C.Turned << C.HalfTurn);
    TProfilePage P{lines::White(1000, 1000, pf1bit, 100), C.Turned};
    for (int32_t Top = 158; Top + 55 < 1000; Top += 75)
      for (const TBand& B : Bands)
        for (int32_t x = 0; x < 1000; x += 15) P.Bar(x, Top + B.From, std::min(x + B.Of15, 1000) - 1, Top + B.To);
    if (C.HalfTurn) P.D->Rotate180();
    EXPECT_EQ(P.D->DetectOrientationOld(10, 10), C.Answer);
  }
}

TEST(OldOrientation, BlankPageIsUpright) {
  auto D = lines::White(1000, 1000, pf1bit, 100);
  EXPECT_EQ(D->DetectOrientationOld(10, 10), 0);
}

TEST(OldOrientation, ResolutionOfZeroIsRefused) {
  auto D = lines::White(100, 100, pf1bit, 0);
  ExpectHalvenmoric([&] { D->DetectOrientationOld(10, 10); }, msgInvalidImageResolution);
}

TEST(OldOrientation, TurnedTextHasMoreColumnGaps) {
  auto D = lines::White(1000, 1000, pf1bit, 100);
  pages::Text(*D, 150, 160, 17, 700);
  EXPECT_TRUE(D->DetectOrientationOld(10, 10) == 0 || D->DetectOrientationOld(10, 10) == 180);
  D->Rotate90();
  const int32_t Turned = D->DetectOrientationOld(10, 10);
  EXPECT_TRUE(Turned == 90 || Turned == 270) << Turned;
}
