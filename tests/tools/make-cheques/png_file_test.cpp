/*
 * Checks that SavePng writes a file marked as PNG, and that it throws std::runtime_error both for
 * an empty image and for a path inside a folder that doesn't exist.
 */
#include "png_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/dibunit.h"

namespace cheques {
namespace {

std::vector<char> ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

TEST(PngFile, WritesAPngSignature) {
  TDIB D;
  D.New(7, 3, pf24bit, 100, 100);
  const std::string Path = ::testing::TempDir() + "/png_file_test.png";
  SavePng(D, Path);
  const std::vector<char> F = ReadFile(Path);
  ASSERT_GT(F.size(), 8u);
  // The PNG signature's bytes 1 to 3 spell the format's name.
  EXPECT_EQ(std::string(F.data() + 1, 3), "PNG");
  EXPECT_THROW(SavePng(TDIB(), Path), std::runtime_error);
  EXPECT_THROW(SavePng(D, ::testing::TempDir() + "/no/such/folder/x.png"), std::runtime_error);
}

}  // namespace
}  // namespace cheques
