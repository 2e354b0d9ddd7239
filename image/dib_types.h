// Records and enumerations shared by the image operations.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bitmap_types.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

enum TGrayConversionMode {
  gcAverage,
  gcWeighed,
  gcMax,
  gcMin,
  gcLuminance,
  gcLuminanceSaturated,
  gcRedComponent,
  gcGreenComponent,
  gcBlueComponent
};

// A fixed type, so a method value from outside the list stays a value the operations can refuse.
enum TThresholdMethod : int32_t { tmOtsu, tmLloyd, tmRidCal, tmUniErr, tmSigma, tmFBC, tmMinMax, tmOtsuSafe };

enum TConnectionType { ctStrong, ctFull };

enum TInterpolation { ipNearest, ipBilinear, ipCubic };

enum TPageType { ptEmpty, ptMonochrome, ptGrayscale, ptColor };

struct THSL {
  double Hue;
  double Saturation;
  double Luminosity;
};

struct THSLByte {
  uint8_t Hue;
  uint8_t Saturation;
  uint8_t Luminosity;
};

using TGrayLut = std::array<uint8_t, 256>;

// 256 counts, the histogram the tone and threshold operations share.
using THistoValues = std::array<int64_t, 256>;

// Integer profiles and histograms (released with TDIB::FreeHist) and projections.
using PIntArray = std::vector<int32_t>;
using PInt64Array = std::vector<int64_t>;

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return TRect{Left, Top, Right, Bottom};
}
inline TPoint Point(int32_t X, int32_t Y) { return TPoint{X, Y}; }

// Bits per pixel of a format as stored (16 for both 15- and 16-bit), 0 for pfDevice/pfCustom.
constexpr int PixelFormatBits(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}
