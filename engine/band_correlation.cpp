// Score maps over the code-line band.
//
// The vector path runs down the columns: eight vertically adjacent windows share every template
// value, and the rows are stored transposed as pairs (I[y][x], I[y + 1][x]) so that one
// multiply-add of 16-bit pairs takes two template rows at once for all eight. Up to four
// neighbouring columns share each template value loaded, and 512-bit vectors score two
// templates at once on the same window values. The dot products run over f = B - T, B the
// template's most frequent value, so that the paper around a glyph adds nothing and is skipped:
//   sum I (T - mT) = (B - mT) SI - sum I f.
// Sums stay exact in 32 bits while the template holds at most MaxVectorPixels pixels. The window
// statistics depend only on the template's size, so the fourteen classes of a size share them.
#include "engine/band_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "image/dibunit.h"
#include "rtl/exceptions.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t Lanes = 8;
constexpr int32_t MaxGroup = 4;  // columns sharing the template values
// n x 255 x 255 < 2^31.
constexpr int64_t MaxVectorPixels = 33025;
// A template row can be read this many values past its width by the per-window path.
constexpr int32_t RowPadding = 8;
// Both the estimate of 128 x ncc and the exact path's value lie within 1e-13 of the true value
// (|ncc| <= 1, a few roundings of 2^-53), so away from a half they round alike.
constexpr double Margin = 1e-7;

// Packs the low 16 bits of A and B into one 32-bit pair, A first in memory.
int32_t Pair(int32_t A, int32_t B) { return int32_t(uint32_t(uint16_t(A)) | uint32_t(uint16_t(B)) << 16); }

// Round(Ncc x 128) + 127 as the map stores it: Ncc x 128 is exact in a double and lrint rounds
// half to even as Round does.
int32_t MapScore(double Ncc) { return int32_t(std::lrint(Ncc * 128.0)) + 127; }

// The most frequent of the template's values less its mean: B - mT.
int32_t Background(const TCorrelationTemplate& T) {
  std::array<int32_t, 511> Count{};
  for (int32_t i = 0; i < T.Height(); ++i)
    for (int32_t j = 0; j < T.Width(); ++j) ++Count[size_t(T.Row(i)[j] + 255)];
  return int32_t(std::max_element(Count.begin(), Count.end()) - Count.begin()) - 255;
}

// The pair of f = B - T of rows 2p and 2p + 1 in column j, an odd last row paired with zero.
int32_t FPair(const TCorrelationTemplate& T, int32_t Base, int32_t j, int32_t p) {
  const int32_t Upper = Base - T.Row(2 * p)[j];
  const int32_t Lower = 2 * p + 1 < T.Height() ? Base - T.Row(2 * p + 1)[j] : 0;
  return Pair(Upper, Lower);
}

// The templates of Order, two by two, each pair the two whose non-zero steps overlap most of
// those left: a pair's vectors run over the steps of either.
std::vector<size_t> PairedByOverlap(const std::vector<TCorrelationTemplate>& T, const std::vector<int32_t>& Bases,
                                    const std::vector<size_t>& Order) {
  std::vector<std::vector<uint64_t>> Steps;
  for (size_t t : Order) {
    const int32_t PairRows = (T[t].Height() + 1) / 2;
    std::vector<uint64_t> S((size_t(T[t].Width()) * size_t(PairRows) + 63) / 64, 0);
    for (int32_t j = 0; j < T[t].Width(); ++j)
      for (int32_t p = 0; p < PairRows; ++p)
        if (FPair(T[t], Bases[t], j, p) != 0) {
          const size_t k = size_t(j) * size_t(PairRows) + size_t(p);
          S[k / 64] |= uint64_t(1) << (k % 64);
        }
    Steps.push_back(std::move(S));
  }
  std::vector<bool> Used(Order.size(), false);
  std::vector<size_t> Result;
  for (;;) {
    int64_t Best = -1;
    size_t A = 0, B = 0;
    for (size_t a = 0; a < Order.size(); ++a)
      for (size_t b = a + 1; b < Order.size(); ++b) {
        if (Used[a] || Used[b]) continue;
        int64_t Common = 0;
        for (size_t k = 0; k < Steps[a].size(); ++k) Common += __builtin_popcountll(Steps[a][k] & Steps[b][k]);
        if (Common > Best) {
          Best = Common;
          A = a;
          B = b;
        }
      }
    if (Best < 0) break;
    Used[A] = Used[B] = true;
    Result.push_back(Order[A]);
    Result.push_back(Order[B]);
  }
  for (size_t a = 0; a < Order.size(); ++a)
    if (!Used[a]) Result.push_back(Order[a]);
  return Result;
}

