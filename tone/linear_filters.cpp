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

// Bytes as singles or doubles, each exact.
__attribute__((target_clones("avx2", "default"))) void Widen(const uint8_t* __restrict Src, float* __restrict Dst,
                                                              size_t N) {
  for (size_t j = 0; j < N; ++j) Dst[j] = float(Src[j]);
}

__attribute__((target_clones("avx2", "default"))) void Widen(const uint8_t* __restrict Src, double* __restrict Dst,
                                                              size_t N) {
  for (size_t j = 0; j < N; ++j) Dst[j] = double(Src[j]);
}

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


// The blur of an image of Stride-byte pixels along its rows, then along its columns; the
// channels of a pixel are blurred apart, the weights are those of the offsets -r .. r in turn.
// Each row, blurred and truncated, waits in a ring of the rows its columns still need, in place
// of the whole image blurred along the rows; all columns of a row are summed together, each in
// its own tap order. A row is read before any new row is written over it.
void BlurImage(TDIB& D, TBlurLine Line, const std::vector<float>& Weight, int32_t Stride) {
  const int32_t H = int32_t(D.Height()), Taps = int32_t(Weight.size()), r = Taps / 2;
  const size_t N = size_t(D.Width()) * size_t(Stride), Pad = size_t(r) * size_t(Stride);
  std::vector<float> Padded(N + 2 * Pad), Ring(size_t(Taps) * N);
  std::vector<uint8_t> Blurred(N);
  std::vector<double> Acc(N);
  std::vector<const float*> Along(static_cast<size_t>(Taps)), Across(static_cast<size_t>(Taps));
  // Offset i reads the value i pixels to the left, or i rows above.
  for (int32_t t = 0; t < Taps; ++t) Along[size_t(t)] = Padded.data() + size_t(Taps - 1 - t) * size_t(Stride);
  auto Slot = [&](int32_t Row) { return Ring.data() + size_t(Row % Taps) * N; };
  int32_t Loaded = -1;  // rows 0 .. Loaded are blurred along into the ring
  for (int32_t y = 0; y < H; ++y) {
    for (; Loaded < std::min(y + r, H - 1); ++Loaded) {
      // Values beyond the ends repeat the end pixel.
      Widen(D.ScanLine(Loaded + 1), Padded.data() + Pad, N);
      for (size_t k = 0; k < Pad; ++k) {
        Padded[k] = Padded[Pad + k % size_t(Stride)];
        Padded[Pad + N + k] = Padded[Pad + N - size_t(Stride) + k % size_t(Stride)];
      }
      Line(Along.data(), Weight.data(), Taps, Blurred.data(), N, Acc.data());
      Widen(Blurred.data(), Slot(Loaded + 1), N);
    }
    for (int32_t t = 0; t < Taps; ++t) Across[size_t(t)] = Slot(std::clamp(y + r - t, 0, H - 1));
    Line(Across.data(), Weight.data(), Taps, D.ScanLine(y), N, Acc.data());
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
  BlurImage(D, Line, Weight, Stride);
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

// How a sum becomes a pixel: Round(Sum / Divisor + Bias), absolute with UseAbs, limited to
// 0 .. 255. Dividing by a power of two is multiplying by its exact reciprocal (the same real
// number, rounded once), and much quicker. The single-precision sums take the reciprocal and
// bias as singles, and Margin, how far their quotients may lie from the exact ones.
struct TConvolveStore {
  double Divisor, Reciprocal, Bias;
  bool PowerOfTwo, UseAbs;
  float SingleReciprocal = 0, SingleBias = 0, Margin = 0;
};

TConvolveStore ConvolveStore(double Divisor, double Bias, bool UseAbs) {
  int Exponent = 0;
  const bool PowerOfTwo = std::fabs(std::frexp(Divisor, &Exponent)) == 0.5 && std::abs(Exponent) < 1000;
  return {Divisor, 1 / Divisor, Bias, PowerOfTwo, UseAbs};
}

// The value is limited to -1 .. 256 before rounding, which changes no result once the sums are
// known to be finite.
inline uint8_t ConvolvedByte(double Sum, const TConvolveStore& R) {
  double q = (R.PowerOfTwo ? Sum * R.Reciprocal : Sum / R.Divisor) + R.Bias;
  if (R.UseAbs) q = std::fabs(q);
  q = std::min(std::max(q, -1.0), 256.0);
  return uint8_t(std::clamp(int32_t(std::nearbyint(q)), 0, 255));
}

// The sum of pixel x over the taps t in turn of Src[t][x] x K[t] in doubles: the kernel's
// columns outer, its rows inner, as a plain sum per pixel adds them.
template <class T>
inline double TapSum(const T* const* Src, const double* K, int32_t Taps, size_t x) {
  double Sum = 0;
  for (int32_t t = 0; t < Taps; ++t) Sum = Sum + double(Src[t][x]) * K[t];
  return Sum;
}

// A convolved line of N pixels from the taps' sources, summed in doubles.
using TConvolveLine = void (*)(const double* const* Src, const double* K, int32_t Taps, uint8_t* Out, size_t N,
                               const TConvolveStore& R);

void ConvolveLinePlain(const double* const* Src, const double* K, int32_t Taps, uint8_t* Out, size_t N,
                       const TConvolveStore& R) {
  for (size_t x = 0; x < N; ++x) Out[x] = ConvolvedByte(TapSum(Src, K, Taps, x), R);
}

// Eight pixels of sums as the store's rounded values, -1 .. 256, under the guard's rounding to
// nearest.
__attribute__((target("avx512f"))) inline __m256i Convolved512(__m512d Sum, const TConvolveStore& R) {
  __m512d q = R.PowerOfTwo ? _mm512_mul_pd(Sum, _mm512_set1_pd(R.Reciprocal))
                           : _mm512_div_pd(Sum, _mm512_set1_pd(R.Divisor));
  q = _mm512_add_pd(q, _mm512_set1_pd(R.Bias));
  if (R.UseAbs) q = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(q), _mm512_set1_epi64(INT64_MAX)));
  q = _mm512_maskz_min_pd(0xFF, _mm512_maskz_max_pd(0xFF, q, _mm512_set1_pd(-1.0)), _mm512_set1_pd(256.0));
  return _mm512_maskz_cvtpd_epi32(0xFF, q);
}

