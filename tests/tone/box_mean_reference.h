// The 8-bit box mean as it read before its rows were vectorised, kept as the reference the fast
// form must equal bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/dibunit.h"

namespace reference {

inline uint8_t RoundedMean(int64_t Sum, int64_t Count) {
  int64_t Q = Sum / Count;
  const int64_t R2 = 2 * (Sum - Q * Count);
  if (R2 > Count || (R2 == Count && (Q & 1) != 0)) ++Q;
  return uint8_t(Q);
}

// CalcMeanArea8Bit on an 8-bit (or wider, first Width bytes a row) image: the clipped
// (2h + 1) by (2v + 1) window of every pixel, by running column sums and prefix sums.
inline void MeanArea8Bit(const TDIB& Src, TDIB& Target, int32_t HSize, int32_t VSize) {
  const int32_t h = std::max(1, (HSize + 1) / 2), v = std::max(1, (VSize + 1) / 2);
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  std::vector<int64_t> Col(size_t(W), 0);
  std::vector<int64_t> Prefix(size_t(W) + 1, 0);
  int32_t Top = 0, Bottom = -1;
  const int32_t InnerFrom = std::min(h, W), InnerTo = std::max(InnerFrom, W - h);
  for (int32_t y = 0; y < H; ++y) {
    const int32_t y0 = std::max(0, y - v), y1 = std::min(y + v, H - 1);
    while (Bottom < y1) {
      ++Bottom;
      const uint8_t* Row = Src.ScanLine(Bottom);
      for (int32_t x = 0; x < W; ++x) Col[size_t(x)] += Row[x];
    }
    while (Top < y0) {
      const uint8_t* Row = Src.ScanLine(Top);
      for (int32_t x = 0; x < W; ++x) Col[size_t(x)] -= Row[x];
      ++Top;
    }
    int64_t Run = 0;
    for (int32_t x = 0; x < W; ++x) Prefix[size_t(x) + 1] = Run += Col[size_t(x)];
    const int64_t Rows = y1 - y0 + 1;
    uint8_t* Out = Target.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const bool Inner = x >= InnerFrom && x < InnerTo;
      const int32_t x0 = Inner ? x - h : std::max(0, x - h), x1 = Inner ? x + h : std::min(x + h, W - 1);
      Out[x] = RoundedMean(Prefix[size_t(x1) + 1] - Prefix[size_t(x0)], Rows * (x1 - x0 + 1));
    }
  }
}

}  // namespace reference
