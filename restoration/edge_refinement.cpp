// Page edges found again at full resolution: the outermost strong grey transition of many
// cross-sections of a narrow band around the coarse side, fitted by a robust straight line.
#include "restoration/edge_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/dibunit.h"
#include "restoration/edge_lines.h"

namespace {

// A transition on one cross-section: S along the side, C across it (the first pixel on the page
// side, with its fraction), and its strength.
struct TEdgePoint {
  double S, C;
  int32_t Strength;
};

// C = M S + Q.
struct TFit {
  double M = 0.0, Q = 0.0;
  double At(double S) const { return M * S + Q; }
};

double Median(std::vector<double> V) {
  const auto Mid = V.begin() + std::ptrdiff_t(V.size() / 2);
  std::nth_element(V.begin(), Mid, V.end());
  return *Mid;
}

// Median of the pairwise slopes and of the intercepts: stray transitions of text or of the table
// cannot pull it while most sections see the edge.
TFit RobustFit(const std::vector<TEdgePoint>& P) {
  std::vector<double> Slopes;
  for (size_t i = 0; i < P.size(); ++i)
    for (size_t j = i + 1; j < P.size(); ++j)
      if (P[j].S != P[i].S) Slopes.push_back((P[j].C - P[i].C) / (P[j].S - P[i].S));
  TFit F;
  if (!Slopes.empty()) F.M = Median(std::move(Slopes));
  std::vector<double> Offsets;
  for (const TEdgePoint& E : P) Offsets.push_back(E.C - F.M * E.S);
  F.Q = Median(std::move(Offsets));
  return F;
}

TFit LeastSquares(const std::vector<TEdgePoint>& P) {
  double Ss = 0, Sc = 0;
  for (const TEdgePoint& E : P) {
    Ss += E.S;
    Sc += E.C;
  }
  const double Ms = Ss / double(P.size()), Mc = Sc / double(P.size());
  double Sss = 0, Ssc = 0;
  for (const TEdgePoint& E : P) {
    Sss += (E.S - Ms) * (E.S - Ms);
    Ssc += (E.S - Ms) * (E.C - Mc);
  }
  TFit F;
  F.M = Sss > 0 ? Ssc / Sss : 0.0;
  F.Q = Mc - F.M * Ms;
  return F;
}

std::vector<TEdgePoint> Near(const std::vector<TEdgePoint>& P, const TFit& F, double Tolerance) {
  std::vector<TEdgePoint> Kept;
  for (const TEdgePoint& E : P)
    if (std::abs(E.C - F.At(E.S)) <= Tolerance) Kept.push_back(E);
  return Kept;
}

// The peak's offset from the middle of three samples, by a parabola through them.
double PeakOffset(double Before, double Peak, double After) {
  const double Den = Before - 2 * Peak + After;
  return Den < 0 ? std::clamp(0.5 * (Before - After) / Den, -0.5, 0.5) : 0.0;
}

// The crossing of two lines rounded to whole pixels, both coordinates from the exact crossing:
// rounding the column first and reading the row off a steep line would move the row by many
// pixels.
bool Crossing(const TEdgeLine& L1, const TEdgeLine& L2, TPoint& P) {
  // A x + B y = C.
  const auto Coefficients = [](const TEdgeLine& L, double& A, double& B, double& C) {
    A = L.Orient == lVert ? 1.0 : L.Orient == lHorz ? 0.0 : -L.a;
    B = L.Orient == lVert ? 0.0 : 1.0;
    C = L.b;
  };
  double A1, B1, C1, A2, B2, C2;
  Coefficients(L1, A1, B1, C1);
  Coefficients(L2, A2, B2, C2);
  const double Det = A1 * B2 - A2 * B1;
  if (Det == 0) return false;
  int32_t x = 0, y = 0;
  if (!RoundToInt32((C1 * B2 - C2 * B1) / Det, x) || !RoundToInt32((A1 * C2 - A2 * C1) / Det, y)) return false;
  P = TPoint{x, y};
  return true;
}

}  // namespace