// Sixteen rounded values, -1 .. 256, as bytes into the first Count (1 .. 16).
__attribute__((target("avx512f"))) inline void StoreConvolved512(uint8_t* Out, __m512i V, uint32_t Count) {
  _mm512_mask_cvtusepi32_storeu_epi8(Out, __mmask16((1u << Count) - 1),
                                     _mm512_maskz_max_epi32(0xFFFF, V, _mm512_setzero_si512()));
}

__attribute__((target("avx512f"))) inline void StoreConvolved512(uint8_t* Out, __m256i Lo, __m256i Hi,
                                                                 uint32_t Count) {
  StoreConvolved512(Out, _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(Lo), Hi, 1), Count);
}

__attribute__((target("avx512f"))) void ConvolveLine512(const double* const* Src, const double* K, int32_t Taps,
                                                        uint8_t* Out, size_t N, const TConvolveStore& R) {
  size_t x = 0;
  for (; x + 32 <= N; x += 32) {
    __m512d S0 = _mm512_setzero_pd(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const double* P = Src[t] + x;
      const __m512d C = _mm512_set1_pd(K[t]);
      S0 = _mm512_add_pd(S0, _mm512_mul_pd(_mm512_loadu_pd(P), C));
      S1 = _mm512_add_pd(S1, _mm512_mul_pd(_mm512_loadu_pd(P + 8), C));
      S2 = _mm512_add_pd(S2, _mm512_mul_pd(_mm512_loadu_pd(P + 16), C));
      S3 = _mm512_add_pd(S3, _mm512_mul_pd(_mm512_loadu_pd(P + 24), C));
    }
    StoreConvolved512(Out + x, Convolved512(S0, R), Convolved512(S1, R), 16);
    StoreConvolved512(Out + x + 16, Convolved512(S2, R), Convolved512(S3, R), 16);
  }
  for (; x < N; x += 16) {
    // Masked loads touch nothing past the line; the lanes past it sum zeros.
    const uint32_t Count = uint32_t(std::min<size_t>(N - x, 16));
    const __mmask8 M0 = __mmask8(Count >= 8 ? 0xFF : (1u << Count) - 1), M1 = __mmask8(Count > 8 ? (1u << (Count - 8)) - 1 : 0);
    __m512d S0 = _mm512_setzero_pd(), S1 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const __m512d C = _mm512_set1_pd(K[t]);
      S0 = _mm512_add_pd(S0, _mm512_mul_pd(_mm512_maskz_loadu_pd(M0, Src[t] + x), C));
      S1 = _mm512_add_pd(S1, _mm512_mul_pd(_mm512_maskz_loadu_pd(M1, Src[t] + x + 8), C));
    }
    StoreConvolved512(Out + x, Convolved512(S0, R), Convolved512(S1, R), Count);
  }
}

