// The least device-context model the image library needs: memory device contexts with a
// selected bitmap, a screen context (32 bits a pixel, 96 dots per inch, no palette), device-
// independent sections, device-dependent bitmaps, logical palettes, the stretch modes, and
// drawing bitmaps and single pixels into a context.
//
// Handles are pointer-sized integers from one table; 0 is never valid, and unknown handles
// fail cleanly (0 or FALSE, with the last error set). Any thread may call any function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bitmap_types.h"

namespace platform {

using HGDIOBJ = uintptr_t;
using HDC = uintptr_t;
using HBITMAP = uintptr_t;
using HPALETTE = uintptr_t;
using HWND = uintptr_t;
using COLORREF = uint32_t;  // red | green << 8 | blue << 16

constexpr COLORREF RGB(uint8_t Red, uint8_t Green, uint8_t Blue) {
  return COLORREF(Red) | (COLORREF(Green) << 8) | (COLORREF(Blue) << 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A header followed by its colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  tagRGBQUAD bmiColors[1];
};

struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

struct LOGPALETTE {
  uint16_t palVersion;
  uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

struct POINT {
  int32_t x;
  int32_t y;
};

constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t CBM_INIT = 4;
constexpr uint32_t SRCCOPY = 0x00CC0020;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_PALETTE = 0x0100;

// The screen's context (Window 0 only); each call gives a context that ReleaseDC ends.
HDC GetDC(HWND Window);
int ReleaseDC(HWND Window, HDC DC);
// A memory context holding a 1 x 1 monochrome bitmap until another is selected.
HDC CreateCompatibleDC(HDC DC);
bool DeleteDC(HDC DC);
int GetDeviceCaps(HDC DC, int Index);

// A bitmap of Info's format whose zeroed pixels the caller reaches through Bits. The colour
// table follows the header (biSize bytes in), biClrUsed entries or all of them. Here and in
// every call that takes a BITMAPINFO, a biSize of no header version (40, 52, 56, 108 or 124
// bytes) fails.
HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, uint32_t Usage, void** Bits, uintptr_t Section,
                         uint32_t Offset);
// A device bitmap: rows top-down, each padded to 2 bytes, as the caller passes them (or zero).
HBITMAP CreateBitmap(int32_t Width, int32_t Height, uint32_t Planes, uint32_t BitCount, const void* Bits);
// A device bitmap in the format of DC (the screen's, or the bitmap selected into a memory
// context), initialised from a packed bitmap with CBM_INIT.
HBITMAP CreateDIBitmap(HDC DC, const BITMAPINFOHEADER* Header, uint32_t Init, const void* Bits,
                       const BITMAPINFO* Info, uint32_t Usage);
HPALETTE CreatePalette(const LOGPALETTE* Palette);
uint32_t GetPaletteEntries(HPALETTE Palette, uint32_t Start, uint32_t Count, PALETTEENTRY* Entries);

// Bitmaps go into memory contexts only, one context at a time; returns the one it replaces.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object);
// Refuses a bitmap that is selected into a context.
bool DeleteObject(HGDIOBJ Object);
// BITMAP of a bitmap, or the entry count (uint16_t) of a palette; returns the bytes written.
int GetObject(HGDIOBJ Object, int Size, void* Out);

HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool ForceBackground);
uint32_t RealizePalette(HDC DC);
// The screen has no palette: always 0 entries.
uint32_t GetSystemPaletteEntries(HDC DC, uint32_t Start, uint32_t Count, PALETTEENTRY* Entries);

// Rows Start .. Start + Lines - 1 (counted from the bottom) of Bitmap in the format of Info's
// header, whose width and height must be the bitmap's. Without Bits only the header's image
// size and, up to 8 bits a pixel, all 2^bits colour-table entries are filled (Info must have
// room for them): the palette selected into DC, else the bitmap's own table.
int GetDIBits(HDC DC, HBITMAP Bitmap, uint32_t Start, uint32_t Lines, void* Bits, BITMAPINFO* Info,
              uint32_t Usage);

// Draw a packed bitmap (Info and Bits, bottom-up) into the bitmap selected into DC; the
// screen takes the call and shows nothing. Returns the rows drawn, 0 on failure.
int SetDIBitsToDevice(HDC DC, int32_t X, int32_t Y, uint32_t Width, uint32_t Height, int32_t XSrc, int32_t YSrc,
                      uint32_t StartScan, uint32_t Lines, const void* Bits, const BITMAPINFO* Info, uint32_t Usage);
int StretchDIBits(HDC DC, int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight, int32_t XSrc,
                  int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits, const BITMAPINFO* Info,
                  uint32_t Usage, uint32_t Rop);
int SetStretchBltMode(HDC DC, int Mode);
int GetStretchBltMode(HDC DC);
bool SetBrushOrgEx(HDC DC, int32_t X, int32_t Y, POINT* Old);
bool GetBrushOrgEx(HDC DC, POINT* Origin);

COLORREF SetPixel(HDC DC, int32_t X, int32_t Y, COLORREF Colour);
COLORREF GetPixel(HDC DC, int32_t X, int32_t Y);

// Live objects of the table (for tests: nothing may be left behind).
size_t GdiObjectCount();

}  // namespace platform
