/*
 * Keeps a dense matrix of complex numbers as a row-major list of owned cells, addressed from 1 as
 * (column x, row y); an empty cell reads as zero and writing zero frees the cell, so only non-zero
 * elements take memory. Every size passes ElementCount before anything is allocated. The
 * arithmetic, elimination, inversion and determinant read and write elements through getvalues and
 * setvalues, and inversion and the determinant work on copies. MatrixItem points at the cell last
 * written and is cleared wherever a cell may be freed or handed to another matrix. Streams hold a
 * 16-byte header, then 16 bytes per element.
 */
#include "numerics/MMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "numerics/messages.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

constexpr uint8_t MatrixSignature[4] = {3, 'M', 'M', 'E'};
constexpr uint16_t MatrixHeader = 0x2552;
constexpr uint16_t MatrixVersion = 0x0101;
// Signature, header word and version word take 8 bytes, then the column and row counts 4 bytes
// each.
constexpr int64_t MatrixHeaderSize = 16;
// Real part then imaginary part, each an 8-byte double.
constexpr int64_t ElementSize = 16;

// The run-time's pointer list holds at most MaxInt div 16 entries (a gigabyte of pointers here).
// A side beyond it is refused too: its element loops would count past the Integer range.
constexpr int64_t MaxListEntries = std::numeric_limits<int32_t>::max() / 16;

// Each side is bounded first, so the product, at most about 1.8e16, cannot overflow int64;
// MaxListEntries itself is 134217727.
bool SizeFits(int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x <= MaxListEntries && y <= MaxListEntries && x * y <= MaxListEntries;
}

// Element count of a size, refusing what no list can hold before anything is allocated.
size_t ElementCount(int64_t x, int64_t y) {
  if (!SizeFits(x, y)) throw rtl::EMathError(msgMatrixInvalidSize);
  return size_t(x * y);
}

