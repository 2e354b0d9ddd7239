// Grey noise removal by region flattening, and bleed-through removal by the paper's lightness.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image/dibunit.h"
#include "restoration/restoration_ops.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "tone/threshold_ops.h"

namespace {

struct TRegionPoint {
  int32_t X, Y;
};

// The level of a lone pixel: its nearest-valued diagonal neighbour in the image as it is now,
// the first of equals winning; its own value when it has none.
uint8_t LonePixelLevel(const TDIB& D, int32_t X, int32_t Y) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int Own = D.ScanLine(Y)[X];
  int Level = Own, Best = 256;
  for (int32_t NX : {X - 1, X + 1})
    for (int32_t NY : {Y - 1, Y + 1}) {
      if (NX < 0 || NY < 0 || NX >= W || NY >= H) continue;
      const int V = D.ScanLine(NY)[NX];
      if (std::abs(V - Own) < Best) {
        Best = std::abs(V - Own);
        Level = V;
      }
    }
  return uint8_t(Level);
}

}  // namespace

int32_t RestorationOps::RemoveGrayNoise(int32_t DeltaThreshold) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (DeltaThreshold < 0) DeltaThreshold = CalcThresholdOtsu(D.CalcDeltaHisto(ctFull), 0);
  std::vector<uint8_t> Taken(size_t(W) * size_t(H), 0);
  auto IsTaken = [&](int32_t X, int32_t Y) -> uint8_t& { return Taken[size_t(Y) * size_t(W) + size_t(X)]; };
  std::vector<TRegionPoint> Region;
  int32_t Written = 0;
  for (int32_t X = 0; X < W; ++X)
    for (int32_t Y = 0; Y < H; ++Y) {
      if (IsTaken(X, Y)) continue;
      const int Seed = D.ScanLine(Y)[X];
      Region.assign(1, TRegionPoint{X, Y});
      int64_t Sum = Seed;
      IsTaken(X, Y) = 1;
      // Points appended during the walk are walked too; each is examined once.
      for (size_t i = 0; i < Region.size(); ++i) {
        const TRegionPoint P = Region[i];
        const int64_t Mean = Sum / int64_t(Region.size());
        for (int32_t NX = std::max(P.X - 1, 0); NX <= std::min(P.X + 1, W - 1); ++NX)
          for (int32_t NY = std::max(P.Y - 1, 0); NY <= std::min(P.Y + 1, H - 1); ++NY) {
            if (IsTaken(NX, NY)) continue;
            const int V = D.ScanLine(NY)[NX];
            if (std::abs(V - Seed) < DeltaThreshold && std::abs(V - Mean) < DeltaThreshold) {
              Region.push_back(TRegionPoint{NX, NY});
              Sum += V;
              IsTaken(NX, NY) = 1;
            }
          }
      }
      const uint8_t Level =
          Region.size() == 1 ? LonePixelLevel(D, X, Y) : uint8_t(Sum / int64_t(Region.size()));
      for (const TRegionPoint& P : Region) D.ScanLine(P.Y)[P.X] = Level;
      Written = chk::add(Written, int32_t(Region.size()));
    }
  return Written;
}

void RestorationOps::RemoveBleedThrough(int32_t Threshold) {
  TDIB& D = self();
  rtl::FpuGuarded([&] {
    Threshold = std::clamp(Threshold, 0, 255);
    const uint32_t Paper = uint32_t(D.GetBackGroundColor());
    THSL Bg;
    RGBToHSL(tagRGBQUAD{uint8_t(Paper >> 16), uint8_t(Paper >> 8), uint8_t(Paper), 0}, Bg);
    const double LMin = (255 - Threshold) / 255.0 * Bg.Luminosity;
    const TPixelFormat F = D.PixelFormat();
    if (F == pf15bit || F == pf16bit) return;
    const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        // 24- and 32-bit pixels are read and written as the image stores colours, so a
        // pixel's hue compares with the paper's as GetBackGroundColor measured it.
        THSL C;
        RGBToHSL(D.GetPixelRGB(X, Y), C);
        if (!(std::abs(C.Saturation - Bg.Saturation) < 0.15 && std::abs(C.Hue - Bg.Hue) < 0.08 &&
              C.Luminosity <= Bg.Luminosity && C.Luminosity >= LMin))
          continue;
        C.Luminosity = Bg.Luminosity;
        D.SetPixelRGB(X, Y, HSLToRGB(C));
      }
  });
}
