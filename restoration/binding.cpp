// Binding detection of books scanned open: border shadows, the strongest near-vertical line and
// the white gap between the two pages' text.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "restoration/binding_ops.h"
#include "restoration/messages.h"
#include "tone/threshold_ops.h"

namespace {

// The finders read and report by the area's coordinates: it must lie inside the image.
void CheckArea(const TDIB& D, const TRect& Area) {
  D.RequireImage();
  if (Area.Left < 0 || Area.Top < 0 || Area.Left > Area.Right || Area.Top > Area.Bottom ||
      Area.Right >= int32_t(D.Width()) || Area.Bottom >= int32_t(D.Height()))
    throw EHalvenmoricException(msgInvalidRect);
}

// The path builders also write by the area's columns: the path must reach them.
void CheckPathArea(const TDIB& D, const TRect& Area, std::span<int32_t> Path) {
  D.RequireImage();
  if (D.PixelFormat() != pf1bit) throw EHalvenmoricException(msgRequires1BitImages);
  CheckArea(D, Area);
  if (Path.size() < size_t(Area.Right) + 1) throw EHalvenmoricException(msgInvalidRect);
}

// Where the black border of column X ends, walking from row From towards Limit (Step +1 down
// from the top, -1 up from the bottom) and bridging gaps no longer than allowed.
int32_t BorderPathEnd(const TDIB& D, int32_t X, int32_t From, int32_t Limit, int32_t Step, int32_t MaxNoise) {
  const int32_t Black = D.GetBlackValue();
  const auto Within = [&](int32_t y) { return Step > 0 ? y <= Limit : y >= Limit; };
  int32_t y = From;
  for (;;) {
    const int32_t c = D.CountVSimilarPixels(X, y, Step);
    int32_t BlackRun = 0, Gap = c;
    if (D.GetPixelValue(X, y) == Black) {
      BlackRun = c;
      Gap = Within(y + Step * c) ? D.CountVSimilarPixels(X, y + Step * c, Step) : 0;
    }
    const int32_t After = y + Step * (BlackRun + Gap);
    const int32_t Next = Within(After) ? D.CountVSimilarPixels(X, After, Step) : 0;
    const int32_t Allowed =
        MaxNoise >= 0 ? MaxNoise : int32_t(rtl::Round(std::abs(double(MaxNoise)) * (BlackRun + Next) / 100.0));
    if (Gap > Allowed || Gap > Next) return y + Step * BlackRun;
    y = After;
    if (!Within(y) || y == Limit) return y;
  }
}

// The bilevel image the finders work on: a copy, thresholded at Round(Factor x the Otsu level)
// unless it is 1-bit already.
std::unique_ptr<TDIB> BindingWorkImage(const TDIB& D, bool ByRGB, double Factor) {
  D.RequireImage();
  auto Work = D.Duplicate();
  if (Work->PixelFormat() == pf1bit) return Work;
  const int32_t L = CalcThresholdOtsu(
      Work->CalcHisto(0, 0, int32_t(Work->Width()) - 1, int32_t(Work->Height()) - 1, gcWeighed), 0.0);
  const auto Level = uint8_t(std::clamp<int64_t>(rtl::Round(Factor * L), 0, 255));
  if (ByRGB)
    Work->ThresholdRGB(Level, true, 0, 255);
  else
    Work->Threshold(Level, true, 0, 255);
  return Work;
}

// Sobel magnitude of the grey sub-image of Area, inverted so that edges are dark.
std::unique_ptr<TDIB> InvertedEdges(const TDIB& D, const TRect& Area, bool Stretch) {
  auto G = D.GetSubImage(Area, false);
  // The grey conversion takes 24-bit images only; the others become grey by their format.
  if (G->PixelFormat() == pf24bit) G->TrueColorToGray256(gcWeighed, true, true, true);
  G->SetPixelFormat(pf8bit);
  if (Stretch) G->StretchContrast(-1);
  auto E = std::make_unique<TDIB>();
  E->New(int32_t(G->Width()), int32_t(G->Height()), pf8bit, 96, 96);
  G->Sobel(E.get(), nullptr, nullptr);
  E->Invert();
  return E;
}

// TopX and BottomX of the accumulator line (Theta, Rho) of a sub-image starting at column Left
// whose last row is Bottom.
void LineColumns(int32_t Theta, int32_t Rho, int32_t Left, int32_t Bottom, int32_t& TopX, int32_t& BottomX) {
  if (Theta == 0) {
    TopX = BottomX = chk::add(Left, Rho);
    return;
  }
  const double t = Theta * std::numbers::pi / 180.0;
  const double a = -std::cos(t) / std::sin(t), b = Rho / std::sin(t);
  TopX = chk::add(Left, chk::narrow<int32_t>(rtl::Round(-b / a)));
  BottomX = chk::add(Left, chk::narrow<int32_t>(rtl::Round((Bottom - b) / a)));
}

// The widest run of rows above Limit in one accumulator column, the strongest first.
bool FindRidge(const TDIB& Acc, int32_t Limit, int32_t& Theta, int32_t& Rho) {
  const int32_t R = int32_t(Acc.Height());
  int64_t Best = 0;
  bool Found = false;
  for (int32_t t = 0; t < int32_t(Acc.Width()); ++t)
    for (int32_t r = 0; r < R; ++r) {
      if (Acc.GetPixelValue(t, r) <= Limit) continue;
      const int32_t First = r;
      int64_t Sum = 0;
      while (r < R && Acc.GetPixelValue(t, r) > Limit) Sum += Acc.GetPixelValue(t, r++);
      if (Sum > Best) {
        Best = Sum;
        Found = true;
        Theta = t;
        Rho = (First + r - 1) / 2 - R / 2 - 1;
      }
    }
  return Found;
}

}  // namespace

