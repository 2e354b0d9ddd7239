// The image files, device bitmaps, strip scrambling and pixel digest operations of TDIB.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib_group.h"
#include "image/dib_types.h"
#include "rtl/streams.h"

namespace rtl {
class TStringList;
}

// Compression asked of multi-page writers; no writer of this library uses it.
enum TTiffCompression {
  tcDefault,
  tcNone,
  tcPackbits,
  tcGroup3_1d,
  tcGroup3_2d,
  tcGroup4,
  tcZLib,
  tcJPEG,
  tcLZW,
  tcJPEG2000
};

class FileOps : public DibGroup<FileOps> {
public:
  // ---- BMP and dispatch ----------------------------------------------------------------------

  // Reads a BMP file at the stream's position. The rows always end up right after the palette
  // and the header at 40 bytes; a file that does not hold the image its header describes is
  // refused ("Invalid bitmap file !" or the header's own message).
  void LoadBMPFromStream(rtl::TStream& InputStream);
  // Accepts BMP only ("Invalid file format !" otherwise); returns 2. The other parameters are
  // kept for callers of the multi-format loader and have no effect.
  int32_t LoadFromStream(rtl::TStream& InputStream, int32_t Page = 0, int32_t RenderingResolution = 300,
                         rtl::TStringList* PDFInfo = nullptr, bool AutoColorReduction = true,
                         int32_t* RowsPerStrip = nullptr, std::string* Author = nullptr);
  // Opens the file for reading with other writers denied and loads it with LoadFromStream.
  int32_t LoadFromFile(const std::string& FileName, int32_t Page = 0, int32_t RenderingResolution = 300,
                       rtl::TStringList* PDFInfo = nullptr, bool AutoColorReduction = true,
                       int32_t* RowsPerStrip = nullptr, std::string* Author = nullptr);
  // The BMP file image: writes it into OutputBuffer when that is not null and returns its size.
  int32_t SaveBMPToBuffer(void* OutputBuffer) const;
  void SaveBMPToStream(rtl::TStream& OutputStream) const;
  void SaveBMPToFile(const std::string& FileName) const;

  // Signatures at the stream's position, which is restored; a short stream does not match.
  static bool IsBMPStream(rtl::TStream& Stream);
  static bool IsPNGStream(rtl::TStream& Stream);
  static bool IsGIFStream(rtl::TStream& Stream);
  static bool IsJPEGStream(rtl::TStream& Stream);
  // 1 for a BMP, JPEG, GIF or PNG stream; "Invalid graphic file type !" otherwise.
  static int32_t CountPagesFromStream(rtl::TStream& InputStream, bool OnlyImagesInPDF = false);
  static int32_t CountPagesFromFile(const std::string& FileName, bool OnlyImagesInPDF = false);
};
