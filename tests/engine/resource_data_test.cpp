// The embedded resources against the tables they were generated from.
#include <gtest/gtest.h>

#include <cstring>

#include "image/dibunit.h"
#include "platform/resources.h"

namespace {

struct GlyphInk {
  int Class;
  int Left, Right, Top, Bottom;  // ink box, inclusive
  int Pixels;
};

// One row per class 0 to 13, giving the black-pixel bounding box in the 36 by 44 glyph and the
// count of black pixels; for example, class 13's ink spans only rows 14 to 29.
const GlyphInk Expected[14] = {
    {0, 4, 31, 4, 39, 420},   {1, 16, 31, 4, 39, 356},  {2, 16, 31, 4, 39, 284},
    {3, 12, 31, 4, 39, 359},  {4, 8, 31, 4, 39, 379},   {5, 12, 31, 4, 39, 332},
    {6, 8, 32, 4, 39, 417},   {7, 12, 31, 4, 39, 256},  {8, 4, 31, 4, 39, 588},
    {9, 8, 31, 4, 39, 416},   {10, 4, 31, 4, 39, 468},  {11, 4, 31, 4, 39, 324},
    {12, 4, 31, 6, 33, 372},  {13, 4, 31, 14, 29, 308},
};

class GlyphResource : public testing::TestWithParam<GlyphInk> {};

}  // namespace

TEST(ResourceData, PrototypeSetIs4816BytesOfFourteenBlocks) {
  const auto* E = platform::FindResource("E13B", "USERDATA");
  ASSERT_NE(E, nullptr);
  ASSERT_EQ(E->Size, 4816u);
  // Building the string from a pointer and a length copies exactly Size bytes, so it does not
  // depend on a terminating nul.
  const std::string Text(reinterpret_cast<const char*>(E->Data), E->Size);
  EXPECT_EQ(Text.substr(0, 46), "0\r\n7\r\n9\r\n0,50 1,00 1,00 1,00 1,00 1,00 0,50 \r\n");
  EXPECT_EQ(Text.substr(Text.size() - 4), "\r\n\r\n");
  size_t Blocks = 0;
  // Each search restarts four bytes past the last hit, so every blank-line separator counts once;
  // since the text ends with one, each separator closes one block.
  for (size_t At = Text.find("\r\n\r\n"); At != std::string::npos; At = Text.find("\r\n\r\n", At + 4))
    ++Blocks;
  EXPECT_EQ(Blocks, 14u);
}

TEST_P(GlyphResource, Is36By44BlackInkOnWhiteWithTheTablesInkBox) {
  const GlyphInk& G = GetParam();
  const auto* E = platform::FindResource("E13B_" + std::to_string(G.Class), "USERDATA");
  ASSERT_NE(E, nullptr);
  // The expected size is 54 header bytes plus 4752 pixel bytes: 36 pixels times 3 bytes is 108 per
  // row, already a multiple of 4, and 108 times 44 rows is 4752.
  ASSERT_EQ(E->Size, 4806u);
  BITMAPFILEHEADER FH;
  std::memcpy(&FH, E->Data, sizeof FH);
  EXPECT_EQ(uint16_t(FH.bfType), BMP_SIGNATURE);  // copies: the record is packed
  EXPECT_EQ(uint32_t(FH.bfSize), 4806u);
  EXPECT_EQ(uint32_t(FH.bfOffBits), 54u);

  TDIB Glyph;
  Glyph.InitFromFilePointer(E->Data, E->Size);
  ASSERT_EQ(Glyph.PixelFormat(), pf24bit);
  ASSERT_EQ(Glyph.Width(), 36u);
  ASSERT_EQ(Glyph.Height(), 44u);
  EXPECT_EQ(uint32_t(Glyph.Header()->biSizeImage), 4752u);
  EXPECT_EQ(int32_t(Glyph.Header()->biXPelsPerMeter), 2834);
  EXPECT_EQ(int32_t(Glyph.Header()->biYPelsPerMeter), 2834);

  // The starting values lie outside the 36 by 44 bounds, so the first black pixel replaces them; a
  // glyph with no ink keeps them and fails against the table.
  int Left = 99, Right = -1, Top = 99, Bottom = -1, Ink = 0;
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 36; ++x) {
      const int32_t V = Glyph.GetPixelValue(x, y);
      // Only pure black or pure white may appear; any other value fails and names the pixel.
      ASSERT_TRUE(V == 0 || V == 0xFFFFFF) << "pixel " << x << "," << y;
      if (V != 0) continue;
      ++Ink;
      Left = std::min(Left, x);
      Right = std::max(Right, x);
      Top = std::min(Top, y);
      Bottom = std::max(Bottom, y);
    }
  EXPECT_EQ(Left, G.Left);
  EXPECT_EQ(Right, G.Right);
  EXPECT_EQ(Top, G.Top);
  EXPECT_EQ(Bottom, G.Bottom);
  EXPECT_EQ(Ink, G.Pixels);
}

INSTANTIATE_TEST_SUITE_P(AllClasses, GlyphResource, testing::ValuesIn(Expected),
                         [](const testing::TestParamInfo<GlyphInk>& Info) {
                           // Each generated test name matches the resource it loads, and the
                           // classes in the table are distinct, so the names are unique.
                           return "E13B_" + std::to_string(Info.param.Class);
                         });
