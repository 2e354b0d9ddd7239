#include "restoration/hough_transforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "image/messages.h"
#include "image/watchdog.h"
#include "restoration_fixtures.h"

namespace {

std::unique_ptr<TDIB> BlankMono(int32_t W, int32_t H) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf1bit, 200, 200);
  D->BlankAll();
  return D;
}

int64_t TotalVotes(const TDIB& Acc) {
  int64_t Sum = 0;
  for (int32_t v : RawPixels(Acc)) Sum += v;
  return Sum;
}

TEST(HoughTransforms, PointDistance) {
  EXPECT_DOUBLE_EQ(PointDistance(1, 2, 4, 6), 5);
  EXPECT_DOUBLE_EQ(PointDistance(-2000000000, 0, 2000000000, 0), 4e9);
}

TEST(HoughTransforms, OnePixelVotesOncePerAngleOfTheRange) {
  auto D = BlankMono(100, 100);
  D->SetPixelValue(0, 0, D->GetBlackValue());
  const auto Acc = D->HoughtTransform(0, 179);
  ASSERT_EQ(Acc->PixelFormat(), pf16bit);
  ASSERT_EQ(Acc->Width(), 180u);
  ASSERT_EQ(Acc->Height(), 283u);  // D = 141
  EXPECT_EQ(Acc->XResolution(), 0);
  for (int32_t a = 0; a < 180; ++a) EXPECT_EQ(Acc->GetPixelValue(a, 142), 1) << a;
  EXPECT_EQ(TotalVotes(*Acc), 180);

  // The columns of each range, by the angle's residue modulo 180.
  const struct {
    int32_t Start, End;
    std::vector<std::pair<int32_t, int32_t>> Columns;  // first column, last column, votes
  } Cases[] = {
      {170, 190, {{170, 179}, {0, 10}}},
      {-365, -355, {{175, 179}, {0, 5}}},
      {530, 540, {{170, 179}, {0, 0}}},
      {10, 9, {}},
  };
  for (const auto& C : Cases) {
    const auto R = D->HoughtTransform(C.Start, C.End);
    int64_t Expected = 0;
    for (auto [First, Last] : C.Columns)
      for (int32_t a = First; a <= Last; ++a, ++Expected) EXPECT_EQ(R->GetPixelValue(a, 142), 1) << C.Start << " " << a;
    EXPECT_EQ(TotalVotes(*R), Expected) << C.Start;
  }
  // 0 .. 180 visits column 0 twice.
  EXPECT_EQ(D->HoughtTransform(0, 180)->GetPixelValue(0, 142), 2);
}

TEST(HoughTransforms, LinesPeakAtTheirAngleAndDistance) {
  // W = 30, H = 20: D = Trunc(36.06 + 0.5) = 36.
  auto D = BlankMono(30, 20);
  for (int32_t x = 3; x < 28; ++x) D->SetPixelValue(x, 7, D->GetBlackValue());    // horizontal, y = 7
  for (int32_t y = 2; y < 18; ++y) D->SetPixelValue(12, y, D->GetBlackValue());   // vertical, x = 12
  const auto Acc = D->HoughtTransform(0, 179);
  EXPECT_EQ(Acc->GetPixelValue(90, 7 + 36 + 1), 25);
  EXPECT_EQ(Acc->GetPixelValue(0, 12 + 36 + 1), 16);
  int32_t Best = 0;
  for (int32_t v : RawPixels(*Acc)) Best = std::max(Best, v);
  EXPECT_EQ(Best, 25);
  // Rows 0 and 1 never receive votes.
  for (int32_t a = 0; a < 180; ++a) EXPECT_EQ(Acc->GetPixelValue(a, 0) + Acc->GetPixelValue(a, 1), 0);
}

TEST(HoughTransforms, CellsSaturateInsteadOfWrapping) {
  auto D = BlankMono(1, 3);
  for (int32_t y = 0; y < 3; ++y) D->SetPixelValue(0, y, D->GetBlackValue());
  // Angles 0 .. 180 x 29999 vote 30000 times in column 0: 90000 votes in row D + 1.
  const auto Acc = D->HoughtTransform(0, 180 * 29999);
  EXPECT_EQ(Acc->GetPixelValue(0, 3 + 1), 65535);
  EXPECT_EQ(Acc->GetPixelValue(90, 3 + 1), 29999);  // only the pixel at y = 0
}

