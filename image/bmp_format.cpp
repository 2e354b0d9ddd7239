#include <algorithm>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/messages.h"
#include "platform/file_lock_report.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// Grows Data to Total bytes with what the stream gives, in steps, so that a size field that
// lies never makes us allocate more than the stream holds.
void ReadUpTo(rtl::TStream& Stream, std::vector<uint8_t>& Data, int64_t Total) {
  constexpr int64_t Step = 1 << 20;
  while (int64_t(Data.size()) < Total) {
    const int64_t Want = std::min(Step, Total - int64_t(Data.size()));
    const size_t Old = Data.size();
    Data.resize(Old + size_t(Want));
    const int64_t Got = Stream.Read(Data.data() + Old, Want);
    Data.resize(Old + size_t(std::max<int64_t>(Got, 0)));
    if (Got < Want) return;
  }
}

// Compares the first bytes at the stream's position with Signature; the position is kept.
bool StartsWith(rtl::TStream& Stream, const uint8_t* Signature, size_t Compare, size_t ReadCount) {
  const int64_t Position = Stream.Position();
  std::vector<uint8_t> Head(ReadCount);
  const int64_t Got = Stream.Read(Head.data(), int64_t(ReadCount));
  Stream.SetPosition(Position);
  return Got == int64_t(ReadCount) && std::memcmp(Head.data(), Signature, Compare) == 0;
}

// Bytes from the stream's position to its end, or -1 for a stream that cannot seek (a pipe).
int64_t BytesLeft(rtl::TStream& Stream) {
  try {
    const int64_t Position = Stream.Position();
    return std::max<int64_t>(Stream.Size() - Position, 0);
  } catch (const rtl::EStreamError&) {
    return -1;
  }
}

// Passes on runs of pieces that lie one after the other in memory as one piece: a held image's
// header, palette and rows go to a file in a single write instead of one a row.
template <class Sink>
class TJoinedPieces {
public:
  explicit TJoinedPieces(Sink& Put) : FPut(Put) {}
  void operator()(const void* P, size_t N) {
    const auto* B = static_cast<const uint8_t*>(P);
    if (FCount > 0 && B == FStart + FCount) {
      FCount += N;
      return;
    }
    Flush();
    FStart = B;
    FCount = N;
  }
  void Flush() {
    if (FCount > 0) FPut(FStart, FCount);
    FCount = 0;
  }

private:
  Sink& FPut;
  const uint8_t* FStart = nullptr;
  size_t FCount = 0;
};

// The BMP file image in the order it is written: file header, information header as held,
// palette, rows bottom first (through the row table, so any layout writes the normal one).
template <class Sink>
void WriteBmp(const TDIB& D, Sink&& Put) {
  const BITMAPINFOHEADER* H = D.Header();
  if (H == nullptr) throw EHalvenmoricException(msgNoImage);
  const uint32_t PaletteBytes = uint32_t(D.Colors()) * 4;
  BITMAPFILEHEADER FH{};
  FH.bfType = BMP_SIGNATURE;
  FH.bfOffBits = 14 + H->biSize + PaletteBytes;
  FH.bfSize = FH.bfOffBits + D.BytesPerLine() * D.Height();
  Put(&FH, sizeof(FH));
  Put(H, H->biSize);
  Put(D.Palette(), PaletteBytes);
  for (uint32_t y = D.Height(); y-- > 0;) Put(D.ScanLine(int32_t(y)), D.BytesPerLine());
}

// Files may carry only the biClrUsed palette entries they use, with the rows right after them
// (as bfOffBits says); otherwise the palette is the full one and the layout the block's own.
struct TShortPalette {
  TDibLayout Layout;
  int64_t Entries;
};

TShortPalette ShortPalette(const BITMAPINFOHEADER& H, uint32_t BitsOffset, const TDibLayout& Full) {
  const int64_t Used = H.biClrUsed;
  const int64_t ShortEnd = int64_t(H.biSize) + 4 * Used;  // from the information header on
  if (Full.Colors == 0 || Used <= 0 || Used >= Full.Colors || int64_t(BitsOffset) - 14 < ShortEnd ||
      int64_t(BitsOffset) - 14 >= Full.PaletteEnd)
    return {Full, Full.Colors};
  TDibLayout L = Full;
  L.BitsStart = int64_t(BitsOffset) - 14;
  L.End = RowsEnd(L.BitsStart, L.BytesPerLine, H.biHeight);
  return {L, Used};
}

}  // namespace

