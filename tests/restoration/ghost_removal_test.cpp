#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration/messages.h"
#include "restoration/restoration_fixtures.h"

namespace {

// An 8-bit grey image of W x H whose pixel is Grey(x, y).
std::unique_ptr<TDIB> GreyOf(int32_t W, int32_t H, const std::function<int(int32_t, int32_t)>& Grey) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 200, 200);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = uint8_t(Grey(x, y));
  return D;
}

// A white 1-bit image of W x H, black where Black(x, y) holds.
std::unique_ptr<TDIB> BinaryOf(int32_t W, int32_t H, const std::function<bool(int32_t, int32_t)>& Black) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf1bit, 200, 200);
  D->BlankAll();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Black(x, y)) D->SetPixelValue(x, y, D->GetBlackValue());
  return D;
}

bool In(int32_t x, int32_t y, int32_t L, int32_t T, int32_t R, int32_t B) { return x >= L && x <= R && y >= T && y <= B; }

// The black pixels of a 1-bit image as a predicate's image would show them.
std::vector<int32_t> BlackMap(const TDIB& D) {
  std::vector<int32_t> V;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) V.push_back(D.GetPixelValue(x, y) == D.GetBlackValue());
  return V;
}

}  // namespace

TEST(IsEdge, BorderAndFourNeighbourChanges) {
  auto D = Mono({"#####", "#####", "####.", "#####"});
  for (int32_t x = 0; x < 5; ++x) {
    EXPECT_TRUE(D->IsEdge(x, 0));
    EXPECT_TRUE(D->IsEdge(x, 3));
  }
  EXPECT_TRUE(D->IsEdge(0, 1));
  EXPECT_FALSE(D->IsEdge(1, 1));
  EXPECT_FALSE(D->IsEdge(3, 1));  // its only white neighbour is diagonal
  EXPECT_TRUE(D->IsEdge(3, 2));
  ExpectHalvenmoric([&] { D->IsEdge(5, 1); }, msgEdgePointOutside);
  ExpectHalvenmoric([&] { D->IsEdge(1, -1); }, msgEdgePointOutside);
}

TEST(RemoveGhost, BlobsOnFaintEdgesAreRepainted) {
  // A dark square that the grey image shows and a blot over flat paper.
  auto Grey = GreyOf(40, 40, [](int32_t x, int32_t y) { return In(x, y, 5, 5, 14, 14) ? 30 : 220; });
  auto Expected = BinaryOf(40, 40, [](int32_t x, int32_t y) { return In(x, y, 5, 5, 14, 14); });
  auto D = BinaryOf(40, 40, [](int32_t x, int32_t y) { return In(x, y, 5, 5, 14, 14) || In(x, y, 25, 25, 32, 32); });
  D->RemoveGhost(*Grey, 20, true, false, false);
  EXPECT_EQ(BlackMap(*D), BlackMap(*Expected));

  // The white mode leaves black regions alone; a white hole over dark ink is filled black.
  auto Hole = BinaryOf(40, 40, [](int32_t x, int32_t y) { return In(x, y, 5, 5, 14, 14) && !In(x, y, 9, 9, 10, 10); });
  Hole->RemoveGhost(*Grey, 20, false, true, false);
  EXPECT_EQ(BlackMap(*Hole), BlackMap(*Expected));
}

TEST(RemoveGhost, WeighedModeColoursGhostsByTheGreyLevel) {
  // Dark ink on the left half, paper on the right; a white ghost on the ink and a black ghost
  // on the paper take the colour of the grey under them. The column of 70 puts the grey level
  // (Otsu) at 70, above the ink's 60.
  auto Grey = GreyOf(40, 20, [](int32_t x, int32_t) { return x < 19 ? 60 : x == 19 ? 70 : 200; });
  auto D = BinaryOf(40, 20, [](int32_t x, int32_t y) { return (x < 20 && !In(x, y, 6, 6, 10, 10)) || In(x, y, 28, 6, 33, 12); });
  D->RemoveGhost(*Grey, 40, true, true, true);
  auto Expected = BinaryOf(40, 20, [](int32_t x, int32_t) { return x < 20; });
  EXPECT_EQ(BlackMap(*D), BlackMap(*Expected));
}

TEST(RemoveGhost, NeitherModeChangesNothing) {
  auto Grey = GreyOf(10, 10, [](int32_t, int32_t) { return 200; });
  auto D = BinaryOf(10, 10, [](int32_t x, int32_t y) { return In(x, y, 3, 3, 5, 5); });
  const auto Before = BlackMap(*D);
  D->RemoveGhost(*Grey, -1, false, false, true);
  EXPECT_EQ(BlackMap(*D), Before);
}

