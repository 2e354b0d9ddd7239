// Scaling by nearest neighbour or box average, resampling to new resolutions, free rotation.
// Scale and Rotate run under the floating-point guard; their products are formed in extended
// precision (long double), the box averages' sums in double, and rounded half to even, so
// results match pixel for pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "image/colour_halving.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

using Ext = long double;

// Round half to even under the guard's rounding to nearest; rtl::Round keeps the caller's
// environment intact, which costs more than the whole average of a pixel.
int64_t RoundNearest(Ext x) { return std::llrintl(x); }

// W / N: an extended quotient kept in a double.
double Ratio(uint32_t W, int32_t N) { return double(Ext(W) / Ext(N)); }

// Source index Round(i x r), kept inside the source: an enlargement by more than two would
// otherwise round the last indices up to the first column or row past the source.
uint32_t Nearest(uint32_t i, double r, uint32_t Count) {
  const int64_t V = RoundNearest(Ext(i) * Ext(r));
  return uint32_t(std::clamp<int64_t>(V, 0, int64_t(Count) - 1));
}

// First and last source index of the box of new index i.
void Box(uint32_t i, double r, Ext Offset, uint32_t Count, uint32_t& First, uint32_t& Last) {
  int64_t L;
  if (Offset == -1.0L && r >= 1.0 && r < 2147483648.0 && r == double(int64_t(r))) {
    // A whole reduction: the extended products are exact integers (below 2^63), so integers
    // give the same boxes without the rounding-mode switches, which cost a row loop dearly.
    const int64_t R = int64_t(r);
    First = uint32_t(int64_t(i) * R);
    L = (int64_t(i) + 1) * R - 1;
  } else {
    First = uint32_t(rtl::Trunc(Ext(i) * Ext(r)));
    L = rtl::Trunc(Ext(i + 1) * Ext(r) + Offset);
  }
  Last = L >= int64_t(Count) ? Count - 1 : uint32_t(std::max<int64_t>(L, First));
}

inline uint64_t LoadBig(const uint8_t* P);

// The Count bytes from P (at most eight) as the top of a big-endian word, zeros after them.
inline uint64_t LoadBigPadded(const uint8_t* P, size_t Count) {
  uint8_t B[8] = {};
  std::memcpy(B, P, Count);
  return LoadBig(B);
}

// Writes Count output bits (Count <= 8) at byte Out, the bits past Count keeping their value.
inline void PutByte(uint8_t& Out, uint32_t Bits, uint32_t Count) {
  const uint32_t Keep = Count >= 8 ? 0u : 0xFFu >> Count;
  Out = uint8_t((Bits & ~Keep) | (Out & Keep));
}

// A shrinking nearest-neighbour scale of a 1-bit image, row by row into place: new row y is
// source row Round(y H / NH) with its first NW bits sampled and the rest kept, as the column
// pass over every row and the row copies leave it; the canvas shrinks after.
bool ShrinkBitsNearest(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  const uint32_t W = Me.Width(), H = Me.Height(), NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);
  if (Me.PixelFormat() != pf1bit || NW > W || NH > H) return false;
  const size_t Stride = Me.BytesPerLine();
  const double rx = Ratio(W, NewWidth), ry = Ratio(H, NewHeight);
  // Each group of eight new pixels reads a 64-bit window of its row from byte Base[k]; bit b
  // of the group is the window's bit Shift[8k + b] (counted from the low end).
  const uint32_t Groups = (NW + 7) / 8;
  std::vector<uint32_t> Base(Groups);
  std::vector<uint8_t> Shift(size_t(Groups) * 8, 0);
  bool Windows = true;
  for (uint32_t k = 0; k < Groups; ++k) {
    const uint32_t First = NW < W ? Nearest(8 * k, rx, W) : 8 * k;
    Base[k] = First / 8;
    for (uint32_t x = 8 * k; x < std::min(NW, 8 * k + 8); ++x) {
      const uint32_t Offset = (NW < W ? Nearest(x, rx, W) : x) - 8 * Base[k];
      if (Offset > 63) Windows = false;
      Shift[x] = uint8_t(63 - std::min<uint32_t>(Offset, 63));
    }
  }
  if (!Windows) return false;
  std::vector<uint8_t> Temp(Stride + 8, 0);
  for (uint32_t y = 0; y < NH; ++y) {
    const uint32_t From = NH < H ? Nearest(y, ry, H) : y;
    const uint8_t* Row = Me.ScanLine(int32_t(From));
    std::memcpy(Temp.data(), Row, Stride);
    if (NW < W) {
      for (uint32_t k = 0; k < Groups; ++k) {
        const uint64_t Window =
            Base[k] + 8 <= Stride ? LoadBig(Row + Base[k]) : LoadBigPadded(Row + Base[k], Stride - Base[k]);
        const uint8_t* Sh = &Shift[size_t(k) * 8];
        uint32_t Byte = 0;
        for (uint32_t b = 0; b < 8; ++b) Byte |= uint32_t((Window >> Sh[b]) & 1u) << (7 - b);
        PutByte(Temp[k], Byte, NW - 8 * k);  // Temp[k] still holds Row[k]
      }
    }
    std::memcpy(Me.ScanLine(int32_t(y)), Temp.data(), Stride);
  }
  Me.Resize(NewWidth, NewHeight, 0);
  return true;
}

void ScaleNearest(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  if (ShrinkBitsNearest(Me, NewWidth, NewHeight)) return;
  const uint32_t W = Me.Width(), H = Me.Height();
  const uint32_t NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);
  if (NW < W) {
    const double r = Ratio(W, NewWidth);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < NW; ++x)
        Me.SetPixelValue(int32_t(x), int32_t(y), Me.GetPixelValue(int32_t(Nearest(x, r, W)), int32_t(y)));
  }
  if (NH < H) {
    const double r = Ratio(H, NewHeight);
    for (uint32_t y = 0; y < NH; ++y) {
      const uint32_t From = Nearest(y, r, H);
      if (From != y) std::memcpy(Me.ScanLine(int32_t(y)), Me.ScanLine(int32_t(From)), Me.BytesPerLine());
    }
  }
  Me.Resize(NewWidth, NewHeight, 0);
  if (NW > W) {
    const double r = Ratio(W, NewWidth);
    for (uint32_t y = 0; y < Me.Height(); ++y)
      for (uint32_t x = NW; x-- > 0;)
        Me.SetPixelValue(int32_t(x), int32_t(y), Me.GetPixelValue(int32_t(Nearest(x, r, W)), int32_t(y)));
  }
  if (NH > H) {
    const double r = Ratio(H, NewHeight);
    for (uint32_t y = NH; y-- > 0;) {
      const uint32_t From = Nearest(y, r, H);
      if (From != y) std::memcpy(Me.ScanLine(int32_t(y)), Me.ScanLine(int32_t(From)), Me.BytesPerLine());
    }
  }
}

// The box average of one channel is Round(S / n) for the integer sum S of its n samples: the
// double sum of the shares v / n lies far closer to S / n than the distance of S / n from the
// next half, 1 / (2n), as long as n stays small. Only an exact half needs the shares themselves,
// and then only when n is no power of two (shares and sums are exact otherwise).
constexpr uint32_t ExactBoxLimit = 1u << 15;

// Round(S / n) half to even, or -1 when the sum of the shares must decide.
int32_t BoxRound(uint32_t S, uint32_t n) {
  const uint32_t q = S / n, r2 = 2 * (S % n);
  if (r2 < n) return int32_t(q);
  if (r2 > n) return int32_t(q + 1);
  if ((n & (n - 1)) == 0) return int32_t(q + (q & 1));
  return -1;
}

// BoxRound for every sum of n samples of at most 255, one table for each small box size met:
// a division per channel would cost more than the rest of the average.
class BoxRounds {
public:
  // Null for sizes without a table.
  const int16_t* Table(uint32_t n) {
    if (n > 64) return nullptr;
    if (n >= FTables.size()) FTables.resize(n + 1);
    std::vector<int16_t>& T = FTables[n];
    if (T.empty()) {
      T.resize(255 * size_t(n) + 1);
      for (uint32_t k = 0; k < T.size(); ++k) T[k] = int16_t(BoxRound(k, n));
    }
    return T.data();
  }

private:
  std::vector<std::vector<int16_t>> FTables;
};

// The averages of one row of boxes from the running sums of its column sums (K channels a
// column, Prefix[x] the columns before x; unsigned differences are exact below 2^32), -1 where
// the shares must decide; Tables holds each box's BoxRounds table or null. True when every
// average is decided.
template <size_t K>
bool AverageRow(const uint32_t* Prefix, const uint32_t* X0, const uint32_t* X1, uint32_t NW, uint32_t Rows,
                const int16_t* const* Tables, int32_t* Out) {
  int32_t Least = 0;
  for (uint32_t i = 0; i < NW; ++i, Out += K) {
    const uint32_t a = X0[i], b = X1[i];
    const uint32_t Count = (b - a + 1) * Rows;
    if (Count > ExactBoxLimit) {
      for (size_t c = 0; c < K; ++c) Out[c] = -1;
      Least = -1;
      continue;
    }
    const int16_t* Table = Tables[i];
    for (size_t c = 0; c < K; ++c) {
      const uint32_t S = Prefix[size_t(b + 1) * K + c] - Prefix[size_t(a) * K + c];
      Out[c] = Table ? Table[S] : BoxRound(S, Count);
      Least = std::min(Least, Out[c]);
    }
  }
  return Least == 0;
}

