/*
 * Checks the glyph-template cache against MakeGlyphTemplate. A cached template has the same pixels
 * as a freshly made one, the same four arguments return an equal handle, and changing any one
 * argument gives another. Filling the cache past its limit must not spoil a template that a caller
 * still holds.
 */
#include "engine/glyph_template_cache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/template_recognizer.h"
#include "image/dibunit.h"

namespace {

// Compares Width bytes of each row, which covers every pixel only at one byte per pixel.
bool SamePixels(const TDIB& A, const TDIB& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  for (int32_t y = 0; y < int32_t(A.Height()); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), A.Width()) != 0) return false;
  return true;
}

TEST(GlyphTemplateCache, KeepsWhatMakeGlyphTemplateMakes) {
  const auto First = CachedGlyphTemplate(3, 99, 101, 150);
  EXPECT_TRUE(SamePixels(*First, *MakeGlyphTemplate(3, 99, 101, 150)));
  EXPECT_EQ(CachedGlyphTemplate(3, 99, 101, 150), First);  // made once
  for (const auto& Other : {CachedGlyphTemplate(4, 99, 101, 150), CachedGlyphTemplate(3, 100, 101, 150),
                            CachedGlyphTemplate(3, 99, 100, 150), CachedGlyphTemplate(3, 99, 101, 120)})
    EXPECT_NE(Other, First);
  EXPECT_TRUE(SamePixels(*CachedGlyphTemplate(3, 99, 101, 120), *MakeGlyphTemplate(3, 99, 101, 120)));
}

// Past its limit the cache starts again; templates handed out before stay whole.
TEST(GlyphTemplateCache, StartsAgainPastItsLimitKeepingTemplatesInUse) {
  const auto Held = CachedGlyphTemplate(0, 100, 100, 40);
  const auto Copy = MakeGlyphTemplate(0, 100, 100, 40);
  // 80 resolutions times 14 classes give 1120 distinct keys, which is enough to pass the cache's
  // limit.
  for (int32_t Dpi = 20; Dpi < 100; ++Dpi)
    for (int32_t Class = 0; Class < 14; ++Class) CachedGlyphTemplate(Class, 100, 100, Dpi);
  // Held still matches a fresh copy after the cache starts again, and asking again for its key
  // gives the same pixels.
  EXPECT_TRUE(SamePixels(*Held, *Copy));
  EXPECT_TRUE(SamePixels(*CachedGlyphTemplate(0, 100, 100, 40), *Copy));
}

}  // namespace
