// Histograms of the grey differences between neighbouring pixels.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
#include "tone/local_levels.h"
#include "tone/threshold_ops.h"

namespace {

// Adds |p - q| for every inner pixel p and the neighbours q at the Offsets; Grey reads a level.
template <size_t K, class G>
THistoValues CountDeltas(const TDIB& D, const std::array<std::array<int, 2>, K>& Offsets, G Grey) {
  // One partial histogram per neighbour, so that runs of equal differences do not wait on one
  // counter.
  std::array<std::array<int64_t, 256>, K> Partial{};
  const int64_t W = D.Width(), H = D.Height();
  for (int64_t y = 1; y + 1 < H; ++y) {
    const uint8_t* Rows[3] = {D.ScanLine(int32_t(y - 1)), D.ScanLine(int32_t(y)),
                              D.ScanLine(int32_t(y + 1))};
    for (int64_t x = 1; x + 1 < W; ++x) {
      const int P = Grey(Rows[1], x);
      for (size_t k = 0; k < K; ++k)
        ++Partial[k][size_t(std::abs(P - Grey(Rows[1 + Offsets[k][1]], x + Offsets[k][0])))];
    }
  }
  THistoValues Histo{};
  for (const auto& Part : Partial)
    for (size_t i = 0; i < 256; ++i) Histo[i] += Part[i];
  return Histo;
}

// Counts of byte values in eight tables taken in turn, so runs of equal values do not wait on
// one counter. Four-byte counters keep both sets of tables in the first-level cache; they are
// emptied into the histogram before any of them could overflow.
using TEightCounts = std::array<std::array<uint32_t, 256>, 8>;

void CountBytes(const uint8_t* V, int64_t N, TEightCounts& T) {
  int64_t x = 0;
  for (; x + 8 <= N; x += 8)
    for (size_t k = 0; k < 8; ++k) ++T[k][V[x + int64_t(k)]];
  for (; x < N; ++x) ++T[size_t(x & 7)][V[x]];
}

// Adds Once and twice Twice to Histo and empties both.
void Drain(TEightCounts& Once, TEightCounts& Twice, THistoValues& Histo) {
  for (size_t k = 0; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) Histo[i] += int64_t(Once[k][i]) + 2 * int64_t(Twice[k][i]);
  Once = TEightCounts{};
  Twice = TEightCounts{};
}

// The levels of row y: the row itself for 8-bit images, else Buffer filled through Grey.
template <class G>
const uint8_t* LevelsOf(const TDIB& D, int64_t y, G Grey, std::vector<uint8_t>& Buffer) {
  const uint8_t* Row = D.ScanLine(int32_t(y));
  if constexpr (G::Direct) return Row;
  const int64_t W = D.Width();
  for (int64_t x = 0; x < W; ++x) Buffer[size_t(x)] = uint8_t(Grey(Row, x));
  return Buffer.data();
}

// Counts of pairs of byte values (a, b), at a x 256 + b: one counter takes two values where the
// byte tables take one each. The values of text and paper keep to a few hundred pairs, which
// stay in the first-level cache.
class TPairCounts {
public:
  TPairCounts() : FN(size_t(1) << 16) {}
  // Counts the pairs of Index. Eight equal pairs, as flat regions give, are added at once rather
  // than waiting on one counter eight times.
  void Count(const uint16_t* Index, int64_t N) {
    uint32_t* T = FN.data();
    int64_t k = 0;
    for (; k + 8 <= N; k += 8) {
      uint64_t A, B;
      std::memcpy(&A, Index + k, 8);
      std::memcpy(&B, Index + k + 4, 8);
      if (A == B && A == uint64_t(Index[k]) * 0x0001000100010001ull) {
        T[Index[k]] += 8;
        continue;
      }
      for (int64_t j = 0; j < 8; ++j) ++T[Index[k + j]];
    }
    for (; k < N; ++k) ++T[Index[k]];
  }
  // Adds Weight for each value of every pair to Histo, and empties the table.
  void Drain(THistoValues& Histo, int64_t Weight) {
    std::array<int64_t, 256> Second{};
    for (size_t a = 0; a < 256; ++a) {
      uint32_t* Row = FN.data() + (a << 8);
      int64_t First = 0;
      for (size_t b = 0; b < 256; ++b) {
        First += Row[b];
        Second[b] += Row[b];
      }
      Histo[a] += Weight * First;
      std::memset(Row, 0, 256 * sizeof(uint32_t));
    }
    for (size_t b = 0; b < 256; ++b) Histo[b] += Weight * Second[b];
  }

private:
  std::vector<uint32_t> FN;
};

// Index[i] = |A[i] - B[i]| x 256 + |B[i] - B[i + 1]| for i < N: the vertical difference of a
// column and the horizontal one to its right.
__attribute__((target_clones("avx2", "default"))) void CrossPairs(const uint8_t* __restrict A,
                                                                  const uint8_t* __restrict B, int64_t N,
                                                                  uint16_t* __restrict Index) {
  for (int64_t i = 0; i < N; ++i)
    Index[i] = uint16_t(std::abs(int(A[i]) - int(B[i])) << 8 | std::abs(int(B[i]) - int(B[i + 1])));
}

// Index[i] = V[2 i] x 256 + V[2 i + 1] for i < N.
__attribute__((target_clones("avx2", "default"))) void NeighbourPairs(const uint8_t* __restrict V, int64_t N,
                                                                      uint16_t* __restrict Index) {
  for (int64_t i = 0; i < N; ++i) Index[i] = uint16_t(V[2 * i] << 8 | V[2 * i + 1]);
}

// The four-neighbour case of CountDeltas: the difference of a pair of neighbours is the same
// from either side, so each pair is taken once and counted for each inner pixel it belongs to,
// twice inside, once where one of the two lies on the border. The levels of a row and the
// differences come in whole rows, so those loops vectorise. On the inner rows each vertical
// difference is counted with the horizontal one to its right as one pair, both twice.
// Levels, when given, receives the histogram of every pixel's level, counted as the rows are read,
// two neighbours as one pair.
template <class G>
THistoValues CountStrongDeltas(const TDIB& D, G Grey, THistoValues* Levels = nullptr) {
  THistoValues Histo{};
  const int64_t W = D.Width(), H = D.Height();
  if (W < 3 || H < 3) return Histo;  // no inner pixel
  auto Once = std::make_unique<TEightCounts>(), Twice = std::make_unique<TEightCounts>();
  TPairCounts Inner, LevelPairs;
  const size_t N = static_cast<size_t>(W);
  std::vector<uint8_t> AboveBuffer(G::Direct ? 0 : N), BelowBuffer(G::Direct ? 0 : N), Delta(N);
  std::vector<uint16_t> Index(N);
  auto AbsDiff = [&](const uint8_t* A, const uint8_t* B, int64_t N) {
    for (int64_t k = 0; k < N; ++k) Delta[size_t(k)] = uint8_t(std::abs(int(A[k]) - int(B[k])));
  };
  auto CountLevels = [&](const uint8_t* Row) {
    NeighbourPairs(Row, W / 2, Index.data());
    LevelPairs.Count(Index.data(), W / 2);
    if (W % 2) ++(*Levels)[Row[W - 1]];
  };
  auto DrainAll = [&] {
    Drain(*Once, *Twice, Histo);
    Inner.Drain(Histo, 2);
    if (Levels) LevelPairs.Drain(*Levels, 1);
  };
  // At most 3 * W counts go into the tables a row; no counter passes the total since the last
  // drain.
  const uint64_t Limit = UINT32_MAX, PerRow = 3 * uint64_t(W);
  uint64_t Pending = 0;
  const uint8_t* Below = LevelsOf(D, 0, Grey, BelowBuffer);
  if (Levels) CountLevels(Below);
  for (int64_t l = 0; l + 1 < H; ++l) {
    if (Pending + PerRow > Limit) {
      DrainAll();
      Pending = 0;
    }
    Pending += PerRow;
    std::swap(AboveBuffer, BelowBuffer);
    const uint8_t* Above = Below;
    Below = LevelsOf(D, l + 1, Grey, BelowBuffer);
    if (l + 2 < H) PrefetchRow(D, int32_t(l + 2));
    if (Levels) CountLevels(Below);
    if (l >= 1 && l + 3 <= H) {
      // Row l + 1 is inner: inner column x pairs its vertical difference with the horizontal one
      // from x to x + 1, all but the last; the horizontal ones from the border columns count once.
      CrossPairs(Above + 1, Below + 1, W - 3, Index.data());
      Inner.Count(Index.data(), W - 3);
      ++(*Twice)[0][std::abs(int(Above[W - 2]) - int(Below[W - 2]))];
      ++(*Once)[0][std::abs(int(Below[0]) - int(Below[1]))];
      ++(*Once)[1][std::abs(int(Below[W - 2]) - int(Below[W - 1]))];
      continue;
    }
    // Rows l and l + 1 as a vertical pair of every inner column.
    AbsDiff(Above + 1, Below + 1, W - 2);
    CountBytes(Delta.data(), W - 2, *Once);
    // Row l + 1, when inner, as horizontal pairs.
    if (l + 2 < H) {
      AbsDiff(Below, Below + 1, W - 1);
      ++(*Once)[0][Delta[0]];
      ++(*Once)[1][Delta[size_t(W - 2)]];
      CountBytes(Delta.data() + 1, W - 3, *Twice);
    }
  }
  DrainAll();
  return Histo;
}

constexpr std::array<std::array<int, 2>, 8> FullOffsets{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Function objects rather than functions, so the level is read inline and not through a
// pointer. Direct: the row's bytes are its levels.
struct TByte8 {
  static constexpr bool Direct = true;
  int operator()(const uint8_t* Row, int64_t x) const { return int(Row[x]); }
};
constexpr TByte8 Byte8{};

struct TWeighed24 {
  static constexpr bool Direct = false;
  int operator()(const uint8_t* Row, int64_t x) const {
    const uint8_t* P = Row + 3 * x;
    return int(WeighedGray(P[0], P[1], P[2]));
  }
};

}  // namespace

THistoValues ThresholdOps::CalcDeltaHisto(TConnectionType ConnectionType) {
  return ConnectionType == ctFull ? CalcDeltaHistoFull() : CalcDeltaHistoStrong();
}

THistoValues ThresholdOps::CalcDeltaHistoStrong() {
  const TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf8bit) return CountStrongDeltas(D, Byte8);
  if (D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgRequires8Bit);
  return CountStrongDeltas(D, TWeighed24{});
}

THistoValues StrongDeltasAndLevels(const TDIB& D, THistoValues& Levels) {
  D.RequireFormat(pf8bit);
  Levels = THistoValues{};
  if (D.Width() < 3 || D.Height() < 3) {
    Levels = D.CalcHistoOnPixels(D.ImageRect(), gcWeighed);
    return THistoValues{};
  }
  return CountStrongDeltas(D, Byte8, &Levels);
}

THistoValues ThresholdOps::CalcDeltaHistoFull() {
  const TDIB& D = self();
  D.RequireFormat(pf8bit);
  return CountDeltas(D, FullOffsets, Byte8);
}
