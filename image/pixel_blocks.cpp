// Block copies and new images shaped after another, for the region operations.
#include "image/pixel_blocks.h"

#include <algorithm>
#include <cstring>

#include "image/dibunit.h"
#include "image/messages.h"
#include "platform/global_memory.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

// Swaps each pair of corners with min and max so they may come in any order, then clamps to 0 ..
// Width - 1 and 0 .. Height - 1 in 64 bits, so the result always fits back into 32 bits. Example
// on a 100 x 50 image: Area (-5, 10, 300, 2) gives L 0, T 2, R 99, B 10. An area wholly left of
// the image, Left = Right = -3, gives L 0 > R -3 and raises.
TRect CropArea(const TDIB& Img, const TRect& Area) {
  Img.RequireImage();
  const int64_t W = Img.Width(), H = Img.Height();
  const int64_t L = std::max<int64_t>(std::min(Area.Left, Area.Right), 0);
  const int64_t T = std::max<int64_t>(std::min(Area.Top, Area.Bottom), 0);
  const int64_t R = std::min<int64_t>(std::max(Area.Left, Area.Right), W - 1);
  const int64_t B = std::min<int64_t>(std::max(Area.Top, Area.Bottom), H - 1);
  if (L > R || T > B) throw EHalvenmoricException(msgInvalidRect);
  return TRect{int32_t(L), int32_t(T), int32_t(R), int32_t(B)};
}

void CopyBlock(const TDIB& Src, int32_t SX, int32_t SY, TDIB& Dst, int32_t DX, int32_t DY,
               int32_t W, int32_t H) {
  const int Bits = PixelFormatBits(Src.PixelFormat());
  // The byte offset Bpp x X holds only for whole-byte pixels; 1- and 4-bit pixels share bytes, and
  // unlike formats need values moved one by one. Example: 24-bit, SX 10 starts at byte 30 of the
  // row.
  if (Bits >= 8 && Src.PixelFormat() == Dst.PixelFormat()) {
    const size_t Bpp = size_t(Bits / 8);
    for (int32_t i = 0; i < H; ++i)
      std::memmove(Dst.ScanLine(DY + i) + Bpp * size_t(DX), Src.ScanLine(SY + i) + Bpp * size_t(SX),
                   Bpp * size_t(W));
    return;
  }
  // Raw values are copied as they are, not converted between formats.
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) Dst.SetPixelValue(DX + j, DY + i, Src.GetPixelValue(SX + j, SY + i));
}

// Width and height go through chk::narrow to 32 bits before New; the palette entries 0 .. Colors -
// 1 are then copied.
std::unique_ptr<TDIB> NewLike(const TDIB& Src, int64_t W, int64_t H) {
  auto Result = std::make_unique<TDIB>();
  Result->New(chk::narrow<int32_t>(W), chk::narrow<int32_t>(H), Src.PixelFormat(), Src.XResolution(),
              Src.YResolution());
  for (int32_t i = 0; i < Src.Colors(); ++i) Result->SetPaletteEntry(i, Src.GetPaletteEntry(i));
  return Result;
}

std::unique_ptr<TDIB> NewKeepingHeader(const TDIB& Src, int64_t W, int64_t H) {
  auto Result = NewLike(Src, W, H);
  // Written after New, so the stored pixels-per-metre values are copied exactly instead of coming
  // from the resolutions passed to New.
  Result->Header()->biXPelsPerMeter = Src.Header()->biXPelsPerMeter;
  Result->Header()->biYPelsPerMeter = Src.Header()->biYPelsPerMeter;
  return Result;
}

// The block is allocated, locked, filled, unlocked and then handed to the image. If the lock, Fill
// or SetHandle fails, the block is freed here and the error passes on; the image gets ownership
// through SetFreeMemory only once it holds the handle.
std::unique_ptr<TDIB> NewImageInBlock(size_t Size, const std::function<void(uint8_t*)>& Fill) {
  auto Result = std::make_unique<TDIB>();
  const HGLOBAL Block = platform::GlobalAlloc(platform::GMEM_MOVEABLE, Size);
  if (Block == 0) rtl::RaiseLastOSError();
  void* P = platform::GlobalLock(Block);
  if (P == nullptr) {
    platform::GlobalFree(Block);
    rtl::RaiseLastOSError();
  }
  try {
    Fill(static_cast<uint8_t*>(P));
    platform::GlobalUnlock(Block);
    Result->SetHandle(Block);
  } catch (...) {
    platform::GlobalFree(Block);
    throw;
  }
  Result->SetFreeMemory(true);
  return Result;
}

// The handle is read, and Source is told not to free memory, before Deallocate, so the block
// outlives Source. If Target cannot take it, neither image owns it, so it is freed here before the
// error passes on.
void TakeOverImage(TDIB& Target, TDIB& Source) {
  Source.RequireImage();
  const HGLOBAL Block = Source.Handle();
  Source.SetFreeMemory(false);
  Source.Deallocate();  // unlocks the block and forgets it
  try {
    Target.SetHandle(Block);
  } catch (...) {
    platform::GlobalFree(Block);
    throw;
  }
  Target.SetFreeMemory(true);
}

// The tables are static, so the returned reference stays valid. Example: the pf16bit word 0x7FFF
// splits into 31, 31, 31 and a top bit of 0; 1-, 4- and 8-bit values stay whole.
const TPixelFields& PixelFields(TPixelFormat Format) {
  static constexpr TPixelFields Bytes3{3, {{0, 0xFF}, {8, 0xFF}, {16, 0xFF}}};
  static constexpr TPixelFields Bytes4{4, {{0, 0xFF}, {8, 0xFF}, {16, 0xFF}, {24, 0xFF}}};
  static constexpr TPixelFields Words{4, {{0, 31}, {5, 31}, {10, 31}, {15, 1}}};
  static constexpr TPixelFields Whole{1, {{0, 0xFFFFFFFF}}};
  switch (Format) {
    case pf24bit: return Bytes3;
    case pf32bit: return Bytes4;
    case pf15bit:
    case pf16bit: return Words;
    default: return Whole;
  }
}

// Each part's rounded mean is shifted back to its place. Example: 24-bit 0x000000 and 0xFFFFFF
// give sums of 255 over a count of 2, so each byte is 127.5 rounded to even, 128, and the result
// is 0x808080.
int32_t TPixelMean::Mean() const {
  uint32_t V = 0;
  for (size_t k = 0; k < FFields.Count; ++k)
    V |= uint32_t(rtl::RoundRatio(FSum[k], FCount)) << FFields.Field[k].Shift;
  return int32_t(V);
}
