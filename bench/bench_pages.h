// Pages made in code that several benchmarks share.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dibunit.h"

inline uint32_t Next(uint32_t& Seed) {
  Seed = Seed * 1103515245u + 12345u;
  return Seed >> 16;
}

// A letter page at 300 dpi, binarised: 60 lines of 90 character cells, each character a few
// random strokes, so the page holds some ten thousand components of text size.
inline const TDIB& Page300() {
  static const TDIBPtr D = [] {
    auto P = std::make_unique<TDIB>();
    P->New(2550, 3300, pf1bit, 300, 300);
    P->BlankAll();
    uint32_t Seed = 4242;
    for (int32_t Line = 0; Line < 60; ++Line)
      for (int32_t Ch = 0; Ch < 90; ++Ch) {
        const int32_t X0 = 150 + Ch * 25, Y0 = 150 + Line * 50;
        for (int Stroke = int(Next(Seed) % 4); Stroke >= 0; --Stroke) {
          const bool Vertical = Next(Seed) % 2 == 0;
          const int32_t X = X0 + int32_t(Next(Seed) % 16), Y = Y0 + int32_t(Next(Seed) % 24);
          const int32_t Len = 6 + int32_t(Next(Seed) % 14);
          for (int32_t K = 0; K < Len; ++K)
            for (int32_t T = 0; T < 3; ++T) {
              const int32_t PX = Vertical ? X + T : X + K, PY = Vertical ? Y + K : Y + T;
              if (PX < X0 + 22 && PY < Y0 + 32) P->SetPixelValue(PX, PY, 0);
            }
        }
      }
    return P;
  }();
  return *D;
}