#if defined(__x86_64__)
bool HasAvx2() {
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
}
bool HasAvx512() {
  static const bool Has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return Has;
}
#else
bool HasAvx2() { return false; }
bool HasAvx512() { return false; }
#endif

}  // namespace

// Statistics of the windows of one template size, eight vertically adjacent centres a block.
struct TBandCorrelator::TBlockStats {
  int32_t Sum[Lanes];
  int32_t Mean[Lanes];
  double InvRoot[Lanes];       // 1 / sqrt(Deviations), 0 for a uniform window
  int32_t Deviations[Lanes];  // sum of (I - Mean)^2, below 2^31 for the vector path's templates
};

#if defined(__x86_64__)
namespace {

// What scoring a template's dots needs besides the window statistics.
struct TTemplateScale {
  int32_t Base;  // B - mT
  int32_t SumE;  // sum of T - mT; |SumE| <= n / 2
  double Scale;  // 128 / sqrt(STT)
  int64_t STT;
};

struct TGroupJob {
  // The steps of the dot products: where each reads in a transposed column, relative to the
  // window's first column and top row, and its pair of template values (sixteen for two
  // templates: eight copies of each).
  const int32_t* Offsets;
  const int32_t* Values;
  int32_t Steps;
  size_t ColumnStride;  // entries per transposed image column
  size_t StatsStride;   // blocks from one centre column to the next
  TTemplateScale First, Second;
};

// The scores of eight windows from their dots sum I f, estimated as SIT x InvRoot x Scale; the
// lanes too close to a half for the estimate are scored exactly. The 32-bit products may wrap
// on the way, the exact SIT fits.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockScores(__m256i Dots,
                                                                         const TBandCorrelator::TBlockStats& B,
                                                                         const TTemplateScale& T) {
  const __m256i Load = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.Sum)),
                                          _mm256_set1_epi32(T.Base));
  const __m256i SIT = _mm256_sub_epi32(
      _mm256_sub_epi32(Load, Dots),
      _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.Mean)), _mm256_set1_epi32(T.SumE)));
  const __m256d S = _mm256_set1_pd(T.Scale), Half = _mm256_set1_pd(128.5), Zero = _mm256_setzero_pd();
  const __m256d Low = _mm256_set1_pd(Margin), High = _mm256_set1_pd(1 - Margin);
  __m128i K[2], Flat[2];
  int32_t Near = 0;
  for (int h = 0; h < 2; ++h) {
    const __m128i Part = h == 0 ? _mm256_castsi256_si128(SIT) : _mm256_extracti128_si256(SIT, 1);
    const __m256d R = _mm256_loadu_pd(B.InvRoot + 4 * h);
    // Positive, so truncation is the floor.
    const __m256d F = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(Part), R), S), Half);
    K[h] = _mm256_cvttpd_epi32(F);
    const __m256d Fraction = _mm256_sub_pd(F, _mm256_cvtepi32_pd(K[h]));
    const __m256d Close = _mm256_or_pd(_mm256_cmp_pd(Fraction, Low, _CMP_LT_OQ), _mm256_cmp_pd(Fraction, High, _CMP_GT_OQ));
    const __m256d Uniform = _mm256_cmp_pd(R, Zero, _CMP_EQ_OQ);
    Near |= _mm256_movemask_pd(_mm256_andnot_pd(Uniform, Close)) << (4 * h);
    // The four 64-bit masks narrowed to 32 bits.
    Flat[h] = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(Uniform), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
  }
  __m256i V = _mm256_sub_epi32(_mm256_set_m128i(K[1], K[0]), _mm256_set1_epi32(1));
  // A uniform window scores as a perfect match.
  V = _mm256_blendv_epi8(V, _mm256_set1_epi32(255), _mm256_set_m128i(Flat[1], Flat[0]));
  if (Near) {
    alignas(32) int32_t Scores[Lanes], Sums[Lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Scores), V);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Sums), SIT);
    for (int32_t k = 0; k < Lanes; ++k)
      if (Near & (1 << k)) Scores[k] = MapScore(CorrelationFromSums(Sums[k], B.Deviations[k], T.STT));
    V = _mm256_load_si256(reinterpret_cast<const __m256i*>(Scores));
  }
  return V;
}

