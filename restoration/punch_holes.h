// Circle helpers of punch-hole removal. The circle of a rectangle has the rectangle's centre
// and half its width (plus one) as radius; the height plays no part.
#pragma once

#include <cstdint>

#include "image/dib_types.h"

class TDIB;

// Share of the outer disk (in percent) that fits a hole: black inside the circle of Rect,
// white in a ring about a tenth (at least two pixels) wider, on a binary image.
double PunchHoleScore(const TDIB& Image, const TRect& Rect);
// Round(a x a x pi) for the integer radius a = (Right - Left + 1) div 2.
int32_t CircleAreaOfRect(const TRect& Rect);
// The circle of A lies inside the circle of B; touching from inside counts.
bool CircleInCircle(const TRect& A, const TRect& B);
// The rounded area shared by the circles of A and B.
int32_t CircleIntersectionArea(const TRect& A, const TRect& B);
// The ellipse of Rect painted with Color; the grown form first widens Rect by one pixel on each
// side that is not on the image border.
void FillEllipseInRect(TDIB& Image, const TRect& Rect, uint32_t Color);
void FillEllipseInRectGrown(TDIB& Image, const TRect& Rect, uint32_t Color);
