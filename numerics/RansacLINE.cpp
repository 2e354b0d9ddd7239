/*
 * Implements general-form lines A x + B y = C and a RANSAC fit over integer points. LineType
 * classifies a line from the zero tests of A and B, and most TABCLine methods branch on it,
 * raising for an undefined line. TRansacLineFitting::Execute picks point pairs and lays a line
 * through each with SetFrom2Points. It flags inliers with SetInliers and scores them with
 * ErrorLine. The points' inlier flags are therefore shared state that every tried line overwrites.
 */
#include "numerics/RansacLINE.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "numerics/PseudoRandom.h"
#include "numerics/line_rounding.h"
#include "numerics/messages.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// What ErrorLine answers when it has nothing to measure.
constexpr double NoError = 8.5e307;
// Points within this distance of a tried line, inclusive, are its inliers.
constexpr double InlierDistance = 0.9;

bool SamePlace(const TLineFittingPoint& P, const TLineFittingPoint& Q) { return P.x == Q.x && P.y == Q.y; }

// The crossings of L with R's sides, the first two in Found; the result counts them all.
int CrossingsInRect(const TABCLine& L, const TRect& R, TPoint Found[2]) {
  int Count = 0;
  auto Take = [&](int32_t X, int32_t Y) {
    if (Count < 2) Found[Count] = Point(X, Y);
    ++Count;
  };
  switch (L.LineType()) {
    case ltHorizontal: {
      // A row outside R crosses nothing.
      const int32_t Row = RoundToInteger((long double)L.C / L.B);
      if (R.Top <= Row && Row <= R.Bottom) {
        Take(R.Left, Row);
        Take(R.Right, Row);
      }
      break;
    }
    case ltVertical: {
      const int32_t Column = RoundToInteger((long double)L.C / L.A);
      if (R.Left <= Column && Column <= R.Right) {
        Take(Column, R.Top);
        Take(Column, R.Bottom);
      }
      break;
    }
    case ltOblique: {
      // An oblique line tries top, bottom, left, then right, and a corner is met from two sides.
      // For x + y = 10 in (0, 0, 10, 10) the hits are (10, 0), (0, 10), (0, 10), (10, 0): Count is
      // 4 and Found keeps the first two.
      for (const int32_t Y : {R.Top, R.Bottom}) {
        const int32_t X = L.GetX(Y);
        if (R.Left <= X && X <= R.Right) Take(X, Y);
      }
      for (const int32_t X : {R.Left, R.Right}) {
        const int32_t Y = L.GetY(X);
        if (R.Top <= Y && Y <= R.Bottom) Take(X, Y);
      }
      break;
    }
    default: throw rtl::Exception(msgIntersectionUndefined);
  }
  return Count;
}

}  // namespace

// ---- TABCLine ----------------------------------------------------------------------------------

bool TABCLine::IsIndeterminated() const {
  return (A == 0 && B == 0 && C == 0) || (std::isnan(A) && std::isnan(B) && std::isnan(C));
}

TLineType TABCLine::LineType() const {
  if (A != 0) return B != 0 ? ltOblique : ltVertical;
  return B != 0 ? ltHorizontal : ltIndeterminated;
}

void TABCLine::GetSlopeAndIntercept(double& m, double& n) const {
  if (B == 0) throw rtl::Exception(msgLineNotOblique);
  m = -A / B;
  n = C / B;
}

double TABCLine::GetHorzOrVertOffset() const {
  switch (LineType()) {
    case ltHorizontal: return C / B;
    case ltVertical: return C / A;
    default: throw rtl::Exception(msgLineNotHorzOrVert);
  }
}

int32_t TABCLine::GetX(int32_t Y) const { return RoundToInteger((C - Y * (long double)B) / A); }

int32_t TABCLine::GetY(int32_t X) const { return RoundToInteger((C - X * (long double)A) / B); }

void TABCLine::SetFrom2Points(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  // Equal X is tested first, so two equal points give the vertical line x = X1. Otherwise A = Y1 -
  // Y2, B = X2 - X1 and C = X2 Y1 - X1 Y2. For example, (0, 1) and (2, 5) give -4 x + 2 y = 2,
  // which is y = 2 x + 1.
  if (X1 == X2) {
    A = 1;
    B = 0;
    C = X1;
  } else if (Y1 == Y2) {
    A = 0;
    B = 1;
    C = Y1;
  } else {
    // 64 bits: the products of two coordinates must not wrap.
    A = double(int64_t(Y1) - Y2);
    B = double(int64_t(X2) - X1);
    C = double(int64_t(X2) * Y1 - int64_t(X1) * Y2);
  }
}

