#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include "tone/filter_paths.h"
#include "tone/messages.h"
#include "image/pattern_images.h"
#include "tone_fixtures.h"

namespace {

std::unique_ptr<TDIB> RandomGray(int32_t W, int32_t H, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 300, 300);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = uint8_t(Gen() % 256);
  return D;
}

TKernel Kernel(int32_t W, int32_t H, std::initializer_list<double> ByRows) {
  TKernel K;
  CreateKernel(K, W, H, 0);
  auto It = ByRows.begin();
  for (int32_t j = 0; j < H; ++j)
    for (int32_t i = 0; i < W; ++i) K.Values[size_t(i)][size_t(j)] = *It++;
  return K;
}

// The convolution as written plainly: a double sum per pixel, the kernel's columns outer and
// rows inner, the nearest edge pixel outside the image, read from an untouched copy.
std::vector<uint8_t> PlainConvolution(const TDIB& D, const TKernel& K, double Divisor, double Bias, bool UseAbs) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<uint8_t> Out;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      double Sum = 0;
      for (int32_t i = 0; i < K.Width; ++i)
        for (int32_t j = 0; j < K.Height; ++j) {
          const int32_t sx = std::clamp(x + i - K.Width / 2, 0, W - 1), sy = std::clamp(y + j - K.Height / 2, 0, H - 1);
          Sum += D.ScanLine(sy)[sx] * K.Values[size_t(i)][size_t(j)];
        }
      int64_t v = rtl::Round(Sum / Divisor + Bias);
      if (UseAbs) v = std::abs(v);
      Out.push_back(uint8_t(std::clamp<int64_t>(v, 0, 255)));
    }
  return Out;
}

// The Gaussian blur as written plainly: the tap table, then each row and each gathered column
// blurred with a single-precision sum of exact products.
std::vector<float> PlainGaussTaps(int32_t Sigma, int32_t& r) {
  std::vector<float> w(201);
  for (int32_t i = -100; i <= 100; ++i) {
    const long double t = static_cast<long double>(i) / Sigma;
    w[size_t(i + 100)] = float(std::exp(-t * t / 2));
  }
  double S = 0;
  for (float v : w) S += v;
  for (float& v : w) v = float(static_cast<long double>(v) / S);
  r = 100;
  double A = 0;
  while (A < 1.0 / 510 && r > 1) A += 2 * double(w[size_t(100 + r--)]);
  double T = 0;
  for (int32_t i = -r; i <= r; ++i) T += w[size_t(i + 100)];
  for (int32_t i = -r; i <= r; ++i) w[size_t(i + 100)] = float(static_cast<long double>(w[size_t(i + 100)]) / T);
  return w;
}

void PlainBlurLine(std::vector<uint8_t>& V, const std::vector<float>& w, int32_t r) {
  const int32_t n = int32_t(V.size());
  std::vector<uint8_t> Out(V.size());
  for (int32_t x = 0; x < n; ++x) {
    float Sum = 0;
    for (int32_t i = -r; i <= r; ++i)
      Sum = float(double(Sum) + double(V[size_t(std::clamp(x - i, 0, n - 1))]) * double(w[size_t(i + 100)]));
    Out[size_t(x)] = Sum < 0 ? 0 : Sum > 255 ? 255 : uint8_t(std::trunc(Sum));
  }
  V = Out;
}

// Grey or colour; the channels of a colour image are blurred apart.
std::vector<uint8_t> PlainGaussianBlur(const TDIB& D, int32_t Sigma) {
  int32_t r = 0;
  const auto w = PlainGaussTaps(Sigma, r);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height()), K = D.PixelFormat() == pf24bit ? 3 : 1;
  std::vector<std::vector<uint8_t>> Rows;
  for (int32_t y = 0; y < H; ++y) {
    Rows.emplace_back(D.ScanLine(y), D.ScanLine(y) + K * W);
    for (int32_t c = 0; c < K; ++c) {
      std::vector<uint8_t> Line;
      for (int32_t x = 0; x < W; ++x) Line.push_back(Rows.back()[size_t(K * x + c)]);
      PlainBlurLine(Line, w, r);
      for (int32_t x = 0; x < W; ++x) Rows.back()[size_t(K * x + c)] = Line[size_t(x)];
    }
  }
  for (int32_t x = 0; x < K * W; ++x) {
    std::vector<uint8_t> Column;
    for (int32_t y = 0; y < H; ++y) Column.push_back(Rows[size_t(y)][size_t(x)]);
    PlainBlurLine(Column, w, r);
    for (int32_t y = 0; y < H; ++y) Rows[size_t(y)][size_t(x)] = Column[size_t(y)];
  }
  std::vector<uint8_t> Out;
  for (const auto& Row : Rows) Out.insert(Out.end(), Row.begin(), Row.end());
  return Out;
}

}  // namespace

