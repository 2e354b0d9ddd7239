// Rounding of line coordinates to Integer points.
#pragma once

#include <cstdint>
#include <limits>

#include "rtl/rounding.h"

// Round half to even; a coordinate beyond the Integer range stays at its end rather than
// wrapping round to a point that may lie inside the image. Not-a-number raises EInvalidOp.
inline int32_t RoundToInteger(long double x) {
  if (x >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return int32_t(rtl::Round(x));
}
