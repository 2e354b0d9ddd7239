// A straight line held as y = m x + n, or x = n when vertical, with the indices a line detector
// in (theta, r) space attaches to it.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib_types.h"
#include "numerics/CustomTypes.h"

struct TRThetaLine {
  int32_t p = 0;         // free field
  int32_t i_theta = -1;  // -1: unknown
  int32_t j_r = -1;
  int32_t i_class = -1;
  double m = -1.0;  // slope
  double n = -1.0;  // intercept at x = 0, or the column of a vertical line
  int32_t v = -2;   // 0 oblique (horizontal included), 1 vertical, -2 wiped

  void Wipe();
  bool IsWipe() const { return v == -2; }
  void CopyFrom(const TRThetaLine& Fs) { *this = Fs; }
  void CopyTo(TRThetaLine& Fs) const { Fs = *this; }

  void GetFrom2PointsD(const TPointD& P1, const TPointD& P2);
  // As GetFrom2PointsD, but starting from p = -1 and m = n = 0, so a vertical line keeps m = 0.
  void GetFrom2Points(const TPoint& P1, const TPoint& P2);
  // Skew in degrees; +-90 gives the vertical through P.
  void GetFromPointAndSkew(const TPoint& P, double Skew);
  // The line A y + B x + C = 0; A = B = 0 describes no line and gives the wiped one.
  void GetFromABC(double A, double B, double C);
  // Coefficients in GetFromABC's form; a wiped line gives 0, 0, 0.
  void GetABC(double& A, double& B, double& C) const;
  void GetParToPoint(const TRThetaLine& R, const TPoint& P);
  void GetPerpToPointD(const TRThetaLine& R, double X1, double Y1);
  void GetPerpToPoint(const TRThetaLine& R, int32_t X1, int32_t Y1);

  // 99999 where the line has no such crossing (GetY of a vertical, GetX of a horizontal line).
  int32_t GetY(int32_t X) const;
  int32_t GetX(int32_t Y) const;

  // 0 with the crossing in P; for parallel lines (equal slopes, or the same theta index) their
  // distance, in r steps when both have an r index; P is (-1, -1) when there is no crossing.
  double Intersect(const TRThetaLine& R, TPoint& P) const;
  // The crossings with the sides of R (top, right, bottom, left) that lie in or on R: the first
  // goes to P1, the last to P2; both start as (-1000, -1000). A side parallel to the line
  // gives no crossing.
  void Intersect(const TRect& R, TPoint& P1, TPoint& P2) const;
  // The first two crossings, in the order left, top, right, bottom, with the rectangle of
  // corners TL and BR; a missing one is (TL.X - 1, -1).
  void Intersect(const TPoint& TL, const TPoint& BR, TPoint& P1, TPoint& P2) const;

  double Distance(const TRThetaLine& R) const;
  double Distance(const TPoint& P) const;
  double Distance(int32_t X, int32_t Y) const;
  double Distance(const TPointD& P) const;

  // Radians; nearly perpendicular lines (|R.m m + 1| <= 0.1) give a right angle, pi / 2.
  double GetAngWith(const TRThetaLine& R) const;
  bool IsPerpTo(const TRThetaLine& R, double Th) const;
  // Moves the line |Amount| along its normal: oblique lines towards larger x for a positive
  // Amount, horizontal and vertical lines always towards larger n.
  void Scift(long double Amount);
  std::string ToString() const;
};
