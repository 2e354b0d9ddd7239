// A grey cheque-like picture for the filter benchmarks: light paper with noise and dark strokes.
#pragma once

#include <random>

#include "image/dibunit.h"

inline void MakeGray(TDIB& D, int W, int H) {
  D.New(W, H, pf8bit, 300, 300);
  std::mt19937 Gen(1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool Ink = (x / 9) % 4 == 0 && (y / 11) % 3 == 0;
      D.ScanLine(y)[x] = uint8_t(Ink ? 40 + Gen() % 40 : 190 + Gen() % 50);
    }
}