// Four pixels of sums as the store's rounded values, -1 .. 256.
__attribute__((target("avx2"))) inline __m128i Convolved256(__m256d Sum, const TConvolveStore& R) {
  __m256d q = R.PowerOfTwo ? _mm256_mul_pd(Sum, _mm256_set1_pd(R.Reciprocal))
                           : _mm256_div_pd(Sum, _mm256_set1_pd(R.Divisor));
  q = _mm256_add_pd(q, _mm256_set1_pd(R.Bias));
  if (R.UseAbs) q = _mm256_andnot_pd(_mm256_set1_pd(-0.0), q);
  q = _mm256_min_pd(_mm256_max_pd(q, _mm256_set1_pd(-1.0)), _mm256_set1_pd(256.0));
  return _mm256_cvtpd_epi32(q);
}

// Sixteen rounded values as bytes, limited to 0 .. 255.
__attribute__((target("avx2"))) inline void StoreConvolved256(uint8_t* Out, __m128i A, __m128i B, __m128i C,
                                                              __m128i D) {
  const __m128i Bytes = _mm_packus_epi16(_mm_packs_epi32(A, B), _mm_packs_epi32(C, D));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), Bytes);
}

__attribute__((target("avx2"))) void ConvolveLine256(const double* const* Src, const double* K, int32_t Taps,
                                                     uint8_t* Out, size_t N, const TConvolveStore& R) {
  size_t x = 0;
  for (; x + 16 <= N; x += 16) {
    __m256d S0 = _mm256_setzero_pd(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const double* P = Src[t] + x;
      const __m256d C = _mm256_set1_pd(K[t]);
      S0 = _mm256_add_pd(S0, _mm256_mul_pd(_mm256_loadu_pd(P), C));
      S1 = _mm256_add_pd(S1, _mm256_mul_pd(_mm256_loadu_pd(P + 4), C));
      S2 = _mm256_add_pd(S2, _mm256_mul_pd(_mm256_loadu_pd(P + 8), C));
      S3 = _mm256_add_pd(S3, _mm256_mul_pd(_mm256_loadu_pd(P + 12), C));
    }
    StoreConvolved256(Out + x, Convolved256(S0, R), Convolved256(S1, R), Convolved256(S2, R), Convolved256(S3, R));
  }
  for (; x < N; ++x) Out[x] = ConvolvedByte(TapSum(Src, K, Taps, x), R);
}

TConvolveLine ConvolveLineOn(TFilterPath Path) {
  switch (Path) {
    case TFilterPath::Widest:
      if (__builtin_cpu_supports("avx512f")) return ConvolveLine512;
      [[fallthrough]];
    case TFilterPath::Avx2:
      if (__builtin_cpu_supports("avx2")) return ConvolveLine256;
      [[fallthrough]];
    case TFilterPath::Plain: break;
  }
  return ConvolveLinePlain;
}

// ---- Convolution in singles, settled in doubles where it must be

// The single-precision line: sums and quotients in singles (Kf the coefficients as singles),
// rounded where they lie further than the store's Margin from a half; the pixels nearer one
// take the double sums (Kd the coefficients). Quotients beyond 1000 are limited either way.
using TConvolveSingles = void (*)(const float* const* Src, const float* Kf, const double* Kd, int32_t Taps,
                                  uint8_t* Out, size_t N, const TConvolveStore& R);

