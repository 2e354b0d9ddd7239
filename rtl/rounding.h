// Round and Trunc as the run-time defines them, and exact rational rounding.
#pragma once

#include <cmath>
#include <cstdint>

#include "rtl/checked.h"
#include "rtl/exceptions.h"

namespace rtl {

// Round half to even under the current rounding mode (nearest unless a caller changed it, as
// the run-time's Round does); the result must fit 64 bits.
inline int64_t Round(long double x) {
  if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L)) throw EInvalidOp();
  return static_cast<int64_t>(std::llrintl(x));
}

// Cuts towards zero.
inline int64_t Trunc(long double x) {
  const long double r = std::truncl(x);
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) throw EInvalidOp();
  return static_cast<int64_t>(r);
}

// Round(Num / Den) of the exact quotient, half to even; Den must be positive.
inline int64_t RoundRatio(int64_t Num, int64_t Den) {
  int64_t q = Num / Den;
  int64_t r = Num % Den;
  if (r < 0) {  // floor division
    r += Den;
    --q;
  }
  const int64_t twice = 2 * r;
  if (twice > Den || (twice == Den && (q & 1) != 0)) ++q;
  return q;
}

// Dots per inch to pixels per metre, Round(dpi x 39.37) on the exact product; a result that
// does not fit the header raises the integer-overflow error.
inline int32_t DpiToPelsPerMeter(int32_t Dpi) {
  return chk::narrow<int32_t>(RoundRatio(static_cast<int64_t>(Dpi) * 3937, 100));
}

// Pixels per metre to dots per inch, Round(ppm / 39.37) on the exact quotient.
inline int32_t PelsPerMeterToDpi(int32_t Ppm) {
  return static_cast<int32_t>(RoundRatio(static_cast<int64_t>(Ppm) * 100, 3937));
}

}  // namespace rtl
