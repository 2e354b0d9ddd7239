// A bordered 8-bit copy of an image (constant or mirrored border) and the map of local
// gradient activity computed on it.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/messages.h"

namespace {

// Position i (perhaps outside 0..Size - 1) reflected into the picture; Repeat repeats the edge
// pixel (-1 takes 0), otherwise the reflection turns on it (-1 takes 1).
int32_t Mirror(int32_t i, int32_t Size, bool Repeat) {
  if (i < 0) return Repeat ? -i - 1 : -i;
  if (i >= Size) return Repeat ? 2 * Size - 1 - i : 2 * Size - 2 - i;
  return i;
}

}  // namespace

std::unique_ptr<TDIB> FilterOps::ExpandEdge(int32_t zero_expand, int32_t even_expand, int32_t expand_depth) const {
  const TDIB& D = self();
  D.RequireImage();
  const int32_t W = int32_t(chk::last(D.Width())) + 1, H = int32_t(chk::last(D.Height())) + 1;
  const int32_t d = expand_depth;
  const bool Mirrored = zero_expand == 0 || zero_expand > 1;
  const bool Repeat = even_expand != 0;
  // Deeper than the picture, a mirrored border would read outside it.
  if (Mirrored && (d < 0 || d > std::min(W, H) - (Repeat ? 0 : 1))) throw EHalvenmoricException(msgInvalidExpandDepth);
  const int32_t NewW = chk::add(W, chk::mul(2, d)), NewH = chk::add(H, chk::mul(2, d));
  if (NewW < 1 || NewH < 1) throw EHalvenmoricException(msgInvalidExpandDepth);
  const uint8_t Border = uint8_t(zero_expand == 1 ? 0 : chk::sub(0, zero_expand));
  auto Result = std::make_unique<TDIB>();
  Result->New(NewW, NewH, pf8bit, 0, 0);
  for (int32_t y = 0; y < NewH; ++y) {
    uint8_t* Row = Result->ScanLine(y);
    const int32_t sy = y - d;
    for (int32_t x = 0; x < NewW; ++x) {
      const int32_t sx = x - d;
      if (sx >= 0 && sx < W && sy >= 0 && sy < H)
        Row[x] = uint8_t(D.GetPixelValue(sx, sy));
      else if (Mirrored)
        Row[x] = uint8_t(D.GetPixelValue(Mirror(sx, W, Repeat), Mirror(sy, H, Repeat)));
      else
        Row[x] = Border;
    }
  }
  return Result;
}

std::unique_ptr<TDIB> FilterOps::Activity() const {
  const TDIB& D = self();
  const auto E = ExpandEdge(0, 0, 2);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t EW = W + 2;  // the gradient is taken on the one-pixel ring round the picture too
  // Gradient of every point of E but its outer ring, at (u - 1, v - 1).
  std::vector<int32_t> Grad(size_t(EW) * size_t(H + 2));
  for (int32_t v = 1; v <= H + 2; ++v) {
    const uint8_t* Up = E->ScanLine(v - 1);
    const uint8_t* Row = E->ScanLine(v);
    const uint8_t* Down = E->ScanLine(v + 1);
    for (int32_t u = 1; u <= W + 2; ++u)
      Grad[size_t(v - 1) * size_t(EW) + size_t(u - 1)] =
          std::abs(Row[u - 1] - Row[u + 1]) + std::abs(Up[u] - Down[u]);
  }
  std::vector<int32_t> Act(size_t(W) * size_t(H));
  int32_t Largest = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // The pixel sits at (x + 2, y + 2) in E, so its 3 x 3 gradients start at (x, y) in Grad.
      int32_t Sum = 0;
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) Sum += Grad[size_t(y + j) * size_t(EW) + size_t(x + i)];
      Act[size_t(y) * size_t(W) + size_t(x)] = Sum;
      Largest = std::max(Largest, Sum);
    }
  auto Result = std::make_unique<TDIB>();
  Result->New(W, H, pf8bit, 0, 0);
  // A flat image has no activity anywhere: it stays all 0 rather than dividing 0 by 0.
  if (Largest == 0) return Result;
  const double Unit = Largest / 255.0;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = Result->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) Row[x] = uint8_t(rtl::Trunc(Act[size_t(y) * size_t(W) + size_t(x)] / Unit));
  }
  return Result;
}