// The lanes whose quotient Q may round otherwise than the exact one.
__attribute__((target("avx512f"))) inline __mmask16 Unsettled512(__m512 Q, const TConvolveStore& R) {
  const __m512 Low = _mm512_maskz_roundscale_ps(0xFFFF, Q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512 Off = _mm512_maskz_sub_ps(0xFFFF, _mm512_maskz_sub_ps(0xFFFF, Q, Low), _mm512_set1_ps(0.5f));
  const __m512i Abs = _mm512_set1_epi32(INT32_MAX);
  const __m512 OffAbs = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(Off), Abs));
  const __m512 QAbs = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(Q), Abs));
  return _mm512_cmp_ps_mask(OffAbs, _mm512_set1_ps(R.Margin), _CMP_LE_OQ) &
         _mm512_cmp_ps_mask(QAbs, _mm512_set1_ps(1000.0f), _CMP_LE_OQ);
}

// The sums of 16 pixels from x on, of which Count (1 .. 16) are the line's, into bytes.
__attribute__((target("avx512f"))) inline void SettleSingles512(__m512 Sum, const float* const* Src,
                                                                const double* Kd, int32_t Taps, uint8_t* Out,
                                                                size_t x, uint32_t Count, const TConvolveStore& R) {
  __m512 Q = _mm512_fmadd_ps(Sum, _mm512_set1_ps(R.SingleReciprocal), _mm512_set1_ps(R.SingleBias));
  if (R.UseAbs) Q = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(Q), _mm512_set1_epi32(INT32_MAX)));
  const __m512 Limited =
      _mm512_maskz_min_ps(0xFFFF, _mm512_maskz_max_ps(0xFFFF, Q, _mm512_set1_ps(-1.0f)), _mm512_set1_ps(256.0f));
  StoreConvolved512(Out + x, _mm512_maskz_cvtps_epi32(0xFFFF, Limited), Count);
  for (uint32_t Lanes = Unsettled512(Q, R) & ((1u << Count) - 1); Lanes != 0; Lanes &= Lanes - 1) {
    const size_t i = x + size_t(__builtin_ctz(Lanes));
    Out[i] = ConvolvedByte(TapSum(Src, Kd, Taps, i), R);
  }
}

__attribute__((target("avx512f"))) void ConvolveSingles512(const float* const* Src, const float* Kf,
                                                           const double* Kd, int32_t Taps, uint8_t* Out, size_t N,
                                                           const TConvolveStore& R) {
  size_t x = 0;
  for (; x + 64 <= N; x += 64) {
    __m512 S0 = _mm512_setzero_ps(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const float* P = Src[t] + x;
      const __m512 C = _mm512_set1_ps(Kf[t]);
      S0 = _mm512_fmadd_ps(_mm512_loadu_ps(P), C, S0);
      S1 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 16), C, S1);
      S2 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 32), C, S2);
      S3 = _mm512_fmadd_ps(_mm512_loadu_ps(P + 48), C, S3);
    }
    SettleSingles512(S0, Src, Kd, Taps, Out, x, 16, R);
    SettleSingles512(S1, Src, Kd, Taps, Out, x + 16, 16, R);
    SettleSingles512(S2, Src, Kd, Taps, Out, x + 32, 16, R);
    SettleSingles512(S3, Src, Kd, Taps, Out, x + 48, 16, R);
  }
  for (; x < N; x += 16) {
    // Masked loads touch nothing past the line.
    const uint32_t Count = uint32_t(std::min<size_t>(N - x, 16));
    const __mmask16 Mask = __mmask16(Count == 16 ? 0xFFFF : (1u << Count) - 1);
    __m512 S = _mm512_setzero_ps();
    for (int32_t t = 0; t < Taps; ++t) S = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(Mask, Src[t] + x), _mm512_set1_ps(Kf[t]), S);
    SettleSingles512(S, Src, Kd, Taps, Out, x, Count, R);
  }
}

