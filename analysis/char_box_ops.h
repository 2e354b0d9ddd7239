// Pre-printed character boxes of form fields: removing cells and rows of boxes, and finding a
// grid of boxes of known shape.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;
class TDIB;

// How many of the N - 1 inner boundaries of a row of N cells must carry a separator:
// Ceil(0.9 x (N - 1)), so every one up to ten cells and one miss in each further ten.
int32_t RequiredSeparators(int32_t N);

class CharBoxOps : public DibGroup<CharBoxOps> {
public:
  // ---- Character-cell and box-row removal ----------------------------------------------------
  // Both append the rectangles they find to the optional list and never clear it.

  // Components taller than MinVLen are rows of touching cells at least MinHLen wide (MinHLen
  // below 1 is refused); every cell's frame is erased in place and its inner rectangle
  // reported. LowQuality thickens the strokes of the analysed copy. 1-bit images only.
  void RemoveDistCharRects(int32_t MinHLen, int32_t MinVLen, bool LowQuality, TBlobList* SegmentedCharRects);
  // One row of Caselle boxes (< 1: estimated) fills the image: its top and bottom lines and
  // its separators are erased around the characters. Thicknesses below 1 are estimated from
  // the runs. 1-bit images only.
  void RemoveCharBoxesNew(int32_t Caselle, int32_t HorzLinesThickness, int32_t VertLineThickness,
                          TBlobList* FoundCharBoxes);

  // ---- Character-box grid hypothesis ---------------------------------------------------------
  // A new image holding only the cleaned contents of the Righe x Colonne grid of boxes that
  // fits best within the size and gap ranges (pixels, tried in steps of 1 / SubPixelsPerPixel),
  // or an unchanged duplicate when none fits. The boxes are appended to CaselleTrovate, row by
  // row. SubPixelsPerPixel, Colonne, Righe, AltezzaMin and LarghezzaMin + DeltaXMin must be at
  // least 1.
  std::unique_ptr<TDIB> IpotizzaCaselle(int32_t LarghezzaMin, int32_t LarghezzaMax, int32_t AltezzaMin,
                                        int32_t AltezzaMax, int32_t DeltaXMin, int32_t DeltaXMax,
                                        int32_t DeltaYMin, int32_t DeltaYMax, int32_t Colonne, int32_t Righe,
                                        TBlobList* CaselleTrovate, int32_t SubPixelsPerPixel) const;

private:
  // The smoothed column profile of Rect reaches Ratio of its peak at the required share of the
  // N - 1 inner cell boundaries.
  bool HasRegularSeparators(const TRect& Rect, int32_t N, double Ratio) const;
};
