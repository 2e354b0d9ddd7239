// The grid of pre-printed character boxes of a form field, found by trying every box size, gap
// and offset in the caller's ranges, first for the rows of boxes, then for the columns.
//
// Sizes and gaps step by 1 / S pixel; positions are kept as numerators over S, so that rounding
// and truncating them to pixels is exact.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/char_box_ops.h"
#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// A box edge scores only where white inside meets black outside, so that uniform paper or ink
// scores nothing. A perfect grid's columns then score 50, and a field without box lines little:
// the grid needs half of the perfect score. (The rows are scored over windows that take in the
// separators too, where a box row has no edge, so their score is no measure of the grid.)
constexpr double MinGridScore = 25.0;

// Which pixels are the image's white and black values; a pixel outside the image is neither.
class TInkMap {
public:
  explicit TInkMap(const TDIB& D) : W(int32_t(D.Width())), H(int32_t(D.Height())), Cls(size_t(W) * size_t(H)) {
    const int32_t White = D.GetWhiteValue(), Black = D.GetBlackValue();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int32_t v = D.GetPixelValue(x, y);
        Cls[size_t(y) * size_t(W) + size_t(x)] = v == White ? 1 : v == Black ? 2 : 0;
      }
  }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
  int32_t White(int64_t x, int64_t y) const { return Inside(x, y) && Cls[size_t(y) * size_t(W) + size_t(x)] == 1; }
  int32_t Black(int64_t x, int64_t y) const { return Inside(x, y) && Cls[size_t(y) * size_t(W) + size_t(x)] == 2; }
  // Adds one to Acc[x] for every column x where row YIn is white and row YOut black: a box
  // edge on that column. A row outside the image holds no edge.
  void AddRowEdges(int64_t YIn, int64_t YOut, std::vector<int64_t>& Acc) const {
    if (YIn < 0 || YIn >= H || YOut < 0 || YOut >= H) return;
    const uint8_t* In = &Cls[size_t(YIn) * size_t(W)];
    const uint8_t* Out = &Cls[size_t(YOut) * size_t(W)];
    for (int32_t x = 0; x < W; ++x) Acc[size_t(x)] += In[x] == 1 && Out[x] == 2;
  }
  // The same along row y between columns: Left[x] counts a white (x, y) beside a black
  // (x - 1, y), Right[x] a white (x, y) beside a black (x + 1, y).
  void AddColumnEdges(int64_t y, std::vector<int64_t>& Left, std::vector<int64_t>& Right) const {
    if (y < 0 || y >= H) return;
    const uint8_t* Row = &Cls[size_t(y) * size_t(W)];
    for (int32_t x = 0; x < W; ++x) {
      if (Row[x] != 1) continue;
      Left[size_t(x)] += x > 0 && Row[x - 1] == 2;
      Right[size_t(x)] += x + 1 < W && Row[x + 1] == 2;
    }
  }

  const int32_t W, H;

private:
  std::vector<uint8_t> Cls;
};

// Clears margin strips of a box that end in an empty line and whose ink grows towards the edge
// (the remains of a box line), for the lines 0 .. Len - 1 with profile P; Clear(a, b) whitens
// lines a to b.
template <class ClearLines>
void CleanMarginStrips(const PIntArray& P, int32_t Len, ClearLines Clear) {
  const int32_t n = int32_t(rtl::RoundRatio(Len, 10));
  for (int32_t i = n; i >= 1; --i) {
    bool Grows = P[size_t(i + 1)] == 0;
    for (int32_t r = 0; Grows && r < i; ++r) Grows = P[size_t(r)] >= P[size_t(r + 1)];
    if (Grows) {
      Clear(0, i);
      break;
    }
  }
  for (int32_t i = n; i >= 1; --i) {
    bool Grows = P[size_t(Len - i - 2)] == 0;
    for (int32_t r = Len - i - 1; Grows && r < Len - 1; ++r) Grows = P[size_t(r)] <= P[size_t(r + 1)];
    if (Grows) {
      Clear(Len - i - 1, Len - 1);
      break;
    }
  }
}

void CleanBox(TDIB& B) {
  const int32_t w = int32_t(B.Width()), ht = int32_t(B.Height());
  const int32_t White = B.GetWhiteValue(), Black = B.GetBlackValue();
  const TRect All = B.ImageRect();
  // Formats without a black profile (4, 16 and 32 bits) keep their strips.
  PIntArray P = B.CreateXHistBlack(All, true);
  if (int32_t(P.size()) >= ht)
    CleanMarginStrips(P, ht, [&](int32_t a, int32_t b) { B.FillRect(TRect{0, a, w - 1, b}, uint32_t(White)); });
  TDIB::FreeHist(P);
  PIntArray Q = B.CreateYHistBlack(All, true);
  if (int32_t(Q.size()) >= w)
    CleanMarginStrips(Q, w, [&](int32_t a, int32_t b) { B.FillRect(TRect{a, 0, b, ht - 1}, uint32_t(White)); });
  TDIB::FreeHist(Q);

  // Stray line pixels on the outermost lines; a box a single pixel high (wide) has no inner
  // neighbour to compare its rows (columns) with.
  auto Stray = [&](int32_t x, int32_t y, int32_t nx, int32_t ny) {
    if (B.GetPixelValue(x, y) == Black && B.GetPixelValue(nx, ny) == White) B.SetPixelValue(x, y, White);
  };
  if (ht >= 2)
    for (int32_t x = 0; x < w; ++x) {
      Stray(x, 0, x, 1);
      Stray(x, ht - 1, x, ht - 2);
    }
  if (w >= 2)
    for (int32_t y = 0; y < ht; ++y) {
      Stray(0, y, 1, y);
      Stray(w - 1, y, w - 2, y);
    }
}

