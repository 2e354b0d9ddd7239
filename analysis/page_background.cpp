// Paper and ink colours, border cleaning and the smoothing of the seams it leaves.
#include <algorithm>
#include <array>
#include <vector>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/point_lists.h"
#include "image/rect_helpers.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

// The greys are read through the palette, which 15-, 16- and 32-bit images do not have.
bool HasBorderGreys(TPixelFormat Format) {
  return Format == pf1bit || Format == pf4bit || Format == pf8bit || Format == pf24bit;
}

namespace {

// A run of ink this long (about the height of a printed character) is print, not border.
constexpr long double kCharacterInkInches = 0.1L;

void RequireBorderFormat(const TDIB& D) {
  (void)D.ImageRect();  // an empty image fails on its size first, as every walk would
  if (!HasBorderGreys(D.PixelFormat())) throw EHalvenmoricException(msgRequiresPaletteOr24Bit);
}

int32_t OtsuOfImage(const TDIB& D) { return CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0); }

// Index of the largest count in Lo..Hi visited in Step's direction from Start; a count replaces
// the candidate only when strictly greater.
template <class Counts>
int32_t Mode(const Counts& C, int32_t Start, int32_t End, int32_t Step) {
  int32_t Best = Start;
  for (int32_t i = Start;; i += Step) {
    if (C[size_t(i)] > C[size_t(Best)]) Best = i;
    if (i == End) break;
  }
  return Best;
}

int32_t ByteOf(double Unit) { return int32_t(rtl::Round(static_cast<long double>(Unit) * 255)); }

int32_t PageColor(const TDIB& D, bool Paper) {
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return Paper ? D.GetWhiteValue() : D.GetBlackValue();
  const THistoValues Hist = D.CalcHisto(0, 0, 0, 0, gcWeighed);
  const int32_t T = CalcThresholdOtsu(Hist, 0);
  if (D.PixelFormat() == pf8bit) {
    const bool Inverted = D.GetWhiteValue() == 0;
    // The light side for the paper, the dark side for the ink; the candidate starts at its end.
    if (Paper != Inverted) {
      int32_t Best = 255;
      for (int32_t i = T; i <= 255; ++i)
        if (Hist[size_t(i)] > Hist[size_t(Best)]) Best = i;
      return Best;
    }
    int32_t Best = 0;
    for (int32_t i = 0; i <= T; ++i)
      if (Hist[size_t(i)] > Hist[size_t(Best)]) Best = i;
    return Best;
  }
  THistoValues Sat{}, Hue{}, Lum{};
  int64_t Counted = 0;
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      THSL hsl;
      RGBToHSL(D.GetPixelRGB(x, y), hsl);
      const int32_t l = ByteOf(hsl.Luminosity);
      if (Paper ? l <= T : l >= T) continue;
      ++Sat[size_t(ByteOf(hsl.Saturation))];
      ++Hue[size_t(ByteOf(hsl.Hue))];
      ++Lum[size_t(l)];
      ++Counted;
    }
  if (Counted == 0) return 0;
  const int32_t LumMode = Paper ? Mode(Lum, 0, 255, 1) : Mode(Lum, 255, 0, -1);
  const THSL Value{Mode(Hue, 0, 255, 1) / 255.0, Mode(Sat, 0, 255, 1) / 255.0, LumMode / 255.0};
  const tagRGBQUAD C = HSLToRGB(Value);
  return C.rgbRed + 256 * C.rgbGreen + 65536 * C.rgbBlue;
}

}  // namespace

int32_t PageOps::GetBackGroundColor() const { return PageColor(self(), true); }

int32_t PageOps::GetForegroundColor() const { return PageColor(self(), false); }

// ---- Border cleaning -----------------------------------------------------------------------------

void PageOps::AutoCleanBorders(double MaxBorderSizeInInches, int32_t MaxHoles) {
  TDIB& D = self();
  RequireBorderFormat(D);
  const int32_t BG = D.GetBackGroundColor();
  TPointList Points;
  PaintEdgeRuns(MaxBorderSizeInInches, MaxHoles, BG, Points);
  if (D.PixelFormat() != pf1bit) SmoothPath(Points, 2, 2);
}