// Raw values of row Y of a 4-, 15-, 16- or 32-bit image, the way GetPixelValue gives them.
void RawRow(const TDIB& D, uint32_t Y, uint32_t* Out) {
  const uint32_t W = D.Width();
  const uint8_t* Row = D.ScanLine(int32_t(Y));
  switch (D.PixelFormat()) {
    case pf4bit:
      for (uint32_t x = 0; x < W; ++x) Out[x] = (x & 1) == 0 ? uint32_t(Row[x >> 1] >> 4) : uint32_t(Row[x >> 1] & 15);
      break;
    default:
      for (uint32_t x = 0; x < W; ++x) Out[x] = uint32_t(D.GetPixelValue(int32_t(x), int32_t(Y)));
  }
}

// Calls Fn with the channel count K (1, 3 or 4) as a constant.
template <class Fn>
void WithChannels(size_t K, Fn&& F) {
  switch (K) {
    case 1: F(std::integral_constant<size_t, 1>{}); break;
    case 3: F(std::integral_constant<size_t, 3>{}); break;
    default: F(std::integral_constant<size_t, 4>{}); break;
  }
}

// Prefix[(x + 1) K + c] = the sum of Value(k) over the channel-c entries k of columns 0 .. x; the
// running sums stay in registers.
template <size_t K, class ValueOf>
void RunningSums(uint32_t W, ValueOf Value, uint32_t* Prefix) {
  uint32_t Run[K] = {};
  for (uint32_t x = 0; x < W; ++x)
    for (size_t c = 0; c < K; ++c) {
      Run[c] += Value(size_t(x) * K + c);
      Prefix[size_t(x + 1) * K + c] = Run[c];
    }
}

// Acc[k] += Row[k] for the Count values of a row.
template <class T>
void AddRow(uint32_t* __restrict Acc, const T* __restrict Row, size_t Count) {
  for (size_t k = 0; k < Count; ++k) Acc[k] += Row[k];
}

// Acc[x] += bit x of a 1-bit row of W pixels.
void AddBits(uint32_t* Acc, const uint8_t* Row, uint32_t W) {
  uint32_t x = 0;
  for (; x + 8 <= W; x += 8) {
    const uint32_t B = Row[x >> 3];
    for (uint32_t b = 0; b < 8; ++b) Acc[x + b] += (B >> (7 - b)) & 1u;
  }
  for (; x < W; ++x) Acc[x] += (Row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// Bit i of a 1-bit row set for a value other than 0, whole bytes at once; the bits past N in
// the last byte stay.
void PutBits(uint8_t* Row, const int32_t* Values, uint32_t N) {
  uint32_t i = 0;
  for (; i + 8 <= N; i += 8) {
    uint32_t B = 0;
    for (uint32_t b = 0; b < 8; ++b) B |= uint32_t(Values[i + b] != 0) << (7 - b);
    Row[i >> 3] = uint8_t(B);
  }
  for (; i < N; ++i) {
    const uint8_t Mask = uint8_t(0x80u >> (i & 7));
    Row[i >> 3] = Values[i] != 0 ? uint8_t(Row[i >> 3] | Mask) : uint8_t(Row[i >> 3] & ~Mask);
  }
}

// ---- Whole-ratio reductions ----------------------------------------------------------------------

// Round(S / 4) half to even for the sums S of 2 x 2 grey boxes. Output byte i is stored after
// bytes 2i and 2i + 1 of both rows are read, so the output may be R0 itself.
inline uint8_t QuarterRound(uint32_t S) { return uint8_t((S + 1 + ((S >> 2) & 1)) >> 2); }

__attribute__((target("avx2"))) void HalveBytesAvx2(const uint8_t* R0, const uint8_t* R1, uint8_t* Out, uint32_t N) {
  const __m256i Ones = _mm256_set1_epi8(1), One16 = _mm256_set1_epi16(1);
  uint32_t i = 0;
  for (; i + 32 <= N; i += 32) {
    __m256i S[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R0 + 2 * i + 32 * h));
      const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R1 + 2 * i + 32 * h));
      // Sums of the byte pairs of both rows, 16 bits each.
      const __m256i Sum = _mm256_add_epi16(_mm256_maddubs_epi16(A, Ones), _mm256_maddubs_epi16(B, Ones));
      const __m256i Odd = _mm256_and_si256(_mm256_srli_epi16(Sum, 2), One16);
      S[h] = _mm256_srli_epi16(_mm256_add_epi16(Sum, _mm256_add_epi16(One16, Odd)), 2);
    }
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(S[0], S[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + i), Packed);
  }
  for (; i < N; ++i) Out[i] = QuarterRound(uint32_t(R0[2 * i]) + R0[2 * i + 1] + R1[2 * i] + R1[2 * i + 1]);
}

void HalveBytes(const uint8_t* R0, const uint8_t* R1, uint8_t* Out, uint32_t N) {
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  if (Avx2) return HalveBytesAvx2(R0, R1, Out, N);
  for (uint32_t i = 0; i < N; ++i)
    Out[i] = QuarterRound(uint32_t(R0[2 * i]) + R0[2 * i + 1] + R1[2 * i] + R1[2 * i + 1]);
}

// The same for 2 x 2 boxes of colour pixels, N new pixels, channel by channel. Four new pixels
// at a time: each half of a vector holds two boxes' row of 12 bytes, each channel's byte beside
// its neighbour's, so that pair sums come in one step. New pixels 4k .. 4k + 3 are written
// after the bytes of their boxes are read and end before the bytes of the next boxes, so the
// output may be R0 itself.
// Bytes 0 .. 15 and 12 .. 27 from P, a half each.
__attribute__((target("avx2"))) inline __m256i LoadTwoBoxRows(const uint8_t* P) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 12)), 1);
}

__attribute__((target("avx2"))) uint32_t HalveTriplesAvx2(const uint8_t* R0, const uint8_t* R1, uint8_t* Out,
                                                          uint32_t N) {
  const __m256i Pairs = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1, 0, 3, 1, 4, 2, 5, 6, 9,
                                         7, 10, 8, 11, -1, -1, -1, -1);
  const __m256i Ones = _mm256_set1_epi8(1), One16 = _mm256_set1_epi16(1);
  uint32_t i = 0;
  // The loads reach 28 bytes past the first box, the stores 14 past the first new pixel.
  for (; i + 5 <= N; i += 4) {
    const __m256i A = _mm256_shuffle_epi8(LoadTwoBoxRows(R0 + 6 * size_t(i)), Pairs);
    const __m256i B = _mm256_shuffle_epi8(LoadTwoBoxRows(R1 + 6 * size_t(i)), Pairs);
    const __m256i Sum = _mm256_add_epi16(_mm256_maddubs_epi16(A, Ones), _mm256_maddubs_epi16(B, Ones));
    const __m256i Odd = _mm256_and_si256(_mm256_srli_epi16(Sum, 2), One16);
    const __m256i Rounded = _mm256_srli_epi16(_mm256_add_epi16(Sum, _mm256_add_epi16(One16, Odd)), 2);
    const __m256i Bytes = _mm256_packus_epi16(Rounded, Rounded);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + 3 * size_t(i)), _mm256_castsi256_si128(Bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + 3 * size_t(i) + 6), _mm256_extracti128_si256(Bytes, 1));
  }
  return i;
}

// Eight new pixels at a time: one permute of the 48 bytes of a row's eight boxes puts each
// channel's byte beside its neighbour's; the 24 pair sums come first, then narrow to bytes.
// Masked loads and stores touch nothing past the boxes and the new pixels.
__attribute__((target("avx512bw,avx512vl,avx512vbmi"))) uint32_t HalveTriplesVbmi(const uint8_t* R0, const uint8_t* R1,
                                                                         uint8_t* Out, uint32_t N) {
  alignas(64) uint8_t Index[64] = {};
  for (uint32_t m = 0; m < 24; ++m) {
    Index[2 * m] = uint8_t(6 * (m / 3) + m % 3);
    Index[2 * m + 1] = uint8_t(6 * (m / 3) + m % 3 + 3);
  }
  const __m512i Pairs = _mm512_load_si512(Index);
  const __m512i Ones = _mm512_set1_epi8(1), One16 = _mm512_set1_epi16(1);
  const __mmask64 Boxes = (uint64_t(1) << 48) - 1;
  uint32_t i = 0;
  for (; i + 8 <= N; i += 8) {
    const __m512i A = _mm512_maskz_permutexvar_epi8(~uint64_t(0), Pairs, _mm512_maskz_loadu_epi8(Boxes, R0 + 6 * size_t(i)));
    const __m512i B = _mm512_maskz_permutexvar_epi8(~uint64_t(0), Pairs, _mm512_maskz_loadu_epi8(Boxes, R1 + 6 * size_t(i)));
    const __m512i Sum = _mm512_add_epi16(_mm512_maddubs_epi16(A, Ones), _mm512_maddubs_epi16(B, Ones));
    const __m512i Odd = _mm512_and_si512(_mm512_srli_epi16(Sum, 2), One16);
    const __m512i Rounded = _mm512_srli_epi16(_mm512_add_epi16(Sum, _mm512_add_epi16(One16, Odd)), 2);
    _mm256_mask_storeu_epi8(Out + 3 * size_t(i), 0xFFFFFF, _mm512_maskz_cvtepi16_epi8(0xFFFFFFFF, Rounded));
  }
  return i;
}

}  // namespace

