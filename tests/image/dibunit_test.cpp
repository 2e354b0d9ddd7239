/*
 * Tests the core of TDIB: the lookup tables, block layout per pixel format, default palettes, size
 * and format checks, taking over or borrowing blocks through SetHandle, views over caller memory,
 * resolutions and the size helpers. MakeBlock writes a packed bitmap into a movable global block
 * with a chosen header size, depth and compression, so SetHandle can be given headers it should
 * normalise or refuse. BlockBytes takes a snapshot of a block, so a refused call can be shown to
 * leave the block untouched. Ownership follows the FreeMemory flag: owned blocks are freed with
 * the image, while borrowed ones outlive it.
 */
#include "image/dibunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/expect_message.h"
#include "image/messages.h"
#include "rtl/exceptions.h"

using namespace platform;

namespace {

// A packed bitmap in a movable block, with a header of HeaderSize bytes.
HGLOBAL MakeBlock(int32_t W, int32_t H, uint16_t Bits, uint32_t HeaderSize = 40,
                  size_t Extra = 0, uint32_t Compression = 0) {
  // The palette has 2^Bits entries for depths up to 8 and none above.
  const int Colors = Bits <= 8 ? 1 << Bits : 0;
  // Rows are padded to whole 32-bit words, and 15-bit pixels take 16 bits. For example, width 7 at
  // 8 bits gives (56 + 31) / 32 * 4 = 8 bytes.
  const size_t Bpl = ((size_t(W) * (Bits == 15 ? 16 : Bits) + 31) / 32) * 4;
  // A negative, top-down height still needs |H| rows of storage.
  const size_t Rows = size_t(H < 0 ? -H : H);
  // The block always has room for a 40-byte header, even when HeaderSize is smaller, so the
  // full-header memcpy below stays inside it.
  const size_t Size = std::max<size_t>(HeaderSize, 40) + 4 * size_t(Colors) + Bpl * Rows + Extra;
  // GHND gives a movable, zero-filled block, so header padding and any Extra bytes start as 0.
  const HGLOBAL Hd = GlobalAlloc(GHND, Size);
  auto* P = static_cast<uint8_t*>(GlobalLock(Hd));
  BITMAPINFOHEADER Hdr{};
  Hdr.biSize = HeaderSize;
  Hdr.biWidth = W;
  Hdr.biHeight = H;
  Hdr.biPlanes = 1;
  Hdr.biBitCount = Bits;
  Hdr.biCompression = Compression;
  Hdr.biXPelsPerMeter = 11811;
  Hdr.biYPelsPerMeter = 11811;
  std::memcpy(P, &Hdr, sizeof Hdr);
  for (int i = 0; i < Colors; ++i) {
    const uint8_t G = uint8_t(i * 255 / (Colors - 1));
    tagRGBQUAD Q{G, G, G, 0};
    // Entries start right after HeaderSize bytes, so a long header pushes the palette further in.
    std::memcpy(P + HeaderSize + 4 * i, &Q, 4);
  }
  // Pixels: byte k of the pixel area holds k mod 251.
  uint8_t* Px = P + HeaderSize + 4 * Colors;
  for (size_t k = 0; k < Bpl * Rows; ++k) Px[k] = uint8_t(k % 251);
  GlobalUnlock(Hd);
  return Hd;
}

std::vector<uint8_t> BlockBytes(HGLOBAL H) {
  auto* P = static_cast<uint8_t*>(GlobalLock(H));
  std::vector<uint8_t> V(P, P + GlobalSize(H));
  GlobalUnlock(H);
  return V;
}


}  // namespace

TEST(LoadTables, GreyWeightsAndSquareRoots) {
  // At 255 the three grey weights add up to 254, not 255.
  EXPECT_EQ(GrayWeightRed[255], 76);
  EXPECT_EQ(GrayWeightBlue[50], 6);
  EXPECT_EQ(GrayWeightBlue[150], 16);
  EXPECT_EQ(GrayWeightGreen[255], 150);
  EXPECT_EQ(GrayWeightBlue[255] + GrayWeightGreen[255] + GrayWeightRed[255], 254);
  // IntSqrtTable gives the root rounded down: 3 gives 1, and 16640 = 129^2 - 1 gives 128.
  EXPECT_EQ(IntSqrtTable[0], 0);
  EXPECT_EQ(IntSqrtTable[3], 1);
  EXPECT_EQ(IntSqrtTable[4], 2);
  EXPECT_EQ(IntSqrtTable[16256], 127);
  EXPECT_EQ(IntSqrtTable[16640], 128);
}

