/*
 * Checks that Options::Set refuses bad names and values, that Clean and a fixed rotation shape
 * what Choose draws, how Choose's draws spread over 200 seeds, and what ParseUnsigned accepts.
 * Each draw takes its own Rng seeded with a known number, so every result can be repeated.
 */
#include "conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace cheques {
namespace {

TEST(Conditions, OptionsRefuseUnknownNamesAndValues) {
  Options O;
  std::string Error;
  EXPECT_FALSE(O.Set("colour", "on", Error));
  EXPECT_NE(Error.find("unknown"), std::string::npos);
  EXPECT_FALSE(O.Set("dpi", "12x", Error));
  // A rotation of 4 is refused and -2.5 is accepted, which matches the bound of 3 degrees on
  // either side that the next test checks.
  EXPECT_FALSE(O.Set("rotation", "4", Error));
  EXPECT_FALSE(O.Set("blur", "maybe", Error));
  EXPECT_TRUE(O.Set("rotation", "-2.5", Error));
  EXPECT_TRUE(O.Set("layout", "us", Error));
  O.Clean();
  Rng R(1);
  const Conditions C = Choose(R, O);
  EXPECT_EQ(C.Rotation, -2.5);
  // Clean leaves layout, resolution, format and the fixed rotation.
  const std::string L = C.Labels();
  EXPECT_EQ(L.substr(0, 3), "us,");
  // Three commas separate the four labels that Clean leaves.
  EXPECT_EQ(std::count(L.begin(), L.end(), ','), 3) << L;
}

TEST(Conditions, DrawsCoverEveryLevelAndJpegSkipsBitonal) {
  Options O;
  std::string Error;
  ASSERT_TRUE(O.Set("jpeg", "on", Error));
  int Seen[3] = {0, 0, 0}, Rotated = 0;
  for (uint64_t s = 0; s < 200; ++s) {
    Rng R(s);
    const Conditions C = Choose(R, O);
    // Seen has one slot for each of the three Format values, counted by their integer value.
    ++Seen[int(C.Pixels)];
    Rotated += C.Rotation != 0;
    EXPECT_LE(std::abs(C.Rotation), 3.0);
    // With jpeg on, JPEG applies exactly when the image is not bitonal.
    EXPECT_EQ(C.Jpeg, C.Pixels != Format::Bitonal);
    EXPECT_TRUE(C.Dpi == 200 || C.Dpi == 240 || C.Dpi == 300);
  }
  // Each level turns up in more than 30 of the 200 draws, and more than 60 draws are rotated.
  for (int n : Seen) EXPECT_GT(n, 30);
  EXPECT_GT(Rotated, 60);
  unsigned long long v = 0;
  EXPECT_TRUE(ParseUnsigned("1300", v));
  EXPECT_EQ(v, 1300u);
  // A sign, trailing letters and an empty string are all refused.
  EXPECT_FALSE(ParseUnsigned("-1", v));
  EXPECT_FALSE(ParseUnsigned("12a", v));
  EXPECT_FALSE(ParseUnsigned("", v));
}

}  // namespace
}  // namespace cheques
