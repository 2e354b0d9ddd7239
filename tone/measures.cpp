// Measures of an image that change nothing: contrast figures, mean brightness, variances, the
// brightness and contrast of a cheque and a focus figure.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/local_levels.h"
#include "tone/messages.h"

namespace {

// This is the same histogram call as OtsuLevelOf, so levels found on it match that function's.
THistoValues WholeHistogram(const TDIB& D) { return D.CalcHisto(0, 0, 0, 0, gcWeighed); }

// Takes up to Wanted pixels out of H one level at a time, from level First towards Step's side;
// returns how many were taken and adds their levels to Sum.
int64_t TakePixels(THistoValues& H, int64_t Wanted, int32_t First, int32_t Step, int64_t& Sum) {
  int64_t Taken = 0;
  for (int32_t i = First; i >= 0 && i < 256 && Taken < Wanted; i += Step) {
    // Each level gives at most what is still wanted, so fewer than Wanted come back when H runs
    // out. For example, with H[255] = 10, H[254] = 5 and Wanted 12 taken from 255 downwards, it
    // takes 10 and then 2, and Sum grows by 2550 + 508.
    const int64_t n = std::min(H[size_t(i)], Wanted - Taken);
    H[size_t(i)] -= n;
    Taken += n;
    Sum += n * i;
  }
  return Taken;
}

// Sample variance of Count values read by At(i); 0 below two values.
template <class F>
double SampleVariance(int32_t Count, F At) {
  if (Count < 2) return 0;
  double Mean = 0;
  for (int32_t i = 0; i < Count; ++i) Mean += At(i);
  Mean /= Count;
  double Sq = 0;
  for (int32_t i = 0; i < Count; ++i) Sq += (At(i) - Mean) * (At(i) - Mean);
  // This divides by Count - 1, so the values 2 and 4 give mean 3, squares 1 + 1 and variance 2.
  return Sq / (Count - 1);
}

}  // namespace

// Returns the mean level of the delta histogram's entries above Delta, or 0 when no entry, or
// fewer than MinPixels entries, lie above it.
double FilterOps::CalcContrast(TConnectionType ConnectionType, int32_t Delta, int32_t MinPixels) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf8bit && D.PixelFormat() != pf24bit) throw EHalvenmoricException(msgRequires8Bit);
  // A negative MinPixels means one per thousand pixels, so a 1000 x 500 image needs 500.
  if (MinPixels < 0) MinPixels = int32_t(int64_t(D.Width()) * D.Height() / 1000);
  const THistoValues H = D.CalcDeltaHisto(ConnectionType);
  if (Delta < 0) {
    // An image without inner pixels has no differences: the limit then counts from 0.
    int32_t First = 0, Last = 0;
    FindHistoRange(H, 0, First, Last);
    // Delta becomes the middle of the range FindHistoRange reports; First 10 and Last 90 give 50.
    Delta = (First + Last) / 2;
  }
  // The cap keeps level 255 inside the sum. A Delta of 255 would leave the loop empty and always
  // return 0.
  Delta = std::min(Delta, 254);
  int64_t n = 0, s = 0;
  for (int32_t i = Delta + 1; i < 256; ++i) {
    n += H[size_t(i)];
    s += i * H[size_t(i)];
  }
  return n == 0 || n < MinPixels ? 0 : double(s) / double(n);
}

// Returns the mean, over the inclusive rectangle, of the square of each pixel's summed absolute
// differences to its four neighbours. A neighbour outside the rectangle counts as the centre's own
// value, so it adds nothing.
double FilterOps::CalcContrastCMSLOnArea(const TRect& r) const {
  const TDIB& D = self();
  D.RequireImage();
  // The pixels are read through the accessor, which checks nothing.
  if (r.Left > r.Right || r.Top > r.Bottom || r.Left < 0 || r.Top < 0 || uint32_t(r.Right) >= D.Width() ||
      uint32_t(r.Bottom) >= D.Height())
    throw EHalvenmoricException(msgInvalidRect);
  int64_t Sum = 0;
  for (int32_t y = r.Top; y <= r.Bottom; ++y)
    for (int32_t x = r.Left; x <= r.Right; ++x) {
      const int64_t v = D.GetPixelValue(x, y);
      auto At = [&](int32_t u, int32_t w) {
        return u < r.Left || u > r.Right || w < r.Top || w > r.Bottom ? v : int64_t(D.GetPixelValue(u, w));
      };
      const int32_t s = chk::narrow<int32_t>(std::abs(v - At(x, y - 1)) + std::abs(v - At(x, y + 1)) +
                                             std::abs(v - At(x - 1, y)) + std::abs(v - At(x + 1, y)));
      Sum = chk::add<int64_t>(Sum, chk::mul(s, s));
    }
  // The division is by the pixel count, which is 6 for columns 0..2 and rows 0..1.
  return double(Sum) / (double(int64_t(r.Right) - r.Left + 1) * double(int64_t(r.Bottom) - r.Top + 1));
}