void PageOps::PaintEdgeRuns(double MaxBorderSizeInInches, int32_t MaxHoles, int32_t Paint, TPointList& Seams) {
  TDIB& D = self();
  RequireBorderFormat(D);
  const TRect Whole = D.ImageRect();
  const TPixelFormat Format = D.PixelFormat();
  const int32_t W = Whole.Right + 1, H = Whole.Bottom + 1;
  const int32_t dpiX = D.XResolution(), dpiY = D.YResolution();
  const int32_t NX = int32_t(rtl::Round(static_cast<long double>(dpiX) * MaxBorderSizeInInches));
  const int32_t NY = int32_t(rtl::Round(static_cast<long double>(dpiY) * MaxBorderSizeInInches));
  const int32_t LeftReach = std::min(NX, W - 1);
  const int32_t RightLimit = std::max(W - NX, 0);
  const int32_t TopReach = std::min(NY, H - 1);
  const int32_t BottomLimit = std::max(H - NY, 0);
  if (MaxHoles < 0) MaxHoles = dpiX / 25;
  const int32_t T = Format == pf1bit ? 128 : OtsuOfImage(D);

  // Grey of a pixel: the weighed grey of a colour, the red byte of an index's palette entry.
  std::array<uint8_t, 256> PaletteGrey{};
  if (Format != pf24bit)
    for (int32_t i = 0; i < D.Colors(); ++i) PaletteGrey[size_t(i)] = D.GetPaletteEntry(i).rgbRed;
  auto Grey = [&](int32_t x, int32_t y) -> int32_t {
    if (Format == pf24bit) {
      const uint8_t* P = D.ScanLine(y) + size_t(x) * 3;
      return WeighedGray(P[0], P[1], P[2]);
    }
    return PaletteGrey[size_t(D.GetPixelValue(x, y))];
  };

  // Ink beyond a gap that runs on for a character's height is the page's, not the border's:
  // a border reaching within a few pixels of a line of print must not take its characters.
  const int32_t InkRunX = std::max(2, int32_t(rtl::Round(static_cast<long double>(dpiX) * kCharacterInkInches)));
  const int32_t InkRunY = std::max(2, int32_t(rtl::Round(static_cast<long double>(dpiY) * kCharacterInkInches)));

  // One walk from the edge pixel (X0, Y0) inward by (DX, DY) over Steps pixels. The level
  // itself is dark, as with every threshold level: a bilevel page has level 0.
  auto Walk = [&](int32_t X0, int32_t Y0, int32_t DX, int32_t DY, int32_t Steps) {
    const int32_t InkRun = DX != 0 ? InkRunX : InkRunY;
    int32_t Holes = 0, Last = -1, RunStart = -1, BeforeRun = -1;
    for (int32_t k = 0; k < Steps; ++k) {
      const int32_t g = Grey(X0 + k * DX, Y0 + k * DY);
      if (g > T && Holes >= MaxHoles) break;
      if (g <= T) {
        if (Holes > 0 && Last >= 0) {  // dark again after a gap
          RunStart = k;
          BeforeRun = Last;
        }
        Holes = 0;
        Last = k;
        if (RunStart >= 0 && k - RunStart + 1 >= InkRun) {
          Last = BeforeRun;
          break;
        }
      } else {
        ++Holes;
      }
    }
    if (Last < 0) return;
    const int32_t LX = X0 + Last * DX, LY = Y0 + Last * DY;
    Seams.Add(LX, LY, true);
    if (Grey(LX + DX, LY + DY) > T) D.DrawLine(X0, Y0, LX, LY, Paint);
  };
  for (int32_t x = 0; x < W; ++x) {
    Walk(x, 0, 0, 1, TopReach);
    Walk(x, H - 1, 0, -1, H - 1 - BottomLimit);
  }
  for (int32_t y = 0; y < H; ++y) {
    Walk(0, y, 1, 0, LeftReach);
    Walk(W - 1, y, -1, 0, W - 1 - RightLimit);
  }
}

// ---- Smoothing around points ---------------------------------------------------------------------

