// Skew correction by a horizontal and a vertical shear, in place.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

long double Radians(double Degrees) { return static_cast<long double>(Degrees) * PiL / 180; }

// Round half to even as rtl::Round does, by the 1.5 x 2^52 addition for values well inside
// 2^51: the blends run once per pixel and need no extended precision.
int64_t MagicRound(double V) {
  constexpr double Magic = 6755399441055744.0;
  return int64_t((V + Magic) - Magic);
}

int64_t RoundBlend(double V) {
  if (!(std::fabs(V) < 2251799813685248.0)) return rtl::Round(V);
  return MagicRound(V);
}

// Any format through the image's accessors; pixels move whole.
struct TPixelAny {
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) {
    return uint32_t(D.GetPixelValue(X, Y));
  }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) { D.SetPixelValue(X, Y, int32_t(V)); }
};

// One row (Vertical false, index = column) or one column (index = row) of the image.
template <class Px>
struct TLine {
  TDIB& D;
  bool Vertical;
  int32_t Fixed;
  uint32_t Get(int32_t I) const { return Vertical ? Px::Get(D, Fixed, I) : Px::Get(D, I, Fixed); }
  void Set(int32_t I, uint32_t V) const {
    if (Vertical)
      Px::Set(D, Fixed, I, V);
    else
      Px::Set(D, I, Fixed, V);
  }
};

// The shear of one whole image: travel, rates and fill.
struct TShear {
  int32_t DH = 0;
  int32_t DV = 0;
  double TH = 0;  // row rate |DH / H|
  double TV = 0;  // column rate |DV / W|
  int32_t FillColor = 0;
  uint32_t Fill = 0;   // the white value, or FillColor when it is 0 or more
  bool Whole = false;  // pixels move by the rounded travel, unblended
};

// Whole pixels a line moves and the weight of the nearer source pixel; no move at all when the
// shift is 0. The shift is held to the line's length: a shear steeper than the image is wide or
// high would otherwise write past the line.
bool LineShift(double Travel, int32_t N, const TShear& S, int32_t& Sh, double& F) {
  const int64_t Shift = S.Whole ? rtl::Round(Travel) : rtl::Trunc(Travel);
  Sh = int32_t(std::min<int64_t>(Shift, N));
  F = S.Whole ? 1.0 : Travel - double(rtl::Trunc(Travel));
  return Sh > 0;
}

// Moves the N pixels of a line towards its end (Forward) or its start by Travel pixels, the
// vacated ones taking the fill.
template <class Px>
void ShearLine(const TLine<Px>& L, int32_t N, bool Forward, double Travel, const TShear& S) {
  int32_t Sh;
  double F;
  if (!LineShift(Travel, N, S, Sh, F)) return;
  uint32_t Fill = S.Fill;
  if (S.FillColor == -1) Fill = L.Get(Forward ? 0 : N - 1);
  if (Forward) {
    for (int32_t I = N - 1; I >= Sh; --I) L.Set(I, L.Get(I - Sh));
    for (int32_t I = 0; I < Sh; ++I) L.Set(I, Fill);
  } else {
    for (int32_t I = 0; I <= N - 1 - Sh; ++I) L.Set(I, L.Get(I + Sh));
    for (int32_t I = N - Sh; I < N; ++I) L.Set(I, Fill);
  }
}

// Negative HAngle moves rows right, positive left; negative VAngle moves columns up, positive
// down. Rows(Forward) and Columns(Forward) run one pass each.
template <class RowsPass, class ColumnsPass>
void InShearOrder(double HAngle, double VAngle, RowsPass&& Rows, ColumnsPass&& Columns) {
  if (HAngle < 0) Rows(true);
  if (VAngle < 0) Columns(false);
  if (HAngle > 0) Rows(false);
  if (VAngle > 0) Columns(true);
}

// Each pass walks away from the side it reads, so it works in place.
template <class Px>
void RunPixelShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  InShearOrder(
      HAngle, VAngle,
      [&](bool Forward) {
        for (int32_t Y = 0; Y < H; ++Y) ShearLine(TLine<Px>{D, false, Y}, W, Forward, Y * S.TH, S);
      },
      [&](bool Forward) {
        for (int32_t X = 0; X < W; ++X) ShearLine(TLine<Px>{D, true, X}, H, Forward, X * S.TV, S);
      });
}

// The blend Round(F x a + (1 - F) x b) of bytes a and b as MagicRound gives it from the doubles.
inline uint8_t BlendByte(double F, uint8_t A, uint8_t B) {
  return uint8_t(MagicRound(F * double(A) + (1 - F) * double(B)));
}

// The blend is b + R or b - R for u = |a - b|, R = Round(F u) (G = 1 - F exactly: F is a
// fraction of a travel of at least 1). With the weight cut to Q = floor(F 2^24) and
// X = u Q + 2^23, X lies at most 255 units of 2^-24 below (F u + 1/2) 2^24; so unless bits 8 to
// 23 of X are all zeros or all ones, X >> 24 is R, F u stays 2^-24 or more away from a half, and
// the double blend (within 2^-43 of the exact one) rounds alike. The blends whose bits are
// all zeros or all ones there, exact halves among them, are redone in doubles.
struct TFixedWeight {
  uint16_t Hi, Lo;  // Q >> 8 and Q & 255
};

TFixedWeight FixedWeight(double F) {
  const uint32_t Q = uint32_t(std::floor(F * 16777216.0));
  return {uint16_t(Q >> 8), uint16_t(Q & 255)};
}

// The fixed-point blend on 16-bit steps; Near when it must be redone. u Q is (Hi u) 2^8 + Lo u,
// and bits 8 to 23 of X are T + 2^15 (mod 2^16) for T = low16(Hi u) + (Lo u >> 8), whose carry
// into bit 24 is T >= 2^15 (T held at 2^16 - 1: it stays below 2^16 + 2^8).
inline uint8_t FixedBlend(uint8_t A, uint8_t B, TFixedWeight W, bool& Near) {
  const uint16_t U = uint16_t(A > B ? A - B : B - A);
  const uint32_t P = uint32_t(U) * W.Hi;
  const uint32_t Sum = (P & 0xFFFF) + (uint16_t(U * W.Lo) >> 8);
  const uint16_t T = uint16_t(Sum > 0xFFFF ? 0xFFFF : Sum);
  Near = T == 0x7FFF || T == 0x8000;
  const uint8_t R = uint8_t((P >> 16) + (T >> 15));
  return uint8_t(A > B ? B + R : B - R);
}