// ---- Convolution -------------------------------------------------------------------------------

TEST(Convolve, CorrelatesWithTheKernelAndRepeatsEdgePixels) {
  // One coefficient at column 0, row 0 of a 3 x 3 kernel reads the pixel up and to the left.
  auto D = Gray8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  D->Convolve(Kernel(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 0, false);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{1, 1, 2, 3, 1, 1, 2, 3, 5, 5, 6, 7}));
  // An even kernel reaches one pixel back and none forward.
  D = Gray8({{1, 2, 3}, {4, 5, 6}});
  D->Convolve(Kernel(2, 1, {0, 1}), 1, 0, false);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  D->Convolve(Kernel(2, 2, {1, 0, 0, 0}), 1, 0, false);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{1, 1, 2, 1, 1, 2}));
}

TEST(Convolve, RoundsHalvesToEvenAndLimitsOrTakesTheAbsoluteValue) {
  auto D = Gray8({{5, 7, 40, 200}});
  D->Convolve(Kernel(1, 1, {1}), 2, 0, false);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{2, 4, 20, 100}));
  D = Gray8({{40, 200, 0}});
  D->Convolve(Kernel(1, 1, {-1}), 1, 0, true);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{40, 200, 0}));
  D->Convolve(Kernel(1, 1, {-1}), 1, 0, false);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 0, 0}));
  D = Gray8({{100, 200}});
  D->Convolve(Kernel(1, 1, {2}), 1, 10.5, false);  // 210.5 -> 210, 410.5 -> 255
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{210, 255}));
}

TEST(Convolve, MatchesThePlainConvolutionOnRandomImages) {
  std::mt19937 Gen(7);
  std::uniform_real_distribution<double> Coefficient(-3, 3);
  for (int Round = 0; Round < 40; ++Round) {
    const int32_t kw = 1 + int32_t(Gen() % 7), kh = 1 + int32_t(Gen() % 7);
    const int32_t W = 1 + int32_t(Gen() % 23), H = 1 + int32_t(Gen() % 11);
    TKernel K;
    CreateKernel(K, kw, kh, 0);
    const bool Whole = Round % 2 == 0;  // whole coefficients take the integer sums
    for (auto& Column : K.Values)
      for (double& v : Column) v = Whole ? std::round(Coefficient(Gen) * 3) : Coefficient(Gen);
    const double Divisor = Whole ? double(1 + Gen() % 9) : 0.5 + Coefficient(Gen) * 2;
    const double Bias = double(Gen() % 256) - 64;
    const bool UseAbs = Gen() % 2 == 0;
    auto D = RandomGray(W, H, uint32_t(Round));
    const auto Expected = PlainConvolution(*D, K, Divisor, Bias, UseAbs);
    D->Convolve(K, Divisor, Bias, UseAbs);
    EXPECT_EQ(UsedBytes(*D), Expected) << "round " << Round << ": " << kw << " x " << kh << " on " << W << " x " << H;
  }
}