// The best score over the channels of the windows of U neighbouring centre columns, eight
// vertically adjacent centres each. Columns[c] points at channel c's transposed pairs of the
// first window's first column and top row, Stats[c] at the first column's block. One template
// value loaded serves all U columns; Best receives U x 8 scores.
template <int U>
__attribute__((target("avx2"))) void GroupScores(const TGroupJob& J, const int32_t* const* Columns,
                                                 const TBandCorrelator::TBlockStats* const* Stats, size_t Channels,
                                                 int32_t* Best) {
  __m256i M[U];
  for (int u = 0; u < U; ++u) M[u] = _mm256_set1_epi32(-1);
  for (size_t c = 0; c < Channels; ++c) {
    __m256i A[U];
    for (int u = 0; u < U; ++u) A[u] = _mm256_setzero_si256();
    for (int32_t s = 0; s < J.Steps; ++s) {
      const int32_t* Column = Columns[c] + J.Offsets[s];
      const __m256i e = _mm256_set1_epi32(J.Values[s]);
      for (int u = 0; u < U; ++u) {
        const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Column + size_t(u) * J.ColumnStride));
        A[u] = _mm256_add_epi32(A[u], _mm256_madd_epi16(V, e));
      }
    }
    for (int u = 0; u < U; ++u)
      M[u] = _mm256_max_epi32(M[u], BlockScores(A[u], Stats[c][size_t(u) * J.StatsStride], J.First));
  }
  for (int u = 0; u < U; ++u) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Best + u * Lanes), M[u]);
}

// GCC's own 512-bit broadcast and extract intrinsics start from an undefined vector and trip
// this warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// GroupScores for two templates at once: each 512-bit vector holds the same eight windows in
// both halves and the two templates' pairs side by side. Best receives the first template's
// scores, then from MaxGroup x 8 on the second's.
template <int U>
__attribute__((target("avx512f,avx512bw"))) void PairGroupScores(const TGroupJob& J, const int32_t* const* Columns,
                                                                 const TBandCorrelator::TBlockStats* const* Stats,
                                                                 size_t Channels, int32_t* Best) {
  __m256i M1[U], M2[U];
  for (int u = 0; u < U; ++u) M1[u] = M2[u] = _mm256_set1_epi32(-1);
  for (size_t c = 0; c < Channels; ++c) {
    __m512i A[U];
    for (int u = 0; u < U; ++u) A[u] = _mm512_setzero_si512();
    for (int32_t s = 0; s < J.Steps; ++s) {
      const int32_t* Column = Columns[c] + J.Offsets[s];
      const __m512i e = _mm512_loadu_si512(J.Values + size_t(s) * 2 * Lanes);
      for (int u = 0; u < U; ++u) {
        const __m512i V = _mm512_broadcast_i64x4(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Column + size_t(u) * J.ColumnStride)));
        A[u] = _mm512_add_epi32(A[u], _mm512_madd_epi16(V, e));
      }
    }
    for (int u = 0; u < U; ++u) {
      const TBandCorrelator::TBlockStats& B = Stats[c][size_t(u) * J.StatsStride];
      M1[u] = _mm256_max_epi32(M1[u], BlockScores(_mm512_castsi512_si256(A[u]), B, J.First));
      M2[u] = _mm256_max_epi32(M2[u], BlockScores(_mm512_extracti64x4_epi64(A[u], 1), B, J.Second));
    }
  }
  for (int u = 0; u < U; ++u) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Best + u * Lanes), M1[u]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Best + (MaxGroup + u) * Lanes), M2[u]);
  }
}