// The weights of a stretch of blends: one for all, or one a byte (Each).
struct TBlendWeights {
  const double* F;
  const uint16_t* Hi;
  const uint16_t* Lo;
};

// The blends are made in place: Out[k] may be the byte A or B holds at k, or one they hold at
// an index the walk has passed (Down: from the last blend to the first). Every blend reads its
// two bytes before it writes.

// The Count blends one by one in fixed point, the near ones redone.
template <bool Each>
void BlendFixed(const uint8_t* A, const uint8_t* B, uint8_t* Out, int32_t Count, const TBlendWeights& W, bool Down) {
  for (int32_t n = 0; n < Count; ++n) {
    const int32_t k = Down ? Count - 1 - n : n;
    const size_t i = Each ? size_t(k) : 0;
    const uint8_t a = A[k], b = B[k];
    bool Near;
    const uint8_t V = FixedBlend(a, b, {W.Hi[i], W.Lo[i]}, Near);
    Out[k] = Near ? BlendByte(W.F[i], a, b) : V;
  }
}

// The fixed-point blend of 16 bytes widened to 16 bits, step by step as FixedBlend makes it.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i A, __m256i B, __m256i Hi, __m256i Lo,
                                                          __m256i& Near) {
  const __m256i D = _mm256_sub_epi16(A, B), U = _mm256_abs_epi16(D);
  const __m256i T = _mm256_adds_epu16(_mm256_mullo_epi16(U, Hi), _mm256_srli_epi16(_mm256_mullo_epi16(U, Lo), 8));
  const __m256i R = _mm256_add_epi16(_mm256_mulhi_epu16(U, Hi), _mm256_srli_epi16(T, 15));
  Near = _mm256_or_si256(_mm256_cmpeq_epi16(T, _mm256_set1_epi16(int16_t(0x8000))),
                         _mm256_cmpeq_epi16(T, _mm256_set1_epi16(0x7FFF)));
  return _mm256_add_epi16(B, _mm256_sign_epi16(R, D));
}

// The blends of a block marked near a half made again from the doubles: A, B and Out from the
// block's first blend, weights from I.
template <bool Each>
void RedoMarked(const uint8_t* A, const uint8_t* B, uint8_t* Out, uint32_t Marks, const TBlendWeights& W, size_t I) {
  for (; Marks != 0; Marks &= Marks - 1) {
    const int32_t j = __builtin_ctz(Marks);
    Out[j] = BlendByte(W.F[Each ? I + j : 0], A[j], B[j]);
  }
}

// A block with blends near a half left for later, read from rows that stay as they are.
struct TNearBlock {
  const uint8_t* A;
  const uint8_t* B;
  uint8_t* Out;
  uint32_t Marks;
};

// Where the blocks with blends near a half go: redone at once (Next null), or listed at Next
// with the marks of the blends the block owns (Keep) and redone later. Where such blocks are
// frequent, as in the columns of a vertical pass whose weights come near a tenth, a branch on
// every block stalls the walk far more than the redoing costs.
struct TNearBlocks {
  TNearBlock* Next = nullptr;
  int32_t Own = 0;  // blends from the first one the stretch owns
};

// The 32 blends from k on into Out, or into To when given (To[0] for Out[k]); Keep holds the
// blends of the block that are kept.
template <bool Each>
__attribute__((target("avx2"))) inline void BlendBlock(const uint8_t* A, const uint8_t* B, uint8_t* Out, int32_t k,
                                                       const TBlendWeights& W, TNearBlocks& Near, uint32_t Keep,
                                                       uint8_t* To = nullptr) {
  __m256i M[2], R[2];
  for (int h = 0; h < 2; ++h) {
    const int32_t i = k + 16 * h;
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i)));
    const __m256i Hi = Each ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(W.Hi + i))
                            : _mm256_set1_epi16(int16_t(W.Hi[0]));
    const __m256i Lo = Each ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(W.Lo + i))
                            : _mm256_set1_epi16(int16_t(W.Lo[0]));
    R[h] = BlendLanes(a, b, Hi, Lo, M[h]);
  }
  const __m256i Bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(R[0], R[1]), 0xD8);
  uint8_t* Dest = To ? To : Out + k;
  if (Near.Next) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest), Bytes);
    const uint32_t Marks =
        Keep & uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(M[0], M[1]), 0xD8)));
    *Near.Next = {A + k, B + k, Out + k, Marks};
    Near.Next += Marks != 0;
    return;
  }
  const __m256i Any = _mm256_or_si256(M[0], M[1]);
  if (_mm256_testz_si256(Any, Any)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest), Bytes);
    return;
  }
  // The near ones redone before anything is written.
  alignas(32) uint8_t Made[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Made), Bytes);
  RedoMarked<Each>(A + k, B + k, Made,
                   uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(M[0], M[1]), 0xD8))), W,
                   size_t(k));
  std::memcpy(Dest, Made, 32);
}

