// The sub-images, crops, merges, borders and reduced images operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class RegionOps : public DibGroup<RegionOps> {
public:
  // ---- Sub-images, crops, merges and borders -------------------------------------------------

  // A new image of Rect (inclusive). With BlankIfOutside False, or a rectangle inside the
  // image, the rectangle is clipped to the image; a rectangle that keeps no pixel raises
  // "Invalid rect !". With BlankIfOutside True and a rectangle reaching outside, the result has
  // the full size and the part outside the image stays blank.
  std::unique_ptr<TDIB> GetSubImage(const TRect& Rect, bool BlankIfOutside);
};
