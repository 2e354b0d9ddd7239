// The steps of the matrix recogniser's read: sizes, character images, darkness matrices and
// their classification by the nearest prototype.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/dib_types.h"
#include "image/rect_helpers.h"

class TDIB;
class TPrototypeItem;
class TPrototypes;

namespace matrix_reading {

// Lengths in pixels of one read, from the image's dots per inch and the prototypes' cells.
struct TReadSizes {
  int32_t CharW = 0;   // character width
  int32_t CharH = 0;   // character height
  int32_t Tol = 0;     // height tolerance
  int32_t Pitch = 0;   // distance of two characters
  int32_t Small = 0;   // smaller than this both ways is noise
  int32_t Margin = 0;  // added above and below the band
};
TReadSizes ReadSizes(int32_t DpiX, int32_t DpiY, int32_t Columns, int32_t Rows);

struct TCharReading {
  std::string Code = "?";
  double Confidence = 0;
};

inline int32_t RectWidthIncl(const TRect& R) { return R.Right - R.Left + 1; }
inline int32_t RectHeightIncl(const TRect& R) { return R.Bottom - R.Top + 1; }
// The fragments tested are never reversed, so the containment test of reversed ones changes nothing.
inline bool RectInside(const TRect& A, const TRect& B) { return RectInRect(A, B); }
// The inclusive rectangles share a row and a column.
inline bool RectsIntersect(const TRect& A, const TRect& B) { return RectsTouch(A, B); }

// A new image ten times as wide and high, each source pixel a 10 x 10 block of its raw value,
// with the source's format, palette and resolution.
std::unique_ptr<TDIB> MagnifyTenfold(const TDIB& Image);

// Fills Item (Rows x Columns cells) with the darkness of Image's cells, stretched to 0 .. 1.
// Darkness is read from each pixel's grey, through the palette or from its colour. Returns
// false, leaving the cells undefined, when every cell is equally dark: such a cut has no shape.
bool BuildDarknessMatrix(const TDIB& Image, TPrototypeItem& Item);

// The prototype nearest to Item, confidence 100 for a perfect match; "?" with 0 when no
// prototype comes above 0.
TCharReading ClassifyMatrix(const TPrototypes& Prototypes, const TPrototypeItem& Item);

// One character image, right-aligned on a canvas of the prototypes' proportions; images
// narrower than 0.9 of their height are also tried stretched to 7, 6, 5 and 4 ninths. A canvas
// whose cells are all equally dark makes the character "?" with confidence 0.
TCharReading RecognizeCharImage(const TPrototypes& Prototypes, const TDIB& Image);

// The inclusive Rect of DIB, clipped to it, as one character.
TCharReading RecognizeRect(const TPrototypes& Prototypes, TDIB& DIB, const TRect& Rect);

}  // namespace matrix_reading
