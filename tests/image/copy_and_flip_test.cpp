/*
 * Tests copying, empty duplicates, resizing, shifting, flipping and right-angle rotation of TDIB
 * images. MakeImage fills each pixel from Pattern, a value computed from the coordinates and
 * masked to the format's depth. After any operation, a pixel can be checked by recomputing Pattern
 * at the coordinates it should have come from. Several tests wrap another image's block with
 * freeing switched off, to show that operations keep such a borrowed handle and that destroying
 * the wrapper leaves the block alive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
#include "platform/global_memory.h"

#include "image/expect_message.h"

namespace {

// Largest raw value each format can hold. 15-bit shares the 16-bit mask, and any format not listed
// gets all 32 bits.
uint32_t ValueMask(TPixelFormat F) {
  switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 15;
    case pf8bit: return 255;
    case pf15bit:
    case pf16bit: return 0xFFFF;
    case pf24bit: return 0xFFFFFF;
    default: return 0xFFFFFFFF;
  }
}

// Combines x and y through fixed multipliers so that values vary with position. The mask keeps the
// value storable in F, so a 1-bit image gets only 0 or 1.
int32_t Pattern(int32_t x, int32_t y, TPixelFormat F) {
  return int32_t((uint32_t(x) * 2654435761u + uint32_t(y) * 40503u + 12345u) & ValueMask(F));
}

// Allocates first, then writes Pattern into every pixel; the X and Y resolutions may differ.
TDIBPtr MakeImage(int32_t W, int32_t H, TPixelFormat F, int32_t XRes = 96, int32_t YRes = 96) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, F, XRes, YRes);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Pattern(x, y, F));
  return D;
}


}  // namespace

TEST(Duplicate, BorrowedBlockGivesOwningCopyAndStaysWithHost) {
  auto Host = MakeImage(13, 7, pf4bit, 300, 200);
  // Kept so that, once both objects are gone, the test can check the block still exists.
  const HGLOBAL Block = Host->Handle();
  auto Wrapper = std::make_unique<TDIB>();
  Wrapper->SetHandle(Block);
  Wrapper->SetFreeMemory(false);
  // The copy gets its own owned block, with a header and pixel rows identical to the host's.
  auto Copy = Wrapper->Duplicate();
  EXPECT_NE(Copy->Handle(), Block);
  EXPECT_TRUE(Copy->FreeMemory());
  EXPECT_EQ(Copy->MemorySize(), Host->MemorySize());
  EXPECT_EQ(0, std::memcmp(Copy->Header(), Host->Header(), sizeof(BITMAPINFOHEADER)));
  EXPECT_EQ(0, std::memcmp(Copy->Bits(), Host->Bits(), Host->BytesPerLine() * Host->Height()));
  Copy.reset();
  // Destroying the non-owning wrapper must not free Host's block.
  Wrapper.reset();
  EXPECT_TRUE(platform::GlobalIsHandle(Block));
}

TEST(Duplicate, FileViewWithAGapAndFifteenBitImages) {
  auto Source = MakeImage(5, 3, pf8bit);
  // The file puts Gap unused bytes between the palette and the rows. Prefix is the 40-byte header
  // plus the 256 four-byte palette entries of an 8-bit image.
  const size_t Gap = 8, Dib = Source->MemorySize(), Prefix = 40 + 1024;
  std::vector<uint8_t> File(14 + Dib + Gap);
  // The offset to the bits is 14 + Prefix + Gap, so the reader must follow it rather than assume
  // the rows start right after the palette.
  BITMAPFILEHEADER FH{0x4D42, uint32_t(File.size()), 0, 0, uint32_t(14 + Prefix + Gap)};
  std::memcpy(File.data(), &FH, 14);
  std::memcpy(File.data() + 14, Source->DibInfoPointer(), Prefix);
  // Dib - Prefix is the size of the pixel area.
  std::memcpy(File.data() + 14 + Prefix + Gap, Source->Bits(), Dib - Prefix);
  TDIB View;
  View.InitFromFilePointer(File.data(), File.size());
  // A file view has no handle of its own, yet Duplicate returns a handle-backed image holding the
  // rows read from beyond the gap.
  auto Copy = View.Duplicate();
  EXPECT_NE(Copy->Handle(), 0u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Copy->GetPixelValue(x, y), Pattern(x, y, pf8bit));

  auto Fifteen = MakeImage(3, 2, pf15bit);
  // Unlike New from a handle, which reports pf16bit, Duplicate keeps pf15bit.
  EXPECT_EQ(Fifteen->Duplicate()->PixelFormat(), pf15bit);
}

TEST(Duplicate, EmptyTakesOnlyTheLowByteAndDefaultPalette) {
  auto D = MakeImage(5, 3, pf24bit);
  // Only the low byte of the fill value is written to every byte: 0x0000FF fills with 0xFF and
  // 0xFF0000 fills with 0.
  auto White = D->DuplicateEmpty(0x0000FF);
  auto Black = D->DuplicateEmpty(0xFF0000);
  for (uint32_t i = 0; i < D->BytesPerLine() * 3; ++i) {
    EXPECT_EQ(White->Bits()[i], 0xFF);
    EXPECT_EQ(Black->Bits()[i], 0);
  }
  auto M = MakeImage(9, 2, pf1bit);
  M->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  // The empty duplicate gets the default palette, where entry 0 is black, and not M's changed
  // entry 0.
  EXPECT_EQ(M->DuplicateEmpty(0)->GetPaletteEntry(0).rgbRed, 0);
}

TEST(Copy, RefusesOtherSizeAndOtherShapeOfEqualBlock) {
  auto A = MakeImage(100, 100, pf8bit), B = MakeImage(100, 100, pf24bit);
  ExpectHalvenmoric([&] { A->Copy(*B); }, msgCopyDifferentSize);
  // 8 x 2 and 4 x 4 grey images have blocks of the same size but rows of another length.
  auto Wide = MakeImage(8, 2, pf8bit), Tall = MakeImage(4, 4, pf8bit);
  // Confirms the premise: 8 x 2 and 4 x 4 grey rows take 8 and 4 bytes, so both pixel areas are 16
  // bytes.
  ASSERT_EQ(Wide->MemorySize(), Tall->MemorySize());
  ExpectHalvenmoric([&] { Wide->Copy(*Tall); }, msgCopyDifferentSize);
  // The refused copy leaves the target's width unchanged.
  EXPECT_EQ(Wide->Width(), 8u);

  auto C = MakeImage(7, 3, pf4bit);
  auto D = std::make_unique<TDIB>();
  D->New(7, 3, pf4bit, 300, 300);
  // Same size and format but a different resolution. The whole block is copied, header included,
  // so the two images match byte for byte afterwards.
  D->Copy(*C);
  EXPECT_EQ(0, std::memcmp(D->DibInfoPointer(), C->DibInfoPointer(), C->MemorySize()));
}

TEST(Resize, EdgeCasesOfTheCanvas) {
  auto D = MakeImage(10, 10, pf8bit);
  std::vector<std::vector<uint8_t>> Old;
  // Keeps all 12 stored bytes of each row, since a width of 10 pads to 12.
  for (int y = 0; y < 10; ++y) Old.emplace_back(D->ScanLine(y), D->ScanLine(y) + 12);
  // Widening to 20 and cutting to 5 rows. The first 12 bytes of each kept row, padding included,
  // must stay unchanged, and bytes 12..19 take the fill. biSizeImage becomes 20 * 5 = 100.
  D->Resize(20, 5, 0xAB);
  ASSERT_EQ(D->Width(), 20u);
  ASSERT_EQ(D->Height(), 5u);
  EXPECT_EQ(D->Header()->biSizeImage, 100u);
  // The kept rows are the top ones: row y of the result matches old row y.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 12; ++x) EXPECT_EQ(D->ScanLine(y)[x], Old[size_t(y)][size_t(x)]) << x << "," << y;
    for (int x = 12; x < 20; ++x) EXPECT_EQ(D->ScanLine(y)[x], 0xAB);
  }
  // The added bottom rows get the fill 0x5C in every stored byte, padding included.
  D->Resize(20, 8, 0x5C);
  for (int y = 5; y < 8; ++y)
    for (uint32_t x = 0; x < D->BytesPerLine(); ++x) EXPECT_EQ(D->ScanLine(y)[x], 0x5C);
  EXPECT_EQ(D->ScanLine(4)[3], Old[4][3]);
}

TEST(Resize, MixedChangesKeepTheTopLeftInEveryFormat) {
  struct Case {
    TPixelFormat F;
    int32_t W, H, NW, NH;
  };
  // The cases grow one axis while shrinking the other, and also grow or shrink both, across the
  // formats. The kept top-left area must be unchanged, and the new rows at the bottom must be 0.
  for (const Case& C : {Case{pf1bit, 45, 9, 70, 4}, Case{pf4bit, 33, 5, 9, 12}, Case{pf24bit, 17, 11, 40, 3},
                        Case{pf24bit, 40, 3, 17, 11}, Case{pf16bit, 5, 5, 3, 3}, Case{pf32bit, 3, 2, 6, 7}}) {
    auto D = MakeImage(C.W, C.H, C.F);
    D->Resize(C.NW, C.NH, 0);
    ASSERT_EQ(D->Width(), uint32_t(C.NW));
    for (int32_t y = 0; y < std::min(C.H, C.NH); ++y)
      for (int32_t x = 0; x < std::min(C.W, C.NW); ++x)
        ASSERT_EQ(D->GetPixelValue(x, y), Pattern(x, y, C.F)) << C.F << " " << x << "," << y;
    for (int32_t y = C.H; y < C.NH; ++y)
      for (int32_t x = 0; x < C.NW; ++x) ASSERT_EQ(D->GetPixelValue(x, y), 0);
  }
}

TEST(Resize, BorrowedBlockKeepsItsHandle) {
  auto Host = MakeImage(30, 20, pf8bit);
  TDIB Wrapper;
  Wrapper.SetHandle(Host->Handle());
  Wrapper.SetFreeMemory(false);
  // Growing the borrowed 30 x 20 block to 200 x 100 keeps Host's handle and the old pixels.
  Wrapper.Resize(200, 100, 0);
  EXPECT_EQ(Wrapper.Handle(), Host->Handle());
  EXPECT_EQ(Wrapper.GetPixelValue(29, 19), Pattern(29, 19, pf8bit));
  // A zero width is refused.
  ExpectHalvenmoric([&] { Wrapper.Resize(0, 5, 0); }, msgInvalidImageSize);
}

TEST(Shift, HorizontalMovesWholeStoredRows) {
  auto D = std::make_unique<TDIB>();
  D->New(10, 1, pf8bit, 96, 96);
  // A row of 10 grey pixels is stored in 12 bytes. All 12 are set so the test shows whether the
  // padding moves too.
  for (int x = 0; x < 12; ++x) D->ScanLine(0)[x] = uint8_t(x + 1);  // padding bytes 11, 12
  // A shift left by 3 moves the whole stored row, padding bytes included. The three freed bytes on
  // the right get 0x34, the low byte of 0x1234.
  D->ShiftHorizontal(-3, 0x1234);
  const uint8_t Left[12] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 0x34, 0x34, 0x34};
  EXPECT_EQ(0, std::memcmp(D->ScanLine(0), Left, 12));
  // A shift right by 3 fills the left three bytes, and the byte that was first, 4, lands at
  // position 3.
  D->ShiftHorizontal(3, 0x77);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(D->ScanLine(0)[x], 0x77);
  EXPECT_EQ(D->ScanLine(0)[3], 4);
}

TEST(Shift, LineOfFourAndOneBitRows) {
  auto D = std::make_unique<TDIB>();
  D->New(7, 1, pf4bit, 96, 96);
  for (int x = 0; x < 7; ++x) D->SetPixelValue(x, 0, x + 1);
  auto Two = D->Duplicate();
  // Positive amounts shift a 4-bit row right by whole pixels, here by 1 and 2, filling with 9.
  D->ShiftLine(0, 1, 9);
  Two->ShiftLine(0, 2, 9);
  EXPECT_EQ(D->GetPixelValue(0, 0), 9);
  EXPECT_EQ(Two->GetPixelValue(1, 0), 9);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(D->GetPixelValue(x, 0), x);
  for (int x = 2; x < 7; ++x) EXPECT_EQ(Two->GetPixelValue(x, 0), x - 1);

  auto M = MakeImage(20, 1, pf1bit);
  // A 1-bit row shifted left by 5: pixel x takes old pixel x + 5.
  M->ShiftLine(0, -5, 1);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(M->GetPixelValue(x, 0), Pattern(x + 5, 0, pf1bit));
}

TEST(Shift, BeyondTheRowOrHeightClearsEverything) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit}) {
    auto D = MakeImage(9, 4, F);
    // Amounts far beyond the row or the height set every stored byte to the fill, in each format
    // tried.
    D->ShiftHorizontal(-1000, 0);
    D->ShiftLine(1, 1000, 0);
    auto V = MakeImage(9, 4, F);
    V->ShiftVertical(5, 0);
    for (int y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < D->BytesPerLine(); ++x) {
        EXPECT_EQ(D->ScanLine(y)[x], 0);
        EXPECT_EQ(V->ScanLine(y)[x], 0);
      }
  }
}

TEST(Shift, VerticalAndFormatCheck) {
  auto D = MakeImage(6, 5, pf8bit);
  // A shift up by 2: row 0 takes old row 2, and the bottom two rows take 1, the low byte of 0x101.
  D->ShiftVertical(-2, 0x101);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(D->GetPixelValue(x, 0), Pattern(x, 2, pf8bit));
    EXPECT_EQ(D->GetPixelValue(x, 3), 1);
    EXPECT_EQ(D->GetPixelValue(x, 4), 1);
  }
  // A shift down by 1: the new top row takes 7, and row 1 takes what was row 0.
  D->ShiftVertical(1, 7);
  EXPECT_EQ(D->GetPixelValue(0, 0), 7);
  EXPECT_EQ(D->GetPixelValue(0, 1), Pattern(0, 2, pf8bit));
  auto F = MakeImage(4, 2, pf15bit);
  // ShiftLine refuses 15-bit rows.
  ExpectHalvenmoric([&] { F->ShiftLine(0, 0, 0); }, msgShiftLineBitDepth);
  // Row 5 of a 5-row image is out of range.
  ExpectHalvenmoric([&] { D->ShiftLine(5, 1, 0); }, msgInvalidRow);
}

TEST(Flip, HorizontalMirrorsEveryFormatItHandles) {
  // 1-bit widths of 10 and 32, and 4-bit widths of 3 and 8, cover rows that end inside a byte and
  // rows that fill their bytes exactly.
  for (auto [F, W] : {std::pair{pf1bit, 10}, {pf1bit, 32}, {pf4bit, 3}, {pf4bit, 8}, {pf8bit, 5}, {pf24bit, 4},
                      {pf24bit, 7}}) {
    auto D = MakeImage(W, 3, F);
    D->FlipHorizontal();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(D->GetPixelValue(x, y), Pattern(W - 1 - x, y, F)) << F << " " << W;
  }
  // A 32-bit image is left as it is: pixel (0, 0) keeps its own value.
  auto D = MakeImage(5, 2, pf32bit);
  D->FlipHorizontal();
  EXPECT_EQ(D->GetPixelValue(0, 0), Pattern(0, 0, pf32bit));
}

TEST(Flip, VerticalReversesRows) {
  auto D = MakeImage(5, 5, pf16bit);
  D->FlipVertical();
  // Row y takes old row 4 - y.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(D->GetPixelValue(2, y), Pattern(2, 4 - y, pf16bit));
}

TEST(RotateRightAngle, QuarterTurnSwapsSizeAndResolutions) {
  auto D = MakeImage(300, 200, pf8bit, 300, 200);
  // A 300 x 200 image becomes 200 x 300 and its resolutions swap. Old (x, y) lands at (199 - y,
  // x), so (0, 0) goes to (199, 0) and (7, 5) goes to (194, 7).
  D->Rotate90();
  ASSERT_EQ(D->Width(), 200u);
  ASSERT_EQ(D->Height(), 300u);
  EXPECT_EQ(D->XResolution(), 200);
  EXPECT_EQ(D->YResolution(), 300);
  EXPECT_EQ(D->GetPixelValue(199, 0), Pattern(0, 0, pf8bit));
  EXPECT_EQ(D->GetPixelValue(199 - 5, 7), Pattern(7, 5, pf8bit));
  // A 270-degree turn after the 90-degree one restores every sampled pixel.
  D->Rotate270();
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 3) ASSERT_EQ(D->GetPixelValue(x, y), Pattern(x, y, pf8bit));
}

TEST(RotateRightAngle, HalfTurnTwiceRestoresPixelsAndExactResolution) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf24bit, pf32bit}) {
    auto D = MakeImage(13, 6, F);
    D->Header()->biXPelsPerMeter = 11810;  // not a whole number of dots per inch
    D->Rotate180();
    EXPECT_EQ(D->GetPixelValue(0, 0), Pattern(12, 5, F));
    D->Rotate180();
    // Two half turns must keep the raw pixels-per-metre value exactly, with no loss from
    // conversion.
    EXPECT_EQ(D->Header()->biXPelsPerMeter, 11810);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(D->GetPixelValue(x, y), Pattern(x, y, F));
    D->Rotate270();
    // Rotate270 turns 13 x 6 into 6 x 13, and old (0, 0) lands at (0, 12), the bottom-left.
    EXPECT_EQ(D->GetPixelValue(0, 12), Pattern(0, 0, F));
  }
}
