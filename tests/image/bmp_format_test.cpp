/*
 * Tests TDIB's BMP writing and reading. It covers round trips for each pixel format, the file
 * header fields, and the buffer and file writers against the stream writer. Unusual layouts are
 * loaded: gaps before the rows, short palettes, long headers and wrong size fields. It checks the
 * messages for damaged files, signature probes that keep the stream position, writer choice by
 * extension, and that refused saves leave an existing file alone. The widest tests compare with
 * bmp_reference byte for byte, from a seekable memory stream and from a forward-only one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "bmp_reference.h"
#include "expect_message.h"
#include "file_test_helpers.h"
#include "rtl/exceptions.h"

namespace {

// Serializes D through the stream writer and returns the bytes, the form most checks compare.
std::vector<uint8_t> BmpOf(TDIB& D) {
  rtl::TMemoryStream S;
  D.SaveBMPToStream(S);
  return Bytes(S);
}

// Adds the process id so test runs in parallel don't share one temporary file.
std::string TempName(const std::string& Stem) {
  return (std::filesystem::temp_directory_path() / (Stem + std::to_string(::getpid()) + ".bmp")).string();
}

// Random bytes in every stored byte (row padding too) and in the palette.
void FillRandom(TDIB& D, std::mt19937& Gen) {
  // Walks BytesPerLine rather than the pixel width, so the padding at each row's end is random too
  // and a writer that drops or rewrites it shows.
  for (uint32_t y = 0; y < D.Height(); ++y)
    for (uint32_t x = 0; x < D.BytesPerLine(); ++x) D.ScanLine(int32_t(y))[x] = uint8_t(Gen());
  for (int32_t i = 0; i < D.Colors(); ++i)
    D.SetPaletteEntry(i, tagRGBQUAD{uint8_t(Gen()), uint8_t(Gen()), uint8_t(Gen()), uint8_t(Gen())});
}

// Reads only forward, as a pipe does: it can neither seek nor tell its size.
class TForwardStream : public rtl::TStream {
public:
  // Keeps a reference to Data, so the vector must outlive the stream.
  explicit TForwardStream(const std::vector<uint8_t>& Data) : FData(Data) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // Hands out as many bytes as remain, at most Count, and returns 0 once the data is used up;
    // the max with 0 also turns a negative Count into 0.
    const int64_t N = std::max<int64_t>(0, std::min<int64_t>(Count, int64_t(FData.size()) - FRead));
    if (N > 0) std::memcpy(Buffer, FData.data() + FRead, size_t(N));
    FRead += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { throw rtl::EWriteError(); }
  // Any call to Seek throws, so a reader must get by with Read alone on this stream.
  int64_t Seek(int64_t, rtl::TSeekOrigin) override { throw rtl::EStreamError("Invalid stream position"); }
  void SetSize(int64_t) override { throw rtl::EWriteError(); }
  // Bytes handed out so far, which stands in for a position this stream cannot report.
  int64_t Taken() const { return FRead; }

private:
  const std::vector<uint8_t>& FData;
  int64_t FRead = 0;
};

// Loads File from a seekable and from a forward-only stream and expects what the reference
// reader makes of it: the same block or the same message, and as many bytes taken.
void ExpectLoadAsReference(const std::vector<uint8_t>& File) {
  for (const bool Seekable : {true, false}) {
    SCOPED_TRACE(Seekable ? "memory stream" : "forward stream");
    // Each pass builds fresh stream pairs, so the reference and the tested loader each read their
    // own copy from the start.
    rtl::TMemoryStream RefMemory = StreamOf(File), Memory = StreamOf(File);
    TForwardStream RefForward(File), Forward(File);
    rtl::TStream& RefStream = Seekable ? static_cast<rtl::TStream&>(RefMemory) : RefForward;
    rtl::TStream& Stream = Seekable ? static_cast<rtl::TStream&>(Memory) : Forward;
    const bmp_reference::TLoad Ref = bmp_reference::Load(RefStream);
    TDIB E;
    // E holds an image before the load so a refused load can be seen to leave it empty.
    E.New(3, 2, pf8bit, 96, 96);
    std::string Error;
    // Any rtl::Exception message is captured instead of failing, so refusals are compared with the
    // reference's message; an empty string on both sides means both loaded.
    try {
      E.LoadBMPFromStream(Stream);
    } catch (const rtl::Exception& Ex) {
      Error = Ex.Message();
    }
    EXPECT_EQ(Error, Ref.Error);
    // Bytes taken must match as well: by Position on the memory stream, by Taken on the forward
    // one.
    if (Seekable) EXPECT_EQ(Memory.Position(), RefMemory.Position());
    else EXPECT_EQ(Forward.Taken(), RefForward.Taken());
    if (!Ref.Error.empty()) {
      EXPECT_TRUE(E.Empty());
      continue;
    }
    // On success the global block must have the reference's size and, from DibInfoPointer on, the
    // same bytes.
    ASSERT_EQ(platform::GlobalSize(E.Handle()), Ref.Block.size());
    EXPECT_EQ(std::memcmp(E.DibInfoPointer(), Ref.Block.data(), Ref.Block.size()), 0);
  }
}

}  // namespace

TEST(BmpFormat, TwentyFourBitFileRoundTrip) {
  TDIB D;
  D.New(36, 44, pf24bit, 200, 150);
  FillPattern(D);
  const std::vector<uint8_t> File = BmpOf(D);
  // 36 pixels of 3 bytes make 108, already a multiple of 4, so 44 rows take 4752 bytes; the 14 +
  // 40 header bytes bring it to 4806, with no palette.
  ASSERT_EQ(File.size(), 4806u);
  rtl::TMemoryStream S = StreamOf(File);
  TDIB E;
  E.LoadBMPFromStream(S);
  EXPECT_EQ(S.Position(), 4806);
  ExpectSamePixels(D, E);
  EXPECT_EQ(E.XResolution(), 200);
  EXPECT_EQ(E.YResolution(), 150);
  // The 40-byte information headers match whole, resolution fields included.
  EXPECT_EQ(std::memcmp(D.Header(), E.Header(), 40), 0);
}

TEST(BmpFormat, IndexedFilesKeepHeaderPaletteAndPixels) {
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit}) {
    TDIB D;
    D.New(13, 5, F, 300, 300);
    FillPattern(D);
    for (int32_t i = 0; i < D.Colors(); ++i) D.SetPaletteEntry(i, tagRGBQUAD{uint8_t(i), uint8_t(3 * i), 7, 0});
    const std::vector<uint8_t> File = BmpOf(D);
    uint32_t FileSize, RowOffset;
    // bfSize lies at offset 2 and bfOffBits at 10 of the 14-byte file header.
    std::memcpy(&FileSize, File.data() + 2, 4);
    std::memcpy(&RowOffset, File.data() + 10, 4);
    // For pf8bit the rows start at 54 + 1024 = 1078, and with 13 pixels padded to 16 bytes the
    // file is 1078 + 80 bytes.
    EXPECT_EQ(RowOffset, 54u + 4u * uint32_t(D.Colors()));
    EXPECT_EQ(FileSize, RowOffset + D.BytesPerLine() * 5);
    rtl::TMemoryStream S = StreamOf(File);
    TDIB E;
    EXPECT_EQ(E.LoadFromStream(S), 2);
    // A 15-bit image is stored with bit count 16 and reads back as 16 bits.
    if (F == pf15bit) EXPECT_EQ(E.PixelFormat(), pf16bit);
    else ExpectSamePixels(D, E);
    // The palettes match for Colors() entries in every format, the 15-bit one included.
    EXPECT_EQ(std::memcmp(D.Palette(), E.Palette(), size_t(D.Colors()) * 4), 0);
  }
}

TEST(BmpFormat, BufferHoldsWhatTheStreamGets) {
  TDIB D;
  D.New(7, 3, pf8bit, 96, 96);
  FillPattern(D);
  // A null buffer only asks for the size, which must equal the stream writer's output length.
  const int32_t Size = D.SaveBMPToBuffer(nullptr);
  const std::vector<uint8_t> File = BmpOf(D);
  ASSERT_EQ(Size, int32_t(File.size()));
  std::vector<uint8_t> Buffer(size_t(Size), 0xAA);
  // The 0xAA fill shows every byte of the buffer is written, none left from before.
  EXPECT_EQ(D.SaveBMPToBuffer(Buffer.data()), Size);
  EXPECT_EQ(Buffer, File);
}

TEST(BmpFormat, RowsAfterAGapAreMovedBehindThePalette) {
  TDIB D;
  D.New(20, 4, pf1bit, 96, 96);
  FillPattern(D);
  std::vector<uint8_t> File = BmpOf(D);  // rows at 62
  // Ten filler bytes go between palette and rows; bfOffBits moves to 72 and bfSize to the new
  // length so the file stays consistent.
  File.insert(File.begin() + 62, 10, 0xEE);
  Put<uint32_t>(File, 10, 72);
  Put<uint32_t>(File, 2, uint32_t(File.size()));
  rtl::TMemoryStream S = StreamOf(File);
  TDIB E;
  E.LoadBMPFromStream(S);
  ExpectSamePixels(D, E);
  // The loader drops the gap: rows start right after the 40-byte header and two 4-byte entries,
  // and the block holds 4 rows of 4 bytes (20 bits rounded up), nothing more.
  EXPECT_EQ(E.Bits(), E.DibInfoPointer() + 48);
  EXPECT_EQ(platform::GlobalSize(E.Handle()), size_t(48 + 4 * 4));
  // Saving the loaded image gives back the gap-free file.
  EXPECT_EQ(BmpOf(E), BmpOf(D));
}

// Writers often store only the biClrUsed entries a picture uses, with bfOffBits right after them.
TEST(BmpFormat, ShortPaletteLoadsWithTheMissingEntriesBlack) {
  TDIB D;
  D.New(7, 3, pf8bit, 200, 200);
  for (int32_t i = 0; i < 16; ++i) D.SetPaletteEntry(i, tagRGBQUAD{uint8_t(i * 16), 200, uint8_t(255 - i), 0});
  // Pixel values stay below 16 so the 16 kept entries cover every pixel.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) D.SetPixelValue(x, y, (x * 3 + y * 5) % 16);
  std::vector<uint8_t> File = BmpOf(D);
  File.erase(File.begin() + 54 + 16 * 4, File.begin() + 54 + 256 * 4);
  Put<uint32_t>(File, 2, uint32_t(File.size()));
  Put<uint32_t>(File, 10, 54 + 16 * 4);
  Put<uint32_t>(File, 46, 16);  // biClrUsed
  rtl::TMemoryStream S = StreamOf(File);
  TDIB E;
  E.LoadBMPFromStream(S);
  ExpectSamePixels(D, E);
  EXPECT_EQ(std::memcmp(D.Palette(), E.Palette(), 16 * 4), 0);
  // The entries the file no longer holds must load as all-zero.
  for (int32_t i = 16; i < 256; ++i) EXPECT_TRUE(E.GetPaletteEntry(i) == (tagRGBQUAD{0, 0, 0, 0})) << i;
  // A row offset inside the short palette is no layout at all.
  Put<uint32_t>(File, 10, 54 + 8 * 4);
  rtl::TMemoryStream Bad = StreamOf(File);
  // Such a file is refused with the library exception.
  EXPECT_THROW(E.LoadBMPFromStream(Bad), EHalvenmoricException);
}

TEST(BmpFormat, LongHeaderIsCutTo40Bytes) {
  TDIB D;
  D.New(5, 2, pf8bit, 96, 96);
  FillPattern(D);
  std::vector<uint8_t> File = BmpOf(D);
  File.insert(File.begin() + 54, 84, 0);  // a 124-byte header
  Put<uint32_t>(File, 14, 124);
  // The rows now start after the 14-byte file header, the 124-byte header and the 1024 palette
  // bytes.
  Put<uint32_t>(File, 10, 54 + 84 + 1024);
  Put<uint32_t>(File, 2, uint32_t(File.size()));
  rtl::TMemoryStream S = StreamOf(File);
  TDIB E;
  E.LoadBMPFromStream(S);
  EXPECT_EQ(uint32_t(E.Header()->biSize), 40u);
  ExpectSamePixels(D, E);
  // The block is no larger than MemorySize reports, so the 84 extra header bytes are not kept.
  EXPECT_EQ(platform::GlobalSize(E.Handle()), size_t(E.MemorySize()));
}

TEST(BmpFormat, FileSizeFieldIsOnlyAFirstGuess) {
  TDIB D;
  D.New(9, 9, pf24bit, 96, 96);
  FillPattern(D);
  // The reader must not rely on bfSize: 0, a value inside the headers and one far past the end of
  // the 9 x 9 file all load the same pixels.
  for (const uint32_t Claimed : {0u, 20u, 100000u}) {
    std::vector<uint8_t> File = BmpOf(D);
    Put<uint32_t>(File, 2, Claimed);
    rtl::TMemoryStream S = StreamOf(File);
    TDIB E;
    E.LoadBMPFromStream(S);
    ExpectSamePixels(D, E);
  }
}

TEST(BmpFormat, DamagedFilesAreRefusedCleanly) {
  TDIB D;
  D.New(6, 4, pf8bit, 96, 96);
  FillPattern(D);
  // 6 bytes per row pad to 8, so four rows follow 1078 bytes of headers and palette.
  const std::vector<uint8_t> Good = BmpOf(D);  // 1078 + 4 x 8 bytes
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    std::string Message;
  };
  // Copies the good file and overwrites it at Offset with the first Bytes bytes of Value as held
  // in memory; 2 suits the 16-bit fields.
  auto Patched = [&](size_t Offset, uint32_t Value, size_t Bytes = 4) {
    std::vector<uint8_t> F = Good;
    std::memcpy(F.data() + Offset, &Value, Bytes);
    return F;
  };
  // Offsets follow the standard layout: 0 bfType, 10 bfOffBits, 14 biSize, 18 biWidth, 22
  // biHeight, 28 the 16-bit biBitCount, 30 biCompression; a height of -4 marks a top-down file.
  const std::vector<Case> Cases = {
      {"empty", {}, msgInvalidBitmapFile},
      {"signature", Patched(0, 'B' | ('X' << 8), 2), msgInvalidBitmapFile},
      {"file header only", Cut(Good, 14), msgInvalidBitmapFile},
      {"inside the header", Cut(Good, 30), msgInvalidBitmapFile},
      {"inside the palette", Cut(Good, 500), msgInvalidBitmapFile},
      {"last row short", Cut(Good, Good.size() - 1), msgInvalidBitmapFile},
      {"row offset past the end", Patched(10, 5000), msgInvalidBitmapFile},
      {"header size 12", Patched(14, 12), msgInvalidHeaderSize},
      {"header size past the end", Patched(14, 0x7FFFFFF0), msgInvalidBitmapFile},
      {"compressed", Patched(30, 1), msgUnsupportedCompression},
      {"bit count 3", Patched(28, 3, 2), std::string("3") + msgBitsNotSupported},
      {"top-down", Patched(22, uint32_t(-4)), msgTopDownNotSupported},
      {"zero width", Patched(18, 0), msgInvalidImageSize},
      // Refused by the pixel limit before the rows are read.
      {"huge width", Patched(18, 0x7FFFFFFF),
       "The image is 2147483647 x 4 pixels, more than the limit of 180000000 pixels !"},
      {"huge height", Patched(22, 0x40000000),
       "The image is 6 x 1073741824 pixels, more than the limit of 180000000 pixels !"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    rtl::TMemoryStream S = StreamOf(C.File);
    TDIB E;
    E.New(2, 2, pf24bit, 96, 96);
    try {
      E.LoadBMPFromStream(S);
      ADD_FAILURE() << "loaded";
    } catch (const EHalvenmoricException& Ex) {
      // Only EHalvenmoricException is caught, so any other exception type escapes and fails the
      // test.
      EXPECT_EQ(Ex.Message(), C.Message);
    }
    // A refused load must leave E empty, not holding its old 2 x 2 image.
    EXPECT_TRUE(E.Empty());
  }
}

TEST(BmpFormat, StreamLoaderTakesOnlyBmp) {
  // Sixteen bytes that do not begin with the BMP signature.
  const std::vector<uint8_t> Png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0};
  rtl::TMemoryStream S = StreamOf(Png);
  TDIB E;
  E.New(2, 2, pf8bit, 96, 96);
  try {
    E.LoadFromStream(S);
    FAIL();
  } catch (const EHalvenmoricException& Ex) {
    EXPECT_EQ(Ex.Message(), msgInvalidFileFormat);
  }
  EXPECT_EQ(E.Width(), 2u);  // untouched
  // Counting pages accepts this stream as one page, while five bytes of text are refused.
  EXPECT_EQ(TDIB::CountPagesFromStream(S), 1);
  rtl::TMemoryStream Text = StreamOf({'h', 'e', 'l', 'l', 'o'});
  EXPECT_THROW(TDIB::CountPagesFromStream(Text), EHalvenmoricException);
}

TEST(BmpFormat, SignatureTestsKeepThePosition) {
  rtl::TMemoryStream S = StreamOf({0, 0, 'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xD8});
  S.SetPosition(2);
  EXPECT_TRUE(TDIB::IsGIFStream(S));
  EXPECT_FALSE(TDIB::IsBMPStream(S));
  EXPECT_FALSE(TDIB::IsPNGStream(S));  // shorter than the signature
  // Each probe reads ahead and then restores the position, so probes can run one after another at
  // the same place.
  EXPECT_EQ(S.Position(), 2);
  S.SetPosition(8);
  EXPECT_TRUE(TDIB::IsJPEGStream(S));
  EXPECT_EQ(S.Position(), 8);
}

TEST(BmpFormat, FilesGoThroughTheLockingOpen) {
  const std::string Name =
      (std::filesystem::temp_directory_path() / ("bmp_file_" + std::to_string(::getpid()) + ".bmp")).string();
  TDIB D;
  D.New(11, 7, pf4bit, 96, 96);
  FillPattern(D);
  D.SaveBMPToFile(Name);
  TDIB E;
  EXPECT_EQ(E.LoadFromFile(Name), 2);
  ExpectSamePixels(D, E);
  EXPECT_EQ(TDIB::CountPagesFromFile(Name), 1);
  std::filesystem::remove(Name);
  // Once the file is gone, the open itself fails with EFOpenError.
  EXPECT_THROW(E.LoadFromFile(Name), rtl::EFOpenError);
}

TEST(BmpFormat, SaveToFilePicksTheWriterByExtension) {
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("save_to_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir / "a.b");
  TDIB D;
  D.New(9, 5, pf24bit, 96, 96);
  FillPattern(D);
  auto Head = [](const std::filesystem::path& P) {
    rtl::TMemoryStream S;
    S.LoadFromFile(P.string());
    return std::vector<uint8_t>(S.Memory(), S.Memory() + std::min<int64_t>(S.Size(), 4));
  };
  struct Case {
    const char* Name;
    const char* DefaultExt;
    std::vector<uint8_t> Head;
  };
  // Extensions match regardless of case, with .jpeg taken as .jpg; a non-empty second argument
  // picks the writer even over the name's own extension, so z.bmp gets PNG bytes. The BMP head
  // holds bfSize's low byte, 54 + 28 x 5 = 194: 9 pixels take 27 bytes, padded to 28, over 5 rows.
  const Case Cases[] = {{"x.BMP", "", {'B', 'M', 54 + 28 * 5, 0}},  {"x.png", "", {0x89, 'P', 'N', 'G'}},
                        {"x.Gif", "", {'G', 'I', 'F', '8'}}, {"x.JPG", "", {0xFF, 0xD8, 0xFF, 0xE0}},
                        {"y.jpeg", "", {0xFF, 0xD8, 0xFF, 0xE0}}, {"z.bmp", ".png", {0x89, 'P', 'N', 'G'}}};
  for (const Case& C : Cases) {
    D.SaveToFile((Dir / C.Name).string(), C.DefaultExt);
    EXPECT_EQ(Head(Dir / C.Name), C.Head) << C.Name;
  }
  rtl::TMemoryStream Jpeg, Written;  // baseline at quality 80
  D.SaveJPEGToStream(Jpeg, false, 80);
  Written.LoadFromFile((Dir / "x.JPG").string());
  // The .JPG file must hold exactly what the stream writer makes with these arguments.
  EXPECT_EQ(Bytes(Written), Bytes(Jpeg));
  struct Refused {
    std::string Name, Message;
  };
  // The dot in the directory a.b is no extension, so noext is refused with an empty extension
  // before the message.
  const Refused Refusals[] = {{"t.tif", ".tif is unknown extension type!"},
                              {"a.b/noext", " is unknown extension type!"}};
  for (const Refused& R : Refusals) {
    try {
      D.SaveToFile((Dir / R.Name).string());
      ADD_FAILURE() << R.Name;
    } catch (const EHalvenmoricException& Ex) {
      EXPECT_EQ(Ex.Message(), R.Message);
    }
    // A refused save creates no file.
    EXPECT_FALSE(std::filesystem::exists(Dir / R.Name));
  }
  std::filesystem::remove_all(Dir);
}

TEST(BmpFormat, RefusedSavesLeaveAnExistingFileAsItWas) {
  const std::string Name = TempName("victim_");
  const std::vector<uint8_t> Victim = {'k', 'e', 'e', 'p', 0, 1, 2, 3};
  struct Case {
    int32_t Width, Height;
    TPixelFormat Format;  // pfDevice: an empty image
    const char* Ext;
  };
  // Formats the JPEG writer refuses, an empty image for all four writers, and sizes the stream
  // writers refuse.
  const Case Cases[] = {{20, 10, pf4bit, ".jpg"},  {20, 10, pf1bit, ".jpeg"}, {20, 10, pf15bit, ".jpg"},
                        {20, 10, pf16bit, ".jpg"}, {20, 10, pf32bit, ".jpg"},  {0, 0, pfDevice, ".jpg"},
                        {0, 0, pfDevice, ".bmp"},  {0, 0, pfDevice, ".png"},   {0, 0, pfDevice, ".gif"},
                        {70000, 1, pf8bit, ".gif"}, {1, 70000, pf1bit, ".gif"}, {65501, 1, pf8bit, ".jpg"},
                        {1, 65501, pf8bit, ".jpg"}, {1000001, 1, pf1bit, ".png"}, {1, 1000001, pf1bit, ".png"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height << " " << C.Format << " " << C.Ext);
    TDIB D;
    if (C.Format != pfDevice) D.New(C.Width, C.Height, C.Format, 96, 96);
    {
      rtl::TMemoryStream S = StreamOf(Victim);
      // The victim file is rewritten before each case so damage from one case cannot hide in the
      // next.
      S.SaveToFile(Name);
    }
    std::string Expected;  // what the stream writer raises
    try {
      rtl::TMemoryStream Sink;
      if (std::string(C.Ext) == ".bmp") D.SaveBMPToStream(Sink);
      else if (std::string(C.Ext) == ".png") D.SavePNGToStream(Sink);
      else if (std::string(C.Ext) == ".gif") D.SaveGIFToStream(Sink);
      else D.SaveJPEGToStream(Sink, false, 80);
    } catch (const rtl::Exception& Ex) {
      Expected = Ex.Message();
    }
    EXPECT_FALSE(Expected.empty());
    // SaveToFile must raise the stream writer's message and leave the old bytes in place, so it
    // may not truncate the file before the writer has accepted the image.
    EXPECT_EQ(MessageOf([&] { D.SaveToFile(Name, C.Ext); }), Expected);
    rtl::TMemoryStream After;
    After.LoadFromFile(Name);
    EXPECT_EQ(Bytes(After), Victim);
  }
  std::filesystem::remove(Name);
}

// Every format, odd widths, random bytes (row padding included): the stream, the buffer and the
// file all get the reference's bytes, and the file loads back into the reference's block.
TEST(BmpFormat, WriterAndReaderMatchTheReference) {
  // A fixed seed gives the same random bytes on every run.
  std::mt19937 Gen(35);
  const std::string Name = TempName("bmp_reference_");
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
    for (const int32_t W : {1, 7, 31, 33, 65})
      for (const int32_t H : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "format " << F << ", " << W << " x " << H);
        TDIB D;
        // Unequal resolutions make a swap of the two fields visible.
        D.New(W, H, F, 96, 300);
        FillRandom(D, Gen);
        const std::vector<uint8_t> Ref = bmp_reference::FileBytes(D);
        EXPECT_EQ(BmpOf(D), Ref);
        // The buffer is one byte longer than needed; the returned size and the first Ref.size()
        // bytes are compared.
        std::vector<uint8_t> Buffer(Ref.size() + 1, 0xA5);
        EXPECT_EQ(D.SaveBMPToBuffer(Buffer.data()), int32_t(Ref.size()));
        EXPECT_EQ(std::vector<uint8_t>(Buffer.begin(), Buffer.end() - 1), Ref);
        D.SaveBMPToFile(Name);
        rtl::TMemoryStream Written;
        Written.LoadFromFile(Name);
        EXPECT_EQ(Bytes(Written), Ref);
        TDIB E;
        // The file written above is loaded back and compared with the reference's load of the same
        // bytes.
        E.LoadFromFile(Name);
        rtl::TMemoryStream RefStream = StreamOf(Ref);
        const bmp_reference::TLoad Loaded = bmp_reference::Load(RefStream);
        ASSERT_EQ(platform::GlobalSize(E.Handle()), Loaded.Block.size());
        EXPECT_EQ(std::memcmp(E.DibInfoPointer(), Loaded.Block.data(), Loaded.Block.size()), 0);
      }
  std::filesystem::remove(Name);
}

// A view of a file whose rows lie apart from its palette is written piece by piece.
TEST(BmpFormat, ViewWithAGapWritesAsTheReference) {
  std::mt19937 Gen(7);
  TDIB D;
  D.New(33, 5, pf8bit, 96, 96);
  FillRandom(D, Gen);
  std::vector<uint8_t> File = BmpOf(D);
  File.insert(File.begin() + 54 + 1024, 12, 0xEE);
  Put<uint32_t>(File, 10, 54 + 1024 + 12);
  Put<uint32_t>(File, 2, uint32_t(File.size()));
  TDIB View;
  View.InitFromFilePointer(File.data(), File.size());
  // The rows must really lie apart from the palette in the view, or this test would only repeat
  // the plain case.
  ASSERT_NE(View.Bits(), View.DibInfoPointer() + 40 + 1024);
  const std::vector<uint8_t> Ref = bmp_reference::FileBytes(View);
  // The writer must put header, palette and rows together, closing the 12-byte gap exactly as the
  // reference does.
  EXPECT_EQ(BmpOf(View), Ref);
  const std::string Name = TempName("bmp_view_");
  View.SaveBMPToFile(Name);
  rtl::TMemoryStream Written;
  Written.LoadFromFile(Name);
  EXPECT_EQ(Bytes(Written), Ref);
  std::filesystem::remove(Name);
}

// Well-formed, unusual and damaged files from random images, from a stream that knows its size
// and from one that does not: block, message and bytes taken as the reference's.
TEST(BmpFormat, ReaderMatchesTheReferenceOnOddFiles) {
  std::mt19937 Gen(1300);
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit})
    for (const int32_t W : {1, 7, 33}) {
      TDIB D;
      D.New(W, 3, F, 200, 200);
      FillRandom(D, Gen);
      const std::vector<uint8_t> Good = bmp_reference::FileBytes(D);
      // Rows is the offset of the rows in the good file: the 14 + 40 header bytes plus the
      // palette.
      const uint32_t Palette = uint32_t(D.Colors()) * 4, Rows = 54 + Palette;
      auto Patched = [&](std::vector<uint8_t> File, size_t Offset, uint32_t Value) {
        Put<uint32_t>(File, Offset, Value);
        return File;
      };
      std::vector<uint8_t> Trailing = Good;
      Trailing.insert(Trailing.end(), 37, 0x5A);
      std::vector<uint8_t> Gap = Good;
      Gap.insert(Gap.begin() + Rows, 12, 0xEE);
      // bfSize is left at the good file's length here and in LongHeader, so these files claim 12
      // or 84 bytes fewer than they hold.
      Put<uint32_t>(Gap, 10, Rows + 12);
      std::vector<uint8_t> LongHeader = Good;
      LongHeader.insert(LongHeader.begin() + 54, 84, 0x11);
      Put<uint32_t>(LongHeader, 14, 124);
      Put<uint32_t>(LongHeader, 10, Rows + 84);
      const uint32_t Size = uint32_t(Good.size());
      struct Case {
        const char* Name;
        std::vector<uint8_t> File;
      };
      std::vector<Case> Cases = {
          {"as written", Good},
          {"trailing bytes", Trailing},
          {"size field 0", Patched(Trailing, 2, 0)},
          {"size field short", Patched(Trailing, 2, Size - 5)},
          {"size field inside the trailing bytes", Patched(Trailing, 2, Size + 20)},
          {"size field past the end", Patched(Trailing, 2, 0xFFFFFFF0u)},
          {"gap before the rows", Gap},
          {"gap and trailing size", Patched(Gap, 2, Size + 40)},
          {"long header", LongHeader},
          {"cut in the file header", Cut(Good, 9)},
          {"cut in the header", Cut(Good, 30)},
          {"cut before the rows", Cut(Good, Rows)},
          {"cut in the last row", Cut(Good, Good.size() - 1)},
          {"cut after a gap", Cut(Gap, Gap.size() - 2)},
          {"rows offset past the end", Patched(Good, 10, Size + 100)},
      };
      if (D.Colors() > 2) {
        // Only the first entries, the rows right after them; and rows that start inside the
        // palette, which leave the rows overlapping it.
        std::vector<uint8_t> Short = Good;
        // Entries past the first two are erased and biClrUsed set to 2, so the rows follow 8
        // palette bytes.
        Short.erase(Short.begin() + 54 + 8, Short.begin() + Rows);
        Put<uint32_t>(Short, 10, 54 + 8);
        Put<uint32_t>(Short, 46, 2);
        Put<uint32_t>(Short, 2, uint32_t(Short.size()));
        Cases.push_back({"short palette", Short});
        Cases.push_back({"short palette cut", Cut(Short, Short.size() - 3)});
        std::vector<uint8_t> Overlap = LongHeader;
        // In the long-header file the palette ends at 14 + 124 + Palette, so this offset starts
        // the rows 76 bytes before that end.
        Put<uint32_t>(Overlap, 10, 54 + Palette + 8);
        Cases.push_back({"rows inside the palette", Overlap});
      }
      for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "format " << F << ", width " << W << ": " << C.Name);
        ExpectLoadAsReference(C.File);
      }
    }
}
