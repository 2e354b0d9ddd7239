#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/blob_list.h"
#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

using TRows = std::vector<std::vector<int>>;

TEST(RemoveBackground, AnIsolatedDotIsWhitenedAndItsDarknessSpread) {
  // Level 204; the centre's mean is 227 and no neighbour is darker, so it turns white and
  // spreads (0 - 255) / 8 = -31.875 to its neighbours; the second pass spreads nothing.
  auto D = Gray8({{255, 255, 255}, {255, 0, 255}, {255, 255, 255}});
  D->RemoveBackground();
  EXPECT_EQ(Rows8(*D), (TRows{{223, 223, 223}, {223, 255, 223}, {223, 223, 223}}));
}

TEST(RemoveBackground, StrokesAndWhitePagesStay) {
  // The stroke pixels have a darker neighbour than their mean (204) and lie under the level.
  const TRows Stroke{{255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255},
                     {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}};
  auto D = Gray8({{255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255},
                  {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}});
  D->RemoveBackground();
  EXPECT_EQ(Rows8(*D), Stroke);
  auto White = Gray8({{255, 255, 255}, {255, 255, 255}});
  White->RemoveBackground();
  EXPECT_EQ(Rows8(*White), (TRows{{255, 255, 255}, {255, 255, 255}}));
}

TEST(RemoveBackground, OtherFormatsRaiseTheFormatMessage) {
  auto C = Rgb24({{{0, 0, 0}, {255, 255, 255}, {9, 9, 9}}});
  const auto Before = RawPixels(*C);
  ExpectHalvenmoric([&] { C->RemoveBackground(); }, msgRequires8Bit);
  EXPECT_EQ(RawPixels(*C), Before);
  auto M = Mono({"#.#"});
  ExpectHalvenmoric([&] { M->RemoveBackground(); }, msgRequires8Bit);
}

TEST(Wires, WhiteWiresCloseBetweenBlack) {
  auto D = Mono({"#.#", "#.#", "..."});
  EXPECT_EQ(D->RemoveWhiteWires(false, false), 0);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"#.#", "#.#", "..."}));
  EXPECT_EQ(D->RemoveWhiteWires(false, true), 2);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"###", "###", "..."}));
  // Judged on the image as it was: the horizontal pass does not see the vertical one's pixels.
  auto E = Mono({"#.#", "...", "#.#"});
  EXPECT_EQ(E->RemoveWhiteWires(true, true), 4);
  EXPECT_EQ(MonoRows(*E), (std::vector<std::string>{"###", "#.#", "###"}));
}

TEST(Wires, OnePixelLinesOfEitherColourGo) {
  auto Dot = Mono({"...", ".#.", "..."});
  EXPECT_EQ(Dot->RemoveWires(false, true), 1);
  EXPECT_EQ(MonoRows(*Dot), (std::vector<std::string>{"...", "...", "..."}));
  auto Thick = Mono({".##.", ".##.", ".##."});
  EXPECT_EQ(Thick->RemoveWires(true, true), 0);
  auto Line = Mono({"....", "####", "...."});
  EXPECT_EQ(Line->RemoveWires(true, false), 4);
  EXPECT_EQ(MonoRows(*Line), (std::vector<std::string>{"....", "....", "...."}));
  // Any format: a grey pixel takes its left neighbour's value.
  auto G = Gray8({{10, 20, 30}});
  EXPECT_EQ(G->RemoveWires(false, true), 1);
  EXPECT_EQ(Rows8(*G), (TRows{{10, 10, 30}}));
}

TEST(RemoveIntrusions, ComponentsMostlyOutsideTheBandAndOnTheBorderGo) {
  // 20 rows at 10 per cent: the band is rows 2 .. 18.
  const TRect Top{1, 0, 3, 2}, Deep{5, 0, 7, 5}, Bottom{6, 18, 8, 19}, Middle{1, 8, 3, 10};
  auto D = Page(10, 20, {Top, Deep, Bottom, Middle});
  EXPECT_EQ(D->RemoveIntrusions(10), 9 + 6);
  auto Expected = Page(10, 20, {Deep, Middle});
  EXPECT_EQ(MonoRows(*D), MonoRows(*Expected));
}

TEST(RemoveIntrusions, PercentagesAreCappedAt49) {
  // 49 per cent of 10 rows: Round(4.9) = 5, so the band is the one row 5, which no overlap
  // clears: every component touching the top or bottom goes.
  const TRect Tall{1, 0, 1, 9}, Wide{3, 0, 6, 9}, Inner{8, 3, 8, 6};
  for (double P : {49.0, 80.0, std::nan("")}) {
    auto D = Page(10, 10, {Tall, Wide, Inner});
    EXPECT_EQ(D->RemoveIntrusions(P), 10 + 40) << P;
    EXPECT_EQ(MonoRows(*D), MonoRows(*Page(10, 10, {Inner})));
  }
  // 0 per cent: only components one pixel wide or high lie outside the band.
  auto D = Page(10, 10, {Tall, Wide, {8, 9, 9, 9}});
  EXPECT_EQ(D->RemoveIntrusions(0), 10 + 2);
  EXPECT_EQ(MonoRows(*D), MonoRows(*Page(10, 10, {Wide})));
  ExpectHalvenmoric([&] { Gray8({{0}})->RemoveIntrusions(10); }, msgRequires1Bit);
}

