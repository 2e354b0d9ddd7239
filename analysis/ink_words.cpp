// Ink bits of rows and the ink of segmented lines, eight or four words at a time where the
// processor can.
#include "analysis/ink_words.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// The bits of each byte of V in the opposite order: the image's first pixel of a byte, its high
// bit, becomes the low bit.
uint64_t ReverseBitsOfBytes(uint64_t V) {
  V = ((V >> 1) & 0x5555555555555555u) | ((V & 0x5555555555555555u) << 1);
  V = ((V >> 2) & 0x3333333333333333u) | ((V & 0x3333333333333333u) << 2);
  return ((V >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((V & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

bool HasWidestPopcount() {
  static const bool Has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
  return Has;
}

bool HasAvx512Bytes() {
  static const bool Has = __builtin_cpu_supports("avx512bw");
  return Has;
}

bool HasAvx2() {
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
}

// The levels X .. W - 1 one by one, for the ends the vectors leave.
void GreyInkTail(const uint8_t* Row, int32_t X, int32_t W, uint8_t T, uint64_t* Words) {
  for (; X < W; ++X)
    if (Row[X] < T) Words[X >> 6] |= uint64_t(1) << (X & 63);
}

// Sixteen levels compared at once, the signs of the differences read as a mask.
void GreyInkBits128(const uint8_t* Row, int32_t W, uint8_t T, uint64_t* Words) {
  const __m128i Limit = _mm_set1_epi8(char(T));
  int32_t X = 0;
  for (; X + 16 <= W; X += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + X));
    // V >= T exactly where max(V, T) == V.
    const uint32_t NotInk = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(V, Limit), V)));
    Words[X >> 6] |= uint64_t(~NotInk & 0xFFFFu) << (X & 63);
  }
  GreyInkTail(Row, X, W, T, Words);
}

__attribute__((target("avx2"))) void GreyInkBits256(const uint8_t* Row, int32_t W, uint8_t T, uint64_t* Words) {
  const __m256i Limit = _mm256_set1_epi8(char(T));
  int32_t X = 0;
  for (; X + 32 <= W; X += 32) {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row + X));
    const uint32_t NotInk = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(V, Limit), V)));
    Words[X >> 6] |= uint64_t(~NotInk) << (X & 63);
  }
  GreyInkTail(Row, X, W, T, Words);
}

__attribute__((target("avx512f,avx512bw"))) void GreyInkBits512(const uint8_t* Row, int32_t W, uint8_t T,
                                                                 uint64_t* Words) {
  const __m512i Limit = _mm512_set1_epi8(char(T));
  int32_t X = 0;
  for (; X + 64 <= W; X += 64) Words[X >> 6] = _mm512_cmplt_epu8_mask(_mm512_loadu_si512(Row + X), Limit);
  GreyInkTail(Row, X, W, T, Words);
}

// Keeps the first T - J0 (at most a block) of a block's sums.
void StoreBlockSums(const int64_t* Block, int32_t J0, int32_t T, int32_t* Sums) {
  const int32_t N = std::min(T - J0, int32_t(LineSumBlock));
  for (int32_t I = 0; I < N; ++I) Sums[J0 + I] = int32_t(Block[I]);
}

// Word by word, counted in one instruction where the processor can.
__attribute__((target_clones("popcnt", "default"))) void SumSegmentWordsPlain(const uint64_t* Data,
                                                                              const TSegmentWord* Parts,
                                                                              size_t Count, int32_t T,
                                                                              int32_t* Sums) {
  std::fill(Sums, Sums + T, 0);
  for (size_t E = 0; E < Count; ++E) {
    const uint64_t* P = Data + Parts[E].Offset;
    const uint64_t Mask = Parts[E].Mask;
    for (int32_t J = 0; J < T; ++J) Sums[J] += __builtin_popcountll(P[J] & Mask);
  }
}

// A block of lines in eight registers of eight words, each part's words read once for them all.
__attribute__((target("avx512f,avx512vpopcntdq"))) void SumSegmentWords512(const uint64_t* Data,
                                                                            const TSegmentWord* Parts,
                                                                            size_t Count, int32_t T,
                                                                            int32_t* Sums) {
  constexpr int V = int(LineSumBlock / 8);
  for (int32_t J0 = 0; J0 < T; J0 += int32_t(LineSumBlock)) {
    __m512i Acc[V];
    for (int I = 0; I < V; ++I) Acc[I] = _mm512_setzero_si512();
    for (size_t E = 0; E < Count; ++E) {
      const uint64_t* P = Data + Parts[E].Offset + J0;
      const __m512i Mask = _mm512_set1_epi64(int64_t(Parts[E].Mask));
      for (int I = 0; I < V; ++I)
        Acc[I] = _mm512_add_epi64(Acc[I], _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(P + 8 * I), Mask)));
    }
    alignas(64) int64_t Block[LineSumBlock];
    for (int I = 0; I < V; ++I) _mm512_store_si512(Block + 8 * I, Acc[I]);
    StoreBlockSums(Block, J0, T, Sums);
  }
}

