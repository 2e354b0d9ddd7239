/*
 * Builds row and column profiles of a rectangle of the image, plus histograms of run lengths. The
 * public dispatchers choose a worker by pixel format. 1-bit workers count pixels through
 * CountHPixelSegment1Bit and CountVPixelSegment1Bit. 8- and 24-bit workers pass a per-pixel value
 * lambda to Sums, then use Finished to turn each 64-bit sum into a checked 32-bit entry. An X
 * profile has one entry per row of the rectangle and a Y profile one per column. Every worker
 * validates the rectangle before it reads a scan line.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "image/count_ops.h"
#include "image/dibunit.h"
#include "image/draw_ops.h"
#include "image/messages.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Picks which pair of bounds is tested first, so the exception names the start or end line or
// column as that worker's messages do.
enum class Bounds { Lines, Columns };

// Checks the rectangle of an 8- or 24-bit worker: first the bound the worker names in its own
// messages, then every coordinate it reads, so nothing is read outside the image. Also refuses
// an image whose rows are too short to be read with Bits per pixel. Returns false when the
// profile has no entries (rows of an X profile, columns of a Y profile).
bool CheckWorkerRect(const TDIB& D, const TRect& R, Bounds Named, bool PerRow, int Bits) {
  // MaxX and MaxY are the largest valid column and row.
  const int64_t MaxX = chk::last(D.Width()), MaxY = chk::last(D.Height());
  if (Named == Bounds::Lines) {
    if (R.Top > MaxY) throw EHalvenmoricException(msgInvalidStartLine);
    if (R.Bottom > MaxY) throw EHalvenmoricException(msgInvalidEndLine);
  } else {
    if (R.Left > MaxX) throw EHalvenmoricException(msgInvalidStartColumn);
    if (R.Right > MaxX) throw EHalvenmoricException(msgInvalidEndColumn);
  }
  // The row must hold Width × Bits bits. For example, a 100-pixel 24-bit profile needs 300 bytes
  // per row, so an 8-bit image with 100-byte rows raises msgRequires24Bit.
  if (int64_t(D.Width()) * Bits > int64_t(D.UsedBytesPerLine()) * 8)
    throw EHalvenmoricException(Bits == 8 ? msgRequires8Bit : msgRequires24Bit);
  // This is tested after the named bounds and the row length, so those checks still raise for a
  // rectangle whose profile side is empty; the caller then returns an empty array.
  const bool HasRows = R.Top <= R.Bottom, HasColumns = R.Left <= R.Right;
  if (PerRow ? !HasRows : !HasColumns) return false;
  // Only a side that has entries is range-checked. An X profile with Top 0, Bottom 9 and Left 5,
  // Right 4 passes and Sums yields ten zeros.
  const bool RowsOut = R.Top < 0 || R.Bottom > MaxY, ColumnsOut = R.Left < 0 || R.Right > MaxX;
  if ((HasRows && RowsOut) || (HasColumns && ColumnsOut)) throw EHalvenmoricException(msgInvalidRect);
  return true;
}

// Sums Value(row, x) over the rectangle per row (PerRow) or per column; the rectangle is
// checked. An empty other side leaves the sums at 0.
template <class Value>
std::vector<int64_t> Sums(const TDIB& D, const TRect& R, bool PerRow, Value&& V) {
  // Computed in 64 bits so Bottom - Top + 1 cannot overflow, and clamped at 0 for an inverted
  // side.
  const int64_t Rows = std::max<int64_t>(0, int64_t(R.Bottom) - R.Top + 1);
  const int64_t Columns = std::max<int64_t>(0, int64_t(R.Right) - R.Left + 1);
  std::vector<int64_t> S(size_t(PerRow ? Rows : Columns), 0);
  if (Rows == 0 || Columns == 0) return S;
  // Rows form the outer loop, so each scan line is fetched once; per-column sums accumulate across
  // rows.
  for (int64_t y = 0; y < Rows; ++y) {
    const uint8_t* Row = D.ScanLine(int32_t(R.Top + y));
    if (PerRow) {
      int64_t Sum = 0;
      for (int64_t x = 0; x < Columns; ++x) Sum += V(Row, R.Left + x);
      S[size_t(y)] = Sum;
    } else {
      for (int64_t x = 0; x < Columns; ++x) S[size_t(x)] += V(Row, R.Left + x);
    }
  }
  return S;
}

// Applies F to every sum and narrows the result through chk::narrow, keeping the order of S.
template <class Finish>
PIntArray Finished(const std::vector<int64_t>& S, Finish&& F) {
  PIntArray Out(S.size());
  for (size_t i = 0; i < S.size(); ++i) Out[i] = chk::narrow<int32_t>(F(S[i]));
  return Out;
}

// Finish step for the counting profiles, whose sums are already final.
int64_t Itself(int64_t V) { return V; }

// 1 for the values MinColor..MaxColor; values outside 0..255 never occur in a pixel.
std::array<uint8_t, 256> RangeTable(int32_t MinColor, int32_t MaxColor) {
  std::array<uint8_t, 256> T{};
  // Clamping the loop to 0..255 means an inverted or out-of-range interval leaves the table all
  // zero. For example, 128..255 marks only the upper half.
  for (int32_t v = std::max(MinColor, 0); v <= std::min(MaxColor, 255); ++v) T[size_t(v)] = 1;
  return T;
}

// Truncated mean of the three bytes: 10, 20 and 31 give 61 / 3 = 20.
uint8_t Average24(const uint8_t* Row, int64_t X) {
  const uint8_t* P = Row + 3 * X;
  return uint8_t((P[0] + P[1] + P[2]) / 3);
}

PIntArray Thresholded(const TDIB& D, int32_t MinColor, int32_t MaxColor, const TRect& R, bool PerRow, int Bits) {
  // X profiles report bad columns first and Y profiles bad lines. Each pixel then adds 1 exactly
  // when its value, or its 24-bit mean, lies in MinColor..MaxColor.
  if (!CheckWorkerRect(D, R, PerRow ? Bounds::Columns : Bounds::Lines, PerRow, Bits)) return {};
  const auto T = RangeTable(MinColor, MaxColor);
  if (Bits == 8) return Finished(Sums(D, R, PerRow, [&](const uint8_t* Row, int64_t X) { return T[Row[X]]; }), Itself);
  return Finished(Sums(D, R, PerRow, [&](const uint8_t* Row, int64_t X) { return T[Average24(Row, X)]; }), Itself);
}

// Brightness sums, rounded over 255 per row and 256 per column.
PIntArray Brightness(const TDIB& D, const TRect& R, bool PerRow, int Bits) {
  if (!CheckWorkerRect(D, R, Bounds::Lines, PerRow, Bits)) return {};
  // Through rtl::RoundRatio, a row of ten 255-valued pixels sums 2550 and becomes 2550 / 255 = 10.
  const int64_t Divisor = PerRow ? 255 : 256;
  auto Round = [&](int64_t S) { return rtl::RoundRatio(S, Divisor); };
  if (Bits == 8) return Finished(Sums(D, R, PerRow, [](const uint8_t* Row, int64_t X) { return Row[X]; }), Round);
  return Finished(Sums(D, R, PerRow,
                       [](const uint8_t* Row, int64_t X) {
                         const uint8_t* P = Row + 3 * X;
                         // The 24-bit brightness goes through ColorToGray with gcAverage, not
                         // through Average24 as the thresholded path does.
                         return ColorToGray(P[0], P[1], P[2], gcAverage);
                       }),
                  Round);
}

// Most significant bit first: pixel 10 is byte 1 shifted right by 7 - 2 = 5.
int32_t Bit(const uint8_t* Row, int64_t X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }

// The 1-bit workers demand the whole rectangle inside the image, unlike CheckWorkerRect, which
// accepts an empty side.
void RequireInsideImage(const TDIB& D, const TRect& R) {
  if (!RectInRect(R, D.ImageRect())) throw EHalvenmoricException(msgInvalidRect);
}

// Adds one to the entry of every run of wanted bits along a line of N pixels.
template <class BitAt>
void CountRuns(PIntArray& Hist, int64_t N, int32_t Wanted, BitAt&& At) {
  // Hist is indexed by run length, so callers size it N + 1 so that a run spanning the whole line
  // fits.
  int32_t Run = 0;
  for (int64_t i = 0; i < N; ++i) {
    if (At(i) == Wanted) {
      ++Run;
    } else if (Run > 0) {
      ++Hist[size_t(Run)];
      Run = 0;
    }
  }
  // A run that reaches the end of the line has no closing pixel and is counted here. For example,
  // bits 1 1 0 1 with Wanted 1 add to entries 2 and 1.
  if (Run > 0) ++Hist[size_t(Run)];
}

// The same for runs of equal values, every run counted.
template <class ValueAt>
void CountEqualRuns(PIntArray& Hist, int64_t N, ValueAt&& At) {
  // Reads At(0) unconditionally, so N must be at least 1. Every pixel lies in exactly one run, so
  // the sum of length × count equals N; for example, 5 5 7 adds to entries 2 and 1.
  uint8_t Current = At(0);
  int32_t Run = 1;
  for (int64_t i = 1; i < N; ++i) {
    const uint8_t V = At(i);
    if (V == Current) {
      ++Run;
    } else {
      ++Hist[size_t(Run)];
      Current = V;
      Run = 1;
    }
  }
  ++Hist[size_t(Run)];
}

void Require8BitRows(const TDIB& D) {
  // An 8-bit row needs at least one byte per pixel.
  if (D.Width() > D.UsedBytesPerLine()) throw EHalvenmoricException(msgRequires8Bit);
}

}  // namespace

// ---- Dispatchers ----------------------------------------------------------------------------

PIntArray CountOps::CreateXHistBlack(const TRect& TheRect, bool Thresholded) const {
  const TDIB& D = self();
  const int32_t Black = D.GetBlackValue();
  // With black 0 the dark half 0..127 is counted, otherwise 128..255.
  const int32_t Lo = Black == 0 ? 0 : 128, Hi = Black == 0 ? 127 : 255;
  switch (D.PixelFormat()) {
    case pf1bit: return CreateXHist1Bit(Black == 1, TheRect);
    case pf8bit:
      // The proportional path sums darkness, inverted when black is 0, instead of counting
      // threshold hits.
      return Thresholded ? CreateXHist8bitThresholded(Lo, Hi, TheRect) : CreateXHist8bitProportional(TheRect, Black == 0);
    case pf24bit: return CreateXHist24bitThresholded(Lo, Hi, TheRect);
    default: return {};
  }
}

PIntArray CountOps::CreateYHistBlack(const TRect& TheRect, bool Thresholded) const {
  const TDIB& D = self();
  const int32_t Black = D.GetBlackValue();
  const int32_t Lo = Black == 0 ? 0 : 128, Hi = Black == 0 ? 127 : 255;
  switch (D.PixelFormat()) {
    // The black value itself is passed and is counted as the bit 1 when it is nonzero.
    case pf1bit: return CreateYHist1Bit(Black, TheRect);
    case pf8bit:
      return Thresholded ? CreateYHist8bitThresholded(Lo, Hi, TheRect) : YHist8bitProportional(TheRect, Black == 0);
    case pf24bit: return CreateYHist24bitThresholded(Lo, Hi, TheRect);
    default: return {};
  }
}

namespace {

// Each white-pixel count is multiplied by 255 through the checked multiplication of chk.
PIntArray Times255(PIntArray Hist) {
  for (int32_t& V : Hist) V = chk::mul(V, 255);
  return Hist;
}

}  // namespace

PIntArray CountOps::CreateXHistBrightness(const TRect& TheRect) const {
  const TDIB& D = self();
  D.RequireImage();
  switch (D.PixelFormat()) {
    // Brightness of a 1-bit image is the count of pixels equal to the white value.
    case pf1bit: return Times255(CreateXHist1Bit(D.GetWhiteValue() == 1, TheRect));
    case pf8bit: return CreateXHist8BitBrightness(TheRect);
    case pf24bit: return CreateXHist24BitBrightness(TheRect);
    default: return {};
  }
}

PIntArray CountOps::CreateYHistBrightness(const TRect& TheRect) const {
  const TDIB& D = self();
  D.RequireImage();
  switch (D.PixelFormat()) {
    case pf1bit: return Times255(CreateYHist1Bit(D.GetWhiteValue(), TheRect));
    case pf8bit: return CreateYHist8BitBrightness(TheRect);
    case pf24bit: return CreateYHist24BitBrightness(TheRect);
    default: return {};
  }
}

// ---- 8- and 24-bit workers ------------------------------------------------------------------

PIntArray CountOps::CreateXHist8BitBrightness(const TRect& TheRect) const { return Brightness(self(), TheRect, true, 8); }
PIntArray CountOps::CreateYHist8BitBrightness(const TRect& TheRect) const { return Brightness(self(), TheRect, false, 8); }
PIntArray CountOps::CreateXHist24BitBrightness(const TRect& TheRect) const { return Brightness(self(), TheRect, true, 24); }
PIntArray CountOps::CreateYHist24BitBrightness(const TRect& TheRect) const { return Brightness(self(), TheRect, false, 24); }

PIntArray CountOps::CreateXHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const {
  return Thresholded(self(), MinColor, MaxColor, TheRect, true, 8);
}
PIntArray CountOps::CreateYHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const {
  return Thresholded(self(), MinColor, MaxColor, TheRect, false, 8);
}
PIntArray CountOps::CreateXHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const {
  return Thresholded(self(), MinColor, MaxColor, TheRect, true, 24);
}
PIntArray CountOps::CreateYHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const {
  return Thresholded(self(), MinColor, MaxColor, TheRect, false, 24);
}

PIntArray CountOps::CreateXHist8bitProportional(const TRect& TheRect, bool Inverted) const {
  const TDIB& D = self();
  if (!CheckWorkerRect(D, TheRect, Bounds::Columns, true, 8)) return {};
  // Inverted takes 255 - v as darkness. Pixels 0, 0 and 255 then sum 510, and truncated division
  // by 255 gives 2.
  const int Flip = Inverted ? 255 : 0, Sign = Inverted ? -1 : 1;
  return Finished(Sums(D, TheRect, true, [&](const uint8_t* Row, int64_t X) { return Flip + Sign * Row[X]; }),
                  [](int64_t S) { return S / 255; });
}

// Always inverted; the dispatcher calls YHist8bitProportional directly so it can pass Black == 0.
PIntArray CountOps::CreateYHist8bitProportional(const TRect& TheRect) const { return YHist8bitProportional(TheRect, true); }

PIntArray CountOps::YHist8bitProportional(const TRect& TheRect, bool Inverted) const {
  const TDIB& D = self();
  if (!CheckWorkerRect(D, TheRect, Bounds::Lines, false, 8)) return {};
  const int Flip = Inverted ? 255 : 0, Sign = Inverted ? -1 : 1;
  return Finished(Sums(D, TheRect, false, [&](const uint8_t* Row, int64_t X) { return Flip + Sign * Row[X]; }),
                  [](int64_t S) { return S / 255; });
}

PIntArray CountOps::CreateYRLHist8bit(int32_t StartLine, int32_t EndLine) const {
  const TDIB& D = self();
  const int32_t MaxY = int32_t(chk::last(D.Height()));
  const int64_t W = int64_t(chk::last(D.Width())) + 1;
  Require8BitRows(D);
  PIntArray Hist(size_t(W) + 1, 0);
  // Lines outside the image are skipped without error, so an interval beyond the image yields an
  // all-zero histogram of W + 1 entries.
  for (int32_t Y = std::max(StartLine, 0); Y <= std::min(EndLine, MaxY); ++Y) {
    const uint8_t* Row = D.ScanLine(Y);
    CountEqualRuns(Hist, W, [&](int64_t i) { return Row[i]; });
  }
  return Hist;
}

PIntArray CountOps::CreateXRLHist8bit(int32_t StartColumn, int32_t EndColumn) const {
  const TDIB& D = self();
  const int32_t MaxX = int32_t(chk::last(D.Width()));
  const int64_t H = int64_t(chk::last(D.Height())) + 1;
  Require8BitRows(D);
  PIntArray Hist(size_t(H) + 1, 0);
  // Each column is read pixel by pixel down the scan lines; columns outside the image are skipped.
  for (int32_t X = std::max(StartColumn, 0); X <= std::min(EndColumn, MaxX); ++X)
    CountEqualRuns(Hist, H, [&](int64_t i) { return D.ScanLine(int32_t(i))[X]; });
  return Hist;
}

// ---- 1-bit workers --------------------------------------------------------------------------

PIntArray CountOps::CreateXHist1Bit(bool OnePixels, const TRect& TheRect) const {
  const TDIB& D = self();
  RequireInsideImage(D, TheRect);
  PIntArray Hist(size_t(TheRect.Bottom - TheRect.Top + 1));
  const int32_t W = TheRect.Right - TheRect.Left + 1;
  for (size_t i = 0; i < Hist.size(); ++i)
    Hist[i] = CountHPixelSegment1Bit(TheRect.Left, TheRect.Top + int32_t(i), W, OnePixels ? 1 : 0);
  return Hist;
}

PIntArray CountOps::CreateYHist1Bit(int32_t Color, const TRect& TheRect) const {
  const TDIB& D = self();
  RequireInsideImage(D, TheRect);
  PIntArray Hist(size_t(TheRect.Right - TheRect.Left + 1));
  const int32_t H = TheRect.Bottom - TheRect.Top + 1;
  for (size_t i = 0; i < Hist.size(); ++i)
    Hist[i] = CountVPixelSegment1Bit(TheRect.Left + int32_t(i), TheRect.Top, H, Color != 0 ? 1 : 0);
  return Hist;
}

PIntArray CountOps::CreateHorzSizesHist1Bit(bool OnePixels, const TRect& TheRect) const {
  const TDIB& D = self();
  RequireInsideImage(D, TheRect);
  const int64_t W = int64_t(TheRect.Right) - TheRect.Left + 1;
  // Entry k ends as the number of runs of exactly k wanted pixels over all rows of the rectangle.
  PIntArray Hist(size_t(W) + 1, 0);
  for (int32_t Y = TheRect.Top; Y <= TheRect.Bottom; ++Y) {
    const uint8_t* Row = D.ScanLine(Y);
    CountRuns(Hist, W, OnePixels ? 1 : 0, [&](int64_t i) { return Bit(Row, TheRect.Left + i); });
  }
  return Hist;
}

PIntArray CountOps::CreateVertSizesHist1Bit(bool OnePixels, const TRect& TheRect) const {
  const TDIB& D = self();
  RequireInsideImage(D, TheRect);
  const int64_t H = int64_t(TheRect.Bottom) - TheRect.Top + 1;
  PIntArray Hist(size_t(H) + 1, 0);
  for (int32_t X = TheRect.Left; X <= TheRect.Right; ++X)
    CountRuns(Hist, H, OnePixels ? 1 : 0, [&](int64_t i) { return Bit(D.ScanLine(int32_t(TheRect.Top + i)), X); });
  return Hist;
}

PIntArray CountOps::CreateYHist1BitRotated(int32_t Color, const TRect& TheRect, int32_t Angle) const {
  // Angle is in degrees; zero gives exactly the untilted profile.
  if (Angle == 0) return CreateYHist1Bit(Color, TheRect);
  const TDIB& D = self();
  const TRect& R = TheRect;
  // As with no angle, the band must have rows and columns.
  if (R.Right < R.Left || R.Bottom < R.Top) throw EHalvenmoricException(msgInvalidRect);
  const int64_t MaxX = chk::last(D.Width()), MaxY = chk::last(D.Height());
  // The band's columns are those of the rectangle that lie in the image, one entry each.
  const int64_t First = std::max<int64_t>(R.Left, 0), Last = std::min<int64_t>(R.Right, MaxX);
  if (First > Last) throw EHalvenmoricException(msgNoIntersections);
  const double S = std::sin(Angle * std::numbers::pi / 180);
  const int64_t Mid = (int64_t(R.Left) + R.Right) / 2;
  int64_t X1 = R.Left, X2 = R.Right;
  // The top edge is tilted about the middle column. For Left 0, Right 100, Top 50 and Angle 30, S
  // = 0.5 and Mid = 50, so Y1 = 25 and Y2 = 75.
  int64_t Y1 = rtl::Round(S * double(int64_t(R.Left) - Mid) + R.Top);
  int64_t Y2 = rtl::Round(S * double(int64_t(R.Right) - Mid) + R.Top);
  // The tilted top edge as the image clips it, where it crosses the image; an edge above or
  // below the image keeps its own ends. Columns beyond the clipped ends follow the same line.
  if (std::max(std::abs(Y1), std::abs(Y2)) <= INT32_MAX) {
    int32_t CX1 = R.Left, CY1 = int32_t(Y1), CX2 = R.Right, CY2 = int32_t(Y2);
    try {
      ForceLineInRect(CX1, CY1, CX2, CY2, TRect{0, 0, int32_t(MaxX), int32_t(MaxY)});
      X1 = CX1, Y1 = CY1, X2 = CX2, Y2 = CY2;
    } catch (const EHalvenmoricException&) {
    }
  }
  // Orders the ends so X1 <= X2, which the slope and the interpolation from X1 rely on.
  if (X2 < X1) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  // Slope over inclusive spans: ends (0, 25) and (100, 75) give 51 / 101 ≈ 0.505.
  const long double Slope = (long double)(Y2 - Y1 + 1) / (long double)(X2 - X1 + 1);
  const int64_t BandHeight = int64_t(R.Bottom) - R.Top + 1;
  PIntArray Hist(size_t(Last - First + 1), 0);
  bool Reached = false;
  for (int64_t X = First; X <= Last; ++X) {
    const int64_t C = rtl::Round(Y1 + Slope * (X - X1));
    const int64_t Dn = C + BandHeight - 1;
    // A column whose band lies entirely above or below the image keeps its entry at 0. Other bands
    // are clipped to the image rows before counting.
    if (Dn < 0 || C > MaxY) continue;
    Reached = true;
    const int32_t Top = int32_t(std::clamp<int64_t>(C, 0, MaxY)), Bottom = int32_t(std::clamp<int64_t>(Dn, 0, MaxY));
    Hist[size_t(X - First)] = CountVPixelSegment1Bit(int32_t(X), Top, Bottom - Top + 1, Color != 0 ? 1 : 0);
  }
  // Raises only when no column's band touched the image.
  if (!Reached) throw EHalvenmoricException(msgNoIntersections);
  return Hist;
}
