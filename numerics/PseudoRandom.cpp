#include "numerics/PseudoRandom.h"

#include "rtl/rounding.h"

int64_t TPseudoRandomGenerator::GetRandom() {
  // Exact for every seed; the remainder keeps the dividend's sign, as seed - Trunc(seed / 2^32)
  // x 2^32 does, so a negative seed stays negative.
  const __int128 Next = __int128(FRandomSeed) * 134775813 + 1;
  FRandomSeed = int64_t(Next % (__int128(1) << 32));
  return FRandomSeed;
}

int32_t TPseudoRandomGenerator::GetRandom(int32_t N) {
  long double f = (long double)GetRandom() / 4294967296.0L;
  if (f < 0) f += 1;
  return int32_t(rtl::Trunc(f * N));
}
