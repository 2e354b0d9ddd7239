#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/expect_message.h"
#include "restoration/messages.h"

namespace {

// A white 1-bit document of W x H pixels at Dpi, to be blackened where the scanner shows.
std::unique_ptr<TDIB> Cheque(int32_t W, int32_t H, int32_t Dpi = 200) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf1bit, Dpi, Dpi);
  D->BlankAll();
  return D;
}

void Blacken(TDIB& D, const TRect& R) { D.FillRect(R, uint32_t(D.GetBlackValue())); }

// Blackens the pixels for which Inside(x, y) holds.
void BlackenWhere(TDIB& D, const std::function<bool(int32_t, int32_t)>& Inside) {
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x)
      if (Inside(x, y)) D.SetPixelValue(x, y, D.GetBlackValue());
}

struct TCheck {
  std::array<TPoint, 4> Corners{};  // top-left, top-right, bottom-right, bottom-left
  TBlobList Top, Right, Bottom, Left;
  bool PiggyBack = true;
  int32_t Result = -1;

  explicit TCheck(const TDIB& D) { Run(D); }
  void Run(const TDIB& D) {
    Result = D.Check21(Corners[0], Corners[1], Corners[2], Corners[3], Top, Right, Bottom, Left, PiggyBack);
  }
  int32_t Items() const { return Top.Count() + Right.Count() + Bottom.Count() + Left.Count(); }
};

std::vector<TRect> Rects(const TBlobList& L) {
  std::vector<TRect> R;
  for (int32_t i = 0; i < L.Count(); ++i) R.push_back(L.GetItem(i)->Rect);
  return R;
}

void ExpectClean(const TCheck& C) {
  for (const TPoint& P : C.Corners) EXPECT_EQ(P, Point(0, 0));
  EXPECT_EQ(C.Items(), 0);
  EXPECT_FALSE(C.PiggyBack);
  EXPECT_EQ(C.Result, 0);
}

}  // namespace

TEST(Check21, CleanChequesPass) {
  // A document filling the image, with ink inside it.
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(40, 150, 360, 170));
  Blacken(*D, Rect(60, 30, 62, 90));
  ExpectClean(TCheck(*D));
  // A one-pixel frame of scanner background: every corner's points fall on one pixel, which
  // gives no line to fit.
  Blacken(*D, Rect(0, 0, 399, 0));
  Blacken(*D, Rect(0, 199, 399, 199));
  Blacken(*D, Rect(0, 0, 0, 199));
  Blacken(*D, Rect(399, 0, 399, 199));
  ExpectClean(TCheck(*D));
}

TEST(Check21, CutCornerAtEachCorner) {
  // The hypotenuse meets the top or bottom row 59 pixels from the corner's column and the side
  // column 39 pixels from the corner's row: 60 by 40 pixels, at 200 dpi 30 by 20 hundredths.
  for (int Corner = 0; Corner < 4; ++Corner) {
    SCOPED_TRACE(Corner);
    auto D = Cheque(400, 200);
    const bool Left = Corner == 0 || Corner == 3, Top = Corner <= 1;
    BlackenWhere(*D, [&](int32_t x, int32_t y) {
      const int32_t dx = Left ? x : 399 - x, dy = Top ? y : 199 - y;
      return 39 * dx + 59 * dy <= 39 * 59;
    });
    TCheck C(*D);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(C.Corners[size_t(c)], c == Corner ? Point(30, 20) : Point(0, 0));
    EXPECT_EQ(C.Items(), 0);
    EXPECT_FALSE(C.PiggyBack);
    EXPECT_EQ(C.Result, 1);
  }
}

TEST(Check21, TearsAndFoldsAlongEachEdge) {
  struct TCase {
    const char* Name;
    TRect Black;      // pixels, on a 400 x 200 image at 200 dpi
    int Edge;         // 0 top, 1 right, 2 bottom, 3 left
    TRect Expected;   // hundredths of an inch
  };
  const TCase Cases[] = {
      // 10 columns, 20 deep: the depth is 3 times the threshold Round(20 / 3) = 7.
      {"top tear", Rect(100, 0, 109, 19), 0, Rect(50, 0, 54, 10)},  // 54.5 rounds to even
      {"top fold", Rect(150, 0, 299, 7), 0, Rect(75, 0, 150, 4)},
      {"bottom tear", Rect(200, 185, 211, 199), 2, Rect(100, 92, 106, 100)},
      {"left tear", Rect(0, 60, 29, 79), 3, Rect(0, 30, 14, 40)},
      {"right fold", Rect(392, 40, 399, 159), 1, Rect(196, 20, 200, 80)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto D = Cheque(400, 200);
    Blacken(*D, Case.Black);
    TCheck C(*D);
    const TBlobList* Lists[] = {&C.Top, &C.Right, &C.Bottom, &C.Left};
    for (int e = 0; e < 4; ++e) {
      if (e == Case.Edge) {
        ASSERT_EQ(Lists[e]->Count(), 1);
        EXPECT_EQ(Lists[e]->GetItem(0)->Rect, Case.Expected);
      } else {
        EXPECT_EQ(Lists[e]->Count(), 0) << e;
      }
    }
    EXPECT_EQ(C.Result, 1);
  }
}

TEST(Check21, NarrowAndBorderNotchesAreNotListed) {
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(200, 0, 200, 30));    // one column wide
  Blacken(*D, Rect(0, 120, 20, 199));     // touches the left border and the bottom row
  Blacken(*D, Rect(380, 0, 399, 15));     // touches the right border and the top row
  TCheck C(*D);
  EXPECT_EQ(C.Items(), 0);
}

