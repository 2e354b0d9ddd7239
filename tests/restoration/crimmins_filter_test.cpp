#include <gtest/gtest.h>

#include <vector>

#include "image/messages.h"
#include "restoration_fixtures.h"

namespace {

using TRows = std::vector<std::vector<int>>;

// Worked by hand for a dark pixel between two light ones on one line: passes 1 to 4 raise it to
// 54; pass 5 lowers the far neighbour and pass 8 the near one to 99.
TEST(CrimminsFilter, DarkSpeckBetweenLightNeighboursOnEitherLine) {
  auto Row = Gray8({{100, 50, 100}});
  Row->DespeckleCrimmins(1);
  EXPECT_EQ(Rows8(*Row), (TRows{{99, 54, 99}}));
  auto Column = Gray8({{100}, {50}, {100}});
  Column->DespeckleCrimmins(1);
  EXPECT_EQ(Rows8(*Column), (TRows{{99}, {54}, {99}}));
}

// Mirror image of the above: a light speck is lowered by passes 5 to 8 after the raising
// passes lifted its dark neighbours.
TEST(CrimminsFilter, LightSpeckMirrorsTheDarkOne) {
  auto Row = Gray8({{100, 150, 100}});
  Row->DespeckleCrimmins(1);
  // Pass 1 raises x 2 to 101 and pass 4 x 0 to 101; passes 5 to 8 then lower the centre to 146.
  EXPECT_EQ(Rows8(*Row), (TRows{{101, 146, 101}}));
}

TEST(CrimminsFilter, FlatImagesAndNoIterationsStayUnchanged) {
  auto Flat = Gray8({{80, 80, 80}, {80, 80, 80}});
  Flat->DespeckleCrimmins(5);
  EXPECT_EQ(Rows8(*Flat), (TRows{{80, 80, 80}, {80, 80, 80}}));
  auto Speck = Gray8({{100, 50, 100}});
  Speck->DespeckleCrimmins(0);
  Speck->DespeckleCrimmins(-3);
  EXPECT_EQ(Rows8(*Speck), (TRows{{100, 50, 100}}));
}

TEST(CrimminsFilter, ASpeckInAFieldSinksIntoItOverIterations) {
  auto D = Gray8({{200, 200, 200, 200, 200},
                  {200, 200, 200, 200, 200},
                  {200, 200, 0, 200, 200},
                  {200, 200, 200, 200, 200},
                  {200, 200, 200, 200, 200}});
  int Previous = 0;
  for (int k = 0; k < 5; ++k) {
    D->DespeckleCrimmins(1);
    const int Centre = D->ScanLine(2)[2];
    EXPECT_GT(Centre, Previous);
    Previous = Centre;
  }
  // Raising and lowering only move towards a neighbour, so nothing overshoots the field.
  for (const auto& Row : Rows8(*D))
    for (int v : Row) EXPECT_LE(v, 200);
}

TEST(CrimminsFilter, OtherFormatsRaiseTheMessage) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf24bit}) {
    auto D = std::make_unique<TDIB>();
    D->New(3, 3, F, 200, 200);
    const auto Before = RawPixels(*D);
    ExpectHalvenmoric([&] { D->DespeckleCrimmins(1); }, msgRequires8Bit);
    EXPECT_EQ(RawPixels(*D), Before);
  }
}

}  // namespace