// Little-endian: bytes 0x52, 0x25 give MatrixHeader 0x2552.
uint16_t Word(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

// Host byte order, the same layout SaveToStream writes the sizes with; memcpy avoids an unaligned
// read.
int32_t Int32(const uint8_t* P) {
  int32_t V;
  std::memcpy(&V, P, 4);
  return V;
}

// Reads until Count bytes are in or the stream has no more; returns how many came.
int64_t ReadFully(rtl::TStream& S, void* Buffer, int64_t Count) {
  // Loops because one Read may deliver fewer bytes than asked; a zero or negative return ends it.
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t N = S.Read(static_cast<uint8_t*>(Buffer) + Done, Count - Done);
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

}  // namespace

// x is the column count, y the row count; ElementCount throws before the list is built, and every
// cell starts empty, so the matrix starts as zeros.
TMatrix::TMatrix(int32_t x, int32_t y) : Acol(x), Arow(y), AItems(ElementCount(x, y)) {}

// Row-major: with 3 columns, (2, 3) lands at 2 * 3 + 1 = 7. Returns -1 for any position outside 1
// .. Acol by 1 .. Arow.
int64_t TMatrix::IndexOf(int32_t x, int32_t y) const {
  if (x < 1 || x > Acol || y < 1 || y > Arow) return -1;
  return int64_t(y - 1) * Acol + (x - 1);
}

void TMatrix::RequirePosition(int32_t x, int32_t y) const {
  // Reports the 0-based index the position would have, even when it lies outside the list.
  if (IndexOf(x, y) < 0) rtl::RaiseListIndexError((int64_t(y) - 1) * Acol + (int64_t(x) - 1));
}

void TMatrix::getvalues(int32_t x, int32_t y, Tcomplex& Result) const {
  const int64_t Index = IndexOf(x, y);
  // Outside the matrix Result is left as the caller set it.
  if (Index < 0) return;
  const Tcomplex* Cell = AItems[size_t(Index)].get();
  Result = Cell ? *Cell : ComplexZero();
}

Tcomplex TMatrix::getvalues(int32_t x, int32_t y) const {
  // Starts at zero, so an outside position yields zero.
  Tcomplex Result = ComplexZero();
  getvalues(x, y, Result);
  return Result;
}

void TMatrix::setvalues(int32_t x, int32_t y, Tcomplex value) {
  const int64_t Index = IndexOf(x, y);
  // Writes outside the matrix are dropped silently.
  if (Index < 0) return;
  std::unique_ptr<Tcomplex>& Cell = AItems[size_t(Index)];
  if (ComplexIsZero(value)) {
    // Freeing the cell keeps zeros out of memory; MatrixItem is cleared because it may point at
    // the freed cell.
    Cell.reset();
    MatrixItem = nullptr;
    return;
  }
  // With FCheckPrecision set, a real part below 1e-20 in magnitude becomes 0 before it is stored.
  if (FCheckPrecision && std::fabs(value.r) < 1e-20) value.r = 0;
  if (!Cell) Cell = std::make_unique<Tcomplex>();
  *Cell = value;
  // MatrixItem is left at the cell just written.
  MatrixItem = Cell.get();
}

template <class F>
void TMatrix::ForEachElement(F Fn) {
  // Visits row by row, columns inner: the storage order that FillMatrixFromArray, FillMatrix and
  // LoadFromStream rely on.
  for (int32_t y = 1; y <= Arow; ++y)
    for (int32_t x = 1; x <= Acol; ++x) Fn(x, y);
}

void TMatrix::Swap(TMatrix& Other) noexcept {
  std::swap(Acol, Other.Acol);
  std::swap(Arow, Other.Arow);
  AItems.swap(Other.AItems);
  // Cleared on both sides, since the cells each pointed into now belong to the other matrix.
  MatrixItem = nullptr;
  Other.MatrixItem = nullptr;
}

std::unique_ptr<TMatrix> TMatrix::MulMatrix(const TMatrix& m) const {
  // Needs this column count to equal m's row count; 3 columns by 2 rows times 4 columns by 3 rows
  // gives 4 columns by 2 rows, element (j, i) being the sum over k of this (k, i) times m (j, k).
  if (Acol != m.Arow) throw rtl::EMathError(msgMatrixMulSizes);
  auto R = std::make_unique<TMatrix>(m.Acol, Arow);
  for (int32_t i = 1; i <= Arow; ++i)
    for (int32_t j = 1; j <= m.Acol; ++j) {
      Tcomplex Sum = ComplexZero();
      for (int32_t k = 1; k <= Acol; ++k) Sum = ComplexAdd(Sum, ComplexMul(getvalues(k, i), m.getvalues(j, k)));
      R->setvalues(j, i, Sum);
    }
  return R;
}

// ---- Rows and columns ------------------------------------------------------------------------

void TMatrix::AddRow() { InsertRow(Arow); }

void TMatrix::InsertRow(int32_t x) {
  // x is the number of rows kept above the new one: 0 inserts at the top and Arow appends, so
  // AddRow passes Arow; a larger x does nothing, a negative one raises.
  if (x > Arow) return;
  if (x < 0) rtl::RaiseListIndexError(int64_t(x) * Acol);
  // Checks that one more row still fits before anything is inserted.
  ElementCount(Acol, int64_t(Arow) + 1);
  // Empty cells, so the new row reads as zeros.
  std::vector<std::unique_ptr<Tcomplex>> Blank(static_cast<size_t>(Acol));
  AItems.insert(AItems.begin() + int64_t(x) * Acol, std::make_move_iterator(Blank.begin()),
                std::make_move_iterator(Blank.end()));
  ++Arow;
}

void TMatrix::DeleteRow(int32_t x) {
  // x is 1-based here, unlike InsertRow; out of range does nothing.
  if (x < 1 || x > Arow) return;
  const auto First = AItems.begin() + int64_t(x - 1) * Acol;
  AItems.erase(First, First + Acol);
  // The erased cells are freed, so MatrixItem may point at one of them.
  MatrixItem = nullptr;
  --Arow;
}

void TMatrix::AddCOl() { InsertCol(Acol); }

void TMatrix::InsertCol(int32_t x) {
  // x is the 0-based position of the new column among Acol + 1; unlike InsertRow an out-of-range x
  // raises.
  if (x < 0 || x > Acol) rtl::RaiseListIndexError(x);
  // Rebuilds the list: in each row the slot at c == x stays empty and the others take the old
  // cells in order, so with 2 columns and x = 1 a row a, b becomes a, 0, b. Cells are moved, not
  // freed, so MatrixItem stays valid.
  std::vector<std::unique_ptr<Tcomplex>> Items(ElementCount(int64_t(Acol) + 1, Arow));
  size_t To = 0, From = 0;
  for (int32_t y = 0; y < Arow; ++y)
    for (int32_t c = 0; c <= Acol; ++c)
      if (c == x)
        ++To;
      else
        Items[To++] = std::move(AItems[From++]);
  AItems.swap(Items);
  ++Acol;
}

void TMatrix::DeleteCol(int32_t x) {
  if (x < 1 || x > Acol) rtl::RaiseListIndexError(int64_t(x) - 1);
  // From advances over every old cell; those of column x stay behind in the old list and are freed
  // when it is destroyed on return, hence MatrixItem is cleared.
  std::vector<std::unique_ptr<Tcomplex>> Items(size_t(Acol - 1) * size_t(Arow));
  size_t To = 0, From = 0;
  for (int32_t y = 0; y < Arow; ++y)
    for (int32_t c = 1; c <= Acol; ++c, ++From)
      if (c != x) Items[To++] = std::move(AItems[From]);
  AItems.swap(Items);
  MatrixItem = nullptr;
  --Acol;
}

void TMatrix::Exchange(int32_t x, int32_t y, int32_t x2, int32_t y2) {
  RequirePosition(x, y);
  RequirePosition(x2, y2);
  // Swaps the cell pointers, not their values; both positions are checked first so the indices are
  // valid.
  std::swap(AItems[size_t(IndexOf(x, y))], AItems[size_t(IndexOf(x2, y2))]);
}

void TMatrix::ExchangeCols(int32_t x1, int32_t x2) {
  if (x1 < 1 || x1 > Acol) rtl::RaiseListIndexError(int64_t(x1) - 1);
  if (x2 < 1 || x2 > Acol) rtl::RaiseListIndexError(int64_t(x2) - 1);
  // Swaps cell by cell down the two columns; the bounds checks above raise with a 0-based column
  // index.
  for (int32_t y = 1; y <= Arow; ++y) std::swap(AItems[size_t(IndexOf(x1, y))], AItems[size_t(IndexOf(x2, y))]);
}

void TMatrix::ExchangeRows(int32_t y1, int32_t y2) {
  if (y1 < 1 || y1 > Arow) rtl::RaiseListIndexError((int64_t(y1) - 1) * Acol);
  if (y2 < 1 || y2 > Arow) rtl::RaiseListIndexError((int64_t(y2) - 1) * Acol);
  // The bounds checks come first so equal but invalid rows still raise; an empty row has nothing
  // to swap.
  if (y1 == y2 || Acol == 0) return;
  std::swap_ranges(AItems.begin() + IndexOf(1, y1), AItems.begin() + IndexOf(1, y1) + Acol,
                   AItems.begin() + IndexOf(1, y2));
}

void TMatrix::Transposition() {
  // A vector's list already is in the transposed order.
  if (Acol != 1 && Arow != 1) {
    // Old element (x, y) at y * Acol + x goes to x * Arow + y: with 2 columns and 3 rows, (0, 1)
    // moves from index 2 to index 1.
    std::vector<std::unique_ptr<Tcomplex>> Items(AItems.size());
    for (int32_t y = 0; y < Arow; ++y)
      for (int32_t x = 0; x < Acol; ++x)
        Items[size_t(x) * size_t(Arow) + size_t(y)] = std::move(AItems[size_t(y) * size_t(Acol) + size_t(x)]);
    AItems.swap(Items);
  }
  // The sizes swap in both cases.
  std::swap(Acol, Arow);
}

// ---- Elimination -----------------------------------------------------------------------------

bool TMatrix::Eliminate(bool StopWithoutPivot) {
  // More rows than columns is refused by setting ErrorLog to 12 and returning true with the matrix
  // untouched, so true alone does not mean the elimination ran.
  if (Acol < Arow) {
    ErrorLog = 12;
    return true;
  }
  // ReverseCount counts exchanges and ReverseBit gives their parity, the sign of the determinant.
  ReverseCount = 0;
  ReverseBit = false;
  // The last row has no rows below it to clear.
  for (int32_t i = 1; i <= Arow - 1; ++i) {
    if (ComplexIsZero(getvalues(i, i))) {
      // A zero diagonal: the first row below with a non-zero in column i is swapped up.
      int32_t c = i + 1;
      while (c <= Arow && ComplexIsZero(getvalues(i, c))) ++c;
      if (c <= Arow) {
        ExchangeRows(i, c);
      } else {
        if (StopWithoutPivot) return false;
        // No such row: either give up, or swap in column i + 1, which exists because i < Arow <=
        // Acol. The new diagonal is not rechecked, so a zero there makes ComplexDiv raise
        // EDivByZero.
        ExchangeCols(i, i + 1);
      }
      ++ReverseCount;
      ReverseBit = !ReverseBit;
    }
    const Tcomplex Pivot = getvalues(i, i);
    for (int32_t c = i + 1; c <= Arow; ++c) {
      // f = -a(i, c) / pivot zeroes column i of row c: pivot 2 and entry 4 give f = -2, and 4 + 2
      // * (-2) = 0. Columns left of i are already zero, so d starts at i.
      const Tcomplex f = ComplexDiv(ComplexNeg(getvalues(i, c)), Pivot);
      for (int32_t d = i; d <= Acol; ++d) setvalues(d, c, ComplexAdd(ComplexMul(getvalues(d, i), f), getvalues(d, c)));
    }
  }
  return true;
}

// Allows column exchanges and discards the result flag.
void TMatrix::LowTriangulation() { Eliminate(false); }

void TMatrix::HighTriangulation() {
  // From the bottom row up, clears the diagonal's column in every row above by adding a multiple
  // of row r; a zero diagonal makes ComplexDiv raise EDivByZero.
  for (int32_t r = Arow; r >= 2; --r)
    for (int32_t n = r - 1; n >= 1; --n) {
      const Tcomplex f = ComplexDiv(ComplexNeg(getvalues(r, n)), getvalues(r, r));
      for (int32_t d = Acol; d >= 1; --d) setvalues(d, n, ComplexAdd(ComplexMul(getvalues(d, r), f), getvalues(d, n)));
    }
}

void TMatrix::InvertMatrix() {
  if (Acol != Arow) throw rtl::EMathError(msgMatrixNotSquare);
  const int32_t n = Arow;
  // Worked on a copy so that a singular matrix is left as it was.
  TMatrix W(0, 0);
  W.CopyFromMatrix(*this);
  W.FCheckPrecision = FCheckPrecision;
  // Appends n columns and puts the identity in them, giving the augmented matrix [A | I].
  for (int32_t a = 1; a <= n; ++a) W.AddCOl();
  for (int32_t a = 1; a <= n; ++a) W.setvalues(n + a, a, MakeComplex(1, 0));
  for (int32_t i = 1; i <= n; ++i) {
    Tcomplex Pivot = W.getvalues(i, i);
    int32_t PivotRow = i;
    // Picks the pivot row by the largest real part in magnitude: real parts 1 and -3 in column i
    // select the -3 row.
    for (int32_t e = i + 1; e <= n; ++e) {
      const Tcomplex Candidate = W.getvalues(i, e);
      if (std::fabs(Candidate.r) > std::fabs(Pivot.r)) {
        Pivot = Candidate;
        PivotRow = e;
      }
    }
    // The search looks at real parts only; an imaginary element below still makes a pivot.
    for (int32_t e = i + 1; e <= n && ComplexIsZero(Pivot); ++e)
      if (!ComplexIsZero(W.getvalues(i, e))) {
        Pivot = W.getvalues(i, e);
        PivotRow = e;
      }
    // No non-zero element remains in column i from row i down, so the matrix is singular; raising
    // here leaves this matrix untouched.
    if (ComplexIsZero(Pivot)) throw rtl::EMathError(msgMatrixSingular);
    if (PivotRow != i)
      for (int32_t d = i; d <= 2 * n; ++d) W.Exchange(d, i, d, PivotRow);
    // Divides row i right of the diagonal by the pivot; the diagonal is not set to 1 nor the
    // entries below it cleared, because later steps read only the strict upper triangle of the
    // left half and the right half.
    for (int32_t d = i + 1; d <= 2 * n; ++d) W.setvalues(d, i, ComplexDiv(W.getvalues(d, i), Pivot));
    for (int32_t e = i + 1; e <= n; ++e)
      for (int32_t g = i + 1; g <= 2 * n; ++g)
        W.setvalues(g, e, ComplexSub(W.getvalues(g, e), ComplexMul(W.getvalues(i, e), W.getvalues(g, i))));
  }
  // Back substitution on each right-hand column, from row n - 1 up, using the already reduced rows
  // below.
  for (int32_t c = n + 1; c <= 2 * n; ++c)
    for (int32_t k = n - 1; k >= 1; --k)
      for (int32_t j = k + 1; j <= n; ++j)
        W.setvalues(c, k, ComplexSub(W.getvalues(c, k), ComplexMul(W.getvalues(c, j), W.getvalues(j, k))));
  std::unique_ptr<TMatrix> Inverse;
  // Copies the right half out and swaps it into this matrix; with n = 0 TakeMatrixPart returns
  // early, Inverse stays empty and this matrix is unchanged.
  W.TakeMatrixPart(n + 1, 1, 2 * n, n, Inverse);
  if (Inverse) Swap(*Inverse);
}

Tcomplex TMatrix::Determinant() const {
  if (Acol != Arow) throw rtl::EMathError(msgMatrixNotSquare);
  TMatrix C(0, 0);
  C.CopyFromMatrix(*this);
  // A column without a non-zero pivot makes the matrix singular.
  if (!C.Eliminate(true)) return ComplexZero();
  Tcomplex Product = MakeComplex(1, 0);
  // Product of the diagonal after elimination, negated after an odd number of row exchanges: [[0,
  // 1], [1, 0]] needs one swap, its diagonal gives 1, and the result is -1.
  for (int32_t k = 1; k <= C.Acol; ++k) Product = ComplexMul(Product, C.getvalues(k, k));
  return C.ReverseBit ? ComplexNeg(Product) : Product;
}

Tcomplex TMatrix::FootStep() const {
  if (Acol != Arow) throw rtl::EMathError(msgMatrixNotSquare);
  Tcomplex Sum = ComplexZero();
  // Sums the diagonal of a square matrix.
  for (int32_t k = 1; k <= Acol; ++k) Sum = ComplexAdd(Sum, getvalues(k, k));
  return Sum;
}

// ---- Filling ---------------------------------------------------------------------------------

void TMatrix::FillMatrixWithValue(Tcomplex z) {
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, z); });
}

