/*
 * Builds, converts and measures straight lines kept as y = m x + n, or as the column x = n when v
 * is 1. Every constructor starts from Wipe, so any field it does not set keeps Wipe's defaults (v
 * = -2, m = n = -1). The two-point constructors share LayThrough. The two-line Intersect and
 * Distance share CrossLines, which gives either a rounded crossing or, for lines that do not
 * cross, a distance. The TRect crossing reuses CrossLines against sides built with GetFrom2Points,
 * while the corner-point form samples GetY and GetX at the rectangle's edges.
 */
#include "numerics/RThetaLine.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "numerics/line_rounding.h"
#include "rtl/checked.h"
#include "rtl/sysutils.h"

namespace {

// -0.0 becomes +0.0: stored slopes and intercepts never carry the sign of a zero.
double PositiveZero(long double x) { return x == 0 ? 0.0 : double(x); }

// Self's line through (X1, Y1) and (X2, Y2); the fields not set here stay as the caller left them.
void LayThrough(TRThetaLine& L, long double X1, long double Y1, long double X2, long double Y2) {
  // The numerators solve y = m x + n at both points. For (0, 1) and (2, 5): dx = -2, m = -4 / -2 =
  // 2 and n = (0 x 5 - 2 x 1) / -2 = 1, giving y = 2 x + 1. Equal X gives x = X1 and leaves m as
  // the caller set it.
  const long double dx = X1 - X2;
  if (dx == 0) {
    L.v = 1;
    L.n = PositiveZero(X1);
  } else {
    L.v = 0;
    L.m = PositiveZero((Y1 - Y2) / dx);
    L.n = PositiveZero((X1 * Y2 - X2 * Y1) / dx);
  }
}

// The crossing of two lines in P, or, with Crossed False, the distance of two lines that do
// not cross (parallel ones, or pairs that are not both defined).
double CrossLines(const TRThetaLine& S, const TRThetaLine& R, TPoint& P, bool& Crossed) {
  P = Point(-1, -1);
  Crossed = false;
  if (S.v == 0 && R.v == 0) {
    // Equal slopes are parallel also for two lines y = -x - 1, which would give 0 / 0 below.
    const bool Parallel = (S.i_theta != -1 && S.i_theta == R.i_theta) || S.m == R.m;
    if (Parallel) {
      // Two lines with r indices measure their gap in index steps, so j_r 7 and 3 give 4.
      // Otherwise the intercept gap is scaled by 1 / sqrt(m^2 + 1) into a perpendicular distance.
      if (S.j_r != -1 && R.j_r != -1) return std::fabs(double(int64_t(S.j_r) - R.j_r));
      return std::fabs(S.n - R.n) / std::sqrt(S.m * S.m + 1);
    }
    const long double x = ((long double)R.n - S.n) / ((long double)S.m - R.m);
    P = Point(RoundToInteger(x), RoundToInteger(S.m * x + S.n));
  } else if (S.v == 1 && R.v == 0) {
    P = Point(RoundToInteger(S.n), RoundToInteger((long double)R.m * S.n + R.n));
  } else if (S.v == 0 && R.v == 1) {
    P = Point(RoundToInteger(R.n), RoundToInteger((long double)S.m * R.n + S.n));
  } else {
    // Two verticals, or any pair that includes a wiped line, land here: P stays (-1, -1) and the
    // gap between the two n values is returned.
    return std::fabs(S.n - R.n);
  }
  Crossed = true;
  return 0;
}

// Delphi-style "%3.5f" with a point for the separator; -0 shows as 0 and a number that has no
// decimal form as "?".
std::string FormatNumber(double x) {
  if (!std::isfinite(x)) return "?";
  char Buf[400];
  // snprintf uses the locale's decimal point, which may be a comma, hence the replacement below. A
  // tiny negative such as -0.000001 prints as "-0.00000" and then loses its minus.
  std::snprintf(Buf, sizeof Buf, "%3.5f", x);
  std::string S = Buf;
  for (char& c : S)
    if (c == ',') c = '.';
  if (S.size() > 1 && S[0] == '-' && S.find_first_not_of("0.", 1) == std::string::npos) S.erase(0, 1);
  return S;
}

}  // namespace

void TRThetaLine::Wipe() { *this = TRThetaLine{}; }

void TRThetaLine::GetFrom2PointsD(const TPointD& P1, const TPointD& P2) {
  Wipe();
  LayThrough(*this, P1.X, P1.Y, P2.X, P2.Y);
}

