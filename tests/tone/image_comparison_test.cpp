#include <gtest/gtest.h>

#include <cmath>

#include "image/messages.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

TEST(Distance, SumsTheSquaredDistancesToTheNearestSameGrey) {
  auto A = Gray8({{10, 20, 20}, {40, 50, 60}});
  EXPECT_EQ(A->Distance(*A), 0);
  // (1, 0) finds its 20 one column away.
  auto T = Gray8({{10, 10, 20}, {40, 50, 60}});
  EXPECT_EQ(A->Distance(*T), 1);
  // A diagonal neighbour lies at 2.
  auto D = Gray8({{10, 20, 30}, {20, 50, 60}});
  EXPECT_EQ(D->Distance(*Gray8({{10, 10, 30}, {20, 50, 60}})), 2);
  // No match within R = (4 div 2 + 4 div 2) div 2 = 2 adds 2 R^2.
  auto Lone = MadeImage(4, 4, pf24bit, [](int x, int y) { return x + y == 0 ? Rgb(100, 100, 100) : Rgb(0, 0, 0); });
  auto Dark = MadeImage(4, 4, pf24bit, [](int, int) { return Rgb(0, 0, 0); });
  EXPECT_EQ(Lone->Distance(*Dark), 8);
  // A match two rows down, found at r = 2.
  auto Far = MadeImage(4, 4, pf24bit, [](int x, int y) { return x == 0 && y == 2 ? Rgb(100, 100, 100) : Rgb(0, 0, 0); });
  // (0, 0) finds its grey at (0, 2) on the second square, (0, 2) finds black at (0, 1).
  EXPECT_EQ(Lone->Distance(*Far), 4 + 1);
}

TEST(Distance, ExtremeShapesOverflowOnlyWhenAPixelFindsNoMatch) {
  // R = 45000, so 2 R^2 lies beyond 32 bits; no pixel needs it.
  auto Long = MadeImage(180000, 1, pf8bit, [](int x, int) { return x % 2 ? Rgb(200, 200, 200) : Rgb(0, 0, 0); });
  EXPECT_EQ(Long->Distance(*Long), 0);
  auto Moved = MadeImage(180000, 1, pf8bit, [](int x, int) { return x % 2 ? Rgb(0, 0, 0) : Rgb(200, 200, 200); });
  EXPECT_EQ(Long->Distance(*Moved), 180000);
  // A pixel with no match at all must add 2 R^2, which does not fit.
  auto Dark = MadeImage(180000, 1, pf8bit, [](int, int) { return Rgb(0, 0, 0); });
  EXPECT_THROW(Long->Distance(*Dark), rtl::EIntOverflow);
}

TEST(Distance, TargetMustBeAtLeastAsLarge) {
  auto A = Gray8({{1, 2}, {3, 4}});
  ExpectMessage([&] { A->Distance(*Gray8({{1, 2}})); }, msgSameSize);
  ExpectMessage([&] { A->Distance(*Gray8({{1}, {3}})); }, msgSameSize);
  EXPECT_EQ(A->Distance(*Gray8({{1, 2, 9}, {3, 4, 9}, {9, 9, 9}})), 0);
}