void TMatrix::FillMatrix(int32_t mode) {
  // Fits int32 because every size passed SizeFits.
  const int32_t Count = Acol * Arow;
  int32_t Next = 0;
  switch (mode) {
    case 0: FillMatrixWithValue(ComplexZero()); break;
    // Mode 1 puts 1 where x == y; mode 2 counts up from 1 and mode 3 down from Count in storage
    // order, so a 2 by 2 matrix gets rows 1, 2 and 3, 4 or 4, 3 and 2, 1. Modes outside 0 .. 5 do
    // nothing.
    case 1: ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(x == y ? 1 : 0, 0)); }); break;
    case 2: ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(++Next, 0)); }); break;
    case 3: ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(Count - Next++, 0)); }); break;
    case 4: ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(rtl::Random(Count), 0)); }); break;
    case 5:
      ForEachElement([&](int32_t x, int32_t y) {
        // Drawn in its own statement so the real part takes the first random number; the
        // evaluation order of function arguments is unspecified.
        const double Re = rtl::Random(Count);
        setvalues(x, y, MakeComplex(Re, rtl::Random(Count)));
      });
      break;
    default: break;
  }
}

void TMatrix::FillMatrixFromArray(std::span<const Tcomplex> A) {
  // The array must hold exactly one value per element, taken in row-major order.
  if (A.size() != AItems.size()) throw rtl::ERangeError(msgMatrixArrayShort);
  size_t k = 0;
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, A[k++]); });
}

