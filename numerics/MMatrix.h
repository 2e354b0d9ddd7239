// TMatrix: a matrix of complex numbers addressed by 1-based column and row, stored sparsely
// (a zero element holds no cell), with elimination, inversion, element-wise arithmetic, block
// copies and a binary stream format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "numerics/MComplex.h"
#include "platform/string_grid.h"
#include "rtl/streams.h"

class TMatrix {
public:
  // create: x columns, y rows, all zero. A negative size, or one beyond MaxInt div 16 elements
  // or sides, raises EMathError before anything is allocated.
  TMatrix(int32_t x, int32_t y);
  ~TMatrix() = default;  // Destroy: the cells go with the list
  TMatrix(const TMatrix&) = delete;
  TMatrix& operator=(const TMatrix&) = delete;

  int32_t ColCount() const { return Acol; }
  int32_t RowCount() const { return Arow; }
  bool CheckPrecision() const { return FCheckPrecision; }
  void SetCheckPrecision(bool Value) { FCheckPrecision = Value; }

  // The element at (x, y); a position outside the matrix leaves Result as it was.
  void getvalues(int32_t x, int32_t y, Tcomplex& Result) const;
  // The same, with zero for a position outside the matrix.
  Tcomplex getvalues(int32_t x, int32_t y) const;
  // Stores the element (zero frees its cell); a position outside the matrix is ignored.
  void setvalues(int32_t x, int32_t y, Tcomplex value);

  // Self x m, a new matrix of m's columns and Self's rows.
  std::unique_ptr<TMatrix> MulMatrix(const TMatrix& m) const;

  // Row and column editing. Positions outside the stated ranges raise the list-index error
  // before anything changes.
  void AddRow();
  void InsertRow(int32_t x);  // after row x, 0: at the top; nothing when x > Arow
  void DeleteRow(int32_t x);  // nothing unless 1 <= x <= Arow
  void AddCOl();
  void InsertCol(int32_t x);  // after column x, 0 <= x <= Acol
  void DeleteCol(int32_t x);  // 1 <= x <= Acol
  void Exchange(int32_t x, int32_t y, int32_t x2, int32_t y2);
  void ExchangeCols(int32_t x1, int32_t x2);
  void ExchangeRows(int32_t y1, int32_t y2);
  void Transposition();

  // Forward elimination to upper-triangular form with row (else column) exchanges counted in
  // ReverseCount and ReverseBit; ErrorLog 12 when there are more rows than columns.
  void LowTriangulation();
  // Elimination above the diagonal, without pivoting.
  void HighTriangulation();
  // Gauss-Jordan with partial pivoting on the real part. A zero pivot raises EMathError
  // "Matrix is singular." and leaves the matrix as it was.
  void InvertMatrix();
  // 0 when a column has no non-zero pivot; a non-square matrix raises EMathError.
  Tcomplex Determinant() const;
  // The trace.
  Tcomplex FootStep() const;

  void FillMatrixWithValue(Tcomplex z);
  // 0 zero, 1 identity, 2 the reals 1, 2, ..., 3 the reals Acol x Arow down to 1, 4 random real
  // parts, 5 random real and imaginary parts; any other mode changes nothing.
  void FillMatrix(int32_t mode);
  // Row by row; an array of another length than Acol x Arow raises ERangeError.
  void FillMatrixFromArray(std::span<const Tcomplex> A);
  void FillMatrixFromArrayE(std::span<const double> A);

  // New size, refused as in create; the list keeps its order (entries leave from the front, nil
  // ones join at the end).
  void RecreateMatrix(int32_t x, int32_t y);
  void CopyFromMatrix(const TMatrix& z);
  void CopyRealFromMatrix(const TMatrix& z);
  void CopyImagineFromMatrix(const TMatrix& z);
  void FlipVertical();
  void FlipHorizontal();

  void AddMatrix(const TMatrix& m);
  void SubMatrix(const TMatrix& m);
  void MulMatrixPerComplex(Tcomplex z);
  void DivMatrixPerComplex(Tcomplex z);
  void InvertSign();
  // The square root of the sum of the moduli.
  double Norma() const;
  // The first off-diagonal element of largest modulus above |element (1, 1)|, with its column
  // and row in x and y; when none exceeds it x and y stay and the result is zero.
  Tcomplex MaxModuleNonDiagonalItem(int32_t& x, int32_t& y) const;
  // Plane rotation of columns mx, my, then of rows mx, my.
  void RotateMatrix(double Angle, int32_t mx, int32_t my);
  // Columns x..x1 and rows y..y1 into A, created when null; nothing when the block leaves the
  // matrix.
  void TakeMatrixPart(int32_t x, int32_t y, int32_t x1, int32_t y1, std::unique_ptr<TMatrix>& A) const;
  // A's element (1, 1) lands at (x, y); what falls outside is skipped.
  void PlaceMatrixPart(const TMatrix& A, int32_t x, int32_t y);
  // Grid of x + Acol columns and y + Arow rows, element (j, i) in cell (x + j - 1, y + i - 1).
  void FillGridWithMatrix(platform::TStringGrid& Grid, int32_t x, int32_t y) const;

  // The stream format: length byte 3, "MME", header word $2552, version word $0101, Acol, Arow,
  // then every element row by row as two doubles. Loading refuses a stream that does not hold
  // the whole matrix and leaves the matrix unchanged.
  void SaveToStream(rtl::TStream& AStream) const;
  void LoadFromStream(rtl::TStream& AStream);
  void SaveToFile(const std::string& Name) const;
  void LoadFromFile(const std::string& Name);

  int32_t Acol = 0;
  int32_t Arow = 0;
  PMatrixItem MatrixItem = nullptr;  // the cell last touched
  std::vector<std::unique_ptr<Tcomplex>> AItems;  // row by row; null for zero
  int32_t ErrorLog = 0;
  int32_t ReverseCount = 0;
  bool ReverseBit = false;

private:
  // List position of (x, y), or -1 outside the matrix.
  int64_t IndexOf(int32_t x, int32_t y) const;
  void RequirePosition(int32_t x, int32_t y) const;
  // Forward elimination; false when a column has no non-zero element on or below the diagonal
  // and StopWithoutPivot is set.
  bool Eliminate(bool StopWithoutPivot);
  void Swap(TMatrix& Other) noexcept;
  template <class F>
  void ForEachElement(F Fn);

  bool FCheckPrecision = false;
};
