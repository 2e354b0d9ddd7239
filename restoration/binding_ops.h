// The binding (gutter) finders of TDIB for books scanned open. None changes the image.
#pragma once

#include <cstdint>
#include <span>

#include "image/dib_group.h"
#include "image/dib_types.h"

class BindingOps : public DibGroup<BindingOps> {
public:
  // 1-bit images: for each column of Area, Path[x] becomes the first row below the black border
  // that enters the area from the top (the last row above the one from the bottom). Gaps up to
  // MaxNoise pixels are bridged (negative: -MaxNoise percent of the black runs around the gap).
  // Path needs Area.Right + 1 entries; only Area.Left .. Area.Right are written.
  void GetBlackBorderPathTop(const TRect& Area, int32_t MaxNoise, std::span<int32_t> Path) const;
  void GetBlackBorderPathBottom(const TRect& Area, int32_t MaxNoise, std::span<int32_t> Path) const;

  // The binding as the columns TopX at Area.Top and BottomX at Area.Bottom, by the shadows at
  // the top and bottom border, by the strongest near-vertical line, or by the white gap between
  // the text of the two pages. The valley and text finders start from the area's centre; the
  // line finders leave TopX and BottomX alone when they find no line.
  void FindBindingByValleys(const TRect& Area, int32_t MaxNoiseSize, int32_t& TopX, int32_t& BottomX) const;
  void FindBindingByLineOld(const TRect& Area, int32_t& TopX, int32_t& BottomX) const;
  // MaxNoise has no effect.
  void FindBindingByLine(const TRect& Area, int32_t MaxNoise, int32_t& TopX, int32_t& BottomX) const;
  void FindBindingByText(const TRect& Area, int32_t& TopX, int32_t& BottomX) const;
};
