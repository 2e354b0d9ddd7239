// Packed colours and the masked copy of an image.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TDIB;

constexpr int32_t PackRGB(uint8_t R, uint8_t G, uint8_t B) { return int32_t(R) << 16 | int32_t(G) << 8 | B; }

inline constexpr int32_t PackedGreen = PackRGB(0, 255, 0);
inline constexpr int32_t PackedDarkGreen = PackRGB(0, 155, 55);
inline constexpr int32_t PackedBlack = PackRGB(0, 0, 0);
inline constexpr int32_t PackedWhite = PackRGB(255, 255, 255);

// A packed colour as the colour record it lays out in memory.
constexpr tagRGBQUAD PackedToRGBQuad(int32_t C) {
  return tagRGBQUAD{uint8_t(C), uint8_t(C >> 8), uint8_t(C >> 16), uint8_t(C >> 24)};
}

class ColorHelperOps : public DibGroup<ColorHelperOps> {
public:
  // ---- Masked copy -----------------------------------------------------------------------------

  // A new image of Rect's width and height (Right - Left by Bottom - Top) in this image's format
  // and resolution, white, holding this image's pixels from (0, 0) over the area both share;
  // where Mask is given and its pixel is not 0 the pixel stays white. A Mask smaller than that
  // area raises "This operation requires same size bitmaps !".
  std::unique_ptr<TDIB> CopyMaskedRegion(const TDIB* Mask, const TRect& Rect) const;
};
