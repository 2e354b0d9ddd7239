#include <gtest/gtest.h>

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