void HalveTriplesOn(THalvingPath Path, const uint8_t* R0, const uint8_t* R1, uint8_t* Out, uint32_t N) {
  static const bool Vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl");
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  uint32_t i = 0;
  if (Path == THalvingPath::Widest && Vbmi)
    i = HalveTriplesVbmi(R0, R1, Out, N);
  else if (Path != THalvingPath::Plain && Avx2)
    i = HalveTriplesAvx2(R0, R1, Out, N);
  for (; i < N; ++i)
    for (uint32_t c = 0; c < 3; ++c)
      Out[3 * i + c] = QuarterRound(uint32_t(R0[6 * i + c]) + R0[6 * i + 3 + c] + R1[6 * i + c] + R1[6 * i + 3 + c]);
}

namespace {

// Bits 7, 5, 3 and 1 of a byte as a nibble.
constexpr std::array<uint8_t, 256> OddBits = [] {
  std::array<uint8_t, 256> T{};
  for (uint32_t b = 0; b < 256; ++b)
    T[b] = uint8_t(((b >> 4) & 8) | ((b >> 3) & 4) | ((b >> 2) & 2) | ((b >> 1) & 1));
  return T;
}();

// Every third bit of 12 dropped (the last of each group of three), eight bits left.
constexpr std::array<uint8_t, 4096> TwoOfThree = [] {
  std::array<uint8_t, 4096> T{};
  for (uint32_t v = 0; v < 4096; ++v) {
    uint32_t B = 0;
    for (int g = 0; g < 4; ++g) B = (B << 2) | ((v >> (10 - 3 * g)) & 3);
    T[v] = uint8_t(B);
  }
  return T;
}();

// The top bit of each bit pair of a big-endian word, gathered into the low 32 bits.
inline uint64_t PairTops(uint64_t X) {
  X = (X >> 1) & 0x5555555555555555u;
  X = (X | (X >> 1)) & 0x3333333333333333u;
  X = (X | (X >> 2)) & 0x0F0F0F0F0F0F0F0Fu;
  X = (X | (X >> 4)) & 0x00FF00FF00FF00FFu;
  X = (X | (X >> 8)) & 0x0000FFFF0000FFFFu;
  return (X | (X >> 16)) & 0xFFFFFFFFu;
}

inline uint64_t LoadBig(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return __builtin_bswap64(V);
}

// A 1-bit row of N new pixels from rows R0 and R1 of 2 x 2 boxes: a box is set with three of
// its four bits, Round(S / 4) being 0 for two (a half, to even). Byte k of the output reads
// bytes 2k and 2k + 1, so the output may be R0 itself.
void HalveBits(const uint8_t* R0, const uint8_t* R1, uint8_t* Out, uint32_t N) {
  auto Boxes = [](uint64_t P, uint64_t Q) {
    const uint64_t AB = P & (P << 1), CD = Q & (Q << 1), AoB = P | (P << 1), CoD = Q | (Q << 1);
    return PairTops((AB & CoD) | (CD & AoB));
  };
  uint32_t k = 0;
  // Eight source bytes give four output bytes, read before any of them is written.
  for (; 8 * (k + 4) <= N; k += 4) {
    const uint32_t V = uint32_t(Boxes(LoadBig(R0 + 2 * k), LoadBig(R1 + 2 * k)));
    const uint32_t Big = __builtin_bswap32(V);
    std::memcpy(Out + k, &Big, 4);
  }
  auto Pairs = [](uint8_t P, uint8_t Q) {
    const uint32_t a = P, c = Q;
    const uint32_t AB = a & (a << 1), CD = c & (c << 1), AoB = a | (a << 1), CoD = c | (c << 1);
    return OddBits[((AB & CoD) | (CD & AoB)) & 0xFF];
  };
  for (; 8 * k < N; ++k) {
    const uint32_t B = uint32_t(Pairs(R0[2 * k], R1[2 * k]) << 4) | Pairs(R0[2 * k + 1], R1[2 * k + 1]);
    PutByte(Out[k], B, N - 8 * k);
  }
}

// A 1-bit row of N new pixels from the boxes of a reduction by 2/3 (1, 2, 1, 2 ... pixels
// wide), over the vertical AND and OR of the box's rows (the same row for a box one row high):
// a box one pixel wide needs its pixels all set, one two pixels wide three of four (or both of
// its two). A and O hold the rows' bytes and three more.
void TwoThirdsBits(const uint8_t* A, const uint8_t* O, uint8_t* Out, uint32_t N) {
  for (uint32_t k = 0; 8 * k < N; k += 2) {
    const uint8_t* a = A + 3 * (k / 2);
    const uint8_t* o = O + 3 * (k / 2);
    const uint32_t Av = (uint32_t(a[0]) << 16) | (uint32_t(a[1]) << 8) | a[2];
    const uint32_t Ov = (uint32_t(o[0]) << 16) | (uint32_t(o[1]) << 8) | o[2];
    // Column 3m + 1 of each group: its own AND with the next one's OR, or the reverse.
    const uint32_t Two = (Av & (Ov << 1)) | ((Av << 1) & Ov);
    const uint32_t Z = (Av & 0x924924u) | (Two & 0x492492u);
    PutByte(Out[k], TwoOfThree[Z >> 12], N - 8 * k);
    if (8 * (k + 1) < N) PutByte(Out[k + 1], TwoOfThree[Z & 0xFFF], N - 8 * (k + 1));
  }
}

// The double sum of the shares v / n over a box, in the order the box rule adds them: on an
// exact half of a box whose size is no power of two, the shares' rounding decides the result.
template <class Sample>
double ShareSum(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t n, Sample Value) {
  double Sum = 0;
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x) Sum += double(Value(x, y)) / double(n);
  return Sum;
}

