// Polynomial, affine and quadratic warps of TDIB by inverse mapping.
#include "restoration/warps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/dibunit.h"
#include "restoration/messages.h"

namespace {

// The affine map of a destination pixel to its source position.
struct TAffine {
  double x0, X1, X2, y0, Y1, Y2;
};

// Channels an interpolating resampler combines: the byte of an 8-bit image, the three colours
// of a 24-bit and the four bytes of a 32-bit image; other formats have no values to mix.
int InterpolatedChannels(const TDIB& D) {
  switch (D.PixelFormat()) {
    case pf8bit: return 1;
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: throw EHalvenmoricException(msgInterpolationFormat);
  }
}

uint32_t Channel(int32_t Raw, int c) { return (uint32_t(Raw) >> (8 * c)) & 255u; }

// Trunc(value + 0.5) of a value clamped to 0 .. 255.
uint32_t ChannelByte(double Value) { return uint32_t(std::clamp(Value, 0.0, 255.0) + 0.5); }

// Visits the destination row by row, each row from column 0, and stores what Sample gives.
template <class Fn>
void Resample(TDIB& Dst, Fn&& Sample) {
  // The output size comes from Dst, which Affine and Quadratic create with Src.Duplicate().
  const int32_t W = int32_t(Dst.Width()), H = int32_t(Dst.Height());
  for (int32_t v = 0; v < H; ++v)
    for (int32_t u = 0; u < W; ++u) Dst.SetPixelValue(u, v, Sample(u, v));
}

// The source pixel nearest to (xs, ys), Trunc(xs + 0.5) and Trunc(ys + 0.5), or Background.
int32_t NearestSample(const TDIB& Src, double xs, double ys, int32_t Background) {
  // For example, xs = -0.6 gives tx = -0.1 and reads column 0, while xs = -1.6 gives tx = -1.1 and
  // returns Background.
  const double tx = xs + 0.5, ty = ys + 0.5;
  // Trunc(t) lies in 0 .. W - 1 exactly when -1 < t < W; NaN fails both tests.
  if (!(tx > -1.0 && tx < double(Src.Width()) && ty > -1.0 && ty < double(Src.Height()))) return Background;
  // int32_t truncates toward zero, and the test above keeps both results inside the source.
  return Src.GetPixelValue(int32_t(tx), int32_t(ty));
}

void AffineNearest(const TDIB& Src, TDIB& Dst, const TAffine& A, int32_t Background) {
  Resample(Dst, [&](int32_t u, int32_t v) {
    return NearestSample(Src, A.x0 + A.X1 * u + A.X2 * v, A.y0 + A.Y1 * u + A.Y2 * v, Background);
  });
}

void AffineBilinear(const TDIB& Src, TDIB& Dst, const TAffine& A, int32_t Background) {
  // The channel count is taken before the loop, so an unsupported format throws before any pixel
  // is written.
  const int Channels = InterpolatedChannels(Src);
  const double W = Src.Width(), H = Src.Height();
  Resample(Dst, [&](int32_t u, int32_t v) {
    const double xs = A.x0 + A.X1 * u + A.X2 * v, ys = A.y0 + A.Y1 * u + A.Y2 * v;
    // Trunc(xs) in 0 .. W - 2 and Trunc(ys) in 0 .. H - 2; a one-pixel side has no pair.
    if (!(xs > -1.0 && xs < W - 1 && ys > -1.0 && ys < H - 1)) return Background;
    // For xs in (-1, 0), sx is 0 and fx is negative.
    const int32_t sx = int32_t(xs), sy = int32_t(ys);
    if (sx > W - 2 || sy > H - 2) return Background;
    // For example, xs = 2.25 gives sx = 2 and fx = 0.25.
    const double fx = xs - sx, fy = ys - sy;
    const int32_t p00 = Src.GetPixelValue(sx, sy), p10 = Src.GetPixelValue(sx + 1, sy);
    const int32_t p01 = Src.GetPixelValue(sx, sy + 1), p11 = Src.GetPixelValue(sx + 1, sy + 1);
    uint32_t Result = 0;
    for (int c = 0; c < Channels; ++c) {
      // Top blends row sy and Bottom blends row sy + 1; channels 100 and 200 with fx = 0.25 give
      // 125.
      const double Top = Lerp(Channel(p00, c), Channel(p10, c), fx);
      const double Bottom = Lerp(Channel(p01, c), Channel(p11, c), fx);
      // A position in (-1, 0) has a negative fraction and extrapolates: clamped.
      Result |= ChannelByte(Lerp(Top, Bottom, fy)) << (8 * c);
    }
    // Bytes above the format's channels stay zero, so an 8-bit result has only its low byte set.
    return int32_t(Result);
  });
}

void AffineCubic(const TDIB& Src, TDIB& Dst, const TAffine& A, int32_t Background) {
  const int Channels = InterpolatedChannels(Src);
  const double W = Src.Width(), H = Src.Height();
  Resample(Dst, [&](int32_t u, int32_t v) {
    const double xs = A.x0 + A.X1 * u + A.X2 * v, ys = A.y0 + A.Y1 * u + A.Y2 * v;
    // Trunc(xs) in 1 .. W - 3 and Trunc(ys) in 1 .. H - 3.
    if (!(xs >= 1.0 && xs < W - 2 && ys >= 1.0 && ys < H - 2)) return Background;
    const int32_t sx = int32_t(xs), sy = int32_t(ys);
    const double fx = xs - sx, fy = ys - sy;
    // p[r][k] holds row sy - 1 + r and column sx - 1 + k.
    int32_t p[4][4];
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) p[r][k] = Src.GetPixelValue(sx - 1 + k, sy - 1 + r);
    uint32_t Result = 0;
    // Interpolation is separable: each of the four rows is interpolated along x at fx, and then
    // the four results are interpolated along y at fy.
    for (int c = 0; c < Channels; ++c) {
      double q[4];
      for (int r = 0; r < 4; ++r)
        q[r] = CubicInterpolate(Channel(p[r][0], c), Channel(p[r][1], c), Channel(p[r][2], c), Channel(p[r][3], c), fx);
      Result |= ChannelByte(CubicInterpolate(q[0], q[1], q[2], q[3], fy)) << (8 * c);
    }
    return int32_t(Result);
  });
}