TEST(HoughTransforms, LineTransformNeedsOneBit) {
  for (TPixelFormat F : {pf4bit, pf8bit, pf24bit}) {
    auto D = std::make_unique<TDIB>();
    D->New(4, 4, F, 200, 200);
    ExpectHalvenmoric([&] { D->HoughtTransform(0, 179); }, msgRequires1Bit);
  }
  ExpectHalvenmoric([] { TDIB().HoughtTransform(0, 179); }, msgNoImage);
}

TEST(HoughTransforms, CircleCentreGetsTheVotesOfItsCircle) {
  auto D = BlankMono(21, 21);
  D->SetXResolution(300);
  // The distinct points of a radius-5 circle about (10, 10), as the transform walks them.
  int32_t Points = 0;
  int64_t PrevX = 10 + 5, PrevY = 10;
  for (int i = 0; i < 360; ++i) {
    const double a = i * 3.14159265358979323846 / 180.0;
    const int64_t x = 10 + std::llrint(5 * std::cos(a)), y = 10 + std::llrint(5 * std::sin(a));
    if (x == PrevX && y == PrevY) continue;
    ++Points;
    PrevX = x;
    PrevY = y;
    D->SetPixelValue(int32_t(x), int32_t(y), D->GetBlackValue());
  }
  const auto Acc = D->HoughtTransformCircle(5, 5, -1, -1, -1, -1);
  ASSERT_EQ(Acc->PixelFormat(), pf16bit);
  EXPECT_EQ(Acc->XResolution(), 300);
  EXPECT_EQ(Acc->GetPixelValue(10, 10), Points);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 21; ++x)
      if (x != 10 || y != 10) {
        EXPECT_LT(Acc->GetPixelValue(x, y), Points) << x << "," << y;
      }
  // Radius 0: every point repeats the previous one.
  EXPECT_EQ(TotalVotes(*D->HoughtTransformCircle(0, 0, -1, -1, -1, -1)), 0);
  // Limits beyond the image reach only the centres inside it.
  EXPECT_EQ(RawPixels(*D->HoughtTransformCircle(5, 5, 8, 8, 1000, 1000)),
            RawPixels(*D->HoughtTransformCircle(5, 5, 8, 8, 20, 20)));
  const auto Inside = D->HoughtTransformCircle(5, 5, 8, 8, 12, 12);
  EXPECT_EQ(Inside->GetPixelValue(10, 10), Points);
  EXPECT_EQ(Inside->GetPixelValue(13, 10), 0);
}

TEST(HoughTransforms, CircleVotesSaturate) {
  auto D = std::make_unique<TDIB>();
  D->New(401, 401, pf1bit, 200, 200);  // all black
  // Radii -199 .. 199 about (200, 200): above 200 radii of 360 distinct points each.
  const auto Acc = D->HoughtTransformCircle(-199, 199, 200, 200, 200, 200);
  EXPECT_EQ(Acc->GetPixelValue(200, 200), 65535);
  EXPECT_EQ(TotalVotes(*Acc), 65535);
}

// Radii beyond the image's diagonal put every circle point outside it: they used to be tried one
// by one up to INT_MAX.
TEST(HoughTransforms, CircleRadiiBeyondTheDiagonalEndWithTheSameVotes) {
  auto Black = std::make_unique<TDIB>();
  Black->New(5, 5, pf1bit, 200, 200);  // all black: every radius that reaches a pixel votes
  auto Dot = BlankMono(1, 1);
  ExpectEnds([&] {
    const auto All = RawPixels(*Black->HoughtTransformCircle(-10, 10, -1, -1, -1, -1));
    return TotalVotes(*Black->HoughtTransformCircle(-10, 10, -1, -1, -1, -1)) > 0 &&
           RawPixels(*Black->HoughtTransformCircle(INT_MIN, INT_MAX, -1, -1, -1, -1)) == All &&
           RawPixels(*Black->HoughtTransformCircle(3, INT_MAX, -1, -1, -1, -1)) ==
               RawPixels(*Black->HoughtTransformCircle(3, 10, -1, -1, -1, -1)) &&
           TotalVotes(*Dot->HoughtTransformCircle(INT_MIN, 8, -1, -1, -1, -1)) == 0 &&
           TotalVotes(*Dot->HoughtTransformCircle(3, INT_MAX, -1, -1, -1, -1)) == 0;
  });
}

}  // namespace
