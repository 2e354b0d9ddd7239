// Page edges found again at full resolution near the coarse lines of a reduced copy.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib_types.h"

class TDIB;
class TEdgeLine;

// The line through two points: vertical, horizontal or oblique.
TEdgeLine EdgeLineThrough(const TPoint& P0, const TPoint& P1);

// The line L of a copy reduced by Factor, in pixels of the full image.
TEdgeLine ScaledEdgeLine(const TEdgeLine& L, int32_t Factor);

// The page edge within HalfBand pixels of the coarse line of the side from P0 to P1 of a clockwise
// outline (the page lies to the right of the way from P0 to P1, rows running downward), fitted to
// the outermost strong grey transitions of many cross-sections of Grey. Line passes through the
// outermost page pixels. False, with Line untouched, when the band holds no sound straight edge.
bool RefinePageEdge(const TDIB& Grey, const TEdgeLine& Coarse, const TPoint& P0, const TPoint& P1, int32_t HalfBand,
                    TEdgeLine& Line);

// Refines every side of the clockwise outline, Sides[i] being the coarse line from Outline[i] to
// the next corner, and moves each corner next to a refined side onto the crossing of its two
// sides, kept inside the image; a side without a sound edge keeps its coarse line. True when a
// side was refined.
bool RefinePageOutline(const TDIB& Image, std::vector<TPoint>& Outline, std::vector<TEdgeLine> Sides,
                       int32_t HalfBand);
// The same with the lines through consecutive corners as the coarse sides.
bool RefinePageOutline(const TDIB& Image, std::vector<TPoint>& Outline, int32_t HalfBand);
