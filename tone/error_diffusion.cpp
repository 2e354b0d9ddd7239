// Thresholds that first spread each pixel's error over a window with inverse-distance weights,
// visiting the pixels from the extreme grey levels towards the middle.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/messages.h"
#include "tone/threshold_ops.h"

namespace {

// Brings the image to 8-bit grey; false for a 1-bit image, which is left as it is. The
// normaliser sums the whole window of half sizes hw by hh, so a half size beyond the image's
// side, which reaches no further pixel, is refused first: the work stays bounded by the image.
bool PrepareGray8(TDIB& D, int32_t hw, int32_t hh) {
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return false;
  if (int64_t(hw) > D.Width() || int64_t(hh) > D.Height()) throw EHalvenmoricException(msgSpreadWindowTooLarge);
  if (D.PixelFormat() != pf8bit) {
    D.SetPixelFormat(pf8bit);
    D.ConvertToGrayScale();
  }
  return true;
}

// Round of the mean of a class, 0 for a class without pixels (no pixel then takes it).
int32_t ClassMean(int64_t Sum, int64_t Count) { return Count == 0 ? 0 : int32_t(rtl::RoundRatio(Sum, Count)); }

// Pixel indices (y x width + x) in visiting order: for k = 0 .. 127 the pixels of value k or
// 255 - k, in raster order.
std::vector<size_t> VisitingOrder(const TDIB& D) {
  const size_t W = D.Width(), H = D.Height();
  std::array<size_t, 257> Start{};
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    for (size_t x = 0; x < W; ++x) ++Start[size_t(Row[x]) + 1];
  }
  for (size_t v = 1; v <= 256; ++v) Start[v] += Start[v - 1];
  std::vector<size_t> ByValue(W * H);
  std::array<size_t, 256> Next{};
  std::copy(Start.begin(), Start.end() - 1, Next.begin());
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    for (size_t x = 0; x < W; ++x) ByValue[Next[Row[x]]++] = y * W + x;
  }
  std::vector<size_t> Order;
  Order.reserve(W * H);
  for (size_t k = 0; k < 128; ++k) {
    auto Low = ByValue.begin() + ptrdiff_t(Start[k]), High = ByValue.begin() + ptrdiff_t(Start[255 - k]);
    std::merge(Low, ByValue.begin() + ptrdiff_t(Start[k + 1]), High, ByValue.begin() + ptrdiff_t(Start[256 - k]),
               std::back_inserter(Order));
  }
  return Order;
}

// The window errors are spread over: half sizes, the normaliser S of the full window and the
// distance of each offset.
class TSpreadWindow {
public:
  TSpreadWindow(int32_t hw, int32_t hh, int32_t Width, int32_t Height) {
    for (int64_t j = -int64_t(hh); j <= hh; ++j)
      for (int64_t i = -int64_t(hw); i <= hw; ++i)
        if (i != 0 || j != 0) FS += 1 / std::sqrt(double(i * i + j * j));
    // S = 0 leaves no pixel to spread to (a negative half size empties the window). Offsets
    // beyond the image never take part: the table stops there.
    if (FS == 0) return;
    Fw = std::min(hw, Width - 1);
    Fh = std::min(hh, Height - 1);
    FDistance.resize(size_t(2 * Fw + 1) * size_t(2 * Fh + 1));
    for (int32_t j = -Fh; j <= Fh; ++j)
      for (int32_t i = -Fw; i <= Fw; ++i) FDistance[Index(i, j)] = std::sqrt(double(i) * i + double(j) * j);
  }
  // Adds e / S / d to the accumulated error of every pixel not done at distance d > 0 inside
  // the window of (x, y), clipped to the image.
  void Spread(std::vector<double>& Error, const std::vector<uint8_t>& Done, int32_t W, int32_t H, int32_t x,
              int32_t y, double e) const {
    if (FS == 0) return;
    const double Share = e / FS;
    for (int32_t yy = std::max(y - Fh, 0); yy <= std::min(y + Fh, H - 1); ++yy)
      for (int32_t xx = std::max(x - Fw, 0); xx <= std::min(x + Fw, W - 1); ++xx) {
        const size_t k = size_t(yy) * size_t(W) + size_t(xx);
        const double d = FDistance[Index(xx - x, yy - y)];
        if (!Done[k] && d > 0) Error[k] += Share / d;
      }
  }

private:
  size_t Index(int32_t i, int32_t j) const { return size_t(j + Fh) * size_t(2 * Fw + 1) + size_t(i + Fw); }
  int32_t Fw = 0, Fh = 0;
  double FS = 0;
  std::vector<double> FDistance;
};

