/*
 * Checks TDIB's PNG reader and writer in three ways: round trips through memory streams, files
 * that libpng's simplified API writes in layouts the writer does not produce, and files altered
 * byte by byte. Each chunk after the 8-byte signature is a 4-byte big-endian length, a 4-byte
 * type, the data and a CRC-32 over type and data. The helpers in the anonymous namespace walk that
 * layout, and edits either fix the CRC with zlib's crc32 or leave it wrong on purpose. The memory
 * tests run the load inside memory_watch::ExitOfChild and judge it by the exit code.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <vector>

#include "file_test_helpers.h"
#include "numerics/memory_watch.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

namespace {

// Saves D as PNG into a fresh memory stream and returns that stream's bytes through Bytes.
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
  // The first call passes no buffer, so libpng only stores the needed size in Size. The second
  // call writes into a buffer of that size, and the resize trims to the size libpng finally
  // reports. A row stride of 0 lets libpng take rows packed tightly from Width and Format.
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
  // Reads four bytes at At as a big-endian number, the byte order PNG uses for lengths, sizes and
  // CRCs.
  return (uint32_t(F[At]) << 24) | (uint32_t(F[At + 1]) << 16) | (uint32_t(F[At + 2]) << 8) | F[At + 3];
}

void PutBigEndian(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  // Writes V over four bytes at At, most significant first: i = 0 takes V >> 24.
  for (int i = 0; i < 4; ++i) F[At + size_t(i)] = uint8_t(V >> (24 - 8 * i));
}

// Offset of a chunk's length field.
size_t FindChunk(const std::vector<uint8_t>& F, const char* Type) {
  // Starts after the 8-byte signature and steps over 12 bytes of length, type and CRC plus the
  // data length. Returns F.size() when no chunk of that type is found, which callers compare
  // against.
  for (size_t At = 8; At + 8 <= F.size(); At += 12 + BigEndian(F, At))
    if (std::memcmp(F.data() + At + 4, Type, 4) == 0) return At;
  return F.size();
}

void FixCrc(std::vector<uint8_t>& F, size_t Chunk) {
  const uint32_t Length = BigEndian(F, Chunk);
  // The CRC covers type and data, Length + 4 bytes from Chunk + 4, and is stored right after the
  // data at Chunk + 8 + Length.
  PutBigEndian(F, Chunk + 8 + Length, uint32_t(crc32(0, F.data() + Chunk + 4, Length + 4)));
}

// The file with a whole chunk put in at an offset.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> F, size_t At, const char* Type, const std::vector<uint8_t>& Data) {
  // Builds the length, type, data and a correct CRC, then inserts all 12 + Data.size() bytes
  // before offset At, which must be a chunk boundary for the file to stay well formed.
  std::vector<uint8_t> C(12 + Data.size());
  PutBigEndian(C, 0, uint32_t(Data.size()));
  std::memcpy(C.data() + 4, Type, 4);
  std::copy(Data.begin(), Data.end(), C.begin() + 8);
  FixCrc(C, 0);
  F.insert(F.begin() + long(At), C.begin(), C.end());
  return F;
}

}  // namespace

TEST(PngFormat, IndexedAndColourImagesRoundTrip) {
  // Each format the writer stores directly, at 19 x 7 and 200 dpi. Indexed formats other than
  // 1-bit get a distinct palette, so the palette comparison has something to check.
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
    // pHYs stores pixels per metre: 200 dpi / 0.0254 m = 7874.02, so 7874. X is at data offset 0
    // and Y at offset 4.
    EXPECT_EQ(BigEndian(File, Phys + 8), 7874u);
    EXPECT_EQ(BigEndian(File, Phys + 12), 7874u);
    TDIB E;
    LoadPng(E, File);
    ExpectSamePixels(D, E);
    // Compares Colors() palette entries of four bytes each.
    EXPECT_EQ(std::memcmp(D.Palette(), E.Palette(), size_t(D.Colors()) * 4), 0);
    EXPECT_EQ(E.XResolution(), 200);
  }
}

TEST(PngFormat, OtherColourFormatsAreWrittenPixelByPixel) {
  TDIB D;
  D.New(5, 3, pf32bit, 300, 150);
  FillPattern(D);
  TDIB E;
  // pf32bit comes back as pf24bit with the same colours, and the X and Y resolutions survive
  // separately.
  LoadPng(E, PngOf(D));
  ASSERT_EQ(E.PixelFormat(), pf24bit);
  ExpectSameColours(D, E);
  EXPECT_EQ(E.XResolution(), 300);
  EXPECT_EQ(E.YResolution(), 150);

  D.New(2, 1, pf16bit, 96, 96);
  D.SetPixelValue(0, 0, 0x7C00);  // red
  D.SetPixelValue(1, 0, 0x0200);  // a middle green
  LoadPng(E, PngOf(D));
  // 0x7C00 fills the top five-bit field and reads back as red 255. 0x0200 >> 5 = 16 in the middle
  // field, and 132 matches 16 x 255 / 31 = 131.6 rounded.
  EXPECT_TRUE(E.GetPixelRGB(0, 0) == (tagRGBQUAD{0, 0, 255, 0}));
  EXPECT_TRUE(E.GetPixelRGB(1, 0) == (tagRGBQUAD{0, 132, 0, 0}));
}

TEST(PngFormat, OneBitImagesKeepTheirColoursWhateverThePaletteOrder) {
  TDIB D;
  D.New(10, 4, pf1bit, 96, 96);
  FillPattern(D);
  // With index 0 white and index 1 black, the loaded file must stay 1-bit and show the same
  // colours.
  D.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  TDIB E;
  LoadPng(E, PngOf(D));
  ASSERT_EQ(E.PixelFormat(), pf1bit);
  ExpectSameColours(D, E);
}

TEST(PngFormat, AlphaIsCompositedOverWhite) {
  TDIB E;
  // Pixel 0 is fully transparent and turns white. Pixel 1 is opaque and keeps red 10, green 20,
  // blue 30. Pixel 2 has alpha 128, so each channel becomes value x 128/255 + 255 x 127/255: red 0
  // becomes 127, green 100 becomes 177, and blue 255 stays 255.
  LoadPng(E, CodecPng(3, 1, PNG_FORMAT_RGBA, {0, 0, 0, 0, 10, 20, 30, 255, 0, 100, 255, 128}));
  ASSERT_EQ(E.PixelFormat(), pf24bit);
  EXPECT_TRUE(E.GetPixelRGB(0, 0) == (tagRGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(E.GetPixelRGB(1, 0) == (tagRGBQUAD{30, 20, 10, 0}));
  EXPECT_TRUE(E.GetPixelRGB(2, 0) == (tagRGBQUAD{255, 177, 127, 0}));
  EXPECT_EQ(E.XResolution(), 0);  // no physical-resolution chunk

  // The first grey pixel has alpha 0 and still reads 40, so grey with alpha keeps its grey values
  // instead of being blended over white.
  LoadPng(E, CodecPng(2, 1, PNG_FORMAT_GA, {40, 0, 200, 255}));  // grey keeps its value
  ASSERT_EQ(E.PixelFormat(), pf8bit);
  EXPECT_EQ(E.GetPixelValue(0, 0), 40);
  EXPECT_EQ(E.GetPixelValue(1, 0), 200);
}

TEST(PngFormat, SixteenBitDepthIsRefused) {
  TDIB E;
  try {
    // PNG_FORMAT_LINEAR_Y gives 16-bit grey, and 2 x 2 pixels of two bytes each take 8 bytes.
    // FAIL() is reached only if the load returns.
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
  // Huge, BadCrc and Signature are each a single alteration of the same good file.
  std::vector<uint8_t> Huge = Good, BadCrc = Good, Signature = Good;
  // IHDR begins at 8, so its width sits at 16 and its height at 20. Both become 100000, and FixCrc
  // keeps the header CRC valid, so only the size is left to refuse.
  PutBigEndian(Huge, 16, 100000);
  PutBigEndian(Huge, 20, 100000);
  FixCrc(Huge, 8);
  // Flips a bit of the width without fixing the CRC.
  BadCrc[18] ^= 1;
  // Changes the second signature byte.
  Signature[1] = 'Q';
  const size_t Data = FindChunk(Good, "IDAT");
  auto Load = [](TDIB& E, rtl::TStream& S) { E.LoadPNGFromStream(S); };
  ExpectCleanFailure("empty", {}, Load);
  ExpectCleanFailure("signature", Signature, Load);
  ExpectCleanFailure("signature only", Cut(Good, 8), Load);
  ExpectCleanFailure("inside the header", Cut(Good, 20), Load);
  ExpectCleanFailure("before the data", Cut(Good, Data), Load);
  ExpectCleanFailure("inside the data", Cut(Good, Data + 40), Load);
  // The final 12 bytes are the zero-length end chunk.
  ExpectCleanFailure("no end chunk", Cut(Good, Good.size() - 12), Load);
  ExpectCleanFailure("header checksum", BadCrc, Load);
  // Data + 8 + the IDAT length is where that chunk's CRC starts, and the byte after it is flipped,
  // so only the CRC check can catch it.
  std::vector<uint8_t> BadData = Good;
  BadData[Data + 8 + BigEndian(Good, Data) + 1] ^= 1;  // the data chunk's checksum
  ExpectCleanFailure("data checksum", BadData, Load);
  ExpectCleanFailure("huge dimensions", Huge, Load);
  // Only the unaltered file is passed with the final true.
  ExpectCleanFailure("whole", Good, Load, true);
}

// A fuzzer's file: the header, then a text chunk whose length field promises far more than the
// 94 bytes hold. The load fails as a short file, without the memory the length names.
TEST(PngFormat, ChunksLongerThanTheRestOfTheFileAreRefusedUnread) {
  // 0x7FFFFFFF is the largest chunk length the PNG format allows.
  for (const auto& [Type, Length] : {std::pair<const char*, uint32_t>{"tEXt", 0x58000000u},
                                     {"zTXt", 0x7FFFFFFFu},
                                     {"iTXt", 0x7FFFFFFFu}}) {
    SCOPED_TRACE(Type);
    TDIB Small;
    Small.New(16, 16, pf8bit, 96, 96);
    // 33 = the 8 signature bytes + the 25-byte IHDR chunk. The resize pads with 'x' to 94 bytes,
    // and the next 8 bytes are overwritten with the new chunk's length and type.
    std::vector<uint8_t> File = Cut(PngOf(Small), 33);  // signature and header
    File.resize(94, 'x');
    PutBigEndian(File, 33, Length);
    std::memcpy(File.data() + 37, Type, 4);
    // Flushes all C output streams, so nothing buffered is pending when ExitOfChild starts its
    // child.
    std::fflush(nullptr);
    const int Exit = memory_watch::ExitOfChild(64, [&] {
      rtl::TMemoryStream S = StreamOf(File);
      TDIB D;
      // Before holds the picture bytes of the fresh TDIB. The child returns true only for
      // msgPngTooShort with those bytes unchanged.
      const std::vector<uint8_t> Before = HoldPicture(D);
      try {
        D.LoadPNGFromStream(S);
      } catch (const rtl::Exception& E) {
        if (E.Message() == msgPngTooShort && BlockOf(D) == Before) return true;
        std::fprintf(stderr, "raised \"%s\"\n", E.Message().c_str());
      }
      return false;
    });
    EXPECT_EQ(Exit, 0) << "(3: memory ran away, 4: loaded, changed the image or raised another error)";
  }
}

// Text is skipped, not read: files with whole text chunks before and after the pixels load with
// the same pixels, and compressed text that would expand to hundreds of megabytes is never
// expanded.
TEST(PngFormat, TextChunksAreSkippedWhole) {
  TDIB D;
  D.New(23, 9, pf24bit, 150, 150);
  FillPattern(D);
  std::vector<uint8_t> File = PngOf(D);
  const std::string Words = "Comment";
  // tEXt data: the keyword, a zero separator, then 300 bytes of text.
  std::vector<uint8_t> Plain(Words.begin(), Words.end());
  Plain.push_back(0);
  Plain.insert(Plain.end(), 300, 'a');
  std::vector<uint8_t> Packed(Words.begin(), Words.end());
  // zTXt data: the keyword, a zero separator, compression method 0, then the zlib stream.
  Packed.insert(Packed.end(), {0, 0});
  const uLong Expanded = 7900000;  // just within what the codec takes for one chunk
  uLongf Size = compressBound(Expanded);
  std::vector<uint8_t> Deflated(Size);
  // 7900000 bytes of 'b' deflate to a small stream, and compress sets Size to the stream's length,
  // which is used below.
  ASSERT_EQ(compress(Deflated.data(), &Size, std::vector<uint8_t>(Expanded, 'b').data(), Expanded), Z_OK);
  Packed.insert(Packed.end(), Deflated.begin(), Deflated.begin() + long(Size));
  std::vector<uint8_t> International(Words.begin(), Words.end());
  // iTXt data: the keyword, a separator, compression flag 0, method 0, an empty language tag and
  // an empty translated keyword (each ending in zero), then 50 bytes of text.
  International.insert(International.end(), {0, 0, 0, 0, 0});
  International.insert(International.end(), 50, 'c');
  // Offset 33 is just after IHDR, so these chunks come before IDAT. The thirty zTXt copies would
  // expand to 30 x 7900000 = 237000000 bytes.
  File = WithChunk(File, 33, "tEXt", Plain);
  for (int i = 0; i < 30; ++i) File = WithChunk(File, 33, "zTXt", Packed);
  // File.size() - 12 is the start of the end chunk, so these two chunks land after the pixel data.
  File = WithChunk(File, File.size() - 12, "iTXt", International);
  File = WithChunk(File, File.size() - 12, "tEXt", Plain);
  std::fflush(nullptr);
  const int Exit = memory_watch::ExitOfChild(64, [&] {
    TDIB E;
    LoadPng(E, File);
    // The child succeeds only if the loaded pixel block equals the saved one.
    return BlockOf(E) == BlockOf(D);
  });
  EXPECT_EQ(Exit, 0) << "(3: memory ran away, 4: other pixels)";
}
