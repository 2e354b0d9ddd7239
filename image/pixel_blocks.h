// Block copies and new images shaped after another, for the region operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

// Sums of raw pixel values for a mean: palette indices as numbers, packed 24- and 32-bit
// colours byte by byte, so that black and white average to grey and not to another colour.
class TPixelMean {
public:
  explicit TPixelMean(bool Packed) : FPacked(Packed) {}
  void Add(int32_t Value) {
    const uint32_t V = uint32_t(Value);
    if (!FPacked) {
      FSum[0] += V;
    } else {
      for (int k = 0; k < 4; ++k) FSum[k] += (V >> (8 * k)) & 255;
    }
    ++FCount;
  }
  // Round(sum / count) of each part, ties to even; Count must be positive.
  int32_t Mean() const;

private:
  bool FPacked;
  int64_t FSum[4] = {0, 0, 0, 0};
  int64_t FCount = 0;
};
// Whether the mean of Img's pixels is taken byte by byte.
bool PackedMean(const TDIB& Img);
