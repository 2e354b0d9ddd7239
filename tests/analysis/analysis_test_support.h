// Helpers shared by the analysis tests.
#pragma once

#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"

// A 1-bit image from rows of '#' (black) and '.' (white), palette 0 black, 1 white.
inline void Make1(TDIB& D, const std::vector<std::string>& Rows) {
  D.New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf1bit, 300, 300);
  for (size_t Y = 0; Y < Rows.size(); ++Y)
    for (size_t X = 0; X < Rows[Y].size(); ++X)
      D.SetPixelValue(int32_t(X), int32_t(Y), Rows[Y][X] == '#' ? 0 : 1);
}