// Blocks of 32 blends over Count >= 32 in the order of the walk, Block(k, Keep, To) each. The
// blends short of a whole block, last in the walk, are made as a block that takes in blends
// already written, of which only the new ones are kept (their bytes are still unread). Keep
// holds the blends of a block that are kept and that the stretch owns (the first Own).
template <class TBlock>
__attribute__((always_inline)) inline void WalkBlocks(uint8_t* Out, int32_t Count, bool Down, int32_t Own,
                                                      TBlock&& Block) {
  auto Owned = [&](int32_t k) {
    const int32_t n = Own - k;
    return n >= 32 ? ~0u : n <= 0 ? 0u : (1u << n) - 1;
  };
  const int32_t Rest = Count % 32;
  alignas(32) uint8_t Made[32];
  if (Down) {
    for (int32_t k = Count - 32; k >= Rest; k -= 32) Block(k, Owned(k), nullptr);
    if (Rest == 0) return;
    Block(0, Owned(0) & ((1u << Rest) - 1), Made);
    std::memcpy(Out, Made, size_t(Rest));
  } else {
    for (int32_t k = 0; k + 32 <= Count; k += 32) Block(k, Owned(k), nullptr);
    if (Rest == 0) return;
    Block(Count - 32, Owned(Count - 32) & ~((1u << (32 - Rest)) - 1), Made);
    std::memcpy(Out + Count - Rest, Made + 32 - Rest, size_t(Rest));
  }
}

template <bool Each>
__attribute__((target("avx2"))) void BlendAvx2(const uint8_t* A, const uint8_t* B, uint8_t* Out, int32_t Count,
                                               const TBlendWeights& W, bool Down, TNearBlocks& Near) {
  WalkBlocks(Out, Count, Down, Near.Own, [&](int32_t k, uint32_t Keep, uint8_t* To) __attribute__((target("avx2"))) {
    BlendBlock<Each>(A, B, Out, k, W, Near, Keep, To);
  });
}

// BlendBlock for processors without AVX2, every block redone at once: plain loops the
// compiler may put on the vectors of the baseline.
template <bool Each>
void BlendPlain(const uint8_t* A, const uint8_t* B, uint8_t* Out, int32_t Count, const TBlendWeights& W, bool Down) {
  WalkBlocks(Out, Count, Down, Count, [&](int32_t k, uint32_t, uint8_t* To) {
    uint8_t Made[32], Marked[32];
    for (int32_t j = 0; j < 32; ++j) {
      const size_t i = Each ? size_t(k + j) : 0;
      bool Near;
      Made[j] = FixedBlend(A[k + j], B[k + j], {W.Hi[i], W.Lo[i]}, Near);
      Marked[j] = Near;
    }
    uint32_t Marks = 0;
    for (int32_t j = 0; j < 32; ++j) Marks |= uint32_t(Marked[j]) << j;
    RedoMarked<Each>(A + k, B + k, Made, Marks, W, size_t(k));
    std::memcpy(To ? To : Out + k, Made, 32);
  });
}

// Out[k] = BlendByte(F[k], A[k], B[k]) (F[0] for all unless Each).
template <bool Each>
void BlendBytes(const uint8_t* A, const uint8_t* B, uint8_t* Out, int32_t Count, const TBlendWeights& W, bool Nearest,
                bool Down, TNearBlocks* Near = nullptr) {
  // Fixed point holds under rounding to nearest only.
  if (!Nearest) {
    for (int32_t n = 0; n < Count; ++n) {
      const int32_t k = Down ? Count - 1 - n : n;
      Out[k] = BlendByte(W.F[Each ? k : 0], A[k], B[k]);
    }
    return;
  }
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  TNearBlocks AtOnce;
  if (Count < 32)
    BlendFixed<Each>(A, B, Out, Count, W, Down);
  else if (Avx2)
    BlendAvx2<Each>(A, B, Out, Count, W, Down, Near ? *Near : AtOnce);
  else
    BlendPlain<Each>(A, B, Out, Count, W, Down);
}

// The blended shear of one row held as bytes, in place, Bpp bytes a pixel: pixel I takes F times
// the pixel Sh before it (Forward) or after it, plus 1 - F times that pixel's neighbour towards
// I; every channel byte alike. Walking away from the side read, each pixel is read before it is
// written.
void ShearBytes(uint8_t* Row, int32_t N, int32_t Bpp, bool Forward, int32_t Sh, double F, const uint8_t* Fill,
                bool Nearest) {
  const TFixedWeight Q = FixedWeight(F);
  const TBlendWeights W{&F, &Q.Hi, &Q.Lo};
  const int32_t s = Sh * Bpp, Bytes = N * Bpp;
  if (Forward) {
    BlendBytes<false>(Row, Row + Bpp, Row + s, Bytes - s, W, Nearest, true);
    for (int32_t I = 0; I < Sh; ++I) std::memcpy(Row + size_t(I) * Bpp, Fill, size_t(Bpp));
  } else {
    BlendBytes<false>(Row + s, Row + s - Bpp, Row, Bytes - s, W, Nearest, false);
    for (int32_t I = N - Sh; I < N; ++I) std::memcpy(Row + size_t(I) * Bpp, Fill, size_t(Bpp));
  }
}

// The bytes of a raw 8- or 24-bit value as the pixel setters store it.
void FillBytes(int32_t Bpp, uint32_t V, uint8_t* Out) {
  if (Bpp == 1) {
    Out[0] = uint8_t(V);
  } else {
    Out[0] = uint8_t(V >> 16);
    Out[1] = uint8_t(V >> 8);
    Out[2] = uint8_t(V);
  }
}

// Columns X0 .. X1 - 1 that move by the same whole pixels Sh, and each one's weight.
struct TColumnRun {
  int32_t X0, X1, Sh;
};

// The columns' shifts and weights of a vertical pass, runs of equal shifts in column order.
std::vector<TColumnRun> ColumnRuns(int32_t W, int32_t H, const TShear& S, std::vector<double>& F) {
  std::vector<TColumnRun> Runs;
  F.assign(size_t(W), 0.0);
  for (int32_t X = 0; X < W; ++X) {
    int32_t Sh;
    double Fx;
    if (!LineShift(X * S.TV, H, S, Sh, Fx)) Sh = 0;
    F[size_t(X)] = Fx;
    if (Runs.empty() || Runs.back().Sh != Sh)
      Runs.push_back({X, X + 1, Sh});
    else
      Runs.back().X1 = X + 1;
  }
  return Runs;
}

// The weights of a vertical pass, one a byte, as doubles and in fixed point.
struct TColumnWeights {
  std::vector<double> F;
  std::vector<uint16_t> Hi, Lo;
};