// Scores overlapping tiles of AreaPercent per cent of each side and returns the highest score. It
// also writes the highest and lowest scoring tiles where the pointers are given.
double FilterOps::CalcContrastCMSLOnImage(double AreaPercent, PRect MinContrastedArea,
                                          PRect MaxContrastedArea) const {
  const TDIB& D = self();
  D.RequireImage();
  const int32_t W = int32_t(chk::last(D.Width())) + 1, H = int32_t(chk::last(D.Height())) + 1;
  auto TileSize = [AreaPercent](int32_t Size) {
    // A width of 1000 at 5 per cent gives tiles 50 wide. A width of 40 rounds to 2, which is
    // raised to 3.
    return std::max<int64_t>(3, rtl::Round(static_cast<long double>(Size) * AreaPercent / 100));
  };
  const int64_t tw = TileSize(W), th = TileSize(H);
  auto Tile = [&](int64_t x0, int64_t y0) {
    // Tiles at the right and bottom are cut at the image edge, so they can be smaller than tw x
    // th.
    return TRect{int32_t(x0), int32_t(y0), int32_t(std::min<int64_t>(x0 + tw - 1, W - 1)),
                 int32_t(std::min<int64_t>(y0 + th - 1, H - 1))};
  };
  double Largest = 0.0, Least = 2147483647.0;
  // A flat image has no tile above 0: the first tile stands for both.
  TRect MaxTile = Tile(0, 0), MinTile = Tile(0, 0);
  // The step is half a tile, so neighbouring tiles overlap by half. The minimum tile size of 3
  // keeps the step at 1 or more.
  for (int64_t x0 = 0; x0 < W; x0 += tw / 2)
    for (int64_t y0 = 0; y0 < H; y0 += th / 2) {
      const TRect T = Tile(x0, y0);
      const double v = CalcContrastCMSLOnArea(T);
      if (v > Largest) {
        Largest = v;
        MaxTile = T;
      }
      if (v < Least) {
        Least = v;
        MinTile = T;
      }
    }
  if (MinContrastedArea) *MinContrastedArea = MinTile;
  if (MaxContrastedArea) *MaxContrastedArea = MaxTile;
  return Largest;
}

// Returns the mean of the edge values above Otsu's level of the Sobel image, as a fraction of 255.
double FilterOps::CalcContrastByEdges() const {
  const TDIB& D = self();
  D.RequireImage();
  // E has the image's size and is passed to Sobel, then read as its result.
  const auto E = NewGray8Like(D);
  Sobel(E.get(), nullptr, nullptr);
  const int32_t T = CalcThresholdOtsu(WholeHistogram(*E), 0);
  int64_t Sum = 0, Count = 0;
  for (int32_t y = 0; y < int32_t(E->Height()); ++y) {
    const uint8_t* Row = E->ScanLine(y);
    for (int32_t x = 0; x < int32_t(E->Width()); ++x)
      if (Row[x] > T) {
        Sum += Row[x];
        ++Count;
      }
  }
  return Count == 0 ? 0 : double(Sum) / double(Count) / 255;
}

