// Box mean, high-pass and sharpening filters, the separable Gaussian blur and the convolution
// of 8-bit images with a kernel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/messages.h"

// ---- Box mean, high-pass and sharpening --------------------------------------------------------

void FilterOps::MeanFilter(int32_t HSize, int32_t VSize) {
  if (self().PixelFormat() == pf8bit)
    MeanFilter8Bit(HSize, VSize);
  else if (self().PixelFormat() == pf24bit)
    MeanFilter24Bit(HSize, VSize);
}

void FilterOps::MeanFilter8Bit(int32_t HSize, int32_t VSize) {
  self().Duplicate()->CalcMeanArea8Bit(self(), HSize, VSize);
}

void FilterOps::MeanFilter24Bit(int32_t HSize, int32_t VSize) {
  self().Duplicate()->CalcMeanArea24Bit(self(), HSize, VSize);
}

void FilterOps::HighPass(int32_t HSize, int32_t VSize, int32_t Normalizer) {
  if (self().PixelFormat() == pf8bit) HighPass8Bit(HSize, VSize, Normalizer);
}

void FilterOps::HighPass8Bit(int32_t HSize, int32_t VSize, int32_t Normalizer) {
  const auto Means = self().Duplicate();
  CalcMeanArea8Bit(*Means, HSize, VSize);
  AddSub(*Means, Normalizer);
}

void FilterOps::Sharpen(int32_t HSize, int32_t VSize) {
  const auto HighPassed = self().Duplicate();
  HighPassed->HighPass(HSize, VSize, 127);
  AddAvg(*HighPassed, -127);
}

// ---- Gaussian blur -----------------------------------------------------------------------------

namespace {

// Single-precision weights of the offsets -Radius .. Radius, summing to 1.
struct TGaussTaps {
  int32_t Radius = 0;
  std::array<float, 201> Weights{};  // offsets -100 .. 100
  float operator[](int32_t Offset) const { return Weights[size_t(Offset + 100)]; }
  float& operator[](int32_t Offset) { return Weights[size_t(Offset + 100)]; }
};

// The taps of standard deviation Sigma, cut where the mass left out on both sides first
// reaches half a grey level of 255.
TGaussTaps GaussTaps(int32_t Sigma) {
  if (Sigma == 0) throw EHalvenmoricException(msgZeroRadius);
  TGaussTaps W;
  for (int32_t i = -100; i <= 100; ++i) {
    const long double t = static_cast<long double>(i) / Sigma;
    W[i] = float(std::exp(-t * t / 2));
  }
  double S = 0;
  for (int32_t i = -100; i <= 100; ++i) S += W[i];
  for (int32_t i = -100; i <= 100; ++i) W[i] = float(static_cast<long double>(W[i]) / S);
  const double Limit = 1.0 / (2 * 255);
  int32_t r = 100;
  double Cut = 0;
  while (Cut < Limit && r > 1) {
    Cut += 2 * double(W[r]);
    --r;
  }
  double T = 0;
  for (int32_t i = -r; i <= r; ++i) T += W[i];
  for (int32_t i = -r; i <= r; ++i) W[i] = float(static_cast<long double>(W[i]) / T);
  W.Radius = r;
  return W;
}

// Acc[j] := Acc[j] + Src[j] x Weight, rounded to single precision once: the product of a byte
// and a single is exact in double, so each step rounds as a single-precision sum of exact
// products does, whatever the vector width. The sums are kept in doubles that hold singles, and
// the bytes as doubles, so a step converts only once.
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddGaussTap(double* __restrict Acc,
                                                                    const double* __restrict Src, size_t N,
                                                                    double Weight) {
  for (size_t j = 0; j < N; ++j) Acc[j] = double(float(Acc[j] + Src[j] * Weight));
}

// Negative sums give 0, those above 255 give 255, the rest are truncated.
__attribute__((target_clones("avx2", "default"))) void StoreTruncated(uint8_t* __restrict Out,
                                                                       const double* __restrict Sum, size_t N) {
  for (size_t j = 0; j < N; ++j) Out[j] = uint8_t(int32_t(std::min(std::max(Sum[j], 0.0), 255.0)));
}

// Blurs each row of Stride-byte pixels along the row; the channels of a pixel are blurred apart.
void BlurRows(TDIB& D, const TGaussTaps& W, int32_t Stride) {
  const int32_t n = int32_t(D.Width()), r = W.Radius;
  const size_t N = size_t(n) * Stride;
  std::vector<double> Padded(size_t(n + 2 * r) * Stride), Acc(N);
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    uint8_t* Row = D.ScanLine(y);
    // Values beyond the ends repeat the end pixel.
    std::copy(Row, Row + N, Padded.begin() + ptrdiff_t(r) * Stride);
    for (int32_t k = 0; k < r; ++k)
      for (int32_t c = 0; c < Stride; ++c) {
        Padded[size_t(k) * Stride + c] = Row[c];
        Padded[(size_t(r) + N / Stride + size_t(k)) * Stride + c] = Row[N - size_t(Stride) + c];
      }
    std::fill(Acc.begin(), Acc.end(), 0.0);
    for (int32_t i = -r; i <= r; ++i) AddGaussTap(Acc.data(), Padded.data() + size_t(r - i) * Stride, N, W[i]);
    StoreTruncated(Row, Acc.data(), N);
  }
}