void TRThetaLine::GetFrom2Points(const TPoint& P1, const TPoint& P2) {
  Wipe();
  p = -1;
  m = 0;
  n = 0;
  LayThrough(*this, P1.X, P1.Y, P2.X, P2.Y);
}

void TRThetaLine::GetFromPointAndSkew(const TPoint& P, double Skew) {
  Wipe();
  // Only exactly +-90 counts as vertical, and that line keeps Wipe's m = -1. For other angles,
  // Skew 45 at (2, 3) gives m about 1 and n about 1.
  if (std::fabs(Skew) == 90) {
    v = 1;
    n = P.X;
    return;
  }
  m = std::tan(Skew * std::numbers::pi / 180);
  n = P.Y - P.X * m;
  v = 0;
}

void TRThetaLine::GetFromABC(double A, double B, double C) {
  Wipe();
  if (A != 0) {
    v = 0;
    m = -B / A;
    n = -C / A;
  } else if (B != 0) {
    v = 1;
    n = -C / B;
  }
}

void TRThetaLine::GetABC(double& A, double& B, double& C) const {
  if (v == 1) {
    A = 0;
    B = 1;
    C = -n;
  } else if (v == 0) {
    A = 1;
    B = -m;
    C = -n;
  } else {
    A = B = C = 0;
  }
}

void TRThetaLine::GetParToPoint(const TRThetaLine& R, const TPoint& P) {
  Wipe();
  if (R.v == 1) {
    v = 1;
    m = 0;
    n = P.X;
  } else {
    m = R.m;
    n = P.Y - P.X * R.m;
    v = 0;
  }
}

void TRThetaLine::GetPerpToPointD(const TRThetaLine& R, double X1, double Y1) {
  Wipe();
  // A vertical R gets the horizontal line through Y1. Otherwise m = -1 / R.m and n = Y1 + X1 /
  // R.m; for example, R.m = 2 through (4, 1) gives m = -0.5 and n = 3. A slope so small that -1 /
  // R.m would exceed 8.5e307 in size, zero included, gets the vertical line through X1.
  if (R.v == 1) {
    m = 0;
    n = Y1;
    v = 0;
  } else if (std::fabs(R.m) > 1 / 8.5e307) {
    m = -1 / R.m;
    n = Y1 + X1 / R.m;
    v = 0;
  } else {
    v = 1;
    m = 0;
    n = X1;
  }
}

void TRThetaLine::GetPerpToPoint(const TRThetaLine& R, int32_t X1, int32_t Y1) { GetPerpToPointD(R, X1, Y1); }

int32_t TRThetaLine::GetY(int32_t X) const {
  if (v == 1) return 99999;
  return RoundToInteger(X * (long double)m + n);
}

int32_t TRThetaLine::GetX(int32_t Y) const {
  if (v == 1) return RoundToInteger(n);
  if (m == 0) return 99999;
  return RoundToInteger((Y - (long double)n) / m);
}

double TRThetaLine::Intersect(const TRThetaLine& R, TPoint& P) const {
  bool Crossed;
  return CrossLines(*this, R, P, Crossed);
}

void TRThetaLine::Intersect(const TRect& R, TPoint& P1, TPoint& P2) const {
  const TPoint Corners[5] = {Point(R.Left, R.Top), Point(R.Right, R.Top), Point(R.Right, R.Bottom),
                             Point(R.Left, R.Bottom), Point(R.Left, R.Top)};
  P1 = P2 = Point(-1000, -1000);
  bool First = true;
  for (int Side = 0; Side < 4; ++Side) {
    TRThetaLine Edge;
    Edge.GetFrom2Points(Corners[Side], Corners[Side + 1]);
    TPoint P;
    bool Crossed;
    // Crossings are rounded before the inclusive containment test, and each later one overwrites
    // P2. A line through a corner can therefore report the same point twice.
    CrossLines(*this, Edge, P, Crossed);
    if (!Crossed || !PointInRectIncl(R, P)) continue;
    (First ? P1 : P2) = P;
    First = false;
  }
}

