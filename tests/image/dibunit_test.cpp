#include "image/dibunit.h"

#include <gtest/gtest.h>

TEST(Smoke, Builds) {
  TDIB D;
  D.New(3, 2, pf24bit, 96, 96);
  EXPECT_EQ(D.BytesPerLine(), 12u);
}