void FileOps::LoadBMPFromStream(rtl::TStream& InputStream) {
  TDIB& D = self();
  D.Deallocate();
  BITMAPFILEHEADER FH;
  if (InputStream.Read(&FH, sizeof(FH)) != int64_t(sizeof(FH)) || FH.bfType != BMP_SIGNATURE)
    throw EHalvenmoricException(msgInvalidBitmapFile);

  // The header decides how much is needed, and a stream that ends before that is a damaged
  // file; the pixel limit is checked before the rows are read.
  std::vector<uint8_t> Data;
  ReadUpTo(InputStream, Data, 4);
  if (Data.size() < 4) throw EHalvenmoricException(msgInvalidBitmapFile);
  uint32_t HeaderSize;
  std::memcpy(&HeaderSize, Data.data(), 4);
  if (HeaderSize < 40) throw EHalvenmoricException(msgInvalidHeaderSize);
  ReadUpTo(InputStream, Data, HeaderSize);
  if (Data.size() < HeaderSize) throw EHalvenmoricException(msgInvalidBitmapFile);
  BITMAPINFOHEADER H;
  std::memcpy(&H, Data.data(), sizeof(H));
  const TDibLayout Full = DibLayout(H, FH.bfOffBits);
  CheckImagePixels(H.biWidth, H.biHeight);
  const TShortPalette Short = ShortPalette(H, FH.bfOffBits, Full);
  const TDibLayout& L = Short.Layout;
  if (L.End > int64_t(platform::GlobalMaxBlockSize)) throw EHalvenmoricException(msgInvalidBitmapFile);
  const size_t PaletteBytes = size_t(Short.Entries) * 4;
  const size_t RowBytes = size_t(L.BytesPerLine) * size_t(H.biHeight);
  // The block gets the normal layout: a 40-byte header, the full palette (a short one leaves
  // the entries it lacks black), the rows.
  auto NewBlock = [&](const uint8_t* Palette) {
    D.New(H.biWidth, H.biHeight, L.Format, 0, 0);
    H.biSize = 40;
    std::memcpy(D.FPointer, &H, sizeof(H));
    std::memset(D.FPointer + 40, 0, size_t(L.Colors) * 4);
    std::memcpy(D.FPointer + 40, Palette, PaletteBytes);
    return D.FPointer + 40 + size_t(L.Colors) * 4;
  };
  // A stream that knows its length and holds the palette before the rows: the rows go straight
  // into a block of the right size, which is made only once the stream is known to hold them.
  const int64_t Left = BytesLeft(InputStream);
  if (Left >= 0 && int64_t(HeaderSize + PaletteBytes) <= L.BitsStart) {
    const int64_t Needed = L.End - HeaderSize;
    if (Left < Needed) {
      InputStream.Seek(0, rtl::soEnd);
      throw EHalvenmoricException(msgInvalidBitmapFile);
    }
    Data.resize(size_t(L.BitsStart));
    if (InputStream.Read(Data.data() + HeaderSize, L.BitsStart - HeaderSize) != L.BitsStart - HeaderSize)
      throw EHalvenmoricException(msgInvalidBitmapFile);
    uint8_t* Rows = NewBlock(Data.data() + HeaderSize);
    if (InputStream.Read(Rows, int64_t(RowBytes)) != int64_t(RowBytes)) {
      D.Deallocate();
      throw EHalvenmoricException(msgInvalidBitmapFile);
    }
    // The stream is left where the file size says the file ends, as far as it goes.
    const int64_t Promised = FH.bfSize > 14 ? int64_t(FH.bfSize) - 14 : 0;
    if (Promised > L.End) InputStream.Seek(std::min(Promised - L.End, Left - Needed), rtl::soCurrent);
    D.Reparse();
    return;
  }
  // The first read takes what the file size promises, then what the header demands.
  ReadUpTo(InputStream, Data, FH.bfSize > 14 ? int64_t(FH.bfSize) - 14 : 0);
  ReadUpTo(InputStream, Data, L.End);
  if (int64_t(Data.size()) < L.End) throw EHalvenmoricException(msgInvalidBitmapFile);
  std::memcpy(NewBlock(Data.data() + HeaderSize), Data.data() + L.BitsStart, RowBytes);
  D.Reparse();
}

