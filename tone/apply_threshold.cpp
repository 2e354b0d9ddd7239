// Binarisation at one level, at an automatic level, on colour channels, through the palette and
// against levels interpolated between tiles.
#include <algorithm>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/messages.h"
#include "tone/threshold_ops.h"

namespace {

// Bytes above Level become HiVal, the others LoVal.
inline void BinariseRun(uint8_t* Row, uint32_t Count, uint8_t Level, uint8_t LoVal, uint8_t HiVal) {
  for (uint32_t x = 0; x < Count; ++x) Row[x] = Row[x] > Level ? HiVal : LoVal;
}

// One tile of MultiThreshold: its level and the centre of its rectangle.
struct TThresholdInfo {
  int32_t T = 0;
  int32_t X = 0;
  int32_t Y = 0;
};

// Where a column (or row) takes its level from: the first or last tile of a strip, or the two
// tiles whose centres lie on either side, weighed by Weight towards the second.
struct TSpan {
  bool Middle = false;
  bool Inside = true;  // both tiles exist
  int32_t First = 0;
  int32_t Second = 0;
  double Weight = 0;
};

// Spans of the Count columns (or rows) of an image cut into Tiles tiles of half size Half;
// Centre(i) is the centre of tile i along this direction.
template <class F>
std::vector<TSpan> Spans(uint32_t Count, int32_t Tiles, double Half, F Centre) {
  const int64_t Edge = rtl::Round(Half);
  std::vector<TSpan> Result(Count);
  for (int64_t i = 0; i < int64_t(Count); ++i) {
    TSpan& S = Result[size_t(i)];
    if (i < Edge) continue;  // the first tile
    if (i >= int64_t(Count) - 1 - Edge) {
      S.First = Tiles - 1;
      continue;
    }
    S.Middle = true;
    S.First = int32_t(rtl::Trunc((i / static_cast<long double>(Half) - 1) / 2));
    S.Second = S.First + 1;
    S.Inside = S.First >= 0 && S.Second < Tiles;
    if (S.Inside) S.Weight = double(i - Centre(S.First)) / double(Centre(S.Second) - Centre(S.First));
  }
  return Result;
}

}  // namespace

void ThresholdOps::Threshold(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return;
  if (D.PixelFormat() != pf8bit) {
    D.SetPixelFormat(pf8bit);
    D.ConvertToGrayScale();
  }
  for (uint32_t y = 0; y < D.Height(); ++y) BinariseRun(D.ScanLine(int32_t(y)), D.Width(), Value, LoVal, HiVal);
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

void ThresholdOps::ThresholdRGB(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() != pf24bit) {
    Threshold(Value, Convert1Bit, LoVal, HiVal);
    return;
  }
  // The result is written straight from the channels, so a channel of 255 counts as above 254.
  TDIB Result;
  Result.New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, D.XResolution(), D.YResolution());
  for (uint32_t y = 0; y < D.Height(); ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(y));
    uint8_t* Out = Result.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) {
      const uint8_t* P = Row + 3 * size_t(x);
      Out[x] = std::max({P[0], P[1], P[2]}) > Value ? HiVal : LoVal;
    }
  }
  // The exact resolution stays, as an in-place conversion keeps it.
  Result.Header()->biXPelsPerMeter = D.Header()->biXPelsPerMeter;
  Result.Header()->biYPelsPerMeter = D.Header()->biYPelsPerMeter;
  D.ReplaceContent(Result);
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

void ThresholdOps::ThresholdPalette(uint8_t Value, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  // Only the image's own entries: 2, 16 or 256, none for the direct-colour formats.
  for (int32_t i = 0; i < D.Colors(); ++i) {
    const uint8_t G = D.GetPaletteEntry(i).rgbBlue > Value ? LoVal : HiVal;
    D.SetPaletteEntry(i, tagRGBQUAD{G, G, G, 0});
  }
}

int32_t ThresholdOps::AutoThreshold(TThresholdMethod Method, uint8_t MinT, uint8_t MaxT, bool Convert1Bit,
                                    uint8_t LoVal, uint8_t HiVal) {
  const uint8_t Level = CalcAutoThreshold(Method, MinT, MaxT);
  Threshold(Level, Convert1Bit, LoVal, HiVal);
  return Level;
}

