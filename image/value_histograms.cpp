// Value histograms of an image area and of its hue, saturation and luminosity.
#include <array>
#include <memory>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Even x is the high nibble of byte x / 2 and odd x the low one.
uint8_t NibbleAt(const uint8_t* Row, int32_t x) {
  return (x & 1) == 0 ? uint8_t(Row[x >> 1] >> 4) : uint8_t(Row[x >> 1] & 15);
}

// Counts over a run of pixels: four tables taken in turn, so pixels of equal value in a row do
// not wait for each other's increment.
class TCounts {
public:
  // V must be below 256; FNext chooses the table in turn.
  void Add(uint32_t V) { FParts[FNext++ & 3][V]++; }
  void AddFour(uint32_t A, uint32_t B, uint32_t C, uint32_t E) {
    FParts[0][A]++;
    FParts[1][B]++;
    FParts[2][C]++;
    FParts[3][E]++;
  }
  // Adds onto Result without clearing it, so callers start from a zeroed array.
  void AddTo(THistoValues& Result) const {
    for (const auto& Part : FParts)
      for (size_t v = 0; v < 256; ++v) Result[v] += Part[v];
  }

private:
  // Four tables of 256 64-bit counts, 8192 bytes, which the callers allocate with make_unique.
  std::array<std::array<int64_t, 256>, 4> FParts{};
  uint32_t FNext = 0;
};

// Adds every pixel of the area of a palette format to the counts: the raw value.
void CountIndices(const TDIB& D, const TRect& A, TCounts& Counts) {
  for (int32_t y = A.Top; y <= A.Bottom; ++y) {
    const uint8_t* Row = D.ScanLine(y);
    switch (D.PixelFormat()) {
      case pf1bit:
        // Bit 7 - (x & 7) of byte x / 8, so the leftmost pixel is the most significant bit.
        for (int32_t x = A.Left; x <= A.Right; ++x) Counts.Add((Row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
      case pf4bit:
        for (int32_t x = A.Left; x <= A.Right; ++x) Counts.Add(NibbleAt(Row, x));
        break;
      default: {
        int32_t x = A.Left;
        // A group of four is taken only while x .. x + 3 all lie within the area; the rest go one
        // at a time.
        for (; x + 4 <= A.Right + 1; x += 4) Counts.AddFour(Row[x], Row[x + 1], Row[x + 2], Row[x + 3]);
        for (; x <= A.Right; ++x) Counts.Add(Row[x]);
        break;
      }
    }
  }
}

// Histogram of the indices, or of what Bin makes of those that occur.
template <class BinOf>
THistoValues IndexHistogram(const TDIB& D, const TRect& A, BinOf Bin) {
  auto Counts = std::make_unique<TCounts>();
  CountIndices(D, A, *Counts);
  THistoValues Raw{}, Result{};
  Counts->AddTo(Raw);
  for (size_t v = 0; v < 256; ++v)
    if (Raw[v] != 0) Result[Bin(v)] += Raw[v];
  return Result;
}

template <class Gray>
void CountTrueColor(const TDIB& D, const TRect& A, THistoValues& Result, Gray G) {
  auto Counts = std::make_unique<TCounts>();
  for (int32_t y = A.Top; y <= A.Bottom; ++y) {
    // Three bytes per pixel, handed to G in memory order.
    const uint8_t* P = D.ScanLine(y) + 3 * size_t(A.Left);
    int32_t x = A.Left;
    for (; x + 4 <= A.Right + 1; x += 4, P += 12)
      Counts->AddFour(G(P[0], P[1], P[2]), G(P[3], P[4], P[5]), G(P[6], P[7], P[8]), G(P[9], P[10], P[11]));
    for (; x <= A.Right; ++x, P += 3) Counts->Add(G(P[0], P[1], P[2]));
  }
  Counts->AddTo(Result);
}

}  // namespace

// A one-point area (Left == Right and Top == Bottom) stands for the whole image, so a single pixel
// is never counted alone. A reversed area counts nothing (false), and an area reaching outside the
// image raises an error.
bool HistogramOps::CountedArea(const TRect& Area, TRect& Result) const {
  const TDIB& Me = self();
  Me.RequireImage();
  if (Area.Left == Area.Right && Area.Top == Area.Bottom) {
    Result = Me.ImageRect();
    return true;
  }
  if (Area.Right < Area.Left || Area.Bottom < Area.Top) return false;
  // Reading outside the rows would leave the block.
  if (Area.Left < 0 || Area.Top < 0 || uint32_t(Area.Right) >= Me.Width() || uint32_t(Area.Bottom) >= Me.Height())
    throw EHalvenmoricException(msgInvalidRect);
  Result = Area;
  return true;
}

THistoValues HistogramOps::CalcHisto(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                     TGrayConversionMode Mode) const {
  const TDIB& Me = self();
  Me.RequireImage();
  const TRect Area = Rect(Left, Top, Right, Bottom);
  // 24-bit images, and 8-bit images whose palette IsPaletteGrayNormalized accepts, are counted
  // from their pixels; every other format goes through the palette.
  if (Me.PixelFormat() == pf24bit || (Me.PixelFormat() == pf8bit && Me.IsPaletteGrayNormalized()))
    return CalcHistoOnPixels(Area, Mode);
  return CalcHistoOnPalette(Area);
}

THistoValues HistogramOps::CalcHistoOnPixels(const TRect& Area, TGrayConversionMode Mode) const {
  const TDIB& Me = self();
  THistoValues Result{};
  TRect A;
  if (!CountedArea(Area, A)) return Result;
  switch (Me.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    // Indexed formats count their raw index values.
    case pf8bit: Result = IndexHistogram(Me, A, [](size_t V) { return V; }); break;
    case pf24bit:
      WithGrayOf(Mode, [&](auto Gray) { CountTrueColor(Me, A, Result, Gray); });
      break;
    default: break;
  }
  return Result;
}

THistoValues HistogramOps::CalcHistoOnPalette(const TRect& Area) const {
  const TDIB& Me = self();
  THistoValues Result{};
  TRect A;
  if (!CountedArea(Area, A)) return Result;
  if (!Me.IsPalettized()) return Result;
  const tagRGBQUAD* Pal = Me.Palette();
  // The bin is the blue byte of the index's palette entry, which is the grey level when red, green
  // and blue are equal.
  return IndexHistogram(Me, A, [&](size_t V) { return Pal[V].rgbBlue; });
}

// Covers the whole image. Each component is multiplied by 255 and rounded, so a component in 0 ..
// 1 lands in 0 .. 255, and the two end bins each take half as wide a range as the others.
void HistogramOps::CalcHSLHisto(THistoValues& H, THistoValues& S, THistoValues& L) const {
  const TDIB& Me = self();
  Me.RequireImage();
  H.fill(0);
  S.fill(0);
  L.fill(0);
  const TRect A = Me.ImageRect();
  for (int32_t y = A.Top; y <= A.Bottom; ++y)
    for (int32_t x = A.Left; x <= A.Right; ++x) {
      THSL V;
      RGBToHSL(Me.GetPixelRGB(x, y), V);
      ++H[size_t(rtl::Round(static_cast<long double>(V.Hue) * 255))];
      ++S[size_t(rtl::Round(static_cast<long double>(V.Saturation) * 255))];
      ++L[size_t(rtl::Round(static_cast<long double>(V.Luminosity) * 255))];
    }
}