void QuadraticResample(const TDIB& Src, TDIB& Dst, const double* xa, const double* ya, int32_t Background) {
  Resample(Dst, [&](int32_t u, int32_t v) {
    // The coefficients are in Term's order: 1, u, v, u², uv, v². Sampling is always nearest.
    const double xs = xa[0] + xa[1] * u + xa[2] * v + xa[3] * u * u + xa[4] * u * v + xa[5] * v * v;
    const double ys = ya[0] + ya[1] * u + ya[2] * v + ya[3] * u * u + ya[4] * u * v + ya[5] * v * v;
    return NearestSample(Src, xs, ys, Background);
  });
}

// The polynomial term k (0 .. 5) of a destination position.
double Term(int32_t k, double u, double v) {
  switch (k) {
    case 0: return 1.0;
    case 1: return u;
    case 2: return v;
    case 3: return u * u;
    case 4: return u * v;
    // Any k above 4 gives v², so callers keep k within 0 .. 5.
    default: return v * v;
  }
}

// More than six coefficients, fewer than one, or fewer control points than coefficients.
void RequireWarpCounts(int32_t npoints, int32_t ncoeffs) {
  // The checks run in this order, so a call with too many coefficients reports that even when it
  // also has too few points.
  if (ncoeffs > 6) throw EHalvenmoricException(msgTooManyCoefficients);
  if (ncoeffs < 1) throw EHalvenmoricException(msgTooFewCoefficients);
  if (npoints < ncoeffs) throw EHalvenmoricException(msgTooFewControlPoints);
}

}  // namespace

void SetControlPoint(PDoubleArray Points, int32_t n, const TPoint& Point) {
  // FitWarpPolynomials reads four doubles per control point, so an even n fills the first pair of
  // point n / 2 and an odd n fills its second pair.
  if (Points == nullptr || n < 0) throw EHalvenmoricException(msgNoControlPoints);
  Points[2 * size_t(n)] = Point.X;
  Points[2 * size_t(n) + 1] = Point.Y;
}

// t = 0 gives a and t = 1 gives b; a t outside 0 .. 1 extrapolates.
double Lerp(double a, double b, double t) { return a + t * (b - a); }

// The cubic passes through p1 at t = 0 and p2 at t = 1. With p = 0, 0, 10, 10 and t = 0.5, c1 = 10
// and c2 = c3 = 0, giving 5.
double CubicInterpolate(double p0, double p1, double p2, double p3, double t) {
  const double c1 = p2 - p0;
  const double c2 = 2 * p0 - 2 * p1 + p2 - p3;
  const double c3 = -p0 + p1 - p2 + p3;
  return ((c3 * t + c2) * t + c1) * t + p1;
}

