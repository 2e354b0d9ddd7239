// Edge-line geometry: crossings, angles and the candidate lists.
#include "restoration/edge_lines.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "image/dibunit.h"

bool RoundToInt32(double Value, int32_t& Result) {
  // The negated test also rejects NaN. Example: -2147483648.4 passes and 2147483647.5 does not.
  if (!(Value > -2147483648.5 && Value < 2147483647.5)) return false;
  const double r = std::nearbyint(Value);
  // nearbyint follows the current rounding mode, and upward rounding would carry 2147483647.2 to
  // 2147483648, which this test refuses. On failure Result is left unchanged.
  if (r < -2147483648.0 || r > 2147483647.0) return false;
  Result = int32_t(r);
  return true;
}

void TEdgeLine::Assign(const TEdgeLine& Source) {
  a = Source.a;
  b = Source.b;
  Count = Source.Count;
  Orient = Source.Orient;
}

bool TEdgeLine::IntersectWith(const TEdgeLine& Line, TPoint& P) const {
  const TEdgeLine& S = *this;
  const TEdgeLine& L = Line;
  // Two oblique lines of slope 0 pass both tests and fail later in the division by zero.
  if (S.Orient == L.Orient && (S.Orient == lHorz || S.Orient == lVert)) return false;
  if (L.a == S.a && S.a != 0.0) return false;
  // A division by zero or an overflow shows as a value that is not finite or does not fit.
  int32_t x = 0, y = 0;
  bool Ok;
  if (S.Orient == lVert) {
    // For a horizontal L this relies on its a being 0, as in a new line, so y becomes L.b.
    Ok = RoundToInt32(S.b, x) && RoundToInt32(x * L.a + L.b, y);
  } else if (L.Orient == lVert) {
    Ok = RoundToInt32(L.b, x) && RoundToInt32(x * S.a + S.b, y);
  } else if (S.Orient == lHorz) {
    Ok = RoundToInt32(S.b, y) && RoundToInt32((y - L.b) / L.a, x);
  } else if (L.Orient == lHorz) {
    Ok = RoundToInt32(L.b, y) && RoundToInt32((y - S.b) / S.a, x);
  } else {
    // Example: y = 2x + 1 and y = -x + 7 meet at x = 6 / 3 = 2, y = 5.
    Ok = RoundToInt32((L.b - S.b) / (S.a - L.a), x) && RoundToInt32(x * S.a + S.b, y);
  }
  if (!Ok) return false;
  P = TPoint{x, y};
  return true;
}

bool TEdgeLine::IntersectTop(const TDIB& /*Image*/, TPoint& P) const {
  // A default line is horizontal with b = 0, which is row 0; Image is not read.
  TEdgeLine Row;
  return IntersectWith(Row, P);
}

bool TEdgeLine::IntersectBottom(const TDIB& Image, TPoint& P) const {
  TEdgeLine Row;
  Row.b = double(Image.Height()) - 1.0;
  return IntersectWith(Row, P);
}

int32_t EdgeLineAngle(const TEdgeLine& L1, const TEdgeLine& L2) {
  double Angle;
  if (L1.Orient == L2.Orient && (L1.Orient == lVert || L1.Orient == lHorz)) {
    Angle = 0.0;
  } else if ((L1.Orient == lVert && L2.Orient == lHorz) || (L1.Orient == lHorz && L2.Orient == lVert)) {
    Angle = 1.5707963267948966;
  } else if (L1.Orient == lVert) {
    // Example: slope 1 gives 45 degrees, and slope 0 gives the arctangent of infinity, 90 degrees.
    Angle = std::atan(1.0 / L2.a);
  } else if (L2.Orient == lVert) {
    Angle = std::atan(1.0 / L1.a);
  } else {
    // Perpendicular oblique lines divide by zero: the infinite tangent is the right angle.
    const double Den = L1.a * L2.a + 1.0;
    Angle = Den == 0.0 ? std::copysign(1.5707963267948966, L1.a - L2.a) : std::atan((L1.a - L2.a) / Den);
  }
  int32_t Degrees = 0;
  // When the conversion fails, as for a NaN angle, 0 degrees is returned.
  RoundToInt32(Angle * 57.29577951308232, Degrees);
  return Degrees;
}

void ClearEdgeLineList(TEdgeLineList& List) { List.clear(); }

void AddEdgeLine(TEdgeLineList& List, TLineOrient Orient, int32_t Count, double a, double b) {
  auto L = std::make_unique<TEdgeLine>();
  L->Orient = Orient;
  L->Count = Count;
  L->a = a;
  L->b = b;
  List.push_back(std::move(L));
}

void KeepStrongestEdgeLines(TEdgeLineList& List, int32_t N) {
  // The empty check ends the loop for a negative N, which empties the list. Each round rescans
  // every line.
  while (int64_t(List.size()) > int64_t(N) && !List.empty()) {
    size_t Weakest = 0;
    for (size_t i = 1; i < List.size(); ++i)
      if (List[i]->Count < List[Weakest]->Count) Weakest = i;
    List.erase(List.begin() + std::ptrdiff_t(Weakest));
  }
}

TEdgeLine HoughCellLine(int32_t Theta, int32_t Rho) {
  TEdgeLine L;
  // From x cos Theta + y sin Theta = Rho: at 0 degrees x = Rho, and at 90 degrees y = Rho.
  // Example: 45 degrees and Rho 10 give a = -1 and b = 14.14.
  L.b = Rho;
  if (Theta == 0) {
    L.Orient = lVert;
  } else if (Theta == 90) {
    L.Orient = lHorz;
  } else {
    const double t = Theta * std::numbers::pi / 180.0;
    L.Orient = lObl;
    L.a = -std::cos(t) / std::sin(t);
    L.b = Rho / std::sin(t);
  }
  return L;
}

bool EdgeLineColumnAt(const TEdgeLine& L, double Y, int32_t& X) {
  if (L.Orient == lVert) return RoundToInt32(L.b, X);
  // A horizontal line divides by its a of 0, and RoundToInt32 rejects the infinite or NaN result.
  return RoundToInt32((Y - L.b) / L.a, X);
}

bool EdgeLineRowAt(const TEdgeLine& L, double X, int32_t& Y) {
  if (L.Orient == lHorz) return RoundToInt32(L.b, Y);
  return RoundToInt32(X * L.a + L.b, Y);
}
