// Removing pre-printed character boxes from form fields: rows of touching cells found as
// components, and a field holding one row of boxes found from its black-pixel profiles.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "analysis/char_box_ops.h"
#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/rounding.h"

int32_t RequiredSeparators(int32_t N) { return N <= 1 ? 0 : int32_t((9 * int64_t(N - 1) + 9) / 10); }

bool CharBoxOps::HasRegularSeparators(const TRect& Rect, int32_t N, double Ratio) const {
  if (N <= 1) return true;
  const TDIB& D = self();
  const int32_t Len = Rect.Right - Rect.Left + 1;
  const int32_t cw = Len / N;
  PIntArray P = D.CreateYHistBlack(Rect, true);
  TDIB::SmoothHistGaussian(P, Len);
  const int64_t t = rtl::Round((long double)TDIB::FindHistMaxValue(P, Len) * Ratio);
  int32_t Hits = 0;
  for (int32_t i = 1; i < N; ++i)
    if (P[size_t(i) * size_t(cw)] >= t) ++Hits;
  TDIB::FreeHist(P);
  return Hits >= RequiredSeparators(N);
}

namespace {

// A border scan that found no border side keeps the whole extent on that axis.
void WholeWhenReversed(TRect& R, int32_t W, int32_t H) {
  if (R.Right < R.Left) {
    R.Left = 0;
    R.Right = W - 1;
  }
  if (R.Bottom < R.Top) {
    R.Top = 0;
    R.Bottom = H - 1;
  }
}

// One cell as the analysis sees it: the white margin around it (cell coordinates) and, inside
// that margin, the rectangle within the frame, both in the cropped cell's coordinates.
struct TCellFrame {
  TRect Margin;
  TRect Inner;
  int32_t W = 0;  // of the cropped cell
  int32_t H = 0;
};

TCellFrame FindCellFrame(const TDIB& Work, const TRect& Cell, int32_t WhiteHoles, int32_t FrameHoles) {
  TCellFrame F;
  auto Sub = Work.GetSubImage(Cell, false);
  F.Margin = Sub->FindWhiteBorder(10.0, WhiteHoles);
  WholeWhenReversed(F.Margin, int32_t(Sub->Width()), int32_t(Sub->Height()));
  Sub->Crop(F.Margin);
  F.W = int32_t(Sub->Width());
  F.H = int32_t(Sub->Height());
  F.Inner = Sub->FindBlackBorder(10.0, FrameHoles);
  WholeWhenReversed(F.Inner, F.W, F.H);
  return F;
}

}  // namespace

void CharBoxOps::RemoveDistCharRects(int32_t MinHLen, int32_t MinVLen, bool LowQuality, TBlobList* SegmentedCharRects) {
  TDIB& D = self();
  D.RequireImage();
  D.RequireFormat(pf1bit);
  // The cell count grows while a cell stays MinHLen wide: below 1 it would grow for ever.
  if (MinHLen < 1) throw EHalvenmoricException(msgMinHLenBelowOne);
  auto Work = D.Duplicate();
  if (LowQuality) Work->Thick(1);
  TBlobList Blobs;
  Work->SegmentBlob(ctFull, 0, 0, 0, &Blobs, -1);
  Blobs.MergeOverlapped(0.0);
  const int32_t Gap = int32_t(rtl::Round((long double)D.XResolution() / 25.4L / 4));
  const int32_t White = D.GetWhiteValue();

  for (int32_t b = 0; b < Blobs.Count(); ++b) {
    const TRect B = Blobs.GetItem(b)->Rect;
    if (B.Bottom - B.Top + 1 <= MinVLen) continue;
    const int32_t BW = B.Right - B.Left + 1;
    int32_t N = 1;
    TRect R = B;
    while (IsRectWide(R) || !Work->HasRegularSeparators(B, N, 0.8)) {
      if (BW / (N + 1) < MinHLen) break;
      ++N;
      R = TRect{B.Left, B.Top, B.Left + BW / N, B.Bottom};
    }

    const long double cw = (long double)BW / N;
    std::vector<TRect> Cells(static_cast<size_t>(N));
    for (int32_t r = 0; r < N; ++r)
      Cells[size_t(r)] = TRect{int32_t(rtl::Round(B.Left + r * cw)), B.Top,
                               int32_t(rtl::Round(B.Left + (r + 1) * cw)) - 1, B.Bottom};

    // The frame thickness of the row, side by side, from every cell.
    int64_t Sum[4] = {};
    for (const TRect& Cell : Cells) {
      const TCellFrame F = FindCellFrame(*Work, Cell, 0, Gap);
      Sum[0] += std::abs(F.Inner.Left);
      Sum[1] += std::abs(F.Inner.Top);
      Sum[2] += std::abs(F.W - 1 - F.Inner.Right);
      Sum[3] += std::abs(F.H - 1 - F.Inner.Bottom);
    }
    int32_t Limit[4];
    for (int32_t s = 0; s < 4; ++s) Limit[s] = int32_t(rtl::Round((long double)Sum[s] / N * 1.2L));

    for (const TRect& Cell : Cells) {
      const TCellFrame F = FindCellFrame(*Work, Cell, Gap, Gap);
      TRect I = F.Inner;
      I.Left = std::min(I.Left, Limit[0]);
      I.Top = std::min(I.Top, Limit[1]);
      I.Right = std::max(I.Right, F.W - 1 - Limit[2]);
      I.Bottom = std::max(I.Bottom, F.H - 1 - Limit[3]);
      const int32_t dx = Cell.Left + F.Margin.Left, dy = Cell.Top + F.Margin.Top;
      I = TRect{I.Left + dx, I.Top + dy, I.Right + dx, I.Bottom + dy};
      D.FillRect(TRect{Cell.Left, Cell.Top, Cell.Right, I.Top}, uint32_t(White));
      D.FillRect(TRect{Cell.Left, I.Bottom, Cell.Right, Cell.Bottom}, uint32_t(White));
      D.FillRect(TRect{Cell.Left, Cell.Top, I.Left, Cell.Bottom}, uint32_t(White));
      D.FillRect(TRect{I.Right, Cell.Top, Cell.Right, Cell.Bottom}, uint32_t(White));
      if (SegmentedCharRects) SegmentedCharRects->Add(I.Left, I.Top, I.Right, I.Bottom);
    }
  }
}

