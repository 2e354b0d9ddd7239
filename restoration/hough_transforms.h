// Free routines of the Hough transforms.
#pragma once

#include <cstdint>

// The Euclidean distance between two pixels.
double PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
