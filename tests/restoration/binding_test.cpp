#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration/messages.h"
#include "restoration_fixtures.h"

namespace {

// A 3 by H 1-bit image whose middle column holds the given runs from the top, black first.
std::unique_ptr<TDIB> Column(int32_t H, std::initializer_list<int32_t> Runs) {
  auto D = std::make_unique<TDIB>();
  D->New(3, H, pf1bit, 200, 200);
  D->BlankAll();
  int32_t y = 0;
  bool Black = true;
  for (int32_t n : Runs) {
    for (int32_t i = 0; i < n; ++i, ++y)
      if (Black) D->SetPixelValue(1, y, D->GetBlackValue());
    Black = !Black;
  }
  return D;
}

TEST(BindingPaths, GapsAreBridgedUpToTheAllowance) {
  struct Case {
    std::initializer_list<int32_t> Runs;
    int32_t MaxNoise, Top;
  };
  // 10 black, 2 white, 30 black, then white to the bottom.
  const Case Cases[] = {{{10, 2, 30}, 3, 42}, {{10, 2, 30}, 1, 10}, {{10, 2, 30}, -10, 42}, {{10, 2, 30}, -2, 10},
                        // A gap longer than the black run after it is never bridged.
                        {{10, 5, 3}, 100, 10},
                        // A column starting white bridges its leading gap onto the border below.
                        {{0, 2, 8}, 2, 10}};
  for (const Case& C : Cases) {
    const auto D = Column(60, C.Runs);
    std::vector<int32_t> Path(3, -7);
    D->GetBlackBorderPathTop(TRect{1, 0, 1, 59}, C.MaxNoise, Path);
    EXPECT_EQ(Path, (std::vector<int32_t>{-7, C.Top, -7})) << C.MaxNoise;
    D->FlipVertical();
    D->GetBlackBorderPathBottom(TRect{1, 0, 1, 59}, C.MaxNoise, Path);
    EXPECT_EQ(Path[1], 59 - C.Top) << C.MaxNoise;
  }
  // A white column keeps the area's first row.
  const auto White = Column(20, {0});
  std::vector<int32_t> Path(2);
  White->GetBlackBorderPathTop(TRect{1, 4, 1, 15}, 0, Path);
  EXPECT_EQ(Path[1], 4);
}

TEST(BindingPaths, RefusedWithoutTouchingThePath) {
  const auto D = Column(20, {5});
  std::vector<int32_t> Path(3, -7);
  const auto Refusal = [&](const TRect& Area, size_t Size) {
    std::vector<int32_t> P(Size, -7);
    const std::string Top = MessageOf([&] { D->GetBlackBorderPathTop(Area, 0, P); });
    const std::string Bottom = MessageOf([&] { D->GetBlackBorderPathBottom(Area, 0, P); });
    EXPECT_EQ(P, std::vector<int32_t>(Size, -7));
    EXPECT_EQ(Top, Bottom);
    return Top;
  };
  EXPECT_EQ(Refusal(TRect{0, 0, 2, 19}, 2), msgInvalidRect);  // a path shorter than Right + 1
  EXPECT_EQ(Refusal(TRect{0, 0, 3, 19}, 9), msgInvalidRect);
  EXPECT_EQ(Refusal(TRect{0, 0, 2, 20}, 9), msgInvalidRect);
  EXPECT_EQ(Refusal(TRect{-1, 0, 2, 19}, 9), msgInvalidRect);
  EXPECT_EQ(Refusal(TRect{2, 0, 1, 19}, 9), msgInvalidRect);
  D->SetPixelFormat(pf8bit);
  EXPECT_EQ(Refusal(TRect{0, 0, 2, 19}, 3), msgRequires1BitImages);
}

// An open book, 8 bits, W x H: two text blocks with a white gutter around column G, dark
// shadows along the top and bottom edge that reach deeper near the gutter (when asked), and,
// when asked, the fold drawn as a dark line.
std::unique_ptr<TDIB> Spread(int32_t W, int32_t H, int32_t G, bool Fold, bool Shadows = true) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 100, 100);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      int32_t v = 235;
      const int32_t Shadow = 8 + std::max(0, 14 - std::abs(x - G));
      if (Shadows && (y < Shadow || y >= H - Shadow)) v = 20;
      // Text lines 4 rows high with ragged outer margins; letters shift from line to line.
      const int32_t Line = y / 8, Rag = (Line * 7) % 5 * 2;
      const bool Text = y > 30 && y < H - 30 && y % 8 < 4 && x > 15 + Rag && x < W - 15 - Rag &&
                        std::abs(x - G) > 20;
      // Justified at the gutter: the letters next to it are always there.
      if (Text && ((x + Line * 5) % 11 < 7 || std::abs(x - G) < 24)) v = 40;
      if (Fold && std::abs(x - G) <= 1) v = 60;
      D->SetPixelValue(x, y, v);
    }
  return D;
}

TEST(Binding, FoundOnMadeSpreads) {
  const auto D = Spread(300, 240, 150, true);
  const auto Before = RawPixels(*D);
  const TRect All{0, 0, 299, 239};
  int32_t TopX = -1, BottomX = -1;
  D->FindBindingByValleys(All, 2, TopX, BottomX);
  EXPECT_NEAR(TopX, 150, 2);
  EXPECT_NEAR(BottomX, 150, 2);
  TopX = BottomX = -1;
  D->FindBindingByLine(All, 0, TopX, BottomX);
  EXPECT_NEAR(TopX, 150, 2);
  EXPECT_NEAR(BottomX, 150, 2);
  TopX = BottomX = -1;
  D->FindBindingByLineOld(All, TopX, BottomX);
  EXPECT_NEAR(TopX, 150, 2);
  EXPECT_NEAR(BottomX, 150, 2);
  const auto Plain = Spread(300, 240, 140, false, false);
  Plain->FindBindingByText(TRect{10, 0, 299, 239}, TopX, BottomX);
  EXPECT_NEAR(TopX, 140, 2);
  EXPECT_NEAR(BottomX, 140, 2);
  EXPECT_EQ(RawPixels(*D), Before);
}