namespace {

// The most frequent length, 1 to Length - 1, of the black runs of Lines lines of Length pixels
// (the first of equal counts); 1 when no length can be compared.
template <class IsBlack>
int32_t MostFrequentRun(int32_t Length, int32_t Lines, IsBlack Black) {
  std::vector<int64_t> Counts(size_t(Length) + 1);
  for (int32_t Line = 0; Line < Lines; ++Line) {
    int32_t Run = 0;
    for (int32_t i = 0; i < Length; ++i) {
      if (Black(i, Line)) {
        ++Run;
      } else if (Run > 0) {
        ++Counts[size_t(Run)];
        Run = 0;
      }
    }
    if (Run > 0) ++Counts[size_t(Run)];
  }
  int32_t Best = 1;
  for (int32_t L = 2; L < Length; ++L)
    if (Counts[size_t(L)] > Counts[size_t(Best)]) Best = L;
  return Best;
}

// The first column of the largest value of Q within Reach of X (inside 0 .. W - 1) when it
// exceeds Q[X], else X.
int32_t PeakNear(const PIntArray& Q, int32_t X, int32_t Reach, int32_t W) {
  int32_t Best = Q[size_t(X)], At = X;
  for (int32_t c = std::max(X - Reach, 0); c <= std::min(X + Reach, W - 1); ++c)
    if (Q[size_t(c)] > Best) {
      Best = Q[size_t(c)];
      At = c;
    }
  return At;
}

// Erases a line that crosses a run of Len pixels at position At: Half pixels on each side
// always, and beyond them, within Thickness of At, up to the first white pixel, so that a
// stroke running on through the line keeps its pixels.
// A caller's thickness may be as large as an int holds: positions are summed in 64 bits and
// clamped to the run.
template <class IsWhite, class SetWhite>
void EraseCrossing(int32_t At, int32_t Half, int32_t Thickness, int32_t Len, IsWhite White, SetWhite Clear) {
  auto Inside = [Len](int64_t i) { return int32_t(std::clamp<int64_t>(i, 0, Len - 1)); };
  for (int32_t i = Inside(int64_t(At) - Half); i <= Inside(int64_t(At) + Half); ++i) Clear(i);
  const int32_t L0 = Inside(int64_t(At) - Half - 1), LStop = Inside(int64_t(At) - Thickness);
  for (int32_t i = L0; i > LStop; --i)
    if (White(i)) {
      for (int32_t j = i; j <= L0; ++j) Clear(j);
      break;
    }
  const int32_t R0 = Inside(int64_t(At) + Half + 1), RStop = Inside(int64_t(At) + Thickness);
  for (int32_t i = R0; i < RStop; ++i)
    if (White(i)) {
      for (int32_t j = R0; j <= i; ++j) Clear(j);
      break;
    }
}

// The row of the largest count among First .. Last (the first on ties), or Fallback when the
// range is empty or the count stays below 0.3 of Max.
int32_t StrongestRow(const PIntArray& P, int32_t First, int32_t Last, int32_t Max, int32_t Fallback) {
  if (First > Last) return Fallback;
  int32_t At = First;
  for (int32_t y = First + 1; y <= Last; ++y)
    if (P[size_t(y)] > P[size_t(At)]) At = y;
  return P[size_t(At)] < 0.3 * Max ? Fallback : At;
}

}  // namespace

