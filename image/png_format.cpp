#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "image/codec_guard.h"
#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "platform/file_lock_report.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// The codec's errors end the call by a jump back to the routine, which raises them with the
// codec's text.
struct TPngContext {
  rtl::TStream* Stream;
  char Message[256];
};

void OnError(png_structp Png, png_const_charp Message) {
  auto* C = static_cast<TPngContext*>(png_get_error_ptr(Png));
  std::snprintf(C->Message, sizeof(C->Message), "%s", Message);
  png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Bytes left in the stream, or -1 when its size is unknown.
int64_t BytesLeft(rtl::TStream& Stream) {
  try {
    const int64_t Left = Stream.Size() - Stream.Position();
    return Left >= 0 ? Left : -1;
  } catch (...) {  // a stream of unknown size is read as it comes
    return -1;
  }
}

void ReadData(png_structp Png, png_bytep Data, size_t Length) {
  auto* C = static_cast<TPngContext*>(png_get_io_ptr(Png));
  int64_t Got = 0;
  try {
    Got = C->Stream->Read(Data, int64_t(Length));
  } catch (...) {
  }
  if (Got != int64_t(Length)) png_error(Png, "Read Error");
  // The codec allocates some chunks whole before reading them, so a length that the rest of the
  // file cannot hold (its data and checksum) is refused while it is still a number.
  if ((png_get_io_state(Png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && Length == 8) {
    const int64_t Declared = (int64_t(Data[0]) << 24) | (Data[1] << 16) | (Data[2] << 8) | Data[3];
    const int64_t Left = BytesLeft(*C->Stream);
    if (Left >= 0 && Declared + 4 > Left) png_error(Png, msgPngTooShort);
  }
}

void WriteData(png_structp Png, png_bytep Data, size_t Length) {
  auto* C = static_cast<TPngContext*>(png_get_io_ptr(Png));
  bool Done = false;
  try {
    Done = C->Stream->Write(Data, int64_t(Length)) == int64_t(Length);
  } catch (...) {
  }
  if (!Done) png_error(Png, "Write Error");
}

struct TReadGuard {
  png_structp Png;
  png_infop Info;
  ~TReadGuard() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

struct TWriteGuard {
  png_structp Png;
  png_infop Info;
  ~TWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

// Over white: Round(c x a / 255 + 255 - a); the exact quotient never ends in a half.
uint8_t OverWhite(uint8_t C, uint8_t A) {
  const int N = C * A + 255 * (255 - A);
  return uint8_t(N / 255 + (N % 255 >= 128 ? 1 : 0));
}

// One row as RGB for the codec.
void RowToRGB(const TDIB& D, int32_t Y, uint8_t* Out) {
  for (uint32_t x = 0; x < D.Width(); ++x, Out += 3) {
    const tagRGBQUAD C = PixelColour(D, int32_t(x), Y);
    Out[0] = C.rgbRed;
    Out[1] = C.rgbGreen;
    Out[2] = C.rgbBlue;
  }
}

// Deflate packs at most 1032 bytes into one, so a file too short to hold its rows is refused
// before its image is allocated (a few bytes can declare hundreds of megabytes).
void RequireEnoughData(rtl::TStream& Stream, size_t RowBytes, uint32_t Height) {
  const int64_t Left = BytesLeft(Stream);
  if (Left < 0) return;
  const long double Rows = static_cast<long double>(RowBytes) * Height;
  if (Rows > 1032.0L * static_cast<long double>(Left) + 65536) throw rtl::Exception(msgPngTooShort);
}

// The colour type and bit depth an image is written with.
struct TPngKind {
  int Type, Depth;
};
TPngKind PngKindOf(TPixelFormat Format) {
  if (Format == pf1bit) return {PNG_COLOR_TYPE_GRAY, 1};
  if (Format == pf4bit || Format == pf8bit) return {PNG_COLOR_TYPE_PALETTE, Format == pf4bit ? 4 : 8};
  return {PNG_COLOR_TYPE_RGB, 8};
}

void SetHeader(png_structp Png, png_infop Info, const TDIB& D) {
  const TPngKind Kind = PngKindOf(D.PixelFormat());
  png_set_IHDR(Png, Info, D.Width(), D.Height(), Kind.Depth, Kind.Type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
}

// The codec's own checks of the header (its size limits among them) on a writer that writes
// nothing, so that a file is created only for an image it takes.
void CheckPNGWritable(const TDIB& D) {
  if (D.Empty()) throw EHalvenmoricException(msgNoImage);
  TPngContext Context{nullptr, {}};
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Context, OnError, OnWarning);
  if (Png == nullptr) throw rtl::EOutOfMemory();
  TWriteGuard Guard{Png, png_create_info_struct(Png)};
  if (Guard.Info == nullptr) throw rtl::EOutOfMemory();
  if (!RunGuarded(png_jmpbuf(Png), [&] { SetHeader(Png, Guard.Info, D); })) throw rtl::Exception(Context.Message);
}

}  // namespace

void FileOps::LoadPNGFromStream(rtl::TStream& InputStream) {
  TDIB D;  // the picture, handed over only when it is read whole
  TPngContext Context{&InputStream, {}};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Context, OnError, OnWarning);
  if (Png == nullptr) throw rtl::EOutOfMemory();
  TReadGuard Guard{Png, png_create_info_struct(Png)};
  if (Guard.Info == nullptr) throw rtl::EOutOfMemory();
  auto Check = [&](bool Done) {
    if (!Done) throw rtl::Exception(Context.Message);
  };
  Check(RunGuarded(png_jmpbuf(Png), [&] {
    png_set_read_fn(Png, &Context, ReadData);
    // Text is never used: skipped unread, a compressed text cannot expand either.
    static constexpr png_byte TextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(Png, PNG_HANDLE_CHUNK_NEVER, TextChunks, 3);
    png_read_info(Png, Guard.Info);
  }));
  const uint32_t W = png_get_image_width(Png, Guard.Info), H = png_get_image_height(Png, Guard.Info);
  CheckImagePixels(W, H);
  RequireEnoughData(InputStream, png_get_rowbytes(Png, Guard.Info), H);
  const int Depth = png_get_bit_depth(Png, Guard.Info), Type = png_get_color_type(Png, Guard.Info);

  int32_t XRes = 0, YRes = 0;
  png_uint_32 XPels = 0, YPels = 0;
  int Unit = 0;
  if (png_get_pHYs(Png, Guard.Info, &XPels, &YPels, &Unit) != 0) {
    const bool Metre = Unit == PNG_RESOLUTION_METER;
    XRes = Metre ? rtl::PelsPerMeterToDpi(int32_t(XPels)) : int32_t(XPels);
    YRes = Metre ? rtl::PelsPerMeterToDpi(int32_t(YPels)) : int32_t(YPels);
  }
  TPixelFormat Format;
  switch (Depth) {
    case 1: Format = pf1bit; break;
    case 4: Format = pf4bit; break;
    case 8: Format = (Type & PNG_COLOR_MASK_COLOR) && Type != PNG_COLOR_TYPE_PALETTE ? pf24bit : pf8bit; break;
    default: throw rtl::Exception(msgUnsupportedPngBitDepth);
  }
  D.New(int32_t(W), int32_t(H), Format, XRes, YRes);

  const bool Alpha = Type == PNG_COLOR_TYPE_RGB_ALPHA;
  std::vector<uint8_t> Colour(Alpha ? size_t(W) * 4 * H : 0);
  std::vector<png_bytep> Rows(H);
  for (uint32_t y = 0; y < H; ++y) Rows[y] = Alpha ? Colour.data() + size_t(y) * W * 4 : D.ScanLine(int32_t(y));
  Check(RunGuarded(png_jmpbuf(Png), [&] {
    if (Format == pf24bit) png_set_bgr(Png);
    if (Type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(Png);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Guard.Info);
    png_read_image(Png, Rows.data());
    png_read_end(Png, nullptr);
  }));

  if (Alpha)
    for (uint32_t y = 0; y < H; ++y) {
      uint8_t* Out = D.ScanLine(int32_t(y));
      const uint8_t* In = Rows[y];
      for (uint32_t x = 0; x < W; ++x, In += 4, Out += 3)
        for (int c = 0; c < 3; ++c) Out[c] = OverWhite(In[c], In[3]);
    }
  if (D.Colors() > 0) {
    png_colorp Entries = nullptr;
    int Count = 0;
    if (Type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(Png, Guard.Info, &Entries, &Count) != 0) {
      for (int i = 0; i < std::min(Count, D.Colors()); ++i)
        D.SetPaletteEntry(i, tagRGBQUAD{Entries[i].blue, Entries[i].green, Entries[i].red, 0});
    } else if (!(Type & PNG_COLOR_MASK_COLOR)) {  // grey levels spread over 0 .. 255
      const int Top = (1 << Depth) - 1;
      for (int i = 0; i <= Top; ++i) {
        const uint8_t G = uint8_t(i * 255 / Top);
        D.SetPaletteEntry(i, tagRGBQUAD{G, G, G, 0});
      }
    }
  }
  TakeOverImage(self(), D);
}

void FileOps::SavePNGToStream(rtl::TStream& OutputStream) const {
  const TDIB& D = self();
  if (D.Empty()) throw EHalvenmoricException(msgNoImage);
  const TPixelFormat Format = D.PixelFormat();
  const uint32_t W = D.Width(), H = D.Height();
  const int Type = PngKindOf(Format).Type;
  const bool Direct = Format != pf15bit && Format != pf16bit && Format != pf32bit;
  std::vector<uint8_t> Row(Direct ? D.UsedBytesPerLine() : size_t(W) * 3);
  std::vector<png_color> Palette(size_t(D.Colors()));
  for (size_t i = 0; i < Palette.size(); ++i) {
    const tagRGBQUAD Q = D.GetPaletteEntry(int32_t(i));
    Palette[i] = png_color{Q.rgbRed, Q.rgbGreen, Q.rgbBlue};
  }
  // A grey 1-bit PNG has 1 for white: a palette with white first is written inverted.
  const bool Invert = Format == pf1bit && WeighedGray(Palette[0].blue, Palette[0].green, Palette[0].red) >
                                              WeighedGray(Palette[1].blue, Palette[1].green, Palette[1].red);
  const png_uint_32 XPels = png_uint_32(rtl::DpiToPelsPerMeter(D.XResolution()));
  const png_uint_32 YPels = png_uint_32(rtl::DpiToPelsPerMeter(D.YResolution()));

  TPngContext Context{&OutputStream, {}};
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Context, OnError, OnWarning);
  if (Png == nullptr) throw rtl::EOutOfMemory();
  TWriteGuard Guard{Png, png_create_info_struct(Png)};
  if (Guard.Info == nullptr) throw rtl::EOutOfMemory();
  const bool Done = RunGuarded(png_jmpbuf(Png), [&] {
    png_set_write_fn(Png, &Context, WriteData, [](png_structp) {});
    SetHeader(Png, Guard.Info, D);
    if (Type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(Png, Guard.Info, Palette.data(), int(Palette.size()));
    png_set_pHYs(Png, Guard.Info, XPels, YPels, PNG_RESOLUTION_METER);
    png_write_info(Png, Guard.Info);
    if (Format == pf24bit) png_set_bgr(Png);
    for (uint32_t y = 0; y < H; ++y) {
      if (Direct) std::memcpy(Row.data(), D.ScanLine(int32_t(y)), Row.size());
      else RowToRGB(D, int32_t(y), Row.data());
      if (Invert)
        for (uint8_t& B : Row) B = uint8_t(~B);
      png_write_row(Png, Row.data());
    }
    png_write_end(Png, nullptr);
  });
  if (!Done) throw rtl::Exception(Context.Message);
}

void FileOps::SavePNGToFile(const std::string& FileName) const {
  CheckPNGWritable(self());  // a refused image leaves an existing file as it was
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmCreate, 0);
  SavePNGToStream(*Stream);
}

tagRGBQUAD PixelColour(const TDIB& Image, int32_t X, int32_t Y) {
  if (Image.PixelFormat() != pf15bit && Image.PixelFormat() != pf16bit) return Image.GetPixelRGB(X, Y);
  const uint32_t W = uint32_t(Image.GetPixelValue(X, Y));
  auto Widen = [](uint32_t C) { return uint8_t((C << 3) | (C >> 2)); };
  return tagRGBQUAD{Widen(W & 31), Widen((W >> 5) & 31), Widen((W >> 10) & 31), 0};
}