void PageOps::SmoothPath(const TPointList& PointList, int32_t Radius, int32_t Iterations) {
  TDIB& D = self();
  if (D.PixelFormat() == pf1bit || PointList.Count() == 0) return;
  const TRect Whole = D.ImageRect();
  const size_t W = size_t(Whole.Right) + 1, H = size_t(Whole.Bottom) + 1;
  const auto Copy = D.Duplicate();
  // Windows overlap heavily and rounds repeat points, so each luminosity is taken once: per
  // palette index, or per pixel of the unchanged copy.
  const bool Indexed = Copy->IsPalettized();
  std::array<int16_t, 256> IndexLum;
  IndexLum.fill(-1);
  std::vector<int16_t> PixelLum(Indexed ? 0 : W * H, -1);
  auto Lum = [&](int32_t x, int32_t y) -> int32_t {
    int16_t& Known = Indexed ? IndexLum[size_t(Copy->GetPixelValue(x, y)) & 0xFF] : PixelLum[size_t(y) * W + size_t(x)];
    if (Known < 0) {
      THSL hsl;
      RGBToHSL(Copy->GetPixelRGB(x, y), hsl);
      Known = int16_t(ByteOf(hsl.Luminosity));
    }
    return Known;
  };
  // Every smoothing reads the unchanged copy, so a point listed twice for one round would be
  // given the same colour and list the same window: once a round is enough. A pixel is marked
  // with its round as it is listed, so no list outgrows the image. A byte a pixel (no wider
  // than the pixels: the table is as large as the image), cleared whenever the round wraps.
  std::vector<uint8_t> Listed(W * H, 0);
  auto Enlist = [&](uint32_t k, TPoint P, std::vector<TPoint>& List) {
    uint8_t& Mark = Listed[size_t(P.Y) * W + size_t(P.X)];
    const uint8_t Tag = uint8_t(k % 255 + 1);
    if (Mark == Tag) return;
    Mark = Tag;
    List.push_back(P);
  };
  // Smooths P; with a next round its window's pixels are listed for it.
  auto Smooth = [&](const TPoint P, uint32_t NextRound, std::vector<TPoint>* Next) {
    int64_t Sum = 0, N = 0;
    // Worked out in 64 bits, a radius of either end of the range clips to the page.
    const TRect64 Window = TRect64(TRect{P.X, P.Y, P.X, P.Y}).Grown(Radius, Radius).ClippedTo(TRect64(Whole));
    if (Window.Width() > 0 && Window.Height() > 0)
      for (int32_t x = int32_t(Window.Left); x <= Window.Right; ++x)
        for (int32_t y = int32_t(Window.Top); y <= Window.Bottom; ++y) {
          Sum += Lum(x, y);
          ++N;
          if (Next && (x != P.X || y != P.Y)) Enlist(NextRound, TPoint{x, y}, *Next);
        }
    // A negative radius leaves no window to take a mean of.
    if (N == 0) return;
    THSL hsl;
    RGBToHSL(Copy->GetPixelRGB(P.X, P.Y), hsl);
    hsl.Luminosity = double(rtl::RoundRatio(Sum, N)) / 255;
    D.SetPixelRGB(P.X, P.Y, HSLToRGB(hsl));
  };
  std::vector<TPoint> Round, Next;
  for (int32_t i = 0; i < PointList.Count(); ++i) {
    const PPointItem Item = PointList.GetPoint(i);
    if (Item->X < 0 || Item->Y < 0 || Item->X > Whole.Right || Item->Y > Whole.Bottom)
      throw EHalvenmoricException(msgCoordinateOutside);
    Enlist(1, TPoint{Item->X, Item->Y}, Round);
  }
  const uint32_t Rounds = uint32_t(std::max(1, Iterations));
  for (uint32_t k = 1; k <= Rounds; ++k) {
    const bool Spread = k < Rounds;
    if (Spread && (k + 1) % 255 == 0) std::fill(Listed.begin(), Listed.end(), uint8_t(0));
    for (const TPoint& P : Round) Smooth(P, k + 1, Spread ? &Next : nullptr);
    Round.swap(Next);
    Next.clear();
  }
}
