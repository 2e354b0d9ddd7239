// TXiteMatrix: a small dense matrix of doubles with what the least-squares fit of the warps
// needs, down to a pseudo-inverse built column by column (Greville's scheme).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// An array of doubles handed between the warp routines.
using PDoubleArray = double*;

class TXiteMatrix {
public:
  // A rows x cols matrix; Elements, when given, supplies rows x cols values in row order,
  // otherwise every element is 0.
  TXiteMatrix(int32_t rows, int32_t cols, const double* Elements = nullptr);
  virtual ~TXiteMatrix() = default;
  TXiteMatrix(const TXiteMatrix&) = delete;
  TXiteMatrix& operator=(const TXiteMatrix&) = delete;

  int32_t rows() const { return FRows; }
  int32_t cols() const { return FCols; }

  // Element access outside the matrix raises, it never reads or writes past the elements.
  double GetElement(int32_t i, int32_t j) const;
  void SetElement(int32_t i, int32_t j, double V);

  // Every operation below yields a new matrix and leaves its operands alone.
  std::unique_ptr<TXiteMatrix> transp() const;
  std::unique_ptr<TXiteMatrix> RealMult(double C) const;
  std::unique_ptr<TXiteMatrix> Duplicate() const;
  // Rows i1 .. i2 - 1 and columns j1 .. j2 - 1; equal bounds give an empty dimension.
  std::unique_ptr<TXiteMatrix> SubMatrix(int32_t i1, int32_t i2, int32_t j1, int32_t j2) const;
  std::unique_ptr<TXiteMatrix> Mult(const TXiteMatrix& B) const;
  // 1 - A(i, i) on the diagonal, -A(i, j) elsewhere; any shape.
  std::unique_ptr<TXiteMatrix> IMinus() const;
  // The squared length of a row or column vector.
  double Norm2() const;
  std::unique_ptr<TXiteMatrix> RowConcat(const TXiteMatrix& B) const;
  std::unique_ptr<TXiteMatrix> PseudoInv() const;

private:
  double& At(int32_t i, int32_t j) { return FElems[size_t(i) * size_t(FCols) + size_t(j)]; }
  double At(int32_t i, int32_t j) const { return FElems[size_t(i) * size_t(FCols) + size_t(j)]; }
  void CheckIndex(int32_t i, int32_t j) const;

  int32_t FRows = 0;
  int32_t FCols = 0;
  std::vector<double> FElems;
};
