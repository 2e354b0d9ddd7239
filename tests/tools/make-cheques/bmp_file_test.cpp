/*
 * Checks SaveBmp for 1-, 8- and 24-bit images: it writes a 13 x 5 image with one set pixel,
 * inspects the raw header bytes of the file, then loads those bytes back through TDIB. ReadFile
 * and U32 supply the raw bytes and the little-endian fields that the header checks read. An image
 * with no pixels, or a path in a folder that does not exist, must throw std::runtime_error.
 */
#include "bmp_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/dibunit.h"

namespace cheques {
namespace {

std::vector<char> ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

// Each char is cast to uint8_t before it is widened, so bytes above 0x7F do not sign-extend into
// the higher bits.
uint32_t U32(const std::vector<char>& F, size_t At) {
  return uint32_t(uint8_t(F[At])) | uint32_t(uint8_t(F[At + 1])) << 8 | uint32_t(uint8_t(F[At + 2])) << 16 |
         uint32_t(uint8_t(F[At + 3])) << 24;
}

TEST(BmpFile, WritesThePackedBitmapBehindAFileHeader) {
  const std::string Dir = ::testing::TempDir();
  for (TPixelFormat Fmt : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(int(Fmt));
    TDIB D;
    D.New(13, 5, Fmt, 240, 240);
    D.SetPixelValue(3, 1, Fmt == pf24bit ? 0x123456 : 1);
    const std::string Path = Dir + "/bmp_file_test.bmp";
    SaveBmp(D, Path);
    const std::vector<char> F = ReadFile(Path);
    ASSERT_GE(F.size(), 54u);
    EXPECT_EQ(F[0], 'B');
    EXPECT_EQ(F[1], 'M');
    // The file-size field at offset 2 must equal the number of bytes actually on disk.
    EXPECT_EQ(U32(F, 2), F.size());
    const uint32_t Colours = Fmt == pf1bit ? 2 : Fmt == pf8bit ? 256 : 0;
    // The pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry: 62 for 1-bit, 1078 for 8-bit and 54 for 24-bit.
    EXPECT_EQ(U32(F, 10), 54 + 4 * Colours);
    // 240 / 0.0254 = 9448.8, which rounds to 9449.
    EXPECT_EQ(U32(F, 14 + 24), 9449u);  // 240 dpi in pixels per metre

    TDIB Back;
    Back.InitFromFilePointer(F.data(), F.size());
    EXPECT_EQ(Back.Width(), 13u);
    EXPECT_EQ(Back.Height(), 5u);
    EXPECT_EQ(Back.PixelFormat(), Fmt);
    EXPECT_EQ(Back.XResolution(), 240);
    EXPECT_EQ(Back.GetPixelValue(3, 1), Fmt == pf24bit ? 0x123456 : 1);
    // The pixel next to the written one reads back 0, so the value did not spread beyond x = 3.
    EXPECT_EQ(Back.GetPixelValue(4, 1), 0);
  }
  EXPECT_THROW(SaveBmp(TDIB(), Dir + "/empty.bmp"), std::runtime_error);
  TDIB D;
  D.New(2, 2, pf8bit, 100, 100);
  EXPECT_THROW(SaveBmp(D, Dir + "/no/such/folder/x.bmp"), std::runtime_error);
}

}  // namespace
}  // namespace cheques
