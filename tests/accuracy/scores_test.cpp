/*
 * Tests the accuracy scores. First it checks Compare's edit counts by kind over a table of truth
 * and read pairs. Then it checks how AddToConditions adds each read to every comma-separated
 * condition it names and to an overall "all" tally.
 */
#include "scores.h"

#include <gtest/gtest.h>

namespace accuracy {
namespace {

TEST(Scores, EditsAreCountedByKind) {
  struct Case {
    const char* Truth;
    const char* Read;
    int Substitutions, Missing, Extra;
  };
  // An empty read counts every truth character as missing, and an empty truth counts every read
  // character as extra. Dropping the first or last of five characters counts as one missing either
  // way.
  const Case Cases[] = {
      {"<123<", "<123<", 0, 0, 0},  {"<123<", "<1?3<", 1, 0, 0}, {"<123<", "<13<", 0, 1, 0},
      {"<123<", "<1233<", 0, 0, 1}, {"<123<", "", 0, 5, 0},      {"", "12", 0, 0, 2},
      {"12345", "2345", 0, 1, 0},   {"12345", "1234", 0, 1, 0},  {"ab", "ba", 1, 0, 1},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.Truth) + " / " + c.Read);
    const Edits E = Compare(c.Truth, c.Read);
    // A swap of two characters costs two edits either way; only the total is fixed then.
    if (std::string(c.Truth) == "ab") {
      EXPECT_EQ(E.Distance(), 2);
      continue;
    }
    EXPECT_EQ(E.Substitutions, c.Substitutions);
    EXPECT_EQ(E.Missing, c.Missing);
    EXPECT_EQ(E.Extra, c.Extra);
  }
}

TEST(Scores, TalliesPerConditionAndOverall) {
  Tallies T;
  AddToConditions(T, "us,200dpi,grey", "1234", "1234", true, 0.5);
  AddToConditions(T, "us,300dpi,grey,blur", "1234", "12", true, 0.5);
  AddToConditions(T, "default16,200dpi,colour", "5678", "", false, 0);
  ASSERT_EQ(T.count("all"), 1u);
  EXPECT_EQ(T["all"].Images, 3);
  EXPECT_EQ(T["all"].Exact, 1);
  EXPECT_EQ(T["all"].Failed, 1);
  // Twelve truth characters with 0, 2 and 4 missing give 6 errors, which is 50 per cent.
  EXPECT_DOUBLE_EQ(T["all"].CharPercent(), 100.0 * (1 - 6.0 / 12));
  // Three reads with times adding to 1 give 3 per second.
  EXPECT_DOUBLE_EQ(T["all"].ReadsPerSecond(), 3.0);
  EXPECT_EQ(T["us"].Images, 2);
  // Two 200dpi images, one of them exact.
  EXPECT_DOUBLE_EQ(T["200dpi"].ExactPercent(), 50.0);
  EXPECT_EQ(T["blur"].Errors.Missing, 2);
  // Reads with many extra characters score 0, not below.
  Tally Worse;
  Worse.Add("12", "9999999", true, 0);
  EXPECT_EQ(Worse.CharPercent(), 0.0);
  // Empty parts of the list are dropped.
  EXPECT_EQ(SplitConditions(",a,,b,"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace accuracy
