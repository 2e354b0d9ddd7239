// Fixtures shared by the image tests: patterned and flat images.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "image/dibunit.h"

namespace fixtures {

inline int32_t Pattern(int32_t X, int32_t Y) { return (X * 7 + Y * 13) % 251; }

// An image at 300 x 200 dpi whose pixel (x, y) is Pattern(x, y), cut to the format's bits.
inline std::unique_ptr<TDIB> PatternImage(int32_t W, int32_t H, TPixelFormat Format = pf8bit) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, 300, 200);
  const int32_t Mask = Format == pf1bit ? 1 : Format == pf4bit ? 15 : 0xFFFFFF;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Pattern(x, y) & Mask);
  return D;
}

// An image of the format filled with one raw value.
inline std::unique_ptr<TDIB> FlatImage(int32_t W, int32_t H, TPixelFormat Format, int32_t Value) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, 300, 300);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Value);
  return D;
}

}  // namespace fixtures
