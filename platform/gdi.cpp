/*
 * Emulates a small set of GDI calls in memory: bitmaps, palettes and device contexts live in one
 * process-wide table keyed by integer handles, and the exported functions lock the table, look up
 * their handles by kind and work on the stored objects. Bitmaps keep bottom-up rows padded to 4
 * bytes, and TView gives both stored bitmaps and caller-supplied packed bitmaps one pixel
 * interface that the copy and stretch routines use to read, convert and write colours. The
 * transfer calls on a screen context from GetDC report success but store nothing, while a memory
 * context from CreateCompatibleDC draws into the bitmap selected into it, which at first is a
 * shared stock bitmap. DeleteObject refuses a bitmap until it has been unselected or its context
 * has been deleted.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/global_memory.h"
#include "platform/last_error.h"

namespace platform {

namespace {

// Fail sets this code for rejected arguments; the handle lookups set ERROR_INVALID_HANDLE instead.
constexpr uint32_t ERROR_INVALID_PARAMETER = 22;  // EINVAL
// GetDeviceCaps reports these fixed values for every context, and CreateDIBitmap gives bitmaps
// made for a screen context 32 bits per pixel.
constexpr int ScreenBits = 32;
constexpr int ScreenDpi = 96;

// A bitmap as stored: Stride is StrideOf(Width, Bpp), Pixels holds Stride * Height bytes, and
// Table is the colour table, which is empty above 8 bits per pixel.
struct TBitmapObject {
  int32_t Width = 0, Height = 0, Bpp = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Pixels;  // rows bottom-up, padded to 4 bytes
  std::vector<tagRGBQUAD> Table;
  // Only CreateDIBSection sets this, and GetObject hands out a pixel pointer only for such
  // bitmaps.
  bool Section = false;
  // This is the memory context the bitmap is selected into, or 0. The stock bitmap never records
  // one, so it can sit in any number of contexts at once.
  HDC SelectedIn = 0;
};

struct TPaletteObject {
  std::vector<PALETTEENTRY> Entries;
};

// Screen contexts come from GetDC and hold no pixels. Memory contexts start with the stock bitmap
// and stock palette, and StretchMode controls how StretchDIBits shrinks a block to one pixel.
struct TDCObject {
  bool Screen = false;
  HBITMAP Bitmap = 0;
  HPALETTE Palette = 0;
  int StretchMode = BLACKONWHITE;
  POINT BrushOrigin{0, 0};
};

using TObject = std::variant<TBitmapObject, TPaletteObject, TDCObject>;

// Sessions in different threads meet in the table and the handle counter: every function of
// the layer holds this lock while it runs (recursive, as some call others).
std::recursive_mutex& Guard() {
  static std::recursive_mutex Mutex;
  return Mutex;
}
using TGuard = std::lock_guard<std::recursive_mutex>;

// Every live object is stored by its handle. A handle's kind is the variant alternative it holds,
// so Find never returns an object of another kind.
std::map<uintptr_t, TObject>& Table() {
  static std::map<uintptr_t, TObject> Objects;
  return Objects;
}

// The stock objects: a 1 x 1 monochrome bitmap and a black and white palette; never freed.
HBITMAP StockBitmap = 0;
HPALETTE StockPalette = 0;
// Each new object gets the current value and the counter then grows by 4, so 0 is never a handle
// and can stand for failure.
uintptr_t NextHandle = 0x10000;

// Returns the object only when it is of kind T; otherwise it returns null and sets
// ERROR_INVALID_HANDLE, which callers rely on instead of setting an error of their own.
template <class T>
T* Find(uintptr_t Handle) {
  auto It = Table().find(Handle);
  T* P = It == Table().end() ? nullptr : std::get_if<T>(&It->second);
  if (P == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return P;
}

// Callers hold Guard(), since the counter and the table are shared between threads.
uintptr_t Add(TObject Object) {
  const uintptr_t H = NextHandle;
  NextHandle += 4;
  Table().emplace(H, std::move(Object));
  return H;
}

// Sets ERROR_INVALID_PARAMETER and returns Value, so a failing return fits in one expression.
template <class T>
T Fail(T Value) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return Value;
}

bool ValidBpp(int Bpp) { return Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32; }

// The sizes of the header versions (information, with colour masks, with an alpha mask too,
// 4 and 5). The colour table lies biSize bytes in, and the caller's buffer is known to hold no
// more than a header of a real version before it.
bool KnownHeaderSize(uint32_t Size) { return Size == 40 || Size == 52 || Size == 56 || Size == 108 || Size == 124; }

// The row size is rounded up to whole 32-bit words. Width 3 at 24 bits is 72 bits, and (72 + 31) /
// 32 = 3 words, which is 12 bytes; width 10 at 1 bit takes 4 bytes.
size_t StrideOf(int32_t Width, int Bpp) { return ((size_t(Width) * size_t(Bpp) + 31) / 32) * 4; }

// Rejects zero or negative sizes, so top-down bitmaps with a negative height are refused, and also
// any pixel store larger than GlobalMaxBlockSize.
bool SizeFits(int32_t Width, int32_t Height, int Bpp) {
  return Width > 0 && Height > 0 && StrideOf(Width, Bpp) * size_t(Height) <= GlobalMaxBlockSize;
}

// Grey ramps for the palette depths: 1 bit gives black and white, 4 bits give sixteen greys 0, 16
// .. 240 in steps of 256 / 16, and 8 bits give 0 .. 255. Deeper bitmaps get no table.
std::vector<tagRGBQUAD> DefaultTable(int Bpp) {
  if (Bpp > 8) return {};
  if (Bpp == 1) return {tagRGBQUAD{0, 0, 0, 0}, tagRGBQUAD{255, 255, 255, 0}};
  const int N = 1 << Bpp;
  std::vector<tagRGBQUAD> T;
  for (int i = 0; i < N; ++i) {
    const uint8_t G = uint8_t(256 / N * i);
    T.push_back(tagRGBQUAD{G, G, G, 0});
  }
  return T;
}

// Makes the stock bitmap and palette on first use; callers hold Guard(). The bitmap's 4-byte
// stride matches StrideOf(1, 1).
HBITMAP EnsureStock() {
  if (StockBitmap == 0) {
    TBitmapObject B;
    B.Width = B.Height = B.Bpp = 1;
    B.Stride = 4;
    B.Pixels.assign(4, 0);
    B.Table = DefaultTable(1);
    StockBitmap = Add(std::move(B));
    StockPalette = Add(TPaletteObject{{PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}}});
  }
  return StockBitmap;
}

// Pixels of a bitmap or of a packed bitmap in caller memory, rows counted from the bottom.
struct TView {
  int32_t Width = 0, Height = 0, Bpp = 0;
  size_t Stride = 0;
  uint8_t* Bits = nullptr;
  const tagRGBQUAD* Colours = nullptr;
  int ColourCount = 0;
  // Row 0 is the first row in memory and, since rows are stored bottom-up, the bottom of the
  // image.
  uint8_t* Row(int32_t FromBottom) const { return Bits + size_t(FromBottom) * Stride; }
};

// The view points into B's vectors, so it is valid only while B stays in the table.
TView ViewOf(TBitmapObject& B) {
  return TView{B.Width, B.Height, B.Bpp, B.Stride, B.Pixels.data(), B.Table.data(), int(B.Table.size())};
}

// Accepts only uncompressed, single-plane headers of a known size with a supported depth and a
// size that SizeFits allows, and reads the colour table biSize bytes in. ColourCount is biClrUsed
// when that is set and below the full count, else the full count: 8 bits with biClrUsed 16 gives
// 16, with 0 or 300 gives 256, and any depth above 8 gives 0.
bool ViewOf(const BITMAPINFO* Info, const void* Bits, TView& V) {
  if (Info == nullptr || Bits == nullptr) return false;
  const BITMAPINFOHEADER& H = Info->bmiHeader;
  if (!KnownHeaderSize(H.biSize) || H.biCompression != BI_RGB || !ValidBpp(H.biBitCount) || H.biPlanes > 1 ||
      !SizeFits(H.biWidth, H.biHeight, H.biBitCount))
    return false;
  V.Width = H.biWidth;
  V.Height = H.biHeight;
  V.Bpp = H.biBitCount;
  V.Stride = StrideOf(V.Width, V.Bpp);
  V.Bits = static_cast<uint8_t*>(const_cast<void*>(Bits));
  V.Colours = reinterpret_cast<const tagRGBQUAD*>(reinterpret_cast<const uint8_t*>(Info) + H.biSize);
  const int Full = V.Bpp <= 8 ? 1 << V.Bpp : 0;
  V.ColourCount = H.biClrUsed > 0 && int64_t(H.biClrUsed) < Full ? int(H.biClrUsed) : Full;
  return true;
}

// For 1 bit, the leftmost pixel is in the high bit, so X 10 is byte 1 at shift 5. For 4 bits, even
// X values sit in the high nibble.
uint32_t ReadIndex(const TView& V, int32_t X, int32_t Row) {
  const uint8_t* P = V.Row(Row);
  switch (V.Bpp) {
    case 1: return (P[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (P[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
    default: return P[X];
  }
}

// 16-bit pixels are read as little-endian 5-5-5 with blue lowest, and each field is widened by
// repeating its top bits, so 31 gives 255 and 16 gives 132. An index past the colour table reads
// as black.
tagRGBQUAD ReadPixel(const TView& V, int32_t X, int32_t Row) {
  const uint8_t* P = V.Row(Row);
  switch (V.Bpp) {
    case 16: {
      const uint16_t W = uint16_t(P[2 * X] | (P[2 * X + 1] << 8));
      auto Widen = [](int C) { return uint8_t((C << 3) | (C >> 2)); };
      return tagRGBQUAD{Widen(W & 31), Widen((W >> 5) & 31), Widen((W >> 10) & 31), 0};
    }
    case 24: return tagRGBQUAD{P[3 * X], P[3 * X + 1], P[3 * X + 2], 0};
    case 32: return tagRGBQUAD{P[4 * X], P[4 * X + 1], P[4 * X + 2], 0};
    default: {
      const uint32_t I = ReadIndex(V, X, Row);
      return int(I) < V.ColourCount ? V.Colours[I] : tagRGBQUAD{0, 0, 0, 0};
    }
  }
}

// Changes only the bits of pixel X and leaves its neighbours in the same byte as they were.
void WriteIndex(const TView& V, int32_t X, int32_t Row, uint32_t Index) {
  uint8_t* P = V.Row(Row);
  switch (V.Bpp) {
    case 1: {
      const uint8_t Mask = uint8_t(0x80 >> (X & 7));
      P[X >> 3] = uint8_t(Index & 1 ? P[X >> 3] | Mask : P[X >> 3] & ~Mask);
      break;
    }
    case 4: {
      const int Shift = (X & 1) ? 0 : 4;
      P[X >> 1] = uint8_t((P[X >> 1] & ~(15 << Shift)) | ((Index & 15) << Shift));
      break;
    }
    default: P[X] = uint8_t(Index); break;
  }
}

// Palette depths store the nearest table entry by squared RGB distance, taking the first of equal
// ones. For example, (200, 200, 200) is 120000 from black and 9075 from white in a black-and-white
// table, so index 1 is stored. With an empty table, index 0 is written.
void WritePixel(const TView& V, int32_t X, int32_t Row, const tagRGBQUAD& C) {
  uint8_t* P = V.Row(Row);
  switch (V.Bpp) {
    case 16: {
      // Keeps the top 5 bits of each channel, and the high bit of the word stays 0.
      const uint16_t W = uint16_t(((C.rgbRed >> 3) << 10) | ((C.rgbGreen >> 3) << 5) | (C.rgbBlue >> 3));
      P[2 * X] = uint8_t(W);
      P[2 * X + 1] = uint8_t(W >> 8);
      break;
    }
    case 24: P[3 * X] = C.rgbBlue, P[3 * X + 1] = C.rgbGreen, P[3 * X + 2] = C.rgbRed; break;
    case 32: P[4 * X] = C.rgbBlue, P[4 * X + 1] = C.rgbGreen, P[4 * X + 2] = C.rgbRed, P[4 * X + 3] = 0; break;
    default: {
      int Best = 0;
      int64_t BestDistance = INT64_MAX;
      for (int i = 0; i < V.ColourCount; ++i) {
        const tagRGBQUAD& Q = V.Colours[i];
        const int64_t D = int64_t(Q.rgbRed - C.rgbRed) * (Q.rgbRed - C.rgbRed) +
                          int64_t(Q.rgbGreen - C.rgbGreen) * (Q.rgbGreen - C.rgbGreen) +
                          int64_t(Q.rgbBlue - C.rgbBlue) * (Q.rgbBlue - C.rgbBlue);
        if (D < BestDistance) BestDistance = D, Best = i;
      }
      WriteIndex(V, X, Row, uint32_t(Best));
      break;
    }
  }
}

// Same bit count: the stored values move as they are; otherwise through their colours.
void CopyPixel(const TView& From, int32_t FX, int32_t FRow, const TView& To, int32_t TX, int32_t TRow) {
  // Indices move without either table being consulted, so the pixel takes whatever colour the
  // target's table gives that index.
  if (From.Bpp == To.Bpp && From.Bpp <= 8) WriteIndex(To, TX, TRow, ReadIndex(From, FX, FRow));
  else WritePixel(To, TX, TRow, ReadPixel(From, FX, FRow));
}

// Narrows the steps First .. End - 1 to those i that put Origin + i inside 0 .. Extent - 1, so
// that a walk over a requested area costs no more than the part of it that lies inside.
void ClipSteps(int64_t& First, int64_t& End, int64_t Origin, int64_t Extent) {
  First = std::max(First, -Origin);
  End = std::min(End, Extent - Origin);
}

// The bitmap a memory context draws into, or null for the screen and unknown handles.
TBitmapObject* DrawingTarget(HDC DC, bool& Screen) {
  TDCObject* D = Find<TDCObject>(DC);
  Screen = D != nullptr && D->Screen;
  return D == nullptr || D->Screen ? nullptr : Find<TBitmapObject>(D->Bitmap);
}

// Pixels start at zero and palette depths get the grey DefaultTable; callers check the size before
// calling.
HBITMAP NewBitmap(int32_t Width, int32_t Height, int Bpp, bool Section) {
  TBitmapObject B;
  B.Width = Width;
  B.Height = Height;
  B.Bpp = Bpp;
  B.Stride = StrideOf(Width, Bpp);
  B.Pixels.assign(B.Stride * size_t(Height), 0);
  B.Table = DefaultTable(Bpp);
  B.Section = Section;
  return Add(std::move(B));
}

}  // namespace

// Only window 0 is accepted, and each call adds a new screen context that ReleaseDC removes.
HDC GetDC(HWND Window) {
  TGuard Lock(Guard());
  if (Window != 0) return Fail<HDC>(0);
  EnsureStock();
  TDCObject D;
  D.Screen = true;
  D.Palette = StockPalette;
  return Add(D);
}

// Removes screen contexts only; a memory context must be removed with DeleteDC.
int ReleaseDC(HWND, HDC DC) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || !D->Screen) return 0;
  Table().erase(DC);
  return 1;
}

// DC 0 or any live context is accepted, but the new context takes nothing from it and always
// starts with the stock bitmap and palette.
HDC CreateCompatibleDC(HDC DC) {
  TGuard Lock(Guard());
  if (DC != 0 && Find<TDCObject>(DC) == nullptr) return 0;
  TDCObject D;
  D.Bitmap = EnsureStock();
  D.Palette = StockPalette;
  return Add(D);
}

// Releases the selected bitmap so that it can be selected elsewhere or deleted, but the bitmap
// itself stays in the table.
bool DeleteDC(HDC DC) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || D->Screen) return false;
  if (TBitmapObject* B = Find<TBitmapObject>(D->Bitmap); B != nullptr && D->Bitmap != StockBitmap) B->SelectedIn = 0;
  Table().erase(DC);
  return true;
}

// The answers are fixed and do not depend on the context; RASTERCAPS 0 reports no palette support.
int GetDeviceCaps(HDC DC, int Index) {
  TGuard Lock(Guard());
  if (Find<TDCObject>(DC) == nullptr) return 0;
  switch (Index) {
    case BITSPIXEL: return ScreenBits;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0;  // no palette
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenDpi;
    default: return 0;
  }
}

// Dummy only satisfies ViewOf's check for pixel memory, since the new section has its own zeroed
// pixels. The colour table is copied from Info, and *Bits is pointed at the section's pixel
// vector.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, uint32_t Usage, void** Bits, uintptr_t, uint32_t) {
  TGuard Lock(Guard());
  if (Bits != nullptr) *Bits = nullptr;
  TView V;
  uint8_t Dummy = 0;
  if (Usage != DIB_RGB_COLORS || !ViewOf(Info, &Dummy, V)) return Fail<HBITMAP>(0);
  const HBITMAP H = NewBitmap(V.Width, V.Height, V.Bpp, true);
  TBitmapObject& B = std::get<TBitmapObject>(Table().at(H));
  B.Table.assign(V.Colours, V.Colours + V.ColourCount);
  if (Bits != nullptr) *Bits = B.Pixels.data();
  return H;
}

// When given, Bits hold rows top-down with each row padded to 2 bytes, and they are stored
// bottom-up with 4-byte padding. For width 10 at 1 bit, each row copies 2 bytes, read at a 2-byte
// step, into a 4-byte stored row.
HBITMAP CreateBitmap(int32_t Width, int32_t Height, uint32_t Planes, uint32_t BitCount, const void* Bits) {
  TGuard Lock(Guard());
  if (Planes != 1 || !ValidBpp(int(BitCount)) || !SizeFits(Width, Height, int(BitCount))) return Fail<HBITMAP>(0);
  const HBITMAP H = NewBitmap(Width, Height, int(BitCount), false);
  if (Bits != nullptr) {
    TBitmapObject& B = std::get<TBitmapObject>(Table().at(H));
    const size_t In = ((size_t(Width) * BitCount + 15) / 16) * 2;
    const size_t Used = (size_t(Width) * BitCount + 7) / 8;
    for (int32_t y = 0; y < Height; ++y)
      std::memcpy(B.Pixels.data() + size_t(Height - 1 - y) * B.Stride, static_cast<const uint8_t*>(Bits) + size_t(y) * In,
                  Used);
  }
  return H;
}

// The new bitmap takes Header's size but the context's depth: 32 bits for a screen, else the depth
// of the selected bitmap. With CBM_INIT, the overlap of Info's pixels and the new bitmap is
// converted pixel by pixel, with both counted from the bottom row.
HBITMAP CreateDIBitmap(HDC DC, const BITMAPINFOHEADER* Header, uint32_t Init, const void* Bits,
                       const BITMAPINFO* Info, uint32_t Usage) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || Header == nullptr || Usage != DIB_RGB_COLORS) return Fail<HBITMAP>(0);
  int Bpp = ScreenBits;
  if (!D->Screen)
    if (const TBitmapObject* Selected = Find<TBitmapObject>(D->Bitmap)) Bpp = Selected->Bpp;
  if (!SizeFits(Header->biWidth, Header->biHeight, Bpp)) return Fail<HBITMAP>(0);
  TView Source;
  if ((Init & CBM_INIT) != 0 && !ViewOf(Info, Bits, Source)) return Fail<HBITMAP>(0);
  const HBITMAP H = NewBitmap(Header->biWidth, Header->biHeight, Bpp, false);
  if ((Init & CBM_INIT) != 0) {
    const TView Target = ViewOf(std::get<TBitmapObject>(Table().at(H)));
    for (int32_t y = 0; y < std::min(Source.Height, Target.Height); ++y)
      for (int32_t x = 0; x < std::min(Source.Width, Target.Width); ++x)
        WritePixel(Target, x, y, ReadPixel(Source, x, y));
  }
  return H;
}

// The entries follow the 16-bit version and count fields, starting 4 bytes in. The version must be
// 0x300 and the count at least 1.
HPALETTE CreatePalette(const LOGPALETTE* Palette) {
  TGuard Lock(Guard());
  if (Palette == nullptr || Palette->palVersion != 0x300 || Palette->palNumEntries == 0) return Fail<HPALETTE>(0);
  const auto* Entries = reinterpret_cast<const PALETTEENTRY*>(reinterpret_cast<const uint8_t*>(Palette) + 4);
  return Add(TPaletteObject{{Entries, Entries + Palette->palNumEntries}});
}

// A null Entries asks for the entry count. Otherwise the call copies up to Count entries from
// Start and returns how many it copied, which is 0 when Start is past the end.
uint32_t GetPaletteEntries(HPALETTE Palette, uint32_t Start, uint32_t Count, PALETTEENTRY* Entries) {
  TGuard Lock(Guard());
  const TPaletteObject* P = Find<TPaletteObject>(Palette);
  if (P == nullptr) return 0;
  if (Entries == nullptr) return uint32_t(P->Entries.size());
  uint32_t N = 0;
  for (; N < Count && Start + N < P->Entries.size(); ++N) Entries[N] = P->Entries[Start + N];
  return N;
}

// Only bitmaps can be selected, and only into memory contexts. A bitmap held by another context is
// refused, but reselecting it into its own context is allowed; the old bitmap is released and
// returned so the caller can put it back.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  TBitmapObject* B = Find<TBitmapObject>(Object);
  if (D == nullptr || B == nullptr || D->Screen) return Fail<HGDIOBJ>(0);
  if (Object != StockBitmap && B->SelectedIn != 0 && B->SelectedIn != DC) return Fail<HGDIOBJ>(0);
  const HBITMAP Old = D->Bitmap;
  if (TBitmapObject* OldB = Find<TBitmapObject>(Old); OldB != nullptr && Old != StockBitmap) OldB->SelectedIn = 0;
  if (Object != StockBitmap) B->SelectedIn = DC;
  D->Bitmap = Object;
  return Old;
}

// Stock objects are never freed, but deleting one reports success once they exist. Contexts are
// refused as invalid handles, and a bitmap still selected into a context is refused with
// ERROR_INVALID_PARAMETER.
bool DeleteObject(HGDIOBJ Object) {
  TGuard Lock(Guard());
  if (Object == StockBitmap || Object == StockPalette) return Object != 0;
  auto It = Table().find(Object);
  if (It == Table().end() || std::holds_alternative<TDCObject>(It->second)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (const auto* B = std::get_if<TBitmapObject>(&It->second); B != nullptr && B->SelectedIn != 0) return Fail(false);
  Table().erase(It);
  return true;
}

// A bitmap fills a BITMAP that uses the stored stride as its row width and carries a pixel pointer
// only for sections. A palette writes its 16-bit entry count. Any other object, or a Size that is
// too small, fails.
int GetObject(HGDIOBJ Object, int Size, void* Out) {
  TGuard Lock(Guard());
  auto It = Table().find(Object);
  if (It == Table().end() || Out == nullptr) return Fail(0);
  if (auto* B = std::get_if<TBitmapObject>(&It->second)) {
    if (Size < int(sizeof(BITMAP))) return Fail(0);
    BITMAP R{0, B->Width, B->Height, int32_t(B->Stride), 1, uint16_t(B->Bpp), B->Section ? B->Pixels.data() : nullptr};
    std::memcpy(Out, &R, sizeof(R));
    return int(sizeof(R));
  }
  if (auto* P = std::get_if<TPaletteObject>(&It->second)) {
    if (Size < 2) return Fail(0);
    const uint16_t N = uint16_t(P->Entries.size());
    std::memcpy(Out, &N, 2);
    return 2;
  }
  return Fail(0);
}

// Any palette can be selected into any context; the flag is ignored and the old palette is
// returned.
HPALETTE SelectPalette(HDC DC, HPALETTE Palette, bool) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || Find<TPaletteObject>(Palette) == nullptr) return 0;
  const HPALETTE Old = D->Palette;
  D->Palette = Palette;
  return Old;
}

// Nothing is mapped: the call returns the number of entries in the selected palette, or 0 for an
// unknown context or palette.
uint32_t RealizePalette(HDC DC) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  const TPaletteObject* P = D == nullptr ? nullptr : Find<TPaletteObject>(D->Palette);
  return P == nullptr ? 0 : uint32_t(P->Entries.size());
}

// There is no system palette, so this returns 0 without copying any entries.
uint32_t GetSystemPaletteEntries(HDC, uint32_t, uint32_t, PALETTEENTRY*) { return 0; }

// With Bits null, Info is filled in instead of pixels: biSizeImage, plus a table of exactly
// 2^biBitCount entries for palette depths. With Bits, rows Start .. Start + Lines - 1, counted
// from the bottom, go into Bits from its first row on.
int GetDIBits(HDC DC, HBITMAP Bitmap, uint32_t Start, uint32_t Lines, void* Bits, BITMAPINFO* Info, uint32_t Usage) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  TBitmapObject* B = Find<TBitmapObject>(Bitmap);
  if (D == nullptr || B == nullptr || Info == nullptr || Usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& H = Info->bmiHeader;
  if (!KnownHeaderSize(H.biSize) || H.biWidth != B->Width || H.biHeight != B->Height || !ValidBpp(H.biBitCount) ||
      H.biCompression != BI_RGB)
    return Fail(0);
  auto* Colours = reinterpret_cast<tagRGBQUAD*>(reinterpret_cast<uint8_t*>(Info) + H.biSize);
  if (Bits == nullptr) {
    H.biSizeImage = uint32_t(StrideOf(H.biWidth, H.biBitCount) * size_t(H.biHeight));
    if (H.biBitCount <= 8) {
      // The bitmap's own table is used only at its own depth, and other depths get the grey ramp.
      // A palette other than the stock one selected into the context takes precedence over both.
      std::vector<tagRGBQUAD> T = B->Table;
      if (H.biBitCount != B->Bpp) T = DefaultTable(H.biBitCount);
      const TPaletteObject* P = D->Palette != StockPalette ? Find<TPaletteObject>(D->Palette) : nullptr;
      if (P != nullptr) {
        T.assign(P->Entries.size(), tagRGBQUAD{});
        for (size_t i = 0; i < T.size(); ++i)
          T[i] = tagRGBQUAD{P->Entries[i].peBlue, P->Entries[i].peGreen, P->Entries[i].peRed, 0};
      }
      // Shorter tables are padded with black, and longer ones are cut to the depth's entry count.
      T.resize(size_t(1) << H.biBitCount, tagRGBQUAD{0, 0, 0, 0});
      std::memcpy(Colours, T.data(), T.size() * sizeof(tagRGBQUAD));
    }
    return B->Height;
  }
  TView Target;
  if (!ViewOf(Info, Bits, Target)) return Fail(0);
  const TView Source = ViewOf(*B);
  const int32_t First = int32_t(std::min<uint32_t>(Start, uint32_t(B->Height)));
  const int32_t Last = int32_t(std::min<uint64_t>(uint64_t(Start) + Lines, uint64_t(B->Height)));
  for (int32_t y = First; y < Last; ++y) {
    if (Source.Bpp == Target.Bpp) {
      // Equal depths copy whole stored rows. The strides are then equal too, because both come
      // from StrideOf with the same checked width.
      std::memcpy(Target.Row(y - First), Source.Row(y), Source.Stride);
      continue;
    }
    for (int32_t x = 0; x < B->Width; ++x) CopyPixel(Source, x, y, Target, x, y - First);
  }
  return Last - First;
}

// Y counts down from the top of the target, while YSrc counts up from the bottom of the full
// bitmap that Info describes. A screen context checks the arguments, returns Lines and draws
// nothing; a memory context returns the number of rows that Bits actually hold.
int SetDIBitsToDevice(HDC DC, int32_t X, int32_t Y, uint32_t Width, uint32_t Height, int32_t XSrc, int32_t YSrc,
                      uint32_t StartScan, uint32_t Lines, const void* Bits, const BITMAPINFO* Info, uint32_t Usage) {
  TGuard Lock(Guard());
  TView Source;
  bool Screen = false;
  TBitmapObject* B = DrawingTarget(DC, Screen);
  if ((B == nullptr && !Screen) || Usage != DIB_RGB_COLORS) return 0;
  // Bits hold the rows StartScan .. StartScan + Lines - 1 of the bitmap Info describes.
  if (!ViewOf(Info, Bits, Source)) return Fail(0);
  const int64_t Available = std::min<int64_t>(Lines, int64_t(Source.Height) - StartScan);
  if (Available <= 0) return Fail(0);
  Source.Height = int32_t(Available);
  if (Screen) return int(Lines);
  const TView Target = ViewOf(*B);
  // Step j reads source row Top - j (from the bottom) into target row Y + j (from the top).
  const int64_t Top = int64_t(YSrc) + int64_t(Height) - 1 - StartScan;
  int64_t J0 = 0, J1 = Height, I0 = 0, I1 = Width;
  ClipSteps(J0, J1, Y, Target.Height);
  // Keeps 0 <= Top - j < Source.Height, that is, j runs from Top - Source.Height + 1 to Top, so
  // the row clips bound both the target rows and the source rows.
  ClipSteps(J0, J1, Source.Height - 1 - Top, Source.Height);
  ClipSteps(I0, I1, X, Target.Width);
  ClipSteps(I0, I1, XSrc, Source.Width);
  for (int64_t j = J0; j < J1; ++j) {
    // Turns Y + j, counted from the top, into the stored bottom-up row index.
    const int32_t TargetRow = int32_t(Target.Height - 1 - (Y + j));
    for (int64_t i = I0; i < I1; ++i)
      CopyPixel(Source, int32_t(XSrc + i), int32_t(Top - j), Target, int32_t(X + i), TargetRow);
  }
  return int(Source.Height);
}

// YDest counts from the target's top. Each target pixel maps to a block of source rows from j *
// SrcHeight / DestHeight up to (j + 1) * SrcHeight / DestHeight, with at least one row, and the
// same holds for columns. Shrinking 3 rows to 2 gives row 0, then rows 1 and 2; enlarging 1 row to
// 2 gives row 0 twice. Only SRCCOPY is accepted, and a screen context returns DestHeight without
// drawing.
int StretchDIBits(HDC DC, int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight, int32_t XSrc,
                  int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits, const BITMAPINFO* Info,
                  uint32_t Usage, uint32_t Rop) {
  TGuard Lock(Guard());
  TView Source;
  bool Screen = false;
  TBitmapObject* B = DrawingTarget(DC, Screen);
  if ((B == nullptr && !Screen) || Usage != DIB_RGB_COLORS || Rop != SRCCOPY || !ViewOf(Info, Bits, Source) ||
      DestWidth <= 0 || DestHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0)
    return Fail(0);
  if (Screen) return DestHeight;
  const int Mode = Find<TDCObject>(DC)->StretchMode;
  const TView Target = ViewOf(*B);
  // Source rows from the top: the rectangle's lower-left corner is (XSrc, YSrc) from the bottom.
  const int64_t SrcTop = int64_t(Source.Height) - YSrc - SrcHeight;
  // New pixels outside the target, and source pixels of a block outside the source, are not
  // walked at all.
  int64_t J0 = 0, J1 = DestHeight, I0 = 0, I1 = DestWidth;
  ClipSteps(J0, J1, YDest, Target.Height);
  ClipSteps(I0, I1, XDest, Target.Width);
  for (int64_t j = J0; j < J1; ++j) {
    const int64_t TY = int64_t(YDest) + j;
    int64_t Y0 = j * SrcHeight / DestHeight, Y1 = std::max(Y0 + 1, (j + 1) * SrcHeight / DestHeight);
    ClipSteps(Y0, Y1, SrcTop, Source.Height);
    for (int64_t i = I0; i < I1; ++i) {
      const int64_t TX = int64_t(XDest) + i;
      int64_t X0 = i * SrcWidth / DestWidth, X1 = std::max(X0 + 1, (i + 1) * SrcWidth / DestWidth);
      ClipSteps(X0, X1, XSrc, Source.Width);
      // Colour on colour keeps the first source pixel; black on white keeps the darkest,
      // white on black the lightest, halftone the mean of the block.
      int64_t Sum[3] = {0, 0, 0}, Count = 0;
      tagRGBQUAD Result{};
      bool First = true;
      for (int64_t y = Y0; y < Y1; ++y)
        for (int64_t x = X0; x < X1; ++x) {
          const int64_t SX = XSrc + x, SY = SrcTop + y;
          const tagRGBQUAD C = ReadPixel(Source, int32_t(SX), int32_t(Source.Height - 1 - SY));
          const int Grey = C.rgbRed + C.rgbGreen + C.rgbBlue;
          const int Best = Result.rgbRed + Result.rgbGreen + Result.rgbBlue;
          // Brightness here is the plain sum of red, green and blue, and the first pixel of the
          // block always starts the choice.
          if (First || (Mode == BLACKONWHITE && Grey < Best) || (Mode == WHITEONBLACK && Grey > Best)) Result = C;
          First = false;
          Sum[0] += C.rgbBlue, Sum[1] += C.rgbGreen, Sum[2] += C.rgbRed, ++Count;
        }
      // A block lying wholly outside the source leaves the target pixel as it was.
      if (Count == 0) continue;
      // The mean is taken per channel with integer division, which truncates.
      if (Mode == HALFTONE)
        Result = tagRGBQUAD{uint8_t(Sum[0] / Count), uint8_t(Sum[1] / Count), uint8_t(Sum[2] / Count), 0};
      WritePixel(Target, int32_t(TX), int32_t(Target.Height - 1 - TY), Result);
    }
  }
  return DestHeight;
}

// A mode outside BLACKONWHITE .. HALFTONE returns 0 and keeps the current mode; otherwise the
// previous mode is returned.
int SetStretchBltMode(HDC DC, int Mode) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
  const int Old = D->StretchMode;
  D->StretchMode = Mode;
  return Old;
}

int GetStretchBltMode(HDC DC) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  return D == nullptr ? 0 : D->StretchMode;
}

// The origin is only stored for GetBrushOrgEx to return; no drawing code here reads it.
bool SetBrushOrgEx(HDC DC, int32_t X, int32_t Y, POINT* Old) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr) return false;
  if (Old != nullptr) *Old = D->BrushOrigin;
  D->BrushOrigin = POINT{X, Y};
  return true;
}

bool GetBrushOrgEx(HDC DC, POINT* Origin) {
  TGuard Lock(Guard());
  TDCObject* D = Find<TDCObject>(DC);
  if (D == nullptr || Origin == nullptr) return false;
  *Origin = D->BrushOrigin;
  return true;
}

// COLORREF keeps red in the low byte and blue in bits 16 .. 23, and Y counts from the top. The
// result is read back, so a palette bitmap returns the nearest entry actually stored rather than
// Colour. A screen context has no pixels and returns CLR_INVALID.
COLORREF SetPixel(HDC DC, int32_t X, int32_t Y, COLORREF Colour) {
  TGuard Lock(Guard());
  bool Screen = false;
  TBitmapObject* B = DrawingTarget(DC, Screen);
  if (B == nullptr || X < 0 || Y < 0 || X >= B->Width || Y >= B->Height) return CLR_INVALID;
  const TView V = ViewOf(*B);
  WritePixel(V, X, B->Height - 1 - Y, tagRGBQUAD{uint8_t(Colour >> 16), uint8_t(Colour >> 8), uint8_t(Colour), 0});
  // GetPixel takes the same recursive lock again while this call still holds it.
  return GetPixel(DC, X, Y);
}

COLORREF GetPixel(HDC DC, int32_t X, int32_t Y) {
  TGuard Lock(Guard());
  bool Screen = false;
  TBitmapObject* B = DrawingTarget(DC, Screen);
  if (B == nullptr || X < 0 || Y < 0 || X >= B->Width || Y >= B->Height) return CLR_INVALID;
  const tagRGBQUAD C = ReadPixel(ViewOf(*B), X, B->Height - 1 - Y);
  return RGB(C.rgbRed, C.rgbGreen, C.rgbBlue);
}

// Counts live objects of every kind, contexts included, minus the two stock objects once they
// exist.
size_t GdiObjectCount() {
  TGuard Lock(Guard());
  return Table().size() - (StockBitmap != 0 ? 2 : 0);
}

}  // namespace platform