double TABCLine::DistanceHortogonalFromPoint(int32_t X, int32_t Y) const {
  switch (LineType()) {
    case ltOblique: return std::fabs(A * X + B * Y - C) / std::sqrt(A * A + B * B);
    case ltHorizontal: return std::fabs(Y - C / B);
    case ltVertical: return std::fabs(X - C / A);
    default: throw rtl::Exception(msgDistanceHortogonalUndefined);
  }
}

double TABCLine::DistanceManhattanFromPoint(int32_t X, int32_t Y) const {
  switch (LineType()) {
    case ltOblique: {
      // Both gaps are rounded through GetY and GetX and subtracted in 64 bits, so the subtraction
      // cannot wrap. For x + y = 10 and (0, 0), both gaps are 10, against an orthogonal distance
      // of about 7.07.
      const int64_t Vertical = std::abs(int64_t(GetY(X)) - Y);
      const int64_t Horizontal = std::abs(int64_t(GetX(Y)) - X);
      return double(std::min(Vertical, Horizontal));
    }
    case ltHorizontal: return std::fabs(Y - C / B);
    case ltVertical: return std::fabs(X - C / A);
    default: throw rtl::Exception(msgDistanceManhattanUndefined);
  }
}

TPoint TABCLine::NearestHortogonalPoint(const TPoint& P) const {
  if (A == 0 && B == 0) throw rtl::Exception(msgNearestHortogonalUndefined);
  const long double a = A, b = B, c = C;
  // This is the foot of the perpendicular onto A x + B y = C, and it holds for horizontal and
  // vertical lines too. For example, x + y = 10 and (0, 0) give (5, 5).
  const long double Norm = a * a + b * b;
  return Point(RoundToInteger((b * (b * P.X - a * P.Y) + a * c) / Norm),
               RoundToInteger((a * (a * P.Y - b * P.X) + b * c) / Norm));
}

TPoint TABCLine::NearestManhattanPoint(const TPoint& P) const {
  switch (LineType()) {
    case ltHorizontal: return Point(P.X, RoundToInteger((long double)C / B));
    case ltVertical: return Point(RoundToInteger((long double)C / A), P.Y);
    case ltOblique: {
      const TPoint Q = Point(GetX(P.Y), GetY(P.X));
      // Q holds the line's column at P's row and its row at P's column. Only a strictly shorter
      // horizontal gap moves horizontally.
      if (std::abs(int64_t(P.X) - Q.X) < std::abs(int64_t(P.Y) - Q.Y)) return Point(Q.X, P.Y);
      return Point(P.X, Q.Y);
    }
    default: throw rtl::Exception(msgNearestManhattanUndefined);
  }
}

bool TABCLine::IntersectionPointInRect(const TRect& R, TPoint& P1, TPoint& P2) const {
  TPoint Found[2];
  const int Count = CrossingsInRect(*this, R, Found);
  if (Count >= 1) P1 = Found[0];
  if (Count >= 2) P2 = Found[1];
  return Count >= 2;
}

bool TABCLine::IntersectionPointInRect(const TRect& R, TLineFittingPoint& P1, TLineFittingPoint& P2) const {
  TPoint Found[2];
  const int Count = CrossingsInRect(*this, R, Found);
  P1.inlier = P2.inlier = false;
  if (Count >= 1) P1 = TLineFittingPoint{Found[0].X, Found[0].Y, true};
  if (Count >= 2) P2 = TLineFittingPoint{Found[1].X, Found[1].Y, true};
  return Count >= 2;
}

// ---- TLineFitting -------------------------------------------------------------------------------

int32_t TLineFitting::CountInliers() const {
  const auto& P = Points.Raw();
  return int32_t(std::count_if(P.begin(), P.end(), [](const TLineFittingPoint& Q) { return Q.inlier; }));
}

int32_t TLineFitting::SetInliers(const TABCLine& R, double maxDistance) {
  int32_t Count = 0;
  // Every flag is rewritten, so afterwards the flags describe R alone. An undefined R raises from
  // the distance call.
  for (TLineFittingPoint& Q : Points.Raw()) {
    Q.inlier = R.DistanceHortogonalFromPoint(Q) <= maxDistance;
    Count += Q.inlier;
  }
  return Count;
}

