// Where the code line lies in the template recogniser's grey working image, which columns are
// blank gaps between characters, and the geometry of one character: its window around a
// correlation peak and its nominal width. Lengths are inches at the working image's resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib_types.h"

class TDIB;

struct TCodelineLocation {
  TPoint Resolution{0, 0};          // dots per inch of the working image
  TRect CodelineRect{0, 0, 0, 0};   // the band's rows; the trimmed stretch of its characters
  std::vector<bool> ColonnaSpazio;  // one per image column: inside a blank gap
};

// Finds the band in the bottom 5/8 inch of the 8-bit grey image DIB (its borders cleaned on a
// copy), trims it to the ink, and maps the gap columns. DIB is not changed.
void LocateCodeline(TDIB& DIB, TCodelineLocation& Location);

// The character window around a peak at P: 0.104 by 0.13 inch, P 0.052 inch left of its right
// edge and 0.065 inch above its bottom.
TRect CharWindowAt(const TPoint& Resolution, const TPoint& P);

// The nominal width in pixels of the character with internal code C ("0" to "9", ":" to "=");
// any other raises "No character size know for "C"".
int32_t E13BCharWidth(const TPoint& Resolution, char C);

// The columns of the window Left .. Right that belong to its character in the width test: the
// columns that are not gap columns, and the gap columns lying between two of them (a symbol's
// own blank, as in Transit, Dash or a bold '3'). Columns outside Gaps count as gap columns.
int32_t CharacterColumns(const std::vector<bool>& Gaps, int32_t Left, int32_t Right);
