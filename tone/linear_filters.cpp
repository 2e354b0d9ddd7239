// Box mean, high-pass and sharpening filters, the separable Gaussian blur and the convolution
// of 8-bit images with a kernel.
#include <immintrin.h>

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
#include "tone/filter_paths.h"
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

// A blurred line: Out[j] is the single-precision sum over the taps t in turn of Src[t][j] x
// Weight[t], truncated; Acc is scratch of N doubles.
using TBlurLine = void (*)(const float* const* Src, const float* Weight, int32_t Taps, uint8_t* Out, size_t N,
                           double* Acc);

// Negative sums give 0, those above 255 give 255, the rest are truncated.
__attribute__((target_clones("avx2", "default"))) void StoreTruncated(uint8_t* __restrict Out,
                                                                       const double* __restrict Sum, size_t N) {
  for (size_t j = 0; j < N; ++j) Out[j] = uint8_t(int32_t(std::min(std::max(Sum[j], 0.0), 255.0)));
}

// Acc[j] := Acc[j] + Src[j] x Weight, rounded to single precision once: the product of a byte
// and a single is exact in double, so each step rounds as a single-precision sum of exact
// products does, whatever the vector width.
__attribute__((target_clones("avx2", "default"))) void AddGaussTap(double* __restrict Acc,
                                                                    const float* __restrict Src, size_t N,
                                                                    double Weight) {
  for (size_t j = 0; j < N; ++j) Acc[j] = double(float(Acc[j] + double(Src[j]) * Weight));
}

void BlurLinePlain(const float* const* Src, const float* Weight, int32_t Taps, uint8_t* Out, size_t N, double* Acc) {
  std::fill(Acc, Acc + N, 0.0);
  for (int32_t t = 0; t < Taps; ++t) AddGaussTap(Acc, Src[t], N, Weight[t]);
  StoreTruncated(Out, Acc, N);
}

// Truncated sums, never negative, limited to 255 into the bytes of Mask.
__attribute__((target("avx512f"))) inline void StoreTruncated512(uint8_t* Out, __m512 S, __mmask16 Mask) {
  _mm512_mask_cvtusepi32_storeu_epi8(Out, Mask, _mm512_maskz_cvttps_epi32(0xFFFF, S));
}

// The vector lines add each product with one fused multiply-add, rounded once to single
// precision. That is the plain line's result wherever the exact sum of a single and a product
// of a byte by a weight fits in a double, which GaussFused tells from the weights.
__attribute__((target("avx512f"))) void BlurLine512(const float* const* Src, const float* Weight, int32_t Taps,
                                                    uint8_t* Out, size_t N, double*) {
  size_t j = 0;
  for (; j + 64 <= N; j += 64) {
    __m512 S0 = _mm512_setzero_ps(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const float* P = Src[t] + j;
      const __m512 K = _mm512_set1_ps(Weight[t]);
      S0 = _mm512_fmadd_ps(_mm512_loadu_ps(P), K, S0);
      S1 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 16), K, S1);
      S2 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 32), K, S2);
      S3 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 48), K, S3);
    }
    StoreTruncated512(Out + j, S0, 0xFFFF);
    StoreTruncated512(Out + j + 16, S1, 0xFFFF);
    StoreTruncated512(Out + j + 32, S2, 0xFFFF);
    StoreTruncated512(Out + j + 48, S3, 0xFFFF);
  }
  for (; j < N; j += 16) {
    // Masked loads touch nothing past the line.
    const __mmask16 Mask = N - j >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (N - j)) - 1);
    __m512 S = _mm512_setzero_ps();
    for (int32_t t = 0; t < Taps; ++t)
      S = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(Mask, Src[t] + j), _mm512_set1_ps(Weight[t]), S);
    StoreTruncated512(Out + j, S, Mask);
  }
}

__attribute__((target("avx2,fma"))) void BlurLine256(const float* const* Src, const float* Weight, int32_t Taps,
                                                     uint8_t* Out, size_t N, double*) {
  size_t j = 0;
  for (; j + 32 <= N; j += 32) {
    __m256 S0 = _mm256_setzero_ps(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const float* P = Src[t] + j;
      const __m256 K = _mm256_set1_ps(Weight[t]);
      S0 = _mm256_fmadd_ps(_mm256_loadu_ps(P), K, S0);
      S1 = _mm256_fmadd_ps(_mm256_loadu_ps(P + 8), K, S1);
      S2 = _mm256_fmadd_ps(_mm256_loadu_ps(P + 16), K, S2);
      S3 = _mm256_fmadd_ps(_mm256_loadu_ps(P + 24), K, S3);
    }
    // Saturating packs limit to 0 .. 255; they interleave the halves, which the permute undoes.
    const __m256i A = _mm256_packs_epi32(_mm256_cvttps_epi32(S0), _mm256_cvttps_epi32(S1));
    const __m256i B = _mm256_packs_epi32(_mm256_cvttps_epi32(S2), _mm256_cvttps_epi32(S3));
    const __m256i Bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(A, B), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + j), Bytes);
  }
  for (; j < N; ++j) {
    float S = 0;
    for (int32_t t = 0; t < Taps; ++t) S = std::fma(Src[t][j], Weight[t], S);
    Out[j] = uint8_t(std::clamp(int32_t(S), 0, 255));
  }
}

