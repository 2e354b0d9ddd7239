#include "engine/template_correlation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "image/dibunit.h"

namespace {

std::unique_ptr<TDIB> Grey(int32_t W, int32_t H) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 150);
  return D;
}

// An image whose pixels F(x, y) gives.
template <class F>
std::unique_ptr<TDIB> GreyOf(int32_t W, int32_t H, F Value) {
  auto D = Grey(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = uint8_t(Value(x, y));
  return D;
}

TEST(TemplateCorrelation, IdenticalNegativeAndUniformWindows) {
  // Mean of 0..5 over 6 x 1 pixels x 40 = 100 exactly: the negative scores exactly -1.
  auto T = GreyOf(6, 4, [](int x, int y) { return (x * 40 + y * 13) % 201; });
  auto Same = GreyOf(6, 4, [](int x, int y) { return (x * 40 + y * 13) % 201; });
  EXPECT_DOUBLE_EQ(TemplateCorrelation(*T, *Same, 0, 0), 1.0);
  auto Ramp = GreyOf(4, 1, [](int x, int) { return x * 50; });  // mean 75
  auto Negative = GreyOf(4, 1, [](int x, int) { return 255 - x * 50; });
  EXPECT_DOUBLE_EQ(TemplateCorrelation(*Ramp, *Negative, 0, 0), -1.0);
  auto Flat = GreyOf(6, 4, [](int, int) { return 77; });
  EXPECT_EQ(TemplateCorrelation(*T, *Flat, 0, 0), 1.0);
  EXPECT_EQ(TemplateCorrelation(*Flat, *T, 0, 0), 1.0);
}

TEST(TemplateCorrelation, MeansAreRoundedHalfToEven) {
  // Window (0, 1): mean 0.5 rounds to 0, d = (0, 1), so SIT = T[1] - mT and the result tells
  // which way the template's tie went.
  auto I = GreyOf(2, 1, [](int x, int) { return x; });
  auto T128 = GreyOf(2, 1, [](int x, int) { return 127 + x; });  // 127.5 -> 128: e = (-1, 0)
  EXPECT_EQ(TemplateCorrelation(*T128, *I, 0, 0), 0.0);
  auto T126 = GreyOf(2, 1, [](int x, int) { return 126 + x; });  // 126.5 -> 126: e = (0, 1)
  EXPECT_EQ(TemplateCorrelation(*T126, *I, 0, 0), 1.0);
  // Window (1, 2): mean 1.5 rounds to 2, d = (-1, 0); with e = (0, 1) nothing correlates.
  auto I2 = GreyOf(2, 1, [](int x, int) { return 1 + x; });
  EXPECT_EQ(TemplateCorrelation(*T126, *I2, 0, 0), 0.0);
}

TEST(TemplateCorrelation, WindowOffsetsSelectTheImagePixels) {
  auto T = GreyOf(3, 2, [](int x, int y) { return x * 30 + y * 100; });
  auto Image = GreyOf(10, 6, [](int x, int y) { return (x * 17 + y * 5) % 256; });
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Image->ScanLine(3 + y)[5 + x] = uint8_t(x * 30 + y * 100);
  EXPECT_DOUBLE_EQ(TemplateCorrelation(*T, *Image, 5, 3), 1.0);
  EXPECT_LT(TemplateCorrelation(*T, *Image, 4, 3), 1.0);
}

// The prepared form gives the same bits as the reference on many windows of random and of
// structured content, for template widths on both sides of the vector width.
TEST(FastTemplateCorrelation, IdenticalToTheReferenceBitForBit) {
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int> Byte(0, 255);
  auto Image = GreyOf(120, 40, [&](int x, int y) {
    if (y % 7 == 0) return 255;                      // flat rows
    if ((x / 9) % 3 == 0) return (x * 3 + y) % 2 ? 0 : 255;  // bi-level stripes
    return Byte(Rng);
  });
  const int Sizes[][2] = {{1, 1}, {2, 1}, {7, 5}, {16, 3}, {17, 21}, {18, 22}, {33, 9}};
  int64_t Compared = 0;
  for (const auto& S : Sizes) {
    for (int Kind = 0; Kind < 3; ++Kind) {
      auto T = GreyOf(S[0], S[1], [&](int x, int y) {
        if (Kind == 0) return Byte(Rng);
        if (Kind == 1) return 200;  // uniform template
        return ((x + y) % 3 == 0) ? 0 : 255;
      });
      const TCorrelationTemplate Prepared(*T);
      const TCorrelationImage Rows(*Image, 2, 37, Prepared.Stride() - Prepared.Width());
      for (int y = 2; y + S[1] - 1 <= 37; y += 3)
        for (int x = 0; x + S[0] <= 120; ++x) {
          const double A = TemplateCorrelation(*T, *Image, x, y);
          const double B = FastTemplateCorrelation(Prepared, Rows, x, y);
          ASSERT_EQ(std::memcmp(&A, &B, sizeof A), 0) << S[0] << "x" << S[1] << " at " << x << "," << y;
          ++Compared;
        }
    }
  }
  EXPECT_GT(Compared, 10000);
}

TEST(FastTemplateCorrelation, RefusesRowsOutsideTheImage) {
  auto Image = Grey(10, 5);
  EXPECT_THROW(TCorrelationImage(*Image, -1, 3, 0), rtl::ERangeError);
  EXPECT_THROW(TCorrelationImage(*Image, 0, 5, 0), rtl::ERangeError);
}

}  // namespace
