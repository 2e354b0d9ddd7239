/*
 * Tests TDIB's JPEG reader and writer through memory streams, covering grey and colour round
 * trips, density units, bit depths the writer refuses, write errors, Exif orientation and many
 * kinds of damaged file. Test files come either from TDIB's own writer via JpegOf, or straight
 * from libjpeg via JpegByLibrary for scan layouts that writer never produces. FindMarker and
 * ScanData then locate markers and entropy-coded bytes so a test can cut or overwrite them.
 * Damaged-file tests check both the exact message raised and, through BlockOf, that a failed load
 * leaves the target image as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "expect_message.h"
#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

namespace {

// By default this writes baseline at quality 95.
std::vector<uint8_t> JpegOf(const TDIB& D, bool Progressive = false, uint8_t Quality = 95) {
  rtl::TMemoryStream S;
  D.SaveJPEGToStream(S, Progressive, Quality);
  return Bytes(S);
}

void LoadJpeg(TDIB& D, const std::vector<uint8_t>& File) {
  rtl::TMemoryStream S = StreamOf(File);
  D.LoadJPEGFromStream(S);
}

// 32 x 16 grey, dark top-left quadrant, light elsewhere.
TDIB* Quadrants(TDIB& D) {
  // Returns &D so the call can be nested directly inside JpegOf, as ExifOrientationTurnsThePicture
  // does.
  D.New(32, 16, pf8bit, 96, 96);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) D.SetPixelValue(x, y, x < 16 && y < 8 ? 10 : 240);
  return &D;
}

// An APP1 block with the one orientation tag, little-endian TIFF.
// Placed right after the start marker, or after the JFIF block when AfterJfif.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> File, uint8_t Orientation, bool AfterJfif = false) {
  // The length field 34 counts itself and the 32 bytes after it, so the block is 36 bytes long
  // with its marker. The IFD offset 8 occupies block bytes 14 to 17, followed by one tag entry
  // that carries Orientation.
  const std::vector<uint8_t> App1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                                     1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, Orientation, 0, 0, 0, 0, 0, 0, 0};
  // Offset 2 is right after the start marker. Offset 20 is taken as the end of the writer's JFIF
  // block, which DensityUnits shows starts at 2.
  File.insert(File.begin() + (AfterJfif ? 20 : 2), App1.begin(), App1.end());
  return File;
}

// Returns the first offset at or after From where FF is followed by Marker. When there is none it
// returns File.size(), which callers catch with ASSERT_LT.
size_t FindMarker(const std::vector<uint8_t>& File, uint8_t Marker, size_t From = 0) {
  for (size_t i = From; i + 1 < File.size(); ++i)
    if (File[i] == 0xFF && File[i + 1] == Marker) return i;
  return File.size();
}

// The entropy-coded bytes of the scan whose header starts at Sos: after the header, up to the
// first marker that is neither a stuffed byte nor a restart.
std::pair<size_t, size_t> ScanData(const std::vector<uint8_t>& File, size_t Sos) {
  // Skips the two marker bytes plus the header length, which counts its own two bytes and is read
  // big-endian from Sos+2.
  const size_t Begin = Sos + 2 + size_t(File[Sos + 2] << 8 | File[Sos + 3]);
  size_t End = Begin;
  // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, so neither one stops the
  // walk. With no real marker found, End stops at the last byte.
  while (End + 1 < File.size() &&
         !(File[End] == 0xFF && File[End + 1] != 0 && (File[End + 1] < 0xD0 || File[End + 1] > 0xD7)))
    ++End;
  return {Begin, End};
}

// A colour picture written by the JPEG library itself, in layouts the image's writer never
// makes: one scan per component, or restart markers after every Restart MCUs.
std::vector<uint8_t> JpegByLibrary(const TDIB& D, bool ScanPerComponent, unsigned Restart = 0) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Errors;
  Info.err = jpeg_std_error(&Errors);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  // libjpeg allocates Buffer and sets Size when compression finishes. The bytes are copied into a
  // vector and the buffer is freed with std::free.
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = D.Width();
  Info.image_height = D.Height();
  // Each TDIB row is handed over as stored, three bytes per pixel. The tests only compare such
  // files with one another.
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 90, TRUE);
  // Restart markers follow every Restart MCUs. A value of 0 leaves them out, and 1 puts one after
  // every MCU.
  Info.restart_interval = Restart;
  // Scans must outlive the compression calls, because libjpeg keeps the pointer. Each entry covers
  // one component over coefficients 0 to 63 with no successive approximation, which gives a
  // sequential file with three scans.
  jpeg_scan_info Scans[3];
  if (ScanPerComponent) {
    for (int c = 0; c < 3; ++c) Scans[c] = jpeg_scan_info{1, {c}, 0, 63, 0, 0};
    Info.scan_info = Scans;
    Info.num_scans = 3;
  }
  jpeg_start_compress(&Info, TRUE);
  for (uint32_t y = 0; y < D.Height(); ++y) {
    // JSAMPROW is a non-const pointer, but libjpeg only reads the input rows.
    JSAMPROW Row = const_cast<JSAMPROW>(D.ScanLine(int32_t(y)));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  std::vector<uint8_t> File(Buffer, Buffer + Size);
  std::free(Buffer);
  return File;
}

}  // namespace

// Pixel values 2x+y peak at 2*63+47 = 173, well inside a byte. The tolerance of 6 absorbs the
// loss, and both the baseline and progressive files must keep 200 by 100 dpi.
TEST(JpegFormat, GreyRoundTripWithinTheLossAndResolution) {
  TDIB D;
  D.New(64, 48, pf8bit, 200, 100);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) D.SetPixelValue(x, y, 2 * x + y);
  for (const bool Progressive : {false, true}) {
    TDIB E;
    LoadJpeg(E, JpegOf(D, Progressive));
    ASSERT_EQ(E.PixelFormat(), pf8bit);
    ASSERT_EQ(E.Width(), 64u);
    ASSERT_EQ(E.Height(), 48u);
    EXPECT_EQ(E.XResolution(), 200);
    EXPECT_EQ(E.YResolution(), 100);
    // A grey file comes back with a ramp palette, so entry i is (i, i, i).
    EXPECT_TRUE(E.GetPaletteEntry(77) == (tagRGBQUAD{77, 77, 77, 0}));
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) ASSERT_LE(std::abs(E.GetPixelValue(x, y) - (2 * x + y)), 6);
  }
}

TEST(JpegFormat, ColourPixelsAreStoredBlueFirst) {
  TDIB D;
  D.New(16, 16, pf24bit, 96, 96);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) D.SetPixelRGB(x, y, tagRGBQUAD{200, 90, 20, 0});
  TDIB E;
  LoadJpeg(E, JpegOf(D));
  ASSERT_EQ(E.PixelFormat(), pf24bit);
  // Row 5 is read at byte offset 15, which is pixel 5 at three bytes per pixel. Its bytes must be
  // blue, green and red in that order.
  const uint8_t* P = E.ScanLine(5) + 15;
  EXPECT_NEAR(P[0], 200, 3);
  EXPECT_NEAR(P[1], 90, 3);
  EXPECT_NEAR(P[2], 20, 3);
}

TEST(JpegFormat, DensityUnits) {
  TDIB D;
  D.New(8, 8, pf8bit, 72, 72);
  std::vector<uint8_t> File = JpegOf(D);
  // In the JFIF block, the unit byte sits at 13 and the X and Y densities are big-endian at 14 and
  // 16. At 2 (dots per centimetre), 118 gives 118 * 2.54 = 299.72, which rounds to 300, and 59
  // gives 150. Unit 0 has no physical unit, so the resolution reads 0.
  ASSERT_EQ(File[3], 0xE0);  // JFIF header right after the start marker
  File[13] = 2;              // dots per centimetre
  File[14] = 0, File[15] = 118, File[16] = 0, File[17] = 59;
  TDIB E;
  LoadJpeg(E, File);
  EXPECT_EQ(E.XResolution(), 300);
  EXPECT_EQ(E.YResolution(), 150);
  File[13] = 0;
  LoadJpeg(E, File);
  EXPECT_EQ(E.XResolution(), 0);
}

TEST(JpegFormat, WriterFormats) {
  TDIB D;
  D.New(8, 8, pf4bit, 96, 96);
  try {
    // 4-bit images are refused before anything is written.
    JpegOf(D);
    FAIL();
  } catch (const EHalvenmoricException& E) {
    EXPECT_EQ(E.Message(), msgInvalidBitDepth);
  }
  // An 8-bit image writes its indices as grey levels whatever its palette says.
  D.New(8, 8, pf8bit, 96, 96);
  // Every palette entry is red, yet index 100 must come back as grey 100.
  for (int32_t i = 0; i < 256; ++i) D.SetPaletteEntry(i, tagRGBQUAD{0, 0, 255, 0});
  D.FillAll(100);
  TDIB E;
  LoadJpeg(E, JpegOf(D));
  EXPECT_NEAR(E.GetPixelValue(3, 3), 100, 2);
}

TEST(JpegFormat, WriteFailureRaisesTheLibraryMessage) {
  TDIB D;
  Quadrants(D);
  uint8_t Byte = 0;
  // A one-byte read-only stream makes libjpeg's first buffer flush fail. Its own message text must
  // reach the caller unchanged.
  rtl::TReadOnlyMemoryStream ReadOnly(&Byte, 1);
  try {
    D.SaveJPEGToStream(ReadOnly, false, 80);
    FAIL();
  } catch (const rtl::Exception& E) {
    EXPECT_EQ(E.Message(), "Output file write error --- out of disk space?");
  }
}

TEST(JpegFormat, ExifOrientationTurnsThePicture) {
  TDIB D;
  // Built once. Each case inserts the orientation block either after the start marker or after the
  // JFIF block, and both placements must decode to the same pixels.
  const std::vector<uint8_t> File = JpegOf(*Quadrants(D));
  struct Case {
    uint8_t Orientation;
    bool Turned;       // width and height exchanged
    bool DarkRight;
    bool DarkBottom;
  };
  // Orientations 5 to 8 exchange width and height. Value 9 is outside the defined range and must
  // leave the picture as orientation 1 does. Each case records which quadrant the dark top-left
  // one ends up in.
  const Case Cases[] = {{1, false, false, false}, {2, false, true, false}, {3, false, true, true},
                        {4, false, false, true},  {5, true, false, false}, {6, true, true, false},
                        {7, true, true, true},    {8, true, false, true},  {9, false, false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Orientation));
    TDIB E;
    LoadJpeg(E, WithOrientation(File, C.Orientation));
    ASSERT_EQ(E.Width(), C.Turned ? 16u : 32u);
    TDIB F;
    LoadJpeg(F, WithOrientation(File, C.Orientation, true));
    ExpectSamePixels(E, F);
    const int32_t W = int32_t(E.Width()), H = int32_t(E.Height());
    for (const bool Right : {false, true})
      for (const bool Bottom : {false, true}) {
        // Samples the middle of each quadrant. For a 32 x 16 result these are (8,4), (24,4),
        // (8,12) and (24,12), and only the dark quadrant must read below 128.
        const int32_t V = E.GetPixelValue(Right ? W * 3 / 4 : W / 4, Bottom ? H * 3 / 4 : H / 4);
        EXPECT_EQ(V < 128, Right == C.DarkRight && Bottom == C.DarkBottom) << Right << Bottom;
      }
  }
}

TEST(JpegFormat, DamagedFilesFailCleanlyOrLoad) {
  TDIB D;
  D.New(64, 64, pf24bit, 96, 96);
  FillPattern(D);
  const std::vector<uint8_t> Good = JpegOf(D, false, 80);
  std::vector<uint8_t> Huge = Good;
  const size_t Sof = FindMarker(Huge, 0xC0);
  ASSERT_LT(Sof, Huge.size());
  // Bytes Sof+5 to Sof+8 hold height and then width.
  Huge[Sof + 5] = 0xFD, Huge[Sof + 6] = 0xE8, Huge[Sof + 7] = 0xFD, Huge[Sof + 8] = 0xE8;  // 65000 x 65000
  std::vector<uint8_t> Zero = Good;
  // Sets the height to 0 while keeping the width.
  Zero[Sof + 5] = Zero[Sof + 6] = 0;
  auto Load = [](TDIB& E, rtl::TStream& S) { E.LoadJPEGFromStream(S); };
  ExpectCleanFailure("empty", {}, Load);
  ExpectCleanFailure("not a JPEG", {0x42, 0x4D, 1, 2, 3, 4}, Load);
  ExpectCleanFailure("start marker only", Cut(Good, 2), Load);
  ExpectCleanFailure("inside the tables", Cut(Good, 30), Load);
  ExpectCleanFailure("before the scan", Cut(Good, FindMarker(Good, 0xDA)), Load);
  ExpectCleanFailure("huge dimensions", Huge, Load);
  ExpectCleanFailure("zero height", Zero, Load);
  // Rows missing is a damaged file; only the end marker after the last row may be missing.
  ExpectCleanFailure("no end marker", Cut(Good, Good.size() - 2), Load, true);
  const std::vector<uint8_t> Progressive = JpegOf(D, true, 80);
  const std::vector<uint8_t> Before = BlockOf(D);
  // A baseline file cut in half and a progressive file missing its last 40 bytes must both raise
  // libjpeg's premature-end message. D, loaded into directly, must keep its earlier bytes.
  for (const std::vector<uint8_t>& Short : {Cut(Good, Good.size() / 2), Cut(Progressive, Progressive.size() - 40)}) {
    try {
      LoadJpeg(D, Short);
      ADD_FAILURE() << "a truncated file loaded";
    } catch (const rtl::Exception& Ex) {
      EXPECT_EQ(Ex.Message(), "Premature end of JPEG file");
    }
    EXPECT_TRUE(BlockOf(D) == Before) << "the image changed";
  }
  std::vector<uint8_t> BadExif = WithOrientation(Good, 6);
  // The block starts at file offset 2, so file bytes 16 and 17 are the low half of its IFD offset,
  // which now reads 65535 little-endian.
  BadExif[16] = 0xFF, BadExif[17] = 0xFF;  // the first directory far outside the block
  ExpectCleanFailure("broken orientation block", BadExif, Load, true);
  rtl::TMemoryStream S;
  TDIB E;
  try {
    // An empty stream gets libjpeg's own empty-file message.
    E.LoadJPEGFromStream(S);
    FAIL();
  } catch (const rtl::Exception& Ex) {
    EXPECT_EQ(Ex.Message(), "Empty input file");
  }
}

TEST(JpegFormat, EveryCutAfterTheFirstScanIsRefused) {
  // Progressive files end a scan at many points that look like an end: a cut there leaves
  // coefficients unread, which the whole file's later scans would have brought.
  for (const TPixelFormat Format : {pf8bit, pf24bit})
    for (const bool Progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << Format << (Progressive ? " progressive" : " baseline"));
      TDIB D;
      D.New(24, 16, Format, 96, 96);
      FillPattern(D);
      const std::vector<uint8_t> Whole = JpegOf(D, Progressive, 90);
      TDIB E;
      E.New(10, 10, pf8bit, 300, 300);
      FillPattern(E);
      const std::vector<uint8_t> Before = BlockOf(E);
      size_t Boundaries = 0;
      const size_t Scan = FindMarker(Whole, 0xDA);  // the first scan's data after its header
      // Tries every cut from the first byte of the first scan's data up to three bytes short of
      // the whole file. Each cut must raise a non-empty message and leave E's bytes unchanged.
      for (size_t Size = Scan + 2 + size_t(Whole[Scan + 2] << 8 | Whole[Scan + 3]); Size + 2 < Whole.size(); ++Size) {
        const std::string Message = MessageOf([&] { LoadJpeg(E, Cut(Whole, Size)); });
        // Right before the next scan or its tables the data ends as a whole file's does.
        const bool Boundary = Whole[Size] == 0xFF && (Whole[Size + 1] == 0xDA || Whole[Size + 1] == 0xC4);
        Boundaries += Boundary;
        if (Message.empty() || (Boundary && Message != "Premature end of JPEG file")) {
          ADD_FAILURE() << "cut at " << Size << " of " << Whole.size() << ": \"" << Message << "\"";
          break;
        }
        ASSERT_TRUE(BlockOf(E) == Before);
      }
      // A baseline file has a single scan and so no such boundary, while a progressive file has
      // several.
      EXPECT_EQ(Boundaries > 0, Progressive);
      // Missing only the end marker still loads, here as the 24-pixel-wide image.
      LoadJpeg(E, Cut(Whole, Whole.size() - 2));  // only the end marker missing
      EXPECT_EQ(E.Width(), 24u);
    }
}

TEST(JpegFormat, ScanDataEndingEarlyOrMissingScansAreRefused) {
  TDIB Colour, Grey;
  Colour.New(96, 80, pf24bit, 96, 96);
  Grey.New(96, 120, pf8bit, 96, 96);
  FillPattern(Colour);
  FillPattern(Grey);
  const std::vector<uint8_t> Baseline = JpegOf(Colour, false, 90), Progressive = JpegOf(Colour, true, 90),
                             GreyFile = JpegOf(Grey, false, 90), PerComponent = JpegByLibrary(Colour, true);
  // Writes Marker into the scan whose header starts at Sos, at Fraction of its data.
  auto Damaged = [](std::vector<uint8_t> File, size_t Sos, double Fraction, uint8_t Marker) {
    const auto [Begin, End] = ScanData(File, Sos);
    // At is Begin plus the floor of the data length times Fraction. For 400 data bytes at 0.5 that
    // is Begin+200, and two bytes there become FF and Marker.
    const size_t At = Begin + size_t(double(End - Begin) * Fraction);
    File[At] = 0xFF, File[At + 1] = Marker;
    return File;
  };
  auto Inserted = [](std::vector<uint8_t> File, size_t At, std::vector<uint8_t> Bytes) {
    File.insert(File.begin() + long(At), Bytes.begin(), Bytes.end());
    return File;
  };
  // Searching from two bytes past the first FF DA finds the header of the second scan.
  const size_t SecondScan = FindMarker(PerComponent, 0xDA, FindMarker(PerComponent, 0xDA) + 2);
  ASSERT_LT(SecondScan, PerComponent.size());
  const std::string EndedEarly = "Corrupt JPEG data: premature end of data segment",
                    Premature = "Premature end of JPEG file";
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    std::string Message;
  };
  const Case Cases[] = {
      {"end marker inside a baseline scan", Damaged(Baseline, FindMarker(Baseline, 0xDA), 0.5, 0xD9), EndedEarly},
      {"end marker inside the first progressive scan", Damaged(Progressive, FindMarker(Progressive, 0xDA), 0.5, 0xD9),
       EndedEarly},
      {"line-count marker inside a grey scan", Damaged(GreyFile, FindMarker(GreyFile, 0xDA), 0.85, 0xDC), EndedEarly},
      {"end marker inside a later component's scan", Damaged(PerComponent, SecondScan, 0.5, 0xD9), EndedEarly},
      {"one scan per component, cut before the second", Cut(PerComponent, SecondScan), Premature},
      {"one scan per component, end marker before the second", Inserted(PerComponent, SecondScan, {0xFF, 0xD9}),
       Premature},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDIB D;
    D.New(10, 10, pf8bit, 300, 300);
    FillPattern(D);
    const std::vector<uint8_t> Before = BlockOf(D);
    // Every case must raise its expected message and leave D's existing bytes unchanged.
    EXPECT_EQ(MessageOf([&] { LoadJpeg(D, C.File); }), C.Message);
    EXPECT_TRUE(BlockOf(D) == Before) << "the image changed";
  }
}

TEST(JpegFormat, WholeFilesOfEveryLayoutAndOtherDamageStillLoad) {
  TDIB Colour;
  Colour.New(96, 80, pf24bit, 96, 96);
  FillPattern(Colour);
  const std::vector<uint8_t> Interleaved = JpegByLibrary(Colour, false);
  TDIB Reference;
  // The interleaved library file is the reference. Per-component scans and restart interval 1
  // encode the same coefficients, so they must decode to identical pixels.
  LoadJpeg(Reference, Interleaved);
  // The same coefficients in one scan per component, or with restart markers, decode alike.
  for (const std::vector<uint8_t>& File : {JpegByLibrary(Colour, true), JpegByLibrary(Colour, false, 1)}) {
    TDIB E;
    LoadJpeg(E, File);
    ExpectSamePixels(E, Reference);
  }
  // Stray bytes after a complete scan are a corrupt-data warning that only counts.
  std::vector<uint8_t> Extraneous = Interleaved;
  // Three stray bytes go right after the first scan's data, before the next marker. This must load
  // with pixels identical to the reference.
  const size_t End = ScanData(Extraneous, FindMarker(Extraneous, 0xDA)).second;
  Extraneous.insert(Extraneous.begin() + long(End), {0x12, 0x34, 0x56});
  TDIB E;
  LoadJpeg(E, Extraneous);
  ExpectSamePixels(E, Reference);
}
