/*
 * Checks that TDIB saves and loads GIF files: indexed pixels and palettes survive a round trip
 * while the resolution comes back as 72 dpi, colour images come back as 8-bit, and damaged files
 * leave the target picture unchanged. FramedGif writes a file through giflib directly, so the
 * reader's placement of a smaller picture on its screen can be checked.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <vector>

#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

namespace {

std::vector<uint8_t> GifOf(const TDIB& D) {
  rtl::TMemoryStream S;
  D.SaveGIFToStream(S);
  return Bytes(S);
}

void LoadGif(TDIB& D, const std::vector<uint8_t>& File) {
  rtl::TMemoryStream S = StreamOf(File);
  D.LoadGIFFromStream(S);
}

// A GIF whose 4 x 3 screen holds a 2 x 1 picture at (1, 1) over background index 2.
std::vector<uint8_t> FramedGif() {
  // The write callback has no captures so it can convert to a function pointer; it reaches the
  // buffer through this static, cleared on each call.
  static std::vector<uint8_t> Out;
  Out.clear();
  int Error = 0;
  GifFileType* Gif = EGifOpen(nullptr, [](GifFileType*, const GifByteType* B, int N) {
    Out.insert(Out.end(), B, B + N);
    return N;
  }, &Error);
  GifColorType Colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {9, 9, 9}};
  ColorMapObject* Map = GifMakeMapObject(4, Colours);
  // A 4 x 3 screen with colour resolution 2, background index 2 and the four-colour map.
  EGifPutScreenDesc(Gif, 4, 3, 2, 2, Map);
  // The picture starts at column 1, row 1, is 2 wide and 1 high, not interlaced, with no local
  // map.
  EGifPutImageDesc(Gif, 1, 1, 2, 1, false, nullptr);
  GifPixelType Line[2] = {1, 3};
  EGifPutLine(Gif, Line, 2);
  EGifCloseFile(Gif, &Error);
  GifFreeMapObject(Map);
  return Out;
}

}  // namespace

TEST(GifFormat, IndexedImagesRoundTripAt72Dpi) {
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit}) {
    SCOPED_TRACE(int(F));
    TDIB D;
    D.New(21, 9, F, 300, 300);
    FillPattern(D);
    // Palette entries carry the index in blue and its complement in red, so a shifted palette
    // fails the comparison.
    for (int32_t i = 0; i < D.Colors(); ++i) D.SetPaletteEntry(i, tagRGBQUAD{uint8_t(i), 7, uint8_t(255 - i), 0});
    TDIB E;
    LoadGif(E, GifOf(D));
    ExpectSamePixels(D, E);
    EXPECT_EQ(std::memcmp(D.Palette(), E.Palette(), size_t(D.Colors()) * 4), 0);
    EXPECT_EQ(E.XResolution(), 72);
    EXPECT_EQ(E.YResolution(), 72);
  }
}

TEST(GifFormat, ColourImagesKeepUpTo256ColoursExactly) {
  TDIB D;
  D.New(16, 16, pf24bit, 96, 96);  // 256 colours
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) D.SetPixelRGB(x, y, tagRGBQUAD{uint8_t(x * 13), uint8_t(y * 11), 77, 0});
  TDIB E;
  LoadGif(E, GifOf(D));
  EXPECT_EQ(E.PixelFormat(), pf8bit);
  ExpectSameColours(D, E);

  D.New(40, 40, pf32bit, 96, 96);  // 1600 colours are reduced
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) D.SetPixelRGB(x, y, tagRGBQUAD{uint8_t(x * 6), uint8_t(y * 6), 0, 0});
  LoadGif(E, GifOf(D));
  ASSERT_EQ(E.Width(), 40u);
  const tagRGBQUAD C = E.GetPixelRGB(39, 39);
  // The last pixel was 39 * 6 = 234 in blue and green; reduction may move it by up to 16.
  EXPECT_NEAR(C.rgbBlue, 234, 16);
  EXPECT_NEAR(C.rgbGreen, 234, 16);
}

TEST(GifFormat, DamagedFilesFailCleanly) {
  TDIB D;
  D.New(30, 30, pf8bit, 96, 96);
  FillPattern(D);
  const std::vector<uint8_t> Good = GifOf(D);
  std::vector<uint8_t> Huge = Good, Signature = Good, Empty = Cut(Good, Good.size() - 1);
  // Bytes 6 to 9 hold the screen width and height, little-endian.
  Huge[6] = Huge[7] = Huge[8] = Huge[9] = 0xFF;  // 65535 x 65535 screen
  Signature[2] = 'X';
  // Six bytes of signature plus seven of screen descriptor give 13, followed by 256 three-byte
  // table entries; 0x3B then ends the file.
  Empty = Cut(Good, 13 + 3 * 256);  // screen and colour table, then the end
  Empty.push_back(0x3B);
  auto Load = [](TDIB& E, rtl::TStream& S) { E.LoadGIFFromStream(S); };
  ExpectCleanFailure("empty", {}, Load);
  ExpectCleanFailure("signature", Signature, Load);
  ExpectCleanFailure("signature only", Cut(Good, 6), Load);
  ExpectCleanFailure("inside the colour table", Cut(Good, 100), Load);
  ExpectCleanFailure("inside the picture", Cut(Good, Good.size() / 2), Load);
  ExpectCleanFailure("huge screen", Huge, Load);
  ExpectCleanFailure("no picture", Empty, Load);
  ExpectCleanFailure("whole", Good, Load, true);
}

TEST(GifFormat, PictureLiesOnItsScreen) {
  TDIB E;
  LoadGif(E, FramedGif());
  ASSERT_EQ(E.PixelFormat(), pf4bit);
  ASSERT_EQ(E.Width(), 4u);
  ASSERT_EQ(E.Height(), 3u);
  const int32_t Expected[3][4] = {{2, 2, 2, 2}, {2, 1, 3, 2}, {2, 2, 2, 2}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(E.GetPixelValue(x, y), Expected[y][x]) << x << "," << y;
  // GIF colour {0, 0, 255} is blue, which in tagRGBQUAD order is {255, 0, 0}.
  EXPECT_TRUE(E.GetPaletteEntry(2) == (tagRGBQUAD{255, 0, 0, 0}));
}

TEST(GifFormat, SixteenBitColoursAreRead) {
  TDIB D;
  D.New(2, 1, pf16bit, 96, 96);
  D.SetPixelValue(0, 0, 0x7C00);
  D.SetPixelValue(1, 0, 0x001F);
  TDIB E;
  LoadGif(E, GifOf(D));
  // In the 5-5-5 layout 0x7C00 is full red and 0x001F full blue.
  EXPECT_TRUE(E.GetPixelRGB(0, 0) == (tagRGBQUAD{0, 0, 255, 0}));
  EXPECT_TRUE(E.GetPixelRGB(1, 0) == (tagRGBQUAD{255, 0, 0, 0}));
}
