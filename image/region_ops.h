// The sub-images, crops, merges, borders and reduced images operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobItem;

class RegionOps : public DibGroup<RegionOps> {
public:
  // ---- Sub-images, crops, merges and borders -------------------------------------------------

  // A new image of Rect (inclusive). With BlankIfOutside False, or a rectangle inside the
  // image, the rectangle is clipped to the image; a rectangle that keeps no pixel raises
  // "Invalid rect !". With BlankIfOutside True and a rectangle reaching outside, the result has
  // the full size and the part outside the image stays blank.
  std::unique_ptr<TDIB> GetSubImage(const TRect& Rect, bool BlankIfOutside) const;
  // A new blank image of the blob's rectangle holding only the blob's own pixels; points outside
  // the image or the rectangle are skipped.
  std::unique_ptr<TDIB> GetSubImage(const TBlobItem& Blob) const;

  // The image becomes its intersection with Area (corners in any order, inclusive); an area
  // that keeps no pixel raises "Invalid rect !". Header, palette and resolution stay.
  void Crop(TRect Area);

  // Everything outside the quadrilateral TL-TR-BR-BL takes BgColor. Each edge is a straight
  // step from one corner towards the next, one step short of it. Painting is clipped to the
  // image, so corners outside it are harmless.
  void CleanTrapezoid(const TPoint& TL, const TPoint& TR, const TPoint& BR, const TPoint& BL, int32_t BgColor);
  // As CleanTrapezoid inside the quadrilateral's bounding rectangle, then Crop to it.
  void CropTrapezoid(const TPoint& TL, const TPoint& TR, const TPoint& BR, const TPoint& BL, int32_t BgColor);

  // The image grows by Size pixels on every side, the new frame painted Color; Size 0 changes
  // nothing and a negative Size is refused.
  void AddBorder(int32_t Size, int32_t Color);

  // Source pasted with its top-left pixel at (X, Y); what falls outside the image is dropped.
  void Merge(const TDIB& Source, int32_t X, int32_t Y);
  // As Merge, skipping the Source pixels whose raw value is Transparent.
  void MergeTransparent(const TDIB& Source, int32_t X, int32_t Y, int32_t Transparent);

  // New pf24bit summed-area tables of the pixel bytes and of their squares, each sum stored
  // modulo 2^24 as the pixel value; differences taken modulo 2^24 give box sums.
  std::unique_ptr<TDIB> GetRunningSum() const;
  std::unique_ptr<TDIB> GetRunningSum2() const;

  // SourceRect of this image (inside it) drawn into Target, scaled to fit by box means of the
  // raw values and centred on a blank Target.
  void ScaleAndCenterTo(const TRect& SourceRect, TDIB& Target) const;

  // ---- Resolution multiplication and reduced images --------------------------------------------

  // The image becomes twice as wide and high: the old pixels on even coordinates, the new ones
  // the means of their neighbours (the outermost ones with a white border). The factor is always
  // 2, whatever Multiplier says; the stored resolution stays.
  void MultiplyResolution(int32_t Multiplier);

  // New pf1bit images Width div f x Height div f of a 1-bit image: a pixel is black when any
  // pixel of its f x f block is not white. GetSmallBlackDIB (f = 8, whole bytes) keeps the
  // resolution; the other two divide it by f.
  std::unique_ptr<TDIB> GetScaledBlackDIB(int32_t ScaleFactor) const;
  std::unique_ptr<TDIB> GetQuarterResolutionBlackDIB() const;
  std::unique_ptr<TDIB> GetSmallBlackDIB() const;

  // A grey image of a 1-bit one at Zoom per cent (1 .. 100) whose GrayLevels levels (4 .. 256)
  // count the ink of each cell; nullptr when the result cannot be built.
  std::unique_ptr<TDIB> GetScaleToGrayDIB(double Zoom, int32_t GrayLevels) const;
};
