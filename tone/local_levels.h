// Steps the local binarisations share: the grey working format, the global level and new
// images of the working image's size.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_types.h"

class TDIB;

// Brings any format but 8-bit (1-bit included) to 8-bit grey, whose values are then grey levels.
void MakeGray8(TDIB& D);
// Otsu's level of the whole image's weighed-grey histogram.
int32_t OtsuLevelOf(const TDIB& D);
// Brightness above 255 counts as 255; a negative one gives Otsu's level, any other
// 255 - Brightness.
int32_t GlobalLevel(const TDIB& D, int32_t Brightness);
// For an 8-bit image: CalcDeltaHistoStrong, and in Levels the histogram of the raw pixel values,
// both from one reading of the rows.
THistoValues StrongDeltasAndLevels(const TDIB& D, THistoValues& Levels);
// Asks for row y's bytes ahead of their reading: a pass down the rows reads each row as a stream
// of its own, which the hardware finds late.
void PrefetchRow(const TDIB& D, int32_t y);
// A new zero-filled 8-bit image of D's size and resolution.
std::unique_ptr<TDIB> NewGray8Like(const TDIB& D);
// "Bad AreaW or AreaH value" unless 1 <= AreaW <= width and 1 <= AreaH <= height.
void RequireAreaInside(const TDIB& D, int32_t AreaW, int32_t AreaH);
