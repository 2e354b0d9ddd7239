// Copies, canvas size, shifts, flips and rotations by right angles.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"

namespace {

constexpr std::array<uint8_t, 256> BitReverseTable() {
  std::array<uint8_t, 256> T{};
  for (int i = 0; i < 256; ++i) {
    int R = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) R |= 128 >> b;
    T[size_t(i)] = uint8_t(R);
  }
  return T;
}
constexpr std::array<uint8_t, 256> BitReverse = BitReverseTable();

}  // namespace

// ---- Copies ------------------------------------------------------------------------------------

std::unique_ptr<TDIB> GeometryOps::Duplicate() const {
  const TDIB& Me = self();
  Me.RequireImage();
  // The normal layout puts the pixels right after the header and a palette of 4 bytes per entry,
  // so Prefix is where FBits sits in a block that has no gap.
  const size_t Prefix = size_t(Me.FInfoHeader->biSize) + 4 * size_t(Me.FColors);
  if (Me.FBits != Me.FPointer + Prefix) {
    // A view of a file with a gap before its pixels: copied row by row into the normal layout.
    auto Result = std::make_unique<TDIB>();
    // The 1 x 1 image gives Result a block of its own before ReplaceContent writes this image's
    // content into it.
    Result->New(1, 1, pf8bit, 1, 1);
    Result->ReplaceContent(Me);
    return Result;
  }
  // Every byte is overwritten, so the block needs no zero fill.
  const size_t Size = Prefix + size_t(Me.FBytesPerLine) * Me.Height();
  auto Result = NewImageInBlock(Size, [&](uint8_t* P) { std::memcpy(P, Me.FPointer, Size); });
  if (Me.FPixelFormat == pf15bit) Result->Reparse(pf15bit);  // the header says 16 bits
  return Result;
}

std::unique_ptr<TDIB> GeometryOps::DuplicateEmpty(int32_t FillColor) const {
  const TDIB& Me = self();
  Me.RequireImage();
  auto Result = std::make_unique<TDIB>();
  Result->New(int32_t(Me.Width()), int32_t(Me.Height()), Me.PixelFormat(), Me.XResolution(),
              Me.YResolution());
  // Only the low byte of FillColor reaches FillAll.
  Result->FillAll(uint8_t(FillColor));
  return Result;
}

void GeometryOps::Copy(const TDIB& Source) {
  TDIB& Me = self();
  Me.RequireImage();
  Source.RequireImage();
  // Copying an image onto itself would change nothing, so it returns before any size checks.
  if (&Source == &Me) return;
  // Equal block sizes alone would let rows of another shape land in this image's row table.
  if (Source.MemorySize() != Me.MemorySize() || Source.Width() != Me.Width() ||
      Source.Height() != Me.Height() || Source.BitCount() != Me.BitCount())
    throw EHalvenmoricException(msgCopyDifferentSize);
  // The header length is kept from this block, not taken from Source, because this image's palette
  // and pixels sit after its own header; biSize is written back after the header copy.
  const uint32_t HeaderSize = Me.FInfoHeader->biSize;
  std::memcpy(Me.FInfoHeader, Source.Header(), sizeof(BITMAPINFOHEADER));
  Me.FInfoHeader->biSize = HeaderSize;
  std::memcpy(Me.FPalette, Source.Palette(), size_t(Me.FColors) * 4);
  CopyPixelArea(Source);
}

// Copies FBytesPerLine bytes for each of this image's rows, so Source must have at least this
// image's height and row length; Copy and RotateQuarters use it once the shapes match.
void GeometryOps::CopyPixelArea(const TDIB& Source) {
  TDIB& Me = self();
  for (uint32_t y = 0; y < Me.Height(); ++y)
    std::memcpy(Me.ScanLine(int32_t(y)), Source.ScanLine(int32_t(y)), Me.FBytesPerLine);
}

// ---- Canvas size -------------------------------------------------------------------------------

size_t GeometryOps::CanvasBlockSize(int32_t NewWidth, int32_t NewHeight) const {
  const TDIB& Me = self();
  if (NewWidth <= 0 || NewHeight <= 0) throw EHalvenmoricException(msgInvalidImageSize);
  const int64_t RowBits = int64_t(NewWidth) * PixelFormatBits(Me.FPixelFormat);
  // Rows are padded to a multiple of 32 bits: width 10 at 1 bit is 10 bits, giving 4 bytes; width
  // 10 at 24 bits is 240 bits, and (240 + 31) / 32 * 4 gives 32 bytes.
  const int64_t Stride = ((RowBits + 31) / 32) * 4;
  // The new block keeps the current offset of the pixels, followed by NewHeight rows of the new
  // stride.
  const int64_t Size = RowsEnd(int64_t(Me.FBits - Me.FPointer), Stride, NewHeight);
  if (Size > int64_t(platform::GlobalMaxBlockSize)) throw EHalvenmoricException(msgInvalidImageSize);
  return size_t(Size);
}