// The box averages of Source at NewWidth x NewHeight written to the top-left pixels of Me,
// which may be Source itself when nothing grows: box (i, j) reads only source pixels at or
// right of and below (i, j), so the new pixels can replace the old ones in ascending order.
void BoxAverages(const TDIB* Source, TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  const uint32_t W = Source->Width(), H = Source->Height();
  const uint32_t NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);

  const double rx = Ratio(W, NewWidth), ry = Ratio(H, NewHeight);
  const Ext ox = NW > W ? 0.5L : -1.0L;
  const Ext oy = NH > H ? 0.5L : -1.0L;
  std::vector<uint32_t> X0(NW), X1(NW);
  for (uint32_t i = 0; i < NW; ++i) Box(i, rx, ox, W, X0[i], X1[i]);

  const TPixelFormat Format = Source->PixelFormat();
  // Grey and colour rows hold one byte a channel, in the order of the fields.
  const bool Bytes = Format == pf24bit || Format == pf8bit;
  // Channels of other formats hold at most 8 bits, which the exact integer path relies on.
  const bool Narrow = Format >= pf1bit && Format <= pf32bit;
  // Boxes of 2 x 2 (grey or 1-bit), or 1 and 2 pixels wide by turns (1-bit), have rows of their own.
  bool Halves = Format == pf8bit || Format == pf1bit || Format == pf24bit, Thirds = Format == pf1bit;
  for (uint32_t i = 0; i < NW; ++i) {
    Halves = Halves && X0[i] == 2 * i && X1[i] == 2 * i + 1;
    Thirds = Thirds && X0[i] == 3 * (i / 2) + (i & 1) && X1[i] == 3 * (i / 2) + 2 * (i & 1);
  }
  std::vector<uint8_t> RowA, RowO;
  const TPixelFields& Fields = PixelFields(Format);
  const size_t K = Fields.size();
  std::vector<uint32_t> Raw(Bytes ? 0 : W), Acc(size_t(W) * K), Prefix(size_t(W + 1) * K);
  std::vector<int32_t> Averages(size_t(NW) * K);
  BoxRounds Rounds;
  // Each box's rounding table, for every box height met: heights alternate when the ratio is
  // not whole.
  std::vector<std::vector<const int16_t*>> TablesOfRows;
  for (uint32_t j = 0; j < NH; ++j) {
    uint32_t y0, y1;
    Box(j, ry, oy, H, y0, y1);
    const uint32_t Rows = y1 - y0 + 1;
    if (Halves && y0 == 2 * j && y1 == 2 * j + 1) {
      const uint8_t* R0 = Source->ScanLine(int32_t(y0));
      const uint8_t* R1 = Source->ScanLine(int32_t(y1));
      // Row 0 may be written over its own source, which both halvings allow.
      if (Format == pf1bit)
        HalveBits(R0, R1, Me.ScanLine(int32_t(j)), NW);
      else if (Format == pf24bit)
        HalveTriplesOn(THalvingPath::Widest, R0, R1, Me.ScanLine(int32_t(j)), NW);
      else
        HalveBytes(R0, R1, Me.ScanLine(int32_t(j)), NW);
      continue;
    }
    if (Thirds && y0 == 3 * (j / 2) + (j & 1) && y1 == 3 * (j / 2) + 2 * (j & 1)) {
      const size_t Stride = Source->BytesPerLine();
      RowA.assign(Stride + 3, 0);
      std::memcpy(RowA.data(), Source->ScanLine(int32_t(y0)), Stride);
      RowO = RowA;
      const uint8_t* R1 = Source->ScanLine(int32_t(y1));
      for (size_t k = 0; k < Stride; ++k) {
        RowA[k] &= R1[k];
        RowO[k] |= R1[k];
      }
      TwoThirdsBits(RowA.data(), RowO.data(), Me.ScanLine(int32_t(j)), NW);
      continue;
    }
    // Column sums of every channel over the box rows; the rows of one box fit 32 bits by the limit.
    if (Narrow && Rows <= ExactBoxLimit) {
      if (Bytes && Rows <= 2) {
        // The usual halving: the two rows' bytes straight into the running sums.
        const uint8_t* R0 = Source->ScanLine(int32_t(y0));
        const uint8_t* R1 = Source->ScanLine(int32_t(y1));
        const uint32_t Second = Rows == 2 ? 1 : 0;
        WithChannels(K, [&](auto Kc) {
          RunningSums<Kc()>(W, [&](size_t k) { return uint32_t(R0[k]) + (R1[k] & (0u - Second)); }, Prefix.data());
        });
      } else {
        std::fill(Acc.begin(), Acc.end(), 0u);
        for (uint32_t y = y0; y <= y1; ++y) {
          if (Bytes) {
            AddRow(Acc.data(), Source->ScanLine(int32_t(y)), Acc.size());
            continue;
          }
          if (Format == pf1bit) {
            AddBits(Acc.data(), Source->ScanLine(int32_t(y)), W);
            continue;
          }
          RawRow(*Source, y, Raw.data());
          if (K == 1) {
            AddRow(Acc.data(), Raw.data(), Acc.size());
            continue;
          }
          for (size_t c = 0; c < K; ++c)
            for (uint32_t x = 0; x < W; ++x) Acc[size_t(x) * K + c] += (Raw[x] >> Fields[c].Shift) & Fields[c].Mask;
        }
        WithChannels(K, [&](auto Kc) { RunningSums<Kc()>(W, [&](size_t k) { return Acc[k]; }, Prefix.data()); });
      }
      if (Rows >= TablesOfRows.size()) TablesOfRows.resize(Rows + 1);
      std::vector<const int16_t*>& Tables = TablesOfRows[Rows];
      if (Tables.empty()) {
        Tables.resize(NW);
        for (uint32_t i = 0; i < NW; ++i) {
          const uint32_t Count = (X1[i] - X0[i] + 1) * Rows;
          Tables[i] = Count <= ExactBoxLimit ? Rounds.Table(Count) : nullptr;
        }
      }
      bool Decided = false;
      WithChannels(K, [&](auto Kc) {
        Decided = AverageRow<Kc()>(Prefix.data(), X0.data(), X1.data(), NW, Rows, Tables.data(), Averages.data());
      });
      if (Decided && Bytes) {
        uint8_t* Target = Me.ScanLine(int32_t(j));
        for (size_t k = 0; k < Averages.size(); ++k) Target[k] = uint8_t(Averages[k]);
        continue;
      }
      if (Decided && Format == pf1bit) {
        PutBits(Me.ScanLine(int32_t(j)), Averages.data(), NW);
        continue;
      }
    } else {
      std::fill(Averages.begin(), Averages.end(), -1);
    }
    uint8_t* Target = Me.ScanLine(int32_t(j));
    for (uint32_t i = 0; i < NW; ++i) {
      const uint32_t a = X0[i], b = X1[i];
      uint32_t Value = 0;
      for (size_t c = 0; c < K; ++c) {
        int64_t V = Averages[size_t(i) * K + c];
        if (V < 0) {
          const uint32_t Count = (b - a + 1) * Rows;
          const double Sum = Bytes ? ShareSum(a, b, y0, y1, Count,
                                              [&](uint32_t x, uint32_t y) { return Source->ScanLine(int32_t(y))[K * x + c]; })
                                   : ShareSum(a, b, y0, y1, Count, [&](uint32_t x, uint32_t y) {
                                       return (uint32_t(Source->GetPixelValue(int32_t(x), int32_t(y))) >> Fields[c].Shift) &
                                              Fields[c].Mask;
                                     });
          V = std::min<int64_t>(Fields[c].Mask, RoundNearest(Sum));
        }
        if (Bytes)
          Target[K * i + c] = uint8_t(V);
        else
          Value |= uint32_t(V) << Fields[c].Shift;
      }
      if (Format == pf1bit) {
        const uint8_t Mask = uint8_t(0x80u >> (i & 7));
        Target[i >> 3] = Value != 0 ? uint8_t(Target[i >> 3] | Mask) : uint8_t(Target[i >> 3] & ~Mask);
      } else if (!Bytes) {
        Me.SetPixelValue(int32_t(i), int32_t(j), int32_t(Value));
      }
    }
  }
}

// Refuses, as a size no block holds, a scale whose box averages would keep tables larger than
// a block: per new column the box bounds, the averages and a rounding-table row for each box
// height met (at most three: the two of the ratio and a last box cut short); per source column
// the sums and the raw values.
void CheckBoxTables(const TDIB& Source, int32_t NewWidth) {
  const TPixelFormat Format = Source.PixelFormat();
  const int64_t K = int64_t(PixelFields(Format).size());
  const int64_t PerNewColumn = 2 * 4 + 4 * K + 3 * int64_t(sizeof(int16_t*));
  const int64_t PerSourceColumn = 2 * 4 * K + (Format == pf24bit || Format == pf8bit ? 0 : 4);
  if (PerNewColumn * NewWidth + PerSourceColumn * (int64_t(Source.Width()) + 1) > int64_t(platform::GlobalMaxBlockSize))
    throw EHalvenmoricException(msgInvalidImageSize);
}

void ScaleBoxes(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  CheckBoxTables(Me, NewWidth);
  if (uint32_t(NewWidth) <= Me.Width() && uint32_t(NewHeight) <= Me.Height()) {
    BoxAverages(&Me, Me, NewWidth, NewHeight);
    Me.Resize(NewWidth, NewHeight, 0);
    return;
  }
  const auto Copy = Me.Duplicate();
  Me.Resize(NewWidth, NewHeight, 0);
  BoxAverages(Copy.get(), Me, NewWidth, NewHeight);
}

// ---- Rotation ----------------------------------------------------------------------------------

// The source index Round(Ext(C[x]) + A) of every new pixel of a row, -1 outside 0 .. Count - 1.
// The double sum lies within 2^-23 of the exact one below 2^30; further than 2^-20 from a half,
// both round to the same integer, which the extended sum gives too. Only sums near a half, far
// out or not finite take the extended sum, which also raises what it raised before.
__attribute__((target_clones("avx2", "default"))) bool RoundedSumsFast(const double* __restrict C, double A,
                                                                        int32_t Count, int32_t* __restrict Out,
                                                                        int32_t N) {
  constexpr double Magic = 6755399441055744.0, Far = 1073741824.0, NearHalf = 0x1p-20;
  bool Decided = true;
  for (int32_t x = 0; x < N; ++x) {
    const double v = C[x] + A;
    const double r = (v + Magic) - Magic;
    const bool Sure = std::fabs(v) < Far && std::fabs(std::fabs(v - r) - 0.5) > NearHalf;
    const int32_t i = int32_t(Sure ? r : -1.0);
    Out[x] = i >= 0 && i < Count ? i : -1;
    Decided &= Sure;
  }
  return Decided;
}

void RoundedSums(const double* C, double A, int32_t Count, int32_t* Out, int32_t N) {
  if (RoundedSumsFast(C, A, Count, Out, N)) return;
  constexpr double Far = 1073741824.0, NearHalf = 0x1p-20;
  for (int32_t x = 0; x < N; ++x) {
    const double v = C[x] + A;
    const double r = std::nearbyint(v);
    if (std::fabs(v) < Far && std::fabs(std::fabs(v - r) - 0.5) > NearHalf) continue;
    const int64_t i = RoundNearest(Ext(C[x]) + A);
    Out[x] = i >= 0 && i < Count ? int32_t(i) : -1;
  }
}

// Row bytes of an 8-bit image at the source indices, Fill outside.
void GatherBytes(const TDIB& Source, const int32_t* SX, const int32_t* SY, uint8_t Fill, uint8_t* Out, int64_t N) {
  uint8_t* const* Rows = Source.LineBits();
  for (int64_t x = 0; x < N; ++x) Out[x] = SX[x] >= 0 && SY[x] >= 0 ? Rows[SY[x]][SX[x]] : Fill;
}

// Row bits of a 1-bit image at the source indices, Fill outside; whole bytes at once, the bits
// past N in the last byte stay.
void GatherBits(const TDIB& Source, const int32_t* SX, const int32_t* SY, bool Fill, uint8_t* Out, int64_t N) {
  uint8_t* const* Rows = Source.LineBits();
  auto Bit = [&](int64_t x) -> uint32_t {
    return SX[x] >= 0 && SY[x] >= 0 ? (Rows[SY[x]][SX[x] >> 3] >> (7 - (SX[x] & 7))) & 1u : uint32_t(Fill);
  };
  int64_t x = 0;
  for (; x + 8 <= N; x += 8) {
    uint32_t B = 0;
    for (int64_t b = 0; b < 8; ++b) B = (B << 1) | Bit(x + b);
    Out[x >> 3] = uint8_t(B);
  }
  for (; x < N; ++x) {
    const uint8_t Mask = uint8_t(0x80u >> (x & 7));
    Out[x >> 3] = Bit(x) != 0 ? uint8_t(Out[x >> 3] | Mask) : uint8_t(Out[x >> 3] & ~Mask);
  }
}