// Row Y of a vertical pass in place: row Y of a column moved by Sh blends rows Y - Sh and
// Y - Sh + 1 (Forward) or Y + Sh and Y + Sh - 1; rows past the travel take the fill. A column
// reads row Y only for Sh 0 or 1, and Sh grows along the row. Blocks with blends near a half
// wait in Later until the row is done, but for Sh 1, which reads the row it writes.
void BlendColumnsOfRow(uint8_t* const* Rows, int32_t Y, int32_t H, bool Forward, const std::vector<TColumnRun>& Runs,
                       int32_t Bpp, const TColumnWeights& Wt, bool Nearest, const uint8_t* Fill, const uint8_t* Edge,
                       TNearBlock* Later) {
  uint8_t* Row = Rows[Y];
  const size_t Bytes = Wt.F.size();
  TNearBlocks Near{Later, 0};
  for (const TColumnRun& R : Runs) {
    const size_t B0 = size_t(R.X0) * size_t(Bpp), Count = size_t(R.X1 - R.X0) * size_t(Bpp);
    uint8_t* O = Row + B0;
    if (R.Sh == 0) continue;
    if (Forward ? Y < R.Sh : Y > H - 1 - R.Sh) {
      if (!Edge)
        for (size_t k = 0; k < Count; k += size_t(Bpp)) std::memcpy(O + k, Fill, size_t(Bpp));
      else if (Edge != Row)
        std::memcpy(O, Edge + B0, Count);
    } else {
      const uint8_t* A = Rows[Forward ? Y - R.Sh : Y + R.Sh] + B0;
      const uint8_t* B = Rows[Forward ? Y - R.Sh + 1 : Y + R.Sh - 1] + B0;
      // Whole vectors while the row lasts: the bytes past the stretch belong to the next ones,
      // which read other rows and write them again.
      const size_t Whole = std::min((Count + 31) & ~size_t(31), Bytes - B0);
      // The row this stretch first reads a few rows on is read nowhere before.
      const int32_t Ahead = Forward ? std::max(Y - R.Sh - 4, 0) : std::min(Y + R.Sh + 4, H - 1);
      for (size_t k = 0; k < Count; k += 64) __builtin_prefetch(Rows[Ahead] + B0 + k);
      const TBlendWeights W{Wt.F.data() + B0, Wt.Hi.data() + B0, Wt.Lo.data() + B0};
      Near.Own = int32_t(Count);
      BlendBytes<true>(A, B, O, int32_t(Whole), W, Nearest, false, R.Sh == 1 ? nullptr : &Near);
    }
  }
  const TBlendWeights W{Wt.F.data(), Wt.Hi.data(), Wt.Lo.data()};
  for (const TNearBlock* P = Later; P != Near.Next; ++P) RedoMarked<true>(P->A, P->B, P->Out, P->Marks, W, size_t(P->Out - Row));
}

// The vertical pass of an 8- or 24-bit image row by row. Walking away from the side read,
// every row read still holds its old pixels, the fill rows and the edge row last of all.
void ShearColumnsInRows(TDIB& D, bool Forward, const TShear& S, int32_t Bpp, const uint8_t* Fill, bool Nearest) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<double> FX;
  const std::vector<TColumnRun> Runs = ColumnRuns(W, H, S, FX);
  const size_t Bytes = size_t(W) * size_t(Bpp);
  TColumnWeights Wt{std::vector<double>(Bytes), std::vector<uint16_t>(Bytes), std::vector<uint16_t>(Bytes)};
  for (size_t k = 0; k < Bytes; ++k) {
    Wt.F[k] = FX[k / size_t(Bpp)];
    const TFixedWeight Q = FixedWeight(Wt.F[k]);
    Wt.Hi[k] = Q.Hi;
    Wt.Lo[k] = Q.Lo;
  }
  uint8_t* const* Rows = D.LineBits();
  const uint8_t* Edge = S.FillColor == -1 ? Rows[Forward ? 0 : H - 1] : nullptr;
  // A block a run and one for each 32 bytes at most, and room for one more not kept.
  std::vector<TNearBlock> Later(Bytes / 32 + Runs.size() + 1);
  for (int32_t Step = 0; Step < H; ++Step)
    BlendColumnsOfRow(Rows, Forward ? H - 1 - Step : Step, H, Forward, Runs, Bpp, Wt, Nearest, Fill, Edge,
                      Later.data());
}

// The blended shear of 8- and 24-bit images, rows and columns in place.
void RunByteShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height()), Bpp = D.BitCount() == 24 ? 3 : 1;
  uint8_t Fill[3];
  FillBytes(Bpp, S.Fill, Fill);
  // The fixed-point blends hold under rounding to nearest only; the mode stays for the whole call.
  const bool Nearest = std::fegetround() == FE_TONEAREST;
  InShearOrder(
      HAngle, VAngle,
      [&](bool Forward) {
        for (int32_t Y = 0; Y < H; ++Y) {
          int32_t Sh;
          double F;
          if (!LineShift(Y * S.TH, W, S, Sh, F)) continue;
          uint8_t* Row = D.ScanLine(Y);
          // The row after next on its way while this one is blended from its end.
          if (Y + 2 < H) {
            const uint8_t* Next = D.ScanLine(Y + 2);
            for (size_t k = 0; k < size_t(W) * size_t(Bpp); k += 64) __builtin_prefetch(Next + k);
          }
          uint8_t Edge[3];
          std::memcpy(Edge, Row + size_t(Forward ? 0 : W - 1) * size_t(Bpp), size_t(Bpp));
          ShearBytes(Row, W, Bpp, Forward, Sh, F, S.FillColor == -1 ? Edge : Fill, Nearest);
        }
      },
      [&](bool Forward) { ShearColumnsInRows(D, Forward, S, Bpp, Fill, Nearest); });
}

// ---- 1-bit images by words ----------------------------------------------------------------------

// A blend of two bits a and b rounds to a value other than 0 for the pairs the three masks
// (all ones or none) hold: a and b both set, a alone, b alone.
struct TBitBlend {
  uint64_t Both, AOnly, BOnly;
  uint64_t Of(uint64_t A, uint64_t B) const { return (A & B & Both) | (A & ~B & AOnly) | (~A & B & BOnly); }
};

