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

constexpr std::array<std::array<int, 2>, 4> StrongOffsets{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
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
  if (D.PixelFormat() == pf8bit) return CountDeltas(D, StrongOffsets, Byte8);
  if (D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgRequires8Bit);
  return CountDeltas(D, StrongOffsets, [](const uint8_t* Row, int64_t x) {
    const uint8_t* P = Row + 3 * x;
    return int(WeighedGray(P[0], P[1], P[2]));
  });
}

THistoValues ThresholdOps::CalcDeltaHistoFull() {
  const TDIB& D = self();
  D.RequireFormat(pf8bit);
  return CountDeltas(D, FullOffsets, Byte8);
}
