// Left and right, or top and bottom, document edges from Hough votes of the edge pixels.
#include "restoration/page_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/dibunit.h"
#include "restoration/edge_lines.h"
#include "restoration/messages.h"

std::unique_ptr<TDIB> ReducedWorkingCopy(const TDIB& Source, int32_t Factor) {
  const int32_t w = int32_t(rtl::Round((long double)Source.Width() / Factor));
  const int32_t h = int32_t(rtl::Round((long double)Source.Height() / Factor));
  if (w < 1 || h < 1) throw EHalvenmoricException(msgImageTooSmallForReduction);
  auto Copy = Source.Duplicate();
  Copy->SetPixelFormat(pf8bit);
  Copy->Scale(w, h, true);
  Copy->AutoContrast(5.0);
  return Copy;
}

std::unique_ptr<TDIB> PageEdgeVotes(const TDIB& Source, uint8_t Kind1, uint8_t Kind2) {
  const auto Convolved = [&](uint8_t Kind) {
    auto D = Source.Duplicate();
    D->SetPixelFormat(pf8bit);
    TKernel K;
    CreateKernel(K, 3, 3, Kind);
    D->Convolve(K, 1.0, 0.0, true);
    return D;
  };
  auto Edges = Convolved(Kind1);
  {
    const auto Second = Convolved(Kind2);
    for (uint32_t y = 0; y < Edges->Height(); ++y) {
      uint8_t* Row = Edges->ScanLine(int32_t(y));
      const uint8_t* Other = Second->ScanLine(int32_t(y));
      for (uint32_t x = 0; x < Edges->Width(); ++x) Row[x] = std::max(Row[x], Other[x]);
    }
  }
  // Strong edges become black; only the outer band may vote.
  Edges->Invert();
  Edges->DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
  const int32_t W = int32_t(Edges->Width()), H = int32_t(Edges->Height());
  Edges->FillRect(TRect{W / 4, H / 4, 3 * (W / 4), 3 * (H / 4)}, uint32_t(Edges->GetWhiteValue()));
  // Each angle once: 0 and 180 degrees are one column, and an upright line voted there twice
  // would outweigh a leaning side twice over.
  return Edges->HoughtTransform(0, 179);
}

namespace {

// Area of a triangle by Heron's formula on sides rounded to whole pixels.
int64_t HeronArea(const TPoint& P1, const TPoint& P2, const TPoint& P3) {
  const auto Side = [](const TPoint& A, const TPoint& B) {
    return rtl::Round(std::sqrt(double(int64_t(A.X) - B.X) * double(int64_t(A.X) - B.X) +
                                double(int64_t(A.Y) - B.Y) * double(int64_t(A.Y) - B.Y)));
  };
  const int64_t a = Side(P1, P2), b = Side(P2, P3), c = Side(P3, P1);
  const int64_t s = (a + b + c) / 2;
  // Rounded sides and the halved perimeter can make a flat triangle's product negative.
  const double Product = double(s) * double(s - a) * double(s - b) * double(s - c);
  return Product <= 0.0 ? 0 : rtl::Round(std::sqrt(Product));
}

// The column of the line at row Y (vertical search) or its row at column X (horizontal search).
bool CrossAt(const TEdgeLine& L, bool Horizontal, double At, int32_t& Value) {
  return Horizontal ? EdgeLineRowAt(L, At, Value) : EdgeLineColumnAt(L, At, Value);
}

}  // namespace

