// Fixtures shared by the image tests: patterned and flat images.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// The grey of every conversion mode written out plainly; an unknown mode weighs.
inline int PlainGray(uint8_t B, uint8_t G, uint8_t R, TGrayConversionMode Mode) {
  const int Max = std::max({int(R), int(G), int(B)}), Min = std::min({int(R), int(G), int(B)});
  switch (Mode) {
    case gcAverage: return int(std::nearbyint((B + G + R) / 3.0));
    case gcMax: return Max;
    case gcMin: return Min;
    case gcLuminance: return (Min + Max) / 2;
    case gcLuminanceSaturated: return std::min(255, (Min + Max) / 2 + (Max - Min));
    case gcRedComponent: return R;
    case gcGreenComponent: return G;
    case gcBlueComponent: return B;
    default: return GrayWeightBlue[B] + GrayWeightGreen[G] + GrayWeightRed[R];
  }
}

// A 24-bit image of random colours, with the grey ramp and the primaries in its first row.
inline std::unique_ptr<TDIB> RandomColourImage(int32_t W, int32_t H, uint32_t Seed) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf24bit, 300, 300);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Seed = Seed * 1103515245u + 12345u;
      const uint32_t Ramp = uint32_t(x % 256) * 0x010101u;
      const uint32_t Primary = 0xFFu << (8 * (x % 3));
      D->SetPixelValue(x, y, int32_t(y > 0 ? Seed >> 8 : x % 2 == 0 ? Ramp : Primary));
    }
  return D;
}

// Every conversion mode and one beyond them.
inline const std::vector<TGrayConversionMode>& AllGrayModes() {
  static const std::vector<TGrayConversionMode> Modes = {
      gcAverage, gcWeighed, gcMax, gcMin, gcLuminance, gcLuminanceSaturated,
      gcRedComponent, gcGreenComponent, gcBlueComponent, TGrayConversionMode(gcBlueComponent + 1)};
  return Modes;
}

}  // namespace fixtures