// Returns the distance between the mean grey of the light and the dark pixels, as a fraction of
// 255. The classes come from Otsu's level of the histogram, or else from the 1-bit image given.
double FilterOps::CalcContrastByThreshold(const TDIB* ThresholdedImage) const {
  const TDIB& D = self();
  D.RequireImage();
  int64_t DarkN = 0, DarkS = 0, LightN = 0, LightS = 0;
  if (!ThresholdedImage) {
    const THistoValues H = WholeHistogram(D);
    const int32_t T = CalcThresholdOtsu(H, 0);
    for (int32_t i = 0; i < 256; ++i) {
      // The counts are 32-bit.
      const int64_t n = chk::narrow<int32_t>(H[size_t(i)]);
      (i <= T ? DarkN : LightN) += n;
      (i <= T ? DarkS : LightS) += n * i;
    }
  } else {
    const TDIB& B = *ThresholdedImage;
    B.RequireFormat(pf1bit);
    // B may be larger than the image; only its top-left part of the image's size is read.
    if (B.Width() < D.Width() || B.Height() < D.Height()) throw EHalvenmoricException(msgSameSize);
    const TPixelFormat F = D.PixelFormat();
    // 15- and 16-bit pixels are neither palette indices nor colours read here.
    if (F == pf15bit || F == pf16bit) throw EHalvenmoricException(msgRequires8Bit);
    const int32_t w = B.GetWhiteValue();
    for (int32_t y = 0; y < int32_t(D.Height()); ++y)
      for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
        int64_t Grey;
        if (F == pf8bit) {
          Grey = D.ScanLine(y)[x];
        } else if (F == pf24bit || F == pf32bit) {
          const tagRGBQUAD C = D.GetPixelRGB(x, y);
          Grey = WeighedGray(C.rgbBlue, C.rgbGreen, C.rgbRed);
        } else {
          // Any other format is read through its palette, and the entry's red channel is taken as
          // the grey.
          Grey = D.GetPaletteEntry(D.GetPixelValue(x, y)).rgbRed;
        }
        // A negative white value puts every pixel in the dark class, which makes the result 0.
        const bool Light = w >= 0 && B.GetPixelValue(x, y) == w;
        ++(Light ? LightN : DarkN);
        (Light ? LightS : DarkS) += Grey;
      }
  }
  if (DarkN == 0 || LightN == 0) return 0;
  // A light mean of 200 and a dark mean of 50 give 150/255, about 0.59.
  return std::abs(double(LightS) / double(LightN) - double(DarkS) / double(DarkN)) / 255;
}

// Returns the mean grey in 0..255. An image of 1 to 256 colours is read through the red channel of
// each pixel's palette entry; any other is read through the weighed-grey histogram.
double FilterOps::CalcBrightness() const {
  const TDIB& D = self();
  D.RequireImage();
  const double N = double(D.Width()) * double(D.Height());
  if (D.Colors() >= 1 && D.Colors() <= 256) {
    int64_t Sum = 0;
    for (int32_t y = 0; y < int32_t(D.Height()); ++y)
      for (int32_t x = 0; x < int32_t(D.Width()); ++x) Sum += D.GetPaletteEntry(D.GetPixelValue(x, y)).rgbRed;
    return double(Sum) / N;
  }
  const THistoValues H = WholeHistogram(D);
  int64_t Sum = 0;
  for (int32_t i = 0; i < 256; ++i) Sum += i * H[size_t(i)];
  return double(Sum) / N;
}

// Returns the variance over all N pixels, not N - 1, with each level's term rounded before
// summing.
double FilterOps::CalcVariance() const {
  const TDIB& D = self();
  D.RequireImage();
  const THistoValues H = WholeHistogram(D);
  const double N = double(D.Width()) * double(D.Height());
  int64_t Sum = 0;
  for (int32_t i = 0; i < 256; ++i) Sum += i * H[size_t(i)];
  const double Mean = double(Sum) / N;
  int64_t Terms = 0;
  // One pixel at 0 and one at 255 give mean 127.5. Each term is 16256.25, rounded to 16256, so the
  // variance is 16256.
  for (int32_t i = 0; i < 256; ++i) Terms += rtl::Round((i - Mean) * (i - Mean) * double(H[size_t(i)]));
  return double(Terms) / N;
}