#pragma GCC diagnostic pop

// The statistics of the windows of W by H pixels of one channel whose top-left corners are
// (x0 + k, y0 + 8 b + lane), for k < NX and b < Blocks, into Out[k x Blocks + b]. Column points
// at the channel's transposed pairs of column x0 and row y0, ColumnStride apart. The 32-bit
// products may wrap on the way; the exact results fit.
__attribute__((target("avx2"))) void BlockStatistics(const int32_t* Column, size_t ColumnStride, int32_t W, int32_t H,
                                                     int32_t NX, int32_t Blocks, TBandCorrelator::TBlockStats* Out) {
  const int32_t n = W * H;
  const __m256i N = _mm256_set1_epi32(n), One = _mm256_set1_epi32(1), Zero = _mm256_setzero_si256();
  const __m256i Both = _mm256_set1_epi32(0x00010001), FirstRow = _mm256_set1_epi32(0x0000FFFF);
  const __m256d InvN = _mm256_set1_pd(1.0 / double(n)), OneD = _mm256_set1_pd(1.0), ZeroD = _mm256_setzero_pd();
  const int32_t Span = NX + W - 1;
  std::vector<int32_t> Sums(size_t(Span) * Lanes), Squares(size_t(Span) * Lanes);
  auto At = [](std::vector<int32_t>& V, int32_t c) { return reinterpret_cast<__m256i*>(V.data() + size_t(c) * Lanes); };
  for (int32_t b = 0; b < Blocks; ++b) {
    // Each column's sums over the windows' H rows, two rows a multiply-add.
    for (int32_t c = 0; c < Span; ++c) {
      const int32_t* P = Column + size_t(c) * ColumnStride + size_t(b) * Lanes;
      __m256i S = Zero, Q = Zero;
      int32_t i = 0;
      for (; i + 1 < H; i += 2) {
        const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i));
        S = _mm256_add_epi32(S, _mm256_madd_epi16(V, Both));
        Q = _mm256_add_epi32(Q, _mm256_madd_epi16(V, V));
      }
      if (i < H) {  // the last row alone
        const __m256i V = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i)), FirstRow);
        S = _mm256_add_epi32(S, V);
        Q = _mm256_add_epi32(Q, _mm256_madd_epi16(V, V));
      }
      _mm256_storeu_si256(At(Sums, c), S);
      _mm256_storeu_si256(At(Squares, c), Q);
    }
    __m256i SI = Zero, SQ = Zero;
    for (int32_t j = 0; j < W; ++j) {
      SI = _mm256_add_epi32(SI, _mm256_loadu_si256(At(Sums, j)));
      SQ = _mm256_add_epi32(SQ, _mm256_loadu_si256(At(Squares, j)));
    }
    for (int32_t k = 0; k < NX; ++k) {
      if (k > 0) {
        SI = _mm256_add_epi32(
            SI, _mm256_sub_epi32(_mm256_loadu_si256(At(Sums, k + W - 1)), _mm256_loadu_si256(At(Sums, k - 1))));
        SQ = _mm256_add_epi32(
            SQ, _mm256_sub_epi32(_mm256_loadu_si256(At(Squares, k + W - 1)), _mm256_loadu_si256(At(Squares, k - 1))));
      }
      // Round(SI / n), ties to even: the floor estimated through a double is off by at most one.
      const __m128i Low = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(SI)), InvN));
      const __m128i High = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(SI, 1)), InvN));
      __m256i Mean = _mm256_set_m128i(High, Low);
      __m256i Rest = _mm256_sub_epi32(SI, _mm256_mullo_epi32(Mean, N));
      const __m256i Below = _mm256_cmpgt_epi32(Zero, Rest);            // Rest < 0
      const __m256i Above = _mm256_cmpgt_epi32(Rest, _mm256_sub_epi32(N, One));  // Rest >= n
      Mean = _mm256_add_epi32(_mm256_add_epi32(Mean, Below), _mm256_and_si256(Above, One));
      Rest = _mm256_add_epi32(Rest, _mm256_sub_epi32(_mm256_and_si256(Below, N), _mm256_and_si256(Above, N)));
      const __m256i Twice = _mm256_add_epi32(Rest, Rest);
      const __m256i Odd = _mm256_cmpeq_epi32(_mm256_and_si256(Mean, One), One);
      const __m256i Up = _mm256_or_si256(_mm256_cmpgt_epi32(Twice, N), _mm256_and_si256(_mm256_cmpeq_epi32(Twice, N), Odd));
      Mean = _mm256_sub_epi32(Mean, Up);
      // sum (I - Mean)^2 = SQ - 2 Mean SI + n Mean^2
      const __m256i Deviations = _mm256_add_epi32(
          _mm256_sub_epi32(SQ, _mm256_slli_epi32(_mm256_mullo_epi32(Mean, SI), 1)),
          _mm256_mullo_epi32(N, _mm256_mullo_epi32(Mean, Mean)));
      TBandCorrelator::TBlockStats& B = Out[size_t(k) * size_t(Blocks) + size_t(b)];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Sum), SI);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Mean), Mean);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Deviations), Deviations);
      // A uniform window's root is never divided by.
      for (int h = 0; h < 2; ++h) {
        const __m256d D = _mm256_cvtepi32_pd(h == 0 ? _mm256_castsi256_si128(Deviations)
                                                    : _mm256_extracti128_si256(Deviations, 1));
        const __m256d R = _mm256_div_pd(OneD, _mm256_sqrt_pd(_mm256_max_pd(D, OneD)));
        _mm256_storeu_pd(B.InvRoot + 4 * h, _mm256_and_pd(R, _mm256_cmp_pd(D, ZeroD, _CMP_GT_OQ)));
      }
    }
  }
}