TBitBlend BitBlend(double F) {
  const double G = 1 - F;
  auto Set = [](double V) { return MagicRound(V) != 0 ? ~uint64_t(0) : uint64_t(0); };
  return {Set(F * 1.0 + G * 1.0), Set(F * 1.0 + G * 0.0), Set(F * 0.0 + G * 1.0)};
}

// The first Count bits of a word as a mask (Count 0 .. 64).
uint64_t Leading(int64_t Count) {
  return Count <= 0 ? 0 : Count >= 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> Count);
}

// Bits R .. R + 63 of the words from Words[0] on, a row of big-endian words held with enough
// zero words on both sides; no branch for R 0.
inline uint64_t WordAt(const uint64_t* Words, int R) { return (Words[0] << R) | ((Words[1] >> 1) >> (63 - R)); }

// N blended words of a row from its words at WA and WB, bits RA and RB on.
void BlendBitWords(const uint64_t* WA, int RA, const uint64_t* WB, int RB, TBitBlend Blend, uint64_t* Out,
                   int64_t N) {
  for (int64_t w = 0; w < N; ++w) Out[w] = Blend.Of(WordAt(WA + w, RA), WordAt(WB + w, RB));
}

// The horizontal pass of a 1-bit image: each row moves whole bits, a blended pixel being its
// nearer or farther source bit or both as the row's weight rounds.
void ShearBitRows(TDIB& D, bool Forward, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int64_t N = (W + 63) / 64;
  const size_t RowBytes = (size_t(W) + 7) / 8;
  // A shift of up to the width reads at most N + 1 words before or after the row.
  std::vector<uint64_t> Padded(static_cast<size_t>(3 * N + 3), 0), Out(static_cast<size_t>(N));
  uint64_t* In = Padded.data() + N + 1;
  const uint64_t White = S.Fill != 0 ? ~uint64_t(0) : 0;
  // Words of the row within its bytes, and those within its width.
  const int64_t InBytes = int64_t(RowBytes / 8), InWidth = W / 64;
  for (int32_t Y = 0; Y < H; ++Y) {
    int32_t Sh;
    double F;
    if (!LineShift(Y * S.TH, W, S, Sh, F)) continue;
    uint8_t* Row = D.ScanLine(Y);
    for (int64_t w = 0; w < InBytes; ++w) {
      uint64_t V;
      std::memcpy(&V, Row + 8 * w, 8);
      In[w] = __builtin_bswap64(V);
    }
    if (InBytes < N) {
      uint64_t V = 0;
      std::memcpy(&V, Row + 8 * InBytes, RowBytes - 8 * size_t(InBytes));
      In[InBytes] = __builtin_bswap64(V);
    }
    // Only the row's bits count: those past it come from padding.
    if (W % 64 != 0) In[N - 1] &= ~uint64_t(0) << (64 - W % 64);
    const TBitBlend Blend = BitBlend(F);
    const int32_t Edge = Forward ? 0 : W - 1;
    const uint64_t Fill = S.FillColor == -1 ? ((In[Edge / 64] >> (63 - Edge % 64)) & 1 ? ~uint64_t(0) : 0) : White;
    // Out[I] blends In[I - Sh] and In[I - Sh + 1] (Forward), or In[I + Sh] and In[I + Sh - 1].
    const int64_t PA = Forward ? -Sh : Sh, PB = Forward ? 1 - Sh : Sh - 1;
    const uint64_t* WA = In + (PA >> 6);
    const uint64_t* WB = In + (PB >> 6);
    const int RA = int(PA & 63), RB = int(PB & 63);
    BlendBitWords(WA, RA, WB, RB, Blend, Out.data(), N);
    // Filled: I < Sh (Forward), I >= W - Sh.
    for (int64_t w = Forward ? 0 : (W - Sh) / 64; Forward ? 64 * w < Sh : w < N; ++w) {
      const int64_t I0 = 64 * w;
      const uint64_t Filled = Forward ? Leading(Sh - I0) : ~Leading(W - Sh - I0);
      Out[size_t(w)] = (Out[size_t(w)] & ~Filled) | (Fill & Filled);
    }
    for (int64_t w = 0; w < InWidth; ++w) {
      const uint64_t Big = __builtin_bswap64(Out[size_t(w)]);
      std::memcpy(Row + 8 * w, &Big, 8);
    }
    if (InWidth < N) {
      // The bits of a last partial byte past the width stay.
      uint8_t Last[8];
      const uint64_t Big = __builtin_bswap64(Out[size_t(InWidth)]);
      std::memcpy(Last, &Big, 8);
      const size_t Whole = size_t(W) / 8, From = 8 * size_t(InWidth);
      std::memcpy(Row + From, Last, Whole - From);
      if (Whole < RowBytes) {
        const uint8_t Keep = uint8_t(0xFFu >> (W % 8));
        Row[Whole] = uint8_t((Last[Whole - From] & ~Keep) | (Row[Whole] & Keep));
      }
    }
  }
}

// A stretch of the columns of one 64-bit word of the stored rows (bytes in memory order) that
// move by the same Sh; the masks hold the stretch's columns for which a blend of set bits
// gives a set bit.
struct TWordPart {
  uint32_t Word;
  int32_t Sh;
  uint64_t Columns;
  TBitBlend Blend;  // of its columns, zero elsewhere
};

// A stretch of the columns of one word that, past the fill rows, take the bits of the row Off
// rows back (Forward) or on AND those of the row Off2 rows back or on: a blend that follows its
// nearer or its farther pixel alone (Off2 = Off), or, at a weight of one half, needs both.
struct TWordCopy {
  uint32_t Word;
  int32_t Off, Off2;
  uint64_t Columns;
};

// The mask bit of column X within its stored 64-bit word.
uint64_t ColumnBit(int32_t X) {
  uint8_t Bytes[8] = {};
  Bytes[(X >> 3) & 7] = uint8_t(0x80u >> (X & 7));
  uint64_t M;
  std::memcpy(&M, Bytes, 8);
  return M;
}

