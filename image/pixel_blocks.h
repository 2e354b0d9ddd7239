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
