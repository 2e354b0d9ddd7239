/*
 * Checks that MakeCheque depends only on its seed and options, and that WriteCheques writes
 * numbered images and a truth table that ReadTruth parses back. SameBits compares two images down
 * to their raw pixel rows. Small fixes the resolution at 100 dpi, so every cheque is small and
 * quick to render.
 */
#include "cheque_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "image/dibunit.h"

namespace cheques {
namespace {

// The width, height and format checks come first, so the memcmp length, taken from A alone, also
// fits B; padding bytes at the end of each row are compared too.
bool SameBits(const TDIB& A, const TDIB& B) {
  return A.Width() == B.Width() && A.Height() == B.Height() && A.PixelFormat() == B.PixelFormat() &&
         std::memcmp(A.Bits(), B.Bits(), size_t(A.BytesPerLine()) * A.Height()) == 0;
}

// EXPECT_TRUE, not ASSERT_TRUE, because gtest's ASSERT macros only work in functions that return
// void.
Options Small() {
  Options O;
  std::string Error;
  EXPECT_TRUE(O.Set("dpi", "100", Error));
  return O;
}

TEST(ChequeSet, ASeedGivesTheSameChequeEveryTime) {
  const Options O = Small();
  const Cheque A = MakeCheque(42, O), B = MakeCheque(42, O), C = MakeCheque(43, O);
  EXPECT_TRUE(SameBits(*A.Image, *B.Image));
  EXPECT_EQ(A.Line, B.Line);
  EXPECT_EQ(A.Conditions, B.Conditions);
  // Seeds 42 and 43 may happen to match in the image or in the line, but not in both.
  EXPECT_FALSE(SameBits(*A.Image, *C.Image) && A.Line == C.Line);
  EXPECT_EQ(A.Image->XResolution(), 100);
  EXPECT_NE(A.Conditions.find("100dpi"), std::string::npos);
}

TEST(ChequeSet, FixingOneConditionKeepsTheOthers) {
  Options O = Small();
  const Cheque A = MakeCheque(7, O);
  std::string Error;
  // Fixing the format must leave the code line that seed 7 draws unchanged, so fixing one choice
  // does not shift the random draws behind the others.
  ASSERT_TRUE(O.Set("format", "bitonal", Error));
  const Cheque B = MakeCheque(7, O);
  EXPECT_EQ(A.Line, B.Line);
  EXPECT_EQ(B.Image->PixelFormat(), pf1bit);
  EXPECT_NE(B.Conditions.find(",bitonal"), std::string::npos);
}

TEST(ChequeSet, WritesImagesAndATruthTableThatReadsBack) {
  const std::string Dir = ::testing::TempDir() + "/cheque_set_test";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  Options O = Small();
  O.Clean();
  // Cheques 1 and 2 go out first, and the returned rows hold their lines. The run at 476 adds
  // cheque 3 with a final true, and the truth table then holds all three rows.
  const auto Rows = WriteCheques(Dir, 1, 2, 9, O);
  WriteCheques(Dir, 3, 1, 9, O, true);
  const auto Back = ReadTruth(Dir + "/truth.tsv");
  ASSERT_EQ(Back.size(), 3u);
  EXPECT_EQ(Back[0].File, "cheque-0001.bmp");
  EXPECT_EQ(Back[1].Line, Rows[1].Line);
  EXPECT_EQ(Back[2].File, "cheque-0003.bmp");
  EXPECT_TRUE(std::filesystem::exists(Dir + "/cheque-0003.bmp"));
  // Cheque N is the same whether written alone or in a run.
  const auto Alone = WriteCheques(Dir, 2, 1, 9, O);
  EXPECT_EQ(Alone[0].Line, Rows[1].Line);
  // A truth file that cannot be read throws; it does not come back as an empty list.
  EXPECT_THROW(ReadTruth(Dir + "/none.tsv"), std::runtime_error);
  std::filesystem::remove_all(Dir);
}

}  // namespace
}  // namespace cheques
