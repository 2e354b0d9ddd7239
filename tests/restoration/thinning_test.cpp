#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration/restoration_fixtures.h"

namespace {

// The picture as strings, '#' for black.
std::vector<std::string> Picture(const TDIB& D) {
  std::vector<std::string> Rows;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    std::string Row;
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) Row += D.GetPixelValue(x, y) == D.GetBlackValue() ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

// A black box of the given size inside a white margin of Margin pixels.
std::vector<std::string> Box(int W, int H, int Margin) {
  std::vector<std::string> Rows;
  for (int y = 0; y < H + 2 * Margin; ++y) {
    std::string Row;
    for (int x = 0; x < W + 2 * Margin; ++x)
      Row += x >= Margin && x < W + Margin && y >= Margin && y < H + Margin ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

std::unique_ptr<TDIB> MonoOf(const std::vector<std::string>& Rows) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf1bit, 200, 200);
  D->BlankAll();
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x)
      if (Rows[y][x] == '#') D->SetPixelValue(int32_t(x), int32_t(y), D->GetBlackValue());
  return D;
}

// One pixel wide: no 2 x 2 block is all black.
bool OnePixelWide(const std::vector<std::string>& P) {
  for (size_t y = 0; y + 1 < P.size(); ++y)
    for (size_t x = 0; x + 1 < P[y].size(); ++x)
      if (P[y][x] == '#' && P[y][x + 1] == '#' && P[y + 1][x] == '#' && P[y + 1][x + 1] == '#') return false;
  return true;
}

// Number of 8-connected black components.
int Components(std::vector<std::string> P) {
  int Count = 0;
  for (size_t y = 0; y < P.size(); ++y)
    for (size_t x = 0; x < P[y].size(); ++x) {
      if (P[y][x] != '#') continue;
      ++Count;
      std::vector<std::pair<int, int>> Stack{{int(x), int(y)}};
      P[y][x] = '.';
      while (!Stack.empty()) {
        auto [cx, cy] = Stack.back();
        Stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (ny < 0 || nx < 0 || ny >= int(P.size()) || nx >= int(P[0].size()) || P[ny][nx] != '#') continue;
            P[ny][nx] = '.';
            Stack.push_back({nx, ny});
          }
      }
    }
  return Count;
}

bool Within(const std::vector<std::string>& Inner, const std::vector<std::string>& Outer) {
  for (size_t y = 0; y < Inner.size(); ++y)
    for (size_t x = 0; x < Inner[y].size(); ++x)
      if (Inner[y][x] == '#' && Outer[y][x] != '#') return false;
  return true;
}

void ExpectSkeleton(const std::vector<std::string>& Result, const std::vector<std::string>& Shape) {
  EXPECT_TRUE(OnePixelWide(Result));
  EXPECT_TRUE(Within(Result, Shape));
  EXPECT_EQ(Components(Result), Components(Shape));
}

// A plus sign of strokes 4 pixels thick.
const std::vector<std::string> ThickPlus = {
    "....................", "........####........", "........####........", "........####........",
    "........####........", "........####........", "........####........", ".##################.",
    ".##################.", ".##################.", ".##################.", "........####........",
    "........####........", "........####........", "........####........", "........####........",
    "........####........", "....................",
};

}  // namespace

TEST(Thin, ZhangSuenKeepsLonePixelsAndThinLines) {
  const std::vector<std::string> Shape = {".......", ".#.....", ".......", "..####.", "......."};
  auto D = MonoOf(Shape);
  D->Thin(false);
  EXPECT_EQ(Picture(*D), Shape);
}

TEST(Thin, ThickStrokesBecomeOnePixelSkeletons) {
  for (const auto& Shape : {Box(16, 5, 2), Box(5, 16, 2), ThickPlus}) {
    auto D = MonoOf(Shape);
    D->Thin(false);
    ExpectSkeleton(Picture(*D), Shape);
  }
}

TEST(Thin, BorderPixelsAreJudgedWithWhiteOutside) {
  // A bar three rows thick along the top border thins like one inside the image.
  const std::vector<std::string> Shape = {"##########", "##########", "##########", "..........", ".........."};
  auto D = MonoOf(Shape);
  D->Thin(false);
  const auto P = Picture(*D);
  ExpectSkeleton(P, Shape);
  EXPECT_EQ(P[0], "..........");
}