// Every kernel the convolution may dispatch to gives the plain convolution, whatever this
// machine runs by default: widths about the vector widths, whole coefficients, fractions,
// exact halves (ties to even), tenths whose sums fall next to halves where the rounding of each
// step decides, divisors that are powers of two and that are not, a bias, absolute values.
TEST(Convolve, EveryKernelGivesThePlainConvolution) {
  std::mt19937 Gen(29);
  std::uniform_real_distribution<double> Coefficient(-3, 3);
  struct Kind {
    double Scale;  // coefficients: whole multiples of Scale when Whole, else fractions
    bool Whole;
    double Divisor, Bias;
  };
  const Kind Kinds[] = {{1, true, 1, 0},     {1, true, 9, 0.5},     {70000, true, 4096, 3},
                        {1, false, 0.75, 7}, {0.5, true, 1, 0.5},   {1, false, 16, -20},
                        {1, true, -2, 100},  {1, false, 1e-3, 0},  {0.1, true, 1, 0},
                        {0.1, true, 0.7, 0.5}};
  for (TFilterPath Path : {TFilterPath::Widest, TFilterPath::Avx2, TFilterPath::Plain})
    for (const Kind& Kd : Kinds)
      for (int32_t W : {1, 7, 16, 17, 33, 64, 65, 100}) {
        const int32_t kw = 1 + int32_t(Gen() % 7), kh = 1 + int32_t(Gen() % 7), H = 1 + int32_t(Gen() % 9);
        TKernel K;
        CreateKernel(K, kw, kh, 0);
        for (auto& Column : K.Values)
          for (double& v : Column) v = Kd.Whole ? std::round(Coefficient(Gen)) * Kd.Scale : Coefficient(Gen);
        const bool UseAbs = Gen() % 2 == 0;
        auto D = RandomGray(W, H, Gen());
        const auto Expected = PlainConvolution(*D, K, Kd.Divisor, Kd.Bias, UseAbs);
        ConvolveOn(*D, K, Kd.Divisor, Kd.Bias, UseAbs, Path);
        ASSERT_EQ(UsedBytes(*D), Expected) << int(Path) << ": " << kw << " x " << kh << " on " << W << " x " << H
                                           << " divisor " << Kd.Divisor;
      }
}

TEST(Convolve, RefusesBadInputBeforeAnyChange) {
  auto C = Rgb24({{{1, 2, 3}}});
  ExpectMessage([&] { C->Convolve(Kernel(1, 1, {1}), 1, 0, false); }, "This operation requires 8 bit per pixel bitmap !");
  auto D = Gray8({{0, 0, 255}, {0, 0, 0}});
  const auto Before = UsedBytes(*D);
  TKernel Empty;
  ExpectMessage([&] { D->Convolve(Empty, 1, 0, false); }, "Invalid kernel size !");
  TKernel Ragged = Kernel(2, 2, {1, 1, 1, 1});
  Ragged.Values[1].pop_back();
  ExpectMessage([&] { D->Convolve(Ragged, 1, 0, false); }, "Invalid kernel size !");
  // Divisor 0 fails at the first pixel: 0 / 0 is invalid, anything else divides by zero.
  EXPECT_THROW(D->Convolve(Kernel(1, 1, {1}), 0, 0, false), rtl::EInvalidOp);
  EXPECT_THROW(D->Convolve(Kernel(1, 1, {1}), 0, 1, false), rtl::EInvalidOp);
  EXPECT_THROW(D->Convolve(Kernel(3, 1, {1, 1, 1}), 0, 0, false), rtl::EInvalidOp);
  auto Bright = Gray8({{9, 0, 255}, {0, 0, 0}});
  EXPECT_THROW(Bright->Convolve(Kernel(1, 1, {1}), 0, 0, false), rtl::EZeroDivide);
  EXPECT_EQ(UsedBytes(*Bright), (std::vector<uint8_t>{9, 0, 255, 0, 0, 0}));
  // Sums too large for the rounding, or for a double, anywhere in the image.
  EXPECT_THROW(D->Convolve(Kernel(1, 1, {1e30}), 1, 0, false), rtl::EInvalidOp);
  EXPECT_THROW(D->Convolve(Kernel(2, 1, {1e308, 1e308}), 1, 0, false), rtl::EOverflow);
  EXPECT_EQ(UsedBytes(*D), Before);
}

TEST(Convolve, RestoresTheCallersRoundingMode) {
  std::fesetround(FE_UPWARD);
  auto D = Gray8({{5, 7}});
  D->Convolve(Kernel(1, 1, {1}), 2, 0, false);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{2, 4}));
}