void BindingOps::GetBlackBorderPathTop(const TRect& Area, int32_t MaxNoise, std::span<int32_t> Path) const {
  const TDIB& D = self();
  CheckPathArea(D, Area, Path);
  for (int32_t x = Area.Left; x <= Area.Right; ++x)
    Path[size_t(x)] = BorderPathEnd(D, x, Area.Top, Area.Bottom, 1, MaxNoise);
}

void BindingOps::GetBlackBorderPathBottom(const TRect& Area, int32_t MaxNoise, std::span<int32_t> Path) const {
  const TDIB& D = self();
  CheckPathArea(D, Area, Path);
  for (int32_t x = Area.Left; x <= Area.Right; ++x)
    Path[size_t(x)] = BorderPathEnd(D, x, Area.Bottom, Area.Top, -1, MaxNoise);
}

void BindingOps::FindBindingByValleys(const TRect& Area, int32_t MaxNoiseSize, int32_t& TopX, int32_t& BottomX) const {
  const TDIB& D = self();
  CheckArea(D, Area);
  TopX = BottomX = int32_t((int64_t(Area.Left) + Area.Right) / 2);
  const auto Work = BindingWorkImage(D, true, 0.75);
  const int32_t ppmm = std::max<int32_t>(5, int32_t(rtl::Round(D.YResolution() / 25.4)));
  std::vector<int32_t> P(Work->Width()), Q(Work->Width());
  Work->GetBlackBorderPathTop(Area, MaxNoiseSize, P);
  Work->GetBlackBorderPathBottom(Area, MaxNoiseSize, Q);

  const int64_t n = int64_t(Area.Right) - Area.Left + 1;
  int64_t SumT = 0, SumB = 0;
  for (int32_t x = Area.Left; x <= Area.Right; ++x) {
    SumT += P[size_t(x)];
    SumB += Q[size_t(x)];
  }
  const int32_t mT = int32_t(rtl::Round(double(SumT) / n)), mB = int32_t(rtl::Round(double(SumB) / n));
  const int32_t Cap = int32_t(rtl::Round((mB - mT + 1) / 20.0));
  for (int32_t x = Area.Left; x <= Area.Right; ++x) {
    P[size_t(x)] = std::min(P[size_t(x)], mT + Cap);
    Q[size_t(x)] = std::max(Q[size_t(x)], mB - Cap);
  }
  const int32_t w = std::min(int32_t(rtl::Round(Cap / 2.0)), 5 * ppmm);

  // The deepest valley of each path; equal depths in adjacent columns form a plateau whose
  // middle is reported.
  struct TValley {
    int64_t Best = -1;
    int32_t x = 0, y = 0, Run = 0;
    void Offer(int64_t Depth, int32_t Column, int32_t Row) {
      if (Depth > Best) {
        Best = Depth;
        x = Column;
        y = Row;
        Run = 1;
      } else if (Depth == Best) {
        Run = Run > 0 && Column == x + Run ? Run + 1 : 0;
      }
    }
    void Settle() {
      if (Run > 1) x += Run / 2;
    }
  } Top, Bottom;
  for (int32_t x = Area.Left; x <= Area.Right; ++x) {
    int64_t sT = 0, sB = 0;
    for (int32_t k = x - w; k <= x + w; ++k) {
      const size_t kc = size_t(std::clamp(k, Area.Left, Area.Right));
      sT += P[size_t(x)] - P[kc];
      sB += Q[kc] - Q[size_t(x)];
    }
    Top.Offer(std::abs(sT), x, std::min(P[size_t(x)], mT + Cap));
    Bottom.Offer(std::abs(sB), x, std::max(Q[size_t(x)], mB - Cap));
  }
  Top.Settle();
  Bottom.Settle();
  if (Bottom.y == Top.y) {  // no slope to follow: the two valley columns as they are
    TopX = Top.x;
    BottomX = Bottom.x;
    return;
  }
  const double s = double(Bottom.x - Top.x) / double(Bottom.y - Top.y);
  TopX = chk::narrow<int32_t>(Top.x - rtl::Round((Top.y - Area.Top) * s));
  BottomX = chk::narrow<int32_t>(Bottom.x + rtl::Round((Area.Bottom - Bottom.y) * s));
}

