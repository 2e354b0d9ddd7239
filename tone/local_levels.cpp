/*
 * Shared steps of the local binarisations: bringing an image to 8-bit grey, picking a global level
 * from a brightness or Otsu's method, prefetching a row in 64-byte strides, making an 8-bit image
 * of another's size and resolution, and checking a window size against the image.
 */
#include "tone/local_levels.h"

#include <algorithm>

#include "image/dibunit.h"
#include "tone/messages.h"

void MakeGray8(TDIB& D) {
  if (D.PixelFormat() != pf8bit) {
    D.SetPixelFormat(pf8bit);
    D.ConvertToGrayScale();
  }
}

int32_t OtsuLevelOf(const TDIB& D) { return CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0); }

int32_t GlobalLevel(const TDIB& D, int32_t Brightness) {
  Brightness = std::min(Brightness, 255);
  // Brightness 200 gives level 55, and 300 is first capped to 255, giving 0.
  return Brightness < 0 ? OtsuLevelOf(D) : 255 - Brightness;
}

void PrefetchRow(const TDIB& D, int32_t y) {
  const uint8_t* Row = D.ScanLine(y);
  for (size_t i = 0; i < D.UsedBytesPerLine(); i += 64) __builtin_prefetch(Row + i);
}

std::unique_ptr<TDIB> NewGray8Like(const TDIB& D) {
  auto Result = std::make_unique<TDIB>();
  Result->New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, D.XResolution(), D.YResolution());
  return Result;
}

void RequireAreaInside(const TDIB& D, int32_t AreaW, int32_t AreaH) {
  if (AreaW < 1 || AreaH < 1 || uint32_t(AreaW) > D.Width() || uint32_t(AreaH) > D.Height())
    throw EHalvenmoricException(msgBadAreaWH);
}