// Blurs every column; all columns of a row are summed together, each in its own tap order, so
// a ring of the rows still needed stands in for gathering the columns.
void BlurColumns(TDIB& D, const TGaussTaps& W, int32_t Stride) {
  const int32_t H = int32_t(D.Height()), r = W.Radius;
  const size_t N = size_t(D.Width()) * Stride;
  const int32_t Slots = 2 * r + 1;
  std::vector<double> Ring(size_t(Slots) * N), Acc(N);
  auto Slot = [&](int32_t Row) { return Ring.data() + size_t(Row % Slots) * N; };
  int32_t Loaded = -1;  // rows 0 .. Loaded are in the ring, unchanged
  for (int32_t y = 0; y < H; ++y) {
    for (; Loaded < std::min(y + r, H - 1); ++Loaded) {
      const uint8_t* Src = D.ScanLine(Loaded + 1);
      std::copy(Src, Src + N, Slot(Loaded + 1));
    }
    std::fill(Acc.begin(), Acc.end(), 0.0);
    for (int32_t i = -r; i <= r; ++i) AddGaussTap(Acc.data(), Slot(std::clamp(y - i, 0, H - 1)), N, W[i]);
    StoreTruncated(D.ScanLine(y), Acc.data(), N);
  }
}

}  // namespace

void FilterOps::GaussianBlur(int32_t Radius) {
  const TGaussTaps Taps = GaussTaps(Radius);
  TDIB& D = self();
  if (D.Empty() || (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit)) return;
  const int32_t Stride = D.PixelFormat() == pf8bit ? 1 : 3;
  BlurRows(D, Taps, Stride);
  BlurColumns(D, Taps, Stride);
}

void FilterOps::GaussianHighPass(int32_t Radius, int32_t Normalizer) {
  if (Radius == 0) throw EHalvenmoricException(msgZeroRadius);
  if (self().PixelFormat() != pf8bit && self().PixelFormat() != pf24bit) return;
  const auto Blurred = self().Duplicate();
  Blurred->GaussianBlur(Radius);
  AddSub(*Blurred, Normalizer);
}

void FilterOps::GaussianSharpen(int32_t Radius) {
  const auto HighPassed = self().Duplicate();
  HighPassed->GaussianHighPass(Radius, 127);
  AddAvg(*HighPassed, -127);
}

// ---- Convolution -------------------------------------------------------------------------------

