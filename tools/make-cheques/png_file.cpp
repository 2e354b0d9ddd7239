/*
 * Copies a TDIB pixel by pixel into 8-bit row buffers, then writes them with libpng. A palette
 * image with a grey palette becomes one grey channel taken from red; every other image becomes
 * RGB. Failures throw runtime_error, and the file handle closes on every path.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/dibunit.h"

namespace cheques {

void SavePng(const TDIB& Image, const std::string& Path) {
  if (Image.Empty()) throw std::runtime_error("no image to save as " + Path);
  const bool Grey = Image.IsPalettized() && Image.IsPaletteGray();
  const int W = int(Image.Width()), H = int(Image.Height()), Channels = Grey ? 1 : 3;
  std::vector<std::vector<png_byte>> Rows(size_t(H), std::vector<png_byte>(size_t(W * Channels)));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const tagRGBQUAD c = Image.GetPixelRGB(x, y);
      png_byte* p = &Rows[size_t(y)][size_t(x * Channels)];
      if (Grey) {
        p[0] = c.rgbRed;
      } else {
        p[0] = c.rgbRed;
        p[1] = c.rgbGreen;
        p[2] = c.rgbBlue;
      }
    }
  // The unique_ptr closes the file if anything below throws.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> F(std::fopen(Path.c_str(), "wb"), std::fclose);
  if (!F) throw std::runtime_error("cannot write " + Path);
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  if (!Info) {
    png_destroy_write_struct(&Png, nullptr);
    throw std::runtime_error("cannot write " + Path);
  }
  std::vector<png_bytep> Pointers;
  for (auto& r : Rows) Pointers.push_back(r.data());
  // libpng reports errors by longjmp back here. This must be set before any call that can fail
  // during writing.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    throw std::runtime_error("cannot write " + Path);
  }
  png_init_io(Png, F.get());
  png_set_IHDR(Png, Info, png_uint_32(W), png_uint_32(H), 8, Grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_uint_32 Ppm = png_uint_32(Image.Header()->biXPelsPerMeter);
  // Physical resolution is stored only when the image gives a positive horizontal value.
  if (Ppm > 0) png_set_pHYs(Png, Info, Ppm, png_uint_32(Image.Header()->biYPelsPerMeter), PNG_RESOLUTION_METER);
  png_write_info(Png, Info);
  png_write_image(Png, Pointers.data());
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  // The file is released and closed by hand so that a failed final flush is reported and not
  // ignored.
  if (std::fclose(F.release()) != 0) throw std::runtime_error("cannot write " + Path);
}

}  // namespace cheques