// The copies of one stored word in the rows past the fill, where a row's bits come from the
// Rows rows K .. K + Rows - 1 back (Forward) or on: Both[i][j] holds the columns that take the
// bits set in rows K + i and K + j alike; the bits past the width (Keep) keep their value.
struct TWordColumn {
  size_t Word;
  int32_t K, Rows;
  uint64_t Both[3][3], Keep;
};

// The word columns of a vertical pass made of copies, or none where a word's copies reach more
// than three neighbouring rows or the rows do not lie a fixed stride apart.
std::vector<TWordColumn> WordColumns(const std::vector<TWordCopy>& Copies, uint8_t* const* Rows, int32_t H,
                                     ptrdiff_t& Stride) {
  std::vector<TWordColumn> Cols;
  if (Copies.empty() || H < 2) return Cols;
  Stride = Rows[1] - Rows[0];
  for (int32_t Y = 2; Y < H; ++Y)
    if (Rows[Y] - Rows[Y - 1] != Stride) return Cols;
  for (size_t k = 0; k < Copies.size();) {
    const uint32_t Word = Copies[k].Word;
    size_t End = k;
    int32_t K = INT32_MAX, KMax = 0;
    for (; End < Copies.size() && Copies[End].Word == Word; ++End) {
      K = std::min({K, Copies[End].Off, Copies[End].Off2});
      KMax = std::max({KMax, Copies[End].Off, Copies[End].Off2});
    }
    if (KMax > K + 2) return {};
    TWordColumn C{Word, K, KMax - K + 1, {}, ~uint64_t(0)};
    for (; k < End; ++k) {
      const TWordCopy& P = Copies[k];
      const int32_t i = std::min(P.Off, P.Off2) - K, j = std::max(P.Off, P.Off2) - K;
      C.Both[i][j] |= P.Columns;
      C.Keep &= ~P.Columns;
    }
    Cols.push_back(C);
  }
  return Cols;
}

// Count rows (away from the side read) of one word column from Row on: each source word is read
// once, the row K + 1 back of one row being the row K back of the next. Bytes 4 for the last
// half word of rows of whole 32-bit words.
template <size_t Bytes, int32_t N>
void ShearWordColumn(uint8_t* Row, ptrdiff_t Step, int32_t Count, const TWordColumn& C) {
  auto Load = [](const uint8_t* P) {
    uint64_t V = 0;
    std::memcpy(&V, P, Bytes);
    return V;
  };
  // The masks held apart from the rows written, which the compiler cannot tell from them.
  uint64_t M[N][N];
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = 0; j < N; ++j) M[i][j] = C.Both[i][j];
  const uint64_t Keep = C.Keep;
  const uint8_t* From = Row + C.K * Step;
  uint64_t R[N];
  for (int32_t i = 0; i + 1 < N; ++i) R[i] = Load(From + i * Step);
  for (int32_t n = 0; n < Count; ++n, Row += Step, From += Step) {
    R[N - 1] = Load(From + (N - 1) * Step);
    uint64_t V = Keep != 0 ? Load(Row) & Keep : 0;
    for (int32_t i = 0; i < N; ++i)
      for (int32_t j = i; j < N; ++j) V |= R[i] & R[j] & M[i][j];
    std::memcpy(Row, &V, Bytes);
    for (int32_t i = 0; i + 1 < N; ++i) R[i] = R[i + 1];
  }
}

template <size_t Bytes>
void ShearWordColumnOf(uint8_t* Row, ptrdiff_t Step, int32_t Count, const TWordColumn& C) {
  switch (C.Rows) {
    case 1: ShearWordColumn<Bytes, 1>(Row, Step, Count, C); break;
    case 2: ShearWordColumn<Bytes, 2>(Row, Step, Count, C); break;
    default: ShearWordColumn<Bytes, 3>(Row, Step, Count, C); break;
  }
}

// The rows past the fill of a vertical pass, Count of them from row Y0 on, in bands of rows
// whose sources stay near in the cache; every word column on its own, as none reads another.
void ShearWordColumns(uint8_t* const* Rows, int32_t Y0, int32_t Count, bool Forward, ptrdiff_t Stride, size_t Half,
                      const std::vector<TWordColumn>& Cols) {
  constexpr int32_t Band = 32;
  const ptrdiff_t Step = Forward ? -Stride : Stride;
  for (int32_t n = 0; n < Count; n += Band) {
    const int32_t InBand = std::min(Band, Count - n);
    uint8_t* Row = Rows[Forward ? Y0 - n : Y0 + n];
    for (const TWordColumn& C : Cols) {
      uint8_t* W = Row + 8 * C.Word;
      if (C.Word == Half)
        ShearWordColumnOf<4>(W, Step, InBand, C);
      else
        ShearWordColumnOf<8>(W, Step, InBand, C);
    }
  }
}

