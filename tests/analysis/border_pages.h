// Made pages for the border tests: black images with white inner rectangles.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "analysis/line_images.h"
#include "image/dibunit.h"

namespace borders {

// A black W x H image of the format whose inclusive rectangle Inside is white.
inline std::unique_ptr<TDIB> Framed(int32_t W, int32_t H, TPixelFormat Format, const TRect& Inside, int32_t Dpi = 100) {
  auto D = lines::White(W, H, Format, Dpi);
  lines::Fill(*D, 0, 0, W - 1, H - 1);
  lines::Fill(*D, Inside.Left, Inside.Top, Inside.Right, Inside.Bottom, D->GetWhiteValue());
  return D;
}

// The raw value of a grey level: the ramp index (8 bit), the grey colour (24 bit), black below
// 128 (1 bit).
inline int32_t Grey(const TDIB& D, int32_t Level) {
  switch (D.PixelFormat()) {
    case pf24bit: return Level * 0x010101;
    case pf1bit: return Level < 128 ? D.GetBlackValue() : D.GetWhiteValue();
    default: return Level;
  }
}

// Framed with a block of grey 100 ink in the middle of the inside, three tenths of its height
// and width in from each side: between the black frame and the paper, so that the Otsu level of the
// page lies at the ink and half of it lies above the frame.
inline std::unique_ptr<TDIB> FramedWithInk(int32_t W, int32_t H, TPixelFormat Format, const TRect& Inside) {
  auto D = Framed(W, H, Format, Inside);
  const int32_t dx = (Inside.Right - Inside.Left + 1) * 3 / 10, dy = (Inside.Bottom - Inside.Top + 1) * 3 / 10;
  lines::Fill(*D, Inside.Left + dx, Inside.Top + dy, Inside.Right - dx, Inside.Bottom - dy, Grey(*D, 100));
  return D;
}

// A W x H scan of a sheet turned by Degrees (counter-clockwise: its top edge rises to the
// right) on a black background, Margin pixels from each side before turning. The sheet has
// grey Paper, the background grey Border, both with Gaussian noise of Sigma grey levels; a
// 1-bit page has no noise and no greys.
inline std::unique_ptr<TDIB> TurnedSheet(int32_t W, int32_t H, TPixelFormat Format, int32_t Margin, double Degrees,
                                         int32_t Border = 0, int32_t Paper = 255, double Sigma = 0) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, 100, 100);
  std::mt19937 Rng(uint32_t(W * 7 + H + Border + Paper));
  std::normal_distribution<double> Noise(0, Sigma > 0 ? Sigma : 1);
  const double a = Degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
  const double hw = (W - 2 * Margin) / 2.0, hh = (H - 2 * Margin) / 2.0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Turned back onto the sheet's own axes (rows grow downward).
      const double u = c * (x - cx) - s * (y - cy), v = s * (x - cx) + c * (y - cy);
      const bool OnSheet = std::fabs(u) <= hw && std::fabs(v) <= hh;
      int32_t Level = OnSheet ? Paper : Border;
      if (Sigma > 0) Level = std::clamp(int32_t(std::lround(Level + Noise(Rng))), 0, 255);
      D->SetPixelValue(x, y, Grey(*D, Level));
    }
  return D;
}

}  // namespace borders

inline void PrintTo(const TRect& R, std::ostream* os) {
  *os << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
