// Steps of the template recogniser's read that stand on their own: the glyph templates, the
// trimming of the result to the expected count or to the code-line pattern, and the way back
// from the working image to the host's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/dib_types.h"

class TDIB;
class TRecognizerResult;

// The 8-bit template of glyph class ClassIndex (0 .. 13) at ScaleX by ScaleY percent for a
// working image of DpiY dots per inch, made afresh from the embedded bitmap.
std::unique_ptr<TDIB> MakeGlyphTemplate(int32_t ClassIndex, int32_t ScaleX, int32_t ScaleY, int32_t DpiY);
// The size MakeGlyphTemplate gives, without making it.
TPoint GlyphTemplateSize(int32_t ScaleX, int32_t ScaleY, int32_t DpiY);

// Keeps the N consecutive results with the largest sum of Round(Confidence x 100), the first
// such run on ties; fewer than N results are kept whole.
void KeepBestRun(TRecognizerResult& Result, int32_t N);
// Keeps the results under the first leftmost match of Pattern in the result string; an empty
// match, no match or a match that hits the engine's limits keeps all. A pattern that does not
// compile raises EHalvenmoricException.
void KeepPatternMatch(TRecognizerResult& Result, const std::string& Pattern);
// Raises the error KeepPatternMatch would raise for Pattern (PCRE2's message and the offset),
// so a pattern is refused when it is set rather than at every read.
void CheckCodelinePattern(const std::string& Pattern);

// Where a point of an image deskewed in place by Angle degrees (the interpolating shears of
// the automatic deskew, Width by Height pixels) lay before the correction.
void PointBeforeDeskew(double Angle, int32_t Width, int32_t Height, double& X, double& Y);