TEST(Binding, AreasNotInsideTheImageAreRefusedWithTheCallersValuesKept) {
  const auto D = Spread(300, 240, 150, true);
  const auto Before = RawPixels(*D);
  using TFinder = std::function<void(const TRect&, int32_t&, int32_t&)>;
  const TFinder Finders[] = {
      [&](const TRect& A, int32_t& T, int32_t& B) { D->FindBindingByLine(A, 0, T, B); },
      [&](const TRect& A, int32_t& T, int32_t& B) { D->FindBindingByLineOld(A, T, B); },
      [&](const TRect& A, int32_t& T, int32_t& B) { D->FindBindingByText(A, T, B); },
      [&](const TRect& A, int32_t& T, int32_t& B) { D->FindBindingByValleys(A, 2, T, B); },
  };
  for (const TFinder& Find : Finders)
    for (const TRect& Area : {TRect{-50, -50, 400, 400}, TRect{-1, 0, 299, 239}, TRect{0, -1, 299, 239},
                              TRect{0, 0, 300, 239}, TRect{0, 0, 299, 240}, TRect{200, 0, 199, 239},
                              TRect{0, 100, 299, 99}}) {
      int32_t TopX = -5, BottomX = -6;
      EXPECT_EQ(MessageOf([&] { Find(Area, TopX, BottomX); }), msgInvalidRect)
          << Area.Left << "," << Area.Top << "," << Area.Right << "," << Area.Bottom;
      EXPECT_EQ(TopX, -5);
      EXPECT_EQ(BottomX, -6);
    }
  EXPECT_EQ(RawPixels(*D), Before);
}

TEST(Binding, LineFindersKeepTheCallersValuesWithoutALine) {
  // Horizontal rules only.
  auto D = std::make_unique<TDIB>();
  D->New(300, 240, pf8bit, 100, 100);
  D->FillAll(235);
  for (int32_t y = 8; y < 240; y += 8) D->FillRect(TRect{0, y, 299, y + 1}, 30);
  int32_t TopX = -5, BottomX = -6;
  D->FindBindingByLineOld(TRect{20, 40, 120, 200}, TopX, BottomX);
  D->FindBindingByLine(TRect{20, 40, 120, 200}, 0, TopX, BottomX);
  // A third of the image's height cannot reach half of it in votes, fold or not.
  const auto F = Spread(300, 240, 150, true);
  F->FindBindingByLine(TRect{100, 80, 200, 159}, 0, TopX, BottomX);
  EXPECT_EQ(TopX, -5);
  EXPECT_EQ(BottomX, -6);
}

TEST(Binding, DegenerateAreasGiveAnAnswerWithoutFailing) {
  int32_t TopX = -1, BottomX = -1;
  // Under 20 rows: no band step, the centre stays.
  const auto Low = Spread(300, 19, 150, false);
  Low->FindBindingByText(TRect{0, 0, 299, 18}, TopX, BottomX);
  EXPECT_EQ(TopX, 149);
  EXPECT_EQ(BottomX, 149);
  // 23 rows make more bands than guide points are kept.
  const auto Short = Spread(300, 23, 150, false);
  Short->FindBindingByText(TRect{0, 0, 299, 22}, TopX, BottomX);
  // A flat page: both valley rows coincide, the valley columns stand.
  auto Flat = std::make_unique<TDIB>();
  Flat->New(40, 30, pf8bit, 100, 100);
  Flat->FillAll(220);
  for (int32_t x = 0; x < 40; ++x) {
    Flat->SetPixelValue(x, 0, 10);
    Flat->SetPixelValue(x, 29, 10);
  }
  Flat->FindBindingByValleys(TRect{0, 0, 39, 29}, 0, TopX, BottomX);
  EXPECT_EQ(TopX, 20);  // every column equally deep: the middle of the plateau
  EXPECT_EQ(BottomX, 20);
}

TEST(Binding, ValleyPlateauReportsItsMiddle) {
  // A 1-bit page 100 rows high with a top border 4 rows deep and 8 rows deep in columns 9 .. 11:
  // the window of 2 columns makes columns 8 .. 12 equally deep valleys.
  auto D = std::make_unique<TDIB>();
  D->New(21, 100, pf1bit, 100, 100);
  D->BlankAll();
  for (int32_t x = 0; x < 21; ++x)
    for (int32_t y = 0; y < (x >= 9 && x <= 11 ? 8 : 4); ++y) D->SetPixelValue(x, y, D->GetBlackValue());
  int32_t TopX = 0, BottomX = 0;
  D->FindBindingByValleys(TRect{0, 0, 20, 99}, 0, TopX, BottomX);
  EXPECT_EQ(TopX, 10);
  EXPECT_EQ(BottomX, 10);
}

TEST(Binding, TextGutterInOneColumnIsVertical) {
  // Every guide point in one column: a slope of 0, answered by the vertical line there.
  const auto D = Spread(200, 200, 100, false, false);
  int32_t TopX = 0, BottomX = 0;
  D->FindBindingByText(TRect{0, 0, 199, 199}, TopX, BottomX);
  EXPECT_EQ(TopX, BottomX);
  EXPECT_NEAR(TopX, 100, 2);
}

}  // namespace