TEdgeLine EdgeLineThrough(const TPoint& P0, const TPoint& P1) {
  TEdgeLine L;
  if (P0.X == P1.X) {
    L.Orient = lVert;
    L.b = P0.X;
  } else if (P0.Y == P1.Y) {
    L.Orient = lHorz;
    L.b = P0.Y;
  } else {
    L.Orient = lObl;
    L.a = (double(P1.Y) - P0.Y) / (double(P1.X) - P0.X);
    L.b = P0.Y - L.a * P0.X;
  }
  return L;
}

bool RefinePageEdge(const TDIB& Grey, const TEdgeLine& Coarse, const TPoint& P0, const TPoint& P1, int32_t HalfBand,
                    TEdgeLine& Line) {
  const int32_t W = int32_t(Grey.Width()), H = int32_t(Grey.Height());
  const double dx = double(P1.X) - P0.X, dy = double(P1.Y) - P0.Y;
  // Along the side S and across it C: rows and columns of a steep side, columns and rows of a flat
  // one, so every cross-section is a row or a column of pixels.
  const bool Steep = std::abs(dy) > std::abs(dx);
  const double S0 = Steep ? P0.Y : P0.X, DS = Steep ? dy : dx;
  if (DS == 0 || HalfBand < 1 || W < 1 || H < 1) return false;
  if (Coarse.Orient == (Steep ? lHorz : lVert) || (Coarse.Orient == lObl && Steep && Coarse.a == 0)) return false;
  HalfBand = std::min(HalfBand, std::max(W, H));
  // Where the coarse line crosses the section at S.
  const auto CoarseAt = [&](double S) {
    if (Coarse.Orient != lObl) return Coarse.b;
    return Steep ? (S - Coarse.b) / Coarse.a : Coarse.a * S + Coarse.b;
  };
  // The page lies to the right of the way on screen, along (-dy, dx).
  const int32_t Inward = (Steep ? -dy : dx) > 0 ? 1 : -1;
  const int32_t AlongLast = (Steep ? H : W) - 1, AcrossLast = (Steep ? W : H) - 1;
  const auto Pixel = [&](int32_t s, int32_t c) {
    c = std::clamp(c, 0, AcrossLast);
    return int32_t(Steep ? Grey.GetPixelGray(c, s, gcWeighed) : Grey.GetPixelGray(s, c, gcWeighed));
  };

  // Near the corners the neighbouring sides cross the band.
  const double SLo = std::min(S0, S0 + DS), SHi = std::max(S0, S0 + DS);
  const double Margin = std::max(0.1 * (SHi - SLo), HalfBand + 2.0);
  const double FirstS = std::max(SLo + Margin, 1.0), LastS = std::min(SHi - Margin, AlongLast - 1.0);
  if (!(LastS - FirstS >= 8)) return false;
  const int32_t First = int32_t(std::ceil(FirstS)), Last = int32_t(std::floor(LastS));
  const int32_t Step = std::max(1, (Last - First) / 128);

  // Each section's outermost strong step of grey going inward, a rise or a fall: a frame, a rule
  // or letters near the margin may step more strongly than the table to the page, but lie further
  // in. The profile reaches two pixels beyond the band for the gradient.
  const int32_t Reach = HalfBand + 2;
  std::vector<int32_t> Profile(size_t(2 * Reach + 1));
  std::vector<TEdgePoint> Rises, Falls;
  int32_t Sections = 0;
  for (int32_t s = First; s <= Last; s += Step) {
    ++Sections;
    const double Across = CoarseAt(s);
    if (!(Across > -Reach && Across < AcrossLast + Reach)) continue;
    const int32_t Centre = int32_t(std::lround(Across));
    for (int32_t i = 0; i <= 2 * Reach; ++i) {
      const int32_t c = Centre + Inward * (i - Reach);
      Profile[size_t(i)] = Pixel(s - 1, c) + Pixel(s, c) + Pixel(s + 1, c);
    }
    // The step between profile pixels i and i + 1.
    const auto Gradient = [&](int32_t i) {
      return Profile[size_t(i + 1)] + Profile[size_t(i + 2)] - Profile[size_t(i - 1)] - Profile[size_t(i)];
    };
    const int32_t Outer = Reach - HalfBand, Inner = Reach + HalfBand - 1;
    int32_t Strongest = 0;
    for (int32_t i = Outer; i <= Inner; ++i) Strongest = std::max(Strongest, std::abs(Gradient(i)));
    if (Strongest == 0) continue;
    int32_t i = Outer;
    while (2 * std::abs(Gradient(i)) < Strongest) ++i;
    // On to the top of that step.
    const int32_t Sign = Gradient(i) > 0 ? 1 : -1;
    while (i < Inner && Sign * Gradient(i + 1) > Sign * Gradient(i)) ++i;
    const int32_t g = Sign * Gradient(i);
    const double At = i + 1 + PeakOffset(Sign * Gradient(i - 1), g, Sign * Gradient(i + 1)) - Reach;
    (Sign > 0 ? Rises : Falls).push_back(TEdgePoint{double(s), Centre + Inward * At, g});
  }

  // The page is lighter or darker than the table all along the side.
  const auto Total = [](const std::vector<TEdgePoint>& P) {
    int64_t T = 0;
    for (const TEdgePoint& E : P) T += E.Strength;
    return T;
  };
  std::vector<TEdgePoint> Points = Total(Rises) >= Total(Falls) ? std::move(Rises) : std::move(Falls);
  const size_t Needed = size_t(std::max(6, (Sections + 1) / 2));
  if (Points.size() < Needed) return false;
  // Sections that only see the grain of the table or paper: far weaker than the edge elsewhere,
  // or below a step of 12 grey levels (3 rows of 2 pixels each side).
  std::vector<double> Strengths;
  for (const TEdgePoint& E : Points) Strengths.push_back(E.Strength);
  const double Floor = std::max(6.0 * 12.0, 0.25 * Median(Strengths));
  std::erase_if(Points, [&](const TEdgePoint& E) { return E.Strength < Floor; });
  if (Points.size() < Needed) return false;

  TFit F = RobustFit(Points);
  Points = Near(Points, F, 3.0);
  if (Points.size() < Needed) return false;
  F = LeastSquares(Points);
  Points = Near(Points, F, 1.5);
  if (Points.size() < Needed) return false;
  F = LeastSquares(Points);
  // The edge must stay in the band where it was looked for.
  for (double s : {double(First), double(Last)})
    if (!(std::abs(F.At(s) - CoarseAt(s)) <= HalfBand)) return false;

  TEdgeLine L;
  if (std::abs(F.M) < 1e-9) {
    L.Orient = Steep ? lVert : lHorz;
    L.b = F.Q;
  } else if (Steep) {  // x = M y + Q
    L.Orient = lObl;
    L.a = 1.0 / F.M;
    L.b = -F.Q / F.M;
  } else {
    L.Orient = lObl;
    L.a = F.M;
    L.b = F.Q;
  }
  Line = L;
  return true;
}

