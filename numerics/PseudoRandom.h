// A small reproducible pseudo-random generator: seed := (seed x 134775813 + 1) mod 2^32.
#pragma once

#include <cstdint>

class TPseudoRandomGenerator {
public:
  TPseudoRandomGenerator() = default;

  int64_t RandomSeed() const { return FRandomSeed; }
  void SetRandomSeed(int64_t Value) { FRandomSeed = Value; }

  // Advances one step and returns the new seed (0 .. 2^32 - 1 for a non-negative seed).
  int64_t GetRandom();
  // Advances one step and returns Trunc(f x N), f the new seed over 2^32 (plus 1 when
  // negative): 0 .. N - 1 for N > 0.
  int32_t GetRandom(int32_t N);

private:
  int64_t FRandomSeed = 0;
};