__attribute__((target("avx2,fma"))) void ConvolveSingles256(const float* const* Src, const float* Kf,
                                                            const double* Kd, int32_t Taps, uint8_t* Out, size_t N,
                                                            const TConvolveStore& R) {
  const __m256 Reciprocal = _mm256_set1_ps(R.SingleReciprocal), Bias = _mm256_set1_ps(R.SingleBias);
  const __m256 Abs = _mm256_castsi256_ps(_mm256_set1_epi32(R.UseAbs ? INT32_MAX : -1));
  const __m256 Sign = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX));
  size_t x = 0;
  for (; x + 16 <= N; x += 16) {
    __m256 S0 = _mm256_setzero_ps(), S1 = S0;
    for (int32_t t = 0; t < Taps; ++t) {
      const __m256 C = _mm256_set1_ps(Kf[t]);
      S0 = _mm256_fmadd_ps(_mm256_loadu_ps(Src[t] + x), C, S0);
      S1 = _mm256_fmadd_ps(_mm256_loadu_ps(Src[t] + x + 8), C, S1);
    }
    __m256i Rounded[2];
    uint32_t Lanes = 0;
    const __m256 Sums[2] = {S0, S1};
    for (int k = 0; k < 2; ++k) {
      const __m256 Q = _mm256_and_ps(_mm256_fmadd_ps(Sums[k], Reciprocal, Bias), Abs);
      const __m256 Off = _mm256_and_ps(_mm256_sub_ps(_mm256_sub_ps(Q, _mm256_floor_ps(Q)), _mm256_set1_ps(0.5f)), Sign);
      const __m256 Near = _mm256_and_ps(_mm256_cmp_ps(Off, _mm256_set1_ps(R.Margin), _CMP_LE_OQ),
                                        _mm256_cmp_ps(_mm256_and_ps(Q, Sign), _mm256_set1_ps(1000.0f), _CMP_LE_OQ));
      Lanes |= uint32_t(_mm256_movemask_ps(Near)) << (8 * k);
      const __m256 Limited = _mm256_min_ps(_mm256_max_ps(Q, _mm256_set1_ps(-1.0f)), _mm256_set1_ps(256.0f));
      Rounded[k] = _mm256_cvtps_epi32(Limited);
    }
    // Saturating packs limit to 0 .. 255; they interleave the halves, which the permute undoes.
    const __m256i Words = _mm256_permute4x64_epi64(_mm256_packs_epi32(Rounded[0], Rounded[1]), 0xD8);
    const __m128i Bytes = _mm_packus_epi16(_mm256_castsi256_si128(Words), _mm256_extracti128_si256(Words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + x), Bytes);
    for (; Lanes != 0; Lanes &= Lanes - 1) {
      const size_t i = x + size_t(__builtin_ctz(Lanes));
      Out[i] = ConvolvedByte(TapSum(Src, Kd, Taps, i), R);
    }
  }
  for (; x < N; ++x) Out[x] = ConvolvedByte(TapSum(Src, Kd, Taps, x), R);
}

TConvolveSingles ConvolveSinglesOn(TFilterPath Path) {
  switch (Path) {
    case TFilterPath::Widest:
      if (__builtin_cpu_supports("avx512f")) return ConvolveSingles512;
      [[fallthrough]];
    case TFilterPath::Avx2:
      if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return ConvolveSingles256;
      [[fallthrough]];
    case TFilterPath::Plain: break;
  }
  return nullptr;
}