TEST(New, LayoutPerFormat) {
  struct Case { TPixelFormat F; int W, H; uint32_t Bpl, Used, Block; int Colors, BitCount; };
  // Each case gives bytes per stored row, bytes that hold pixels, block size (header + palette +
  // rows), palette length and bit count. For 1-bit 100 x 50, 100 bits need 13 bytes padded to 16,
  // and the block is 40 + 2 * 4 + 16 * 50 = 848.
  for (const Case& C : {Case{pf1bit, 100, 50, 16, 13, 48 + 800, 2, 1},
                        Case{pf4bit, 5, 2, 4, 3, 104 + 8, 16, 4},
                        Case{pf8bit, 5, 2, 8, 5, 1064 + 16, 256, 8},
                        Case{pf15bit, 10, 10, 20, 20, 40 + 200, 0, 16},
                        Case{pf16bit, 3, 1, 8, 6, 40 + 8, 0, 16},
                        Case{pf24bit, 3, 2, 12, 9, 40 + 24, 0, 24},
                        Case{pf32bit, 3, 2, 12, 12, 40 + 24, 0, 32}}) {
    TDIB D;
    D.New(C.W, C.H, C.F, 200, 200);
    EXPECT_EQ(D.PixelFormat(), C.F);
    EXPECT_EQ(D.BytesPerLine(), C.Bpl);
    EXPECT_EQ(D.UsedBytesPerLine(), C.Used);
    EXPECT_EQ(GlobalSize(D.Handle()), C.Block);
    EXPECT_EQ(D.MemorySize(), C.Block);
    EXPECT_EQ(D.Colors(), C.Colors);
    EXPECT_EQ(D.BitCount(), C.BitCount);
    // 200 dpi is stored as 7874 pixels per metre.
    EXPECT_EQ(D.Header()->biXPelsPerMeter, 7874);
    EXPECT_EQ(D.XResolution(), 200);
    // New leaves the block locked once.
    EXPECT_EQ(D.LockCount(), 1);
    EXPECT_EQ(D.ScanLine(0), D.Bits() + size_t(C.H - 1) * C.Bpl);  // row 0 is the top row
    for (uint32_t y = 0; y < D.Height(); ++y)
      for (uint32_t x = 0; x < D.BytesPerLine(); ++x) ASSERT_EQ(D.ScanLine(int(y))[x], 0);
  }
}

TEST(New, Palettes) {
  TDIB D;
  D.New(4, 4, pf1bit, 96, 96);
  EXPECT_EQ(D.GetPaletteEntry(0), (tagRGBQUAD{0, 0, 0, 0}));
  EXPECT_EQ(D.GetPaletteEntry(1), (tagRGBQUAD{255, 255, 255, 0}));
  D.New(4, 4, pf4bit, 96, 96);
  // The 4-bit default palette steps by 16, so entry 15 is 240 rather than 255.
  EXPECT_EQ(D.GetPaletteEntry(15), (tagRGBQUAD{240, 240, 240, 0}));
  D.New(4, 4, pf8bit, 96, 96);
  EXPECT_EQ(D.GetPaletteEntry(200), (tagRGBQUAD{200, 200, 200, 0}));
}

TEST(New, RefusesBadSizesAndFormats) {
  TDIB D;
  EXPECT_EQ(MessageOf([&] { D.New(5, 5, pfDevice, 96, 96); }), msgBitDepthNotAllowed);
  EXPECT_EQ(MessageOf([&] { D.New(5, 5, pfCustom, 96, 96); }), msgBitDepthNotAllowed);
  // Zero, negative and oversized sizes are all refused with the size message, for narrow and wide
  // formats alike.
  for (auto [W, H] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {1 << 30, 1 << 30}, {INT32_MAX, INT32_MAX}})
    for (TPixelFormat F : {pf8bit, pf32bit})
      EXPECT_EQ(MessageOf([&, W = W, H = H] { D.New(W, H, F, 96, 96); }), msgInvalidImageSize);
  // Refused calls leave the image empty.
  EXPECT_TRUE(D.Empty());
}

