// Code lines as they are printed: characters at 0.125-inch pitch positions counted from the
// right, position 1 being the rightmost, fields separated by empty positions.
#pragma once

#include <string>
#include <vector>

#include "rng.h"

namespace cheques {

inline constexpr double kPitchInch = 0.125;
inline constexpr double kRightEndInch = 5.0 / 16;  // document's right edge to position 1
inline constexpr double kBaselineInch = 3.0 / 16;  // document's bottom edge to the baseline

enum class Layout {
  Default16,  // <7 digits< 3 digits=4 digits: 16 digits<
  Default12,  // the same with 12 digits in the last field
  US,         // :routing: account<serial... ;amount;
};

struct PrintedChar {
  char Code;     // internal code, one of "0123456789:;<="
  int Position;  // 1 = rightmost
};

struct CodeLine {
  Layout Kind = Layout::Default16;
  std::vector<PrintedChar> Chars;  // left to right
  // The characters left to right, without the empty positions.
  std::string Text() const;
};

CodeLine MakeCodeLine(Layout Kind, Rng& R);
// Right edge of a position, in inches from the document's left edge.
double PositionRightEdge(double DocumentWidth, double RightEnd, int Position);
const char* LayoutName(Layout Kind);
// True when Text is a code line of that layout: for the default layouts the default code-line
// pattern with 16 or 12 digits in the last field.
bool FitsLayout(const std::string& Text, Layout Kind);

}  // namespace cheques
