#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include "image/codec_guard.h"
#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "platform/file_lock_report.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

constexpr size_t BufferSize = 4096;

// The standard error manager, except that an error or a message to print ends the call by a
// jump back to the codec routine, which raises it, and warnings are only counted.
struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  const char* Template;
  bool InputEnded;  // the stream gave out and an end marker was supplied
};

void Raise(j_common_ptr Info) {
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  const int Code = E->Pub.msg_code;
  E->Template = Code > 0 && Code <= E->Pub.last_jpeg_message ? E->Pub.jpeg_message_table[Code]
                                                             : "Bogus message code %d";
  std::longjmp(E->Jump, 1);
}

// A scan whose data stops at a marker while the decoder still needs it is damaged and must not
// pass for a read one (the library would fill the rest of the picture): whether the stream gave
// out or a stray marker stands in the data. A missing end marker alone is forgiven, and other
// warnings only counted.
void CountWarning(j_common_ptr Info, int Level) {
  if (Level >= 0) return;
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  if (E->Pub.msg_code == JWRN_HIT_MARKER) {
    if (E->InputEnded) E->Pub.msg_code = JWRN_JPEG_EOF;
    Raise(Info);
  }
  ++E->Pub.num_warnings;
}

jpeg_error_mgr* InitErrors(TErrorManager& E) {
  jpeg_std_error(&E.Pub);
  E.Pub.error_exit = Raise;
  E.Pub.output_message = [](j_common_ptr Info) { Raise(Info); };
  E.Pub.emit_message = CountWarning;
  E.Template = "";
  E.InputEnded = false;
  return &E.Pub;
}

// The standard file source and destination with the file replaced by a stream.
struct TStreamSource {
  jpeg_source_mgr Pub;
  rtl::TStream* Stream;
  bool StartOfFile;
  JOCTET Buffer[BufferSize];
};

int64_t StreamRead(rtl::TStream& Stream, void* Buffer, int64_t Count) {
  try {
    return Stream.Read(Buffer, Count);
  } catch (...) {  // the codec sees a stream that ended
    return 0;
  }
}

boolean FillInput(j_decompress_ptr Info) {
  auto* S = reinterpret_cast<TStreamSource*>(Info->src);
  int64_t N = StreamRead(*S->Stream, S->Buffer, BufferSize);
  if (N <= 0) {
    if (S->StartOfFile) ERREXIT(Info, JERR_INPUT_EMPTY);
    reinterpret_cast<TErrorManager*>(Info->err)->InputEnded = true;
    WARNMS(Info, JWRN_JPEG_EOF);
    S->Buffer[0] = 0xFF;
    S->Buffer[1] = JPEG_EOI;
    N = 2;
  }
  S->Pub.next_input_byte = S->Buffer;
  S->Pub.bytes_in_buffer = size_t(N);
  S->StartOfFile = false;
  return TRUE;
}

void SkipInput(j_decompress_ptr Info, long Count) {
  auto* S = reinterpret_cast<TStreamSource*>(Info->src);
  if (Count <= 0) return;
  while (Count > long(S->Pub.bytes_in_buffer)) {
    Count -= long(S->Pub.bytes_in_buffer);
    FillInput(Info);
  }
  S->Pub.next_input_byte += size_t(Count);
  S->Pub.bytes_in_buffer -= size_t(Count);
}

void AttachSource(jpeg_decompress_struct& Info, TStreamSource& S, rtl::TStream& Stream) {
  S.Stream = &Stream;
  S.StartOfFile = true;
  S.Pub.init_source = [](j_decompress_ptr I) { reinterpret_cast<TStreamSource*>(I->src)->StartOfFile = true; };
  S.Pub.fill_input_buffer = FillInput;
  S.Pub.skip_input_data = SkipInput;
  S.Pub.resync_to_restart = jpeg_resync_to_restart;
  S.Pub.term_source = [](j_decompress_ptr) {};
  S.Pub.bytes_in_buffer = 0;
  S.Pub.next_input_byte = nullptr;
  Info.src = &S.Pub;
}

struct TStreamDestination {
  jpeg_destination_mgr Pub;
  rtl::TStream* Stream;
  JOCTET Buffer[BufferSize];
};

bool StreamWrite(rtl::TStream& Stream, const void* Buffer, int64_t Count) {
  try {
    return Stream.Write(Buffer, Count) == Count;
  } catch (...) {
    return false;
  }
}

