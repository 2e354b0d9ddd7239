// Straight document-edge lines of a photographed page and the lists that hold them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/dib_types.h"

class TDIB;

enum TLineOrient { lHorz, lVert, lObl };

// Horizontal: y = b; vertical: x = b; oblique: y = a x + b. A new line has every field 0.
class TEdgeLine {
public:
  double a = 0.0;
  double b = 0.0;
  int32_t Count = 0;
  TLineOrient Orient = lHorz;

  void Assign(const TEdgeLine& Source);
  // The crossing in whole pixels; False for parallel lines or when the arithmetic fails, and
  // P then keeps its value.
  bool IntersectWith(const TEdgeLine& Line, TPoint& P) const;
  // Crossings with the row 0 and the row Image.Height() - 1.
  bool IntersectTop(const TDIB& Image, TPoint& P) const;
  bool IntersectBottom(const TDIB& Image, TPoint& P) const;
};

// Owns its lines.
using TEdgeLineList = std::vector<std::unique_ptr<TEdgeLine>>;

// The angle between two lines in whole degrees, possibly negative.
int32_t EdgeLineAngle(const TEdgeLine& L1, const TEdgeLine& L2);
void ClearEdgeLineList(TEdgeLineList& List);
void AddEdgeLine(TEdgeLineList& List, TLineOrient Orient, int32_t Count, double a, double b);
// Drops the weakest line (the first of equals) until at most N remain; the order stays.
void KeepStrongestEdgeLines(TEdgeLineList& List, int32_t N);

// The line of the Hough cell at angle Theta (degrees, 0 .. 179) and distance Rho: vertical at 0,
// horizontal at 90, oblique otherwise.
TEdgeLine HoughCellLine(int32_t Theta, int32_t Rho);
// The column of a vertical or oblique line at row Y; False when it does not fit 32 bits.
bool EdgeLineColumnAt(const TEdgeLine& L, double Y, int32_t& X);
// The row of a horizontal or oblique line at column X; False when it does not fit 32 bits.
bool EdgeLineRowAt(const TEdgeLine& L, double X, int32_t& Y);
// Round to a 32-bit integer; False for a value that is not finite or does not fit.
bool RoundToInt32(double Value, int32_t& Result);
