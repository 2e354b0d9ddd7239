// Glyph templates kept for the reads that follow on the same thread: a template depends only on
// its class, scale pair and resolution, and every read at the defaults needs the same few dozen.
#pragma once

#include <cstdint>
#include <memory>

class TDIB;

// MakeGlyphTemplate's template for these arguments, made on the thread's first request.
std::shared_ptr<const TDIB> CachedGlyphTemplate(int32_t ClassIndex, int32_t ScaleX, int32_t ScaleY, int32_t DpiY);