void TMatrix::FillMatrixFromArrayE(std::span<const double> A) {
  // As FillMatrixFromArray, each double becoming a real part.
  if (A.size() != AItems.size()) throw rtl::ERangeError(msgMatrixArrayShort);
  size_t k = 0;
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(A[k++], 0)); });
}

// ---- Size and copies -------------------------------------------------------------------------

void TMatrix::RecreateMatrix(int32_t x, int32_t y) {
  const size_t Count = ElementCount(x, y);
  // Shrinking drops cells from the front of the list and growing adds empty cells at its end, so
  // elements do not keep their positions: 3 by 3 to 2 by 2 keeps the last 4 cells.
  if (Count < AItems.size()) {
    AItems.erase(AItems.begin(), AItems.begin() + int64_t(AItems.size() - Count));
    MatrixItem = nullptr;
  } else {
    AItems.resize(Count);
  }
  Acol = x;
  Arow = y;
}

void TMatrix::CopyFromMatrix(const TMatrix& z) {
  // Copying onto itself does nothing.
  if (&z == this) return;
  RecreateMatrix(z.Acol, z.Arow);
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, z.getvalues(x, y)); });
}

void TMatrix::CopyRealFromMatrix(const TMatrix& z) {
  RecreateMatrix(z.Acol, z.Arow);
  // Real parts come from z, imaginary parts from this matrix's cells after resizing; with equal
  // sizes each element keeps its own imaginary part.
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(z.getvalues(x, y).r, getvalues(x, y).i)); });
}

