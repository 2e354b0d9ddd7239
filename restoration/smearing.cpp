// Run-length smearing along rows (and down the columns of 1-bit images) and the distance map.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// One line of Length pixels: from each dark pixel X1 (X1 < Length - 2) the farthest dark pixel
// X2 within SmearDist is sought, and X1 .. X2 painted when it lies right of X1. Dark reads the
// line as painted so far.
template <class DarkFn, class PaintFn>
void SmearLine(int32_t Length, int32_t SmearDist, DarkFn Dark, PaintFn Paint) {
  // Pixels at Length - 2 and Length - 1 never start a span. Each pass either paints and jumps to
  // X2 or steps X1 by one, so the loop always ends.
  int32_t X1 = 0;
  while (X1 < Length - 2) {
    if (!Dark(X1)) {
      ++X1;
      continue;
    }
    // The far end is clipped to the line, then X2 walks back to the nearest dark pixel. Example:
    // with SmearDist 5 and dark pixels at 2 and 6 in a line of 20, X2 starts at 7, stops at 6, and
    // 2 .. 6 is painted.
    int32_t X2 = std::min(chk::add(X1, SmearDist), Length - 1);
    while (X1 < X2 && !Dark(X2)) --X2;
    if (X1 < X2) {
      Paint(X1, X2);
      // Restarting at the dark X2 chains spans, so dark pixels that each lie within SmearDist of
      // the next become one run.
      X1 = X2;
    } else {
      ++X1;
    }
  }
}

// Duplicates Source and smears every row of the copy.
template <class DarkFn, class PaintFn>
std::unique_ptr<TDIB> SmearRows(const TDIB& Source, TPixelFormat Format, int32_t SmearDist, DarkFn Dark,
                                PaintFn Paint) {
  Source.RequireFormat(Format);
  // The duplicate is smeared and returned, so Source keeps its pixels.
  auto Result = Source.Duplicate();
  const int32_t W = int32_t(Result->Width()), H = int32_t(Result->Height());
  for (int32_t Y = 0; Y < H; ++Y)
    SmearLine(
        W, SmearDist, [&](int32_t X) { return Dark(*Result, X, Y); },
        [&](int32_t X1, int32_t X2) { Paint(*Result, X1, X2, Y); });
  return Result;
}

}  // namespace

std::unique_ptr<TDIB> CleanupOps::Smear(int32_t SmearDist) const {
  const TDIB& Me = self();
  Me.RequireImage();
  // Only these four formats are smeared, and any other yields nullptr. For 1-bit images this
  // smears rows only; Smear1BitVert does the columns, in place.
  switch (Me.PixelFormat()) {
    case pf1bit: return Smear1BitHorz(SmearDist);
    case pf4bit: return Smear4Bit(SmearDist);
    case pf8bit: return Smear8Bit(SmearDist);
    case pf24bit: return Smear24Bit(SmearDist);
    default: return nullptr;
  }
}

std::unique_ptr<TDIB> CleanupOps::Smear1BitHorz(int32_t SmearDist) const {
  const int32_t Black = self().GetBlackValue();
  return SmearRows(
      self(), pf1bit, SmearDist, [Black](const TDIB& D, int32_t X, int32_t Y) { return D.GetPixelValue(X, Y) == Black; },
      [Black](TDIB& D, int32_t X1, int32_t X2, int32_t Y) { D.DrawHorzLine1Bit(X1, Y, X2, Black); });
}

std::unique_ptr<TDIB> CleanupOps::Smear4Bit(int32_t SmearDist) const {
  const int32_t Black = self().GetBlackValue();
  return SmearRows(
      self(), pf4bit, SmearDist, [Black](const TDIB& D, int32_t X, int32_t Y) { return D.GetPixelValue(X, Y) == Black; },
      [Black](TDIB& D, int32_t X1, int32_t X2, int32_t Y) { D.DrawLine(X1, Y, X2, Y, Black); });
}