void FitWarpPolynomials(const double* Points, int32_t npoints, int32_t ncoeffs, double* xa, double* ya) {
  // The matrices are sized by the counts.
  RequireWarpCounts(npoints, ncoeffs);
  // Each row of A holds the terms of a point's first pair (P[0], P[1]). X and Y hold its second
  // pair, so the fitted coefficients map the first pair onto the second.
  TXiteMatrix A(npoints, ncoeffs), X(npoints, 1), Y(npoints, 1);
  for (int32_t k = 0; k < npoints; ++k) {
    const double* P = Points + 4 * size_t(k);
    for (int32_t t = 0; t < ncoeffs; ++t) A.SetElement(k, t, Term(t, P[0], P[1]));
    X.SetElement(k, 0, P[2]);
    Y.SetElement(k, 0, P[3]);
  }
  // The coefficients are solved through the pseudo-inverse of A, so more points than coefficients
  // yield a fit rather than an exact solution.
  const auto Pinv = A.PseudoInv();
  const auto Cx = Pinv->Mult(X), Cy = Pinv->Mult(Y);
  // Entries past ncoeffs are zeroed, so all six are always defined; for example, ncoeffs = 3
  // leaves the quadratic terms at 0.
  for (int32_t t = 0; t < 6; ++t) {
    xa[t] = t < ncoeffs ? Cx->GetElement(t, 0) : 0.0;
    ya[t] = t < ncoeffs ? Cy->GetElement(t, 0) : 0.0;
  }
}

std::unique_ptr<TDIB> warp_resample(const TDIB& Source, const double* xa, const double* ya, int32_t ncoeffs,
                                    TInterpolation Interpolation, int32_t NewBackground) {
  if (ncoeffs > 6) throw EHalvenmoricException(msgResampleTooManyCoefficients);
  // Up to three coefficients (1, u, v) go through Affine. From four coefficients on, Quadratic is
  // used, which throws unless the interpolation is nearest.
  if (ncoeffs <= 3) return Source.Affine(xa[0], xa[1], xa[2], ya[0], ya[1], ya[2], Interpolation, NewBackground);
  return Source.Quadratic(xa, ya, Interpolation, NewBackground);
}

std::unique_ptr<TDIB> RestorationOps::Warp(const double* Points, int32_t npoints, int32_t ncoeffs,
                                           TInterpolation Interpolation, int32_t NewBackground) const {
  // The counts are checked before Points is checked for null.
  RequireWarpCounts(npoints, ncoeffs);
  if (Points == nullptr) throw EHalvenmoricException(msgNoControlPoints);
  self().RequireImage();
  double xa[6], ya[6];
  FitWarpPolynomials(Points, npoints, ncoeffs, xa, ya);
  return warp_resample(self(), xa, ya, ncoeffs, Interpolation, NewBackground);
}

std::unique_ptr<TDIB> RestorationOps::Affine(double x0, double X1, double X2, double y0, double Y1, double Y2,
                                             TInterpolation Interpolation, int32_t NewBackground) const {
  const TDIB& Src = self();
  Src.RequireImage();
  if (Interpolation != ipNearest && Interpolation != ipBilinear && Interpolation != ipCubic)
    throw EHalvenmoricException(msgInvalidInterpolation);
  // This call runs only for its throw, which rejects an unsupported format before the copy is
  // made.
  if (Interpolation != ipNearest) InterpolatedChannels(Src);
  const TAffine A{x0, X1, X2, y0, Y1, Y2};
  // Every destination pixel is overwritten by Resample; the copy only supplies the size and
  // format.
  auto Dst = Src.Duplicate();
  switch (Interpolation) {
    case ipNearest: AffineNearest(Src, *Dst, A, NewBackground); break;
    case ipBilinear: AffineBilinear(Src, *Dst, A, NewBackground); break;
    case ipCubic: AffineCubic(Src, *Dst, A, NewBackground); break;
  }
  return Dst;
}

std::unique_ptr<TDIB> RestorationOps::Quadratic(const double* xa, const double* ya, TInterpolation Interpolation,
                                                int32_t NewBackground) const {
  const TDIB& Src = self();
  Src.RequireImage();
  if (Interpolation != ipNearest) throw EHalvenmoricException(msgBadInterpolationQuadratic);
  if (xa == nullptr || ya == nullptr) throw EHalvenmoricException(msgNoCoefficients);
  auto Dst = Src.Duplicate();
  QuadraticResample(Src, *Dst, xa, ya, NewBackground);
  return Dst;
}

void RestorationOps::RotateAffine(double Angle, int32_t XC, int32_t YC, int32_t NewBackground) {
  TDIB& D = self();
  const double a = Angle / 180 * std::numbers::pi;
  const double c = std::cos(a), s = std::sin(a);
  // The map is source = C + R(a)·(dest − C) with C = (XC, YC), so C maps to itself. At 90°, c = 0
  // and s = 1, giving x = XC + YC − v and y = YC − XC + u.
  const auto Rotated = D.Affine(XC - c * XC + s * YC, c, -s, YC - s * XC - c * YC, s, c, ipNearest, NewBackground);
  // The rotated image replaces self's contents.
  D.Copy(*Rotated);
}