void TMatrix::CopyImagineFromMatrix(const TMatrix& z) {
  RecreateMatrix(z.Acol, z.Arow);
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, MakeComplex(getvalues(x, y).r, z.getvalues(x, y).i)); });
}

void TMatrix::FlipVertical() {
  // Swaps each row of the top half with its mirror; the middle of an odd count stays, so 5 rows
  // swap 1 with 5 and 2 with 4.
  for (int32_t y = 1; y <= Arow / 2; ++y) ExchangeRows(y, Arow - y + 1);
}

void TMatrix::FlipHorizontal() {
  for (int32_t y = 0; y < Arow; ++y) {
    const auto First = AItems.begin() + int64_t(y) * Acol;
    // Reverses the cell pointers of each row in place.
    std::reverse(First, First + Acol);
  }
}

void TMatrix::TakeMatrixPart(int32_t x, int32_t y, int32_t x1, int32_t y1, std::unique_ptr<TMatrix>& A) const {
  // Only the far corner and the start against the upper bounds are checked; a start below 1 reads
  // zeros from outside, and A is left as it was when a check fails.
  if (x > Acol || x1 > Acol || y > Arow || y1 > Arow) return;
  // A block no matrix can hold is refused before A is touched.
  const int64_t w = int64_t(x1) - x + 1, h = int64_t(y1) - y + 1;
  ElementCount(w, h);
  // A is created when empty, resized when its size differs, otherwise reused; columns 2 .. 3 of
  // rows 1 .. 2 give a 2 by 2 block.
  if (!A)
    A = std::make_unique<TMatrix>(int32_t(w), int32_t(h));
  else if (A->Acol != w || A->Arow != h)
    A->RecreateMatrix(int32_t(w), int32_t(h));
  for (int64_t b = y; b <= y1; ++b)
    for (int64_t c = x; c <= x1; ++c)
      A->setvalues(int32_t(c - x + 1), int32_t(b - y + 1), getvalues(int32_t(c), int32_t(b)));
}

