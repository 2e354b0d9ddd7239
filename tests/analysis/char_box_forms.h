// Made form fields for the character-box tests: rows of boxes with a bar of ink in each.
#pragma once

#include <memory>
#include <vector>

#include "analysis/border_pages.h"
#include "analysis/line_images.h"
#include "image/blob_fixtures.h"
#include "image/dibunit.h"
#include "tone/tone_fixtures.h"

namespace boxes {

// An outline of thickness Th on the inclusive rectangle, in black.
inline void Frame(TDIB& D, const TRect& R, int32_t Th) {
  lines::Fill(D, R.Left, R.Top, R.Right, R.Top + Th - 1);
  lines::Fill(D, R.Left, R.Bottom - Th + 1, R.Right, R.Bottom);
  lines::Fill(D, R.Left, R.Top, R.Left + Th - 1, R.Bottom);
  lines::Fill(D, R.Right - Th + 1, R.Top, R.Right, R.Bottom);
}

// Count touching cells of Size.Right x Size.Bottom pixels from (X, Y), each with its own frame
// of thickness Th, so that neighbours share a double line; a bar 3 wide in the middle of each,
// 8 pixels clear of the frame. The bars are returned.
inline std::vector<TRect> TouchingCells(TDIB& D, int32_t X, int32_t Y, int32_t Count, int32_t CW, int32_t CH, int32_t Th) {
  std::vector<TRect> Bars;
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t L = X + i * CW;
    Frame(D, TRect{L, Y, L + CW - 1, Y + CH - 1}, Th);
    const TRect Bar{L + CW / 2 - 1, Y + 8, L + CW / 2 + 1, Y + CH - 9};
    lines::Fill(D, Bar.Left, Bar.Top, Bar.Right, Bar.Bottom);
    Bars.push_back(Bar);
  }
  return Bars;
}

// Black pixels of the image outside every rectangle of Keep.
inline int32_t BlackOutside(const TDIB& D, const std::vector<TRect>& Keep) {
  int32_t N = 0;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
      bool Kept = false;
      for (const TRect& R : Keep) Kept = Kept || (x >= R.Left && x <= R.Right && y >= R.Top && y <= R.Bottom);
      N += !Kept && lines::IsBlack(D, x, y);
    }
  return N;
}

inline int32_t BlackIn(const TDIB& D, const std::vector<TRect>& Rects) {
  int32_t N = 0;
  for (const TRect& R : Rects) N += lines::BlackIn(D, R.Left, R.Top, R.Right, R.Bottom);
  return N;
}

}  // namespace boxes