// The source index Round(Ext(C) + A) of one new pixel, as RoundedSums gives it.
inline int64_t RoundedSum(double C, double A) {
  constexpr double Magic = 6755399441055744.0, Far = 1073741824.0, NearHalf = 0x1p-20;
  const double v = C + A;
  const double r = (v + Magic) - Magic;
  if (std::fabs(v) < Far && std::fabs(std::fabs(v - r) - 0.5) > NearHalf) return int64_t(r);
  return RoundNearest(Ext(C) + A);
}

// The first index of Lo .. Hi - 1 where P fails, or Hi, for a P that holds at Lo and on a
// prefix of the range: probes at the guessed length and next to it, then halves.
template <class Pred>
int64_t FirstFailing(int64_t Lo, int64_t Hi, int64_t Guess, Pred P) {
  int64_t Good = Lo, Bad = Hi, Step = std::max<int64_t>(Guess, 1);
  bool First = true;
  while (Good + 1 < Bad) {
    const int64_t Probe = std::min(Good + Step, Bad - 1);
    if (!P(Probe)) {
      Bad = Probe;
      if (Bad - 1 > Good && P(Bad - 1)) Good = Bad - 1;
      break;
    }
    Good = Probe;
    Step = First ? 1 : 2 * Step;
    First = false;
  }
  while (Good + 1 < Bad) {
    const int64_t Mid = Good + (Bad - Good) / 2;
    (P(Mid) ? Good : Bad) = Mid;
  }
  return Bad;
}

// What a rotation by runs needs of every row: the products of each new column's offset from
// the centre column Ncx by the cosine and sine, and those factors.
struct RunGeometry {
  const double* Cos;
  const double* Sin;
  double c2, s2;
  int32_t Ncx;
  // 1 / |s2| and 1 / (c2 - 1), as rounded.
  double InverseSin, InverseFall;
};

// Where a run ends, foreseen from the slope: the first column past the real t where the sum
// crosses a half, as a length from x of at least one (any length is safe, only slower).
inline int64_t ForeseenLength(double t, int64_t x, int64_t N) {
  const double Length = std::floor(t) + 1 - double(x);
  return Length >= 1 ? int64_t(std::min(Length, double(N))) : 1;
}

// The first column x1 > x where the rounded sums Sin[x1] + B leave source row Y, or N, by
// probing; Guess is the foreseen length.
__attribute__((noinline)) int64_t ProbedRowEnd(const RunGeometry& G, double B, int64_t x, int64_t N, int64_t Y,
                                               int64_t Guess) {
  return FirstFailing(x, N, Guess, [&](int64_t i) { return RoundedSum(G.Sin[i], B) == Y; });
}

// The first column past x where the source column minus the new column leaves Shift, by
// probing; Guess is the foreseen length.
__attribute__((noinline)) int64_t ProbedShiftEnd(const RunGeometry& G, double A, int64_t x, int64_t N, int64_t Shift,
                                                 int64_t Guess) {
  return FirstFailing(x, N, Guess, [&](int64_t i) { return RoundedSum(G.Cos[i], A) - i == Shift; });
}

// The source column minus the new column along a row: Shift, from the row's start, and the
// first column End where it steps down by one (it steps by nothing or one). The real
// x c2 + A - x falls below Shift - 1/2 at U; the sums as rounded lie within Err of the real
// ones, so as for the source rows (see SourceRuns) the step comes at the first column past U
// unless U, within the error of its computation, lies within Err / (1 - c2) of a whole column;
// then the sums are probed.
class ColumnSteps {
  const RunGeometry& G;
  double A;
  int64_t N;
  double Slope, SumError;

 public:
  ColumnSteps(const RunGeometry& Geometry, double RowA, int64_t Count)
      : G(Geometry), A(RowA), N(Count), Slope(Geometry.InverseFall), Shift(RoundedSum(Geometry.Cos[0], RowA)) {
    const double Reach = std::max(double(G.Ncx), double(N - G.Ncx)) * G.c2 + std::fabs(A);
    SumError = Reach * 0x1p-50 * -Slope;
    End = EndFrom(0);
  }
  int64_t Shift, End = 0;
  // The next step, at End.
  void Next() {
    --Shift;
    End = EndFrom(End);
  }

 private:
  int64_t EndFrom(int64_t x) const {
    const double Ncx = G.Ncx, Top = double(Shift) - 0.5 - A + Ncx;
    const double U = Top * Slope + Ncx;
    const double Error = SumError + (std::fabs(double(Shift)) + 1 + std::fabs(A) + Ncx) * 0x1p-51 * -Slope +
                         (std::fabs(U) + double(N) + 2) * 0x1p-50;
    if (U >= double(N) + 1 && Error < 0.5) return N;
    if (U >= double(x) && U < double(N) + 1 && 2 * Error < 0.25) {
      const int64_t Whole = int64_t(U);
      const double Part = U - double(Whole);
      if (Part > 2 * Error && Part < 1 - 2 * Error) return std::min(Whole + 1, N);
    }
    return ProbedShiftEnd(G, A, x, N, Shift, ForeseenLength(U, x, N));
  }
};

// Where a row walk stands: the next new column x, the source row Y it reads, and the foreseen
// end of that source row's run in fixed point (see SourceRuns).
struct RunCursor {
  int64_t x, Y, Tf;
};

// How a walk foresees run ends: the step of Tf from one source row to the next, the source row
// step, and the fraction range of Tf (Margin .. 2^32 - Margin) in which the foresight holds.
struct Foresight {
  int64_t Delta, Step;
  uint32_t Margin, Span;
  // Whether the end foreseen at Tf holds.
  bool Holds(int64_t Tf) const { return uint32_t(uint32_t(Tf) - Margin) < Span; }
};

// Runs of new pixels x0 .. x1 - 1 of one row that read source row Y from column X0 on, one
// column a pixel. With 0.5 < cos < 1 and |sin| < 0.5 both source indices are monotone in x and
// step by at most one (the sums they round step by less than one), so a row falls into such
// runs. Quick(Cursor, Shift, XEnd, Foresight) may take whole runs first, from the cursor up to
// XEnd, each ending where the foresight holds, and moves the cursor past them; Out(x0, x1, Y,
// X0) takes every other run, left to right.
//
// Where a source row ends: read in the direction Dir of the sine's sign, s = |sine| and the sums
// rise; the real sum (x - Ncx) s + Dir B crosses Dir Y + 1/2 at T, and T grows by 1 / s from one
// source row to the next. The sums as rounded lie within Err of the real ones (Err bounds the
// two roundings of the product and the one of the sum), so no column further than Err / s from
// T rounds differently from the real sum, and the row ends at the first column past T, found
// without rounding any sum, unless T lies too close to a whole column for the error of its
// computation; then the sums are rounded and probed there. T is kept in fixed point, 32 bits
// below the point, stepped by 1 / s: its error is that of the first T, of two roundings to
// fixed point and of one rounding of 1 / s for every step.
template <class QuickRuns, class Emit>
void SourceRuns(const RunGeometry& G, double A, double B, int64_t N, QuickRuns&& Quick, Emit&& Out) {
  constexpr double One = 0x1p32;
  const double s = std::fabs(G.s2), Reach = std::max(double(G.Ncx), double(N - G.Ncx)) * s + std::fabs(B);
  const double Inverse = G.InverseSin;
  const int64_t Step = G.s2 > 0 ? 1 : -1;
  const int64_t Y0 = RoundedSum(G.Sin[0], B);
  const double T = ((double(Step * Y0) + 0.5) - double(Step) * B) * Inverse + G.Ncx;
  const double Error = Reach * 0x1p-50 * Inverse + (std::fabs(T) + double(N) + 2) * 0x1p-48 +
                       (double(N) + 2) * (0x1p-32 + Inverse * 0x1p-52);
  // Beyond these bounds every end is probed.
  const bool On = 2 * Error < 0.25 && std::fabs(T) < 0x1p30 && Inverse < 0x1p30 && N < (int64_t(1) << 30);
  const uint32_t Margin = On ? uint32_t(2 * Error * One) + 1 : 0;
  const Foresight F{On ? int64_t(Inverse * One) : 0, Step, Margin, uint32_t(-2 * int64_t(Margin))};
  RunCursor C{0, Y0, On ? int64_t(std::floor(T * One)) : 0};
  ColumnSteps X(G, A, N);
  while (C.x < N) {
    if (X.End <= C.x) X.Next();
    Quick(C, X.Shift, X.End, F);
    if (C.x >= N) break;
    const int64_t Whole = C.Tf >> 32;
    int64_t YEnd;
    if (On && Whole > N)
      YEnd = N;
    else if (On && Whole >= C.x && F.Holds(C.Tf))
      YEnd = std::min(Whole + 1, N);
    else
      YEnd = ProbedRowEnd(G, B, C.x, N, C.Y, On ? std::clamp<int64_t>(Whole + 1 - C.x, 1, N) : 1);
    while (C.x < YEnd) {
      if (X.End <= C.x) X.Next();
      const int64_t Stop = std::min(YEnd, X.End);
      Out(C.x, Stop, C.Y, X.Shift + C.x);
      C.x = Stop;
    }
    // The next source row is the neighbour (steps of at most one).
    C.Y += Step;
    C.Tf += F.Delta;
  }
}