void ThresholdOps::MultiThreshold(TThresholdMethod Method, int32_t Columns, int32_t Rows,
                                  double OverlapPercentage, uint8_t MinT, uint8_t MaxT, bool Convert1Bit,
                                  uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return;
  const uint32_t W = D.Width(), H = D.Height();
  // Every tile must be at least one pixel wide and high, else the interpolation has no span.
  if (Columns < 1 || Rows < 1 || uint32_t(Columns) > W || uint32_t(Rows) > H)
    throw EHalvenmoricException(msgInvalidTileGrid);
  const double TileW = double(W) / Columns, TileH = double(H) / Rows;
  const double HalfW = TileW / 2, HalfH = TileH / 2;
  // An overlap that is no number is refused while the image is still as it came.
  const int64_t OverlapX = rtl::Round(static_cast<long double>(TileW) * OverlapPercentage / 100);
  const int64_t OverlapY = rtl::Round(static_cast<long double>(TileH) * OverlapPercentage / 100);
  if (D.PixelFormat() != pf8bit) D.SetPixelFormat(pf8bit);

  auto At = [](int64_t i, double Size) { return rtl::Round(static_cast<long double>(i) * Size); };

  std::vector<TThresholdInfo> Tiles(size_t(Columns) * size_t(Rows));
  auto Tile = [&](int32_t c, int32_t r) -> TThresholdInfo& { return Tiles[size_t(c) + size_t(r) * size_t(Columns)]; };
  for (int32_t c = 0; c < Columns; ++c)
    for (int32_t r = 0; r < Rows; ++r) {
      const int64_t Left = At(c, TileW), Top = At(r, TileH);
      const int64_t Right = At(c + 1, TileW) - 1, Bottom = At(r + 1, TileH) - 1;
      const TRect Area{int32_t(std::max<int64_t>(0, Left - OverlapX)), int32_t(std::max<int64_t>(0, Top - OverlapY)),
                       int32_t(std::min<int64_t>(W - 1, Right + OverlapX)),
                       int32_t(std::min<int64_t>(H - 1, Bottom + OverlapY))};
      const std::optional<int32_t> Level = LevelOf(Method, Area);
      if (!Level) throw rtl::Exception(msgUnsupportedMultiThreshold);
      Tile(c, r) = TThresholdInfo{ClampLevel(*Level, MinT, MaxT), int32_t((Left + Right) / 2),
                                  int32_t((Top + Bottom) / 2)};
    }

  const std::vector<TSpan> Cols = Spans(W, Columns, HalfW, [&](int32_t c) { return Tile(c, 0).X; });
  const std::vector<TSpan> RowSpans = Spans(H, Rows, HalfH, [&](int32_t r) { return Tile(0, r).Y; });
  auto T = [&](int32_t c, int32_t r) { return static_cast<long double>(Tile(c, r).T); };
  for (uint32_t y = 0; y < H; ++y) {
    const TSpan& R = RowSpans[y];
    uint8_t* Row = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < W; ++x) {
      const TSpan& C = Cols[x];
      int64_t Level = 0;
      if (!C.Inside || !R.Inside) {
        Level = 0;
      } else if (!C.Middle && !R.Middle) {
        Level = Tile(C.First, R.First).T;
      } else if (!R.Middle) {
        const double a = C.Weight;
        Level = rtl::Round((1 - a) * T(C.First, R.First) + a * T(C.Second, R.First));
      } else if (!C.Middle) {
        const double b = R.Weight;
        Level = rtl::Round((1 - b) * T(C.First, R.First) + b * T(C.First, R.Second));
      } else {
        const double a = C.Weight, b = R.Weight;
        Level = rtl::Round((1 - a) * (1 - b) * T(C.First, R.First) + a * (1 - b) * T(C.Second, R.First) +
                           a * b * T(C.Second, R.Second) + (1 - a) * b * T(C.First, R.Second));
      }
      Row[x] = Row[x] > Level ? HiVal : LoVal;
    }
  }
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}
