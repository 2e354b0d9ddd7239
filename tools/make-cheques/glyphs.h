// The fourteen E-13B characters as sets of disjoint rectangles, measured in inches from the
// character's reference point: the right edge of its pitch cell and the baseline. A glyph cell
// is a quarter of the 0.013-inch design unit.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace cheques {

// Internal codes in class order: digits, then Transit, Amount, On-Us and Dash.
inline constexpr char kClassCodes[] = "0123456789:;<=";
inline constexpr int kClassCount = 14;

inline constexpr double kUnitInch = 0.013;
inline constexpr double kCellInch = kUnitInch / 4;
inline constexpr int kGlyphWidth = 36;   // cells
inline constexpr int kGlyphHeight = 44;  // cells
inline constexpr int kReferenceColumn = 32;  // cell column whose left edge is the right edge
inline constexpr int kBaselineRow = 40;      // cell row whose top edge is the baseline

// Axis-aligned box [X0, X1) x [Y0, Y1); Y grows downwards.
struct Box {
  double X0, Y0, X1, Y1;
  double Area() const { return (X1 - X0) * (Y1 - Y0); }
};

// Class of an internal code, or -1.
int ClassOf(char Code);

// The glyph as a 36 x 44 cell bitmap, row 0 the top: true for ink.
using GlyphBitmap = std::array<std::array<bool, kGlyphWidth>, kGlyphHeight>;
const GlyphBitmap& Bitmap(int Class);

// The glyph in inches around its reference point, as disjoint boxes. Grow > 0 widens every
// stroke by Grow on each side, Grow < 0 narrows it; 0 gives the designed shape.
std::vector<Box> GlyphShape(int Class, double Grow);

// Union of boxes, as disjoint boxes; Grow > 0 dilates and Grow < 0 erodes by a square of
// half-side |Grow|.
std::vector<Box> Normalise(const std::vector<Box>& Boxes);
std::vector<Box> Morph(const std::vector<Box>& Boxes, double Grow);

}  // namespace cheques
