// Polynomial smoothing filter: separable local least-squares fits (Savitzky-Golay smoothing).
#include "tone/poly_filter.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/messages.h"

namespace {

constexpr int32_t MaxWindow = 15;

// Slot d * 16 + n; filled on first use, never replaced. Images on several threads may fill it at
// once: the fill is taken under the lock, so each operator is built once and handed out whole.
std::array<std::unique_ptr<TMatrix>, 256>& OperatorCache() {
  static std::array<std::unique_ptr<TMatrix>, 256> Cache;
  return Cache;
}
std::mutex OperatorFill;

void RequireWindow(int32_t n, int64_t d) {
  if (n < 1 || n > MaxWindow) throw EHalvenmoricException(msgPolyFilterWindow);
  if (d < 1 || d > n) throw EHalvenmoricException(msgPolyFilterDegree);
}

// The coefficients of a fit of degree Exponent to n samples, refused where the cache has no slot.
int32_t DegreesOf(int32_t n, int32_t Exponent) {
  RequireWindow(n, int64_t(Exponent) + 1);
  return Exponent + 1;
}

// One pass along lines of Length pixels: Line(i) gives the Length bytes of line i in order
// (read before any of them is written back).
struct TPolyPass {
  int32_t n, d, a;
  std::vector<double> Op;  // Op[p * n + k]: operator row p + 1, column k + 1

  TPolyPass(int32_t Window, int32_t Exponent) : n(Window), d(Exponent + 1), a(Window / 2 + 1) {
    const TMatrix& P = PolyOperator(n, d);
    Op.resize(size_t(n) * size_t(d));
    for (int32_t p = 0; p < d; ++p)
      for (int32_t k = 0; k < n; ++k) Op[size_t(p) * size_t(n) + size_t(k)] = P.getvalues(k + 1, p + 1).r;
  }

  // Filters Line in place; Samples is scratch. The sums and Horner's rule run in the order and
  // precision of BuildPolyKernel and EvalPolynomial, so the bytes are theirs.
  void Run(uint8_t* Line, int32_t Length, std::vector<double>& Source, std::vector<double>& Coeffs) const {
    Source.assign(Line, Line + Length);
    Coeffs.resize(size_t(d));
    for (int32_t j = 0; j < Length; ++j) {
      for (int32_t p = 0; p < d; ++p) {
        const double* Row = &Op[size_t(p) * size_t(n)];
        double Sum = 0;
        for (int32_t k = 1; k <= n; ++k) Sum = Sum + Row[k - 1] * Source[size_t(std::clamp(j + k - a, 0, Length - 1))];
        Coeffs[size_t(p)] = Sum;
      }
      long double v = Coeffs[size_t(d - 1)];
      for (int32_t p = d - 2; p >= 0; --p) v = static_cast<long double>(a) * v + Coeffs[size_t(p)];
      Line[j] = uint8_t(std::clamp<int64_t>(rtl::Round(v), 0, 255));
    }
  }
};

// (X^T X)^-1 X^T for the powers r^0 .. r^(d - 1) of r = 1 .. n. Inverting X^T X itself loses
// everything beyond small windows (its condition grows past 1e20), so the fit is made in the
// orthogonal polynomials of t = r - a, which need no inversion, and only its result is written
// in powers of r; t^j expands into them with integer weights.
std::unique_ptr<TMatrix> LeastSquaresOperator(int32_t Samples, int32_t Degrees) {
  using Real = long double;
  using TVector = std::vector<Real>;
  const size_t n = size_t(Samples), d = size_t(Degrees);
  const Real a = Real(Samples / 2 + 1);
  TVector t(n);
  for (size_t k = 0; k < n; ++k) t[k] = Real(k + 1) - a;
  // Monic orthogonal polynomials over the samples by their three-term recurrence: values at
  // the samples, coefficients in powers of t, squared norms.
  std::vector<TVector> Value(d, TVector(n, 0)), Coef(d, TVector(d, 0));
  TVector Norm(d, 0);
  std::fill(Value[0].begin(), Value[0].end(), 1);
  Coef[0][0] = 1;
  Norm[0] = Real(n);
  for (size_t q = 0; q + 1 < d; ++q) {
    Real Moment = 0;
    for (size_t k = 0; k < n; ++k) Moment += t[k] * Value[q][k] * Value[q][k];
    const Real Alpha = Moment / Norm[q];
    const Real Beta = q > 0 ? Norm[q] / Norm[q - 1] : 0;
    for (size_t k = 0; k < n; ++k) {
      Value[q + 1][k] = (t[k] - Alpha) * Value[q][k] - (q > 0 ? Beta * Value[q - 1][k] : 0);
      Norm[q + 1] += Value[q + 1][k] * Value[q + 1][k];
    }
    for (size_t j = 0; j <= q; ++j) {
      Coef[q + 1][j + 1] += Coef[q][j];
      Coef[q + 1][j] -= Alpha * Coef[q][j] + (q > 0 ? Beta * Coef[q - 1][j] : 0);
    }
  }
  // The fit to sample k alone, in powers of t, then in powers of r = t + a.
  auto P = std::make_unique<TMatrix>(Samples, Degrees);
  TVector InT(d);
  for (size_t k = 0; k < n; ++k) {
    std::fill(InT.begin(), InT.end(), 0);
    for (size_t q = 0; q < d; ++q)
      for (size_t j = 0; j <= q; ++j) InT[j] += Coef[q][j] * Value[q][k] / Norm[q];
    for (size_t p = 0; p < d; ++p) {
      // t^j holds r^p with the weight C(j, p) (-a)^(j - p).
      Real InR = 0, Weight = 1;
      for (size_t j = p; j < d; ++j) {
        InR += InT[j] * Weight;
        Weight = Weight * -a * Real(j + 1) / Real(j + 1 - p);
      }
      P->setvalues(int32_t(k) + 1, int32_t(p) + 1, MakeComplex(double(InR), 0));
    }
  }
  return P;
}

}  // namespace

