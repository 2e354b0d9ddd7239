// The weighted-difference record of gradient measures.
#pragma once

#include <cstdint>
#include <vector>

struct Tdelta_w {
  int32_t delta = 0;
  std::vector<int32_t> diffs;
  std::vector<double> weigths;
  double sum_weigths = 0;
  int32_t size = 0;
  bool signum = false;
};