void AttachDestination(jpeg_compress_struct& Info, TStreamDestination& D, rtl::TStream& Stream) {
  D.Stream = &Stream;
  D.Pub.init_destination = [](j_compress_ptr I) {
    auto* Dest = reinterpret_cast<TStreamDestination*>(I->dest);
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = BufferSize;
  };
  D.Pub.empty_output_buffer = [](j_compress_ptr I) -> boolean {
    auto* Dest = reinterpret_cast<TStreamDestination*>(I->dest);
    if (!StreamWrite(*Dest->Stream, Dest->Buffer, BufferSize)) ERREXIT(I, JERR_FILE_WRITE);
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = BufferSize;
    return TRUE;
  };
  D.Pub.term_destination = [](j_compress_ptr I) {
    auto* Dest = reinterpret_cast<TStreamDestination*>(I->dest);
    const size_t N = BufferSize - Dest->Pub.free_in_buffer;
    if (N > 0 && !StreamWrite(*Dest->Stream, Dest->Buffer, int64_t(N))) ERREXIT(I, JERR_FILE_WRITE);
  };
  Info.dest = &D.Pub;
}

int32_t DensityToDpi(int Unit, int Density) {
  if (Unit == 1) return Density;
  if (Unit == 2) return int32_t(rtl::Round(static_cast<long double>(Density) * 2.54L));
  return 0;
}

// The EXIF orientation (1 to 8), or 0 when the stream holds none.
int ExifOrientation(const std::vector<uint8_t>& Data) {
  ExifData* Exif = exif_data_new_from_data(Data.data(), unsigned(Data.size()));
  if (Exif == nullptr) return 0;
  int Result = 0;
  ExifEntry* E = exif_data_get_entry(Exif, EXIF_TAG_ORIENTATION);
  if (E != nullptr && E->format == EXIF_FORMAT_SHORT && E->components >= 1 && E->size >= 2)
    Result = exif_get_short(E->data, exif_data_get_byte_order(Exif));
  exif_data_unref(Exif);
  return Result;
}

void ApplyOrientation(TDIB& D, int Orientation) {
  switch (Orientation) {
    case 2: D.FlipHorizontal(); break;
    case 3: D.Rotate180(); break;
    case 4: D.FlipVertical(); break;
    case 5: D.FlipHorizontal(); D.Rotate270(); break;
    case 6: D.Rotate90(); break;
    case 7: D.FlipHorizontal(); D.Rotate90(); break;
    case 8: D.Rotate270(); break;
    default: break;
  }
}

// A compressor or decompressor with its error manager, destroyed on every exit (also when it
// was never created: the library then has nothing to free).
template <class TInfo>
struct TCodecObject {
  TInfo Info;
  TErrorManager Errors;
  TCodecObject() {
    std::memset(&Info, 0, sizeof(Info));
    Info.err = InitErrors(Errors);
  }
  ~TCodecObject() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&Info)); }
  TCodecObject(const TCodecObject&) = delete;
  TCodecObject& operator=(const TCodecObject&) = delete;
};

// Whether the data ended between two scans before the frame was whole; asked once every scan
// is taken in. Each component needs a scan (in a progressive file, its DC scan). A progressive
// file need not bring every bit of every coefficient, but when its data ran out with some
// coefficient short of its last bit, scans are missing, though the data ended between two of
// them as a whole file ends.
bool ScansMissing(const jpeg_decompress_struct& Info, const TErrorManager& Errors) {
  const bool Progressive = Info.progressive_mode && Info.coef_bits != nullptr;
  for (int c = 0; c < Info.num_components; ++c)
    if (Progressive ? Info.coef_bits[c][0] < 0 : Info.comp_info[c].quant_table == nullptr) return true;
  if (!Errors.InputEnded || !Progressive) return false;
  for (int c = 0; c < Info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (Info.coef_bits[c][k] != 0) return true;
  return false;
}

// What the encoder refuses of an image, checked before a file is created for it.
void CheckJPEGWritable(const TDIB& Image) {
  if (Image.Empty()) throw EHalvenmoricException(msgNoImage);
  const TPixelFormat Format = Image.PixelFormat();
  if (Format != pf8bit && Format != pf24bit) throw EHalvenmoricException(msgInvalidBitDepth);
  if (Image.Width() > JPEG_MAX_DIMENSION || Image.Height() > JPEG_MAX_DIMENSION) {
    jpeg_error_mgr Errors;
    jpeg_std_error(&Errors);
    throw rtl::Exception(Errors.jpeg_message_table[JERR_IMAGE_TOO_BIG]);
  }
}

}  // namespace

void SwapRedBlue(uint8_t* Buffer, int32_t Count) {
  for (int32_t i = 0; i + 2 < Count; i += 3) std::swap(Buffer[i], Buffer[i + 2]);
}

