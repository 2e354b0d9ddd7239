// Made pages for the border tests: black images with white inner rectangles.
#pragma once

#include <memory>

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

}  // namespace borders

inline void PrintTo(const TRect& R, std::ostream* os) {
  *os << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