const TMatrix& PolyOperator(int32_t n, int32_t d) {
  RequireWindow(n, d);
  const std::lock_guard Lock(OperatorFill);
  std::unique_ptr<TMatrix>& Slot = OperatorCache()[size_t(d * 16 + n)];
  if (!Slot) Slot = LeastSquaresOperator(n, d);
  return *Slot;
}

std::unique_ptr<TMatrix> BuildPolyKernel(TMatrix& Samples, int32_t Exponent) {
  const TMatrix& P = PolyOperator(Samples.ColCount(), DegreesOf(Samples.ColCount(), Exponent));
  Samples.Transposition();
  std::unique_ptr<TMatrix> C = P.MulMatrix(Samples);
  C->FlipVertical();
  C->FlipHorizontal();
  return C;
}

long double EvalPolynomial(const TMatrix& Coeffs, double X) {
  long double v = Coeffs.getvalues(1, 1).r;
  for (int32_t r = 2; r <= Coeffs.RowCount(); ++r) v = static_cast<long double>(X) * v + Coeffs.getvalues(1, r).r;
  return v;
}

void FilterOps::PolyFilter(int32_t W, int32_t H, int32_t Exponent) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  // The operators serve windows of 1 to 15 and degrees below the window; beyond them the cache
  // slot names another pair and the fit has no single answer.
  DegreesOf(W, Exponent);
  DegreesOf(H, Exponent);
  const TPolyPass Rows(W, Exponent), Columns(H, Exponent);
  const int32_t Width = int32_t(D.Width()), Height = int32_t(D.Height());
  // Worked on a copy, so that a failure leaves the image as it was.
  std::vector<uint8_t> Plane(size_t(Width) * size_t(Height));
  for (int32_t y = 0; y < Height; ++y) std::copy_n(D.ScanLine(y), Width, &Plane[size_t(y) * size_t(Width)]);
  std::vector<double> Source, Coeffs;
  for (int32_t y = 0; y < Height; ++y) Rows.Run(&Plane[size_t(y) * size_t(Width)], Width, Source, Coeffs);
  std::vector<uint8_t> Column(static_cast<size_t>(Height));
  for (int32_t x = 0; x < Width; ++x) {
    for (int32_t y = 0; y < Height; ++y) Column[size_t(y)] = Plane[size_t(y) * size_t(Width) + size_t(x)];
    Columns.Run(Column.data(), Height, Source, Coeffs);
    for (int32_t y = 0; y < Height; ++y) Plane[size_t(y) * size_t(Width) + size_t(x)] = Column[size_t(y)];
  }
  for (int32_t y = 0; y < Height; ++y) std::copy_n(&Plane[size_t(y) * size_t(Width)], Width, D.ScanLine(y));
}