TEST(Demean, KeepsUniformImagesAndLiftsAPeak) {
  auto D = Gray8({{80, 80, 80}, {80, 80, 80}});
  D->Demean(5, 5);
  EXPECT_EQ(UsedBytes(*D), std::vector<uint8_t>(6, 80));
  D = Gray8({{10, 10, 10}, {10, 20, 10}, {10, 10, 10}});
  D->Demean(3, 3);
  EXPECT_EQ(D->ScanLine(1)[1], 100);  // 9 x 20 - 8 x 10
  EXPECT_EQ(D->ScanLine(0)[0], 0);    // 9 x 10 - 7 x 10 - 20 = 0
}

// ---- Box mean, high-pass and sharpening --------------------------------------------------------

TEST(MeanFilter, AveragesSevenBySevenWindowsForSizeFive) {
  auto D = std::make_unique<TDIB>();
  D->New(15, 15, pf8bit, 300, 300);
  D->ScanLine(7)[7] = 245;  // 49 x 5
  D->MeanFilter(5, 5);
  EXPECT_EQ(D->ScanLine(7)[7], 5);
  EXPECT_EQ(D->ScanLine(4)[10], 5);  // the peak in the window's corner
  EXPECT_EQ(D->ScanLine(7)[11], 0);
  // 24-bit images by channel; other formats stay as they are.
  auto C = MadeImage(3, 3, pf24bit, [](int32_t x, int32_t y) { return x == 1 && y == 1 ? Rgb(90, 9, 0) : Rgb(0, 0, 0); });
  C->MeanFilter(1, 1);
  EXPECT_EQ(C->GetPixelRGB(1, 1).rgbRed, 10);
  EXPECT_EQ(C->GetPixelRGB(1, 1).rgbGreen, 1);
  EXPECT_EQ(C->GetPixelRGB(0, 0).rgbRed, 22);  // clipped 2 x 2 window: Round(22.5)
  auto Mono = fixtures::PatternImage(9, 4, pf1bit);
  const auto Before = UsedBytes(*Mono);
  Mono->MeanFilter(3, 3);
  Mono->HighPass(3, 3, 127);
  EXPECT_EQ(UsedBytes(*Mono), Before);
}

TEST(HighPass, TakesTheLocalMeanOff) {
  auto D = Gray8({{60, 60, 60}, {60, 60, 60}});
  D->HighPass(3, 3, 127);
  EXPECT_EQ(UsedBytes(*D), std::vector<uint8_t>(6, 127));
  D = Gray8({{60, 60, 60}, {60, 60, 60}});
  D->Sharpen(3, 3);  // p + (127 - 127) div 2
  EXPECT_EQ(UsedBytes(*D), std::vector<uint8_t>(6, 60));
  D = Gray8({{0, 0, 0, 0}, {0, 90, 0, 0}, {0, 0, 0, 0}});
  D->HighPass(1, 1, 127);  // 3 x 3 means: 10 beside the peak
  EXPECT_EQ(D->ScanLine(1)[1], 207);
  EXPECT_EQ(D->ScanLine(0)[2], 127 - 15);  // clipped 3 x 2 window holding the peak: 90 / 6
  EXPECT_EQ(D->ScanLine(0)[3], 127);
}

// ---- Gaussian blur -----------------------------------------------------------------------------

TEST(GaussianBlur, MatchesThePlainBlurOnRandomImages) {
  std::mt19937 Gen(3);
  for (int32_t Sigma : {1, 2, 3, -2, 7, 60}) {
    const int32_t W = 1 + int32_t(Gen() % 40), H = 1 + int32_t(Gen() % 30);
    auto D = RandomGray(W, H, uint32_t(Sigma + 100));
    const auto Expected = PlainGaussianBlur(*D, Sigma);
    D->GaussianBlur(Sigma);
    EXPECT_EQ(UsedBytes(*D), Expected) << "sigma " << Sigma << " on " << W << " x " << H;
  }
}