namespace {

// clang cannot clone function templates: there they are built for the default target alone.
#if defined(__clang__)
#define HALVE13B_TEMPLATE_CLONES
#else
#define HALVE13B_TEMPLATE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// Sum[x] += S[t][x] x K[t] for the Count (1 to 4) taps t in turn: the order of a plain sum per
// pixel, with the sums read and written once for several taps.
template <class Acc>
HALVE13B_TEMPLATE_CLONES void AddKernelTaps(Acc* __restrict Sum,
                                                                      const Acc* const* Src, const Acc* K,
                                                                      int Count, size_t N) {
  const Acc *__restrict S0 = Src[0], *__restrict S1 = Src[Count > 1 ? 1 : 0];
  const Acc *__restrict S2 = Src[Count > 2 ? 2 : 0], *__restrict S3 = Src[Count > 3 ? 3 : 0];
  const Acc K0 = K[0], K1 = K[1], K2 = K[2], K3 = K[3];
  switch (Count) {
    case 4:
      for (size_t x = 0; x < N; ++x) Sum[x] = Sum[x] + S0[x] * K0 + S1[x] * K1 + S2[x] * K2 + S3[x] * K3;
      break;
    case 3:
      for (size_t x = 0; x < N; ++x) Sum[x] = Sum[x] + S0[x] * K0 + S1[x] * K1 + S2[x] * K2;
      break;
    case 2:
      for (size_t x = 0; x < N; ++x) Sum[x] = Sum[x] + S0[x] * K0 + S1[x] * K1;
      break;
    default:
      for (size_t x = 0; x < N; ++x) Sum[x] = Sum[x] + S0[x] * K0;
  }
}

// Round(Sum / Divisor + Bias), absolute with UseAbs, limited to 0..255. The value is limited to
// -1 .. 256 before rounding, which changes no result once the sums are known to be finite.
// Dividing by a power of two is multiplying by its exact reciprocal (the same real number,
// rounded once), and much quicker.
template <class Acc>
HALVE13B_TEMPLATE_CLONES void StoreConvolved(uint8_t* __restrict Out,
                                                                       const Acc* __restrict Sum, size_t N,
                                                                       double Divisor, double Bias,
                                                                       bool UseAbs) {
  int Exponent = 0;
  const bool PowerOfTwo = std::fabs(std::frexp(Divisor, &Exponent)) == 0.5 && std::abs(Exponent) < 1000;
  const double Reciprocal = 1 / Divisor;
  auto Store = [&](size_t x, double q) {
    if (UseAbs) q = std::fabs(q);
    q = std::min(std::max(q, -1.0), 256.0);
    Out[x] = uint8_t(std::clamp(int32_t(std::nearbyint(q)), 0, 255));
  };
  if (PowerOfTwo)
    for (size_t x = 0; x < N; ++x) Store(x, double(Sum[x]) * Reciprocal + Bias);
  else
    for (size_t x = 0; x < N; ++x) Store(x, double(Sum[x]) / Divisor + Bias);
}

// Kh source rows, each padded with hw copies of its end pixels, for the output row in turn;
// held in the type the sums are made in, so each pixel is converted once.
template <class T>
class TRowRing {
public:
  TRowRing(const TDIB& D, int32_t kw, int32_t kh)
      : FImage(D), Fhw(kw / 2), FWidth(int32_t(D.Width())), FLength(size_t(FWidth) + size_t(kw - 1)) {
    FStore.resize(size_t(kh) * FLength);
    for (int32_t j = 0; j < kh; ++j) FRows.push_back(FStore.data() + size_t(j) * FLength);
  }
  const T* Row(int32_t j) const { return FRows[size_t(j)]; }
  // Slot j holds source row Y, the nearest row of the image where Y lies outside.
  void Load(int32_t j, int32_t Y) {
    const uint8_t* Src = FImage.ScanLine(std::clamp(Y, 0, int32_t(FImage.Height()) - 1));
    T* Dst = FRows[size_t(j)];
    std::fill(Dst, Dst + Fhw, T(Src[0]));
    std::copy(Src, Src + FWidth, Dst + Fhw);
    std::fill(Dst + Fhw + FWidth, Dst + FLength, T(Src[FWidth - 1]));
  }
  // Every row moves up a slot; the first comes last, to be loaded anew.
  void Advance() { std::rotate(FRows.begin(), FRows.begin() + 1, FRows.end()); }

private:
  const TDIB& FImage;
  int32_t Fhw, FWidth;
  size_t FLength;
  std::vector<T> FStore;
  std::vector<T*> FRows;
};

// The kernel's sums in integers when every coefficient is whole and no sum can leave 32 bits:
// they are the exact sums the double arithmetic gives, and four times quicker.
bool IntegralKernel(const TKernel& K) {
  double Total = 0;
  for (const auto& Column : K.Values)
    for (double v : Column) {
      if (!(std::fabs(v) <= 1e9) || v != std::trunc(v)) return false;
      Total += std::fabs(v);
    }
  return Total * 255 <= 2147483647.0;
}

// True when no sum can fail: finite coefficients, divisor and bias, and quotients far inside
// the 64-bit range that Round allows.
bool ConvolutionCannotFail(const TKernel& K, double Divisor, double Bias) {
  double Total = 0;
  for (const auto& Column : K.Values)
    for (double v : Column) Total += std::fabs(v);
  if (!std::isfinite(Total) || !std::isfinite(Divisor) || !std::isfinite(Bias) || Divisor == 0) return false;
  const double Bound = Total * 255 / std::fabs(Divisor) + std::fabs(Bias);
  return std::isfinite(Bound) && Bound < 4e18;
}

// Runs the ring over the image; Emit(y, Sums) takes each output row's sums in the order the
// kernel's columns (outer) and rows (inner) give.
template <class Acc, class Emit>
void ConvolveRows(TDIB& D, const TKernel& K, Emit&& Out) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t kw = K.Width, kh = K.Height, hh = kh / 2;
  TRowRing<Acc> Ring(D, kw, kh);
  for (int32_t j = 0; j < kh; ++j) Ring.Load(j, j - hh);
  std::vector<Acc> Sum(static_cast<size_t>(W));
  for (int32_t y = 0; y < H; ++y) {
    std::fill(Sum.begin(), Sum.end(), Acc(0));
    // The taps that are not 0, four at a time.
    const Acc* Src[4] = {};
    Acc Coef[4] = {};
    int Count = 0;
    for (int32_t i = 0; i < kw; ++i)
      for (int32_t j = 0; j < kh; ++j) {
        const double k = K.Values[size_t(i)][size_t(j)];
        if (k == 0) continue;
        Src[Count] = Ring.Row(j) + i;
        Coef[Count] = Acc(k);
        if (++Count == 4) {
          AddKernelTaps(Sum.data(), Src, Coef, Count, size_t(W));
          Count = 0;
        }
      }
    if (Count > 0) AddKernelTaps(Sum.data(), Src, Coef, Count, size_t(W));
    Out(y, Sum.data());
    if (y + 1 < H) {
      Ring.Advance();
      Ring.Load(kh - 1, y + 1 + kh - 1 - hh);
    }
  }
}

}  // namespace