// Whole runs inside the source taken while the foresight holds, as SourceRuns asks of Quick:
// Take(x0, n, Y, X0) copies n <= Longest pixels of source row Y from column X0 to x0 with a
// block read that fits the row for any X0 up to LastStart.
template <class Copy>
void QuickRunsOf(RunCursor& C, int64_t Shift, int64_t XEnd, const Foresight& F, int64_t W, int64_t H,
                 int64_t Longest, int64_t LastStart, Copy&& Take) {
  // Runs end by XEnd and inside the source's columns, start inside and where a block reads
  // (ending by one past the last such start).
  const int64_t Stop = std::min({XEnd, W - Shift, LastStart - Shift + 1}), First = -Shift;
  int64_t x = C.x, Y = C.Y, Tf = C.Tf;
  if (x < First) return;
  for (;;) {
    const int64_t Whole = Tf >> 32, n = Whole + 1 - x;
    if (Whole >= Stop || !F.Holds(Tf) || uint64_t(n - 1) >= uint64_t(Longest) || uint64_t(Y) >= uint64_t(H))
      break;
    Take(x, n, Y, Shift + x);
    x = Whole + 1;
    Y += F.Step;
    Tf += F.Delta;
  }
  C = {x, Y, Tf};
}

// A new 1-bit row written left to right a run at a time into big-endian words.
class BitWriter {
 public:
  explicit BitWriter(uint64_t* Words) : W(Words) {}
  // The top Count bits (1 .. 56) of V, the bits below them clear.
  void Append(uint64_t V, int64_t Count) {
    Acc |= V >> Filled;
    Filled += Count;
    *W = Acc;
    const bool Full = Filled >= 64;
    W += Full;
    Filled -= Full ? 64 : 0;
    Acc = Full ? V << (Count - Filled) : Acc;
  }
  // The bits carried past the last whole word.
  void Finish() { *W = Acc; }
  void Repeat(bool Bit, int64_t Count) {
    for (; Count > 0; Count -= 56) {
      const int64_t n = std::min<int64_t>(Count, 56);
      Append(Bit ? ~(~uint64_t(0) >> n) : 0, n);
    }
  }
  // Count bits of Row from bit Pos on; the row holds Bytes bytes.
  void Copy(const uint8_t* Row, int64_t Bytes, int64_t Pos, int64_t Count) {
    for (; Count > 0; Count -= 56, Pos += 56) {
      const int64_t n = std::min<int64_t>(Count, 56), q = Pos >> 3;
      // Near the row's end the bytes past it read as zeros.
      const uint64_t V = (q + 8 <= Bytes ? LoadBig(Row + q) : LoadBigPadded(Row + q, size_t(std::max<int64_t>(0, Bytes - q))))
                         << (Pos & 7);
      Append(V & ~(~uint64_t(0) >> n), n);
    }
  }

 private:
  friend void TakeBitRuns(BitWriter&, uint8_t* const*, int64_t, RunCursor&, const Foresight&, int64_t, int64_t);
  uint64_t* W;
  uint64_t Acc = 0;
  int64_t Filled = 0;
};

// A run of new pixels x0 .. x1 - 1 from source row Y, columns X0 on, cut where it leaves the
// source: Fill, then Count source pixels from column From, then Fill.
struct RunCut {
  int64_t Before, From, Count, After;
};

RunCut CutRun(int64_t x0, int64_t x1, int64_t Y, int64_t X0, int64_t W, int64_t H) {
  if (Y < 0 || Y >= H) return {x1 - x0, 0, 0, 0};
  const int64_t Lo = std::clamp(x0 - X0, x0, x1), Hi = std::clamp(x0 - X0 + W, Lo, x1);
  return {Lo - x0, X0 + (Lo - x0), Hi - Lo, x1 - Hi};
}

// The next new rows read the next source rows at about the same columns: fetched ahead, as no
// hardware prefetcher follows a hundred rows at once.
inline void FetchAhead(uint8_t* const* Rows, int64_t H, int64_t Y, int64_t Byte) {
  if (Y + 2 < H) __builtin_prefetch(Rows[Y + 2] + Byte);
}

// A 1-bit run that leaves the source or is longer than one load, written in pieces.
__attribute__((noinline)) void PutBitsRun(BitWriter& Bits, const TDIB& Source, bool Fill, int64_t x0, int64_t x1,
                                          int64_t Y, int64_t X0) {
  const RunCut Cut = CutRun(x0, x1, Y, X0, Source.Width(), Source.Height());
  Bits.Repeat(Fill, Cut.Before);
  if (Cut.Count > 0) Bits.Copy(Source.LineBits()[Y], Source.BytesPerLine(), Cut.From, Cut.Count);
  Bits.Repeat(Fill, Cut.After);
}

// Whole runs of a 1-bit row while the foresight holds, at most Count and those that end before
// Stop, each a load of the eight bytes holding its first bit and an append, with no other bound
// checked: the caller has made sure that such runs start inside the source, end by its row's
// last eight bytes, read rows inside it and are 1 to 56 pixels long. Kept apart so that the
// walk's state stays in registers, and built for newer processors too, whose shifts need no
// count register.
__attribute__((target_clones("arch=x86-64-v3", "default"))) __attribute__((noinline)) void TakeBitRuns(
    BitWriter& Bits, uint8_t* const* Rows, int64_t Shift, RunCursor& C, const Foresight& F, int64_t Stop,
    int64_t Count) {
  uint64_t* W = Bits.W;
  uint64_t Acc = Bits.Acc;
  int64_t Filled = Bits.Filled, x = C.x, Y = C.Y, Tf = C.Tf;
  const int64_t Step = F.Step, Delta = F.Delta;
  for (; Count > 0 && F.Holds(Tf) && (Tf >> 32) < Stop; --Count) {
    const int64_t End = (Tf >> 32) + 1, n = End - x, X0 = Shift + x;
    const uint64_t V = (LoadBig(Rows[Y] + (X0 >> 3)) << (X0 & 7)) & ~(~uint64_t(0) >> n);
    Acc |= V >> Filled;
    Filled += n;
    *W = Acc;
    if (Filled >= 64) {
      ++W;
      Filled -= 64;
      Acc = V << (n - Filled);
    }
    x = End;
    Y += Step;
    Tf += Delta;
  }
  Bits.W = W;
  Bits.Acc = Acc;
  Bits.Filled = Filled;
  C = {x, Y, Tf};
}

// How many runs from the cursor TakeBitRuns may take as far as their rows and lengths go: the
// rows left inside the H rows when every run is 1 to 56 pixels long, or 0.
int64_t BitRunsAhead(const RunCursor& C, const Foresight& F, int64_t H) {
  constexpr int64_t One = int64_t(1) << 32;
  // Runs after the first are as long as the whole part of Delta or one more.
  const int64_t First = (C.Tf >> 32) + 1 - C.x;
  if (F.Delta < One || F.Delta > 56 * One || First < 1 || First > 56 || C.Y < 0 || C.Y >= H) return 0;
  return F.Step > 0 ? H - C.Y : C.Y + 1;
}

// Count pixels of K bytes (1 or 3) at P set to the bytes of Fill.
inline void FillPixels(uint8_t* P, int64_t Count, size_t K, const uint8_t* Fill) {
  if (K == 1) {
    std::memset(P, Fill[0], size_t(Count));
    return;
  }
  for (int64_t i = 0; i < Count; ++i) std::memcpy(P + 3 * i, Fill, 3);
}