TEST(Correlation, WholeImages) {
  auto A = Gray8({{0, 51, 102}, {153, 204, 255}});
  auto Neg = Gray8({{255, 204, 153}, {102, 51, 0}});
  auto Flat = Gray8({{7, 7, 7}, {7, 7, 7}});
  EXPECT_NEAR(A->Correlation(*A), 1.0, 1e-12);
  EXPECT_NEAR(A->Correlation(*Neg), -1.0, 1e-12);
  EXPECT_EQ(A->Correlation(*Flat), 0.0);
  EXPECT_EQ(Flat->Correlation(*A), 0.0);
  ExpectMessage([&] { A->Correlation(*Gray8({{1, 2, 3}})); }, msgCorrelationSameSize);
  // 1-bit values count as 0 and 1 against 8-bit values over 255.
  auto M = MadeImage(3, 2, pf1bit, [](int x, int) { return x == 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
  auto G = Gray8({{0, 255, 255}, {0, 255, 255}});
  EXPECT_NEAR(M->Correlation(*G), 1.0, 1e-12);
}

TEST(Correlation, ExactlyZeroAgainstAnyUniformImage) {
  // Sums of v / 255 in doubles leave a uniform image a tiny spread, which the mask turns into
  // a large correlation.
  auto S = MadeImage(8, 8, pf8bit, [](int x, int y) {
    const uint8_t v = uint8_t((37 * x + 11 * y) % 256);
    return Rgb(v, v, v);
  });
  auto Mask = MadeImage(8, 8, pf1bit, [](int x, int) { return x < 4 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
  auto Big = MadeImage(12, 10, pf8bit, [](int x, int y) {
    const uint8_t v = x >= 3 && y >= 2 && x < 11 && y < 10 ? 9 : uint8_t(x * 20 + y);
    return Rgb(v, v, v);
  });
  for (const int Level : {9, 37, 200, 255}) {
    auto U = MadeImage(8, 8, pf8bit, [Level](int, int) { return Rgb(uint8_t(Level), uint8_t(Level), uint8_t(Level)); });
    EXPECT_EQ(S->CorrelationWithMask(*U, *Mask), 0.0) << Level;
    EXPECT_EQ(U->CorrelationWithMask(*S, *Mask), 0.0) << Level;
    EXPECT_EQ(S->Correlation(*U), 0.0) << Level;
    EXPECT_EQ(U->Correlation(*S), 0.0) << Level;
    EXPECT_EQ(U->CorrelationAt(*Big, 3, 2), 0.0) << Level;
    EXPECT_EQ(U->CorrelationAt(*Big, 1, 1), 0.0) << Level;
  }
  EXPECT_EQ(S->CorrelationAt(*Big, 3, 2), 0.0);
}

TEST(CorrelationAt, WindowOfALargerTarget) {
  auto A = Gray8({{0, 100}, {200, 50}});
  auto T = Gray8({{9, 9, 9, 9}, {9, 9, 0, 100}, {9, 9, 200, 50}});
  EXPECT_NEAR(A->CorrelationAt(*T, 2, 1), 1.0, 1e-12);
  EXPECT_LT(A->CorrelationAt(*T, 1, 1), 1.0);
  // The window must lie inside the target, and the target be at least as large.
  struct Case { int XT, YT; };
  for (const Case& C : {Case{3, 1}, Case{2, 2}, Case{-1, 0}, Case{0, -1}})
    ExpectMessage([&] { A->CorrelationAt(*T, C.XT, C.YT); }, msgSameSize);
  ExpectMessage([&] { T->CorrelationAt(*A, 0, 0); }, msgSameSize);
}

TEST(CorrelationWithMask, SumsOverTheMasksBlackPixels) {
  auto S = Gray8({{0, 255, 255, 0}});
  auto T = Gray8({{0, 255, 0, 0}});
  auto Mask = MadeImage(4, 1, pf1bit, [](int x, int) { return x < 2 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
  // Means 0.5 and 0.25 over all four; sums over the first two: Sst 0.5, Sss 0.5, Stt 0.625.
  EXPECT_NEAR(S->CorrelationWithMask(*T, *Mask), 0.5 / std::sqrt(0.5 * 0.625), 1e-12);
  ExpectMessage([&] { S->CorrelationWithMask(*Gray8({{1}}), *Gray8({{1}})); }, msgCorrelationSameSize);
  ExpectMessage([&] { S->CorrelationWithMask(*T, *Gray8({{1}})); }, msgCorrelationMaskSize);
  ExpectMessage([&] { S->CorrelationWithMask(*T, *Gray8({{1, 2, 3, 4}})); }, msgCorrelationMask1Bit);
}

TEST(GraySimilarity, SpreadOfTheDifferences) {
  auto A = Gray8({{0, 100}, {30, 250}});
  EXPECT_EQ(A->GraySimilarity(*A), 100.0);
  auto Brighter = Gray8({{10, 110}, {40, 255}});
  auto B = Gray8({{0, 100}, {30, 245}});
  EXPECT_EQ(B->GraySimilarity(*Brighter), 100.0);
  // d = 128 and 228, m = 178, V = 5000, N = 2 x 178^2.
  auto C = Gray8({{0, 100}});
  EXPECT_DOUBLE_EQ(C->GraySimilarity(*Gray8({{0, 0}})), double(100.0L - 5000.0L / 63368.0L * 100.0L));
  // A larger template is read in its top left corner.
  EXPECT_EQ(C->GraySimilarity(*Gray8({{0, 100, 7}, {1, 2, 3}})), 100.0);
}

TEST(GraySimilarity, RefusesOtherFormatsAndSmallerTemplates) {
  auto A = Gray8({{0, 100}, {30, 250}});
  ExpectMessage([&] { A->GraySimilarity(*Gray8({{0, 100}})); }, msgSameSize);
  ExpectMessage([&] { A->GraySimilarity(*Rgb24({{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}})); }, msgRequires8Bit);
  ExpectMessage([&] { Rgb24({{{1, 1, 1}}})->GraySimilarity(*A); }, msgRequires8Bit);
}