TEST(Thin, CleanUpJoinsDiagonallyAndSeesEarlierWhitenings) {
  // The corner pixel with black N and E is whitened; its neighbours then stand diagonally and
  // stay; the last row and column are never touched.
  auto D = MonoOf({"#.....", ".#....", ".##...", "...#..", "....#."});
  D->Thin(true);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{"#.....", ".#....", "..#...", "...#..", "....#."}));
  // A pixel whose only black neighbour is SW stays.
  auto E = MonoOf({"......", "...#..", "..#...", "......"});
  E->Thin(true);
  EXPECT_EQ(Picture(*E), (std::vector<std::string>{"......", "...#..", "..#...", "......"}));
}

TEST(Thin, BlackIsThinnedWhateverItsPaletteIndex) {
  auto D = MonoOf(Box(12, 5, 2));
  D->InvertPaletteAnPixels();
  ASSERT_EQ(D->GetBlackValue(), 1);
  D->Thin(false);
  ExpectSkeleton(Picture(*D), Box(12, 5, 2));
}

TEST(Thin, AThickLBecomesItsZhangSuenSkeletonAndTheCleanUpJoinsItsCorner) {
  // Worked by hand through the two sub-iterations: the strokes shrink from their ends and the
  // bend is left 4-connected; the clean-up removes the bend pixel (black N and E only).
  const std::vector<std::string> Shape = {
      "............", ".###........", ".###........", ".###........", ".###........",
      ".###........", ".#########..", ".#########..", ".#########..", "............",
  };
  std::vector<std::string> Skeleton = {
      "............", "............", "..#.........", "..#.........", "..#.........",
      "..#.........", "..#.........", "..######....", "............", "............",
  };
  auto D = MonoOf(Shape);
  D->Thin(false);
  EXPECT_EQ(Picture(*D), Skeleton);
  Skeleton[7] = "...#####....";
  auto E = MonoOf(Shape);
  E->Thin(true);
  EXPECT_EQ(Picture(*E), Skeleton);
  // A bar three pixels thick keeps two pixels of its middle row.
  auto Bar = MonoOf(Box(5, 3, 1));
  Bar->Thin(false);
  EXPECT_EQ(Picture(*Bar), (std::vector<std::string>{".......", ".......", "..##...", ".......", "......."}));
}

TEST(Thin, OtherFormatsAreRefusedUnchanged) {
  auto D = Gray8({{0, 0, 255}, {0, 0, 255}});
  ExpectHalvenmoric([&] { D->Thin(false); }, msgRequires1Bit);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{{0, 0, 255}, {0, 0, 255}}));
  TDIB Empty;
  EXPECT_NO_THROW(Empty.Thin(true));
}

TEST(ThinCHR, ThickStrokesBecomeOnePixelSkeletons) {
  for (const auto& Shape : {Box(16, 5, 2), Box(5, 16, 2), Box(9, 9, 1), ThickPlus}) {
    auto D = MonoOf(Shape);
    D->ThinCHR(nullptr);
    const auto P = Picture(*D);
    ExpectSkeleton(P, Shape);
  }
}

TEST(ThinCHR, PruningDropsTheBendOfAnOpenCorner) {
  // No pixel has a full window, so only the pruning and the corner removal act. The bend
  // (code 3) crosses 4 with one open corner and two 4-neighbours: cleared, which leaves the
  // arm's end a lone neighbour of the stroke's end, kept as an end point.
  const std::vector<std::string> Shape = {".......", "....##.", "....#..", "....#..", "......."};
  auto D = MonoOf(Shape);
  D->ThinCHR(nullptr);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{".......", ".....#.", "....#..", "....#..", "......."}));
}

