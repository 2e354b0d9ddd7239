// The dense matrix of the warp fit.
#include "restoration/xite_matrix.h"

#include <algorithm>
#include <cmath>

#include "image/image_limits.h"
#include "restoration/messages.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"

namespace {

using TMatrixPtr = std::unique_ptr<TXiteMatrix>;

// A threshold on the squared norms that PseudoInv tests, not on lengths.
constexpr double PseudoInvEpsilon = 1e-7;

// Small enough (or not a number) to count as a zero vector.
bool Negligible(double s) { return !(std::fabs(s) >= PseudoInvEpsilon); }

}  // namespace

TXiteMatrix::TXiteMatrix(int32_t rows, int32_t cols, const double* Elements) {
  // The warps fit a few control points: a matrix with more elements than the largest image has
  // pixels serves none of them, and is refused before it is allocated.
  const int64_t Count = chk::mul(int64_t(rows), int64_t(cols));
  if (rows < 0 || cols < 0 || Count > MaxImagePixels()) throw EHalvenmoricException(msgMatrixSize);
  FRows = rows;
  FCols = cols;
  // Elements is read for Count values, so the caller must supply that many.
  if (Elements != nullptr)
    FElems.assign(Elements, Elements + Count);
  else
    FElems.assign(size_t(Count), 0.0);
}

void TXiteMatrix::CheckIndex(int32_t i, int32_t j) const {
  if (i < 0 || i >= FRows || j < 0 || j >= FCols) throw EHalvenmoricException(msgMatrixIndex);
}

double TXiteMatrix::GetElement(int32_t i, int32_t j) const {
  CheckIndex(i, j);
  return At(i, j);
}

void TXiteMatrix::SetElement(int32_t i, int32_t j, double V) {
  CheckIndex(i, j);
  At(i, j) = V;
}

TMatrixPtr TXiteMatrix::transp() const {
  auto T = std::make_unique<TXiteMatrix>(FCols, FRows);
  for (int32_t i = 0; i < FRows; ++i)
    for (int32_t j = 0; j < FCols; ++j) T->At(j, i) = At(i, j);
  return T;
}

TMatrixPtr TXiteMatrix::RealMult(double C) const {
  auto R = std::make_unique<TXiteMatrix>(FRows, FCols);
  // The elements sit row by row in one vector, so scaling needs no index arithmetic.
  for (size_t k = 0; k < FElems.size(); ++k) R->FElems[k] = FElems[k] * C;
  return R;
}

TMatrixPtr TXiteMatrix::Duplicate() const { return std::make_unique<TXiteMatrix>(FRows, FCols, FElems.data()); }

TMatrixPtr TXiteMatrix::SubMatrix(int32_t i1, int32_t i2, int32_t j1, int32_t j2) const {
  // i2 and j2 are exclusive, so i2 == FRows and j2 == FCols are allowed.
  if (i2 < i1 || j2 < j1 || i1 < 0 || j1 < 0 || i2 > FRows || j2 > FCols)
    throw EHalvenmoricException(msgSubMatrixWrongSection);
  auto S = std::make_unique<TXiteMatrix>(i2 - i1, j2 - j1);
  for (int32_t i = i1; i < i2; ++i)
    for (int32_t j = j1; j < j2; ++j) S->At(i - i1, j - j1) = At(i, j);
  return S;
}

TMatrixPtr TXiteMatrix::Mult(const TXiteMatrix& B) const {
  if (FCols != B.FRows) throw EHalvenmoricException(msgMultWrongDimensions);
  auto P = std::make_unique<TXiteMatrix>(FRows, B.FCols);
  for (int32_t i = 0; i < FRows; ++i)
    for (int32_t j = 0; j < B.FCols; ++j) {
      double Sum = 0.0;
      for (int32_t k = 0; k < FCols; ++k) Sum += At(i, k) * B.At(k, j);
      P->At(i, j) = Sum;
    }
  return P;
}

TMatrixPtr TXiteMatrix::IMinus() const {
  auto R = std::make_unique<TXiteMatrix>(FRows, FCols);
  for (int32_t i = 0; i < FRows; ++i)
    for (int32_t j = 0; j < FCols; ++j) R->At(i, j) = i == j ? 1.0 - At(i, j) : -At(i, j);
  return R;
}

double TXiteMatrix::Norm2() const {
  if (FRows != 1 && FCols != 1) throw EHalvenmoricException(msgNorm2NotVector);
  double Sum = 0.0;
  for (double V : FElems) Sum += V * V;
  return Sum;
}

TMatrixPtr TXiteMatrix::RowConcat(const TXiteMatrix& B) const {
  if (FCols != B.FCols) throw EHalvenmoricException(msgRowConcatWrongDimensions);
  auto R = std::make_unique<TXiteMatrix>(chk::add(FRows, B.FRows), FCols);
  // With row-major storage, stacking rows is a plain copy of this matrix's elements followed by
  // B's.
  std::copy(FElems.begin(), FElems.end(), R->FElems.begin());
  std::copy(B.FElems.begin(), B.FElems.end(), R->FElems.begin() + std::ptrdiff_t(FElems.size()));
  return R;
}

TMatrixPtr TXiteMatrix::PseudoInv() const {
  const int32_t m = FRows, n = FCols;
  // No columns: the pseudo-inverse is the empty 0 x m matrix.
  if (n == 0) return std::make_unique<TXiteMatrix>(0, m);
  // For one column a the result is aᵀ / (aᵀa), or aᵀ unscaled when a is negligible; for example, a
  // = (3, 4)ᵀ gives s = 25 and (0.12, 0.16).
  if (n == 1) {
    const double s = Norm2();
    auto T = transp();
    if (Negligible(s)) return T;
    return T->RealMult(1.0 / s);
  }
  // In the Greville step, B is the first n - 1 columns and a is the last; P comes from recursing
  // one column shorter, so an m x n matrix recurses n - 1 times.
  const auto B = SubMatrix(0, m, 0, n - 1);
  const auto a = SubMatrix(0, m, n - 1, n);
  const auto P = B->PseudoInv();
  // c = (I - B P) a, the part of a that B's columns do not reach.
  const auto c = B->Mult(*P)->IMinus()->Mult(*a);
  const double s = c->Norm2();
  TMatrixPtr k;
  // If c is not negligible, a adds a new direction and k = c / cᵀc; otherwise a lies in B's column
  // space and k = Pᵀ P a / (1 + |P a|²).
  if (!Negligible(s)) {
    k = c->RealMult(1.0 / s);
  } else {
    const auto d = P->Mult(*a);
    k = P->transp()->Mult(*P)->Mult(*a)->RealMult(1.0 / (1.0 + d->Norm2()));
  }
  const auto bT = k->transp();
  // The result stacks P (I - a kᵀ) over kᵀ, giving n rows of m columns.
  return P->Mult(*a->Mult(*bT)->IMinus())->RowConcat(*bT);
}
