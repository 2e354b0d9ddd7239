// The photo-to-document operations of TDIB: page edges, perspective correction and page corners.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TEdgeLine;

class PhotoOps : public DibGroup<PhotoOps> {
public:
  // Maps the quadrilateral top-left, top-right, bottom-right, bottom-left onto its bounding
  // rectangle by a fitted quadratic warp and crops the image to that rectangle.
  void CorrectPerspectiveAndCrop(TPoint BestP1, TPoint BestP2, TPoint BestP3, TPoint BestP4);
  // Finds the page on a copy reduced by 8, flattens it (or the two pages of a booklet, side by
  // side), scales it to ExpectedWidth when that is positive and stores the resolutions.
  // ExpectedHeight has no effect. Side edges that do not cross the top and bottom rows leave the
  // image unchanged without an error.
  void ConvertPhotoToDocument(int32_t ExpectedWidth, int32_t ExpectedHeight, int32_t ExpectedHorzResolution,
                              int32_t ExpectedVertResolution, bool Booklet);

  // The corners (top-left, top-right, bottom-right, bottom-left) of the largest, most
  // rectangular quadrilateral of edge lines found on a copy reduced by WorkingReductionFactor
  // (at least 1), edges tilted at most MaxSkew degrees.
  void FindPageByEdges(TPoint& BestP1, TPoint& BestP2, TPoint& BestP3, TPoint& BestP4, int32_t MaxSkew,
                       int32_t WorkingReductionFactor) const;
  void CropPageByEdges(int32_t MaxSkew, int32_t WorkingReductionFactor);

private:
  friend struct PhotoOpsProbe;  // the tests' access to the edge searches

  // The left and right (top and bottom) document edges from Hough votes of the edge pixels in
  // the outer band; the defaults are the image's own sides.
  void FindVerticalPageEdges(TEdgeLine& LeftLine, TEdgeLine& RightLine, int32_t MaxSkew, int32_t MinVotes,
                             int32_t MaxPasses) const;
  void FindHorizontalPageEdges(TEdgeLine& TopLine, TEdgeLine& BottomLine, int32_t MaxSkew, int32_t MinVotes,
                               int32_t MaxPasses) const;
};