// One new row of a rotation of an 8-, 24- or 1-bit image by runs: the source's pixels or bits,
// Fill outside the source (a pixel's bytes; a 1-bit image's bit in the first).
void RotateRowByRuns(const TDIB& Source, const RunGeometry& G, double A, double B, const uint8_t* Fill, uint8_t* Out,
                     int64_t N, std::vector<uint64_t>& Words) {
  const int64_t W = Source.Width(), H = Source.Height();
  uint8_t* const* Rows = Source.LineBits();
  const int64_t RowBytes = Source.BytesPerLine();
  if (Source.PixelFormat() != pf1bit) {
    // A short run inside as one block of Longest pixels of K bytes: the pixels past it belong to
    // later runs, which write them again.
    auto ByPixels = [&](auto K, auto Longest) {
      const int64_t LastStart = RowBytes >= K * Longest ? (RowBytes - K * Longest) / K : -1;
      auto Quick = [&](RunCursor& C, int64_t Shift, int64_t XEnd, const Foresight& F) {
        QuickRunsOf(C, Shift, std::min(XEnd, N - (Longest - 1)), F, W, H, Longest, LastStart,
                    [&](int64_t x0, int64_t, int64_t Y, int64_t X0) {
                      FetchAhead(Rows, H, Y, K * X0);
                      std::memcpy(Out + K * x0, Rows[Y] + K * X0, K * Longest);
                    });
      };
      SourceRuns(G, A, B, N, Quick, [&](int64_t x0, int64_t x1, int64_t Y, int64_t X0) {
        const RunCut Cut = CutRun(x0, x1, Y, X0, W, H);
        FillPixels(Out + K * x0, Cut.Before, K, Fill);
        if (Cut.Count > 0) std::memcpy(Out + K * (x0 + Cut.Before), Rows[Y] + K * Cut.From, size_t(K * Cut.Count));
        FillPixels(Out + K * (x1 - Cut.After), Cut.After, K, Fill);
      });
    };
    // Colour runs of small turns are longer than a block of 32.
    if (Source.PixelFormat() == pf24bit)
      ByPixels(std::integral_constant<int64_t, 3>{}, std::integral_constant<int64_t, 64>{});
    else
      ByPixels(std::integral_constant<int64_t, 1>{}, std::integral_constant<int64_t, 32>{});
    return;
  }
  const int32_t FillBit = Fill[0];
  Words.resize(size_t((N + 63) / 64 + 1));
  BitWriter Bits(Words.data());
  // A run as one load of the eight bytes holding its first bit, or of the row's last eight
  // bytes near its end; rows of fewer bytes take the general path.
  const int64_t LastWord = 8 * RowBytes - 64;
  auto BitsAt = [&](int64_t Y, int64_t X0, int64_t n) {
    const uint8_t* Row = Rows[Y];
    const uint64_t V = X0 <= LastWord ? LoadBig(Row + (X0 >> 3)) << (X0 & 7) : LoadBig(Row + RowBytes - 8) << (X0 - LastWord);
    return V & ~(~uint64_t(0) >> n);
  };
  auto Quick = [&](RunCursor& C, int64_t Shift, int64_t XEnd, const Foresight& F) {
    // First the runs outside the source, filled; then those that start inside and end by the
    // row's last eight bytes, with their bounds checked once for all; then the rest, each checked.
    const uint64_t FillBits = FillBit != 0 ? ~uint64_t(0) : 0;
    for (;;) {
      const int64_t Whole = C.Tf >> 32, n = Whole + 1 - C.x, X0 = Shift + C.x;
      if (Whole >= XEnd || !F.Holds(C.Tf) || n < 1 || n > 56 || (uint64_t(C.Y) < uint64_t(H) && X0 + n > 0 && X0 < W))
        break;
      Bits.Append(FillBits & ~(~uint64_t(0) >> n), n);
      C = {Whole + 1, C.Y + F.Step, C.Tf + F.Delta};
    }
    if (RowBytes >= 8 && C.x >= -Shift && F.Delta > 0) {
      const int64_t Count = BitRunsAhead(C, F, H);
      if (Count > 0) TakeBitRuns(Bits, Rows, Shift, C, F, std::min({XEnd, W - Shift, LastWord - Shift + 1}), Count);
    }
    QuickRunsOf(C, Shift, XEnd, F, W, H, 56, RowBytes >= 8 ? W : -1,
                [&](int64_t, int64_t n, int64_t Y, int64_t X0) { Bits.Append(BitsAt(Y, X0, n), n); });
  };
  SourceRuns(G, A, B, N, Quick, [&](int64_t x0, int64_t x1, int64_t Y, int64_t X0) {
    const int64_t n = x1 - x0;
    if (uint64_t(Y) < uint64_t(H) && X0 >= 0 && X0 + n <= W && n <= 56 && RowBytes >= 8) {
      Bits.Append(BitsAt(Y, X0, n), n);
      return;
    }
    if ((uint64_t(Y) >= uint64_t(H) || X0 + n <= 0 || X0 >= W) && n <= 56) {
      Bits.Append(FillBit != 0 ? ~(~uint64_t(0) >> n) : 0, n);
      return;
    }
    // The writer goes by copy so that its state may stay in registers.
    BitWriter Side = Bits;
    PutBitsRun(Side, Source, FillBit != 0, x0, x1, Y, X0);
    Bits = Side;
  });
  Bits.Finish();
  // Whole bytes; the bits past N in the last byte stay. (The words by a pointer of their own:
  // stores through Out could otherwise be the vector's.)
  const uint64_t* const Made = Words.data();
  const int64_t Full = N / 8;
  int64_t k = 0;
  for (; k + 8 <= Full; k += 8) {
    const uint64_t V = __builtin_bswap64(Made[k / 8]);
    std::memcpy(Out + k, &V, 8);
  }
  for (; k < Full; ++k) Out[k] = uint8_t(Made[k / 8] >> (56 - 8 * (k % 8)));
  if (N % 8 != 0) {
    PutByte(Out[k], uint8_t(Made[k / 8] >> (56 - 8 * (k % 8))), uint32_t(N % 8));
  }
}

}  // namespace

namespace {

// The box rule rounds a half to index 0. A 1-bit palette whose entry 1 is the darker one is
// scaled as its complement, so that a half goes to the darker colour whichever index holds it
// and both palettes give the same picture.
bool InkAtIndexOne(const TDIB& Me) {
  if (Me.PixelFormat() != pf1bit || Me.Colors() < 2) return false;
  auto Light = [&Me](int32_t i) {
    const tagRGBQUAD E = Me.GetPaletteEntry(i);
    return int(E.rgbRed) + E.rgbGreen + E.rgbBlue;
  };
  return Light(1) < Light(0);
}

void InvertStoredBits(TDIB& Me) {
  for (uint32_t y = 0; y < Me.Height(); ++y) {
    uint8_t* Row = Me.ScanLine(int32_t(y));
    for (size_t k = 0; k < Me.BytesPerLine(); ++k) Row[k] = uint8_t(~Row[k]);
  }
}

}  // namespace

void GeometryOps::Scale(int32_t NewWidth, int32_t NewHeight, bool Interpolate) {
  TDIB& Me = self();
  Me.RequireImage();
  rtl::FpuGuarded([&] {
    if (NewWidth > 0 && NewHeight > 0 && uint32_t(NewWidth) == Me.Width() && uint32_t(NewHeight) == Me.Height())
      return;
    // The ratio W / 0 divides by zero under the guard.
    if (NewWidth == 0 || NewHeight == 0) throw rtl::EZeroDivide();
    CanvasBlockSize(NewWidth, NewHeight);  // refuses a size no block holds before any pixel moves
    // Caller memory cannot change size, and a shrink writes its pixels before it resizes.
    if (Me.FHandle == 0) throw EHalvenmoricException(msgNoHandle);
    if (Interpolate) {
      const bool Complement = InkAtIndexOne(Me);
      if (Complement) InvertStoredBits(Me);
      try {
        if (!HalveInPlace(NewWidth, NewHeight)) ScaleBoxes(Me, NewWidth, NewHeight);
      } catch (...) {
        if (Complement) InvertStoredBits(Me);
        throw;
      }
      if (Complement) InvertStoredBits(Me);
    } else {
      ScaleNearest(Me, NewWidth, NewHeight);
    }
  });
}

bool GeometryOps::HalveInPlace(int32_t NewWidth, int32_t NewHeight) {
  TDIB& Me = self();
  const TPixelFormat Format = Me.FPixelFormat;
  const uint32_t W = Me.Width(), H = Me.Height(), NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);
  if ((Format != pf8bit && Format != pf1bit) || Me.FHandle == 0 || NW > W || NH > H) return false;
  const size_t OldStride = Me.FBytesPerLine;
  uint8_t* const Bits = Me.FBits;
  if (Me.ScanLine(0) != Bits + (H - 1) * OldStride || Me.ScanLine(int32_t(H - 1)) != Bits) return false;
  const double rx = Ratio(W, NewWidth), ry = Ratio(H, NewHeight);
  uint32_t First, Last;
  for (uint32_t i = 0; i < NW; ++i) {
    Box(i, rx, -1.0L, W, First, Last);
    if (First != 2 * i || Last != 2 * i + 1) return false;
  }
  for (uint32_t j = 0; j < NH; ++j) {
    Box(j, ry, -1.0L, H, First, Last);
    if (First != 2 * j || Last != 2 * j + 1) return false;
  }
  const size_t NewBlock = CanvasBlockSize(NewWidth, NewHeight);
  const size_t NewStride = (NewBlock - size_t(Bits - Me.FPointer)) / NH;
  // The bytes of a new row past its pixels keep the source row's, as when the rows move after.
  const size_t Tail = Format == pf8bit ? NW : NW / 8;
  // Bottom rows first: new stored row t reads stored rows 2t + H - 2NH and the one after, and
  // writes bytes below (t + 1) NewStride <= 2t OldStride (t >= 1), so it never overwrites a row
  // still to be read; row 0 may be its own source, which the halving allows.
  for (uint32_t t = 0; t < NH; ++t) {
    const uint32_t j = NH - 1 - t;
    uint8_t Saved[8];
    const size_t Count = NewStride - Tail;
    std::memcpy(Saved, Me.ScanLine(int32_t(j)) + Tail, Count);
    uint8_t* Out = Bits + size_t(t) * NewStride;
    const uint8_t* R0 = Me.ScanLine(int32_t(2 * j));
    const uint8_t* R1 = Me.ScanLine(int32_t(2 * j + 1));
    if (Format == pf1bit)
      HalveBits(R0, R1, Out, NW);
    else
      HalveBytes(R0, R1, Out, NW);
    if (Format == pf1bit && NW % 8 != 0) PutByte(Saved[0], Out[Tail], NW % 8);
    std::memcpy(Out + Tail, Saved, Count);
  }
  Me.ResizeBlock(NewBlock);
  SetCanvasHeader(NewWidth, NewHeight, NewStride);
  return true;
}

