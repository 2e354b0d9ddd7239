/*
 * Writes an image held in memory as a BMP file: a 14-byte file header written field by field, then
 * the image's own header, palette and pixel rows copied unchanged, with one write error check at
 * the end.
 */
#include "bmp_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "image/dibunit.h"

namespace cheques {
namespace {

// Little-endian, low byte first, as BMP headers store their numbers.
void Put16(std::FILE* F, uint32_t v) {
  const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, F);
}
void Put32(std::FILE* F, uint32_t v) {
  const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, F);
}

}  // namespace

void SaveBmp(const TDIB& Image, const std::string& Path) {
  if (Image.Empty()) throw std::runtime_error("no image to save as " + Path);
  const uint32_t HeaderSize = Image.Header()->biSize;
  const uint32_t PaletteSize = uint32_t(Image.Colors()) * 4;
  const uint32_t BitsSize = Image.BytesPerLine() * Image.Height();
  // The pixel rows start after the file header, info header and palette: a 40-byte header with 256
  // colours gives 14 + 40 + 1024 = 1078.
  const uint32_t Offset = 14 + HeaderSize + PaletteSize;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> F(std::fopen(Path.c_str(), "wb"), std::fclose);
  if (!F) throw std::runtime_error("cannot write " + Path);
  std::fputc('B', F.get());
  std::fputc('M', F.get());
  Put32(F.get(), Offset + BitsSize);
  Put16(F.get(), 0);
  Put16(F.get(), 0);
  Put32(F.get(), Offset);
  std::fwrite(Image.Header(), 1, HeaderSize, F.get());
  if (PaletteSize) std::fwrite(Image.Palette(), 1, PaletteSize, F.get());
  std::fwrite(Image.Bits(), 1, BitsSize, F.get());
  // Release hands the stream to fclose, so the unique_ptr does not close it again; a failed close
  // also fails the save.
  if (std::ferror(F.get()) || std::fclose(F.release()) != 0) throw std::runtime_error("cannot write " + Path);
}

}  // namespace cheques