// Returns the sample variance of row Y's pixel values from XStart to XEnd. Both ends are clamped
// into the row, and an XEnd below XStart gives 0.
double FilterOps::CalcRowVariance(int32_t Y, int32_t XStart, int32_t XEnd) const {
  const TDIB& D = self();
  D.RequireImage();
  if (Y < 0 || uint32_t(Y) >= D.Height()) throw EHalvenmoricException(msgInvalidRect);
  const int32_t Last = int32_t(D.Width()) - 1;
  XStart = std::clamp(XStart, 0, Last);
  XEnd = std::clamp(XEnd, 0, Last);
  return SampleVariance(XEnd - XStart + 1, [&](int32_t i) { return double(D.GetPixelValue(XStart + i, Y)); });
}

// Works as CalcRowVariance does, but down column X between the clamped YStart and YEnd.
double FilterOps::CalcColVariance(int32_t X, int32_t YStart, int32_t YEnd) const {
  const TDIB& D = self();
  D.RequireImage();
  if (X < 0 || uint32_t(X) >= D.Width()) throw EHalvenmoricException(msgInvalidRect);
  const int32_t Last = int32_t(D.Height()) - 1;
  YStart = std::clamp(YStart, 0, Last);
  YEnd = std::clamp(YEnd, 0, Last);
  return SampleVariance(YEnd - YStart + 1, [&](int32_t i) { return double(D.GetPixelValue(X, YStart + i)); });
}

// Brightness is the mean of the brightest 80 per cent of pixels, and Contrast is that mean less
// the mean of the darkest 20 per cent, both as per cent of 255.
void FilterOps::CalcContrastAndBrightnessOnChecks(double& Brightness, double& Contrast) const {
  const TDIB& D = self();
  D.RequireImage();
  THistoValues H = WholeHistogram(D);
  const int64_t N = int64_t(D.Width()) * D.Height();
  const int64_t nb = rtl::Round(0.8L * N), nc = rtl::Round(0.2L * N);
  int64_t sb = 0, sd = 0;
  // The bright part is taken out of H first, so the dark part draws only on what remains.
  int64_t j = TakePixels(H, nb, 255, -1, sb);
  // A j of 0 arises only for an empty image; setting it to 1 keeps the division defined, and sb is
  // then 0.
  if (j == 0) j = 1;
  const int64_t l = TakePixels(H, nc, 0, 1, sd);
  const double Bright = double(sb) / double(j);
  // With 10 pixels, 8 bright at mean 200 and 2 dark at mean 50, Brightness is 78.4 and Contrast is
  // 58.8.
  Brightness = Bright * 100 / 255;
  // Too few pixels for a dark part: no gap to measure.
  Contrast = l == 0 ? 0 : (Bright - double(sd) / double(l)) * 100 / 255;
}

// Returns the largest step from a pixel to its right or lower neighbour, divided by one hundredth
// of the gap between the means of the 64 darkest and the 64 brightest pixels.
double FilterOps::CalcFocus() const {
  const TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf8bit) throw EHalvenmoricException(msgRequires8BitsImages);
  // Width - 2 and Height - 2 of a one-pixel image overflow.
  const int32_t LastX = int32_t(chk::sub(D.Width(), 2u)), LastY = int32_t(chk::sub(D.Height(), 2u));
  THistoValues H{};
  int32_t m = 0;
  for (int32_t y = 0; y <= LastY; ++y) {
    const uint8_t* Row = D.ScanLine(y);
    const uint8_t* Below = D.ScanLine(y + 1);
    for (int32_t x = 0; x <= LastX; ++x) {
      // Only pixels that have both a right and a lower neighbour enter the histogram.
      ++H[Row[x]];
      m = std::max({m, std::abs(Row[x] - Row[x + 1]), std::abs(Row[x] - Below[x])});
    }
  }
  int64_t DarkS = 0, BrightS = 0;
  // Below 128 counted pixels, the bright part gets only what the dark part left. The floor of 1
  // keeps each division defined.
  const int64_t DarkN = std::max<int64_t>(1, TakePixels(H, 64, 0, 1, DarkS));
  const int64_t BrightN = std::max<int64_t>(1, TakePixels(H, 64, 255, -1, BrightS));
  // A dark mean of 20 and a bright mean of 220 give Gap 2, and a largest step of 100 then gives
  // 50.
  const double Gap = (double(BrightS) / double(BrightN) - double(DarkS) / double(DarkN)) * 0.01;
  // Equal means leave nothing to measure the step against.
  return Gap == 0 ? 0 : m / Gap;
}