TEST(ElementRemoval, BySizeOwnSegmentation) {
  const TRect Dot{0, 0, 0, 0}, Two{3, 0, 4, 1}, Three{7, 0, 9, 2};
  {
    auto D = Page(10, 3, {Dot, Two, Three});
    D->RemoveSmallElements(0, 5, -1, false, nullptr);
    EXPECT_EQ(MonoRows(*D), MonoRows(*Page(10, 3, {Dot, Two, Three})));
    D->RemoveSmallElements(2, 2, -1, false, nullptr);
    EXPECT_EQ(MonoRows(*D), MonoRows(*Page(10, 3, {Three})));
  }
  {
    // Wider and higher than the limits: R - L >= 2 and B - T >= 2.
    auto D = Page(10, 3, {Dot, Two, Three});
    D->RemoveLargeElements(2, 2, 12345, true, nullptr);
    EXPECT_EQ(MonoRows(*D), MonoRows(*Page(10, 3, {Dot, Two})));
  }
  ExpectHalvenmoric([&] { Gray8({{0}})->RemoveSmallElements(2, 2, -1, true, nullptr); }, msgRequires1Bit);
}

TEST(ElementRemoval, ByWeight) {
  // An L of three pixels in a 2 x 2 box: with BoundBoxes its whole box is filled.
  const auto Make = [] { return Page(8, 2, {{0, 0, 0, 1}, {1, 1, 1, 1}, {4, 0, 7, 1}}); };
  auto Light = Make();
  Light->RemoveLightElements(3, false, nullptr);
  EXPECT_EQ(MonoRows(*Light), (std::vector<std::string>{"....####", "....####"}));
  auto Dark = Make();
  Dark->RemoveDarkElements(8, true, nullptr);
  EXPECT_EQ(MonoRows(*Dark), (std::vector<std::string>{"#.......", "##......"}));
}

TEST(ElementRemoval, ACallersListIsJudgedAsItStands) {
  TBlobList List;
  List.AddRectWithTag({0, 0, 1, 1}, 0);  // no points, weight 0
  List.AddRect({4, 0, 5, 1}, 3, 0, 0, 0, 0);
  auto D = Page(8, 2, {{0, 0, 7, 1}});
  D->RemoveLightElements(5, true, &List);  // weight 0 is ignored
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"####..##", "####..##"}));
  D->RemoveDarkElements(0, true, &List);  // every item
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"..##..##", "..##..##"}));
  EXPECT_EQ(List.Count(), 2);
  ExpectHalvenmoric([&] { D->RemoveDarkElements(0, false, &List); }, msgNoPointToDraw);
}

TEST(ElementRemoval, ItemsAtThe32BitEnds) {
  // Wider and higher than any limit: never small, always large.
  TBlobList List;
  List.AddRectWithTag({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0);
  auto D = Page(8, 2, {{0, 0, 7, 1}});
  D->RemoveSmallElements(INT32_MAX, INT32_MAX, -1, true, &List);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"########", "########"}));
  D->RemoveLargeElements(INT32_MAX, INT32_MAX, -1, true, &List);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{"........", "........"}));
}

TEST(Smooth, FlipsPixelsWithTooFewLikeNeighbours) {
  auto D = Mono({".....", ".#...", ".....", "..##.", "....."});
  EXPECT_EQ(D->Smooth(0, false), 0);
  EXPECT_EQ(D->Smooth(1, false), 1);
  EXPECT_EQ(MonoRows(*D), (std::vector<std::string>{".....", ".....", ".....", "..##.", "....."}));

  // Outside counts as white, and every decision is taken on the image as it was.
  auto Cross = Mono({".#.", "#.#", ".#."});
  EXPECT_EQ(Cross->Smooth(1, false), 5);
  EXPECT_EQ(MonoRows(*Cross), (std::vector<std::string>{"...", ".#.", "..."}));
  auto Only = Mono({".#.", "#.#", ".#."});
  EXPECT_EQ(Only->Smooth(1, true), 4);
  EXPECT_EQ(MonoRows(*Only), (std::vector<std::string>{"...", "...", "..."}));

  auto G = Gray8({{0, 255, 0}});
  EXPECT_EQ(G->Smooth(4, false), 0);
  EXPECT_EQ(Rows8(*G), (TRows{{0, 255, 0}}));
}

}  // namespace
