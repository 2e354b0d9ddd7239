// Small types shared by the numerical helpers, and the inclusive point-in-rectangle test.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib_types.h"

class TDIB;

using ArInteger = std::vector<int32_t>;
using ArRGbQUAD = std::vector<tagRGBQUAD>;
// An image that may be absent (nullptr).
using pTDIB = TDIB*;

struct TPointD {
  double X = 0.0;
  double Y = 0.0;
};

// Every edge of R belongs to it.
inline bool PointInRectIncl(const TRect& R, const TPoint& P) {
  return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}
