// TDIB: one packed device-independent bitmap in a movable global-memory block (a 40-byte
// header, the full palette of indexed formats, rows bottom-up padded to 4 bytes), with a row
// table whose entry 0 is the top row and per-format pixel accessors.
//
// The operations are grouped by concern; each group is a base class declared in its folder.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/border_ops.h"
#include "analysis/form_ops.h"
#include "analysis/layout_ops.h"
#include "analysis/line_ops.h"
#include "analysis/page_ops.h"
#include "analysis/segmentation_ops.h"
#include "analysis/skew_ops.h"
#include "image/conversion_ops.h"
#include "image/count_ops.h"
#include "image/dib_types.h"
#include "image/draw_ops.h"
#include "image/file_ops.h"
#include "image/geometry_ops.h"
#include "image/histogram_ops.h"
#include "image/projection_ops.h"
#include "image/rect_helpers.h"
#include "image/region_ops.h"
#include "numerics/ColorHelper.h"
#include "platform/global_memory.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "restoration/cleanup_ops.h"
#include "restoration/restoration_ops.h"
// Photo to document and binding detection.
#include "restoration/binding_ops.h"
#include "restoration/photo_ops.h"
#include "tone/filter_ops.h"
#include "tone/threshold_ops.h"
// Character boxes of form fields.
#include "analysis/char_box_ops.h"

using platform::HGLOBAL;

// Load-time tables: Round(i x 0.30), Round(i x 0.59), Round(i x 0.11) half to even on the exact
// product, so white weighs 76 + 150 + 28 = 254; and floor(sqrt(n)) for n = 0 .. 16640.
extern const std::array<uint8_t, 256> GrayWeightRed;
extern const std::array<uint8_t, 256> GrayWeightGreen;
extern const std::array<uint8_t, 256> GrayWeightBlue;
extern const std::array<int32_t, 16642> IntSqrtTable;

// Weighed grey of a colour, at most 254.
inline uint8_t WeighedGray(uint8_t Blue, uint8_t Green, uint8_t Red) {
  return uint8_t(GrayWeightBlue[Blue] + GrayWeightGreen[Green] + GrayWeightRed[Red]);
}
// The low five bits of Value spread over 0 .. 255, Round(v x 255 / 31): a channel of the
// 16-bit words this library makes.
uint8_t Expand5Bit(uint32_t Value);
// Grey of a colour by conversion mode.
uint8_t ColorToGray(uint8_t Blue, uint8_t Green, uint8_t Red, TGrayConversionMode Mode);
// The same for a mode fixed at compile time, for loops over many pixels.
template <TGrayConversionMode Mode>
struct TGrayOf {
  uint8_t operator()(uint8_t B, uint8_t G, uint8_t R) const {
    if constexpr (Mode == gcAverage) {
      return uint8_t(rtl::RoundRatio(int64_t(B) + G + R, 3));
    } else if constexpr (Mode == gcRedComponent) {
      return R;
    } else if constexpr (Mode == gcGreenComponent) {
      return G;
    } else if constexpr (Mode == gcBlueComponent) {
      return B;
    } else if constexpr (Mode == gcMax || Mode == gcMin || Mode == gcLuminance || Mode == gcLuminanceSaturated) {
      const int Max = std::max({int(R), int(G), int(B)});
      const int Min = std::min({int(R), int(G), int(B)});
      if constexpr (Mode == gcMax) return uint8_t(Max);
      if constexpr (Mode == gcMin) return uint8_t(Min);
      if constexpr (Mode == gcLuminance) return uint8_t((Min + Max) / 2);
      return uint8_t(std::min(255, (Min + Max) / 2 + (Max - Min)));
    } else {
      return WeighedGray(B, G, R);
    }
  }
};
// Calls Fn with the TGrayOf of Mode, so the loop inside Fn is compiled once per mode; an unknown
// mode weighs.
template <class Fn>
decltype(auto) WithGrayOf(TGrayConversionMode Mode, Fn&& F) {
  switch (Mode) {
    case gcAverage: return F(TGrayOf<gcAverage>{});
    case gcMax: return F(TGrayOf<gcMax>{});
    case gcMin: return F(TGrayOf<gcMin>{});
    case gcLuminance: return F(TGrayOf<gcLuminance>{});
    case gcLuminanceSaturated: return F(TGrayOf<gcLuminanceSaturated>{});
    case gcRedComponent: return F(TGrayOf<gcRedComponent>{});
    case gcGreenComponent: return F(TGrayOf<gcGreenComponent>{});
    case gcBlueComponent: return F(TGrayOf<gcBlueComponent>{});
    default: return F(TGrayOf<gcWeighed>{});
  }
}

