// The image files, device bitmaps, strip scrambling and pixel digest operations of TDIB.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib_group.h"
#include "image/dib_types.h"
#include "platform/gdi.h"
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

enum TStretchMode { smDeleteLines, smPreserveBlack, smPreserveWhite, smHalfTones };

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
  // Picks the writer by DefaultExt, or else by the file name's extension (case ignored):
  // .bmp, .png, .gif, .jpg and .jpeg (quality 80); any other raises "<ext> is unknown
  // extension type!" before anything is written. Every file writer refuses an image it cannot
  // write before it creates the file, so a refusal leaves an existing file as it was.
  void SaveToFile(const std::string& FileName, const std::string& DefaultExt = std::string(),
                  TTiffCompression DefaultCompression = tcDefault) const;

  // ---- JPEG, PNG, GIF --------------------------------------------------------------------------

  // Decodes a JPEG (8-bit grey or 24-bit), then turns it as its EXIF orientation says; problems
  // with the metadata never fail the load. A stream cut short of its rows or scans, or a scan
  // whose data stops early at a marker, is refused.
  // The PNG and GIF readers too: a refused load leaves the image as it was.
  void LoadJPEGFromStream(rtl::TStream& InputStream);
  // 8- and 24-bit images only ("Invalid bit depth !"); Quality 1 to 100.
  void SaveJPEGToStream(rtl::TStream& OutputStream, bool Progressive, uint8_t Quality) const;
  void SaveJPEGToFile(const std::string& FileName, bool Progressive, uint8_t Quality) const;
  // 1-, 4- and 8-bit PNGs keep their bits and palette, 8-bit colour ones become 24-bit (alpha
  // composited over white); bit depths 2 and 16 are refused.
  void LoadPNGFromStream(rtl::TStream& InputStream);
  void SavePNGToStream(rtl::TStream& OutputStream) const;
  void SavePNGToFile(const std::string& FileName) const;
  // The first picture on its logical screen, with its colour table, at 72 dots per inch.
  void LoadGIFFromStream(rtl::TStream& InputStream);
  // Indexed images keep their palette; other images with up to 256 colours get them exactly,
  // more colours are reduced.
  void SaveGIFToStream(rtl::TStream& OutputStream) const;
  void SaveGIFToFile(const std::string& FileName) const;

  // ---- Device contexts and device-dependent bitmaps ---------------------------------------------

  // A memory context holding a copy of the pixels, made on the first call and kept until
  // ReleaseDC; drawing into it reaches the image only then.
  platform::HDC GetDC();
  // Copies the context's pixels back (no more than the image now holds) and ends the context.
  void ReleaseDC();
  void Show(platform::HDC ADC, int32_t X, int32_t Y) const;
  // Draws the whole image into X, Y, W x H; the context's stretch mode and brush origin are
  // put back afterwards.
  void Stretch(platform::HDC ADC, int32_t X, int32_t Y, int32_t W, int32_t H, TStretchMode Mode) const;
  // A new screen bitmap and, up to 8 bits a pixel, a logical palette; the caller deletes both.
  void ExportToDDB(platform::HBITMAP& HandleBitmap, platform::HPALETTE& HandlePalette) const;
  // The image becomes a copy of the bitmap at the screen's resolution; no bitmap, no change.
  void ImportFromDDB(platform::HBITMAP HandleBitmap, platform::HPALETTE HandlePalette);

  // ---- Strip scrambling and pixel digest -------------------------------------------------------

  // Exchanges whole strips of StripSize rows in pairs chosen by Key; the same call again
  // restores the image. StripSize 0 raises the division-by-zero error.
  void Encrypt(int32_t Key, int32_t StripSize);
  // SHA-1 of the pixel rows (spare bits cleared first, in the image itself) as 40 upper-case
  // hexadecimal digits; an empty image gives the digest of no bytes.
  std::string GetHashSHA1();

protected:
  // Ends a held context without copying it back: the image it was made for is going away.
  void DiscardDC();
};

// The JPEG codec proper. Library errors raise rtl::Exception with the library's message
// template as it stands; warnings are only counted, but for a scan whose data ended early.
void ReadJPEGStream(TDIB& Image, rtl::TStream& Stream);
void WriteJPEGStream(const TDIB& Image, rtl::TStream& Stream, bool Progressive, bool OptimizeCoding,
                     uint8_t Quality);
// The colour a pixel shows; 15- and 16-bit words hold 5 bits a channel, red from bit 10, as
// the words this library makes do.
tagRGBQUAD PixelColour(const TDIB& Image, int32_t X, int32_t Y);
// Exchanges bytes 0 and 2 of each of the Count div 3 three-byte pixels.
void SwapRedBlue(uint8_t* Buffer, int32_t Count);
