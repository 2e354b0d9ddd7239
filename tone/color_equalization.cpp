// Automatic white balance and automatic colour equalisation, channel by channel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/threshold_ops.h"

namespace {

// Runs Process on the image itself (8-bit) or on its three channel images, written back
// together (24-bit); nothing is written when Process fails.
template <class F>
void ForEachChannel(TDIB& D, F Process) {
  D.RequireImage();
  if (D.PixelFormat() == pf8bit) {
    Process(D);
    return;
  }
  if (D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgDifferentBitCount);
  const auto Red = D.GetRedChannel(), Green = D.GetGreenChannel(), Blue = D.GetBlueChannel();
  Process(*Red);
  Process(*Green);
  Process(*Blue);
  D.SetRGBChannels(*Red, *Green, *Blue);
}

uint8_t ToByte(long double Value) { return uint8_t(std::clamp<int64_t>(rtl::Round(Value), 0, 255)); }

void BalanceChannel(TDIB& C) {
  int32_t Lo = 0, Hi = 255;
  FindHistoRange(C.CalcHisto(0, 0, 0, 0, gcWeighed), 0, Lo, Hi);
  if (Lo >= Hi || (Lo == 0 && Hi == 255)) return;
  const double s = 255.0 / (Hi - Lo);
  const int64_t m = rtl::Round((Lo + Hi) / 2.0L);
  TGrayLut F;
  for (int32_t j = 0; j < 256; ++j) {
    const int32_t Stretch = ToByte((j - Lo) * s);
    const int32_t Shift = ToByte(j + 127.5L - m);  // always a half: rounds to the even neighbour
    F[size_t(j)] = uint8_t((Stretch + Shift) / 2);
  }
  C.ApplyLUT(F);
}

// The slope-scaled differences r[c][v] and the normaliser e of one call.
struct TEqualization {
  std::vector<double> Differences;  // [c * 256 + v]
  double e = 0;
  int32_t Method = 0;
  int32_t Window = 3;

  void Channel(TDIB& C) const {
    const int32_t W = int32_t(C.Width()), H = int32_t(C.Height());
    std::vector<uint8_t> V(size_t(W) * size_t(H));
    for (int32_t y = 0; y < H; ++y) std::copy_n(C.ScanLine(y), W, &V[size_t(y) * size_t(W)]);
    // Distances by offset, so each is the correctly rounded root it would be on the spot.
    std::vector<double> Distance(size_t(W) * size_t(H));
    for (int32_t dy = 0; dy < H; ++dy)
      for (int32_t dx = 0; dx < W; ++dx) Distance[size_t(dy) * size_t(W) + size_t(dx)] = std::sqrt(double(dx) * dx + double(dy) * dy);
    std::vector<double> R(V.size());
    double RMax = -2147483647.0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const double* Row = &Differences[size_t(V[size_t(y) * size_t(W) + size_t(x)]) * 256];
        double Num = 0, Den = 0;
        auto Add = [&](int32_t qx, int32_t qy, double d) {
          Num += Row[V[size_t(qy) * size_t(W) + size_t(qx)]] / d;
          Den += e / d;
        };
        auto AddArea = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
          for (int32_t qy = y0; qy <= y1; ++qy)
            for (int32_t qx = x0; qx <= x1; ++qx)
              if (qx != x || qy != y) Add(qx, qy, Distance[size_t(std::abs(qy - y)) * size_t(W) + size_t(std::abs(qx - x))]);
        };
        if (Method == 0) {
          AddArea(0, 0, W - 1, H - 1);
        } else if (Method == 1) {
          AddArea(std::max(0, x - Window), std::max(0, y - Window), std::min(W - 1, x + Window), std::min(H - 1, y + Window));
        } else {
          AddArea(0, y, W - 1, y);
          AddArea(x, 0, x, H - 1);
          const double Diagonal = std::sqrt(2.0);
          const int32_t Steps[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
          for (const auto& S : Steps)
            for (int32_t k = 1;; ++k) {
              const int32_t qx = x + k * S[0], qy = y + k * S[1];
              if (qx < 0 || qy < 0 || qx >= W || qy >= H) break;
              Add(qx, qy, k * Diagonal);
            }
        }
        // No neighbour (a one-pixel image) or e = 0 leaves every sum 0 / 0.
        const double Rp = Den != 0 ? Num / Den : 0;
        R[size_t(y) * size_t(W) + size_t(x)] = Rp;
        if (Rp > RMax) RMax = Rp;
      }
    // Without a positive largest sum the scale 255 / RMax means nothing: the channel stays.
    if (e == 0 || !(RMax > 0)) return;
    const double Scale = 255.0 / RMax;
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* Out = C.ScanLine(y);
      for (int32_t x = 0; x < W; ++x) Out[x] = ToByte(Scale * R[size_t(y) * size_t(W) + size_t(x)] + 127.5);
    }
  }
};

}  // namespace

void ThresholdOps::AutoWhiteBalance() { ForEachChannel(self(), BalanceChannel); }

void ThresholdOps::AutoColorEqualization(int32_t Method, double Slope) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgDifferentBitCount);
  TEqualization Eq;
  Eq.Method = Method;
  Eq.Differences.resize(256 * 256);
  for (int32_t c = 0; c < 256; ++c)
    for (int32_t v = 0; v < 256; ++v)
      Eq.Differences[size_t(c) * 256 + size_t(v)] = double(rtl::Round(static_cast<long double>(c - v) * Slope));
  Eq.e = double(rtl::Round(255.0L * Slope));
  Eq.Window = int32_t(std::clamp<int64_t>(rtl::Round(D.Width() / 10.0L), 3, 255));
  ForEachChannel(D, [&](TDIB& C) { Eq.Channel(C); });
}
