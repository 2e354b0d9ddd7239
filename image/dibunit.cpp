/*
 * Core of TDIB: load-time grey and square-root tables, row and block sizing, and the life of the
 * image memory. Every path that binds an image (New, SetHandle, the two view initialisers,
 * ReplaceContent) ends in ParseHeader. ParseHeader checks the header on a copy, then sets the
 * header, palette and bits pointers, the row sizes and the pixel accessors, and BuildLinesTable
 * maps row 0 to the top. FPointer is valid only while the lock count is above zero, or for views
 * of caller memory, which have no handle and record their size in FViewSize. Deallocate unlocks
 * and frees the block only when FFreeMemory is set, and Forget returns the fields to the empty
 * state.
 */
#include "image/dibunit.h"

#include <algorithm>
#include <cstring>

#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

// ---- Load-time tables --------------------------------------------------------------------------

namespace {

// Ties round to the even quotient. For example, i = 5 at 30 gives 150, so Q = 1 with remainder 50
// and Q odd, giving 2; i = 255 at 30 gives 7650, so Q = 76 with remainder 50 and Q even, staying
// 76.
constexpr std::array<uint8_t, 256> WeightTable(int Percent) {
  std::array<uint8_t, 256> T{};
  for (int i = 0; i < 256; ++i) {
    // Round(i x Percent / 100), half to even.
    const int Num = i * Percent;
    int Q = Num / 100;
    const int R = Num % 100;
    if (2 * R > 100 || (2 * R == 100 && (Q & 1) != 0)) ++Q;
    T[size_t(i)] = uint8_t(Q);
  }
  return T;
}

// Each n from i squared up to (i + 1) squared minus 1 gets i, so i = 128 fills through n = 16640.
constexpr std::array<int32_t, 16642> SqrtTable() {
  std::array<int32_t, 16642> T{};
  for (int i = 0; i <= 128; ++i)
    for (int n = i * i; n <= (i + 1) * (i + 1) - 1; ++n) T[size_t(n)] = i;
  return T;
}

}  // namespace

// constinit makes the tables constant-initialised, so they are ready before any dynamic
// initialiser in another file reads them.
constinit const std::array<uint8_t, 256> GrayWeightRed = WeightTable(30);
constinit const std::array<uint8_t, 256> GrayWeightGreen = WeightTable(59);
constinit const std::array<uint8_t, 256> GrayWeightBlue = WeightTable(11);
constinit const std::array<int32_t, 16642> IntSqrtTable = SqrtTable();

// ---- Free routines -----------------------------------------------------------------------------

namespace {
// Stored row length (padded to 4 bytes) and the bytes that hold pixels, for Width pixels.
struct TRowBytes {
  int64_t Stored;
  int64_t Used;
};
// For example, Width 10 at 1 bit is 10 bits, giving Stored 4 and Used 2. Width 3 at 24 bits is 72
// bits, giving Stored 12 and Used 9.
TRowBytes RowBytes(int64_t Width, int64_t Bits) {
  const int64_t RowBits = Width * Bits;
  return TRowBytes{((RowBits + 31) / 32) * 4, (RowBits + 7) / 8};
}
}  // namespace

// The indexed formats carry their full palette of 2, 16 or 256 four-byte entries; every other
// format has only the 40-byte header.
uint32_t HeaderAndPaletteSize(TPixelFormat PixelFormat) {
  switch (PixelFormat) {
    case pf1bit: return 40 + 4 * 2;
    case pf4bit: return 40 + 4 * 16;
    case pf8bit: return 40 + 4 * 256;
    default: return 40;
  }
}

void CalcDIBSizes(int32_t Width, int32_t Height, TPixelFormat PixelFormat, uint32_t& BytesPerLine,
                  uint32_t& UsedBytesPerLine, uint32_t& TotalSize) {
  const int Bits = PixelFormatBits(PixelFormat);
  // pfDevice and pfCustom have no bit count, so the outputs are left as they were.
  if (Bits == 0) return;
  const TRowBytes Row = RowBytes(Width, Bits);
  BytesPerLine = chk::narrow<uint32_t>(Row.Stored);
  UsedBytesPerLine = chk::narrow<uint32_t>(Row.Used);
  TotalSize = chk::narrow<uint32_t>(
      chk::add<int64_t>(chk::mul<int64_t>(BytesPerLine, Height), HeaderAndPaletteSize(PixelFormat)));
}