// Row sizes and block size of an image; nothing is written for pfDevice and pfCustom.
void CalcDIBSizes(int32_t Width, int32_t Height, TPixelFormat PixelFormat, uint32_t& BytesPerLine,
                  uint32_t& UsedBytesPerLine, uint32_t& TotalSize);
// Header plus palette: 48, 104, 1064 or 40 bytes.
uint32_t HeaderAndPaletteSize(TPixelFormat PixelFormat);
int32_t IntegerPower(int32_t Base, int32_t Exponent);
TPixelFormat BitCountToPixelFormat(int32_t BitCount);

// Where the parts of a packed bitmap lie, from its header and a file's row offset (0 for a
// block): raises the header messages; the sizes are not checked against any memory.
struct TDibLayout {
  TPixelFormat Format = pfCustom;
  int32_t Colors = 0;
  int64_t BytesPerLine = 0;
  int64_t UsedBytesPerLine = 0;
  int64_t PaletteEnd = 0;  // offsets from the header
  int64_t BitsStart = 0;
  int64_t End = 0;  // bytes the image needs from the header on
};
TDibLayout DibLayout(const BITMAPINFOHEADER& Header, uint32_t BitsOffset);
// Where Height rows of BytesPerLine bytes from BitsStart end; INT64_MAX when that overflows,
// which no memory holds, so every size check refuses such a header.
int64_t RowsEnd(int64_t BitsStart, int64_t BytesPerLine, int64_t Height);

tagRGBQUAD HSLToRGB(const THSL& Value);
void RGBToHSL(const tagRGBQUAD& Color, THSL& Result);