using TGroupScores = void (*)(const TGroupJob&, const int32_t* const*, const TBandCorrelator::TBlockStats* const*,
                              size_t, int32_t*);
constexpr TGroupScores Groups[MaxGroup] = {GroupScores<1>, GroupScores<2>, GroupScores<3>, GroupScores<4>};
constexpr TGroupScores PairGroups[MaxGroup] = {PairGroupScores<1>, PairGroupScores<2>, PairGroupScores<3>,
                                               PairGroupScores<4>};

TTemplateScale ScaleOf(const TCorrelationTemplate& T, int32_t Base) {
  return TTemplateScale{Base, int32_t(T.SumCentred()), 128.0 / std::sqrt(double(T.SumSquares())), T.SumSquares()};
}

}  // namespace
#endif

TBandCorrelator::TBandCorrelator(const std::vector<const TDIB*>& Channels, const TRect& Reach)
    : FReach(Reach), FSources(Channels) {
  if (Channels.empty()) throw rtl::ERangeError();
  const TDIB& First = *Channels[0];
  if (Reach.Left < 0 || Reach.Top < 0 || Reach.Right >= int32_t(First.Width()) ||
      Reach.Bottom >= int32_t(First.Height()))
    throw rtl::ERangeError();
  const int32_t Columns = std::max(0, Reach.Right - Reach.Left + 1), Rows = std::max(0, Reach.Bottom - Reach.Top + 1);
  // The last pair of a column and the lanes below the last window read zeros.
  FPairStride = size_t(Rows) + Lanes + 1;
  for (const TDIB* C : Channels) {
    C->RequireFormat(pf8bit);
    if (C->Width() != First.Width() || C->Height() != First.Height()) throw rtl::ERangeError();
    std::vector<int32_t> Pairs(FPairStride * size_t(Columns), 0);
    for (int32_t r = 0; r < Rows; ++r) {
      const uint8_t* Upper = C->ScanLine(Reach.Top + r) + Reach.Left;
      const uint8_t* Lower = r + 1 < Rows ? C->ScanLine(Reach.Top + r + 1) + Reach.Left : nullptr;
      for (int32_t x = 0; x < Columns; ++x)
        Pairs[size_t(x) * FPairStride + size_t(r)] = Pair(Upper[x], Lower ? Lower[x] : 0);
    }
    FPairs.push_back(std::move(Pairs));
  }
  FRows.resize(Channels.size());
  FStats.resize(Channels.size());
}

