/*
 * Reads the first picture of a GIF and writes an image as a single-frame GIF through giflib, which
 * reaches rtl streams by the read and write callbacks with the stream as its user data. Decoder,
 * encoder and colour map handles are held by small owners whose destructors free them, so a raise
 * in the middle of giflib calls still releases the library's state. Loading decodes into a
 * separate image that replaces this one only after the whole picture is read. Saving first builds
 * the index buffer and the power-of-two colour map, then writes screen, picture and rows, and
 * closes the encoder with its error checked.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <gif_lib.h>

#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "platform/file_lock_report.h"
#include "rtl/exceptions.h"

namespace {

// Turns a giflib error code into rtl::Exception with the library's text, or a generic text when
// giflib has none for the code.
[[noreturn]] void RaiseGif(int Code) {
  const char* Text = GifErrorString(Code);
  throw rtl::Exception(Text != nullptr ? Text : "GIF error");
}

// Exceptions are kept out of giflib's C frames: a failing read reports 0 bytes, which giflib takes
// as a short read and so as an error.
int ReadData(GifFileType* Gif, GifByteType* Buffer, int Length) {
  try {
    return int(static_cast<rtl::TStream*>(Gif->UserData)->Read(Buffer, Length));
  } catch (...) {
    return 0;
  }
}

int WriteData(GifFileType* Gif, const GifByteType* Buffer, int Length) {
  try {
    return int(static_cast<rtl::TStream*>(Gif->UserData)->Write(Buffer, Length));
  } catch (...) {
    return 0;
  }
}

struct TDecoder {
  GifFileType* Gif;
  ~TDecoder() {
    int Error;
    DGifCloseFile(Gif, &Error);
  }
  void Check(int Result) const {
    if (Result == GIF_ERROR) RaiseGif(Gif->Error);
  }
};

struct TEncoder {
  GifFileType* Gif;
  ~TEncoder() {
    int Error;
    if (Gif != nullptr) EGifCloseFile(Gif, &Error);
  }
  void Check(int Result) const {
    if (Result == GIF_ERROR) RaiseGif(Gif->Error);
  }
  // The handle is cleared before closing so the destructor cannot close it a second time, and the
  // close's own error is raised; the destructor alone serves the unwinding path, where errors are
  // dropped.
  void Close() {
    int Error = 0;
    GifFileType* G = Gif;
    Gif = nullptr;
    if (EGifCloseFile(G, &Error) == GIF_ERROR) RaiseGif(Error);
  }
};

struct TMap {
  ColorMapObject* Map;
  ~TMap() { GifFreeMapObject(Map); }
};

// Smallest bit count, at least 1, whose power of two holds Count: 2 colours give 1, 5 give 3, 256
// give 8.
int BitsFor(int Count) {
  int Bits = 1;
  while ((1 << Bits) < Count) ++Bits;
  return Bits;
}

void ReadFirstPicture(TDIB& D, TDecoder& Dec) {
  GifFileType* G = Dec.Gif;
  for (;;) {
    GifRecordType Record;
    // Extension blocks are read through to their end and skipped; a stream that ends before any
    // picture is refused.
    Dec.Check(DGifGetRecordType(G, &Record));
    if (Record == TERMINATE_RECORD_TYPE) throw EHalvenmoricException(msgGifNoImage);
    if (Record == EXTENSION_RECORD_TYPE) {
      int Code;
      GifByteType* Block = nullptr;
      Dec.Check(DGifGetExtension(G, &Code, &Block));
      while (Block != nullptr) Dec.Check(DGifGetExtensionNext(G, &Block));
      continue;
    }
    if (Record != IMAGE_DESC_RECORD_TYPE) continue;
    Dec.Check(DGifGetImageDesc(G));
    const ColorMapObject* Map = G->Image.ColorMap != nullptr ? G->Image.ColorMap : G->SColorMap;
    const int Bits = Map != nullptr ? Map->BitsPerPixel : 8;
    // Map bit depth picks the format: 1 bit gives pf1bit, 2 to 4 give pf4bit, more bits or no map
    // give pf8bit.
    const TPixelFormat Format = Bits <= 1 ? pf1bit : Bits <= 4 ? pf4bit : pf8bit;
    CheckImagePixels(G->SWidth, G->SHeight);
    // The picture's own size is checked too, since the line buffer is sized from its width.
    if (G->Image.Width > 0 && G->Image.Height > 0) CheckImagePixels(G->Image.Width, G->Image.Height);
    D.New(G->SWidth, G->SHeight, Format, 72, 72);
    // Indices are masked to the palette size, so a larger value wraps onto an existing entry.
    const int32_t Mask = D.Colors() - 1;
    if (Map != nullptr) {
      for (int i = 0; i < std::min(Map->ColorCount, D.Colors()); ++i)
        D.SetPaletteEntry(i, tagRGBQUAD{Map->Colors[i].Blue, Map->Colors[i].Green, Map->Colors[i].Red, 0});
      // The background index repeated over every pixel of a byte.
      const int Index = G->SBackGroundColor & Mask;
      // Index 1 in pf1bit gives 0xFF, index 5 in pf4bit gives 0x55.
      D.FillAll(uint8_t(Format == pf1bit ? -Index : Format == pf4bit ? Index * 17 : Index));
    }
    // The picture may lie anywhere on the screen; what falls outside is dropped.
    const GifImageDesc& Desc = G->Image;
    std::vector<GifPixelType> Line(size_t(std::max(Desc.Width, 0)) + 1);
    auto PutLine = [&](int Row) {
      // Each row is decoded before it is clipped, so rows off the screen still advance the
      // decoder.
      Dec.Check(DGifGetLine(G, Line.data(), Desc.Width));
      const int64_t Y = int64_t(Desc.Top) + Row;
      if (Y < 0 || Y >= int64_t(D.Height())) return;
      for (int x = 0; x < Desc.Width; ++x) {
        const int64_t X = int64_t(Desc.Left) + x;
        if (X >= 0 && X < int64_t(D.Width())) D.SetPixelValue(int32_t(X), int32_t(Y), Line[size_t(x)] & Mask);
      }
    };
    if (Desc.Interlace) {
      // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
      // from 2, then every 2nd from 1.
      static const int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
      for (int Pass = 0; Pass < 4; ++Pass)
        for (int Row = Start[Pass]; Row < Desc.Height; Row += Step[Pass]) PutLine(Row);
    } else {
      for (int Row = 0; Row < Desc.Height; ++Row) PutLine(Row);
    }
    return;
  }
}

void CheckGIFWritable(const TDIB& D) {
  if (D.Empty()) throw EHalvenmoricException(msgNoImage);
  // GIF stores width and height in 16-bit fields.
  if (D.Width() > 65535 || D.Height() > 65535) throw EHalvenmoricException(msgGifTooLarge);
}

}  // namespace

void FileOps::LoadGIFFromStream(rtl::TStream& InputStream) {
  int Error = 0;
  GifFileType* Gif = DGifOpen(&InputStream, ReadData, &Error);
  if (Gif == nullptr) RaiseGif(Error);
  TDecoder Dec{Gif};
  TDIB Picture;  // handed over only when it is read whole
  ReadFirstPicture(Picture, Dec);
  TakeOverImage(self(), Picture);
}

void FileOps::SaveGIFToStream(rtl::TStream& OutputStream) const {
  const TDIB& D = self();
  CheckGIFWritable(D);
  const uint32_t W = D.Width(), H = D.Height();
  std::vector<GifPixelType> Pixels(size_t(W) * H);
  std::vector<GifColorType> Colours;
  // Indexed images write their palette and raw indices unchanged.
  if (D.Colors() > 0) {
    for (int32_t i = 0; i < D.Colors(); ++i) {
      const tagRGBQUAD Q = D.GetPaletteEntry(i);
      Colours.push_back(GifColorType{Q.rgbRed, Q.rgbGreen, Q.rgbBlue});
    }
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) Pixels[size_t(y) * W + x] = GifPixelType(D.GetPixelValue(int32_t(x), int32_t(y)));
  } else {
    // Up to 256 colours are kept exactly; more are reduced by median cut.
    std::map<uint32_t, GifPixelType> Index;
    bool Exact = true;
    std::vector<GifByteType> R(Pixels.size()), G(Pixels.size()), B(Pixels.size());
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const tagRGBQUAD Q = PixelColour(D, int32_t(x), int32_t(y));
        const size_t i = size_t(y) * W + x;
        R[i] = Q.rgbRed, G[i] = Q.rgbGreen, B[i] = Q.rgbBlue;
        if (!Exact) continue;
        const uint32_t Key = (uint32_t(Q.rgbRed) << 16) | (uint32_t(Q.rgbGreen) << 8) | Q.rgbBlue;
        // A new colour takes the next index; the 257th ends exact indexing, after which only the
        // channel planes are filled for the quantizer.
        const auto [It, Added] = Index.emplace(Key, GifPixelType(Index.size()));
        if (Added && Index.size() > 256) Exact = false;
        else if (Added) Colours.push_back(GifColorType{Q.rgbRed, Q.rgbGreen, Q.rgbBlue});
        Pixels[i] = It->second;
      }
    if (!Exact) {
      Colours.assign(256, GifColorType{0, 0, 0});
      int Count = 256;
      // Median cut rewrites both the indices and the 256-entry colour table.
      if (GifQuantizeBuffer(W, H, &Count, R.data(), G.data(), B.data(), Pixels.data(), Colours.data()) == GIF_ERROR)
        RaiseGif(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
  }
  const int Bits = BitsFor(int(Colours.size()));
  // The table is padded with black to 2^Bits entries, so 5 colours become 8.
  Colours.resize(size_t(1) << Bits, GifColorType{0, 0, 0});
  TMap Map{GifMakeMapObject(int(Colours.size()), Colours.data())};
  if (Map.Map == nullptr) throw rtl::EOutOfMemory();

  int Error = 0;
  GifFileType* Gif = EGifOpen(&OutputStream, WriteData, &Error);
  if (Gif == nullptr) RaiseGif(Error);
  TEncoder Enc{Gif};
  Enc.Check(EGifPutScreenDesc(Gif, int(W), int(H), Bits, 0, Map.Map));
  Enc.Check(EGifPutImageDesc(Gif, 0, 0, int(W), int(H), false, nullptr));
  for (uint32_t y = 0; y < H; ++y) Enc.Check(EGifPutLine(Gif, Pixels.data() + size_t(y) * W, int(W)));
  Enc.Close();
}

void FileOps::SaveGIFToFile(const std::string& FileName) const {
  CheckGIFWritable(self());  // a refused image leaves an existing file as it was
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmCreate, 0);
  SaveGIFToStream(*Stream);
}
