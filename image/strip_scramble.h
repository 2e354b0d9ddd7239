// The image unit's own reproducible pseudo-random generator, which drives the strip scrambling
// of TDIB::Encrypt. (The numerical helpers carry a generator of the same name of their own.)
#pragma once

#include <cstdint>

namespace dibunit {

class TPseudoRandomGenerator {
public:
  // Seed 0: the first state is 1, the second 134775813 + 1.
  TPseudoRandomGenerator() = default;

  // 0 .. N - 1 for N > 0, under the floating-point guard.
  int32_t GetRandom(int32_t N);

  int64_t RandomSeed() const { return FRandomSeed; }
  void SetRandomSeed(int64_t Value) { FRandomSeed = Value; }

private:
  // seed := (seed x 134775813 + 1) less its whole multiples of 2^32, the remainder keeping the
  // sign of the dividend, in extended precision.
  int64_t NextSeed();

  int64_t FRandomSeed = 0;
};

}  // namespace dibunit