void TMatrix::PlaceMatrixPart(const TMatrix& A, int32_t x, int32_t y) {
  for (int32_t i = 1; i <= A.Arow; ++i)
    for (int32_t j = 1; j <= A.Acol; ++j) {
      // A's (j, i) lands at (x + j - 1, y + i - 1), computed in int64 so far offsets cannot
      // overflow; parts outside this matrix are dropped.
      const int64_t tx = int64_t(x) + j - 1, ty = int64_t(y) + i - 1;
      if (tx >= 1 && tx <= Acol && ty >= 1 && ty <= Arow) setvalues(int32_t(tx), int32_t(ty), A.getvalues(j, i));
    }
}

// ---- Element-wise arithmetic -----------------------------------------------------------------

void TMatrix::AddMatrix(const TMatrix& m) {
  // Both sizes must match exactly.
  if (m.Acol != Acol || m.Arow != Arow) throw rtl::EMathError(msgMatrixNotSameSize);
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, ComplexAdd(getvalues(x, y), m.getvalues(x, y))); });
}

void TMatrix::SubMatrix(const TMatrix& m) {
  if (m.Acol != Acol || m.Arow != Arow) throw rtl::EMathError(msgMatrixNotSameSize);
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, ComplexSub(getvalues(x, y), m.getvalues(x, y))); });
}