// The store for sums in singles, or false where they cannot serve: coefficients, divisor and
// bias far from the ends of the single range, and quotients that lie within a small Margin of
// the exact ones. A sum of Taps products of a byte by a coefficient rounded to single, each
// added with one rounding, lies within (Taps + 1) 2^-24 P of the exact sum, P = 255 sum |k|,
// as the double sums do within Taps 2^-52 P; the quotient in singles adds 2^-24 of the sum
// over the divisor, of the bias and of the quotient (at most 1000 where it counts).
bool SingleStore(const TKernel& K, TConvolveStore& R) {
  double Total = 0;
  int32_t Taps = 0;
  for (const auto& Column : K.Values)
    for (double v : Column) {
      if (v == 0) continue;
      if (!(std::fabs(v) >= 0x1p-60 && std::fabs(v) <= 0x1p60)) return false;
      Total += std::fabs(v);
      ++Taps;
    }
  const double D = std::fabs(R.Divisor), P = 255 * Total;
  if (!(D >= 0x1p-60 && D <= 0x1p60 && std::fabs(R.Bias) <= 0x1p20 && P <= 0x1p80)) return false;
  const double Margin = ((Taps + 4) * P / D + std::fabs(R.Bias) + 1024) * 0x1p-24 + 0x1p-40;
  if (!(Margin < 0x1p-8)) return false;
  R.SingleReciprocal = float(R.Reciprocal);
  R.SingleBias = float(R.Bias);
  // The margin as a single no less than its double.
  R.Margin = std::nextafter(float(Margin), 1.0f);
  return true;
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
    Widen(Src, Dst + Fhw, size_t(FWidth));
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

// Runs the ring over the image; Emit(y, Src, K, Taps) takes each output row's taps: the source
// of each coefficient that is not 0 in the order the kernel's columns (outer) and rows (inner)
// give. A tap of 0 adds nothing to a finite sum.
template <class T, class Emit>
void ConvolveRows(TDIB& D, const TKernel& K, Emit&& Out) {
  const int32_t H = int32_t(D.Height());
  const int32_t kw = K.Width, kh = K.Height, hh = kh / 2;
  TRowRing<T> Ring(D, kw, kh);
  for (int32_t j = 0; j < kh; ++j) Ring.Load(j, j - hh);
  std::vector<const T*> Src;
  std::vector<double> Coef;
  for (int32_t y = 0; y < H; ++y) {
    Src.clear();
    Coef.clear();
    for (int32_t i = 0; i < kw; ++i)
      for (int32_t j = 0; j < kh; ++j) {
        const double k = K.Values[size_t(i)][size_t(j)];
        if (k == 0) continue;
        Src.push_back(Ring.Row(j) + i);
        Coef.push_back(k);
      }
    Out(y, Src.data(), Coef.data(), int32_t(Src.size()));
    if (y + 1 < H) {
      Ring.Advance();
      Ring.Load(kh - 1, y + 1 + kh - 1 - hh);
    }
  }
}

}  // namespace

void ConvolveOn(TDIB& D, const TKernel& Matrix, double Divisor, double Bias, bool UseAbs, TFilterPath Path) {
  rtl::FpuScope Guard;
  D.RequireFormat(pf8bit);
  bool Shaped = Matrix.Width >= 1 && Matrix.Height >= 1 && Matrix.Values.size() == size_t(Matrix.Width);
  for (const auto& Column : Matrix.Values) Shaped = Shaped && Column.size() == size_t(Matrix.Height);
  if (!Shaped) throw EHalvenmoricException(msgInvalidKernelSize);

  TConvolveStore Store = ConvolveStore(Divisor, Bias, UseAbs);
  const size_t W = D.Width();
  const bool CannotFail = ConvolutionCannotFail(Matrix, Divisor, Bias);
  const TConvolveSingles Singles = ConvolveSinglesOn(Path);
  if (CannotFail && Singles && SingleStore(Matrix, Store)) {
    std::vector<float> Kf;
    ConvolveRows<float>(D, Matrix, [&](int32_t y, const float* const* Src, const double* Kd, int32_t Taps) {
      Kf.assign(Kd, Kd + Taps);
      Singles(Src, Kf.data(), Kd, Taps, D.ScanLine(y), W, Store);
    });
    return;
  }
  if (!CannotFail) {
    // A dry run finds the pixel where the arithmetic fails before any pixel changes.
    ConvolveRows<double>(D, Matrix, [&](int32_t, const double* const* Src, const double* Coef, int32_t Taps) {
      for (size_t x = 0; x < W; ++x) {
        const double q = TapSum(Src, Coef, Taps, x) / Divisor + Bias;
        if (!std::isfinite(q)) {
          Guard.Check();
          throw rtl::EInvalidOp();
        }
        rtl::Round(q);
      }
    });
  }
  const TConvolveLine Line = ConvolveLineOn(Path);
  ConvolveRows<double>(D, Matrix, [&](int32_t y, const double* const* Src, const double* Coef, int32_t Taps) {
    Line(Src, Coef, Taps, D.ScanLine(y), W, Store);
  });
}

void FilterOps::Convolve(const TKernel& Matrix, double Divisor, double Bias, bool UseAbs) {
  ConvolveOn(self(), Matrix, Divisor, Bias, UseAbs, TFilterPath::Widest);
}

void FilterOps::Demean(int32_t, int32_t) {
  TKernel K;
  CreateKernel(K, 3, 3, 0);
  SetKernel3x3(K, -1, -1, -1, -1, 9, -1, -1, -1, -1);
  Convolve(K, 1.0, 0.0, false);
  FreeKernel(K);
}