// Visits the pixels in order; a pixel of value v with error E[v] is marked done (always when
// MarkAll, else only with an error) and, with an error, spreads it. The accumulated errors.
std::vector<double> SpreadErrors(const TDIB& D, const std::array<int32_t, 256>& E, int32_t hw, int32_t hh,
                                 bool MarkAll) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const TSpreadWindow Window(hw, hh, W, H);
  std::vector<double> Error(size_t(W) * size_t(H), 0.0);
  std::vector<uint8_t> Done(Error.size(), 0);
  for (size_t k : VisitingOrder(D)) {
    const int32_t y = int32_t(k / size_t(W)), x = int32_t(k % size_t(W));
    const int32_t e = E[D.ScanLine(y)[x]];
    if (MarkAll || e != 0) Done[k] = 1;
    if (e != 0) Window.Spread(Error, Done, W, H, x, y, e);
  }
  return Error;
}

}  // namespace

void ThresholdOps::ThresholdSpreadingError(uint8_t Value, int32_t SpreadWindowSize, bool Convert1Bit,
                                           uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  const int32_t h = SpreadWindowSize / 2;
  if (!PrepareGray8(D, h, h)) return;
  const THistoValues Histo = D.CalcHisto(0, 0, 0, 0, gcWeighed);
  int64_t DarkSum = 0, DarkCount = 0, LightSum = 0, LightCount = 0;
  for (int32_t i = 0; i < 256; ++i) {
    if (i < Value) {
      DarkSum += Histo[size_t(i)] * (Value - i);
      DarkCount += Histo[size_t(i)];
    } else {
      LightSum += Histo[size_t(i)] * (i - Value);
      LightCount += Histo[size_t(i)];
    }
  }
  const int32_t EDark = ClassMean(DarkSum, DarkCount), ELight = ClassMean(LightSum, LightCount);
  std::array<int32_t, 256> E{};
  for (int32_t v = 0; v < 256; ++v) E[size_t(v)] = v < Value ? std::max(v - EDark, 0) : std::min(v - 255 + ELight, 0);

  const std::vector<double> Error = SpreadErrors(D, E, h, h, true);
  const size_t W = D.Width();
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* Row = D.ScanLine(int32_t(y));
    for (size_t x = 0; x < W; ++x) Row[x] = Row[x] + rtl::Round(Error[y * W + x]) > Value ? HiVal : LoVal;
  }
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

int64_t ThresholdOps::SpreadThresholdError(uint8_t T, int32_t SpreadWindowSizeW, int32_t SpreadWindowSizeH,
                                           bool UseMeanValueNotMeanError, bool CorrectMeanWithVariance) {
  TDIB& D = self();
  const int32_t hw = SpreadWindowSizeW / 2, hh = SpreadWindowSizeH / 2;
  if (!PrepareGray8(D, hw, hh)) return 0;
  const THistoValues Histo = D.CalcHisto(0, 0, 0, 0, gcWeighed);
  auto Weight = [&](int32_t i) { return UseMeanValueNotMeanError ? i : std::abs(i - T); };
  // Mean and (with CorrectMeanWithVariance) standard deviation about it of the levels From .. To.
  auto Class = [&](int32_t From, int32_t To, int32_t& Mean, int32_t& Spread) {
    int64_t Sum = 0, Count = 0;
    for (int32_t i = From; i <= To; ++i) {
      Sum += Histo[size_t(i)] * Weight(i);
      Count += Histo[size_t(i)];
    }
    Mean = ClassMean(Sum, Count);
    Spread = 0;
    if (!CorrectMeanWithVariance || Count == 0) return;
    long double Squares = 0;
    for (int32_t i = From; i <= To; ++i) {
      const long double Deviation = Weight(i) - Mean;
      Squares += Histo[size_t(i)] * Deviation * Deviation;
    }
    Spread = int32_t(rtl::Round(std::sqrt(Squares / Count)));
  };
  int32_t MD = 0, sD = 0, ML = 0, sL = 0;
  Class(0, T - 1, MD, sD);
  Class(T, 255, ML, sL);
  std::array<int32_t, 256> E{};
  for (int32_t v = 0; v < 256; ++v)
    E[size_t(v)] = v < T                      ? std::max(v - (MD + sD), 0)
                   : UseMeanValueNotMeanError ? std::min(v - (ML - sL), 0)
                                              : std::min(v - 255 + ML + sL, 0);

  const std::vector<double> Error = SpreadErrors(D, E, hw, hh, false);
  const size_t W = D.Width();
  int64_t Total = 0;
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* Row = D.ScanLine(int32_t(y));
    for (size_t x = 0; x < W; ++x) {
      const int64_t r = rtl::Round(Error[y * W + x]);
      Total += r;
      Row[x] = uint8_t(std::clamp<int64_t>(Row[x] + r, 0, 255));
    }
  }
  return Total;
}