std::unique_ptr<TDIB> CleanupOps::Smear8Bit(int32_t SmearDist) const {
  // Grey pixels at or below 128 count as dark, and spans are painted with 0, so dark grey pixels
  // at a span's ends turn fully black as well.
  return SmearRows(
      self(), pf8bit, SmearDist, [](const TDIB& D, int32_t X, int32_t Y) { return D.ScanLine(Y)[X] <= 128; },
      [](TDIB& D, int32_t X1, int32_t X2, int32_t Y) { D.DrawHorzLine8Bit(X1, Y, X2, 0); });
}

std::unique_ptr<TDIB> CleanupOps::Smear24Bit(int32_t SmearDist) const {
  const int32_t Black = self().GetBlackValue();
  return SmearRows(
      self(), pf24bit, SmearDist, [Black](const TDIB& D, int32_t X, int32_t Y) { return D.GetPixelValue(X, Y) == Black; },
      [Black](TDIB& D, int32_t X1, int32_t X2, int32_t Y) { D.DrawLine(X1, Y, X2, Y, Black); });
}

void CleanupOps::Smear1BitVert(int32_t SmearDist) {
  TDIB& Me = self();
  Me.RequireFormat(pf1bit);
  const int32_t Black = Me.GetBlackValue();
  // The dark test reads this unchanged copy while Me is painted in place.
  const auto Orig = Me.Duplicate();
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  for (int32_t X = 0; X < W; ++X)
    SmearLine(
        H, SmearDist, [&](int32_t Y) { return Orig->GetPixelValue(X, Y) == Black; },
        [&](int32_t Y1, int32_t Y2) { Me.DrawVertLine1Bit(X, Y1, Y2, Black); });
}

std::unique_ptr<TDIB> CleanupOps::Voronoi(int32_t MaxDist, int32_t Colore) const {
  const TDIB& Me = self();
  Me.RequireImage();
  // Start caps the squared distance. 65025 is 255 squared, so a pixel with no hit in its window
  // ends at 255. 2 x MaxDist² is the squared distance to the window's corner.
  const int32_t Start = std::max(chk::mul(2, chk::mul(MaxDist, MaxDist)), 65025);
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  auto Result = std::make_unique<TDIB>();
  Result->New(W, H, pf8bit, Me.XResolution(), Me.YResolution());
  Result->FillAll(255);
  // -1 selects the image's black value as the colour whose distance is mapped.
  if (Colore == -1) Colore = Me.GetBlackValue();
  // Which pixels hold the colour, read once.
  std::vector<uint8_t> Hit(size_t(W) * size_t(H));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) Hit[size_t(y) * size_t(W) + size_t(x)] = Me.GetPixelValue(x, y) == Colore;
  // The square window of MaxDist about each pixel is searched for the nearest hit by squared
  // distance.
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      int64_t Best = Start;
      const int32_t YFrom = std::max(0, y - MaxDist), YTo = std::min(H - 1, y + MaxDist);
      const int32_t XFrom = std::max(0, x - MaxDist), XTo = std::min(W - 1, x + MaxDist);
      for (int32_t v = YFrom; v <= YTo; ++v) {
        const uint8_t* Row = &Hit[size_t(v) * size_t(W)];
        const int64_t dy2 = int64_t(v - y) * (v - y);
        // A row whose squared offset alone is no smaller than Best cannot improve it, so it is
        // skipped.
        if (dy2 >= Best) continue;
        for (int32_t u = XFrom; u <= XTo; ++u)
          if (Row[u]) Best = std::min(Best, int64_t(u - x) * (u - x) + dy2);
      }
      // Example: a nearest hit 3 columns and 4 rows away gives Best 25 and the value 5. Distances
      // over 255 are held at 255.
      Result->ScanLine(y)[x] = uint8_t(std::min<int64_t>(255, rtl::Round(std::sqrt((long double)Best))));
    }
  return Result;
}