void TMatrix::MulMatrixPerComplex(Tcomplex z) {
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, ComplexMul(getvalues(x, y), z)); });
}

void TMatrix::DivMatrixPerComplex(Tcomplex z) {
  // Checked up front so a zero divisor raises this message before any element changes.
  if (ComplexIsZero(z)) throw rtl::EDivByZero(msgComplexDivideByZero);
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, ComplexDiv(getvalues(x, y), z)); });
}

void TMatrix::InvertSign() {
  ForEachElement([&](int32_t x, int32_t y) { setvalues(x, y, ComplexNeg(getvalues(x, y))); });
}

double TMatrix::Norma() const {
  // Square root of the sum of element moduli, not of their squares: the 2 by 2 identity gives
  // sqrt(2).
  double Sum = 0;
  for (int32_t y = 1; y <= Arow; ++y)
    for (int32_t x = 1; x <= Acol; ++x) Sum += ComplexAbs(getvalues(x, y));
  return std::sqrt(Sum);
}

Tcomplex TMatrix::MaxModuleNonDiagonalItem(int32_t& x, int32_t& y) const {
  // The modulus of (1, 1) is the bar to beat: only a strictly larger off-diagonal element is
  // taken, the first in row-major order among equals. If none beats it, zero is returned and x, y
  // are untouched, as with (1, 1) = 5 and every other element at most 3.
  double Reference = ComplexAbs(getvalues(1, 1));
  Tcomplex Result = ComplexZero();
  for (int32_t r = 1; r <= Arow; ++r)
    for (int32_t c = 1; c <= Acol; ++c) {
      if (c == r) continue;
      const Tcomplex V = getvalues(c, r);
      if (ComplexAbs(V) > Reference) {
        x = c;
        y = r;
        Result = V;
        Reference = ComplexAbs(V);
      }
    }
  return Result;
}

void TMatrix::RotateMatrix(double Angle, int32_t mx, int32_t my) {
  // Rotates columns mx and my in every row, then rows mx and my in every column; the second pass
  // reads the first pass's results. Positions outside read zero and writes there are dropped.
  const Tcomplex c = MakeComplex(std::cos(Angle), 0), s = MakeComplex(std::sin(Angle), 0);
  auto Rotate = [&](int32_t px, int32_t py, int32_t qx, int32_t qy) {
    const Tcomplex p = getvalues(px, py), q = getvalues(qx, qy);
    setvalues(px, py, ComplexSub(ComplexMul(p, c), ComplexMul(q, s)));
    setvalues(qx, qy, ComplexAdd(ComplexMul(p, s), ComplexMul(q, c)));
  };
  for (int32_t i = 1; i <= Arow; ++i) Rotate(mx, i, my, i);
  for (int32_t j = 1; j <= Acol; ++j) Rotate(j, mx, j, my);
}

