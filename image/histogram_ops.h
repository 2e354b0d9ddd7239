// The value histograms operations of TDIB.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class HistogramOps : public DibGroup<HistogramOps> {
public:
  // Areas are inclusive; one whose Left equals its Right and Top its Bottom means the whole
  // image, one with Right < Left or Bottom < Top counts nothing.
  // 24-bit images and 8-bit images with the grey ramp are counted on their pixels, every other
  // format through its palette.
  THistoValues CalcHisto(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TGrayConversionMode Mode) const;
  // Bins of the raw values of 1-, 4- and 8-bit pixels, of the grey by Mode of 24-bit pixels.
  THistoValues CalcHistoOnPixels(const TRect& Area, TGrayConversionMode Mode) const;
  // Bins of the blue component of each pixel's palette entry.
  THistoValues CalcHistoOnPalette(const TRect& Area) const;
  // Hue, saturation and luminosity of every pixel, each scaled to 0 .. 255.
  void CalcHSLHisto(THistoValues& H, THistoValues& S, THistoValues& L) const;

private:
  // The area to count, or false when it is empty; an area reaching outside the image is refused.
  bool CountedArea(const TRect& Area, TRect& Result) const;
};