TBandCorrelator::~TBandCorrelator() = default;

void TBandCorrelator::ComputeStats([[maybe_unused]] int32_t W, [[maybe_unused]] int32_t H,
                                   [[maybe_unused]] const TRect& Centres) {
#if defined(__x86_64__)
  const int32_t NX = Centres.Right - Centres.Left + 1, NY = Centres.Bottom - Centres.Top + 1;
  FBlocksPerColumn = (NY + Lanes - 1) / Lanes;
  const size_t Offset = size_t(Centres.Left - W / 2 - FReach.Left) * FPairStride + size_t(Centres.Top - H / 2 - FReach.Top);
  for (size_t c = 0; c < FSources.size(); ++c) {
    FStats[c].resize(size_t(NX) * size_t(FBlocksPerColumn));
    BlockStatistics(FPairs[c].data() + Offset, FPairStride, W, H, NX, FBlocksPerColumn, FStats[c].data());
  }
#endif
}

void TBandCorrelator::RaiseScores(const std::vector<const TDIB*>& Templates, const TRect& Centres,
                                  const std::vector<bool>& Skip, const std::vector<uint8_t*>& Maps,
                                  const TRect& MapArea) {
  if (Templates.size() != Maps.size()) throw rtl::ERangeError();
  if (Templates.empty() || Centres.Left > Centres.Right || Centres.Top > Centres.Bottom) return;
  std::vector<TCorrelationTemplate> Prepared;
  for (const TDIB* T : Templates) {
    Prepared.emplace_back(*T);
    if (Prepared.back().Width() != Prepared[0].Width() || Prepared.back().Height() != Prepared[0].Height())
      throw rtl::ERangeError();
  }
  const int32_t w = Prepared[0].Width(), h = Prepared[0].Height(), hw = w / 2, hh = h / 2;
  if (Centres.Left - hw < FReach.Left || Centres.Right - hw + w - 1 > FReach.Right || Centres.Top - hh < FReach.Top ||
      Centres.Bottom - hh + h - 1 > FReach.Bottom || Centres.Left < MapArea.Left || Centres.Right > MapArea.Right ||
      Centres.Top < MapArea.Top || Centres.Bottom > MapArea.Bottom || size_t(Centres.Right) >= Skip.size())
    throw rtl::ERangeError();
  const size_t Stride = size_t(MapArea.Right - MapArea.Left + 1);
  std::vector<size_t> Scored;
  for (size_t t = 0; t < Prepared.size(); ++t) {
    if (Prepared[t].Count() > 0 && Prepared[t].SumSquares() > 0) {
      Scored.push_back(t);
      continue;
    }
    // An empty or uniform template scores as a perfect match everywhere.
    for (int32_t x = Centres.Left; x <= Centres.Right; ++x)
      if (!Skip[size_t(x)])
        for (int32_t y = Centres.Top; y <= Centres.Bottom; ++y)
          Maps[t][size_t(y - MapArea.Top) * Stride + size_t(x - MapArea.Left)] = 255;
  }
  TCorrelationPath Path = FPath;
  if (Path == TCorrelationPath::Widest && !HasAvx512()) Path = TCorrelationPath::Avx2;
  if (!HasAvx2() || int64_t(w) * h > MaxVectorPixels) Path = TCorrelationPath::PerWindow;
  if (Path != TCorrelationPath::PerWindow && !Scored.empty()) ComputeStats(w, h, Centres);
  std::vector<int32_t> Bases(Prepared.size(), 0);
  if (Path != TCorrelationPath::PerWindow)
    for (size_t t : Scored) Bases[t] = Background(Prepared[t]);
  if (Path == TCorrelationPath::Widest) Scored = PairedByOverlap(Prepared, Bases, Scored);
  for (size_t k = 0; k < Scored.size(); ++k) {
    const size_t t = Scored[k];
    if (Path == TCorrelationPath::PerWindow) {
      RaisePerWindow(Prepared[t], Centres, Skip, Maps[t], MapArea);
    } else if (Path == TCorrelationPath::Widest && k + 1 < Scored.size()) {
      const size_t t2 = Scored[++k];
      RaiseVector(Prepared[t], Bases[t], &Prepared[t2], Bases[t2], Centres, Skip, Maps[t], Maps[t2], MapArea);
    } else {
      RaiseVector(Prepared[t], Bases[t], nullptr, 0, Centres, Skip, Maps[t], nullptr, MapArea);
    }
  }
}

