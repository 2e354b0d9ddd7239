/*
 * Connects a TDIB to GDI. GetDC builds a memory DC holding a DIB section with a copy of the
 * pixels. ReleaseDC copies whatever was drawn there back into the image, while DiscardDC drops the
 * copy without writing it back. Show and Stretch paint the image onto a device, and ExportToDDB
 * and ImportFromDDB convert to and from screen-compatible bitmaps and palettes. The four FDC
 * fields of TDIB carry the cached DC between calls, so the expected order is GetDC, then drawing
 * into the returned DC, then ReleaseDC or DiscardDC.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "platform/gdi.h"
#include "rtl/exceptions.h"

using namespace platform;

namespace {

// The screen's context, released on every exit.
class TScreenDC {
public:
  // The screen DC is taken in the constructor and given back in the destructor, so a call that
  // raises between the two still releases it.
  TScreenDC() : FDC(platform::GetDC(0)) {}
  ~TScreenDC() { platform::ReleaseDC(0, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC Handle() const { return FDC; }

private:
  HDC FDC;
};

// The palette follows the header in the block (FPalette is FPointer + biSize), so the header
// pointer also serves as a BITMAPINFO with its colour table.
const BITMAPINFO* InfoOf(const TDIB& D) { return reinterpret_cast<const BITMAPINFO*>(D.Header()); }

}  // namespace

HDC FileOps::GetDC() {
  TDIB& D = self();
  // A repeated call returns the cached DC without copying the pixels again, so drawing already
  // done in it is kept.
  if (D.FDCHandle != 0) return D.FDCHandle;
  D.RequireImage();
  D.FDCHandle = CreateCompatibleDC(0);
  if (D.FDCHandle == 0) rtl::RaiseLastOSError();
  void* Bits = nullptr;
  // The section is built from the image's own header, so its rows have the same layout and the
  // flat copy below fits it byte for byte.
  const HBITMAP Section = CreateDIBSection(D.FDCHandle, InfoOf(D), DIB_RGB_COLORS, &Bits, 0, 0);
  if (Section == 0 || Bits == nullptr) rtl::RaiseLastOSError();
  D.FDCBitmap = Section;
  D.FDCBits = static_cast<uint8_t*>(Bits);
  // The bitmap that was selected before is kept so it can be selected back before the section is
  // deleted.
  D.FDCOldBitmap = SelectObject(D.FDCHandle, Section);
  std::memcpy(D.FDCBits, D.Bits(), size_t(D.Height()) * D.BytesPerLine());
  return D.FDCHandle;
}

void FileOps::ReleaseDC() {
  TDIB& D = self();
  if (D.FDCHandle == 0) return;
  SelectObject(D.FDCHandle, D.FDCOldBitmap);
  // The image may have changed size since: never more than both hold.
  BITMAP Section{};
  // If GetObject fails, the section counts as 0 bytes and nothing is copied back. For example,
  // with a section of 100 rows of 400 bytes (40000) and an image now 50 rows of 400 bytes (20000),
  // only 20000 bytes are copied.
  const size_t SectionBytes =
      GetObject(D.FDCBitmap, sizeof(Section), &Section) != 0 ? size_t(Section.bmWidthBytes) * size_t(Section.bmHeight) : 0;
  const size_t ImageBytes = D.Bits() != nullptr ? size_t(D.Height()) * D.BytesPerLine() : 0;
  if (D.FDCBits != nullptr && ImageBytes > 0) std::memcpy(D.Bits(), D.FDCBits, std::min(SectionBytes, ImageBytes));
  DiscardDC();
}

// Drops the cache without copying back, and zeroes every field so the next GetDC builds a fresh
// section.
void FileOps::DiscardDC() {
  TDIB& D = self();
  if (D.FDCHandle == 0) return;
  if (D.FDCOldBitmap != 0) SelectObject(D.FDCHandle, D.FDCOldBitmap);
  DeleteObject(D.FDCBitmap);
  DeleteDC(D.FDCHandle);
  D.FDCHandle = 0;
  D.FDCBits = nullptr;
  D.FDCBitmap = 0;
  D.FDCOldBitmap = 0;
}

void FileOps::Show(HDC ADC, int32_t X, int32_t Y) const {
  const TDIB& D = self();
  D.RequireImage();
  // Paints all rows at 1:1 scale with the image's top-left corner at (X, Y).
  SetDIBitsToDevice(ADC, X, Y, D.Width(), D.Height(), 0, 0, 0, D.Height(), D.Bits(), InfoOf(D), DIB_RGB_COLORS);
}

void FileOps::Stretch(HDC ADC, int32_t X, int32_t Y, int32_t W, int32_t H, TStretchMode Mode) const {
  const TDIB& D = self();
  D.RequireImage();
  // Put back on every exit.
  struct TRestore {
    HDC DC;
    int OldMode;
    bool Brush = false;
    POINT OldOrigin{0, 0};
    ~TRestore() {
      if (Brush) SetBrushOrgEx(DC, OldOrigin.x, OldOrigin.y, nullptr);
      SetStretchBltMode(DC, OldMode);
    }
  } Restore{ADC, GetStretchBltMode(ADC)};
  switch (Mode) {
    case smDeleteLines: SetStretchBltMode(ADC, COLORONCOLOR); break;
    case smPreserveBlack: SetStretchBltMode(ADC, BLACKONWHITE); break;
    case smPreserveWhite: SetStretchBltMode(ADC, WHITEONBLACK); break;
    case smHalfTones:
      SetStretchBltMode(ADC, HALFTONE);
      // Brush becomes true only if SetBrushOrgEx succeeded, so only an origin that was actually
      // saved gets restored.
      Restore.Brush = SetBrushOrgEx(ADC, 0, 0, &Restore.OldOrigin);
      break;
  }
  StretchDIBits(ADC, X, Y, W, H, 0, 0, int32_t(D.Width()), int32_t(D.Height()), D.Bits(), InfoOf(D),
                DIB_RGB_COLORS, SRCCOPY);
}

void FileOps::ExportToDDB(HBITMAP& HandleBitmap, HPALETTE& HandlePalette) const {
  const TDIB& D = self();
  D.RequireImage();
  TScreenDC Screen;
  HandleBitmap = CreateDIBitmap(Screen.Handle(), D.Header(), CBM_INIT, D.Bits(), InfoOf(D), DIB_RGB_COLORS);
  HandlePalette = 0;
  if (D.BitCount() <= 8) {
    // A LOGPALETTE takes 4 bytes for version and count, then 4 bytes per entry. For example, 256
    // colours need 4 + 1024 = 1028 bytes.
    std::vector<uint8_t> Buffer(4 + 4 * size_t(D.Colors()));
    auto* Log = reinterpret_cast<LOGPALETTE*>(Buffer.data());
    Log->palVersion = 0x300;
    Log->palNumEntries = uint16_t(D.Colors());
    auto* Entries = reinterpret_cast<PALETTEENTRY*>(Buffer.data() + 4);
    for (int32_t i = 0; i < D.Colors(); ++i) {
      const tagRGBQUAD Q = D.GetPaletteEntry(i);
      // The palette stores blue, green, red, while PALETTEENTRY wants red, green, blue, so the
      // channels are reordered here.
      Entries[i] = PALETTEENTRY{Q.rgbRed, Q.rgbGreen, Q.rgbBlue, 0};
    }
    HandlePalette = CreatePalette(Log);
  }
}

void FileOps::ImportFromDDB(HBITMAP HandleBitmap, HPALETTE HandlePalette) {
  if (HandleBitmap == 0) return;
  TDIB& D = self();
  TScreenDC Screen;
  const HDC S = Screen.Handle();
  // N is the device's colour count on a palette display and 0 otherwise.
  int32_t N = (GetDeviceCaps(S, RASTERCAPS) & RC_PALETTE) != 0 ? GetDeviceCaps(S, NUMCOLORS) : 0;
  BITMAP Bitmap{};
  GetObject(HandleBitmap, sizeof(Bitmap), &Bitmap);  // an unknown handle leaves it zero
  const int32_t B = Bitmap.bmBitsPixel;
  // Refused while the image is still whole: New would release it first.
  if (BitCountToPixelFormat(B) == pfCustom) throw EHalvenmoricException(msgBitDepthNotAllowed);
  // An indexed bitmap gets at least its full table. For example, 8 bits on a 20-colour display, or
  // on a display with no palette, gives N = 256. A 24-bit bitmap on a display with no palette
  // keeps N = 0.
  if (B <= 8 && N < (1 << B)) N = 1 << B;
  N = std::max(N, 0);
  // The buffer holds the 40-byte header followed by the colour table that GetDIBits fills.
  std::vector<uint8_t> Buffer(40 + 4 + 4 * size_t(N));
  auto* Info = reinterpret_cast<BITMAPINFO*>(Buffer.data());
  BITMAPINFOHEADER& H = Info->bmiHeader;
  H.biSize = 40;
  H.biWidth = Bitmap.bmWidth;
  H.biHeight = Bitmap.bmHeight;
  H.biPlanes = 1;
  H.biBitCount = uint16_t(B);
  H.biClrUsed = H.biClrImportant = uint32_t(N);
  H.biXPelsPerMeter = GetDeviceCaps(S, LOGPIXELSX);
  H.biYPelsPerMeter = GetDeviceCaps(S, LOGPIXELSY);
  HPALETTE OldPalette = 0;
  if (N > 0) {
    OldPalette = SelectPalette(S, HandlePalette, true);
    RealizePalette(S);
  }
  // With no bits pointer, this call only completes the header and colour table. That happens
  // before New, which releases the current image.
  GetDIBits(S, HandleBitmap, 0, uint32_t(std::max(H.biHeight, 0)), nullptr, Info, DIB_RGB_COLORS);
  D.New(H.biWidth, H.biHeight, BitCountToPixelFormat(B), GetDeviceCaps(S, LOGPIXELSX), GetDeviceCaps(S, LOGPIXELSY));
  // This second call writes the rows into the new image and the colour table into Buffer just
  // after the header.
  GetDIBits(S, HandleBitmap, 0, D.Height(), D.Bits(), Info, DIB_RGB_COLORS);
  if (N > 0) {
    // A display without a palette reports no system palette: the colour table the bitmap
    // reported then serves, so the host's palette is not lost.
    std::vector<PALETTEENTRY> System(size_t(D.Colors()));
    const auto* Reported = reinterpret_cast<const tagRGBQUAD*>(Buffer.data() + 40);
    const uint32_t Got = GetSystemPaletteEntries(S, 0, uint32_t(D.Colors()), System.data());
    for (int32_t i = 0; i < D.Colors(); ++i) {
      // System entries are turned into RGBQUAD order, and an index the system palette did not
      // supply takes the colour GetDIBits reported.
      const tagRGBQUAD Q = uint32_t(i) < Got ? tagRGBQUAD{System[size_t(i)].peBlue, System[size_t(i)].peGreen,
                                                          System[size_t(i)].peRed, 0}
                                             : Reported[i];
      D.SetPaletteEntry(i, tagRGBQUAD{Q.rgbBlue, Q.rgbGreen, Q.rgbRed, 0});
    }
    // Puts back the palette that was selected in the screen DC before.
    SelectPalette(S, OldPalette, true);
    RealizePalette(S);
  }
}