TEST(New, FromPaperName) {
  TDIB D;
  // The size is inches times resolution: letter, 8.5 x 11 at 100, gives 850 x 1100. Halves go to
  // the even neighbour, as the statement case shows.
  D.New("letter", pf1bit, 100);
  EXPECT_EQ(D.Width(), 850u);
  EXPECT_EQ(D.Height(), 1100u);
  D.New("Statement", pf8bit, 75);  // 412.5 -> 412, 637.5 -> 638
  EXPECT_EQ(D.Width(), 412u);
  EXPECT_EQ(D.Height(), 638u);
  // B5 is not accepted as a paper name.
  EXPECT_EQ(MessageOf([&] { D.New("B5", pf8bit, 100); }), msgInvalidPaperFormat);
}

TEST(New, FromHandleCopiesAndOwns) {
  TDIB A;
  A.New(10, 10, pf15bit, 96, 96);
  EXPECT_EQ(A.PixelFormat(), pf15bit);
  A.SetPixelValue(3, 4, 0x1234);
  TDIB B;
  // New from a handle copies into a block B owns. The 15-bit image returns as pf16bit, while the
  // raw value survives.
  B.New(A.Handle());
  EXPECT_NE(B.Handle(), A.Handle());
  EXPECT_TRUE(B.FreeMemory());
  EXPECT_EQ(B.PixelFormat(), pf16bit);  // the header only says 16 bits
  EXPECT_EQ(B.GetPixelValue(3, 4), 0x1234);
  // A handle that is not a block raises EOSError.
  EXPECT_THROW(B.New(HGLOBAL(12345)), rtl::EOSError);
}

TEST(SetHandle, NormalisesALongHeaderInPlace) {
  // The 124-byte header must be cut to 40 in place. The block shrinks by 84, the palette moves up
  // to follow the header, and the pixels read as in the plain 40-byte block.
  const HGLOBAL H = MakeBlock(7, 3, 8, 124);
  const size_t Before = GlobalSize(H);
  TDIB Ref;
  {
    const HGLOBAL H2 = MakeBlock(7, 3, 8, 40);
    Ref.SetHandle(H2);
  }
  {
    TDIB D;
    // Freeing is switched off before SetHandle, so D only borrows H.
    D.SetFreeMemory(false);
    D.SetHandle(H);
    EXPECT_EQ(D.Handle(), H);
    EXPECT_EQ(D.Header()->biSize, 40u);
    EXPECT_EQ(GlobalSize(H), Before - 84);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(D.Palette()), D.DibInfoPointer() + 40);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(D.GetPixelValue(x, y), Ref.GetPixelValue(x, y));
  }
  EXPECT_TRUE(GlobalIsHandle(H));  // borrowed: not freed
  // Destroying D leaves no lock on H.
  EXPECT_EQ(GlobalLockCount(H), 0);
  GlobalFree(H);
}

TEST(SetHandle, RefusesBadHeadersAndLeavesTheBlockAlone) {
  struct Case { HGLOBAL H; std::string Message; };
  // Each block breaks one rule: a 12-byte header, compression 1, 7 bits per pixel, zero width, or
  // a negative (top-down) height.
  const std::vector<Case> Cases = {
      {MakeBlock(4, 4, 8, 12), msgInvalidHeaderSize},
      {MakeBlock(4, 4, 8, 40, 0, 1), msgUnsupportedCompression},
      {MakeBlock(4, 4, 7), std::string("7") + msgBitsNotSupported},
      {MakeBlock(0, 4, 8), msgInvalidImageSize},
      {MakeBlock(4, -4, 8), msgTopDownNotSupported},
  };
  for (const Case& C : Cases) {
    const std::vector<uint8_t> Before = BlockBytes(C.H);
    TDIB D;
    // Even with freeing on, a refused block is not freed, changed or left locked, and D stays
    // empty.
    D.SetFreeMemory(true);
    EXPECT_EQ(MessageOf([&] { D.SetHandle(C.H); }), C.Message);
    EXPECT_TRUE(D.Empty());
    EXPECT_EQ(D.Handle(), 0u);
    ASSERT_TRUE(GlobalIsHandle(C.H));
    EXPECT_EQ(BlockBytes(C.H), Before);
    EXPECT_EQ(GlobalLockCount(C.H), 0);
    GlobalFree(C.H);
  }
}

