// Classification of a page as empty, monochrome, grey or colour from clusters of its colours.
#include <algorithm>
#include <array>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

// A bin of the colour histogram: the top four bits of red, green and blue.
constexpr size_t BinOf(uint8_t Red, uint8_t Green, uint8_t Blue) {
  // (0xF0, 0x80, 0x10) gives 15 << 8 | 8 << 4 | 1 = 3969, one of 4096 bins.
  return (size_t(Red >> 4) << 8) | (size_t(Green >> 4) << 4) | size_t(Blue >> 4);
}

// Shift 8 gives the red part of a bin, 4 the green and 0 the blue, each 0 .. 15.
int Component(size_t Bin, int Shift) { return int((Bin >> Shift) & 15); }

// A 5-bit channel of a 16-bit word widened to 8 bits.
uint8_t Widen5(uint32_t Word, int Shift) {
  const uint32_t V = (Word >> Shift) & 31;
  // Repeating the top bits fills the low ones, so 31 widens to 255 and 16 to 132.
  return uint8_t((V << 3) | (V >> 2));
}

struct TCluster {
  size_t Seed = 0;
  int64_t Weight = 0;  // in 1/100000 of the pixels
};

}  // namespace

TPageType ThresholdOps::GetPageType(double MinColorNotGraySaturation, double MinColorsCoveragePercent) {
  const TDIB& D = self();
  D.RequireImage();
  const TPixelFormat Format = D.PixelFormat();
  if (Format == pf1bit) return ptMonochrome;
  if ((Format == pf4bit || Format == pf8bit) && D.IsPaletteGray()) return ptGrayscale;

  const int32_t W = chk::narrow<int32_t>(D.Width()), H = chk::narrow<int32_t>(D.Height());
  const int32_t N = chk::mul(W, H);
  if (N == 0) return ptEmpty;  // no pixels: nothing to classify

  std::array<int64_t, 4096> Histo{};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      size_t Bin;
      switch (Format) {
        case pf24bit: Bin = BinOf(Row[3 * x + 2], Row[3 * x + 1], Row[3 * x]); break;
        case pf32bit: Bin = BinOf(Row[4 * x + 2], Row[4 * x + 1], Row[4 * x]); break;
        // Both formats are read as three 5-bit channels at bits 10, 5 and 0.
        case pf15bit:
        case pf16bit: {
          const uint32_t Word = uint32_t(D.GetPixelValue(x, y));
          Bin = BinOf(Widen5(Word, 10), Widen5(Word, 5), Widen5(Word, 0));
          break;
        }
        default: {
          const tagRGBQUAD E = D.GetPaletteEntry(D.GetPixelValue(x, y));
          Bin = BinOf(E.rgbRed, E.rgbGreen, E.rgbBlue);
          break;
        }
      }
      ++Histo[Bin];
    }
  }

  const long double PerWeight = static_cast<long double>(N) / 200;
  std::array<TCluster, 256> Clusters{};
  size_t Count = 0;
  // Each pass takes the fullest remaining bin. A bin within one step on every channel of an
  // earlier seed joins that cluster, so Clusters[0] is seeded by the fullest bin.
  for (int Pass = 0; Pass < 256; ++Pass) {
    const size_t B = size_t(std::max_element(Histo.begin(), Histo.end()) - Histo.begin());
    const int64_t C = Histo[B];
    Histo[B] = 0;
    const auto Near = std::find_if(Clusters.begin(), Clusters.begin() + Count, [&](const TCluster& K) {
      for (int Shift : {8, 4, 0})
        if (std::abs(Component(K.Seed, Shift) - Component(B, Shift)) > 1) return false;
      return true;
    });
    if (Near != Clusters.begin() + Count) {
      // The weight adds C x 100000 / N: 50 of 1000 pixels add 5000, that is 5 per cent.
      Near->Weight = rtl::Round(Near->Weight + static_cast<long double>(C) * 500 / PerWeight);
      continue;
    }
    const int64_t Weight = rtl::Round(static_cast<long double>(C) * 500 / PerWeight);
    // Bins only shrink from pass to pass, so the first new bin under 2 units (0.002 per cent) ends
    // the search.
    if (Weight < 2) break;
    Clusters[Count++] = TCluster{B, Weight};
  }

  int64_t ColorWeight = 0;
  for (size_t i = 0; i < Count; ++i) {
    const size_t S = Clusters[i].Seed;
    THSL Hsl;
    // tagRGBQUAD holds blue first, so each channel gets the low corner of its bin, the bin part
    // times 16.
    RGBToHSL(tagRGBQUAD{uint8_t(Component(S, 0) * 16), uint8_t(Component(S, 4) * 16),
                        uint8_t(Component(S, 8) * 16), 0},
             Hsl);
    if (Hsl.Saturation > MinColorNotGraySaturation) ColorWeight += Clusters[i].Weight;
  }
  // The percentage times 1000 is in the same 1/100000 units: 5 per cent gives 5000.
  if (ColorWeight > rtl::Round(static_cast<long double>(MinColorsCoveragePercent) * 1000)) return ptColor;
  // A first cluster of 80 per cent or less of the pixels leaves the page grey.
  if (Count == 0 || Clusters[0].Weight <= 80000) return ptGrayscale;
  const size_t First = Clusters[0].Seed;
  for (size_t i = 1; i < Count; ++i) {
    // Clusters of 0.12 per cent or less are ignored. Distance is the squared step count, so black
    // and white bins 15 steps apart on each channel give 675, well over 100.
    if (Clusters[i].Weight <= 120) continue;
    int64_t Distance = 0;
    for (int Shift : {8, 4, 0}) {
      const int Delta = Component(Clusters[i].Seed, Shift) - Component(First, Shift);
      Distance += Delta * Delta;
    }
    if (Distance > 100) return ptMonochrome;
  }
  // A dominant first cluster with no sizable distant cluster reads as an empty page.
  return ptEmpty;
}