// The sizes and gaps, in steps of 1 / S pixel, that one phase tries for Count boxes along a side
// of Side pixels. A hypothesis is tried only when its boxes advance (a step of at least one) and
// Count steps leave room for an offset of at least one pixel; the others have no offset to try.
// A box longer than the side cannot lie in the image, whatever the gap.
struct TGridRange {
  int64_t SizeLo, SizeHi, GapLo, GapHi, StepHi;
  TGridRange(int32_t SizeMin, int32_t SizeMax, int32_t GapMin, int32_t GapMax, int64_t Count, int64_t Side, int64_t S)
      : GapLo(int64_t(GapMin) * S), GapHi(int64_t(GapMax) * S), StepHi((Side - 1) * S / Count) {
    SizeLo = std::max(int64_t(SizeMin), -Side) * S;
    SizeHi = std::min(int64_t(SizeMax), Side) * S;
    SizeLo = std::max(SizeLo, 1 - GapHi);
    SizeHi = std::min(SizeHi, StepHi - GapLo);
  }
  int64_t FirstGap(int64_t Size) const { return std::max(GapLo, 1 - Size); }
  int64_t LastGap(int64_t Size) const { return std::min(GapHi, StepHi - Size); }
};

}  // namespace

std::unique_ptr<TDIB> CharBoxOps::IpotizzaCaselle(int32_t LarghezzaMin, int32_t LarghezzaMax, int32_t AltezzaMin,
                                                  int32_t AltezzaMax, int32_t DeltaXMin, int32_t DeltaXMax,
                                                  int32_t DeltaYMin, int32_t DeltaYMax, int32_t Colonne, int32_t Righe,
                                                  TBlobList* CaselleTrovate, int32_t SubPixelsPerPixel) const {
  const TDIB& D = self();
  D.RequireImage();
  // Each of them divides a score or a size.
  if (SubPixelsPerPixel < 1 || Colonne < 1 || Righe < 1 || AltezzaMin < 1 || int64_t(LarghezzaMin) + DeltaXMin < 1)
    throw EHalvenmoricException(msgBoxGridParameters);
  auto Result = D.Duplicate();
  const TInkMap Ink(D);
  const int64_t W = Ink.W, H = Ink.H;
  // Over the image's longer side, steps finer than this add up to less than a pixel.
  const int64_t S = std::min(int64_t(SubPixelsPerPixel), std::max(W, H));

  // ---- Rows of boxes: box height t / S, gap a / S, offset C.
  const int64_t o = chk::mul(int64_t(Colonne), int64_t(LarghezzaMin) + DeltaXMin);
  const double RowNorm = 4.0 * double(o) * Righe;
  double BestScore = 0;
  int64_t th = 0, ah = 0, ch = 0;
  std::vector<int64_t> Col(static_cast<size_t>(W));
  if (o < W) {
    const TGridRange Rows(AltezzaMin, AltezzaMax, DeltaYMin, DeltaYMax, Righe, H, S);
    for (int64_t t = Rows.SizeLo; t <= Rows.SizeHi; ++t)
      for (int64_t a = Rows.FirstGap(t); a <= Rows.LastGap(t); ++a) {
        const int64_t Step = t + a;  // E + D, over S
        const int64_t CLast = H - rtl::RoundRatio(Step * Righe, S) - 1;
        for (int64_t C = 1; C <= CLast; ++C) {
          if (H * S < Step * Righe + C * S) continue;
          std::fill(Col.begin(), Col.end(), 0);
          for (int64_t k = 0; k < Righe; ++k) {
            const int64_t r1 = rtl::RoundRatio(k * Step + C * S, S);
            const int64_t r2 = rtl::RoundRatio(k * Step + C * S + t - S, S);
            Ink.AddRowEdges(r1, r1 - 1, Col);
            Ink.AddRowEdges(r2, r2 + 1, Col);
          }
          // Windows of o columns starting at j, while o + j < W.
          int64_t Sum = 0;
          for (int64_t x = 0; x < o; ++x) Sum += Col[size_t(x)];
          int64_t Best = Sum;
          for (int64_t j = 1; o + j < W; ++j) {
            Sum += Col[size_t(j + o - 1)] - Col[size_t(j - 1)];
            Best = std::max(Best, Sum);
          }
          const double Score = 100.0 * double(Best) / RowNorm;
          if (Score > BestScore) {
            BestScore = Score;
            th = t;
            ah = a;
            ch = C;
          }
        }
      }
  }
  if (BestScore <= 0) return Result;

  const int64_t RowStep = th + ah;
  std::vector<int64_t> Tops(static_cast<size_t>(Righe)), Bottoms(static_cast<size_t>(Righe));
  for (int64_t k = 0; k < Righe; ++k) {
    Tops[size_t(k)] = rtl::RoundRatio(k * RowStep + ch * S, S);
    Bottoms[size_t(k)] = rtl::RoundRatio(k * RowStep + ch * S + th - S, S);
  }
  // Left and right box edges of each column over the rows of all boxes.
  std::vector<int64_t> LeftEdges(static_cast<size_t>(W)), RightEdges(static_cast<size_t>(W));
  for (int64_t k = 0; k < Righe; ++k)
    for (int64_t y = Tops[size_t(k)]; y <= Bottoms[size_t(k)]; ++y) Ink.AddColumnEdges(y, LeftEdges, RightEdges);
  // A column outside the image holds no edge.
  auto LeftAt = [&](int64_t x) { return x >= 0 && x < W ? LeftEdges[size_t(x)] : 0; };
  auto RightAt = [&](int64_t x) { return x >= 0 && x < W ? RightEdges[size_t(x)] : 0; };

  // ---- Columns of boxes: box width b / S, gap d / S, offset X, with a drift s per column.
  const int64_t ColNorm = rtl::RoundRatio(chk::mul(chk::mul(th, int64_t(4)), chk::mul(int64_t(Colonne), int64_t(Righe))), S);
  BestScore = 0;
  std::vector<int64_t> Lefts(static_cast<size_t>(Colonne)), Rights(static_cast<size_t>(Colonne)), TryL(Lefts), TryR(Rights);
  const TGridRange Columns(LarghezzaMin, LarghezzaMax, DeltaXMin, DeltaXMax, Colonne, W, S);
  for (int64_t b = Columns.SizeLo; b <= Columns.SizeHi; ++b)
    for (int64_t d = Columns.FirstGap(b); d <= Columns.LastGap(b); ++d) {
      const int64_t Step = b + d;
      const int64_t XLast = W - rtl::RoundRatio(Step * Colonne, S) - 1;
      for (int64_t X = 1; X <= XLast; ++X) {
        if (W * S < Step * Colonne + X * S) continue;
        int64_t s = 0, Sum = 0;
        for (int64_t j = 0; j < Colonne; ++j) {
          int64_t Best = -1, Drift = 0;
          for (int64_t k = -1; k <= 1; ++k)
            for (int64_t l = -1; l <= 1; ++l) {
              // Trunc of j (G + F) + X + s + k and of the right edge, exactly.
              const int64_t L = (j * Step + (X + s + k) * S) / S;
              const int64_t R = (j * Step + (X + s + k + l) * S + b - S) / S;
              const int64_t Count = L - 1 >= 0 && L - 1 < W ? LeftAt(L) + RightAt(R) : 0;
              if (Count > Best) {
                Best = Count;
                Drift = k + l;
                TryL[size_t(j)] = L;
                TryR[size_t(j)] = R;
              }
            }
          Sum += Best;
          // Later columns follow the drift of this one.
          s += Drift;
        }
        const double Score = 100.0 * double(Sum) / double(ColNorm);
        if (Score > BestScore) {
          BestScore = Score;
          Lefts = TryL;
          Rights = TryR;
        }
      }
    }
  if (BestScore < MinGridScore) return Result;

  Result->BlankAll();
  for (int64_t k = 0; k < Righe; ++k)
    for (int64_t j = 0; j < Colonne; ++j) {
      const TRect Box{int32_t(Lefts[size_t(j)]), int32_t(Tops[size_t(k)]), int32_t(Rights[size_t(j)]),
                      int32_t(Bottoms[size_t(k)])};
      if (CaselleTrovate) CaselleTrovate->Add(Box.Left, Box.Top, Box.Right, Box.Bottom);
      // Only the part inside the image is cut and pasted back in its place; a box that keeps
      // no pixel has nothing to paste.
      const TRect Part{std::max(Box.Left, 0), std::max(Box.Top, 0), std::min<int32_t>(Box.Right, int32_t(W - 1)),
                       std::min<int32_t>(Box.Bottom, int32_t(H - 1))};
      if (Part.Left > Part.Right || Part.Top > Part.Bottom) continue;
      auto Cut = D.GetSubImage(Part, false);
      CleanBox(*Cut);
      Result->Merge(*Cut, Part.Left, Part.Top);
    }
  return Result;
}