void CharBoxOps::RemoveCharBoxesNew(int32_t Caselle, int32_t HorzLinesThickness, int32_t VertLineThickness,
                                    TBlobList* FoundCharBoxes) {
  TDIB& D = self();
  D.RequireImage();
  // Black and white are compared as raw values, which only a 1-bit image has two of.
  D.RequireFormat(pf1bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();

  if (HorzLinesThickness < 1)
    HorzLinesThickness = MostFrequentRun(W, H, [&](int32_t x, int32_t y) { return D.GetPixelValue(x, y) == Black; });
  if (VertLineThickness < 1)
    VertLineThickness = MostFrequentRun(H, W, [&](int32_t y, int32_t x) { return D.GetPixelValue(x, y) == Black; });

  PIntArray P = D.CreateXHistBlack(D.ImageRect(), true);
  const int32_t M = *std::max_element(P.begin(), P.end());
  const int32_t Top = StrongestRow(P, 0, H / 2, M, 0);
  const int32_t Bottom = StrongestRow(P, H / 2 + 1, H - 1, M, H - 1);
  TDIB::FreeHist(P);

  // The columns between the lines, clear of them; no rows left gives an empty profile.
  PIntArray Q;
  const int64_t Y1 = int64_t(Top) + HorzLinesThickness, Y2 = int64_t(Bottom) - HorzLinesThickness;
  if (Y1 <= Y2)
    Q = D.CreateYHistBlack(TRect{0, int32_t(Y1), W - 1, int32_t(Y2)}, true);
  else
    Q.assign(size_t(W), 0);
  const int32_t T = *std::max_element(Q.begin(), Q.end()) / 2;
  int32_t First = 0;
  while (First < W && Q[size_t(First)] <= T) ++First;
  int32_t Last = W - 1;
  while (Last > 1 && Q[size_t(Last)] <= T) --Last;

  const int32_t Dpi = D.XResolution();
  int32_t Pitch;
  if (Caselle >= 1) {
    Pitch = int32_t(rtl::Round((long double)(Last - First) / Caselle));
  } else {
    // Pitches under a pixel (below about 5 dpi) cannot be tried.
    const int32_t PMin = std::max<int32_t>(1, int32_t(rtl::Round(Dpi / 25.4L * 2.5L)));
    const int32_t PMax = int32_t(rtl::Round(0.8L * H));
    const int32_t Reach = std::max<int32_t>(int32_t(rtl::Round(Dpi / 25.4L / 2 / 2)), 1);
    Pitch = PMax;
    int64_t mb = 0, vb = 2147483647;
    std::vector<int32_t> Values;
    for (int32_t p = PMin; p <= PMax; ++p) {
      Values.clear();
      for (int32_t x = First; x < W;) {
        const int32_t Start = x;
        x = PeakNear(Q, x, Reach, W);
        Values.push_back(Q[size_t(x)]);
        // Never back onto the same peak, which a reach wider than the pitch would allow.
        x = std::max(x + p, Start + 1);
      }
      // No column to sample: nothing to compare.
      if (Values.empty()) continue;
      const int64_t n = int64_t(Values.size());
      int64_t Sum = 0;
      for (int32_t Val : Values) Sum += Val;
      const int64_t m = rtl::RoundRatio(Sum, n);
      int64_t Sq = 0;
      for (int32_t Val : Values) Sq += (m - Val) * (m - Val);
      const int64_t v = rtl::RoundRatio(Sq, n);
      if ((m >= mb && v <= vb) || (m >= 0.8 * mb && v <= 0.8 * vb) || (mb <= 0.8 * m && vb >= 0.8 * v)) {
        Pitch = p;
        mb = m;
        vb = v;
      }
    }
    Caselle = (W - First) / Pitch;
    if (Caselle == 0) throw EHalvenmoricException(msgNoBoxesFound);
  }
  // More boxes than columns, or no columns at all: a pitch under a pixel would erase one
  // separator over and over.
  if (Pitch < 1) throw EHalvenmoricException(msgNoBoxesFound);

  const int32_t Reach2 = int32_t(rtl::Round(Pitch / 10.0L));
  int32_t Half = int32_t(rtl::Round(HorzLinesThickness * 0.5L));
  int32_t x = First;
  for (int64_t k = 0; k <= Caselle && x >= 0 && x <= W - 1; ++k) {
    x = PeakNear(Q, x, Reach2, W);
    if (FoundCharBoxes && k < Caselle) FoundCharBoxes->Add(x, Top + 1, x + Pitch - 1, Bottom - 1);
    for (int32_t y = 0; y < H; ++y)
      EraseCrossing(
          x, Half, HorzLinesThickness, W, [&](int32_t i) { return D.GetPixelValue(i, y) == White; },
          [&](int32_t i) { D.SetPixelValue(i, y, White); });
    x += Pitch;
  }
  TDIB::FreeHist(Q);

  Half = int32_t(rtl::Round(VertLineThickness * 0.5L));
  for (int32_t c = 0; c < W; ++c)
    for (const int32_t Row : {Top, Bottom})
      EraseCrossing(
          Row, Half, VertLineThickness, H, [&](int32_t i) { return D.GetPixelValue(c, i) == White; },
          [&](int32_t i) { D.SetPixelValue(c, i, White); });
}