void GeometryOps::Resize(int32_t NewWidth, int32_t NewHeight, uint8_t FillByte) {
  TDIB& Me = self();
  Me.RequireImage();
  const uint32_t W = Me.Width(), H = Me.Height();
  // Only a valid, unchanged size returns here; a zero or negative size goes on to CanvasBlockSize,
  // which raises msgInvalidImageSize.
  if (NewWidth > 0 && NewHeight > 0 && uint32_t(NewWidth) == W && uint32_t(NewHeight) == H) return;
  const size_t NewBlock = CanvasBlockSize(NewWidth, NewHeight);
  if (Me.FHandle == 0) throw EHalvenmoricException(msgNoHandle);
  const size_t BitsOffset = size_t(Me.FBits - Me.FPointer);
  // The new stride is taken back from the block size and the pixel offset, as one row's share.
  const size_t NewStride = (NewBlock - BitsOffset) / uint32_t(NewHeight);
  const size_t OldStride = Me.FBytesPerLine;
  // Kept is the number of rows present in both the old and the new shape.
  const size_t Kept = std::min<size_t>(H, uint32_t(NewHeight));
  const size_t OldBlock = platform::GlobalSize(Me.FHandle);

  // A growing block is reallocated before any row moves, so a failure leaves the image whole.
  if (NewBlock > OldBlock) Me.ResizeBlock(NewBlock);
  // FPointer may have moved when the block grew, so the row base is taken again.
  uint8_t* Bits = Me.FPointer + BitsOffset;
  // The top rows are the last stored ones.
  if (uint32_t(NewHeight) < H)
    std::memmove(Bits, Bits + (H - uint32_t(NewHeight)) * OldStride, Kept * OldStride);
  // Narrowing compacts rows from the front; each row's target lies at or before its source, so no
  // unread row is overwritten.
  if (NewStride < OldStride)
    for (size_t i = 0; i < Kept; ++i) std::memmove(Bits + i * NewStride, Bits + i * OldStride, NewStride);
  // A shrinking block is cut only after the rows have moved inside the old size.
  if (NewBlock <= OldBlock) Me.ResizeBlock(NewBlock);
  // The header and Reparse must come before the widening steps, which use FBits and the new row
  // layout.
  SetCanvasHeader(NewWidth, NewHeight, NewStride);
  Bits = Me.FBits;

  // Widening spreads rows from the last to the first, so each row is moved before an earlier one
  // can grow over it; the added bytes of every row, padding included, get FillByte.
  if (NewStride > OldStride)
    for (size_t i = Kept; i-- > 0;) {
      std::memmove(Bits + i * NewStride, Bits + i * OldStride, OldStride);
      std::memset(Bits + i * NewStride + OldStride, FillByte, NewStride - OldStride);
    }
  // Added rows go to the start of storage, which is the bottom of the image, since the top rows
  // are the last stored.
  if (uint32_t(NewHeight) > H) {
    const size_t Added = uint32_t(NewHeight) - H;
    std::memmove(Bits + Added * NewStride, Bits, H * size_t(NewStride));
    std::memset(Bits, FillByte, Added * NewStride);
  }
}

void GeometryOps::SetCanvasHeader(int32_t NewWidth, int32_t NewHeight, size_t NewStride) {
  TDIB& Me = self();
  BITMAPINFOHEADER* Hdr = Me.FInfoHeader;
  Hdr->biWidth = NewWidth;
  Hdr->biHeight = NewHeight;
  Hdr->biSizeImage = uint32_t(NewStride * uint32_t(NewHeight));
  Me.Reparse(Me.FPixelFormat);
}

// ---- Shifts ------------------------------------------------------------------------------------

uint8_t GeometryOps::BackgroundByte(int32_t ColorNewBackground) const {
  const uint8_t C = uint8_t(ColorNewBackground);
  switch (self().FPixelFormat) {
    // The colour is repeated over all pixels of a byte: C = 1 gives 0xFF and C = 0 gives 0; in 4
    // bits C = 3 gives 0x33.
    case pf1bit: {
      uint8_t G = C;
      for (int i = 0; i < 7; ++i) G = uint8_t((G << 1) | C);
      return G;
    }
    case pf4bit: return uint8_t(C * 16 + C);
    default: return C;
  }
}