void TMatrix::FillGridWithMatrix(platform::TStringGrid& Grid, int32_t x, int32_t y) const {
  // The grid is sized to the offset plus the matrix, checked in int64 so both counts fit int32.
  const int64_t Cols = int64_t(x) + Acol, Rows = int64_t(y) + Arow;
  if (Cols > std::numeric_limits<int32_t>::max() || Rows > std::numeric_limits<int32_t>::max())
    throw rtl::ERangeError();
  Grid.SetColCount(int32_t(Cols));
  Grid.SetRowCount(int32_t(Rows));
  for (int32_t i = 1; i <= Arow; ++i)
    for (int32_t j = 1; j <= Acol; ++j) Grid.SetCells(x + j - 1, y + i - 1, ComplexToStr(getvalues(j, i)));
}

// ---- Streams and files -----------------------------------------------------------------------

void TMatrix::SaveToStream(rtl::TStream& AStream) const {
  // Builds the whole image in memory and writes it at once: a 2 by 3 matrix takes 16 + 6 * 16 =
  // 112 bytes.
  std::vector<uint8_t> Data(size_t(MatrixHeaderSize) + AItems.size() * size_t(ElementSize));
  uint8_t* P = Data.data();
  std::memcpy(P, MatrixSignature, 4);
  P[4] = uint8_t(MatrixHeader & 0xFF);
  P[5] = uint8_t(MatrixHeader >> 8);
  P[6] = uint8_t(MatrixVersion & 0xFF);
  P[7] = uint8_t(MatrixVersion >> 8);
  // Sizes in host byte order, as Int32 reads them back.
  std::memcpy(P + 8, &Acol, 4);
  std::memcpy(P + 12, &Arow, 4);
  P += MatrixHeaderSize;
  for (int32_t y = 1; y <= Arow; ++y)
    for (int32_t x = 1; x <= Acol; ++x, P += ElementSize) {
      const Tcomplex V = getvalues(x, y);
      std::memcpy(P, &V.r, 8);
      std::memcpy(P + 8, &V.i, 8);
    }
  AStream.WriteBuffer(Data.data(), int64_t(Data.size()));
}

void TMatrix::LoadFromStream(rtl::TStream& AStream) {
  uint8_t H[MatrixHeaderSize] = {};
  const int64_t Got = ReadFully(AStream, H, MatrixHeaderSize);
  // Each check needs only the bytes up to its own field, so a short stream that still holds a
  // wrong signature reports the signature.
  auto Need = [&](int64_t Bytes) {
    if (Got < Bytes) throw rtl::Exception(msgMatrixStreamShort);
  };
  Need(4);
  if (std::memcmp(H, MatrixSignature, 4) != 0) throw rtl::Exception(msgMatrixWrongSignature);
  Need(6);
  if (Word(H + 4) != MatrixHeader) throw rtl::Exception(msgMatrixWrongHeader);
  Need(8);
  if (Word(H + 6) != MatrixVersion) throw rtl::Exception(msgMatrixWrongVersion);
  Need(MatrixHeaderSize);
  const int32_t Cols = Int32(H + 8), Rows = Int32(H + 12);
  if (!SizeFits(Cols, Rows)) throw rtl::Exception(msgMatrixInvalidSize);
  // Nothing is allocated for elements the stream cannot hold.
  const int64_t Count = int64_t(Cols) * Rows;
  if (Count > (AStream.Size() - AStream.Position()) / ElementSize) throw rtl::Exception(msgMatrixStreamShort);
  std::vector<double> Values(size_t(Count) * 2);
  // Every element is read before the matrix changes, so a failed load leaves it as it was.
  if (ReadFully(AStream, Values.data(), Count * ElementSize) != Count * ElementSize)
    throw rtl::Exception(msgMatrixStreamShort);
  RecreateMatrix(Cols, Rows);
  FillMatrixWithValue(ComplexZero());
  size_t k = 0;
  ForEachElement([&](int32_t x, int32_t y) {
    // Doubles are taken two at a time: real part, then imaginary part.
    setvalues(x, y, MakeComplex(Values[k], Values[k + 1]));
    k += 2;
  });
}

void TMatrix::SaveToFile(const std::string& Name) const {
  rtl::TFileStream F(Name, rtl::fmCreate);
  SaveToStream(F);
}

void TMatrix::LoadFromFile(const std::string& Name) {
  rtl::TFileStream F(Name, rtl::fmOpenRead);
  LoadFromStream(F);
}
