// Code-line location and character geometry of the template recogniser.
#include "engine/codeline_geometry.h"

#include <algorithm>
#include <string>

#include "image/dibunit.h"
#include "rtl/rounding.h"

namespace {

// Round(Dpi x Inches), the product formed in extended precision.
int32_t Pixels(int32_t Dpi, long double Inches) { return int32_t(rtl::Round(Dpi * Inches)); }

}  // namespace

void LocateCodeline(TDIB& DIB, TCodelineLocation& Location) {
  const int32_t dpiX = DIB.XResolution(), dpiY = DIB.YResolution();
  Location.Resolution = TPoint{dpiX, dpiY};
  const TRect Whole = DIB.ImageRect();
  const int32_t W = Whole.Right + 1, H = Whole.Bottom + 1;

  // The bottom 5/8 inch, or the whole image when it is lower.
  const int32_t M = int32_t(rtl::RoundRatio(int64_t(dpiY) * 5, 8));
  const TRect Region = M >= H ? Whole : TRect{0, H - M, W - 1, H - 1};
  const int32_t CharHeight = Pixels(dpiY, 0.117L);
  TRect& Band = Location.CodelineRect;
  {
    // A dark scan border along the edges must not count as ink.
    auto Cleaned = DIB.Duplicate();
    Cleaned->AutoCleanBorders(1.0, -1);
    Band = Cleaned->FindCodeline(Region, CharHeight, false);
  }

  // A quarter inch of rows around the band, binarised, serves the trimming and the gap map.
  const int32_t g = Band.Bottom - Band.Top + 1;
  const int32_t O = (Pixels(dpiY, 0.25L) - g) / 2;
  const TRect StripRect{Band.Left, std::max(0, Band.Top - O), Band.Right, std::min(H - 1, Band.Bottom + O)};
  auto Strip = DIB.GetSubImage(StripRect, false);
  Strip->DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);

  // A dark border running along the line (rows black for a whole inch at both ends) is neither a
  // side bar nor ink of the line: blank those rows, or a border close under the line would cut
  // the line's first and last inch and fill every gap.
  const int32_t B = Strip->GetBlackValue();
  const int32_t SW = int32_t(Strip->Width());
  const auto BlackRun = [&](int32_t y, int32_t From, int32_t Step, int32_t Limit) {
    int32_t n = 0;
    for (int32_t x = From; n < Limit && x >= 0 && x < SW && Strip->GetPixelValue(x, y) == B; x += Step) ++n;
    return n;
  };
  if (SW > dpiX) {
    for (int32_t y = 0; y < int32_t(Strip->Height()); ++y)
      if (BlackRun(y, 0, 1, dpiX) == dpiX && BlackRun(y, SW - 1, -1, dpiX) == dpiX)
        Strip->FillRect(TRect{0, y, SW - 1, y}, Strip->GetWhiteValue());
  }

  // Black stretches up to an inch wide that touch a side on any row are cut off the band; the
  // scans stay inside images narrower than an inch.
  for (int32_t y = 0; y < int32_t(Strip->Height()); ++y) {
    Band.Left = std::max(Band.Left, BlackRun(y, 0, 1, dpiX));
    int32_t b = W - 1 - dpiX;
    for (int32_t x = std::min(W, SW) - 1; x > W - 1 - dpiX && x >= 0; --x)
      if (Strip->GetPixelValue(x, y) != B) {
        b = x;
        break;
      }
    Band.Right = std::min(Band.Right, b);
  }

  // An eighth of an inch of blank margin beyond the first and last ink, never more than before.
  PIntArray C = Strip->CreateYHistBlack(Strip->ImageRect(), true);
  const int32_t r = Pixels(dpiX, 0.125L);
  int32_t i = Band.Left;
  while (i < Band.Right && C[size_t(i)] == 0) ++i;
  Band.Left = std::max(Band.Left, i - r);
  int32_t j = Band.Right;
  while (j > Band.Left && C[size_t(j)] == 0) --j;
  Band.Right = std::min(Band.Right, j + r);

  // Runs of more than G columns with little ink are gaps; the last column never is.
  const int32_t T = std::max(1, Pixels(dpiY, 0.0104L));
  const int32_t G = Pixels(dpiY, 0.03L);
  std::vector<bool>& Gap = Location.ColonnaSpazio;
  Gap.assign(size_t(W), false);
  int32_t k = 0;
  for (int32_t x = 0; x < W; ++x) {
    if (C[size_t(x)] >= T || x == W - 1) {
      Gap[size_t(x)] = false;
      for (int32_t c = x - k; c < x; ++c) Gap[size_t(c)] = k > G;
      k = 0;
    } else {
      ++k;
    }
  }
  TDIB::FreeHist(C);
}

TRect CharWindowAt(const TPoint& Resolution, const TPoint& P) {
  const int32_t w = Pixels(Resolution.X, 0.104L), r = Pixels(Resolution.X, 0.052L);
  const int32_t h = Pixels(Resolution.Y, 0.13L), b = Pixels(Resolution.Y, 0.065L);
  const int32_t Right = P.X + r, Bottom = P.Y + b;
  return TRect{Right - w + 1, Bottom - h + 1, Right, Bottom};
}

int32_t E13BCharWidth(const TPoint& Resolution, char C) {
  long double Inches;
  switch (C) {
    case '1': case '2': Inches = 0.052L; break;
    case '3': case '5': case '7': Inches = 0.065L; break;
    case '4': case '6': case '9': Inches = 0.078L; break;
    case '0': case '8': case ':': case ';': case '<': case '=': Inches = 0.091L; break;
    default: throw rtl::Exception(std::string("No character size know for \"") + C + "\"");
  }
  return Pixels(Resolution.X, Inches);
}

int32_t CharacterColumns(const std::vector<bool>& Gaps, int32_t Left, int32_t Right) {
  const int32_t First = std::max<int32_t>(Left, 0);
  const int32_t Last = int32_t(std::min<int64_t>(Right, int64_t(Gaps.size()) - 1));
  int32_t a = First, b = Last;
  while (a <= b && Gaps[size_t(a)]) ++a;
  while (b >= a && Gaps[size_t(b)]) --b;
  return a <= b ? b - a + 1 : 0;
}