int32_t FileOps::LoadFromStream(rtl::TStream& InputStream, int32_t, int32_t, rtl::TStringList*, bool, int32_t*,
                                std::string*) {
  if (!IsBMPStream(InputStream)) throw EHalvenmoricException(msgInvalidFileFormat);
  LoadBMPFromStream(InputStream);
  return 2;
}

int32_t FileOps::LoadFromFile(const std::string& FileName, int32_t Page, int32_t RenderingResolution,
                              rtl::TStringList* PDFInfo, bool AutoColorReduction, int32_t* RowsPerStrip,
                              std::string* Author) {
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  return LoadFromStream(*Stream, Page, RenderingResolution, PDFInfo, AutoColorReduction, RowsPerStrip, Author);
}

int32_t FileOps::SaveBMPToBuffer(void* OutputBuffer) const {
  int64_t Size = 0;
  WriteBmp(self(), [&](const void*, size_t N) { Size += int64_t(N); });
  const int32_t Result = chk::narrow<int32_t>(Size);  // before a byte is written
  if (auto* Out = static_cast<uint8_t*>(OutputBuffer)) {
    size_t At = 0;
    WriteBmp(self(), [&](const void* P, size_t N) {
      std::memcpy(Out + At, P, N);
      At += N;
    });
  }
  return Result;
}

void FileOps::SaveBMPToStream(rtl::TStream& OutputStream) const {
  auto Write = [&](const void* P, size_t N) { OutputStream.WriteBuffer(P, int64_t(N)); };
  TJoinedPieces<decltype(Write)> Joined(Write);
  WriteBmp(self(), Joined);
  Joined.Flush();
}

void FileOps::SaveBMPToFile(const std::string& FileName) const {
  self().RequireImage();  // a refused image leaves an existing file as it was
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmCreate, 0);
  SaveBMPToStream(*Stream);
}

bool FileOps::IsBMPStream(rtl::TStream& Stream) {
  static const uint8_t Signature[] = {'B', 'M'};
  return StartsWith(Stream, Signature, 2, 14);
}

bool FileOps::IsPNGStream(rtl::TStream& Stream) {
  static const uint8_t Signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return StartsWith(Stream, Signature, 8, 8);
}

bool FileOps::IsGIFStream(rtl::TStream& Stream) {
  static const uint8_t Signature[] = {'G', 'I', 'F'};
  return StartsWith(Stream, Signature, 3, 3);
}

bool FileOps::IsJPEGStream(rtl::TStream& Stream) {
  static const uint8_t Signature[] = {0xFF, 0xD8};
  return StartsWith(Stream, Signature, 2, 2);
}

int32_t FileOps::CountPagesFromStream(rtl::TStream& InputStream, bool) {
  if (IsBMPStream(InputStream) || IsJPEGStream(InputStream) || IsGIFStream(InputStream) ||
      IsPNGStream(InputStream))
    return 1;
  throw EHalvenmoricException(msgInvalidGraphicFileType);
}

int32_t FileOps::CountPagesFromFile(const std::string& FileName, bool OnlyImagesInPDF) {
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite, 0);
  return CountPagesFromStream(*Stream, OnlyImagesInPDF);
}

void FileOps::SaveToFile(const std::string& FileName, const std::string& DefaultExt, TTiffCompression) const {
  std::string Ext = DefaultExt;
  if (Ext.empty()) {
    const size_t Dot = FileName.rfind('.');
    const size_t Slash = FileName.rfind('/');
    if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash)) Ext = FileName.substr(Dot);
  }
  if (rtl::SameText(Ext, ".bmp")) SaveBMPToFile(FileName);
  else if (rtl::SameText(Ext, ".png")) SavePNGToFile(FileName);
  else if (rtl::SameText(Ext, ".gif")) SaveGIFToFile(FileName);
  else if (rtl::SameText(Ext, ".jpg") || rtl::SameText(Ext, ".jpeg")) SaveJPEGToFile(FileName, false, 80);
  else throw EHalvenmoricException(Ext + msgUnknownExtension);
}