int32_t IntegerPower(int32_t Base, int32_t Exponent) {
  int32_t Result = 1;
  // An Exponent of 0 or below returns 1; each step goes through the checked multiply.
  for (int32_t i = 0; i < Exponent; ++i) Result = chk::mul(Result, Base);
  return Result;
}

// Any count not listed, 2 for example, gives pfCustom, which New, DibLayout and ImportFromDDB
// refuse.
TPixelFormat BitCountToPixelFormat(int32_t BitCount) {
  switch (BitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

TDibLayout DibLayout(const BITMAPINFOHEADER& H, uint32_t BitsOffset) {
  if (H.biSize < 40) throw EHalvenmoricException(msgInvalidHeaderSize);
  if (H.biCompression != BI_RGB) throw EHalvenmoricException(msgUnsupportedCompression);
  TDibLayout L;
  L.Format = BitCountToPixelFormat(H.biBitCount);
  if (L.Format == pfCustom)
    throw EHalvenmoricException(std::to_string(H.biBitCount) + msgBitsNotSupported);
  if (H.biHeight < 0) throw EHalvenmoricException(msgTopDownNotSupported);
  if (H.biWidth <= 0 || H.biHeight == 0) throw EHalvenmoricException(msgInvalidImageSize);

  // A 15-bit header still stores two bytes a pixel, which is what the accessors read.
  const int64_t Bits = H.biBitCount == 15 ? 16 : H.biBitCount;
  const TRowBytes Row = RowBytes(H.biWidth, Bits);
  L.BytesPerLine = Row.Stored;
  L.UsedBytesPerLine = Row.Used;
  // The palette always counts the full 2^bits entries, whatever biClrUsed says. For example, 4
  // bits gives 16 colours and PaletteEnd = 40 + 64 = 104.
  L.Colors = H.biBitCount <= 8 ? (int32_t(1) << H.biBitCount) : 0;
  L.PaletteEnd = int64_t(H.biSize) + 4 * int64_t(L.Colors);
  L.BitsStart = L.PaletteEnd;
  // BitsOffset counts from the start of the file, before its 14-byte header, so 54 + 4 x Colors is
  // the file offset where a 40-byte header's palette ends. Only an offset beyond that moves the
  // rows. For example, at 8 bits an offset of 1078 keeps BitsStart at 1064, while 1100 gives 1086.
  if (BitsOffset > 0 && int64_t(BitsOffset) > 54 + 4 * int64_t(L.Colors)) L.BitsStart = int64_t(BitsOffset) - 14;
  L.End = std::max(L.PaletteEnd, RowsEnd(L.BitsStart, L.BytesPerLine, H.biHeight));
  return L;
}

int64_t RowsEnd(int64_t BitsStart, int64_t BytesPerLine, int64_t Height) {
  int64_t Rows, End;
  // The builtins report overflow instead of wrapping, so the result stays above every block limit.
  if (__builtin_mul_overflow(BytesPerLine, Height, &Rows) || __builtin_add_overflow(BitsStart, Rows, &End))
    return INT64_MAX;
  return End;
}

// ---- Construction ------------------------------------------------------------------------------

TDIB::TDIB() = default;

// The device-context copy is dropped without writing it back, then the block is released.
TDIB::~TDIB() {
  try {
    DiscardDC();
    Deallocate();
  } catch (...) {  // a destructor never throws; the block stays with the table
  }
}

// Frees nothing. FFreeMemory, FColorsUsed and the device-context fields are left as they are.
void TDIB::Forget() {
  FLinesBits.clear();
  FHandle = 0;
  FPointer = nullptr;
  FInfoHeader = nullptr;
  FPalette = nullptr;
  FBits = nullptr;
  FViewSize = 0;
  FLockCount = 0;
  FBytesPerLine = 0;
  FUsedBytesPerLine = 0;
  FColors = 0;
  FMemorySize = 0;
  // Empty as after construction: an accessor chosen by a stale format would reach freed rows.
  FPixelFormat = pf8bit;
  FGetPixelValue = &TDIB::GetPixelNone;
  FSetPixelValue = &TDIB::SetPixelNone;
}

// A block with FFreeMemory false is only unlocked and stays the caller's; a view, which has no
// handle, is only forgotten.
void TDIB::Deallocate() {
  FLinesBits.clear();
  if (FHandle != 0) {
    FullUnlock();
    if (FFreeMemory) platform::GlobalFree(FHandle);
  }
  Forget();
}

void TDIB::FullUnlock() {
  if (FHandle == 0) return;
  while (FLockCount > 0) Unlock();
}

// Locks nest: only the first call locks the platform block, and later calls get the same pointer.
// A failed lock raises before the count changes.
uint8_t* TDIB::Lock() {
  if (FLockCount == 0) {
    void* P = platform::GlobalLock(FHandle);
    if (P == nullptr) rtl::RaiseLastOSError();
    FPointer = static_cast<uint8_t*>(P);
  }
  ++FLockCount;
  return FPointer;
}

// Extra calls at count zero are ignored; the last unlock clears FPointer, since the block may move
// afterwards.
void TDIB::Unlock() {
  if (FLockCount <= 0) return;
  --FLockCount;
  if (FLockCount == 0) {
    platform::GlobalUnlock(FHandle);
    FPointer = nullptr;
  }
}

// ---- Header ------------------------------------------------------------------------------------

void TDIB::ParseHeader(uint32_t BitsOffset, size_t Available) {
  // Everything is checked on a copy before a field changes, so a refused header leaves the
  // object and the memory as they were.
  if (Available < sizeof(BITMAPINFOHEADER)) {
    // When the size field is readable and below 40, the header-size message is raised instead of
    // the size message. For example, 20 bytes whose first field is 12 raise the header-size
    // message.
    if (Available >= 4) {
      uint32_t Size;
      std::memcpy(&Size, FPointer, 4);
      if (Size < 40) throw EHalvenmoricException(msgInvalidHeaderSize);
    }
    throw EHalvenmoricException(msgBlockTooSmall);
  }
  BITMAPINFOHEADER H;
  std::memcpy(&H, FPointer, sizeof(H));
  const TDibLayout L = DibLayout(H, BitsOffset);
  const int64_t Limit = int64_t(platform::GlobalMaxBlockSize);
  // Both the palette end and the end of the last row must lie inside Available and within the
  // platform's largest block.
  if (L.PaletteEnd > int64_t(Available) || L.End > int64_t(Available) || L.End > Limit)
    throw EHalvenmoricException(msgBlockTooSmall);
  const int64_t PaletteOffset = H.biSize, BitsStart = L.BitsStart, Colors = L.Colors;
  const int64_t BytesPerLine = L.BytesPerLine, UsedBytesPerLine = L.UsedBytesPerLine;
  const int64_t PixelBytes = BytesPerLine * int64_t(H.biHeight);
  const TPixelFormat Format = L.Format;

  FInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(FPointer);
  FColors = int32_t(Colors);
  FColorsUsed = int32_t(H.biClrUsed);
  FBytesPerLine = uint32_t(BytesPerLine);
  FUsedBytesPerLine = uint32_t(UsedBytesPerLine);
  FPalette = reinterpret_cast<tagRGBQUAD*>(FPointer + PaletteOffset);
  FBits = FPointer + BitsStart;
  FPixelFormat = Format;
  BindAccessors(Format);
  // Counts header, palette and rows; a gap between palette and rows is not included.
  FMemorySize = uint32_t(PaletteOffset + 4 * Colors + PixelBytes);
}

void TDIB::BuildLinesTable() {
  const uint32_t H = Height();
  FLinesBits.assign(H, nullptr);
  // Rows are stored bottom-up, so entry y points at stored row H - 1 - y. For example, with H = 3,
  // entry 0 is FBits + 2 x BytesPerLine.
  for (uint32_t y = 0; y < H; ++y) FLinesBits[y] = FBits + size_t(H - 1 - y) * FBytesPerLine;
}

// Only blocks parsed with no row offset come here, so the rows follow the palette directly and
// Payload covers both. A 124-byte header, for example, shifts them down 84 bytes and the block
// shrinks by 84.
void TDIB::NormalizeHeader() {
  const uint32_t HeaderSize = FInfoHeader->biSize;
  if (HeaderSize <= 40) return;
  const size_t D = HeaderSize - 40;
  const size_t Payload = size_t(FColors) * 4 + size_t(FBytesPerLine) * Height();
  std::memmove(FPointer + 40, FPointer + HeaderSize, Payload);
  FInfoHeader->biSize = 40;
  const size_t NewSize = platform::GlobalSize(FHandle) - D;
  // The block is unlocked and locked again around the reallocation because it may move, and
  // FPointer is fetched again from the new lock.
  FullUnlock();
  const HGLOBAL H = platform::GlobalReAlloc(FHandle, NewSize, platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT);
  Lock();
  if (H == 0) {
    Reparse();  // the block is whole, only larger than it needs to be
    rtl::RaiseLastOSError();
  }
  Reparse();
}

void TDIB::Reparse(TPixelFormat Requested) {
  // A held block is measured by its platform size, and a view by the size the caller gave.
  const size_t Available = FHandle != 0 ? platform::GlobalSize(FHandle) : FViewSize;
  ParseHeader(0, Available);
  // New writes 16 bits for both pf15bit and pf16bit, so the header reads back as pf16bit unless
  // the caller asked for pf15bit.
  if (Requested == pf15bit && FPixelFormat == pf16bit) {
    FPixelFormat = pf15bit;
    BindAccessors(pf15bit);
  }
  BuildLinesTable();
}

void TDIB::BindAccessors(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: FGetPixelValue = &TDIB::GetPixel1Bit; FSetPixelValue = &TDIB::SetPixel1Bit; break;
    case pf4bit: FGetPixelValue = &TDIB::GetPixel4Bit; FSetPixelValue = &TDIB::SetPixel4Bit; break;
    case pf8bit: FGetPixelValue = &TDIB::GetPixel8Bit; FSetPixelValue = &TDIB::SetPixel8Bit; break;
    case pf15bit: FGetPixelValue = &TDIB::GetPixel15Bit; FSetPixelValue = &TDIB::SetPixel15Bit; break;
    case pf16bit: FGetPixelValue = &TDIB::GetPixel16Bit; FSetPixelValue = &TDIB::SetPixel16Bit; break;
    case pf24bit: FGetPixelValue = &TDIB::GetPixel24Bit; FSetPixelValue = &TDIB::SetPixel24Bit; break;
    case pf32bit: FGetPixelValue = &TDIB::GetPixel32Bit; FSetPixelValue = &TDIB::SetPixel32Bit; break;
    default: FGetPixelValue = &TDIB::GetPixelNone; FSetPixelValue = &TDIB::SetPixelNone; break;
  }
}

// ---- Creating and adopting ---------------------------------------------------------------------

void TDIB::New(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, int32_t XRes, int32_t YRes) {
  // The current image is released first, so after any error below the object is empty.
  Deallocate();
  const int Bits = PixelFormatBits(APixelFormat);
  if (Bits == 0) throw EHalvenmoricException(msgBitDepthNotAllowed);
  if (AWidth <= 0 || AHeight <= 0) throw EHalvenmoricException(msgInvalidImageSize);
  const int64_t BytesPerLine = RowBytes(AWidth, Bits).Stored;
  // An overflowing size comes back as INT64_MAX and fails the limit check.
  const int64_t Size = RowsEnd(HeaderAndPaletteSize(APixelFormat), BytesPerLine, AHeight);
  if (Size > int64_t(platform::GlobalMaxBlockSize)) throw EHalvenmoricException(msgInvalidImageSize);
  const int32_t XPels = rtl::DpiToPelsPerMeter(XRes);
  const int32_t YPels = rtl::DpiToPelsPerMeter(YRes);

  const HGLOBAL H = platform::GlobalAlloc(platform::GHND, size_t(Size));
  if (H == 0) rtl::RaiseLastOSError();
  FHandle = H;
  // The new block is this object's own, even after a borrowed one: otherwise nobody frees it.
  FFreeMemory = true;
  // If the lock fails, the new block is freed and the fields cleared before the error goes on.
  try {
    Lock();
  } catch (...) {
    platform::GlobalFree(H);
    Forget();
    throw;
  }
  const int32_t Colors = Bits <= 8 ? (1 << Bits) : 0;
  BITMAPINFOHEADER Hdr{};
  Hdr.biSize = 40;
  Hdr.biWidth = AWidth;
  Hdr.biHeight = AHeight;
  Hdr.biPlanes = 1;
  Hdr.biBitCount = uint16_t(Bits);
  Hdr.biCompression = BI_RGB;
  Hdr.biSizeImage = uint32_t(BytesPerLine * AHeight);
  Hdr.biXPelsPerMeter = XPels;
  Hdr.biYPelsPerMeter = YPels;
  Hdr.biClrUsed = uint32_t(Colors);
  Hdr.biClrImportant = uint32_t(Colors);
  std::memcpy(FPointer, &Hdr, sizeof(Hdr));
  auto* Pal = reinterpret_cast<tagRGBQUAD*>(FPointer + 40);
  if (Colors == 2) {
    Pal[0] = tagRGBQUAD{0, 0, 0, 0};
    Pal[1] = tagRGBQUAD{255, 255, 255, 0};
  } else {
    for (int32_t i = 0; i < Colors; ++i) {
      // The steps are 16 for 16 colours (0, 16, up to 240) and 1 for 256 colours (0 to 255).
      const uint8_t G = uint8_t((256 / Colors) * i);  // 256 / Colors x i is exact for 16 and 256
      Pal[i] = tagRGBQUAD{G, G, G, 0};
    }
  }
  // Reparse reads biClrUsed (set to Colors above) into FColorsUsed, so this keeps the value
  // FColorsUsed had before the call.
  const int32_t KeepColorsUsed = FColorsUsed;
  Reparse(APixelFormat);
  FColorsUsed = KeepColorsUsed;
}

void TDIB::New(const std::string& PaperName, TPixelFormat APixelFormat, int32_t Resolution) {
  double W = 0, H = 0;
  if (!FindPaperFormat(PaperName, W, H)) throw EHalvenmoricException(msgInvalidPaperFormat);
  // Each side is Round(Resolution x size). For example, a side of 2.5 at 200 gives 500 pixels.
  const int64_t Width = rtl::Round(static_cast<long double>(Resolution) * static_cast<long double>(W));
  const int64_t Height = rtl::Round(static_cast<long double>(Resolution) * static_cast<long double>(H));
  New(chk::narrow<int32_t>(Width), chk::narrow<int32_t>(Height), APixelFormat, Resolution, Resolution);
}

void TDIB::New(HGLOBAL CopyFromHandle) {
  const size_t Size = platform::GlobalSize(CopyFromHandle);
  // A size of 0 raises only when the handle is not a valid one.
  if (Size == 0 && !platform::GlobalIsHandle(CopyFromHandle)) rtl::RaiseLastOSError();
  const HGLOBAL Copy = platform::GlobalAlloc(platform::GHND, Size);
  if (Copy == 0) rtl::RaiseLastOSError();
  void* Src = platform::GlobalLock(CopyFromHandle);
  void* Dst = platform::GlobalLock(Copy);
  // Each lock that succeeded is undone and the copy freed before raising.
  if (Src == nullptr || Dst == nullptr) {
    if (Src) platform::GlobalUnlock(CopyFromHandle);
    if (Dst) platform::GlobalUnlock(Copy);
    platform::GlobalFree(Copy);
    rtl::RaiseLastOSError();
  }
  std::memcpy(Dst, Src, Size);
  platform::GlobalUnlock(CopyFromHandle);
  platform::GlobalUnlock(Copy);
  try {
    // SetHandle clears the fields on failure without freeing the block, so the copy is freed here.
    SetHandle(Copy);
  } catch (...) {
    platform::GlobalFree(Copy);
    throw;
  }
  // Set only after adoption succeeds, since the copy belongs to this object.
  FFreeMemory = true;
}

HGLOBAL TDIB::GetHandle() const {
  if (FHandle != 0) return FHandle;
  // For a view, the platform is asked which handle the pointer belongs to.
  if (FPointer != nullptr) return platform::GlobalHandle(FPointer);
  return 0;
}

void TDIB::SetHandle(HGLOBAL AHandle) {
  Deallocate();
  // A zero handle leaves the object empty.
  if (AHandle == 0) return;
  const size_t Size = platform::GlobalSize(AHandle);
  if (Size == 0 && !platform::GlobalIsHandle(AHandle)) rtl::RaiseLastOSError();
  FHandle = AHandle;
  try {
    Lock();
    ParseHeader(0, Size);
    BuildLinesTable();
    NormalizeHeader();
  } catch (...) {
    FullUnlock();
    Forget();
    throw;
  }
}

void TDIB::RefuseViewOfOwnedBlock(const void* P, size_t Size) const {
  // Only a block this object would free can be the target. For example, with a block at 1000 of
  // 500 bytes, a view at 1400 of 200 bytes overlaps it and is refused.
  if (FHandle == 0 || !FFreeMemory) return;
  const uintptr_t Start = reinterpret_cast<uintptr_t>(P), BlockStart = reinterpret_cast<uintptr_t>(FPointer);
  // The end saturates instead of wrapping when Start + Size overflows.
  const uintptr_t End = Size > UINTPTR_MAX - Start ? UINTPTR_MAX : Start + Size;
  if (Start < BlockStart + platform::GlobalSize(FHandle) && End > BlockStart)
    throw EHalvenmoricException(msgViewOfOwnBlock);
}

void TDIB::InitFromFilePointer(const void* FilePointer, size_t Size) {
  // Checked before Deallocate, which would free memory the view points into.
  RefuseViewOfOwnedBlock(FilePointer, Size);
  Deallocate();
  if (FilePointer == nullptr || Size < sizeof(BITMAPFILEHEADER)) throw EHalvenmoricException(msgBlockTooSmall);
  BITMAPFILEHEADER FH;
  std::memcpy(&FH, FilePointer, sizeof(FH));
  // The view starts past the file header, and the file's row offset goes to ParseHeader.
  FPointer = const_cast<uint8_t*>(static_cast<const uint8_t*>(FilePointer)) + sizeof(BITMAPFILEHEADER);
  FViewSize = Size - sizeof(BITMAPFILEHEADER);
  try {
    ParseHeader(FH.bfOffBits, FViewSize);
    BuildLinesTable();
  } catch (...) {
    Forget();
    throw;
  }
}

void TDIB::InitFromDIBPointer(const void* DIBPointer, size_t Size) {
  RefuseViewOfOwnedBlock(DIBPointer, Size);
  Deallocate();
  if (DIBPointer == nullptr) throw EHalvenmoricException(msgBlockTooSmall);
  FPointer = const_cast<uint8_t*>(static_cast<const uint8_t*>(DIBPointer));
  FViewSize = Size;
  try {
    ParseHeader(0, FViewSize);
    BuildLinesTable();
  } catch (...) {
    Forget();
    throw;
  }
}

void TDIB::ResizeBlock(size_t Bytes) {
  if (FHandle == 0) throw EHalvenmoricException(msgNoHandle);
  FullUnlock();
  const HGLOBAL H = platform::GlobalReAlloc(FHandle, Bytes, platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT);
  Lock();
  // Only the header pointer is rebound, because the caller rewrites the header next; the other
  // fields still point into the old layout until Reparse.
  FInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(FPointer);
  if (H == 0) {
    // The block is as it was: the fields are bound to it again as the error goes up.
    try {
      rtl::RaiseLastOSError();
    } catch (...) {
      Reparse();
      throw;
    }
  }
}

void TDIB::ReplaceContent(const TDIB& Source) {
  Source.RequireImage();
  // Checked after RequireImage, so an empty source raises even when it is this object.
  if (&Source == this) return;
  if (FHandle == 0) throw EHalvenmoricException(msgNoHandle);
  const size_t PaletteBytes = size_t(Source.FColors) * 4;
  const size_t RowBytes = Source.FBytesPerLine;
  const uint32_t H = Source.Height();
  // Sized for a 40-byte header with no gap, which is the layout the copy below writes.
  ResizeBlock(40 + PaletteBytes + RowBytes * H);
  // Copied through Source's row table, so a source with a gap or a long header still lands in
  // the normal layout.
  BITMAPINFOHEADER Hdr;
  std::memcpy(&Hdr, Source.FInfoHeader, sizeof(Hdr));
  Hdr.biSize = 40;
  std::memcpy(FPointer, &Hdr, sizeof(Hdr));
  std::memcpy(FPointer + 40, Source.FPalette, PaletteBytes);
  uint8_t* Bits = FPointer + 40 + PaletteBytes;
  for (uint32_t y = 0; y < H; ++y)
    std::memcpy(Bits + size_t(H - 1 - y) * RowBytes, Source.FLinesBits[y], RowBytes);
  // Source's format is passed so that a pf15bit source stays pf15bit.
  Reparse(Source.FPixelFormat);
}

// ---- Properties --------------------------------------------------------------------------------

void TDIB::RequireImage() const {
  if (FInfoHeader == nullptr) throw EHalvenmoricException(msgNoImage);
}

void TDIB::RequireFormat(TPixelFormat Format) const {
  RequireImage();
  if (FPixelFormat == Format) return;
  switch (Format) {
    case pf1bit: throw EHalvenmoricException(msgRequires1Bit);
    case pf4bit: throw EHalvenmoricException(msgRequires4Bit);
    case pf8bit: throw EHalvenmoricException(msgRequires8Bit);
    case pf15bit:
    // pf15bit and pf16bit share one message because both store 16 bits.
    case pf16bit: throw EHalvenmoricException(msgRequires16Bit);
    case pf24bit: throw EHalvenmoricException(msgRequires24Bit);
    case pf32bit: throw EHalvenmoricException(msgRequires32Bit);
    default: throw EHalvenmoricException(msgBitDepthNotAllowed);
  }
}

int32_t TDIB::XResolution() const {
  RequireImage();
  return rtl::PelsPerMeterToDpi(FInfoHeader->biXPelsPerMeter);
}

int32_t TDIB::YResolution() const {
  RequireImage();
  return rtl::PelsPerMeterToDpi(FInfoHeader->biYPelsPerMeter);
}

void TDIB::SetXResolution(int32_t Value) {
  RequireImage();
  FInfoHeader->biXPelsPerMeter = rtl::DpiToPelsPerMeter(Value);
}

void TDIB::SetYResolution(int32_t Value) {
  RequireImage();
  FInfoHeader->biYPelsPerMeter = rtl::DpiToPelsPerMeter(Value);
}

int32_t TDIB::BitCount() const {
  RequireImage();
  return FInfoHeader->biBitCount;
}

int32_t TDIB::Planes() const {
  RequireImage();
  return FInfoHeader->biPlanes;
}

TRect TDIB::ImageRect() const {
  return TRect{0, 0, int32_t(chk::last(Width())), int32_t(chk::last(Height()))};
}