TEST(SetHandle, RefusesAHeaderThatClaimsMoreThanTheBlock) {
  // The header says 100 rows; the block holds 4.
  const HGLOBAL H = MakeBlock(8, 4, 24);
  auto* P = static_cast<BITMAPINFOHEADER*>(GlobalLock(H));
  P->biHeight = 100;
  GlobalUnlock(H);
  const std::vector<uint8_t> Before = BlockBytes(H);
  TDIB D;
  EXPECT_EQ(MessageOf([&] { D.SetHandle(H); }), msgBlockTooSmall);
  EXPECT_EQ(BlockBytes(H), Before);
  // A width whose row size overflows.
  P = static_cast<BITMAPINFOHEADER*>(GlobalLock(H));
  P->biHeight = 4;
  P->biWidth = 0x7FFFFFFF;
  GlobalUnlock(H);
  // Width 0x7FFFFFFF at 24 bits needs far larger rows than the block holds.
  EXPECT_EQ(MessageOf([&] { D.SetHandle(H); }), msgBlockTooSmall);
  // A block too short for the header itself.
  const HGLOBAL Tiny = GlobalAlloc(GHND, 20);
  *static_cast<uint32_t*>(GlobalLock(Tiny)) = 40;
  GlobalUnlock(Tiny);
  EXPECT_EQ(MessageOf([&] { D.SetHandle(Tiny); }), msgBlockTooSmall);
  EXPECT_TRUE(GlobalIsHandle(H));
  GlobalFree(H);
  GlobalFree(Tiny);
}

TEST(SetHandle, RefusesAHeaderWhoseRowsOverflowWithTheBlockUntouched) {
  struct Case {
    int32_t Width, Height;
    uint16_t Bits;
  };
  const Case Cases[] = {{0x7FFFFFFF, 0x40000001, 32}, {0x7FFFFFFF, 0x7FFFFFFF, 32}, {0x7FFFFFFF, 0x7FFFFFFF, 24}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height << " x " << C.Bits);
    BITMAPINFOHEADER Hdr{};
    Hdr.biSize = 40;
    Hdr.biWidth = C.Width;
    Hdr.biHeight = C.Height;
    Hdr.biPlanes = 1;
    Hdr.biBitCount = C.Bits;
    // Checked before anything is tried on a block: the rows end beyond any memory.
    ASSERT_GT(DibLayout(Hdr, 0).End, int64_t(GlobalMaxBlockSize));
    // The block is only 64 bytes, holding little more than the header.
    const HGLOBAL H = GlobalAlloc(GHND, 64);
    std::memcpy(GlobalLock(H), &Hdr, sizeof(Hdr));
    GlobalUnlock(H);
    const std::vector<uint8_t> Before = BlockBytes(H);
    TDIB D;
    D.SetFreeMemory(false);
    EXPECT_EQ(MessageOf([&] { D.SetHandle(H); }), msgBlockTooSmall);
    EXPECT_TRUE(D.Empty());
    EXPECT_EQ(BlockBytes(H), Before);
    // The same header given to InitFromDIBPointer is refused the same way.
    EXPECT_EQ(MessageOf([&] { D.InitFromDIBPointer(Before.data(), Before.size()); }), msgBlockTooSmall);
    EXPECT_TRUE(D.Empty());
    GlobalFree(H);
  }
}

TEST(SetHandle, UnknownHandleAndZero) {
  TDIB D;
  // An unknown handle value raises EOSError and leaves D empty.
  EXPECT_THROW(D.SetHandle(HGLOBAL(-7)), rtl::EOSError);
  EXPECT_TRUE(D.Empty());
  D.New(2, 2, pf8bit, 96, 96);
  // SetHandle(0) releases the image and leaves it empty.
  D.SetHandle(0);
  EXPECT_TRUE(D.Empty());
  EXPECT_EQ(D.GetHandle(), 0u);
  EXPECT_EQ(D.Width(), 0u);
}