// The vertical pass of a 1-bit image on stored words: a column keeps its bit position, so the
// parts of a word that move alike take their bits from the same rows. Past the fill rows, copies
// go by word columns; the rest row by row.
void ShearBitColumns(TDIB& D, bool Forward, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<double> FX;
  const std::vector<TColumnRun> Runs = ColumnRuns(W, H, S, FX);
  std::vector<TWordPart> Parts;
  // The same columns as copies where every blend follows one pixel or both; empty otherwise.
  std::vector<TWordCopy> Copies;
  bool Copying = true;
  int32_t MaxSh = 0;
  for (const TColumnRun& R : Runs) {
    MaxSh = std::max(MaxSh, R.Sh);
    for (int32_t X = R.X0; X < R.X1; ++X) {
      const uint32_t Word = uint32_t(X / 64);
      const uint64_t Bit = ColumnBit(X);
      if (Parts.empty() || Parts.back().Word != Word || Parts.back().Sh != R.Sh) Parts.push_back({Word, R.Sh, 0, {0, 0, 0}});
      TWordPart& P = Parts.back();
      P.Columns |= Bit;
      const TBitBlend B = BitBlend(FX[size_t(X)]);
      P.Blend.Both |= Bit & B.Both;
      P.Blend.AOnly |= Bit & B.AOnly;
      P.Blend.BOnly |= Bit & B.BOnly;
      // Set bits blend to a set bit, and at most one of the two pixels decides a mixed pair.
      int32_t Off = 0, Off2 = 0;
      if (R.Sh != 0) {
        Copying = Copying && B.Both != 0 && (B.AOnly == 0 || B.BOnly == 0);
        Off = B.BOnly != 0 ? R.Sh - 1 : R.Sh;
        Off2 = B.AOnly != 0 ? R.Sh : R.Sh - 1;
      }
      if (Copies.empty() || Copies.back().Word != Word || Copies.back().Off != Off || Copies.back().Off2 != Off2)
        Copies.push_back({Word, Off, Off2, 0});
      Copies.back().Columns |= Bit;
    }
  }
  if (!Copying) Copies.clear();
  const uint64_t White = S.Fill != 0 ? ~uint64_t(0) : 0;
  uint8_t* const* Rows = D.LineBits();
  // Rows are whole 32-bit words: a last half word is read and written on its own.
  const size_t Stride = D.BytesPerLine(), Half = Stride % 8 == 0 ? SIZE_MAX : Stride / 8;
  auto Load = [&](const uint8_t* Row, uint32_t Word) {
    uint64_t V = 0;
    if (Word == Half)
      std::memcpy(&V, Row + 8 * size_t(Word), 4);
    else
      std::memcpy(&V, Row + 8 * size_t(Word), 8);
    return V;
  };
  // Bits past the width keep their value.
  auto Store = [&](uint8_t* Row, uint32_t Word, uint64_t V, uint64_t Columns) {
    const uint64_t New = (V & Columns) | (Load(Row, Word) & ~Columns);
    if (Word == Half)
      std::memcpy(Row + 8 * size_t(Word), &New, 4);
    else
      std::memcpy(Row + 8 * size_t(Word), &New, 8);
  };
  const uint8_t* EdgeRow = Rows[Forward ? 0 : H - 1];
  ptrdiff_t RowStride = 0;
  const std::vector<TWordColumn> Cols = WordColumns(Copies, Rows, H, RowStride);
  int32_t First = 0;
  if (!Cols.empty() && MaxSh < H) {
    First = H - MaxSh;
    ShearWordColumns(Rows, Forward ? H - 1 : 0, First, Forward, RowStride, Half, Cols);
  }
  for (int32_t Step = First; Step < H; ++Step) {
    const int32_t Y = Forward ? H - 1 - Step : Step;
    uint8_t* Row = Rows[Y];
    if (!Copies.empty() && (Forward ? Y >= MaxSh : Y <= H - 1 - MaxSh)) {
      for (size_t k = 0; k < Copies.size();) {
        const uint32_t Word = Copies[k].Word;
        uint64_t Columns = 0, V = 0;
        for (; k < Copies.size() && Copies[k].Word == Word; ++k) {
          Columns |= Copies[k].Columns;
          const TWordCopy& C = Copies[k];
          V |= Load(Rows[Forward ? Y - C.Off : Y + C.Off], Word) & Load(Rows[Forward ? Y - C.Off2 : Y + C.Off2], Word) &
               C.Columns;
        }
        Store(Row, Word, V, Columns);
      }
      continue;
    }
    for (size_t k = 0; k < Parts.size();) {
      const uint32_t Word = Parts[k].Word;
      uint64_t Columns = 0, V = 0;
      for (; k < Parts.size() && Parts[k].Word == Word; ++k) {
        const TWordPart& P = Parts[k];
        Columns |= P.Columns;
        if (P.Sh == 0) {
          V |= Load(Row, Word) & P.Columns;
        } else if (Forward ? Y < P.Sh : Y > H - 1 - P.Sh) {
          V |= (S.FillColor == -1 ? Load(EdgeRow, Word) : White) & P.Columns;
        } else {
          const uint64_t A = Load(Rows[Forward ? Y - P.Sh : Y + P.Sh], Word);
          const uint64_t B = Load(Rows[Forward ? Y - P.Sh + 1 : Y + P.Sh - 1], Word);
          V |= P.Blend.Of(A, B);
        }
      }
      Store(Row, Word, V, Columns);
    }
  }
}

// The blended shear of 1-bit images, on whole words.
void RunBitShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  InShearOrder(
      HAngle, VAngle, [&](bool Forward) { ShearBitRows(D, Forward, S); },
      [&](bool Forward) { ShearBitColumns(D, Forward, S); });
}

TShear MakeShear(const TDIB& D, int32_t DH, int32_t DV, int32_t FillColor, bool Whole) {
  TShear S;
  S.DH = DH;
  S.DV = DV;
  S.TH = std::fabs(double(DH) / double(D.Height()));
  S.TV = std::fabs(double(DV) / double(D.Width()));
  S.FillColor = FillColor;
  S.Fill = uint32_t(FillColor >= 0 ? FillColor : D.GetWhiteValue());
  S.Whole = Whole;
  return S;
}

// Moves the first W pixels of every row By columns right. ShiftHorizontal refuses 15-bit rows,
// whose pixels are two bytes as 16-bit ones; the columns vacated are filled afterwards anyway.
void ShiftRowsRight(TDIB& D, int32_t W, int32_t By) {
  if (D.PixelFormat() != pf15bit) {
    D.ShiftHorizontal(By, 0);
    return;
  }
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y) {
    uint8_t* Row = D.ScanLine(Y);
    std::memmove(Row + 2 * size_t(By), Row, 2 * size_t(W));
  }
}

