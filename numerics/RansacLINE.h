// Lines in the general form A x + B y = C, and robust line fitting over integer points by random
// sample consensus (RANSAC).
#pragma once

#include <cstdint>

#include "image/dib_types.h"
#include "numerics/RThetaLine.h"
#include "rtl/lists.h"

struct TLineFittingPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool inlier = false;  // within the inlier distance of the line last tested or fitted
};

enum TLineType { ltOblique, ltHorizontal, ltVertical, ltIndeterminated };

enum TRansacSelectionMethod : int32_t { rsm_Random, rsm_Every, rsm_Pseudorandom };

// The line of the points (x, y) with A x + B y = C. The methods taking a TLineFittingPoint
// ignore its inlier flag, except IntersectionPointInRect, which flags the outputs it fills.
struct TABCLine {
  double A = 0;
  double B = 0;
  double C = 0;

  bool IsHorizontal() const { return A == 0 && B != 0; }
  bool IsVertical() const { return A != 0 && B == 0; }
  bool IsOblique() const { return A != 0 && B != 0; }
  // A = B = C = 0, or all three not-a-number.
  bool IsIndeterminated() const;
  // From the zero tests of A and B alone.
  TLineType LineType() const;

  // y = m x + n; a line with B = 0 raises "Slope and intercept not calculable as line is not
  // oblique" (a horizontal line gives a zero slope).
  void GetSlopeAndIntercept(double& m, double& n) const;
  // The row of a horizontal line or the column of a vertical one; any other line raises.
  double GetHorzOrVertOffset() const;
  // Round((C - Y B) / A) and Round((C - X A) / B): the caller ensures the divisor is not 0.
  int32_t GetX(int32_t Y) const;
  int32_t GetY(int32_t X) const;
  void Reset() { A = B = C = 0; }

  // Two points with the same X give the vertical line through them, also when they are equal.
  void SetFrom2Points(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void SetFrom2Points(const TPoint& P1, const TPoint& P2) { SetFrom2Points(P1.X, P1.Y, P2.X, P2.Y); }
  void SetFrom2Points(const TLineFittingPoint& P1, const TLineFittingPoint& P2) {
    SetFrom2Points(P1.x, P1.y, P2.x, P2.y);
  }

  // Perpendicular distance; an undefined line raises.
  double DistanceHortogonalFromPoint(int32_t X, int32_t Y) const;
  double DistanceHortogonalFromPoint(const TPoint& P) const { return DistanceHortogonalFromPoint(P.X, P.Y); }
  double DistanceHortogonalFromPoint(const TLineFittingPoint& P) const { return DistanceHortogonalFromPoint(P.x, P.y); }
  // The shorter of the horizontal and vertical distances; an undefined line raises.
  double DistanceManhattanFromPoint(int32_t X, int32_t Y) const;
  double DistanceManhattanFromPoint(const TPoint& P) const { return DistanceManhattanFromPoint(P.X, P.Y); }
  double DistanceManhattanFromPoint(const TLineFittingPoint& P) const { return DistanceManhattanFromPoint(P.x, P.y); }

  // The foot of the perpendicular from P, each coordinate rounded.
  TPoint NearestHortogonalPoint(const TPoint& P) const;
  TPoint NearestHortogonalPoint(const TLineFittingPoint& P) const { return NearestHortogonalPoint(Point(P.x, P.y)); }
  // The point reached from P by the shorter horizontal or vertical move (a tie moves vertically).
  TPoint NearestManhattanPoint(const TPoint& P) const;
  TPoint NearestManhattanPoint(const TLineFittingPoint& P) const { return NearestManhattanPoint(Point(P.x, P.y)); }

  // The two crossings of the line with R's sides (oblique lines try top, bottom, left, right;
  // a corner counts from both its sides). True when two were found; a line that misses R gives
  // False. Outputs not filled keep their coordinates, and in the TLineFittingPoint form their
  // inlier flag is cleared while the filled ones are flagged.
  bool IntersectionPointInRect(const TRect& R, TLineFittingPoint& P1, TLineFittingPoint& P2) const;
  bool IntersectionPointInRect(const TRect& R, TPoint& P1, TPoint& P2) const;
};

// A set of points and the line fitted to them; Execute is left to the fitting method.
class TLineFitting {
public:
  TLineFitting() = default;
  virtual ~TLineFitting() = default;

  void AddPoint(int32_t x, int32_t y) { Points.Add(TLineFittingPoint{x, y, true}); }
  void AddPoint(const TPoint& p) { AddPoint(p.X, p.Y); }
  int32_t CountInliers() const;
  // Flags the points within maxDistance (inclusive) of R and returns how many they are.
  int32_t SetInliers(const TABCLine& R, double maxDistance);
  // Root-mean-square distance of the flagged points from R; 8.5e307 when none is flagged or R
  // is undefined.
  double ErrorLine(const TABCLine& R) const;
  // BestLine as y = m x + n, or as the column x = n of a vertical line (n = 0 when no line was
  // fitted); the indices are -1.
  void GetFitRThetaLine(TRThetaLine& R) const;
  // Raises the run-time's abstract-method error here.
  virtual void Execute();

  rtl::TList<TLineFittingPoint> Points;
  TABCLine BestLine;
  double BestError = 0;
};

class TRansacLineFitting : public TLineFitting {
public:
  TRansacLineFitting() = default;

  // Fits BestLine through pairs of distinct points, keeping the line with most inliers (within
  // 0.9 pixel) and, among equals, the smallest error. Fewer than two points, or points that all
  // coincide, raise "TRansacLineFitting: invalid number of points to fit!" before anything
  // changes. Afterwards the points' flags and Inliers describe BestLine.
  void Execute() override;

  TRansacSelectionMethod SelectionMethod = rsm_Random;
  double RMSE_Max = 0.1;             // early stop: error of the line tried in an iteration
  double INLIERS_RATIO_Stop = 0.7;   // early stop: share of inliers of the best line
  int32_t ITERATIONS_Stop = -1;      // 0 or less: the number of points
  int32_t Inliers = 0;
};