// Whether every step of a line adds exactly in double. Sums and products are 0 or at least
// the least weight; sums stay below 256 and products below 255 times the greatest weight. With
// the least weight at 2^-12 or more and none above 1, the leading bits of a sum of 24 bits and
// a product of 32 lie at most 20 places apart (the product lower) or 28 (the sum lower), so
// their exact sum spans at most 53 bits.
bool GaussFused(const float* Weight, int32_t Taps) {
  const auto [Least, Most] = std::minmax_element(Weight, Weight + Taps);
  return *Least >= 0x1p-12f && *Most <= 1.0f;
}

TBlurLine BlurLineOn(TFilterPath Path, const float* Weight, int32_t Taps) {
  if (!GaussFused(Weight, Taps)) return BlurLinePlain;
  switch (Path) {
    case TFilterPath::Widest:
      if (__builtin_cpu_supports("avx512f")) return BlurLine512;
      [[fallthrough]];
    case TFilterPath::Avx2:
      if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return BlurLine256;
      [[fallthrough]];
    case TFilterPath::Plain: break;
  }
  return BlurLinePlain;
}

// Bytes as singles, each exact.
__attribute__((target_clones("avx2", "default"))) void Widen(const uint8_t* __restrict Src, float* __restrict Dst,
                                                              size_t N) {
  for (size_t j = 0; j < N; ++j) Dst[j] = float(Src[j]);
}

// The blur of each row of Stride-byte pixels along the row, in place; the channels of a pixel
// are blurred apart. The weights are those of the offsets -r .. r in turn.
void BlurRows(TDIB& D, TBlurLine Line, const std::vector<float>& Weight, int32_t Stride) {
  const int32_t Taps = int32_t(Weight.size()), r = Taps / 2;
  const size_t N = size_t(D.Width()) * size_t(Stride), Pad = size_t(r) * size_t(Stride);
  std::vector<float> Padded(N + 2 * Pad);
  std::vector<double> Acc(N);
  std::vector<const float*> Src(static_cast<size_t>(Taps));
  // Offset i reads the value i pixels to the left.
  for (int32_t t = 0; t < Taps; ++t) Src[size_t(t)] = Padded.data() + size_t(Taps - 1 - t) * size_t(Stride);
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    uint8_t* Row = D.ScanLine(y);
    // Values beyond the ends repeat the end pixel.
    Widen(Row, Padded.data() + Pad, N);
    for (size_t k = 0; k < Pad; ++k) {
      Padded[k] = Padded[Pad + k % size_t(Stride)];
      Padded[Pad + N + k] = Padded[Pad + N - size_t(Stride) + k % size_t(Stride)];
    }
    Line(Src.data(), Weight.data(), Taps, Row, N, Acc.data());
  }
}

// Blurs every column; all columns of a row are summed together, each in its own tap order, so
// a ring of the rows still needed stands in for gathering the columns.
void BlurColumns(TDIB& D, TBlurLine Line, const std::vector<float>& Weight, int32_t Stride) {
  const int32_t H = int32_t(D.Height()), Taps = int32_t(Weight.size()), r = Taps / 2;
  const size_t N = size_t(D.Width()) * size_t(Stride);
  std::vector<float> Ring(size_t(Taps) * N);
  std::vector<double> Acc(N);
  std::vector<const float*> Src(static_cast<size_t>(Taps));
  auto Slot = [&](int32_t Row) { return Ring.data() + size_t(Row % Taps) * N; };
  int32_t Loaded = -1;  // rows 0 .. Loaded are in the ring, unchanged
  for (int32_t y = 0; y < H; ++y) {
    for (; Loaded < std::min(y + r, H - 1); ++Loaded) Widen(D.ScanLine(Loaded + 1), Slot(Loaded + 1), N);
    for (int32_t t = 0; t < Taps; ++t) Src[size_t(t)] = Slot(std::clamp(y + r - t, 0, H - 1));
    Line(Src.data(), Weight.data(), Taps, D.ScanLine(y), N, Acc.data());
  }
}

}  // namespace

void GaussianBlurOn(TDIB& D, int32_t Radius, TFilterPath Path) {
  const TGaussTaps Taps = GaussTaps(Radius);
  if (D.Empty() || (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit)) return;
  const int32_t Stride = D.PixelFormat() == pf8bit ? 1 : 3;
  std::vector<float> Weight;
  for (int32_t i = -Taps.Radius; i <= Taps.Radius; ++i) Weight.push_back(Taps[i]);
  const TBlurLine Line = BlurLineOn(Path, Weight.data(), int32_t(Weight.size()));
  BlurRows(D, Line, Weight, Stride);
  BlurColumns(D, Line, Weight, Stride);
}

void FilterOps::GaussianBlur(int32_t Radius) { GaussianBlurOn(self(), Radius, TFilterPath::Widest); }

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

// Sum[x] += S[t][x] x K[t] for the Count (1 to 4) taps t in turn: the order of a plain sum per
// pixel, with the sums read and written once for several taps.
template <class Acc>
__attribute__((target_clones("avx512f", "avx2", "default"))) void AddKernelTaps(Acc* __restrict Sum,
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
__attribute__((target_clones("avx512f", "avx2", "default"))) void StoreConvolved(uint8_t* __restrict Out,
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