TEST(ThinCHR, CornerRemovalCutsPerpendicularJoinsUnlessADiagonalWouldBeCutOff) {
  struct TCase {
    std::vector<std::string> Shape, Skeleton;
  };
  const TCase Cases[] = {
      // The bend of a thin L, with E and S set: removed.
      {{".....", ".##..", ".#...", "....."}, {".....", "..#..", ".#...", "....."}},
      // The same bend with NW set: kept, or NW would be cut off.
      {{"......", ".#....", "..##..", "..#...", "......"}, {"......", ".#....", "..##..", "..#...", "......"}},
      // A bend with W and N set, at the end of a stroke: removed.
      {{".......", "...#...", "...#...", ".###...", "......."}, {".......", "...#...", "...#...", ".##....", "......."}},
      // A bend with N and E set on a diagonal whose tail the pruning took: removed.
      {{".......", "..#....", "...#...", "...##..", "....#..", "......."},
       {".......", "..#....", "...#...", "....#..", ".......", "......."}},
      // A 3 x 3 block with a tail peels to a stair whose W and S joining pixel goes.
      {{"..........", "......###.", "......###.", "......###.", "........#.", "........#.",
        "........#.", ".........."},
       {"..........", "..........", "..........", ".......#..", "........#.", "........#.",
        "........#.", ".........."}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(&Case - Cases);
    auto D = MonoOf(Case.Shape);
    D->ThinCHR(nullptr);
    EXPECT_EQ(Picture(*D), Case.Skeleton);
  }
}

TEST(ThinCHR, LabelsHoldTheDepthOfEverySkeletonPixel) {
  auto D = MonoOf(ThickPlus);
  auto Labels = Gray8({{1, 2}});
  D->ThinCHR(Labels.get());
  ASSERT_EQ(Labels->PixelFormat(), pf16bit);
  ASSERT_EQ(Labels->Width(), D->Width());
  ASSERT_EQ(Labels->Height(), D->Height());
  int MaxLabel = 0;
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (int32_t x = 0; x < int32_t(D->Width()); ++x) {
      EXPECT_EQ(Labels->GetPixelValue(x, y) != 0, D->GetPixelValue(x, y) == D->GetBlackValue());
      MaxLabel = std::max(MaxLabel, Labels->GetPixelValue(x, y));
    }
  // Strokes four pixels thick lie two peeling rounds deep.
  EXPECT_EQ(MaxLabel, 2);
}

TEST(ThinCHR, ThinLinesRunNoRoundAndKeepDepthOne) {
  const std::vector<std::string> Shape = {"........", ".######.", "........", "..#.....", "...#....", "....#..."};
  auto D = MonoOf(Shape);
  TDIB Labels;
  D->ThinCHR(&Labels);
  EXPECT_EQ(Picture(*D), Shape);
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (int32_t x = 0; x < int32_t(D->Width()); ++x)
      EXPECT_EQ(Labels.GetPixelValue(x, y), Shape[size_t(y)][size_t(x)] == '#' ? 1 : 0);
}

TEST(ThinCHR, StrokesTouchingTheBorderKeepTheirSkeleton) {
  // Window cells outside the image count as background: a line along the top row and a bar
  // running from the top to the bottom row both keep a skeleton reaching the border.
  const std::vector<std::string> Shape = {
      "##############", "..............", ".....###......", ".....###......", ".....###......",
      ".....###......", ".....###......", ".....###......",
  };
  auto D = MonoOf(Shape);
  D->ThinCHR(nullptr);
  const auto P = Picture(*D);
  ExpectSkeleton(P, Shape);
  EXPECT_EQ(P[0], Shape[0]);
  EXPECT_NE(P[7].find('#'), std::string::npos);
}

TEST(ThinCHR, AnImageWithoutWhiteBecomesAllBlack) {
  // Grey 100 everywhere: no pixel is exactly white, so every pixel is foreground of depth 1.
  auto D = Gray8({{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}});
  TDIB Labels;
  D->ThinCHR(&Labels);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>(3, std::vector<int>(4, 0))));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Labels.GetPixelValue(x, y), 1);
}

TEST(ThinCHR, WritesOnlyBlackAndWhite) {
  auto D = Gray8({{255, 255, 255, 255, 255}, {255, 30, 200, 90, 255}, {255, 255, 255, 255, 255}});
  D->ThinCHR(nullptr);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{
                           {255, 255, 255, 255, 255}, {255, 0, 0, 0, 255}, {255, 255, 255, 255, 255}}));
}

TEST(ThinCHR, EmptyImageRaisesTheOverflowError) {
  TDIB Empty;
  EXPECT_THROW(Empty.ThinCHR(nullptr), rtl::EIntOverflow);
  EXPECT_THROW(Empty.Outline(false), rtl::EIntOverflow);
}

TEST(Outline, KeepsTheRingOfABoxAndTheBorderPixels) {
  const std::vector<std::string> Ring = {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."};
  for (bool NoStrong : {false, true}) {
    auto D = MonoOf(Box(5, 4, 1));
    D->Outline(NoStrong);
    EXPECT_EQ(Picture(*D), Ring);
    auto Full = MonoOf(Box(4, 3, 0));
    Full->Outline(NoStrong);
    EXPECT_EQ(Picture(*Full), (std::vector<std::string>{"####", "#..#", "####"}));
  }
}

TEST(Outline, DiagonalWhiteCountsOnlyWithoutNoStrong) {
  const std::vector<std::string> Shape = {"#####", "#####", "###.#", "#####", "#####"};
  auto D = MonoOf(Shape);
  D->Outline(false);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{"#####", "#.###", "#.#.#", "#.###", "#####"}));
  auto E = MonoOf(Shape);
  E->Outline(true);
  EXPECT_EQ(Picture(*E), (std::vector<std::string>{"#####", "#..##", "#.#.#", "#..##", "#####"}));
}
