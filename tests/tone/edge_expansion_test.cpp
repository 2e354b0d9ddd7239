#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

using Rows = std::vector<std::vector<int>>;

TEST(ExpandEdge, ConstantBordersAndCrop) {
  auto D = Gray8({{1, 2, 3, 4}, {5, 6, 7, 8}});
  const auto Zero = D->ExpandEdge(1, 0, 3);
  EXPECT_EQ(Zero->Width(), 10u);
  EXPECT_EQ(Zero->Height(), 8u);
  EXPECT_EQ(Zero->XResolution(), 0);
  Rows Want(8, std::vector<int>(10, 0));
  for (int x = 0; x < 4; ++x) Want[3][size_t(3 + x)] = x + 1, Want[4][size_t(3 + x)] = x + 5;
  EXPECT_EQ(PixelRows(*Zero), Want);

  const auto Framed = D->ExpandEdge(-200, 0, 1);
  EXPECT_EQ(PixelRows(*Framed), (Rows{{200, 200, 200, 200, 200, 200},
                                      {200, 1, 2, 3, 4, 200},
                                      {200, 5, 6, 7, 8, 200},
                                      {200, 200, 200, 200, 200, 200}}));

  auto Square = Gray8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  EXPECT_EQ(PixelRows(*Square->ExpandEdge(1, 0, -1)), (Rows{{6, 7}, {10, 11}}));
  // The frame value is the low byte of -zero_expand, which the lowest Integer has none of.
  EXPECT_EQ(PixelRows(*D->ExpandEdge(INT32_MIN + 1, 0, 1))[0][0], 255);
  EXPECT_THROW(D->ExpandEdge(INT32_MIN, 0, 0), rtl::EIntOverflow);
  // Cropped to nothing: refused rather than an image of no pixels.
  ExpectMessage([&] { Square->ExpandEdge(-5, 0, -2); }, msgInvalidExpandDepth);
}

TEST(ExpandEdge, MirrorRepeatsTheEdgeOrTurnsOnIt) {
  auto D = Gray8({{10, 20, 30}, {10, 20, 30}, {10, 20, 30}});
  const auto Even = D->ExpandEdge(0, 1, 2);
  const auto Odd = D->ExpandEdge(0, 0, 2);
  ASSERT_EQ(Even->Height(), 7u);
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(PixelRows(*Even)[size_t(y)], (std::vector<int>{20, 10, 10, 20, 30, 30, 20}));
    EXPECT_EQ(PixelRows(*Odd)[size_t(y)], (std::vector<int>{30, 20, 10, 20, 30, 20, 10}));
  }
  // Corners reflect both coordinates; zero_expand above 1 mirrors as 0 does.
  auto Q = Gray8({{1, 2}, {3, 4}});
  EXPECT_EQ(PixelRows(*Q->ExpandEdge(7, 1, 1)), (Rows{{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}));
}

TEST(ExpandEdge, MirrorDepthMustStayInsideThePicture) {
  auto D = Gray8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});  // 4 x 3
  EXPECT_EQ(D->ExpandEdge(0, 1, 3)->Height(), 9u);  // repeating: up to the height
  EXPECT_EQ(D->ExpandEdge(0, 0, 2)->Height(), 7u);  // turning: one less
  for (auto [Even, Depth] : {std::pair{1, 4}, {0, 3}, {0, -1}, {1, -1}})
    ExpectMessage([&, Even = Even, Depth = Depth] { D->ExpandEdge(0, Even, Depth); }, msgInvalidExpandDepth);
  TDIB Empty;
  EXPECT_THROW(Empty.ExpandEdge(1, 0, 1), EHalvenmoricException);
}

TEST(Activity, StepEdgeAndFlatImage) {
  // Columns 0 up to c - 1 = 3 hold 0, from c = 4 on 255.
  const std::initializer_list<int> Step = {0, 0, 0, 0, 255, 255, 255, 255, 255};
  auto D = Gray8({Step, Step, Step, Step});
  const auto A = D->Activity();
  EXPECT_EQ(A->Width(), 9u);
  EXPECT_EQ(A->PixelFormat(), pf8bit);
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(PixelRows(*A)[size_t(y)], (std::vector<int>{0, 0, 127, 255, 255, 127, 0, 0, 0}));

  // No activity anywhere: all 0 instead of 0 / 0.
  auto Flat = Gray8({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
  EXPECT_EQ(PixelRows(*Flat->Activity()), (Rows(3, std::vector<int>(3, 0))));
  // The two-pixel mirrored border needs three rows and columns.
  auto Thin = Gray8({{1, 2, 3}, {4, 5, 6}});
  ExpectMessage([&] { Thin->Activity(); }, msgInvalidExpandDepth);
}