// Half a block of lines at a time in eight registers of four words, the bits counted by nibbles.
__attribute__((target("avx2"))) void SumSegmentWords256(const uint64_t* Data, const TSegmentWord* Parts,
                                                        size_t Count, int32_t T, int32_t* Sums) {
  constexpr int V = int(LineSumBlock / 8);
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                        2, 2, 3, 2, 3, 3, 4);
  const __m256i Zero = _mm256_setzero_si256();
  for (int32_t J0 = 0; J0 < T; J0 += int32_t(LineSumBlock)) {
    alignas(32) int64_t Block[LineSumBlock];
    for (int Half = 0; Half < 2; ++Half) {
      __m256i Acc[V];
      for (int I = 0; I < V; ++I) Acc[I] = Zero;
      for (size_t E = 0; E < Count; ++E) {
        const uint64_t* P = Data + Parts[E].Offset + J0 + Half * 4 * V;
        const __m256i Mask = _mm256_set1_epi64x(int64_t(Parts[E].Mask));
        for (int I = 0; I < V; ++I) {
          const __m256i W = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 4 * I)), Mask);
          const __m256i Lo = _mm256_shuffle_epi8(Bits, _mm256_and_si256(W, Nibble));
          const __m256i Hi = _mm256_shuffle_epi8(Bits, _mm256_and_si256(_mm256_srli_epi16(W, 4), Nibble));
          Acc[I] = _mm256_add_epi64(Acc[I], _mm256_sad_epu8(_mm256_add_epi8(Lo, Hi), Zero));
        }
      }
      for (int I = 0; I < V; ++I) _mm256_store_si256(reinterpret_cast<__m256i*>(Block + Half * 4 * V + 4 * I), Acc[I]);
    }
    StoreBlockSums(Block, J0, T, Sums);
  }
}

}  // namespace

void MonoInkBits(const uint8_t* Row, int32_t X0, int32_t W, uint32_t Black, uint64_t* Words) {
  const uint8_t* P = Row + (X0 >> 3);
  const int32_t Shift = X0 & 7;
  // Whole words: the 64 pixels from X0 + 64K lie in the eight bytes from P + 8K and, when X0 is
  // not on a byte, the first bits of the ninth.
  const uint64_t FlipWord = Black != 0 ? 0 : ~uint64_t(0);
  const int32_t Full = W / 64;
  for (int32_t K = 0; K < Full; ++K) {
    const uint8_t* Q = P + 8 * size_t(K);
    uint64_t V;
    std::memcpy(&V, Q, 8);  // little-endian: byte J in bits 8J ..
    if (Shift != 0)
      V = __builtin_bswap64((__builtin_bswap64(V) << Shift) | uint64_t(Q[8] >> (8 - Shift)));
    Words[K] = ReverseBitsOfBytes(V) ^ FlipWord;
  }
  // Whole bytes, then single pixels.
  const uint8_t Flip = Black != 0 ? 0x00 : 0xFF;
  const int32_t Bytes = W / 8;
  auto* Out = reinterpret_cast<uint8_t*>(Words);
  for (int32_t J = Full * 8; J < Bytes; ++J) {
    const uint32_t Pair = Shift == 0 ? P[J] : uint32_t((P[J] << Shift) | (P[J + 1] >> (8 - Shift)));
    Out[J] = uint8_t(ReverseBitsOfBytes(uint8_t(Pair ^ Flip)));
  }
  for (int32_t X = Bytes * 8; X < W; ++X) {
    const int32_t I = X0 + X;
    if (((Row[I >> 3] >> (7 - (I & 7))) & 1u) == Black) Words[X >> 6] |= uint64_t(1) << (X & 63);
  }
}

void GreyInkBits(const uint8_t* Row, int32_t W, uint8_t T, uint64_t* Words, TInkPath Path) {
  if (Path == TInkPath::Widest && HasAvx512Bytes()) return GreyInkBits512(Row, W, T, Words);
  if (Path != TInkPath::Plain && HasAvx2()) return GreyInkBits256(Row, W, T, Words);
  GreyInkBits128(Row, W, T, Words);
}

void SumSegmentWords(const uint64_t* Data, const TSegmentWord* Parts, size_t Count, int32_t T, int32_t* Sums,
                     TInkPath Path) {
  if (Path == TInkPath::Widest && HasWidestPopcount()) return SumSegmentWords512(Data, Parts, Count, T, Sums);
  if (Path != TInkPath::Plain && HasAvx2()) return SumSegmentWords256(Data, Parts, Count, T, Sums);
  SumSegmentWordsPlain(Data, Parts, Count, T, Sums);
}