void BindingOps::FindBindingByLineOld(const TRect& Area, int32_t& TopX, int32_t& BottomX) const {
  const TDIB& D = self();
  CheckArea(D, Area);
  const auto Work = BindingWorkImage(D, false, 0.5);
  const auto S = Work->GetSubImage(Area, false);
  {
    const auto E = InvertedEdges(D, Area, true);
    E->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
    S->AddAnd(*E);
  }
  const int32_t GapRows = std::max<int32_t>(10, int32_t(rtl::Round(D.XResolution() / 25.4 * 2)));
  const auto Acc = S->HoughtTransform(170, 190);
  const int32_t R = int32_t(Acc->Height());
  // A peak: some cell within GapRows above and some below hold less than half its votes.
  const auto Falls = [&](int32_t t, int32_t From, int32_t To, int32_t Half) {
    for (int32_t r = From; r <= To; ++r)
      if (Acc->GetPixelValue(t, r) < Half) return true;
    return false;
  };
  int32_t Best = 0, Theta = 0, Rho = 0;
  for (int32_t t = 0; t < int32_t(Acc->Width()); ++t)
    for (int32_t r = 0; r < R; ++r) {
      const int32_t v = Acc->GetPixelValue(t, r);
      if (v <= Best) continue;
      if (Falls(t, std::max(r - GapRows, 0), std::max(r - 1, 0), v / 2) &&
          Falls(t, std::min(r + 1, R - 1), std::min(r + GapRows, R - 1), v / 2)) {
        Best = v;
        Theta = t;
        Rho = r - R / 2 - 1;
      }
    }
  if (Best > int32_t(S->Height()) / 2) LineColumns(Theta, Rho, Area.Left, int32_t(S->Height()) - 1, TopX, BottomX);
}