// Adds |DV| rows (at the top when DV < 0) and |DH| columns (at the left when DH > 0) and fills
// them with the fill, or for a negative FillColor with the nearest pixel of the old image.
void EnlargeCanvas(TDIB& D, const TShear& S) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const int32_t AH = std::abs(S.DH);
  const int32_t AV = std::abs(S.DV);
  D.Resize(chk::add(W, AH), chk::add(H, AV), 0);
  const int32_t NW = chk::add(W, AH);
  const int32_t NH = chk::add(H, AV);
  if (S.DV < 0) D.ShiftVertical(AV, 0);
  const int32_t Top = S.DV < 0 ? 0 : H;
  const int32_t EdgeRow = S.DV < 0 ? AV : H - 1;
  for (int32_t X = 0; X < NW; ++X) {
    const int32_t V = S.FillColor >= 0 ? int32_t(S.Fill) : D.GetPixelValue(X, EdgeRow);
    for (int32_t Y = Top; Y < Top + AV; ++Y) D.SetPixelValue(X, Y, V);
  }
  if (S.DH > 0) ShiftRowsRight(D, W, AH);
  const int32_t Left = S.DH > 0 ? 0 : W;
  const int32_t EdgeColumn = S.DH > 0 ? AH : W - 1;
  for (int32_t Y = 0; Y < NH; ++Y) {
    const int32_t V = S.FillColor >= 0 ? int32_t(S.Fill) : D.GetPixelValue(EdgeColumn, Y);
    for (int32_t X = Left; X < Left + AH; ++X) D.SetPixelValue(X, Y, V);
  }
}

// The total travels of the blending shears.
void InterpolatingTravels(double HAngle, double VAngle, long double W, long double H, int32_t& DH, int32_t& DV) {
  DH = chk::narrow<int32_t>(rtl::Round(std::cos(Radians(HAngle) - PiL / 2) * H));
  DV = chk::narrow<int32_t>(rtl::Round(std::sin(Radians(VAngle)) * W));
}

void CorrectInterpolating(TDIB& D, double HAngle, double VAngle, int32_t FillColor,
                          bool IncreaseSize) {
  int32_t DH, DV;
  InterpolatingTravels(HAngle, VAngle, D.Width(), D.Height(), DH, DV);
  if (DH == 0 && DV == 0) return;
  const TShear S = MakeShear(D, DH, DV, FillColor, false);
  if (IncreaseSize) EnlargeCanvas(D, S);
  if (D.PixelFormat() == pf1bit)
    RunBitShears(D, HAngle, VAngle, S);
  else
    RunByteShears(D, HAngle, VAngle, S);
}

// The positions on a line of N pixels, sheared by Travel towards its end (Forward) or its
// start, whose blend makes pixel I: one, both on an even weight, none where it was vacated.
int32_t LineSources(double Travel, int32_t N, bool Forward, int32_t I, int32_t (&Out)[2]) {
  int32_t Sh;
  double F;
  if (!LineShift(Travel, N, TShear{}, Sh, F)) {
    Out[0] = I;
    return 1;
  }
  if (Forward ? I < Sh : I > N - 1 - Sh) return 0;
  const int32_t A = Forward ? I - Sh : I + Sh, B = Forward ? I - Sh + 1 : I + Sh - 1;
  // As the 1-bit blend rounds: a bit wins with a weight above a half.
  if (F > 0.5) {
    Out[0] = A;
    return 1;
  }
  if (1 - F > 0.5) {
    Out[0] = B;
    return 1;
  }
  Out[0] = A;
  Out[1] = B;
  return 2;
}

}  // namespace

TDeskewSources::TDeskewSources(double Angle, int32_t Width, int32_t Height) : FWidth(Width), FHeight(Height) {
  if (Width <= 0 || Height <= 0) return;
  int32_t DH, DV;
  InterpolatingTravels(Angle, Angle, Width, Height, DH, DV);
  if (DH == 0 && DV == 0) return;
  FRowsForward = Angle < 0;
  FColumnsForward = Angle > 0;
  FRowRate = std::fabs(double(DH) / double(Height));
  FColumnRate = std::fabs(double(DV) / double(Width));
}

int32_t TDeskewSources::Of(int32_t X, int32_t Y, TPoint (&Sources)[4]) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  // The column pass ran last, so it is undone first.
  int32_t Rows[2], Columns[2];
  const int32_t NRows = LineSources(X * FColumnRate, FHeight, FColumnsForward, Y, Rows);
  int32_t N = 0;
  for (int32_t r = 0; r < NRows; ++r) {
    const int32_t NColumns = LineSources(Rows[r] * FRowRate, FWidth, FRowsForward, X, Columns);
    for (int32_t c = 0; c < NColumns; ++c) Sources[N++] = Point(Columns[c], Rows[r]);
  }
  return N;
}

uint32_t BlendRGB(uint32_t A, uint32_t B, double WA, double WB) {
  uint32_t R = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const double C = double((A >> Shift) & 255) * WA + double((B >> Shift) & 255) * WB;
    R |= (uint32_t(RoundBlend(C)) & 255u) << Shift;
  }
  return R;
}

void SkewOps::CorrectSkew(double HAngle, double VAngle, int32_t FillColor, bool Interpolate,
                          bool IncreaseSize) {
  if (!Interpolate) {
    CorrectSkewGenericNoInterpolation(HAngle, FillColor, IncreaseSize);
    return;
  }
  switch (self().PixelFormat()) {
    case pf1bit: CorrectSkew1Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    case pf8bit: CorrectSkew8Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    case pf24bit: CorrectSkew24Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    default: break;
  }
}

void SkewOps::CorrectSkew1Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf1bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew8Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf8bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew24Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf24bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkewGenericNoInterpolation(double Angle, int32_t FillColor,
                                                bool IncreaseSize) {
  TDIB& D = self();
  D.RequireImage();
  rtl::FpuGuarded([&] {
    const long double A = Radians(Angle);
    const int32_t DV = chk::narrow<int32_t>(rtl::Round(std::sin(A) * (long double)D.Width()));
    if (DV == 0) return;
    const int32_t DH = chk::narrow<int32_t>(rtl::Round(std::sin(A) * (long double)D.Height()));
    const TShear S = MakeShear(D, DH, DV, FillColor, true);
    if (IncreaseSize) EnlargeCanvas(D, S);
    RunPixelShears<TPixelAny>(D, Angle, Angle, S);
  });
}