TEST(Ownership, OwningFreesBorrowingDoesNot) {
  HGLOBAL Owned;
  {
    TDIB D;
    D.New(2, 2, pf8bit, 96, 96);
    Owned = D.Handle();
  }
  // An owning image frees its block when it is destroyed.
  EXPECT_FALSE(GlobalIsHandle(Owned));
  const HGLOBAL H = MakeBlock(2, 2, 24);
  {
    TDIB D;
    D.SetFreeMemory(false);
    D.SetHandle(H);
    D.New(3, 3, pf8bit, 96, 96);  // replacing the image releases the borrowed block by the flag
    EXPECT_TRUE(GlobalIsHandle(H));
    EXPECT_TRUE(D.FreeMemory());  // the new block is the object's own
    Owned = D.Handle();
  }
  EXPECT_FALSE(GlobalIsHandle(Owned));
  EXPECT_TRUE(GlobalIsHandle(H));
  {
    TDIB D;
    D.SetHandle(H);
    // Switching freeing on after SetHandle makes destroying D free H.
    D.SetFreeMemory(true);
  }
  EXPECT_FALSE(GlobalIsHandle(H));
}

TEST(Views, FilePointerWithAGapAndDIBPointer) {
  // A 1-bit BMP file image whose rows start 8 bytes after the palette.
  const int Gap = 8;
  // File header 14 + info header 40 + two palette entries 8 + the gap give the offset of the rows.
  // Each 3-pixel 1-bit row takes 4 bytes.
  const uint32_t OffBits = 14 + 40 + 8 + Gap;
  std::vector<uint8_t> File(OffBits + 4 * 2, 0);
  BITMAPFILEHEADER FH{BMP_SIGNATURE, uint32_t(File.size()), 0, 0, OffBits};
  std::memcpy(File.data(), &FH, 14);
  // 40-byte header for 3 x 2, one plane, 1 bit, no compression, an image size of 8, and 2 colours
  // used and important.
  BITMAPINFOHEADER Hdr{40, 3, 2, 1, 1, 0, 8, 0, 0, 2, 2};
  std::memcpy(File.data() + 14, &Hdr, 40);
  File[OffBits] = 0x80;      // bottom row: leftmost pixel 1
  File[OffBits + 4] = 0x40;  // top row: second pixel 1
  TDIB D;
  D.InitFromFilePointer(File.data(), File.size());
  // Stored rows run bottom-up, so the second stored row is image row 0.
  EXPECT_EQ(D.GetPixelValue(1, 0), 1);
  EXPECT_EQ(D.GetPixelValue(0, 1), 1);
  EXPECT_EQ(D.GetPixelValue(0, 0), 0);
  // A file view has no handle.
  EXPECT_EQ(D.Handle(), 0u);
  // Rows would run past the memory the caller gave.
  EXPECT_EQ(MessageOf([&] { D.InitFromFilePointer(File.data(), File.size() - 1); }), msgBlockTooSmall);
  EXPECT_TRUE(D.Empty());

  TDIB Owner;
  Owner.New(4, 2, pf24bit, 96, 96);
  Owner.SetPixelValue(3, 1, 0x0A141E);
  TDIB V;
  // A view of another image's locked block finds that block's handle from the address.
  V.InitFromDIBPointer(Owner.DibInfoPointer(), Owner.MemorySize());
  EXPECT_EQ(V.GetPixelValue(3, 1), 0x0A141E);
  EXPECT_EQ(V.GetHandle(), Owner.Handle());  // found from the locked address
  EXPECT_EQ(MessageOf([&] { V.InitFromDIBPointer(Owner.DibInfoPointer(), Owner.MemorySize() - 1); }), msgBlockTooSmall);
}

