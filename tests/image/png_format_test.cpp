#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <vector>

#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

namespace {

std::vector<uint8_t> PngOf(const TDIB& D) {
  rtl::TMemoryStream S;
  D.SavePNGToStream(S);
  return Bytes(S);
}

void LoadPng(TDIB& D, const std::vector<uint8_t>& File) {
  rtl::TMemoryStream S = StreamOf(File);
  D.LoadPNGFromStream(S);
}

// A PNG written by the codec's own simple interface, for layouts our writer never makes.
std::vector<uint8_t> CodecPng(uint32_t Width, uint32_t Height, uint32_t Format, const std::vector<uint8_t>& Pixels) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = Width;
  Image.height = Height;
  Image.format = Format;
  png_alloc_size_t Size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&Image, nullptr, &Size, 0, Pixels.data(), 0, nullptr));
  std::vector<uint8_t> File(Size);
  EXPECT_TRUE(png_image_write_to_memory(&Image, File.data(), &Size, 0, Pixels.data(), 0, nullptr));
  File.resize(Size);
  return File;
}

uint32_t BigEndian(const std::vector<uint8_t>& F, size_t At) {
  return (uint32_t(F[At]) << 24) | (uint32_t(F[At + 1]) << 16) | (uint32_t(F[At + 2]) << 8) | F[At + 3];
}

void PutBigEndian(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) F[At + size_t(i)] = uint8_t(V >> (24 - 8 * i));
}

// Offset of a chunk's length field.
size_t FindChunk(const std::vector<uint8_t>& F, const char* Type) {
  for (size_t At = 8; At + 8 <= F.size(); At += 12 + BigEndian(F, At))
    if (std::memcmp(F.data() + At + 4, Type, 4) == 0) return At;
  return F.size();
}

void FixCrc(std::vector<uint8_t>& F, size_t Chunk) {
  const uint32_t Length = BigEndian(F, Chunk);
  PutBigEndian(F, Chunk + 8 + Length, uint32_t(crc32(0, F.data() + Chunk + 4, Length + 4)));
}

}  // namespace

TEST(PngFormat, IndexedAndColourImagesRoundTrip) {
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(int(F));
    TDIB D;
    D.New(19, 7, F, 200, 200);
    FillPattern(D);
    if (F != pf1bit)
      for (int32_t i = 0; i < D.Colors(); ++i) D.SetPaletteEntry(i, tagRGBQUAD{uint8_t(i), uint8_t(255 - i), 9, 0});
    const std::vector<uint8_t> File = PngOf(D);
    const size_t Phys = FindChunk(File, "pHYs");
    ASSERT_LT(Phys, File.size());
    EXPECT_EQ(BigEndian(File, Phys + 8), 7874u);
    EXPECT_EQ(BigEndian(File, Phys + 12), 7874u);
    TDIB E;
    LoadPng(E, File);
    ExpectSamePixels(D, E);
    EXPECT_EQ(std::memcmp(D.Palette(), E.Palette(), size_t(D.Colors()) * 4), 0);
    EXPECT_EQ(E.XResolution(), 200);
  }
}

TEST(PngFormat, OtherColourFormatsAreWrittenPixelByPixel) {
  TDIB D;
  D.New(5, 3, pf32bit, 300, 150);
  FillPattern(D);
  TDIB E;
  LoadPng(E, PngOf(D));
  ASSERT_EQ(E.PixelFormat(), pf24bit);
  ExpectSameColours(D, E);
  EXPECT_EQ(E.XResolution(), 300);
  EXPECT_EQ(E.YResolution(), 150);

  D.New(2, 1, pf16bit, 96, 96);
  D.SetPixelValue(0, 0, 0x7C00);  // red
  D.SetPixelValue(1, 0, 0x0200);  // a middle green
  LoadPng(E, PngOf(D));
  EXPECT_TRUE(E.GetPixelRGB(0, 0) == (tagRGBQUAD{0, 0, 255, 0}));
  EXPECT_TRUE(E.GetPixelRGB(1, 0) == (tagRGBQUAD{0, 132, 0, 0}));
}

TEST(PngFormat, OneBitImagesKeepTheirColoursWhateverThePaletteOrder) {
  TDIB D;
  D.New(10, 4, pf1bit, 96, 96);
  FillPattern(D);
  D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  TDIB E;
  LoadPng(E, PngOf(D));
  ASSERT_EQ(E.PixelFormat(), pf1bit);
  ExpectSameColours(D, E);
}

TEST(PngFormat, AlphaIsCompositedOverWhite) {
  TDIB E;
  LoadPng(E, CodecPng(3, 1, PNG_FORMAT_RGBA, {0, 0, 0, 0, 10, 20, 30, 255, 0, 100, 255, 128}));
  ASSERT_EQ(E.PixelFormat(), pf24bit);
  EXPECT_TRUE(E.GetPixelRGB(0, 0) == (tagRGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(E.GetPixelRGB(1, 0) == (tagRGBQUAD{30, 20, 10, 0}));
  EXPECT_TRUE(E.GetPixelRGB(2, 0) == (tagRGBQUAD{255, 177, 127, 0}));
  EXPECT_EQ(E.XResolution(), 0);  // no physical-resolution chunk

  LoadPng(E, CodecPng(2, 1, PNG_FORMAT_GA, {40, 0, 200, 255}));  // grey keeps its value
  ASSERT_EQ(E.PixelFormat(), pf8bit);
  EXPECT_EQ(E.GetPixelValue(0, 0), 40);
  EXPECT_EQ(E.GetPixelValue(1, 0), 200);
}

TEST(PngFormat, SixteenBitDepthIsRefused) {
  TDIB E;
  try {
    LoadPng(E, CodecPng(2, 2, PNG_FORMAT_LINEAR_Y, std::vector<uint8_t>(8, 1)));
    FAIL();
  } catch (const rtl::Exception& Ex) {
    EXPECT_EQ(Ex.Message(), msgUnsupportedPngBitDepth);
  }
}

TEST(PngFormat, DamagedFilesFailCleanly) {
  TDIB D;
  D.New(40, 30, pf24bit, 96, 96);
  FillPattern(D);
  const std::vector<uint8_t> Good = PngOf(D);
  std::vector<uint8_t> Huge = Good, BadCrc = Good, Signature = Good;
  PutBigEndian(Huge, 16, 100000);
  PutBigEndian(Huge, 20, 100000);
  FixCrc(Huge, 8);
  BadCrc[18] ^= 1;
  Signature[1] = 'Q';
  const size_t Data = FindChunk(Good, "IDAT");
  auto Load = [](TDIB& E, rtl::TStream& S) { E.LoadPNGFromStream(S); };
  ExpectCleanFailure("empty", {}, Load);
  ExpectCleanFailure("signature", Signature, Load);
  ExpectCleanFailure("signature only", Cut(Good, 8), Load);
  ExpectCleanFailure("inside the header", Cut(Good, 20), Load);
  ExpectCleanFailure("before the data", Cut(Good, Data), Load);
  ExpectCleanFailure("inside the data", Cut(Good, Data + 40), Load);
  ExpectCleanFailure("no end chunk", Cut(Good, Good.size() - 12), Load);
  ExpectCleanFailure("header checksum", BadCrc, Load);
  std::vector<uint8_t> BadData = Good;
  BadData[Data + 8 + BigEndian(Good, Data) + 1] ^= 1;  // the data chunk's checksum
  ExpectCleanFailure("data checksum", BadData, Load);
  ExpectCleanFailure("huge dimensions", Huge, Load);
  ExpectCleanFailure("whole", Good, Load, true);
}