TEST(Check21, SideRunNarrowsToTheMostlyBlackStrip) {
  // Rows 40 .. 79 are 5 deep, rows 58 .. 61 reach 30: the strips of width 12 and more are less
  // than half black, so the rectangle narrows to columns 0 .. 11.
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(0, 40, 4, 79));
  Blacken(*D, Rect(0, 58, 29, 61));
  TCheck C(*D);
  ASSERT_EQ(C.Left.Count(), 1);
  EXPECT_EQ(C.Left.GetItem(0)->Rect, Rect(0, 20, 6, 40));  // 5.5 and 39.5 round to even
  EXPECT_EQ(C.Result, 1);
}

TEST(Check21, PiggyBackDocument) {
  // A second document offset under the first shows at the top-left and the bottom-right ends.
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(0, 0, 79, 19));
  Blacken(*D, Rect(320, 180, 399, 199));
  TCheck C(*D);
  EXPECT_TRUE(C.PiggyBack);
  EXPECT_EQ(C.Items(), 0);
  EXPECT_EQ(C.Result, 1);
  // Ends that do not agree within a tenth are no second document.
  Blacken(*D, Rect(320, 170, 399, 179));
  EXPECT_FALSE(TCheck(*D).PiggyBack);
}

TEST(Check21, BlackSideBandFromTopToBottom) {
  // The band's end runs are as deep as the image; they stay inside it and raise nothing.
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(0, 0, 9, 199));
  ExpectClean(TCheck(*D));
  auto E = Cheque(400, 200);
  Blacken(*E, Rect(390, 0, 399, 199));
  Blacken(*E, Rect(0, 0, 399, 4));
  EXPECT_NO_THROW(TCheck{*E});
}

TEST(Check21, ItemsAlreadyInTheListsStayAsTheyWere) {
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(100, 0, 109, 19));
  TCheck C(*D);
  C.Top.Clear();
  C.Top.Add(100, 0, 109, 19);
  C.Run(*D);
  EXPECT_EQ(Rects(C.Top), (std::vector<TRect>{Rect(100, 0, 109, 19), Rect(50, 0, 54, 10)}));
  EXPECT_EQ(C.Result, 1);
}

TEST(Check21, ResultCountsEveryFinding) {
  auto D = Cheque(400, 200);
  BlackenWhere(*D, [](int32_t x, int32_t y) { return 39 * x + 59 * y <= 39 * 59; });
  Blacken(*D, Rect(200, 0, 209, 19));
  Blacken(*D, Rect(200, 185, 209, 199));
  TCheck C(*D);
  EXPECT_EQ(C.Corners[0], Point(30, 20));
  EXPECT_EQ(C.Top.Count(), 1);
  EXPECT_EQ(C.Bottom.Count(), 1);
  EXPECT_EQ(C.Result, 3);
}

TEST(Check21, ZeroResolutionRaisesBeforeAnyOutput) {
  auto D = Cheque(400, 200);
  Blacken(*D, Rect(100, 0, 109, 19));
  D->SetXResolution(0);
  TPoint Corners[4] = {Point(7, 7), Point(7, 7), Point(7, 7), Point(7, 7)};
  TBlobList Top, Right, Bottom, Left;
  bool Piggy = true;
  ExpectHalvenmoric([&] { D->Check21(Corners[0], Corners[1], Corners[2], Corners[3], Top, Right, Bottom, Left, Piggy); },
                    msgInvalidImageResolution);
  for (const TPoint& P : Corners) EXPECT_EQ(P, Point(7, 7));
  EXPECT_EQ(Top.Count(), 0);
  EXPECT_TRUE(Piggy);
}

TEST(Check21, TinyImagesAreMeasuredWithoutReadingPastTheProfiles) {
  for (auto [W, H] : {std::pair{1, 1}, std::pair{1, 30}, std::pair{30, 1}, std::pair{2, 2}}) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    auto D = Cheque(W, H);
    D->BlackAll();
    EXPECT_NO_THROW(TCheck{*D});
  }
}
