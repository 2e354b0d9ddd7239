// The packed-bitmap records: file header, information header and palette entry, with the
// byte layout of the BMP format and of image handles.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

// Packed so a header inside a BMP file image (14 bytes in) can be read where it lies.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
#pragma pack(pop)

struct tagRGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
using TRGBQuad = tagRGBQUAD;

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(tagRGBQUAD) == 4);

constexpr uint32_t BI_RGB = 0;
constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"

inline bool operator==(const tagRGBQUAD& a, const tagRGBQUAD& b) {
  return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
         a.rgbReserved == b.rgbReserved;
}

// The palette entry as one 32-bit number: blue in the low byte.
inline uint32_t RGBQuadToInt(const tagRGBQUAD& q) {
  return q.rgbBlue | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16) |
         (uint32_t(q.rgbReserved) << 24);
}
inline tagRGBQUAD IntToRGBQuad(uint32_t v) {
  return tagRGBQUAD{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
