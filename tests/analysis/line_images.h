// Made forms for the line tests: white images with black rectangles and strokes.
#pragma once

#include <memory>

#include "image/dibunit.h"

namespace lines {

// A white W x H image of the format at Dpi dots per inch.
inline std::unique_ptr<TDIB> White(int32_t W, int32_t H, TPixelFormat Format = pf1bit, int32_t Dpi = 300) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, Dpi, Dpi);
  const int32_t White = D->GetWhiteValue();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, White);
  return D;
}

// Paints the inclusive rectangle in Value (the black value when negative).
inline void Fill(TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Value = -1) {
  if (Value < 0) Value = D.GetBlackValue();
  for (int32_t y = Top; y <= Bottom; ++y)
    for (int32_t x = Left; x <= Right; ++x) D.SetPixelValue(x, y, Value);
}

inline bool IsBlack(const TDIB& D, int32_t X, int32_t Y) { return D.GetPixelValue(X, Y) == D.GetBlackValue(); }

// Black pixels of the inclusive rectangle.
inline int32_t BlackIn(const TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  int32_t N = 0;
  for (int32_t y = Top; y <= Bottom; ++y)
    for (int32_t x = Left; x <= Right; ++x) N += IsBlack(D, x, y);
  return N;
}

}  // namespace lines