// Every kernel the blur may dispatch to gives the plain blur, whatever this machine runs by
// default: grey and colour, widths about the vector widths, heights below and above the reach,
// levels at both ends; sigma 20 has weights too small for the fused sums and takes the plain ones.
TEST(GaussianBlur, EveryKernelGivesThePlainBlur) {
  std::mt19937 Gen(17);
  for (TFilterPath Path : {TFilterPath::Widest, TFilterPath::Avx2, TFilterPath::Plain})
    for (int32_t Sigma : {1, 2, 3, 5, 20})
      for (int32_t W : {1, 6, 16, 21, 63, 65, 130})
        for (TPixelFormat F : {pf8bit, pf24bit}) {
          const int32_t H = 1 + int32_t(Gen() % 40);
          auto D = std::make_unique<TDIB>();
          D->New(W, H, F, 300, 300);
          for (int32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < D->UsedBytesPerLine(); ++x) {
              const uint32_t v = Gen() % 300;
              D->ScanLine(y)[x] = uint8_t(v < 256 ? v : v < 280 ? 255 : 0);
            }
          const auto Expected = PlainGaussianBlur(*D, Sigma);
          GaussianBlurOn(*D, Sigma, Path);
          ASSERT_EQ(UsedBytes(*D), Expected) << int(Path) << " sigma " << Sigma << " on " << W << " x " << H
                                             << " format " << F;
        }
}

TEST(GaussianBlur, BlursTheChannelsOfColourImagesApart) {
  auto Grey = RandomGray(13, 9, 5);
  auto Colour = std::make_unique<TDIB>();
  Colour->New(13, 9, pf24bit, 300, 300);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const uint8_t v = Grey->ScanLine(y)[x];
      Colour->SetPixelRGB(x, y, Rgb(v, uint8_t(255 - v), uint8_t(v / 2)));
    }
  Colour->GaussianBlur(2);
  const auto Expected = PlainGaussianBlur(*Grey, 2);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(Colour->GetPixelRGB(x, y).rgbRed, Expected[size_t(y * 13 + x)]);
}

TEST(GaussianBlur, ReachesTwoPixelsForSigmaOneAndFiveForTwo) {
  for (const auto& [Sigma, Reach] : std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 5}}) {
    auto D = std::make_unique<TDIB>();
    D->New(21, 3, pf8bit, 300, 300);
    for (int32_t y = 0; y < 3; ++y) D->ScanLine(y)[10] = 255;
    D->GaussianBlur(Sigma);
    EXPECT_GT(D->ScanLine(1)[10 + Reach], 0) << Sigma;
    EXPECT_EQ(D->ScanLine(1)[10 + Reach + 1], 0) << Sigma;
    EXPECT_EQ(D->ScanLine(1)[10 - Reach - 1], 0) << Sigma;
  }
}

TEST(GaussianBlur, UniformImagesKeepTheirLevelOrLoseOne) {
  for (int Level = 0; Level < 256; Level += 17) {
    auto D = Gray8({{Level, Level, Level}, {Level, Level, Level}});
    D->GaussianBlur(1);
    for (uint8_t v : UsedBytes(*D)) {
      EXPECT_LE(v, Level);
      EXPECT_GE(v + 1, Level);
    }
  }
}

TEST(GaussianBlur, LeavesOtherFormatsAlone) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf32bit}) {
    auto D = fixtures::PatternImage(7, 5, F);
    const auto Before = UsedBytes(*D);
    D->GaussianBlur(2);
    D->GaussianHighPass(2, 127);
    EXPECT_EQ(UsedBytes(*D), Before);
  }
}

TEST(GaussianBlur, RadiusZeroIsRefused) {
  // Mended: the tap table divided by zero.
  auto D = Gray8({{1, 2}, {3, 4}});
  ExpectMessage([&] { D->GaussianBlur(0); }, msgZeroRadius);
  ExpectMessage([&] { D->GaussianHighPass(0, 127); }, msgZeroRadius);
  ExpectMessage([&] { D->GaussianSharpen(0); }, msgZeroRadius);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(GaussianBlur, HighPassAndSharpenCombineWithTheBlur) {
  auto D = RandomGray(9, 7, 11);
  const auto Original = UsedBytes(*D);
  const auto Blurred = PlainGaussianBlur(*D, 1);
  auto H = D->Duplicate();
  H->GaussianHighPass(1, 127);
  auto S = D->Duplicate();
  S->GaussianSharpen(1);
  const auto High = UsedBytes(*H), Sharp = UsedBytes(*S);
  for (size_t i = 0; i < Original.size(); ++i) {
    const int h = std::clamp(Original[i] + 127 - Blurred[i], 0, 255);
    ASSERT_EQ(High[i], h);
    ASSERT_EQ(Sharp[i], std::clamp(Original[i] + (h - 127) / 2, 0, 255));
  }
}