TEST(GhostRemoval, MismatchedImagesAreRefusedUnchanged) {
  auto D = BinaryOf(6, 5, [](int32_t x, int32_t y) { return x == y; });
  const auto Before = BlackMap(*D);
  auto Smaller = GreyOf(6, 4, [](int32_t, int32_t) { return 100; });
  auto Colour = std::make_unique<TDIB>();
  Colour->New(6, 5, pf24bit, 200, 200);
  auto GreySelf = GreyOf(6, 5, [](int32_t, int32_t) { return 100; });
  for (TDIB* Original : {Smaller.get(), Colour.get()}) {
    ExpectHalvenmoric([&] { D->RemoveGhost(*Original, 10, true, true, false); }, msgImagesSizeDepthMismatch);
    ExpectHalvenmoric([&] { D->RemoveGhostPixels(*Original, 10); }, msgImagesSizeDepthMismatch);
    ExpectHalvenmoric([&] { D->RemoveGhost2(*Original, 10); }, msgImagesSizeDepthMismatch);
  }
  ExpectHalvenmoric([&] { GreySelf->RemoveGhost(*GreySelf, 10, true, true, false); }, msgImagesSizeDepthMismatch);
  ExpectHalvenmoric([&] { GreySelf->RemoveGhost2(*GreySelf, 10); }, msgRequires1Bit);
  EXPECT_EQ(BlackMap(*D), Before);
}

TEST(RemoveGhostPixels, InnerPixelsTakeTheMostSimilarNeighbour) {
  // Most similar greys: (1, 1) -> (1, 0) by 2, (2, 1) -> (2, 0) by 1, (3, 1) -> (4, 0) by 50.
  auto Grey = Gray8({{0, 10, 20, 30, 40}, {100, 12, 21, 90, 200}, {0, 0, 0, 0, 0}});
  auto Image = [] { return Mono({"#.#..", "#####", "....."}); };
  struct TCase {
    int32_t Threshold;
    int32_t Changed;
    std::vector<std::string> Result;
  };
  const TCase Cases[] = {
      {256, 2, {"#.#..", "#.#.#", "....."}},  // every inner pixel may follow its neighbour
      {5, 1, {"#.#..", "#.###", "....."}},    // only the pair that differs by 2
  };
  for (const TCase& C : Cases) {
    auto D = Image();
    EXPECT_EQ(D->RemoveGhostPixels(*Grey, C.Threshold), C.Changed);
    EXPECT_EQ(BlackMap(*D), BlackMap(*Mono({C.Result[0], C.Result[1], C.Result[2]})));
  }
}

TEST(RemoveGhostPixels, StopsAfterARoundThatChangesNothing) {
  // On flat grey every inner pixel follows its first neighbour (up-left) once; the second round
  // finds nothing and ends the call, also on an image too small for a thousandth of its pixels.
  auto Flat = GreyOf(30, 30, [](int32_t, int32_t) { return 90; });
  auto D = BinaryOf(30, 30, [](int32_t x, int32_t) { return x % 2 == 0; });
  EXPECT_EQ(D->RemoveGhostPixels(*Flat, 0), 28 * 28);
  auto Small = Mono({"#..", "...", "..."});
  EXPECT_EQ(Small->RemoveGhostPixels(*Gray8({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}), 0), 1);
  EXPECT_EQ(BlackMap(*Small), BlackMap(*Mono({"#..", ".#.", "..."})));
}

TEST(RemoveGhost2, RegionsTakeTheColourTheirSurroundingsSuggest) {
  auto Grey = GreyOf(12, 12, [](int32_t x, int32_t y) { return In(x, y, 4, 4, 7, 7) ? 50 : 200; });
  auto D = BinaryOf(12, 12, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 == 0; });
  D->RemoveGhost2(*Grey, 30);
  auto Expected = BinaryOf(12, 12, [](int32_t x, int32_t y) { return In(x, y, 4, 4, 7, 7); });
  EXPECT_EQ(BlackMap(*D), BlackMap(*Expected));
}

TEST(RemoveGhost2, RegionsLikeTheirSurroundingsKeepTheirPixels) {
  // 60 x 60 of one grey: regions stop at 2500 pixels and each is as grey as its border.
  auto Flat = GreyOf(60, 60, [](int32_t, int32_t) { return 100; });
  auto D = BinaryOf(60, 60, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 == 0; });
  const auto Before = BlackMap(*D);
  D->RemoveGhost2(*Flat, 30);
  EXPECT_EQ(BlackMap(*D), Before);
}

TEST(RemoveGhost2, ARegionWithoutBorderKeepsItsPixels) {
  // The faint square differs by less than the threshold, so the whole image is one region.
  auto Faint = GreyOf(12, 12, [](int32_t x, int32_t y) { return In(x, y, 4, 4, 7, 7) ? 180 : 200; });
  auto D = BinaryOf(12, 12, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 == 0; });
  const auto Before = BlackMap(*D);
  D->RemoveGhost2(*Faint, 30);
  EXPECT_EQ(BlackMap(*D), Before);
}