TEdgeLine ScaledEdgeLine(const TEdgeLine& L, int32_t Factor) {
  TEdgeLine Scaled;
  Scaled.Assign(L);
  Scaled.b = L.b * Factor;
  return Scaled;
}

bool RefinePageOutline(const TDIB& Image, std::vector<TPoint>& Outline, std::vector<TEdgeLine> Sides,
                       int32_t HalfBand) {
  Image.RequireImage();
  const size_t N = Outline.size();
  if (N < 3 || Sides.size() != N) return false;
  std::vector<bool> Refined(N);
  for (size_t i = 0; i < N; ++i)
    Refined[i] = RefinePageEdge(Image, Sides[i], Outline[i], Outline[(i + 1) % N], HalfBand, Sides[i]);
  const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
  for (size_t i = 0; i < N; ++i) {
    const size_t Before = (i + N - 1) % N;
    TPoint P;
    if ((!Refined[Before] && !Refined[i]) || !Crossing(Sides[Before], Sides[i], P)) continue;
    // A page reaching the border of the photograph has its corner there.
    Outline[i] = TPoint{std::clamp(P.X, 0, W - 1), std::clamp(P.Y, 0, H - 1)};
  }
  return std::find(Refined.begin(), Refined.end(), true) != Refined.end();
}

bool RefinePageOutline(const TDIB& Image, std::vector<TPoint>& Outline, int32_t HalfBand) {
  std::vector<TEdgeLine> Sides;
  for (size_t i = 0; i < Outline.size(); ++i) Sides.push_back(EdgeLineThrough(Outline[i], Outline[(i + 1) % Outline.size()]));
  return RefinePageOutline(Image, Outline, std::move(Sides), HalfBand);
}
