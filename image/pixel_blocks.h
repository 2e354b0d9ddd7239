// Block copies and new images shaped after another, for the region operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "image/dib_types.h"

class TDIB;

// Copies the raw values of W x H pixels from (SX, SY) of Src to (DX, DY) of Dst; the block lies
// inside both images.
void CopyBlock(const TDIB& Src, int32_t SX, int32_t SY, TDIB& Dst, int32_t DX, int32_t DY,
               int32_t W, int32_t H);
// A new W x H image of Src's format, whole-dpi resolutions and palette.
std::unique_ptr<TDIB> NewLike(const TDIB& Src, int64_t W, int64_t H);
// The same with Src's exact stored resolution, for results written back in place.
std::unique_ptr<TDIB> NewKeepingHeader(const TDIB& Src, int64_t W, int64_t H);
// A new image owning a fresh movable block of Size bytes, which Fill writes whole: header,
// palette and rows.
std::unique_ptr<TDIB> NewImageInBlock(size_t Size, const std::function<void(uint8_t*)>& Fill);
// Target releases its image as New does and takes over the block of Source, which ends empty:
// how a decoder that works on an image of its own hands over a picture read whole.
void TakeOverImage(TDIB& Target, TDIB& Source);

// The part of Area (corners in any order) that Crop keeps: Area clipped to the image; raises
// "Invalid rect !" when it misses the image.
TRect CropArea(const TDIB& Img, const TRect& Area);

// The parts of a format's raw values that means take one by one, so that black and white
// average to grey and not to another colour: the bytes of 24- and 32-bit pixels, the 5-bit
// channels and the top bit of 15- and 16-bit words; the whole value (a palette index) otherwise.
// Part k is (Value >> Shift[k]) & Mask[k].
struct TPixelFields {
  struct TField {
    int Shift;
    uint32_t Mask;
  };
  size_t Count;
  TField Field[4];
  size_t size() const { return Count; }
  const TField& operator[](size_t k) const { return Field[k]; }
};
const TPixelFields& PixelFields(TPixelFormat Format);

// Sums of raw pixel values for a mean, part by part.
class TPixelMean {
public:
  explicit TPixelMean(const TPixelFields& Fields) : FFields(Fields) {}
  void Add(int32_t Value) {
    const uint32_t V = uint32_t(Value);
    for (size_t k = 0; k < FFields.Count; ++k) FSum[k] += (V >> FFields.Field[k].Shift) & FFields.Field[k].Mask;
    ++FCount;
  }
  // Round(sum / count) of each part, ties to even; Count must be positive.
  int32_t Mean() const;

private:
  const TPixelFields& FFields;
  int64_t FSum[4] = {0, 0, 0, 0};
  int64_t FCount = 0;
};