void BindingOps::FindBindingByLine(const TRect& Area, int32_t /*MaxNoise*/, int32_t& TopX, int32_t& BottomX) const {
  const TDIB& D = self();
  CheckArea(D, Area);
  const auto Work = BindingWorkImage(D, false, 0.75);
  const int32_t Limit = int32_t(D.Height()) / 2;
  int32_t Theta = 0, Rho = 0;
  bool Found;
  {
    const auto E = InvertedEdges(D, Area, false);
    const int32_t LE = CalcThresholdOtsu(E->CalcHisto(0, 0, int32_t(E->Width()) - 1, int32_t(E->Height()) - 1, gcWeighed), 0.0);
    E->Threshold(uint8_t((LE + 255) / 2), true, 0, 255);
    Found = FindRidge(*E->HoughtTransform(170, 190), Limit, Theta, Rho);
  }
  if (!Found) Found = FindRidge(*Work->GetSubImage(Area, false)->HoughtTransform(170, 190), Limit, Theta, Rho);
  if (Found) LineColumns(Theta, Rho, Area.Left, Area.Bottom - Area.Top, TopX, BottomX);
}

void BindingOps::FindBindingByText(const TRect& Area, int32_t& TopX, int32_t& BottomX) const {
  const TDIB& D = self();
  CheckArea(D, Area);
  TopX = BottomX = int32_t((int64_t(Area.Left) + Area.Right) / 2);
  const auto Work = BindingWorkImage(D, false, 1.0);
  const auto S = Work->GetSubImage(Area, false);
  const int32_t wS = int32_t(S->Width()), hS = int32_t(S->Height());
  const int32_t Band = hS / 10, Step = Band / 2;
  // An area under 20 rows has no band to step by: no guess.
  if (Step == 0) return;

  std::vector<TPoint> Guide;
  for (int32_t y0 = 0; y0 + Band < hS && Guide.size() < 20; y0 += Step) {
    PIntArray Hist = S->CreateYHistBlack(TRect{0, y0, wS - 1, y0 + Band - 1}, true);
    const int32_t m = TDIB::FindHistMedValue(Hist, wS);
    TDIB::RasterizeHist(Hist, wS, int32_t(rtl::Round(m / 5.0)), 0, 1);
    PIntArray Runs;
    int32_t NRuns = 0;
    TDIB::QuantizeBiLevelHist(Hist, wS, Runs, NRuns);
    // The longest run of nearly empty columns, the first among equals.
    int32_t Start = 0, BestStart = 0, BestLen = 0;
    for (int32_t i = 0; i < NRuns; ++i) {
      const int32_t Len = std::abs(Runs[size_t(i)]);
      if (Runs[size_t(i)] < 0 && Len > BestLen) {
        BestLen = Len;
        BestStart = Start;
      }
      Start += Len;
    }
    Guide.push_back(TPoint{BestLen > 0 ? BestStart + BestLen / 2 : 0, y0 + Band / 2});
  }

  struct TGuessLine {
    double A;
    double B;
    int32_t hits;
  };
  std::vector<TGuessLine> Guesses;
  std::vector<int32_t> Columns;  // the guide column of each guess, for the vertical ones
  for (size_t i = 1; i < Guide.size(); ++i)
    for (size_t j = 1; j < Guide.size(); ++j) {
      const TPoint &P = Guide[i], &Q = Guide[j];
      double A = 0.0, B = P.Y;
      if (Q.X != P.X) {
        A = double(Q.Y - P.Y) / double(Q.X - P.X);
        B = P.Y - P.X * A;
      }
      const auto Match = std::find_if(Guesses.begin(), Guesses.end(), [&](const TGuessLine& G) {
        return std::abs(A - G.A) < std::abs(0.05 * A) && std::abs(B - G.B) < std::abs(0.05 * B);
      });
      if (Match != Guesses.end()) {
        ++Match->hits;
      } else {
        Guesses.push_back(TGuessLine{A, B, 1});
        Columns.push_back(P.X);
      }
    }
  if (Guesses.empty()) return;
  size_t Best = 0;
  for (size_t i = 1; i < Guesses.size(); ++i)
    if (Guesses[i].hits > Guesses[Best].hits) Best = i;
  const TGuessLine& G = Guesses[Best];
  if (G.A == 0.0) {  // a vertical gutter: the line through the guide column
    TopX = BottomX = Area.Left + Columns[Best];
    return;
  }
  TopX = chk::add(Area.Left, chk::narrow<int32_t>(rtl::Round(-G.B / G.A)));
  BottomX = chk::add(Area.Left, chk::narrow<int32_t>(rtl::Round((hS - 1 - G.B) / G.A)));
}
