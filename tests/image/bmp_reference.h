// The BMP writer and reader as they were before they wrote and read in large pieces: the
// reference the fast forms must match byte for byte (file bytes, loaded block, stream position,
// error message).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/messages.h"
#include "platform/global_memory.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace bmp_reference {

// The file image: file header, information header as held, palette, rows bottom first.
inline std::vector<uint8_t> FileBytes(const TDIB& D) {
  std::vector<uint8_t> Out;
  auto Put = [&](const void* P, size_t N) {
    Out.insert(Out.end(), static_cast<const uint8_t*>(P), static_cast<const uint8_t*>(P) + N);
  };
  const BITMAPINFOHEADER* H = D.Header();
  // An image-less TDIB has no header and is refused with msgNoImage.
  if (H == nullptr) throw EHalvenmoricException(msgNoImage);
  const uint32_t PaletteBytes = uint32_t(D.Colors()) * 4;
  BITMAPFILEHEADER FH{};
  FH.bfType = BMP_SIGNATURE;
  // The offset counts the 14-byte file header, the information header at its held size and the
  // palette, so a larger biSize moves the rows back by the difference.
  FH.bfOffBits = 14 + H->biSize + PaletteBytes;
  FH.bfSize = FH.bfOffBits + D.BytesPerLine() * D.Height();
  Put(&FH, sizeof(FH));
  Put(H, H->biSize);
  Put(D.Palette(), PaletteBytes);
  // Counts y down from Height - 1 to 0; testing y-- > 0 stops before the unsigned counter would
  // wrap.
  for (uint32_t y = D.Height(); y-- > 0;) Put(D.ScanLine(int32_t(y)), D.BytesPerLine());
  return Out;
}

// Grows Data toward Total in reads of at most 1 MiB, so a huge claimed size allocates only as far
// as the stream delivers. A short read trims Data to what arrived and stops; Data already at or
// past Total is left alone.
inline void ReadUpTo(rtl::TStream& Stream, std::vector<uint8_t>& Data, int64_t Total) {
  constexpr int64_t Step = 1 << 20;
  while (int64_t(Data.size()) < Total) {
    const int64_t Want = std::min(Step, Total - int64_t(Data.size()));
    const size_t Old = Data.size();
    Data.resize(Old + size_t(Want));
    const int64_t Got = Stream.Read(Data.data() + Old, Want);
    // A negative count from Read is taken as nothing read.
    Data.resize(Old + size_t(std::max<int64_t>(Got, 0)));
    if (Got < Want) return;
  }
}

// What a load leaves: the image block (header cut to 40 bytes, full palette, rows) or the
// message of the refusal.
struct TLoad {
  std::vector<uint8_t> Block;
  std::string Error;
};

inline TLoad Load(rtl::TStream& InputStream) {
  TLoad R;
  try {
    BITMAPFILEHEADER FH;
    if (InputStream.Read(&FH, sizeof(FH)) != int64_t(sizeof(FH)) || FH.bfType != BMP_SIGNATURE)
      throw EHalvenmoricException(msgInvalidBitmapFile);
    std::vector<uint8_t> Data;
    // Only biSize is read first, so the header size is checked before the rest of the header is
    // read.
    ReadUpTo(InputStream, Data, 4);
    if (Data.size() < 4) throw EHalvenmoricException(msgInvalidBitmapFile);
    uint32_t HeaderSize;
    std::memcpy(&HeaderSize, Data.data(), 4);
    // A header shorter than 40 bytes is refused before anything else is read.
    if (HeaderSize < 40) throw EHalvenmoricException(msgInvalidHeaderSize);
    ReadUpTo(InputStream, Data, HeaderSize);
    if (Data.size() < HeaderSize) throw EHalvenmoricException(msgInvalidBitmapFile);
    BITMAPINFOHEADER H;
    std::memcpy(&H, Data.data(), sizeof(H));
    const TDibLayout Full = DibLayout(H, FH.bfOffBits);
    CheckImagePixels(H.biWidth, H.biHeight);
    TDibLayout L = Full;
    int64_t Entries = Full.Colors;
    const int64_t Used = H.biClrUsed;
    const int64_t ShortEnd = int64_t(H.biSize) + 4 * Used;
    // The short layout is taken only when the palette has entries, biClrUsed lies between 1 and
    // Colors - 1, and the rows start at or past the used entries but below Full.PaletteEnd. Then
    // only Used entries are copied, for example 8-bit with 16 used: ShortEnd is 40 + 64 = 104, and
    // bfOffBits 118 gives 104, so the short layout holds.
    if (!(Full.Colors == 0 || Used <= 0 || Used >= Full.Colors || int64_t(FH.bfOffBits) - 14 < ShortEnd ||
          int64_t(FH.bfOffBits) - 14 >= Full.PaletteEnd)) {
      L.BitsStart = int64_t(FH.bfOffBits) - 14;
      L.End = L.BitsStart + L.BytesPerLine * int64_t(H.biHeight);
      Entries = Used;
    }
    // The block size is refused before any rows are read.
    if (L.End > int64_t(platform::GlobalMaxBlockSize)) throw EHalvenmoricException(msgInvalidBitmapFile);
    // Reading first as far as bfSize claims means a bfSize past the rows takes trailing bytes from
    // the stream, which the bytes-taken checks compare.
    ReadUpTo(InputStream, Data, FH.bfSize > 14 ? int64_t(FH.bfSize) - 14 : 0);
    ReadUpTo(InputStream, Data, L.End);
    if (int64_t(Data.size()) < L.End) throw EHalvenmoricException(msgInvalidBitmapFile);
    const size_t Rows = size_t(L.BytesPerLine) * size_t(H.biHeight);
    // The block starts zero-filled, so palette entries the file lacks stay 0.
    R.Block.assign(40 + size_t(L.Colors) * 4 + Rows, 0);
    // biSize becomes 40 since only 40 header bytes are kept.
    H.biSize = 40;
    std::memcpy(R.Block.data(), &H, sizeof(H));
    // The entries are taken from just after the header at its full held size.
    std::memcpy(R.Block.data() + 40, Data.data() + HeaderSize, size_t(Entries) * 4);
    std::memcpy(R.Block.data() + 40 + size_t(L.Colors) * 4, Data.data() + L.BitsStart, Rows);
  } catch (const rtl::Exception& E) {
    // Any rtl::Exception, stream errors included, becomes the message of the refusal.
    R.Error = E.Message();
  }
  return R;
}

}  // namespace bmp_reference