class TDIB : public ConversionOps,
             public GeometryOps,
             public HistogramOps,
             public FileOps,
             public DrawOps,
             public CountOps,
             public RegionOps,
             public ProjectionOps,
             public ThresholdOps,
             public FilterOps,
             public SegmentationOps,
             public SkewOps,
             public PageOps,
             public RestorationOps,
             public ColorHelperOps,
             public LineOps,
             public CleanupOps,
             public BorderOps,
             public LayoutOps,
             public PhotoOps,
             public BindingOps,
             public FormOps,
             public CharBoxOps {
  friend class ConversionOps;
  friend class GeometryOps;
  friend class HistogramOps;
  friend class FileOps;
  friend class DrawOps;
  friend class CountOps;
  friend class RegionOps;
  friend class ProjectionOps;
  friend class ThresholdOps;
  friend class FilterOps;
  friend class SegmentationOps;
  friend class SkewOps;
  friend class PageOps;
  friend class RestorationOps;
  friend class ColorHelperOps;
  friend class LineOps;
  friend class CleanupOps;
  friend class BorderOps;
  friend class LayoutOps;
  friend class PhotoOps;
  friend class BindingOps;
  friend class FormOps;
  friend class CharBoxOps;

public:
  using TGetPixelValue = uint32_t (TDIB::*)(int32_t X, int32_t Y) const;
  using TSetPixelValue = void (TDIB::*)(int32_t X, int32_t Y, uint32_t Value);

  TDIB();  // empty, pf8bit, FreeMemory True
  virtual ~TDIB();
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // ---- Container ---------------------------------------------------------------------------

  // A new zero-filled image, owned by this object; resolutions in dots per inch.
  void New(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, int32_t XRes, int32_t YRes);
  // A new image of a named paper size (case ignored) at Resolution dots per inch.
  void New(const std::string& PaperName, TPixelFormat APixelFormat, int32_t Resolution);
  // A copy of a whole packed-bitmap block; the object owns the copy.
  void New(HGLOBAL CopyFromHandle);

  void Deallocate();
  void FullUnlock();

  HGLOBAL Handle() const { return GetHandle(); }
  HGLOBAL GetHandle() const;
  // Adopts a block in place (no copy). A header that does not describe the block is refused
  // before anything is written; the block then stays the caller's, unchanged and unfreed.
  void SetHandle(HGLOBAL AHandle);

  bool FreeMemory() const { return FFreeMemory; }
  void SetFreeMemory(bool Value) { FFreeMemory = Value; }

  // Views of caller memory (a BMP file image, or a packed bitmap) of Size bytes: nothing is
  // copied, locked, normalised or freed. The header is checked against Size.
  void InitFromFilePointer(const void* FilePointer, size_t Size);
  void InitFromDIBPointer(const void* DIBPointer, size_t Size);

  // ---- Properties ----------------------------------------------------------------------------

  bool Empty() const { return FInfoHeader == nullptr; }
  uint32_t Width() const { return FInfoHeader ? uint32_t(FInfoHeader->biWidth) : 0; }
  uint32_t Height() const { return FInfoHeader ? uint32_t(FInfoHeader->biHeight) : 0; }
  int32_t XResolution() const;
  int32_t YResolution() const;
  void SetXResolution(int32_t Value);
  void SetYResolution(int32_t Value);
  int32_t BitCount() const;
  int32_t Planes() const;
  uint32_t BytesPerLine() const { return FBytesPerLine; }
  uint32_t UsedBytesPerLine() const { return FUsedBytesPerLine; }
  uint8_t* Bits() const { return FBits; }
  tagRGBQUAD* Palette() const { return FPalette; }
  uint8_t* const* LineBits() const { return FLinesBits.empty() ? nullptr : FLinesBits.data(); }
  int32_t Colors() const { return FColors; }
  int32_t ColorsUsed() const { return FColorsUsed; }
  BITMAPINFOHEADER* Header() const { return FInfoHeader; }
  uint8_t* DibInfoPointer() const { return FPointer; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  uint32_t MemorySize() const { return FMemorySize; }
  int32_t LockCount() const { return FLockCount; }

  // Row Y (0 = top) of the picture.
  uint8_t* ScanLine(int32_t Y) const { return FLinesBits[size_t(Y)]; }

  // (0, 0, Width - 1, Height - 1); an empty image raises the integer-overflow error.
  TRect ImageRect() const;

  // ---- Pixel access and palette ------------------------------------------------------------

  int32_t GetPixelValue(int32_t X, int32_t Y) const { return int32_t((this->*FGetPixelValue)(X, Y)); }
  void SetPixelValue(int32_t X, int32_t Y, int32_t Value) {
    (this->*FSetPixelValue)(X, Y, uint32_t(Value));
  }
  bool SetPixelValueSafe(int32_t X, int32_t Y, int32_t Value);
  void InvertPixelValue(int32_t X, int32_t Y);
  int32_t GetPixelThresholded(int32_t X, int32_t Y, uint8_t Threshold, uint8_t LoVal,
                              uint8_t HiVal) const;

  uint8_t GetPixelGray(int32_t X, int32_t Y, TGrayConversionMode ModeIfColor) const;
  void SetPixelGray(int32_t X, int32_t Y, uint8_t Value);
  tagRGBQUAD GetPixelRGB(int32_t X, int32_t Y) const;
  void SetPixelRGB(int32_t X, int32_t Y, const tagRGBQUAD& Value);
  THSL GetPixelHSL(int32_t X, int32_t Y) const;
  THSLByte GetPixelHSLByte(int32_t X, int32_t Y) const;
  void SetPixelHSL(int32_t X, int32_t Y, const THSL& Value);

  void FillAll(uint8_t Pattern);
  void BlankAll();
  void BlackAll();
  int32_t BlankUnusedPixel(bool AsZero);
  void Invert();
  void InvertPaletteAnPixels();

  tagRGBQUAD GetPaletteEntry(int32_t AIndex) const { return FPalette[AIndex]; }
  void SetPaletteEntry(int32_t AIndex, const tagRGBQUAD& Value) { FPalette[AIndex] = Value; }
  int32_t GetWhiteValue() const;
  int32_t GetBlackValue() const;
  bool IsPalettized() const;
  bool IsPaletteGray() const;
  bool IsPaletteGrayNormalized() const;
  void FixGrayPalette();
  void FixMonoPalette();
  void GrayToPseudoColors();
  void ApplyLUT(const TGrayLut& LUT);
  void ApplyLUTOnPalette(const TGrayLut& LUT);

  // Releases an integer histogram or profile handed out by the image operations.
  static void FreeHist(PIntArray& Hist) {
    Hist.clear();
    Hist.shrink_to_fit();
  }

  // Raise "The image is empty !" or the format's "This operation requires ..." message.
  void RequireImage() const;
  void RequireFormat(TPixelFormat Format) const;

protected:
  // Resizes the held block to Bytes (its handle stays), then the caller rewrites the header and
  // calls Reparse; a failure leaves the fields bound to the block as it was. Views and empty
  // images have no block to resize.
  void ResizeBlock(size_t Bytes);
  // Rebinds every field and the row table from the header after the block was rewritten;
  // a 16-bit header is read as pf15bit when Requested says so.
  void Reparse(TPixelFormat Requested = pfDevice);

public:
  // Replaces this image's pixels, header and palette by a copy of Source's block, keeping this
  // object's handle, FreeMemory and lock: how in-place operations that change the size or the
  // format write their result back.
  void ReplaceContent(const TDIB& Source);

private:
  uint8_t* Lock();
  void Unlock();
  // Derives the fields from the header at FPointer; Available is how many bytes from FPointer
  // belong to the image, and every size is checked against it before a field changes.
  void ParseHeader(uint32_t BitsOffset, size_t Available);
  void BuildLinesTable();
  void NormalizeHeader();
  void BindAccessors(TPixelFormat Format);
  void Forget();
  // Raises when [P, P + Size) overlaps the block that releasing this image would free.
  void RefuseViewOfOwnedBlock(const void* P, size_t Size) const;

  uint32_t GetPixel1Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel4Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel8Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel15Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel16Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel24Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixel32Bit(int32_t X, int32_t Y) const;
  uint32_t GetPixelNone(int32_t X, int32_t Y) const;
  void SetPixel1Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel4Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel8Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel15Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel16Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel24Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixel32Bit(int32_t X, int32_t Y, uint32_t Value);
  void SetPixelNone(int32_t X, int32_t Y, uint32_t Value);
  int32_t NearestPaletteIndex(const tagRGBQUAD& Value, bool RedOnly) const;

protected:
  std::vector<uint8_t*> FLinesBits;
  HGLOBAL FHandle = 0;
  uint8_t* FPointer = nullptr;
  bool FFreeMemory = true;
  uint32_t FMemorySize = 0;
  size_t FViewSize = 0;  // bytes of caller memory behind a view
  TPixelFormat FPixelFormat = pf8bit;
  int32_t FLockCount = 0;
  BITMAPINFOHEADER* FInfoHeader = nullptr;
  tagRGBQUAD* FPalette = nullptr;
  uint8_t* FBits = nullptr;
  int32_t FColors = 0;
  int32_t FColorsUsed = 0;
  uint32_t FBytesPerLine = 0;
  uint32_t FUsedBytesPerLine = 0;
  TSetPixelValue FSetPixelValue = &TDIB::SetPixelNone;
  TGetPixelValue FGetPixelValue = &TDIB::GetPixelNone;
  // Device-context cache of the device-bitmap operations.
  uintptr_t FDCHandle = 0;
  uint8_t* FDCBits = nullptr;
  uintptr_t FDCBitmap = 0;
  uintptr_t FDCOldBitmap = 0;
};

using TDIBPtr = std::unique_ptr<TDIB>;
