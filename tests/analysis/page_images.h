// Made pages for the layout tests: lines of character-sized blocks and solid pictures.
#pragma once

#include <memory>

#include "image/dibunit.h"
#include "line_images.h"

namespace pages {

// Lines of 12 x 20 "letters" 4 pixels apart in words of Letters, words 12 apart, lines 40 apart,
// left-aligned from (Left, Top) with a ragged right edge; every third letter carries a dot above
// it, as an i does.
inline void Text(TDIB& D, int32_t Left, int32_t Top, int32_t Lines, int32_t Width) {
  for (int32_t l = 0; l < Lines; ++l) {
    const int32_t y = Top + l * 40;
    const int32_t Right = Left + Width - (l % 3) * Width / 5;
    int32_t x = Left, k = 0;
    while (x + 12 <= Right) {
      for (int32_t c = 0; c < 3 + (l + k) % 3 && x + 12 <= Right; ++c, ++k) {
        lines::Fill(D, x, y, x + 11, y + 19);
        if (k % 3 == 0) lines::Fill(D, x + 5, y - 6, x + 6, y - 5);
        x += 16;
      }
      x += 8;
    }
  }
}

// A white page of W x H pixels at Dpi with a text block near its top left.
inline std::unique_ptr<TDIB> TextPage(int32_t W = 800, int32_t H = 1000, int32_t Dpi = 200) {
  auto D = lines::White(W, H, pf1bit, Dpi);
  Text(*D, 80, 100, 18, W - 240);
  return D;
}

}  // namespace pages