void TBandCorrelator::RaisePerWindow(const TCorrelationTemplate& T, const TRect& Centres,
                                     const std::vector<bool>& Skip, uint8_t* Map, const TRect& MapArea) {
  for (size_t c = 0; c < FSources.size(); ++c)
    if (!FRows[c]) FRows[c] = std::make_unique<TCorrelationImage>(*FSources[c], FReach.Top, FReach.Bottom, RowPadding);
  const int32_t hw = T.Width() / 2, hh = T.Height() / 2;
  const size_t Stride = size_t(MapArea.Right - MapArea.Left + 1);
  for (int32_t x = Centres.Left; x <= Centres.Right; ++x) {
    if (Skip[size_t(x)]) continue;
    for (int32_t y = Centres.Top; y <= Centres.Bottom; ++y) {
      uint8_t& Cell = Map[size_t(y - MapArea.Top) * Stride + size_t(x - MapArea.Left)];
      for (const auto& Rows : FRows) {
        const int32_t v = MapScore(FastTemplateCorrelation(T, *Rows, x - hw, y - hh));
        if (v > Cell) Cell = uint8_t(v);
      }
    }
  }
}

void TBandCorrelator::RaiseVector([[maybe_unused]] const TCorrelationTemplate& First,
                                  [[maybe_unused]] int32_t FirstBase,
                                  [[maybe_unused]] const TCorrelationTemplate* Second,
                                  [[maybe_unused]] int32_t SecondBase,
                                  [[maybe_unused]] const TRect& Centres, [[maybe_unused]] const std::vector<bool>& Skip,
                                  [[maybe_unused]] uint8_t* FirstMap, [[maybe_unused]] uint8_t* SecondMap,
                                  [[maybe_unused]] const TRect& MapArea) {
#if defined(__x86_64__)
  const int32_t w = First.Width(), h = First.Height(), hw = w / 2, hh = h / 2;
  const int32_t PairRows = (h + 1) / 2;
  // Only the steps where a template's f pair is not zero.
  const size_t Entry = Second ? 2 * Lanes : 1;
  FStepOffsets.clear();
  FStepValues.clear();
  for (int32_t j = 0; j < w; ++j)
    for (int32_t p = 0; p < PairRows; ++p) {
      const int32_t A = FPair(First, FirstBase, j, p), B = Second ? FPair(*Second, SecondBase, j, p) : 0;
      if (A == 0 && B == 0) continue;
      FStepOffsets.push_back(int32_t(size_t(j) * FPairStride) + 2 * p);
      FStepValues.insert(FStepValues.end(), Entry == 1 ? 1 : Lanes, A);
      if (Second) FStepValues.insert(FStepValues.end(), Lanes, B);
    }
  const TGroupJob Job{FStepOffsets.data(),
                      FStepValues.data(),
                      int32_t(FStepOffsets.size()),
                      FPairStride,
                      size_t(FBlocksPerColumn),
                      ScaleOf(First, FirstBase),
                      Second ? ScaleOf(*Second, SecondBase) : ScaleOf(First, FirstBase)};
  const TGroupScores* Kernels = Second ? PairGroups : Groups;
  const size_t Stride = size_t(MapArea.Right - MapArea.Left + 1);
  const size_t Channels = FPairs.size();
  std::vector<const int32_t*> Columns(Channels);
  std::vector<const TBlockStats*> Blocks(Channels);
  alignas(32) int32_t Best[2 * MaxGroup * Lanes];
  for (int32_t x = Centres.Left; x <= Centres.Right; ++x) {
    if (Skip[size_t(x)]) continue;
    int32_t U = 1;
    while (U < MaxGroup && x + U <= Centres.Right && !Skip[size_t(x + U)]) ++U;
    for (int32_t b = 0; b < FBlocksPerColumn; ++b) {
      const int32_t y0 = Centres.Top + b * Lanes;
      for (size_t c = 0; c < Channels; ++c) {
        Columns[c] = FPairs[c].data() + size_t(x - hw - FReach.Left) * FPairStride + size_t(y0 - hh - FReach.Top);
        Blocks[c] = FStats[c].data() + size_t(x - Centres.Left) * size_t(FBlocksPerColumn) + size_t(b);
      }
      Kernels[U - 1](Job, Columns.data(), Blocks.data(), Channels, Best);
      const int32_t Count = std::min(Lanes, Centres.Bottom - y0 + 1);
      for (int32_t m = 0; m < (Second ? 2 : 1); ++m) {
        uint8_t* Map = m == 0 ? FirstMap : SecondMap;
        for (int32_t u = 0; u < U; ++u) {
          const int32_t* Scores = Best + (m * MaxGroup + u) * Lanes;
          uint8_t* Cell = Map + size_t(y0 - MapArea.Top) * Stride + size_t(x + u - MapArea.Left);
          // Without a branch: which is larger is anybody's guess.
          for (int32_t k = 0; k < Count; ++k, Cell += Stride) *Cell = uint8_t(std::max<int32_t>(*Cell, Scores[k]));
        }
      }
    }
    x += U - 1;
  }
#endif
}

void BestOfMaps(const uint8_t* Maps, int32_t Count, int32_t Width, int32_t Height, uint8_t NoIndex, uint8_t* Best,
                TDIB& Class) {
  Class.RequireFormat(pf8bit);
  if (int32_t(Class.Width()) != Width || int32_t(Class.Height()) != Height) throw rtl::ERangeError();
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* B = Best + size_t(y) * size_t(Width);
    uint8_t* C = Class.ScanLine(y);
    std::fill(B, B + Width, 0);
    std::fill(C, C + Width, NoIndex);
    // Whole rows a map at a time, without branches, so that the loop runs on vectors.
    for (int32_t i = 0; i < Count; ++i) {
      const uint8_t* Map = Maps + (size_t(i) * size_t(Height) + size_t(y)) * size_t(Width);
      for (int32_t x = 0; x < Width; ++x) {
        const bool Higher = Map[x] > B[x];
        B[x] = Higher ? Map[x] : B[x];
        C[x] = Higher ? uint8_t(i) : C[x];
      }
    }
  }
}
