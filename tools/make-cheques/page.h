// The printed document before scanning: paper, security background, the printed and written
// parts above the clear band, and the code line in magnetic ink.
#pragma once

#include "conditions.h"
#include "layout.h"
#include "raster.h"
#include "rng.h"

namespace cheques {

inline constexpr double kChequeWidthInch = 6.0;
inline constexpr double kChequeHeightInch = 2.75;
inline constexpr double kClearBandInch = 5.0 / 8;

// Where the code line went, in inches from the document's top-left corner.
struct CodeLinePlacement {
  double RightEnd = kRightEndInch;   // document's right edge to position 1
  double Baseline = kBaselineInch;   // document's bottom edge to the baseline
};

Page DrawCheque(const Conditions& C, const CodeLine& Line, Rng& R, CodeLinePlacement& Placed);

// Coverage of the code line alone on a plane of the page's size: exact areas of the glyph
// boxes, each character at the right edge of its position (plus its offset) and on the baseline.
struct CharOffset {
  double Dx = 0, Dy = 0;  // inches
};
void DrawCodeLine(Plane& P, double Dpi, double DocumentWidth, double DocumentHeight,
                  const CodeLine& Line, const CodeLinePlacement& Placed, double Grow,
                  const std::vector<CharOffset>& Offsets);

}  // namespace cheques