void ReadJPEGStream(TDIB& Target, rtl::TStream& Stream) {
  TDIB Image;  // the picture, handed over only when it is read whole
  TCodecObject<jpeg_decompress_struct> Codec;
  TStreamSource Source;
  jpeg_decompress_struct& Info = Codec.Info;
  auto Check = [&](bool Done) {
    if (!Done) throw rtl::Exception(Codec.Errors.Template);
  };
  Check(RunGuarded(Codec.Errors.Jump, [&] {
    jpeg_create_decompress(&Info);
    AttachSource(Info, Source, Stream);
    jpeg_read_header(&Info, TRUE);
  }));
  CheckImagePixels(Info.image_width, Info.image_height);
  Check(RunGuarded(Codec.Errors.Jump, [&] {
    Info.out_color_space = Info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&Info);  // a file of several scans is read to its end here
  }));
  if (ScansMissing(Info, Codec.Errors)) throw rtl::Exception(Codec.Errors.Pub.jpeg_message_table[JWRN_JPEG_EOF]);
  TPixelFormat Format;
  if (Info.output_components == 1) Format = pf8bit;
  else if (Info.output_components == 3) Format = pf24bit;
  else throw EHalvenmoricException(msgInvalidSamplesCount + std::to_string(Info.output_components));
  Image.New(int32_t(Info.output_width), int32_t(Info.output_height), Format,
            DensityToDpi(Info.density_unit, Info.X_density), DensityToDpi(Info.density_unit, Info.Y_density));
  Check(RunGuarded(Codec.Errors.Jump, [&] {
    for (int32_t y = 0; y < int32_t(Info.output_height); ++y) {
      JSAMPROW Row = Image.ScanLine(y);
      jpeg_read_scanlines(&Info, &Row, 1);
      if (Format == pf24bit) SwapRedBlue(Row, int32_t(Info.output_width) * 3);
    }
    jpeg_finish_decompress(&Info);
  }));
  TakeOverImage(Target, Image);
}

void WriteJPEGStream(const TDIB& Image, rtl::TStream& Stream, bool Progressive, bool OptimizeCoding,
                     uint8_t Quality) {
  CheckJPEGWritable(Image);
  const TPixelFormat Format = Image.PixelFormat();
  std::vector<uint8_t> Row(Image.UsedBytesPerLine());
  TCodecObject<jpeg_compress_struct> Codec;
  TStreamDestination Destination;
  jpeg_compress_struct& Info = Codec.Info;
  auto Density = [](int32_t PelsPerMeter) {
    return UINT16(std::clamp(rtl::PelsPerMeterToDpi(PelsPerMeter), 0, 65535));
  };
  const bool Done = RunGuarded(Codec.Errors.Jump, [&] {
    jpeg_create_compress(&Info);
    AttachDestination(Info, Destination, Stream);
    Info.image_width = Image.Width();
    Info.image_height = Image.Height();
    Info.input_components = Format == pf8bit ? 1 : 3;
    Info.in_color_space = Format == pf8bit ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&Info);
    Info.density_unit = 1;
    Info.X_density = Density(Image.Header()->biXPelsPerMeter);
    Info.Y_density = Density(Image.Header()->biYPelsPerMeter);
    jpeg_set_quality(&Info, Quality, TRUE);
    if (Progressive) jpeg_simple_progression(&Info);
    Info.optimize_coding = OptimizeCoding ? TRUE : FALSE;
    jpeg_start_compress(&Info, TRUE);
    for (uint32_t y = 0; y < Image.Height(); ++y) {
      std::memcpy(Row.data(), Image.ScanLine(int32_t(y)), Row.size());
      if (Format == pf24bit) SwapRedBlue(Row.data(), int32_t(Row.size()));
      JSAMPROW P = Row.data();
      jpeg_write_scanlines(&Info, &P, 1);
    }
    jpeg_finish_compress(&Info);
  });
  if (!Done) throw rtl::Exception(Codec.Errors.Template);
}

void FileOps::LoadJPEGFromStream(rtl::TStream& InputStream) {
  TDIB& D = self();
  const int64_t Start = InputStream.Position();
  ReadJPEGStream(D, InputStream);
  const int64_t Stop = InputStream.Position();
  try {
    std::vector<uint8_t> Data(size_t(std::max<int64_t>(Stop - Start, 0)));
    InputStream.SetPosition(Start);
    Data.resize(size_t(std::max<int64_t>(InputStream.Read(Data.data(), int64_t(Data.size())), 0)));
    ApplyOrientation(D, ExifOrientation(Data));
  } catch (...) {  // the metadata never fails the load
  }
  try {
    InputStream.SetPosition(Stop);
  } catch (...) {
  }
}

void FileOps::SaveJPEGToStream(rtl::TStream& OutputStream, bool Progressive, uint8_t Quality) const {
  WriteJPEGStream(self(), OutputStream, Progressive, false, Quality);
}

void FileOps::SaveJPEGToFile(const std::string& FileName, bool Progressive, uint8_t Quality) const {
  CheckJPEGWritable(self());  // a refused image leaves an existing file as it was
  auto Stream = platform::OpenFileStreamRetry(FileName, rtl::fmCreate, 0);
  SaveJPEGToStream(*Stream, Progressive, Quality);
}