void FindPageEdgePair(const TDIB& D, bool Horizontal, TEdgeLine& First, TEdgeLine& Second, int32_t MaxSkew,
                      int32_t MinVotes, int32_t MaxPasses) {
  D.RequireImage();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Across the searched edges: the columns of a vertical pair, the rows of a horizontal one.
  const int32_t Span = Horizontal ? H : W;
  const TLineOrient Orient = Horizontal ? lHorz : lVert;
  for (TEdgeLine* L : {&First, &Second}) {
    *L = TEdgeLine{};
    L->Orient = Orient;
  }
  Second.b = Span - 1;

  TEdgeLineList Near, Far;  // left and right, or top and bottom
  {
    const auto Acc = Horizontal ? PageEdgeVotes(D, 3, 4) : PageEdgeVotes(D, 1, 2);
    const int32_t R = int32_t(Acc->Height());
    // Where each line is measured: rows 0 and H of a vertical line, columns 0 and W - 1 of a
    // horizontal one.
    const double At0 = 0.0, At1 = Horizontal ? W - 1.0 : double(H);
    int32_t Tn = MinVotes, Tf = MinVotes;
    int32_t Pass = 0;
    do {
      ClearEdgeLineList(Near);
      ClearEdgeLineList(Far);
      for (int32_t Theta = 0; Theta < 180; ++Theta) {
        const bool InWindow =
            Horizontal ? std::abs(Theta - 90) <= MaxSkew : (Theta <= MaxSkew || 180 - Theta <= MaxSkew);
        const bool Steep = Theta < 45 || Theta > 135;
        if (!InWindow || Steep == Horizontal) continue;
        for (int32_t r = 0; r < R; ++r) {
          const int32_t v = Acc->GetPixelValue(Theta, r);
          if (v <= Tn && v <= Tf) continue;
          const TEdgeLine L = HoughCellLine(Theta, r - R / 2 - 1);
          int32_t c0 = 0, c1 = 0;
          if (!CrossAt(L, Horizontal, At0, c0) || !CrossAt(L, Horizontal, At1, c1)) continue;
          if (c0 < 0 || c0 > Span - 1 || c1 < 0 || c1 > Span - 1) continue;
          if (c0 < Span / 2 && c1 < Span / 2) {
            if (v > Tn) AddEdgeLine(Near, L.Orient, v, L.a, L.b);
          } else if (c0 >= Span / 2 && c1 >= Span / 2) {
            if (v > Tf) AddEdgeLine(Far, L.Orient, v, L.a, L.b);
          }
        }
      }
      const int32_t LastTn = Tn, LastTf = Tf;
      if (Near.empty()) Tn = int32_t(rtl::Round(Tn * 0.9));
      if (Far.empty()) Tf = int32_t(rtl::Round(Tf * 0.9));
      ++Pass;
      // Round(T x 0.9) leaves a threshold from -4 to 4 as it is: a pass with the same thresholds
      // would find the same lists, and so would every pass after it.
      if (Tn == LastTn && Tf == LastTf) break;
    } while (!(!Near.empty() && !Far.empty()) && Pass < MaxPasses);
  }

  KeepStrongestEdgeLines(Far, 128);
  KeepStrongestEdgeLines(Near, 128);
  const int32_t Along = Horizontal ? W : H;
  if (Near.empty()) AddEdgeLine(Near, Orient, Along, 0.0, 0.0);
  if (Far.empty()) AddEdgeLine(Far, Orient, Along, 0.0, Span - 1);

  // Pairing: similar votes, nearly parallel, centred on the middle fifth, widest area.
  const double End = Horizontal ? W - 1.0 : H - 1.0;
  const int32_t Lo = 2 * (Span / 5), Hi = 3 * (Span / 5);
  int64_t Best = 0;
  for (const auto& N : Near) {
    for (const auto& F : Far) {
      if (N->Count < 0.75 * F->Count || F->Count < 0.75 * N->Count) continue;
      if (std::abs(EdgeLineAngle(*N, *F)) > 10) continue;
      int32_t n0, n1, f0, f1;
      if (!CrossAt(*N, Horizontal, 0.0, n0) || !CrossAt(*N, Horizontal, End, n1) ||
          !CrossAt(*F, Horizontal, 0.0, f0) || !CrossAt(*F, Horizontal, End, f1))
        continue;
      const int64_t Mid0 = (int64_t(n0) + f0) / 2, Mid1 = (int64_t(n1) + f1) / 2;
      if (!(Mid0 > Lo && Mid0 < Hi && Mid1 > Lo && Mid1 < Hi)) continue;
      int64_t Area;
      if (Horizontal) {
        const TPoint P1{0, n0}, P2{W - 1, n1}, P3{W - 1, f1}, P4{0, f0};
        Area = HeronArea(P1, P2, P3) + HeronArea(P1, P4, P3);
      } else {
        Area = ((std::abs(int64_t(n0) - f0) + 1) + (std::abs(int64_t(n1) - f1) + 1)) * H / 2;
      }
      if (Area > Best) {
        First.Assign(*N);
        Second.Assign(*F);
        Best = Area;
      }
    }
  }
}

void RequireCornersInside(const std::array<TPoint, 4>& Corners, int32_t w, int32_t h) {
  constexpr std::array<const char*, 4> Messages{msgTopLeftCornerOutside, msgTopRightCornerOutside,
                                                msgBottomRightCornerOutside, msgBottomLeftCornerOutside};
  for (size_t i = 0; i < 4; ++i) {
    const TPoint& P = Corners[i];
    if (P.X < 0 || P.X >= w || P.Y < 0 || P.Y >= h) throw EHalvenmoricException(Messages[i]);
  }
}