void TRThetaLine::Intersect(const TPoint& TL, const TPoint& BR, TPoint& P1, TPoint& P2) const {
  // The column left of the rectangle marks a missing crossing; the lowest Integer has none.
  P1 = P2 = Point(chk::sub(TL.X, 1), -1);
  int Kept = 0;
  auto Keep = [&](int32_t X, int32_t Y) {
    if (Kept == 0) P1 = Point(X, Y);
    else if (Kept == 1) P2 = Point(X, Y);
    ++Kept;
  };
  auto InY = [&](int32_t Y) { return TL.Y <= Y && Y <= BR.Y; };
  auto InX = [&](int32_t X) { return TL.X <= X && X <= BR.X; };
  // Crossings are tried at the left edge, the top and bottom (via GetX) and the right edge (via
  // GetY). Each is kept only within the rectangle's inclusive span.
  if (v == 0) {
    const int32_t YLeft = GetY(TL.X);
    const int32_t YRight = GetY(BR.X);
    if (InY(YLeft)) Keep(TL.X, YLeft);
    if (m == 0) {
      const int32_t Row = RoundToInteger(n);
      if (InY(Row)) Keep(TL.X, Row);
      if (InY(YRight)) Keep(BR.X, YRight);
      if (InY(Row)) Keep(BR.X, Row);
    } else {
      const int32_t XTop = GetX(TL.Y);
      const int32_t XBottom = GetX(BR.Y);
      if (InX(XTop)) Keep(XTop, TL.Y);
      if (InY(YRight)) Keep(BR.X, YRight);
      if (InX(XBottom)) Keep(XBottom, BR.Y);
    }
  } else {
    const int32_t Column = RoundToInteger(n);
    if (InX(Column)) {
      Keep(Column, TL.Y);
      Keep(Column, BR.Y);
    }
  }
}

double TRThetaLine::Distance(const TRThetaLine& R) const {
  TPoint P;
  return Intersect(R, P);
}

double TRThetaLine::Distance(const TPoint& P) const { return Distance(TPointD{double(P.X), double(P.Y)}); }

double TRThetaLine::Distance(int32_t X, int32_t Y) const { return Distance(TPointD{double(X), double(Y)}); }

double TRThetaLine::Distance(const TPointD& P) const {
  if (v == 1) return std::fabs(P.X - n);
  return std::fabs(P.Y - m * P.X - n) / std::sqrt(m * m + 1);
}

double TRThetaLine::GetAngWith(const TRThetaLine& R) const {
  // The tangent of the angle is |(R.m - m) / (1 + m R.m)|, and the 0.1 cut-off keeps that division
  // away from zero. For example, slopes 0 and 1 give atan 1 = pi / 4.
  const double c = R.m * m + 1;
  if (std::fabs(c) <= 0.1) return std::numbers::pi / 2;
  return std::atan(std::fabs((R.m - m) / c));
}

bool TRThetaLine::IsPerpTo(const TRThetaLine& R, double Th) const {
  // A wiped line is never perpendicular. Two oblique slopes are perpendicular when m R.m = -1, so
  // |m R.m + 1| is compared with Th. Beside a vertical line the other slope must be near 0. Beside
  // a horizontal line the other line's angle must be near 1.57 radians.
  if (v < 0 || R.v < 0) return false;
  // Written as "not above", so a comparison with a NaN counts as True.
  auto Within = [Th](double x) { return !(x > Th); };
  if (v == 1) return Within(std::fabs(R.m));
  if (R.v == 1) return Within(std::fabs(m));
  if (m != 0 && R.m != 0) return Within(std::fabs(m * R.m + 1));
  if (m == 0) return Within(std::fabs(std::fabs(std::atan(R.m)) - 1.57));
  return Within(std::fabs(std::fabs(std::atan(m)) - 1.57));
}

void TRThetaLine::Scift(long double Amount) {
  if (Amount == 0) return;
  if (v != 0 || m == 0) {
    n = double(n + std::fabs(Amount));
    return;
  }
  const long double M = m;
  // dx = Amount |M| / sqrt(1 + M^2), and n then moves by sqrt(1 + M^2) |Amount|, which is |Amount|
  // along the normal. For example, M = 1 and Amount = sqrt 2 give dx = 1, turning y = x into y = x
  // - 2, which lies sqrt 2 away.
  const long double dx = Amount / std::sqrt(1 / (M * M) + 1);
  n = double(n - dx / M - M * dx);
}

std::string TRThetaLine::ToString() const {
  std::string S;
  if (IsWipe()) S = " Wipe Line ";
  else if (v == 1) S = " perp n:" + FormatNumber(n);
  else S = " m:" + FormatNumber(m) + " n:" + FormatNumber(n);
  if (i_theta >= 0) S += " i_theta:" + rtl::IntToStr(i_theta);
  if (j_r >= 0) S += " j_r:" + rtl::IntToStr(j_r);
  if (i_class >= 0) S += " i_class:" + rtl::IntToStr(i_class);
  return S;
}