void GeometryOps::ShiftStoredRow(uint8_t* Row, int32_t Delta, uint8_t Background) {
  const TDIB& Me = self();
  const size_t Length = Me.FBytesPerLine;
  const int64_t A = Delta < 0 ? -int64_t(Delta) : int64_t(Delta);
  int64_t Bytes = 0;
  int Bits = 0;
  switch (Me.FPixelFormat) {
    // A shift is split into whole bytes and leftover bits: 1-bit Delta 11 is 1 byte and 3 bits,
    // and 4-bit Delta 3 is 1 byte and 4 bits.
    case pf1bit: Bytes = A / 8; Bits = int(A % 8); break;
    case pf4bit: Bytes = A / 2; Bits = 4 * int(A % 2); break;
    case pf8bit: Bytes = A; break;
    case pf16bit: Bytes = 2 * A; break;
    case pf24bit: Bytes = 3 * A; break;
    case pf32bit: Bytes = 4 * A; break;
    default: throw EHalvenmoricException(msgShiftLineBitDepth);
  }
  // The format is checked before the zero test, so an unsupported format raises
  // msgShiftLineBitDepth even when Delta is 0.
  if (Delta == 0) return;
  // Everything shifted out of the stored row.
  if (Bytes >= int64_t(Length)) {
    std::memset(Row, Background, Length);
    return;
  }
  const size_t K = size_t(Bytes);
  // A positive Delta moves content toward the end of the row: whole bytes first, then the leftover
  // bits, carried in from the previous byte.
  if (Delta > 0) {
    if (K > 0) {
      std::memmove(Row + K, Row, Length - K);
      std::memset(Row, Background, K);
    }
    if (Bits > 0)
      for (size_t i = Length; i-- > 0;) {
        const uint8_t Prev = i == 0 ? Background : Row[i - 1];
        Row[i] = uint8_t((Row[i] >> Bits) | (Prev << (8 - Bits)));
      }
  } else {
    if (K > 0) {
      std::memmove(Row, Row + K, Length - K);
      std::memset(Row + Length - K, Background, K);
    }
    // The bits come from the following byte, so this walk runs from the front for the same reason.
    if (Bits > 0)
      for (size_t i = 0; i < Length; ++i) {
        const uint8_t Next = i + 1 == Length ? Background : Row[i + 1];
        Row[i] = uint8_t((Row[i] << Bits) | (Next >> (8 - Bits)));
      }
  }
}

void GeometryOps::ShiftLine(int32_t Y, int32_t Delta, int32_t ColorNewBackground) {
  TDIB& Me = self();
  Me.RequireImage();
  if (Me.FPixelFormat == pf15bit) throw EHalvenmoricException(msgShiftLineBitDepth);
  if (Y < 0 || uint32_t(Y) >= Me.Height()) throw EHalvenmoricException(msgInvalidRow);
  ShiftStoredRow(Me.ScanLine(Y), Delta, BackgroundByte(ColorNewBackground));
}

void GeometryOps::ShiftHorizontal(int32_t Delta, int32_t ColorNewBackground) {
  TDIB& Me = self();
  Me.RequireImage();
  if (Me.FPixelFormat == pf15bit) throw EHalvenmoricException(msgShiftLineBitDepth);
  const uint8_t G = BackgroundByte(ColorNewBackground);
  for (uint32_t y = 0; y < Me.Height(); ++y) ShiftStoredRow(Me.ScanLine(int32_t(y)), Delta, G);
}

void GeometryOps::ShiftVertical(int32_t Delta, int32_t ColorNewBackground) {
  TDIB& Me = self();
  Me.RequireImage();
  if (Delta == 0) return;
  const uint8_t G = BackgroundByte(ColorNewBackground);
  const size_t H = Me.Height(), Stride = Me.FBytesPerLine;
  // M is capped at H, so a shift of the height or more fills every row with the background.
  const size_t M = std::min<size_t>(H, size_t(Delta < 0 ? -int64_t(Delta) : int64_t(Delta)));
  if (Delta < 0) {
    for (size_t j = 0; j + M < H; ++j)
      std::memcpy(Me.ScanLine(int32_t(j)), Me.ScanLine(int32_t(j + M)), Stride);
    for (size_t j = H - M; j < H; ++j) std::memset(Me.ScanLine(int32_t(j)), G, Stride);
  } else {
    // Rows move to index j + M, copied from the highest index down, so each source is read before
    // it is overwritten.
    for (size_t j = H; j-- > M;) std::memcpy(Me.ScanLine(int32_t(j)), Me.ScanLine(int32_t(j - M)), Stride);
    for (size_t j = 0; j < M; ++j) std::memset(Me.ScanLine(int32_t(j)), G, Stride);
  }
}

