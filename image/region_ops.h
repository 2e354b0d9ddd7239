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

  // The image becomes its intersection with Area (corners in any order, inclusive); an area
  // that keeps no pixel raises "Invalid rect !". Header, palette and resolution stay.
  void Crop(TRect Area);

  // The image grows by Size pixels on every side, the new frame painted Color; Size 0 changes
  // nothing and a negative Size is refused.
  void AddBorder(int32_t Size, int32_t Color);

  // Source pasted with its top-left pixel at (X, Y); what falls outside the image is dropped.
  void Merge(const TDIB& Source, int32_t X, int32_t Y);
  // As Merge, skipping the Source pixels whose raw value is Transparent.
  void MergeTransparent(const TDIB& Source, int32_t X, int32_t Y, int32_t Transparent);

  // New pf24bit summed-area tables of the pixel bytes and of their squares, each sum stored
  // modulo 2^24 as the pixel value; differences taken modulo 2^24 give box sums.
  std::unique_ptr<TDIB> GetRunningSum();
  std::unique_ptr<TDIB> GetRunningSum2();

  // SourceRect of this image (inside it) drawn into Target, scaled to fit by box means of the
  // raw values and centred on a blank Target.
  void ScaleAndCenterTo(const TRect& SourceRect, TDIB& Target);
};