std::unique_ptr<TDIB> GeometryOps::ScaledCopy(int32_t NewWidth, int32_t NewHeight) const {
  const TDIB& Me = self();
  Me.RequireImage();
  const uint32_t W = Me.Width(), H = Me.Height();
  const size_t Prefix = size_t(Me.FInfoHeader->biSize) + 4 * size_t(Me.FColors);
  const bool Shrinks = NewWidth > 0 && NewHeight > 0 && uint32_t(NewWidth) <= W && uint32_t(NewHeight) <= H &&
                       (uint32_t(NewWidth) != W || uint32_t(NewHeight) != H);
  if (!Shrinks || Me.FBits != Me.FPointer + Prefix || Me.FPixelFormat == pf15bit || InkAtIndexOne(Me)) {
    auto Copy = Me.Duplicate();
    Copy->Scale(NewWidth, NewHeight, true);
    return Copy;
  }
  // What the in-place scale of a duplicate leaves: header and palette, each kept row's first
  // bytes up to the new row size (its padding keeps the source's bytes there), the block size
  // of the shrunk canvas; then the new pixels over them.
  const size_t Block = CanvasBlockSize(NewWidth, NewHeight);
  CheckBoxTables(Me, NewWidth);
  const size_t NewStride = (Block - Prefix) / uint32_t(NewHeight);
  auto Result = NewImageInBlock(Block, [&](uint8_t* P) {
    std::memcpy(P, Me.FPointer, Prefix);
    auto* Hdr = reinterpret_cast<BITMAPINFOHEADER*>(P);
    Hdr->biWidth = NewWidth;
    Hdr->biHeight = NewHeight;
    Hdr->biSizeImage = uint32_t(NewStride * uint32_t(NewHeight));
    // The averages write every byte of a colour pixel: only the padding past them is copied.
    const size_t Written = Me.FPixelFormat == pf24bit ? 3 * size_t(NewWidth) : 0;
    for (uint32_t j = 0; j < uint32_t(NewHeight); ++j)
      std::memcpy(P + Prefix + size_t(uint32_t(NewHeight) - 1 - j) * NewStride + Written,
                  Me.ScanLine(int32_t(j)) + Written, NewStride - Written);
  });
  rtl::FpuGuarded([&] { BoxAverages(&Me, *Result, NewWidth, NewHeight); });
  return Result;
}

void GeometryOps::Resample(int32_t NewXResolution, int32_t NewYResolution, bool Interpolate) {
  TDIB& Me = self();
  Me.RequireImage();
  const int32_t Dx = Me.XResolution(), Dy = Me.YResolution();
  if (Dx == 0 || Dy == 0) throw rtl::EZeroDivide();
  const int64_t NewHeight = rtl::Round(Ext(chk::mul<int64_t>(Me.Height(), NewYResolution)) / Ext(Dy));
  const int64_t NewWidth = rtl::Round(Ext(chk::mul<int64_t>(Me.Width(), NewXResolution)) / Ext(Dx));
  // Resolutions the header cannot hold are refused before the picture is scaled.
  const int32_t XPels = rtl::DpiToPelsPerMeter(NewXResolution), YPels = rtl::DpiToPelsPerMeter(NewYResolution);
  Scale(chk::narrow<int32_t>(NewWidth), chk::narrow<int32_t>(NewHeight), Interpolate);
  Me.FInfoHeader->biXPelsPerMeter = XPels;
  Me.FInfoHeader->biYPelsPerMeter = YPels;
}

void GeometryOps::Rotate(double DegAngle, bool CanResize, int32_t BackgroundColor) {
  TDIB& Me = self();
  Me.RequireImage();
  // A NaN or infinite angle turns nothing: refused before any pixel becomes the background.
  if (!std::isfinite(DegAngle)) throw rtl::EInvalidOp();
  rtl::FpuGuarded([&] {
    const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
    const double Theta = double(Ext(DegAngle) * std::numbers::pi_v<Ext> / 180.0L);
    const double s = double(std::sin(Ext(Theta))), c = double(std::cos(Ext(Theta)));
    const int32_t cx = W / 2, cy = H / 2;

    int64_t NewW = W, NewH = H;
    if (CanResize) {
      const int32_t Corners[4][2] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, 0}};
      int64_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
      for (int k = 0; k < 4; ++k) {
        const Ext dx = Ext(Corners[k][0] - cx), dy = Ext(Corners[k][1] - cy);
        const int64_t X = rtl::Round(dx * c - dy * s + cx);
        const int64_t Y = rtl::Round(dx * s + dy * c + cy);
        if (k == 0 || X < MinX) MinX = X;
        if (k == 0 || X > MaxX) MaxX = X;
        if (k == 0 || Y < MinY) MinY = Y;
        if (k == 0 || Y > MaxY) MaxY = Y;
      }
      NewW = MaxX - MinX + 1;
      NewH = MaxY - MinY + 1;
    }
    const int32_t ncx = int32_t(NewW / 2), ncy = int32_t(NewH / 2);
    const double s2 = double(std::sin(Ext(-Theta))), c2 = double(std::cos(Ext(-Theta)));
    const TPixelFormat Format = Me.PixelFormat();
    // Small turns of grey, colour and 1-bit images copy whole runs of source pixels.
    const bool Runs = (Format == pf8bit || Format == pf24bit || Format == pf1bit) && c2 > 0.5 && c2 < 1 - 0x1p-30 &&
                      std::fabs(s2) < 0.5;
    std::vector<double> ColumnCos(static_cast<size_t>(NewW)), ColumnSin(static_cast<size_t>(NewW));
    for (int32_t x = 0; x < NewW; ++x) {
      ColumnCos[size_t(x)] = double(Ext(x - ncx) * c2);
      ColumnSin[size_t(x)] = double(Ext(x - ncx) * s2);
    }
    // The reciprocals only for turns by runs: no turn by runs is flat, where they divide by zero.
    const RunGeometry Geometry{ColumnCos.data(), ColumnSin.data(), c2, s2, ncx, Runs ? 1 / std::fabs(s2) : 0,
                               Runs ? 1 / (c2 - 1) : 0};
    auto RowOffsets = [&](int32_t y, double& A, double& B) {
      A = double(-Ext(y - ncy) * s2 + ncx + (cx - ncx));
      B = double(Ext(y - ncy) * c2 + ncy + (cy - ncy));
    };
    // The bytes of a background pixel as the pixel setter writes them.
    const uint8_t Fill[3] = {Format == pf1bit ? uint8_t(BackgroundColor != 0)
                             : Format == pf24bit ? uint8_t(BackgroundColor >> 16)
                                                 : uint8_t(BackgroundColor),
                             uint8_t(BackgroundColor >> 8), uint8_t(BackgroundColor)};
    if (Runs && NewW == W && NewH == H) {
      // Source rows above the least one a new row reads are read by no later row (that one
      // grows with the row), so new rows go back into the image as soon as that passes them;
      // meanwhile they wait in a ring of buffers, zeroed as a new image's rows are, sized
      // before any pixel moves. A row by runs writes every pixel and keeps the bytes and bits
      // past them, so the zeros there stay for every later row in the slot.
      std::vector<int32_t> Back(static_cast<size_t>(H));  // rows back once row y is made
      int64_t Ring = 1;
      for (int32_t y = 0, Done = 0; y < H; ++y) {
        double A, B;
        RowOffsets(y, A, B);
        const int64_t Least = std::min(RoundedSum(ColumnSin[0], B), RoundedSum(ColumnSin[size_t(W - 1)], B));
        Ring = std::max<int64_t>(Ring, y + 1 - Done);
        Done = int32_t(std::clamp<int64_t>(Least, Done, y + 1));
        Back[size_t(y)] = Done;
      }
      const size_t Stride = Me.BytesPerLine();
      std::vector<uint8_t> Waiting(size_t(Ring) * Stride);
      std::vector<uint64_t> Words;
      auto Slot = [&](int32_t y) { return Waiting.data() + size_t(y % Ring) * Stride; };
      for (int32_t y = 0, Next = 0; y < H; ++y) {
        double A, B;
        RowOffsets(y, A, B);
        RotateRowByRuns(Me, Geometry, A, B, Fill, Slot(y), W, Words);
        for (; Next < Back[size_t(y)]; ++Next) std::memcpy(Me.ScanLine(Next), Slot(Next), Stride);
      }
      for (int32_t y = Back[size_t(H - 1)]; y < H; ++y) std::memcpy(Me.ScanLine(y), Slot(y), Stride);
      return;
    }
    TDIB Temp;
    Temp.New(chk::narrow<int32_t>(NewW), chk::narrow<int32_t>(NewH), Me.PixelFormat(), Me.XResolution(),
             Me.YResolution());

    std::vector<int32_t> SX(static_cast<size_t>(NewW)), SY(static_cast<size_t>(NewW));
    std::vector<uint64_t> Words;
    for (int32_t y = 0; y < NewH; ++y) {
      double A, B;
      RowOffsets(y, A, B);
      if (Runs) {
        RotateRowByRuns(Me, Geometry, A, B, Fill, Temp.ScanLine(y), NewW, Words);
        continue;
      }
      RoundedSums(ColumnCos.data(), A, W, SX.data(), int32_t(NewW));
      RoundedSums(ColumnSin.data(), B, H, SY.data(), int32_t(NewW));
      switch (Format) {
        case pf8bit: GatherBytes(Me, SX.data(), SY.data(), uint8_t(BackgroundColor), Temp.ScanLine(y), NewW); break;
        case pf1bit: GatherBits(Me, SX.data(), SY.data(), BackgroundColor != 0, Temp.ScanLine(y), NewW); break;
        default:
          for (int32_t x = 0; x < NewW; ++x) {
            const bool Inside = SX[size_t(x)] >= 0 && SY[size_t(x)] >= 0;
            Temp.SetPixelValue(x, y, Inside ? Me.GetPixelValue(SX[size_t(x)], SY[size_t(x)]) : BackgroundColor);
          }
      }
    }
    Resize(int32_t(NewW), int32_t(NewH), 0);
    CopyPixelArea(Temp);
  });
}