void FilterOps::Convolve(const TKernel& Matrix, double Divisor, double Bias, bool UseAbs) {
  rtl::FpuScope Guard;
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  bool Shaped = Matrix.Width >= 1 && Matrix.Height >= 1 && Matrix.Values.size() == size_t(Matrix.Width);
  for (const auto& Column : Matrix.Values) Shaped = Shaped && Column.size() == size_t(Matrix.Height);
  if (!Shaped) throw EHalvenmoricException(msgInvalidKernelSize);

  const size_t W = D.Width();
  auto Write = [&](int32_t y, const auto* Sum) { StoreConvolved(D.ScanLine(y), Sum, W, Divisor, Bias, UseAbs); };
  if (IntegralKernel(Matrix) && ConvolutionCannotFail(Matrix, Divisor, Bias)) {
    ConvolveRows<int32_t>(D, Matrix, Write);
    return;
  }
  if (!ConvolutionCannotFail(Matrix, Divisor, Bias)) {
    // A dry run finds the pixel where the arithmetic fails before any pixel changes.
    ConvolveRows<double>(D, Matrix, [&](int32_t, const double* Sum) {
      for (size_t x = 0; x < W; ++x) {
        const double q = Sum[x] / Divisor + Bias;
        if (!std::isfinite(q)) {
          Guard.Check();
          throw rtl::EInvalidOp();
        }
        rtl::Round(q);
      }
    });
  }
  ConvolveRows<double>(D, Matrix, Write);
}

void FilterOps::Demean(int32_t, int32_t) {
  TKernel K;
  CreateKernel(K, 3, 3, 0);
  SetKernel3x3(K, -1, -1, -1, -1, 9, -1, -1, -1, -1);
  Convolve(K, 1.0, 0.0, false);
  FreeKernel(K);
}
