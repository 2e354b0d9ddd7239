// A seeded generator whose draws are the same on every platform: the standard engines are
// fixed, the standard distributions are not, so the draws are made here.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace cheques {

class Rng {
public:
  explicit Rng(uint64_t Seed) : FEngine(Seed) {}
  // [0, 1)
  double Uniform() { return double(FEngine() >> 11) * 0x1.0p-53; }
  double Uniform(double Lo, double Hi) { return Lo + (Hi - Lo) * Uniform(); }
  // Lo .. Hi inclusive.
  int Int(int Lo, int Hi) { return Lo + int(Uniform() * double(Hi - Lo + 1)); }
  bool Chance(double P) { return Uniform() < P; }
  double Normal() {
    const double u = 1.0 - Uniform();  // (0, 1]
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * Uniform());
  }
  uint64_t Next() { return FEngine(); }

private:
  std::mt19937_64 FEngine;
};

// A seed for item Index of a run seeded with Seed, independent of the other items.
inline uint64_t ItemSeed(uint64_t Seed, uint64_t Index) {
  uint64_t z = Seed * 0x9E3779B97F4A7C15ull + Index + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace cheques