// Releasing the image would free the memory the view was to show: refused while the image stays.
TEST(Views, OfTheImagesOwnBlockAreRefused) {
  TDIB D;
  D.New(4, 2, pf24bit, 96, 96);
  D.SetPixelValue(3, 1, 0x0A141E);
  const HGLOBAL H = D.Handle();
  uint8_t* Block = D.DibInfoPointer();
  // Both kinds of pointer view into D's own owned block are refused, and D keeps its handle and
  // pixels.
  EXPECT_EQ(MessageOf([&] { D.InitFromDIBPointer(Block, D.MemorySize()); }), msgViewOfOwnBlock);
  EXPECT_EQ(MessageOf([&] { D.InitFromFilePointer(Block + 8, 30); }), msgViewOfOwnBlock);
  EXPECT_EQ(D.Handle(), H);
  EXPECT_EQ(D.GetPixelValue(3, 1), 0x0A141E);
  // A borrowed block outlives the image: it is caller memory like any other.
  D.SetFreeMemory(false);
  // Once D no longer owns the block, a view of it is accepted, and the block must then be freed by
  // hand.
  D.InitFromDIBPointer(Block, GlobalSize(H));
  EXPECT_EQ(D.GetPixelValue(3, 1), 0x0A141E);
  GlobalFree(H);
}

TEST(Properties, ImageRectAndResolution) {
  TDIB D;
  // An empty image refuses ImageRect with EIntOverflow and the resolution query with
  // EHalvenmoricException.
  EXPECT_THROW(D.ImageRect(), rtl::EIntOverflow);
  EXPECT_THROW(D.XResolution(), EHalvenmoricException);
  D.New(640, 480, pf8bit, 150, 300);
  // The rectangle is inclusive: 640 x 480 gives right 639 and bottom 479.
  EXPECT_EQ(D.ImageRect(), (TRect{0, 0, 639, 479}));
  // 150 dpi is stored as 5906 pixels per metre and 240 dpi as 9449, each rounded to the nearest
  // whole number.
  EXPECT_EQ(D.Header()->biXPelsPerMeter, 5906);
  EXPECT_EQ(D.YResolution(), 300);
  D.SetXResolution(240);
  EXPECT_EQ(D.Header()->biXPelsPerMeter, 9449);
  EXPECT_EQ(D.XResolution(), 240);
}

TEST(Helpers, SizesPowersAndBitCounts) {
  uint32_t Bpl = 0, Used = 0, Total = 0;
  CalcDIBSizes(100, 50, pf1bit, Bpl, Used, Total);
  EXPECT_EQ(Bpl, 16u);
  EXPECT_EQ(Used, 13u);
  EXPECT_EQ(Total, 848u);
  Bpl = 99;
  // For the device format Bpl keeps its earlier 99, so that output is not written.
  CalcDIBSizes(100, 50, pfDevice, Bpl, Used, Total);
  EXPECT_EQ(Bpl, 99u);
  EXPECT_EQ(IntegerPower(2, 8), 256);
  EXPECT_EQ(IntegerPower(2, 0), 1);
  // A negative exponent gives 1.
  EXPECT_EQ(IntegerPower(5, -1), 1);
  EXPECT_EQ(BitCountToPixelFormat(15), pf15bit);
  // Depths with no matching format map to pfCustom.
  EXPECT_EQ(BitCountToPixelFormat(2), pfCustom);
}

TEST(ReplaceContent, KeepsTheHandleOfABorrowedBlock) {
  const HGLOBAL H = MakeBlock(3, 3, 8);
  TDIB D;
  D.SetFreeMemory(false);
  D.SetHandle(H);
  TDIB Big;
  Big.New(20, 10, pf24bit, 300, 300);
  Big.SetPixelValue(19, 9, 0x123456);
  // The content of the larger 24-bit image goes into the borrowed block, which grows under the
  // same handle to 40 + 60 * 10 bytes, since 20 pixels * 3 = 60 bytes per row.
  D.ReplaceContent(Big);
  EXPECT_EQ(D.Handle(), H);
  EXPECT_EQ(D.PixelFormat(), pf24bit);
  EXPECT_EQ(D.Width(), 20u);
  EXPECT_EQ(D.GetPixelValue(19, 9), 0x123456);
  EXPECT_EQ(GlobalSize(H), 40u + 60u * 10u);
  // Deallocate on a borrowed block leaves the block alive.
  D.Deallocate();
  EXPECT_TRUE(GlobalIsHandle(H));
  GlobalFree(H);
}
