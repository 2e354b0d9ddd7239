// Softening the 8 by 8 block seams of JPEG images, and the out-of-focus fix.
#include <algorithm>
#include <cstdlib>

#include "image/dibunit.h"
#include "rtl/checked.h"

namespace {

// The count of inner block boundaries; an image narrower than one block has none and overflows,
// as the unsigned arithmetic of the image unit does.
int32_t Boundaries(uint32_t Size) { return int32_t(chk::last(Size / 8)); }

void SetLightness(TDIB& D, int32_t X, int32_t Y, double L) {
  THSL H = D.GetPixelHSL(X, Y);
  H.Luminosity = L;
  D.SetPixelHSL(X, Y, H);
}

}  // namespace

void FilterOps::RemoveJPEGArtifacts() {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit) return;
  // Both counts are taken before anything changes, so a failure leaves the image as it was.
  const int32_t NV = Boundaries(D.Width()), NH = Boundaries(D.Height());
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (D.PixelFormat() == pf8bit) {
    auto M = D.Duplicate();
    D.CalcMeanArea8Bit(*M, 3, 3);
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 8 * I; x <= 8 * I + 1; ++x) {
          uint8_t& P = D.ScanLine(y)[x];
          P = uint8_t((P + M->ScanLine(y)[x]) / 2);
        }
    for (int32_t J = 1; J <= NH; ++J)
      for (int32_t x = 0; x < W; ++x)
        for (int32_t y = 8 * J; y <= 8 * J + 1; ++y) {
          uint8_t& P = D.ScanLine(y)[x];
          P = uint8_t((P + M->ScanLine(y)[x]) / 2);
        }
    return;
  }
  // Both seam pixels go onto a straight lightness ramp between their outer neighbours.
  for (int32_t I = 1; I <= NV; ++I)
    for (int32_t y = 0; y < H; ++y) {
      const double L1 = D.GetPixelHSL(8 * I - 2, y).Luminosity;
      const double L2 = D.GetPixelHSL(8 * I + 1, y).Luminosity;
      const double s = (L1 - L2) / 3;
      SetLightness(D, 8 * I - 1, y, L1 - s);
      SetLightness(D, 8 * I, y, L1 - 2 * s);
    }
  for (int32_t J = 1; J <= NH; ++J)
    for (int32_t x = 0; x < W; ++x) {
      const double L1 = D.GetPixelHSL(x, 8 * J - 2).Luminosity;
      const double L2 = D.GetPixelHSL(x, 8 * J + 1).Luminosity;
      const double s = (L1 - L2) / 3;
      SetLightness(D, x, 8 * J - 1, L1 - s);
      SetLightness(D, x, 8 * J, L1 - 2 * s);
    }
}

void FilterOps::FixOutOfFocus(int32_t HSize, int32_t VSize) {
  TDIB& D = self();
  // Whole packed colours clamped to 0..255 would mean nothing.
  D.RequireFormat(pf8bit);
  const auto R = D.Duplicate();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t h = HSize / 2, v = VSize / 2;
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      const int a = R->ScanLine(y)[x];
      int c = 0;
      for (int32_t k = std::max(0, x - h); k <= std::min(W - 1, x + h); ++k)
        for (int32_t l = std::max(0, y - v); l <= std::min(H - 1, y + v); ++l) {
          const int d = R->ScanLine(l)[k] - a;
          if (std::abs(d) > std::abs(c)) c = d;
        }
      D.ScanLine(y)[x] = uint8_t(std::clamp(a - c, 0, 255));
    }
}