// ---- Flips -------------------------------------------------------------------------------------

void GeometryOps::FlipVertical() {
  TDIB& Me = self();
  Me.RequireImage();
  const uint32_t H = Me.Height();
  std::vector<uint8_t> Buffer(Me.FBytesPerLine);
  // With an odd height, the middle row is left where it is.
  for (uint32_t i = 0; i < H / 2; ++i) {
    uint8_t* A = Me.ScanLine(int32_t(i));
    uint8_t* B = Me.ScanLine(int32_t(H - 1 - i));
    std::memcpy(Buffer.data(), A, Buffer.size());
    std::memcpy(A, B, Buffer.size());
    std::memcpy(B, Buffer.data(), Buffer.size());
  }
}

void GeometryOps::FlipHorizontal() {
  TDIB& Me = self();
  Me.RequireImage();
  const TPixelFormat Format = Me.FPixelFormat;
  // 15-, 16- and 32-bit images are returned unchanged without an error.
  if (Format != pf1bit && Format != pf4bit && Format != pf8bit && Format != pf24bit) return;
  const size_t U = Me.FUsedBytesPerLine, W = Me.Width();
  int32_t Tail = 0;
  // Tail counts the unused pixel slots at the end of the used bytes: 1-bit W = 10 with U = 2 gives
  // 6. After reversal these slots lead the row, so the left shift at the end brings the pixels
  // back and fills the end with white.
  if (Format == pf1bit) Tail = int32_t(8 * U - W);
  if (Format == pf4bit) Tail = int32_t(2 * U - W);
  const uint8_t White = Tail > 0 ? BackgroundByte(Me.GetWhiteValue()) : 0;
  for (uint32_t y = 0; y < Me.Height(); ++y) {
    uint8_t* Row = Me.ScanLine(int32_t(y));
    if (Format == pf24bit) {
      for (size_t j = 0, k = W - 1; j < k; ++j, --k)
        for (int c = 0; c < 3; ++c) std::swap(Row[3 * j + c], Row[3 * k + c]);
      continue;
    }
    auto Mirror = [Format](uint8_t V) -> uint8_t {
      if (Format == pf1bit) return BitReverse[V];
      if (Format == pf4bit) return uint8_t((V << 4) | (V >> 4));
      return V;
    };
    // For odd U the middle byte is reached once, with A and B the same byte, so it is mirrored in
    // place.
    for (size_t j = 0; j < (U + 1) / 2; ++j) {
      const uint8_t A = Row[j], B = Row[U - 1 - j];
      Row[j] = Mirror(B);
      Row[U - 1 - j] = Mirror(A);
    }
    if (Tail > 0) ShiftStoredRow(Row, -Tail, White);
  }
}

// ---- Rotations by right angles -----------------------------------------------------------------

// Quarters clockwise quarter turns (1, 2 or 3), through a temporary of the same format so raw
// values keep their meaning under this image's own palette.
void GeometryOps::RotateQuarters(int Quarters) {
  TDIB& Me = self();
  Me.RequireImage();
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  // Quarter and three-quarter turns swap width and height, and the resolutions with them.
  const bool Swap = Quarters != 2;
  TDIB Temp;
  Temp.New(Swap ? H : W, Swap ? W : H, Me.PixelFormat(), Swap ? Me.YResolution() : Me.XResolution(),
           Swap ? Me.XResolution() : Me.YResolution());
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t V = Me.GetPixelValue(x, y);
      switch (Quarters) {
        // With W = 4 and H = 2, pixel (0, 0) goes to (1, 0) and pixel (3, 1) goes to (0, 3) in the
        // 2 x 4 temporary.
        case 1: Temp.SetPixelValue(H - 1 - y, x, V); break;
        case 2: Temp.SetPixelValue(W - 1 - x, H - 1 - y, V); break;
        default: Temp.SetPixelValue(y, W - 1 - x, V); break;
      }
    }
  if (Swap) {
    // The fill byte 0 never shows, because CopyPixelArea then writes every row; for a square image
    // Resize returns at once and the row layout stays as it is.
    Resize(H, W, 0);
    Me.SetXResolution(Temp.XResolution());
    Me.SetYResolution(Temp.YResolution());
  }
  CopyPixelArea(Temp);
}

void GeometryOps::Rotate90() { RotateQuarters(1); }
void GeometryOps::Rotate180() { RotateQuarters(2); }
void GeometryOps::Rotate270() { RotateQuarters(3); }