double TLineFitting::ErrorLine(const TABCLine& R) const {
  const TLineType Kind = R.LineType();
  if (Kind == ltIndeterminated) return NoError;
  const double Norm = std::sqrt(R.A * R.A + R.B * R.B);
  long double Sum = 0;
  int64_t Count = 0;
  for (const TLineFittingPoint& Q : Points.Raw()) {
    if (!Q.inlier) continue;
    double d;
    if (Kind == ltOblique) d = std::fabs(R.A * Q.x + R.B * Q.y - R.C) / Norm;
    else if (Kind == ltHorizontal) d = Q.y - R.C / R.B;
    else d = Q.x - R.C / R.A;
    Sum += (long double)d * d;
    ++Count;
  }
  if (Count == 0) return NoError;
  return double(std::sqrt(Sum / Count));
}

void TLineFitting::GetFitRThetaLine(TRThetaLine& R) const {
  R.p = 0;
  R.i_theta = R.j_r = R.i_class = -1;
  R.m = -1.0;
  R.n = -1.0;
  // B != 0 also covers horizontal lines, which get m = 0. A BestLine still at 0, 0, 0 takes the
  // vertical branch with n = 0.
  if (BestLine.B != 0) {
    BestLine.GetSlopeAndIntercept(R.m, R.n);
    R.v = 0;
  } else {
    R.v = 1;
    R.n = BestLine.A != 0 ? BestLine.C / BestLine.A : 0;
  }
}

void TLineFitting::Execute() { throw rtl::EAbstractError(); }

// ---- TRansacLineFitting -----------------------------------------------------------------------

void TRansacLineFitting::Execute() {
  auto& P = Points.Raw();
  const int32_t N = Points.Count();
  // Points that all coincide offer no pair to lay a line through: the search for a partner
  // would never end.
  const bool AllCoincide =
      std::all_of(P.begin(), P.end(), [&](const TLineFittingPoint& Q) { return SamePlace(Q, P[0]); });
  if (N < 2 || AllCoincide) throw rtl::Exception(msgRansacInvalidPointCount);
  int32_t L = ITERATIONS_Stop > 0 ? ITERATIONS_Stop : N;

  std::unique_ptr<TPseudoRandomGenerator> Generator;
  // A fresh generator starts from seed 0 on each run, so the pseudo-random method repeats its
  // pairs for the same points. rsm_Random uses the run-time's shared generator instead.
  if (SelectionMethod == rsm_Pseudorandom) Generator = std::make_unique<TPseudoRandomGenerator>();

  int32_t BestInliers = 0;
  BestError = 1.7e308;
  for (int32_t i = 0;;) {
    int32_t m = 0;
    int32_t l = 0;
    switch (SelectionMethod) {
      case rsm_Random:
      case rsm_Pseudorandom: {
        auto Draw = [&] { return Generator ? Generator->GetRandom(N) : rtl::Random(N); };
        m = Draw();
        // l is redrawn until it names a point at another place than P[m]; such a point exists
        // because not all points coincide.
        do l = Draw();
        while (l == m || SamePlace(P[size_t(l)], P[size_t(m)]));
        break;
      }
      case rsm_Every:
        if (N == 2) {
          m = 0;
          l = 1;
          L = 1;
        } else {
          m = i % N;
          // The partner starts half the list ahead and steps on until it finds a point elsewhere.
          // For example, N = 5 and i = 7 give m = 2, with l starting at 4.
          for (int64_t k = 0;; ++k) {
            l = int32_t((int64_t(m) + N / 2 + k) % N);
            if (!SamePlace(P[size_t(l)], P[size_t(m)])) break;
          }
        }
        break;
      default: throw rtl::Exception(msgRansacInvalidSelection);
    }

    TABCLine Line;
    Line.SetFrom2Points(P[size_t(m)], P[size_t(l)]);
    Inliers = SetInliers(Line, InlierDistance);
    const double Err = ErrorLine(Line);
    // A line through two distinct points always has A or B non-zero, so these calls cannot raise.
    // A tie in inlier count goes to the smaller error.
    if (Inliers > BestInliers || (Inliers == BestInliers && Err < BestError)) {
      BestInliers = Inliers;
      BestLine = Line;
      BestError = Err;
    }
    const double Ratio = double(BestInliers) / N;
    ++i;
    // The early stop pairs this iteration's error with the best line's inlier share. For example,
    // 8 of 10 points (0.8 > 0.7) together with an error under 0.1 end the search.
    if ((Err < RMSE_Max && Ratio > INLIERS_RATIO_Stop) || i >= L) break;
  }
  // The last SetInliers flagged the last tried line, so the flags and Inliers are set again from
  // BestLine.
  Inliers = SetInliers(BestLine, InlierDistance);
}
