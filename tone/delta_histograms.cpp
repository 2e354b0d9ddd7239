// Histograms of the grey differences between neighbouring pixels.
#include <cstdlib>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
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

// The four-neighbour case of CountDeltas: the difference of a pair of neighbours is the same
// from either side, so each pair is taken once and counted for each inner pixel it belongs to,
// twice inside, once where one of the two lies on the border.
template <class G>
THistoValues CountStrongDeltas(const TDIB& D, G Grey) {
  THistoValues Histo{};
  const int64_t W = D.Width(), H = D.Height();
  if (W < 3 || H < 3) return Histo;  // no inner pixel
  // Two tables a weight, taken in turn, so runs of equal differences do not wait on one counter.
  std::array<std::array<int64_t, 256>, 2> Once{}, Twice{};
  auto Delta = [](int A, int B) { return size_t(std::abs(A - B)); };
  for (int64_t y = 1; y + 1 < H; ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    ++Once[0][Delta(Grey(Row, 0), Grey(Row, 1))];
    ++Once[1][Delta(Grey(Row, W - 2), Grey(Row, W - 1))];
    for (int64_t k = 1; k + 2 < W; ++k) ++Twice[size_t(k & 1)][Delta(Grey(Row, k), Grey(Row, k + 1))];
  }
  for (int64_t l = 0; l + 1 < H; ++l) {
    const uint8_t* A = D.ScanLine(int32_t(l));
    const uint8_t* B = D.ScanLine(int32_t(l + 1));
    auto& Weight = l >= 1 && l + 3 <= H ? Twice : Once;
    for (int64_t x = 1; x + 1 < W; ++x) ++Weight[size_t(x & 1)][Delta(Grey(A, x), Grey(B, x))];
  }
  for (size_t i = 0; i < 256; ++i) Histo[i] = Once[0][i] + Once[1][i] + 2 * (Twice[0][i] + Twice[1][i]);
  return Histo;
}

constexpr std::array<std::array<int, 2>, 8> FullOffsets{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// A lambda rather than a function, so the level is read inline and not through a pointer.
constexpr auto Byte8 = [](const uint8_t* Row, int64_t x) { return int(Row[x]); };

}  // namespace

THistoValues ThresholdOps::CalcDeltaHisto(TConnectionType ConnectionType) {
  return ConnectionType == ctFull ? CalcDeltaHistoFull() : CalcDeltaHistoStrong();
}

THistoValues ThresholdOps::CalcDeltaHistoStrong() {
  const TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf8bit) return CountStrongDeltas(D, Byte8);
  if (D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgRequires8Bit);
  return CountStrongDeltas(D, [](const uint8_t* Row, int64_t x) {
    const uint8_t* P = Row + 3 * x;
    return int(WeighedGray(P[0], P[1], P[2]));
  });
}

THistoValues ThresholdOps::CalcDeltaHistoFull() {
  const TDIB& D = self();
  D.RequireFormat(pf8bit);
  return CountDeltas(D, FullOffsets, Byte8);
}
