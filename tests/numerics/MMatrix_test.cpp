/*
 * Checks the complex matrix type, which stores its elements as a flat list of pointers in row
 * order, leaving zero elements unallocated. Tests go through element access, sizing, row and
 * column editing, products, inversion, determinants, triangulation, fills, copies, flips,
 * element-wise arithmetic, block moves, grid output and the binary stream format. The helpers
 * build real matrices from nested row lists, read back real parts in row order, count allocated
 * cells and check the message of an expected exception. Most error tests also confirm that a
 * refused call leaves sizes and values as they were.
 */
#include "numerics/MMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <vector>

#include "image/expect_message.h"
#include "numerics/memory_watch.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"

namespace {

// A matrix of real elements from its rows, top first.
std::unique_ptr<TMatrix> Real(std::initializer_list<std::initializer_list<double>> Rows) {
  // The constructor takes columns first, then rows. It expects at least one row, and every row as
  // long as the first, because FillMatrixFromArrayE needs exactly columns × rows values.
  auto M = std::make_unique<TMatrix>(int32_t(Rows.begin()->size()), int32_t(Rows.size()));
  std::vector<double> Values;
  for (const auto& Row : Rows) Values.insert(Values.end(), Row.begin(), Row.end());
  M->FillMatrixFromArrayE(Values);
  return M;
}

// Real parts row by row.
std::vector<double> Reals(const TMatrix& M) {
  std::vector<double> Result;
  for (int32_t y = 1; y <= M.RowCount(); ++y)
    for (int32_t x = 1; x <= M.ColCount(); ++x) Result.push_back(M.getvalues(x, y).r);
  return Result;
}

int CellsHeld(const TMatrix& M) {
  int N = 0;
  // Only non-zero elements hold a pointer, so this counts the values actually stored.
  for (const auto& Cell : M.AItems) N += Cell != nullptr;
  return N;
}

template <class E, class F>
void ExpectError(F Fn, const std::string& Text) {
  try {
    Fn();
    // Reached only when Fn returns normally; an exception of another type is not caught here and
    // fails the test on its own.
    ADD_FAILURE() << "no exception, expected \"" << Text << "\"";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), Text);
  }
}

}  // namespace

TEST(Matrix, ElementsAreSparseAndAddressedColumnThenRow) {
  TMatrix M(2, 3);
  EXPECT_EQ(M.ColCount(), 2);
  EXPECT_EQ(M.RowCount(), 3);
  EXPECT_EQ(M.AItems.size(), 6u);
  M.setvalues(2, 3, MakeComplex(5, 1));
  // Element (2, 3) of a 2-column matrix sits at flat index (3 − 1) × 2 + (2 − 1) = 5.
  ASSERT_NE(M.AItems[5], nullptr);
  EXPECT_EQ(M.AItems[5]->r, 5);
  EXPECT_EQ(CellsHeld(M), 1);
  Tcomplex Kept = MakeComplex(7, 7);
  M.getvalues(3, 1, Kept);  // outside: the caller's value stays
  EXPECT_EQ(Kept.r, 7);
  M.setvalues(3, 1, MakeComplex(1, 1));  // ignored
  // Writing zero releases the cell instead of storing a zero value, so the held count drops back
  // to 0 while the read still gives zero.
  M.setvalues(2, 3, ComplexZero());
  EXPECT_EQ(CellsHeld(M), 0);
  EXPECT_TRUE(ComplexIsZero(M.getvalues(2, 3)));
}

TEST(Matrix, CheckPrecisionCutsTinyRealParts) {
  TMatrix M(1, 1);
  M.SetCheckPrecision(true);
  M.setvalues(1, 1, MakeComplex(1e-21, 2));
  // With the precision check on, a real part as small as 1e-21 is stored as 0, while the imaginary
  // part 2 is kept.
  EXPECT_EQ(M.getvalues(1, 1).r, 0);
  EXPECT_EQ(M.getvalues(1, 1).i, 2);
}

TEST(Matrix, MultiplicationSizesAndProduct) {
  auto A = Real({{1, 2}, {3, 4}, {5, 6}});  // 2 columns, 3 rows
  auto B = Real({{1, 0, 2, 1}, {0, 1, 1, 3}});  // 4 columns, 2 rows
  auto C = A->MulMatrix(*B);
  EXPECT_EQ(C->ColCount(), 4);
  EXPECT_EQ(C->RowCount(), 3);
  // First row of A, (1, 2), times B's columns: (1, 0) gives 1, (0, 1) gives 2, (2, 1) gives 4 and
  // (1, 3) gives 7.
  EXPECT_EQ(Reals(*C), (std::vector<double>{1, 2, 4, 7, 3, 4, 10, 15, 5, 6, 16, 23}));
  TMatrix Three(3, 1);
  // A 3-column matrix cannot take B's 2 rows, so the product is refused with this message.
  ExpectError<rtl::EMathError>([&] { Three.MulMatrix(*B); },
                               "Operation can't complete because first matrix column count not equal second matrix "
                               "row count.");
}

TEST(Matrix, RowAndColumnEditing) {
  auto M = Real({{1, 2}, {3, 4}});
  M->InsertRow(3);  // beyond the last row: nothing
  EXPECT_EQ(M->RowCount(), 2);
  // InsertRow(k) adds a zero row after row k, with 0 putting it first; a k past the last row does
  // nothing.
  M->InsertRow(0);
  EXPECT_EQ(Reals(*M), (std::vector<double>{0, 0, 1, 2, 3, 4}));
  M->InsertRow(3);
  EXPECT_EQ(M->RowCount(), 4);
  // DeleteRow counts from 1, so this drops the zero row that InsertRow(0) put on top.
  M->DeleteRow(1);
  M->DeleteRow(9);  // nothing
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 2, 3, 4, 0, 0}));
  M->InsertCol(1);
  // InsertCol follows the same rule: a zero column after column 1.
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 0, 2, 3, 0, 4, 0, 0, 0}));
  M->AddCOl();
  // After AddCOl there are four columns; deleting column 2 removes the zero column that InsertCol
  // added.
  M->DeleteCol(2);
  M->AddRow();
  EXPECT_EQ(M->ColCount(), 3);
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0}));
  M->ExchangeCols(1, 2);
  M->ExchangeRows(1, 2);
  M->Exchange(1, 1, 3, 4);
  // Traced: swapping columns 1 and 2 gives (2, 1, 0; 4, 3, 0; …), swapping rows gives (4, 3, 0; 2,
  // 1, 0; …), and Exchange swaps element (1, 1) = 4 with element (3, 4) = 0.
  EXPECT_EQ(Reals(*M), (std::vector<double>{0, 3, 0, 2, 1, 0, 0, 0, 0, 0, 0, 4}));
}

TEST(Matrix, PositionsOutsideRaiseTheListErrorUnchanged) {
  auto M = Real({{1, 2}, {3, 4}});
  const auto Before = Reals(*M);
  // Unlike rows, a column position past the end raises the list error instead of being ignored.
  EXPECT_THROW(M->InsertCol(3), rtl::EListError);
  EXPECT_THROW(M->InsertCol(-1), rtl::EListError);
  EXPECT_THROW(M->DeleteCol(0), rtl::EListError);
  EXPECT_THROW(M->InsertRow(-1), rtl::EListError);
  EXPECT_THROW(M->Exchange(1, 1, 3, 1), rtl::EListError);
  EXPECT_THROW(M->ExchangeCols(1, 3), rtl::EListError);
  EXPECT_THROW(M->ExchangeRows(0, 1), rtl::EListError);
  // INT32_MIN as a coordinate must give the list error as well, not a wrapped-around index.
  EXPECT_THROW(M->Exchange(1, INT32_MIN, 2, 2), rtl::EListError);
  EXPECT_THROW(M->Exchange(1, 1, INT32_MIN, 2), rtl::EListError);
  EXPECT_EQ(Reals(*M), Before);
  EXPECT_EQ(M->ColCount(), 2);
  ExpectError<rtl::EMathError>([] { TMatrix Bad(-1, 2); }, "Invalid matrix size.");
  ExpectError<rtl::EMathError>([&] { M->RecreateMatrix(2, -2); }, "Invalid matrix size.");
}

// Mended: a size of up to MaxInt elements passed, and a list of 16 GiB was made for it. A child
// process asks for such sizes and is ended when it grows by more than 100 MiB.
TEST(Matrix, SizesNoListHoldsAreRefusedBeforeAllocating) {
  // The body runs in a child process that is ended if it grows by more than 100 MiB; it exits with
  // 0 only when the lambda returns true.
  const int Exit = memory_watch::ExitOfChild(100, [] {
    const int32_t Max = std::numeric_limits<int32_t>::max();
    int Refused = 0;
    auto Try = [&](auto Fn) {
      try {
        Fn();
      } catch (const rtl::EMathError& E) {
        // Only the size message counts, so an exception with any other message leaves Refused
        // short of 5.
        Refused += E.Message() == "Invalid matrix size.";
      }
    };
    Try([&] { TMatrix M(Max, 1); });
    Try([&] { TMatrix M(1, Max / 2); });
    Try([&] { TMatrix M(0, Max); });  // no elements, but a row loop no Integer can count
    auto M = Real({{1, 2}, {3, 4}});
    Try([&] { M->RecreateMatrix(Max, 1); });
    // 2^16 columns × 2^15 rows is 2^31 elements, one past the largest int32_t.
    Try([&] { M->RecreateMatrix(1 << 16, 1 << 15); });
    // The matrix that refused to be recreated must keep its 2 × 2 shape and its values.
    return Refused == 5 && M->ColCount() == 2 && M->RowCount() == 2 && Reals(*M) == std::vector<double>{1, 2, 3, 4};
  });
  EXPECT_EQ(Exit, 0) << "3: grew past the limit, 4: not refused";
}

TEST(Matrix, TranspositionOfVectorsAndRectangles) {
  auto V = Real({{1, 2, 3, 4}});
  V->Transposition();
  EXPECT_EQ(V->ColCount(), 1);
  EXPECT_EQ(V->RowCount(), 4);
  // Transposing a single row into a single column leaves the flat row-order list unchanged.
  EXPECT_EQ(Reals(*V), (std::vector<double>{1, 2, 3, 4}));
  auto M = Real({{1, 2}, {3, 4}, {5, 6}});  // 2 columns, 3 rows
  M->Transposition();
  EXPECT_EQ(M->ColCount(), 3);
  EXPECT_EQ(M->RowCount(), 2);
  // Columns (1, 3, 5) and (2, 4, 6) become the rows.
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 3, 5, 2, 4, 6}));
}

TEST(Matrix, InverseWithAndWithoutRowExchange) {
  auto M = Real({{2, 1}, {1, 1}});
  M->InvertMatrix();
  EXPECT_EQ(M->ColCount(), 2);
  // (2, 1; 1, 1) has determinant 1, so its inverse is (1, −1; −1, 2) exactly.
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, -1, -1, 2}));
  auto P = Real({{1, 2}, {3, 4}});  // pivot 3 comes from row 2
  P->InvertMatrix();
  const auto R = Reals(*P);
  // The determinant of (1, 2; 3, 4) is −2, giving (4, −2; −3, 1) / −2.
  const double Expected[] = {-2, 1, 1.5, -0.5};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(R[size_t(k)], Expected[k], 1e-15);
  auto C = std::make_unique<TMatrix>(1, 1);
  C->setvalues(1, 1, MakeComplex(0, 2));
  C->InvertMatrix();
  EXPECT_EQ(C->getvalues(1, 1).r, 0);
  // 1 / 2i = −i / 2, so the real part stays 0 and the imaginary part becomes −0.5.
  EXPECT_EQ(C->getvalues(1, 1).i, -0.5);
  TMatrix Wide(3, 2);
  // A 3-column, 2-row matrix has no inverse and is refused by name.
  ExpectError<rtl::EMathError>([&] { Wide.InvertMatrix(); }, "Matrix Not Square.");
}

TEST(Matrix, InverseTakesAnImaginaryPivotFromALowerRow) {
  // Each pivot column holds a purely imaginary element below a zero: invertible, not singular.
  struct TCase {
    std::vector<Tcomplex> Rows, Inverse;
  };
  // The names stand for 0, 1, i and −i.
  const Tcomplex O{0, 0}, l{1, 0}, I{0, 1}, J{0, -1};
  const TCase Cases[] = {{{O, l, I, O}, {O, J, l, O}},
                         {{l, O, O, O, O, l, O, I, O}, {l, O, O, O, O, J, O, l, O}}};
  for (const TCase& C : Cases) {
    // A 4-element case is 2 × 2, anything else 3 × 3.
    const int32_t n = C.Rows.size() == 4 ? 2 : 3;
    TMatrix M(n, n);
    // Element k of the row-major list goes to column k % n + 1 and row k / n + 1.
    for (int32_t k = 0; k < n * n; ++k) M.setvalues(k % n + 1, k / n + 1, C.Rows[size_t(k)]);
    M.InvertMatrix();
    ASSERT_EQ(M.ColCount(), n);
    for (int32_t k = 0; k < n * n; ++k) {
      EXPECT_EQ(M.getvalues(k % n + 1, k / n + 1).r, C.Inverse[size_t(k)].r) << n << " " << k;
      EXPECT_EQ(M.getvalues(k % n + 1, k / n + 1).i, C.Inverse[size_t(k)].i) << n << " " << k;
    }
  }
}

// Mended: a singular matrix used to come back as a wrong "inverse" without an error.
TEST(Matrix, SingularInverseRaisesAndKeepsTheMatrix) {
  // Both matrices are singular: all zeros, and a second row equal to twice the first. Each vector
  // is allocated here and deleted at the end of its pass.
  for (auto* Rows : {new std::vector<double>{0, 0, 0, 0}, new std::vector<double>{1, 2, 2, 4}}) {
    TMatrix M(2, 2);
    M.FillMatrixFromArrayE(*Rows);
    ExpectError<rtl::EMathError>([&] { M.InvertMatrix(); }, "Matrix is singular.");
    EXPECT_EQ(M.ColCount(), 2);
    // The failed inversion leaves every element as it was filled.
    EXPECT_EQ(Reals(M), *Rows);
    delete Rows;
  }
}

TEST(Matrix, DeterminantAndTrace) {
  EXPECT_EQ(Real({{0, 1}, {1, 0}})->Determinant().r, -1);
  EXPECT_EQ(Real({{2, 0}, {0, 3}})->Determinant().r, 6);
  // Expanding along the first row: 2 × (3 × 4 − 1 × 1) − 1 × (1 × 4 − 1 × 0) = 22 − 4 = 18.
  EXPECT_DOUBLE_EQ(Real({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}})->Determinant().r, 18);
  // FootStep is the diagonal sum, 2 + 3 + 4 = 9.
  EXPECT_EQ(Real({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}})->FootStep().r, 9);
  // A single row is not square, so both FootStep and Determinant are refused.
  ExpectError<rtl::EMathError>([] { Real({{1, 2}})->FootStep(); }, "Matrix Not Square.");
  ExpectError<rtl::EMathError>([] { Real({{1, 2}})->Determinant(); }, "Matrix Not Square.");
}

// Mended: a column without a non-zero pivot used to raise the division error.
TEST(Matrix, DeterminantOfSingularMatricesIsZero) {
  EXPECT_TRUE(ComplexIsZero(Real({{0, 0}, {0, 0}})->Determinant()));
  EXPECT_TRUE(ComplexIsZero(Real({{0, 1, 2}, {0, 3, 4}, {0, 5, 6}})->Determinant()));
  // (1, 2; 2, 4) has dependent rows, so its determinant is exactly zero.
  EXPECT_TRUE(ComplexIsZero(Real({{1, 2}, {2, 4}})->Determinant()));
}

TEST(Matrix, TriangulationsLeaveTheExpectedShapes) {
  auto M = Real({{0, 2, 1}, {1, 1, 1}, {2, 1, 3}});
  M->LowTriangulation();
  // The first pivot is 0, so rows 1 and 2 are swapped once, which both ReverseCount and ReverseBit
  // record.
  EXPECT_EQ(M->ReverseCount, 1);
  EXPECT_TRUE(M->ReverseBit);
  // Traced: after the swap, row 3 minus 2 × row 1 is (0, −1, 1), and adding 0.5 × row 2 leaves (0,
  // 0, 1.5).
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 1, 1, 0, 2, 1, 0, 0, 1.5}));
  M->HighTriangulation();
  // HighTriangulation clears everything above the diagonal and keeps the diagonal 1, 2, 1.5.
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 1.5}));
  auto Tall = Real({{1}, {2}});
  Tall->LowTriangulation();
  // A matrix taller than it is wide is not triangulated; it is reported through ErrorLog instead
  // of an exception.
  EXPECT_EQ(Tall->ErrorLog, 12);
  // The zero in the last diagonal place cannot be used as a divisor.
  EXPECT_THROW(Real({{1, 0}, {0, 0}})->HighTriangulation(), rtl::EDivByZero);
}

TEST(Matrix, FillModes) {
  TMatrix M(2, 2);
  M.FillMatrix(3);
  // Mode 3 counts down from the element count, mode 2 counts up, and mode 1 gives the identity.
  EXPECT_EQ(Reals(M), (std::vector<double>{4, 3, 2, 1}));
  M.FillMatrix(2);
  EXPECT_EQ(Reals(M), (std::vector<double>{1, 2, 3, 4}));
  M.FillMatrix(1);
  EXPECT_EQ(Reals(M), (std::vector<double>{1, 0, 0, 1}));
  M.FillMatrix(-1);
  M.FillMatrix(6);
  // Modes −1 and 6 leave the matrix as it was.
  EXPECT_EQ(Reals(M), (std::vector<double>{1, 0, 0, 1}));
  rtl::SetRandSeed(42);
  // Mode 5 takes two draws of Random(4) for each element in row order, real part first; reseeding
  // with 42 reproduces that sequence for the check.
  M.FillMatrix(5);
  rtl::SetRandSeed(42);
  for (int32_t y = 1; y <= 2; ++y)
    for (int32_t x = 1; x <= 2; ++x) {
      const double Re = rtl::Random(4), Im = rtl::Random(4);
      EXPECT_EQ(M.getvalues(x, y).r, Re);
      EXPECT_EQ(M.getvalues(x, y).i, Im);
    }
  M.FillMatrixWithValue(MakeComplex(1, -1));
  EXPECT_EQ(M.getvalues(2, 2).i, -1);
  M.FillMatrix(0);
  // Mode 0 clears the matrix, which frees every cell.
  EXPECT_EQ(CellsHeld(M), 0);
}

TEST(Matrix, ArrayFillsNeedTheExactLength) {
  TMatrix M(2, 2);
  M.FillMatrixFromArray(std::vector<Tcomplex>{{1, 1}, {2, 0}, {0, 0}, {4, 4}});
  // The zero third value leaves element (1, 2) unallocated, and it reads back as 0.
  EXPECT_EQ(M.getvalues(1, 2).r, 0);
  EXPECT_EQ(M.getvalues(2, 2).i, 4);
  for (size_t Length : {3u, 5u}) {
    // One value too few and one too many are both refused, and the earlier contents stay.
    ExpectError<rtl::ERangeError>([&] { M.FillMatrixFromArrayE(std::vector<double>(Length, 9)); },
                                  "Comes Short elements in array.");
    EXPECT_EQ(M.getvalues(1, 1).r, 1);
  }
}

TEST(Matrix, RecreateKeepsTheListOrderAndCopiesTakeSizes) {
  auto M = Real({{1, 2, 3}, {4, 5, 6}});
  M->RecreateMatrix(2, 2);  // two entries leave from the front
  // Going from 3 × 2 to 2 × 2 keeps the flat list and drops 6 − 4 = 2 entries from its front, so 1
  // and 2 go.
  EXPECT_EQ(Reals(*M), (std::vector<double>{3, 4, 5, 6}));
  M->RecreateMatrix(3, 2);
  // Growing to 3 × 2 appends zero entries at the end of the list.
  EXPECT_EQ(Reals(*M), (std::vector<double>{3, 4, 5, 6, 0, 0}));
  TMatrix Z(1, 2);
  Z.FillMatrixFromArray(std::vector<Tcomplex>{{7, 8}, {9, 10}});
  TMatrix Mixed(2, 1);
  Mixed.FillMatrixFromArray(std::vector<Tcomplex>{{1, 2}, {3, 4}});
  // The copy takes Z's shape of 1 column by 2 rows, so Mixed's list 1+2i, 3+4i now lies down one
  // column. Only the real parts are taken from Z, so the imaginary parts 2 and 4 remain.
  Mixed.CopyRealFromMatrix(Z);
  EXPECT_EQ(Mixed.getvalues(1, 1).r, 7);
  EXPECT_EQ(Mixed.getvalues(1, 1).i, 2);
  EXPECT_EQ(Mixed.getvalues(1, 2).i, 4);
  Mixed.CopyImagineFromMatrix(Z);
  // The real part 9 comes from the earlier real copy; this copy adds the imaginary part 10.
  EXPECT_EQ(Mixed.getvalues(1, 2).r, 9);
  EXPECT_EQ(Mixed.getvalues(1, 2).i, 10);
  TMatrix Copy(5, 5);
  // A full copy takes the source size, here 3 columns, whatever the target held.
  Copy.CopyFromMatrix(*M);
  EXPECT_EQ(Copy.ColCount(), 3);
  EXPECT_EQ(Reals(Copy), Reals(*M));
}

TEST(Matrix, FlipsReverseRowsAndColumns) {
  auto M = Real({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  M->FlipVertical();
  // FlipVertical reverses the order of rows, and FlipHorizontal the order of the values within
  // each row.
  EXPECT_EQ(Reals(*M), (std::vector<double>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  M->FlipHorizontal();
  EXPECT_EQ(Reals(*M), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(Matrix, ElementWiseArithmetic) {
  auto A = Real({{1, 2}, {3, 4}});
  auto B = Real({{1, 1}, {1, 1}});
  A->AddMatrix(*B);
  EXPECT_EQ(Reals(*A), (std::vector<double>{2, 3, 4, 5}));
  A->SubMatrix(*B);
  // After subtracting, A is (1, 2; 3, 4) again; multiplying by i moves each value into the
  // imaginary part.
  A->MulMatrixPerComplex(MakeComplex(0, 1));
  EXPECT_EQ(A->getvalues(2, 2).i, 4);
  A->DivMatrixPerComplex(MakeComplex(0, 2));
  // k·i divided by 2i is k / 2, a real value again.
  EXPECT_EQ(Reals(*A), (std::vector<double>{0.5, 1, 1.5, 2}));
  A->InvertSign();
  EXPECT_EQ(A->getvalues(1, 1).r, -0.5);
  EXPECT_DOUBLE_EQ(A->Norma(), std::sqrt(5.0));
  // A 2 × 3 and a 2 × 4 matrix differ in rows, so addition is refused.
  ExpectError<rtl::EMathError>([] { Real({{1, 2}, {3, 4}, {5, 6}})->AddMatrix(*Real({{1, 2}, {3, 4}, {5, 6}, {7, 8}})); },
                               "Appliyng Matrix Not Same Size");
  ExpectError<rtl::EMathError>([&] { A->SubMatrix(*Real({{1}})); }, "Appliyng Matrix Not Same Size");
  ExpectError<rtl::EDivByZero>([&] { A->DivMatrixPerComplex(ComplexZero()); },
                               "Evaluting Can't Complete Because Deviding By Zero");
  // The refused division by zero leaves A unchanged.
  EXPECT_EQ(A->getvalues(1, 1).r, -0.5);
}

TEST(Matrix, LargestOffDiagonalElement) {
  auto M = Real({{5, 1}, {-7, 2}});
  int32_t x = 0, y = 0;
  // Of the off-diagonal values 1 and −7, −7 has the larger modulus; it is at column 1, row 2.
  EXPECT_EQ(M->MaxModuleNonDiagonalItem(x, y).r, -7);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  auto Diagonal = Real({{9, 1}, {1, 2}});
  x = y = -1;
  EXPECT_TRUE(ComplexIsZero(Diagonal->MaxModuleNonDiagonalItem(x, y)));
  // For this matrix the result is zero and the caller's x and y are not written.
  EXPECT_EQ(x, -1);
}

TEST(Matrix, RotationTurnsColumnsThenRows) {
  auto M = Real({{1, 2}, {3, 4}});
  M->RotateMatrix(M_PI / 2, 1, 2);
  // Columns first: (1, 2; 3, 4) -> (-2, 1; -4, 3); then rows -> (4, -3; -2, 1).
  const auto R = Reals(*M);
  const double Expected[] = {4, -3, -2, 1};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(R[size_t(k)], Expected[k], 1e-15);
}

TEST(Matrix, BlocksTakenAndPlaced) {
  auto M = Real({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  std::unique_ptr<TMatrix> Part;
  // The arguments are the first column and row, then the last column and row; row 4 lies outside,
  // so no part is made.
  M->TakeMatrixPart(2, 2, 3, 4, Part);  // leaves the matrix: nothing
  EXPECT_EQ(Part, nullptr);
  M->TakeMatrixPart(2, 1, 3, 2, Part);
  ASSERT_NE(Part, nullptr);
  EXPECT_EQ(Reals(*Part), (std::vector<double>{2, 3, 5, 6}));
  // Taking a block into an existing part resizes it to the block, here 3 × 1.
  M->TakeMatrixPart(1, 3, 3, 3, Part);  // resized
  EXPECT_EQ(Part->ColCount(), 3);
  EXPECT_EQ(Reals(*Part), (std::vector<double>{7, 8, 9}));
  M->PlaceMatrixPart(*Part, 2, 1);  // the third column falls outside
  // Placing at column 2, row 1 writes 7 and 8 into columns 2 and 3; the third value would be in
  // column 4, which does not exist, so it is dropped.
  EXPECT_EQ(Reals(*M), (std::vector<double>{1, 7, 8, 4, 5, 6, 7, 8, 9}));
  // An offset at the largest int32_t places nothing and leaves element (2, 1) at 7.
  M->PlaceMatrixPart(*Part, std::numeric_limits<int32_t>::max(), 1);
  EXPECT_EQ(M->getvalues(2, 1).r, 7);
  // A block wider than any matrix is refused before the part is touched.
  std::unique_ptr<TMatrix> None;
  ExpectError<rtl::EMathError>([&] { M->TakeMatrixPart(INT32_MIN, 1, 2, 2, None); }, "Invalid matrix size.");
  EXPECT_EQ(None, nullptr);
  ExpectError<rtl::EMathError>([&] { M->TakeMatrixPart(1, INT32_MIN, 2, 2, Part); }, "Invalid matrix size.");
  EXPECT_EQ(Reals(*Part), (std::vector<double>{7, 8, 9}));
}

TEST(Matrix, GridHoldsTheElementTexts) {
  TMatrix M(2, 1);
  M.FillMatrixFromArray(std::vector<Tcomplex>{{1, 2}, {0, -1.5}});
  platform::TStringGrid Grid;
  // The offsets shift the elements within the grid: element (x, y) lands in grid cell (x, y + 1),
  // and the grid grows to 2 + 1 columns and 1 + 2 rows.
  M.FillGridWithMatrix(Grid, 1, 2);
  EXPECT_EQ(Grid.ColCount(), 3);
  EXPECT_EQ(Grid.RowCount(), 3);
  EXPECT_EQ(Grid.Cells(1, 2), "1+2i");
  EXPECT_EQ(Grid.Cells(2, 2), "-1.5i");
  EXPECT_EQ(Grid.Cells(0, 0), "");
  EXPECT_THROW(Grid.Cells(3, 0), rtl::ERangeError);
  // A negative offset is refused with the range error.
  EXPECT_THROW(M.FillGridWithMatrix(Grid, -1, 0), rtl::ERangeError);
}

// ---- Stream format ---------------------------------------------------------------------------

TEST(MatrixStream, HeaderAndElementsAsWritten) {
  TMatrix M(2, 1);
  M.FillMatrixFromArray(std::vector<Tcomplex>{{1.5, -2}, {0, 0}});
  rtl::TMemoryStream S;
  // The stream is a 16-byte header followed by two doubles per element, real then imaginary: 16 +
  // 2 × 16 = 48 bytes.
  M.SaveToStream(S);
  ASSERT_EQ(S.Size(), 48);
  const uint8_t Head[] = {0x03, 0x4D, 0x4D, 0x45, 0x52, 0x25, 0x01, 0x01, 0x02, 0, 0, 0, 0x01, 0, 0, 0};
  EXPECT_EQ(std::memcmp(S.Memory(), Head, 16), 0);
  double Values[4];
  std::memcpy(Values, S.Memory() + 16, 32);
  EXPECT_EQ(Values[0], 1.5);
  EXPECT_EQ(Values[1], -2);
  EXPECT_EQ(Values[2], 0);
  // A zero element is still written as two zero doubles.
  EXPECT_EQ(Values[3], 0);
}

TEST(MatrixStream, FileWrittenAndReadBack) {
  TMatrix M(3, 2);
  M.FillMatrixFromArray(std::vector<Tcomplex>{{1, 0}, {0, 2.25}, {0, 0}, {-4e300, 1e-300}, {5, 5}, {0, -0.0}});
  const std::string Name =
      (std::filesystem::temp_directory_path() / ("matrix-" + std::to_string(::getpid()) + ".mat")).string();
  M.SaveToFile(Name);
  TMatrix Back(1, 1);
  // Back starts as a different 1 × 1 matrix with precision checking on, to show that loading
  // replaces its size and contents.
  Back.SetCheckPrecision(true);
  Back.setvalues(1, 1, MakeComplex(9, 9));
  Back.LoadFromFile(Name);
  std::filesystem::remove(Name);
  ASSERT_EQ(Back.ColCount(), 3);
  ASSERT_EQ(Back.RowCount(), 2);
  // Every element, including the very large and very small parts, must read back exactly.
  for (int32_t y = 1; y <= 2; ++y)
    for (int32_t x = 1; x <= 3; ++x) {
      const Tcomplex A = M.getvalues(x, y), B = Back.getvalues(x, y);
      EXPECT_EQ(A.r, B.r);
      EXPECT_EQ(A.i, B.i);
    }
  // Of the six values, 0+0i and 0−0i count as zero, leaving four allocated cells.
  EXPECT_EQ(CellsHeld(Back), 4);  // zero elements stay unallocated
  // The file has been removed, so loading from it again fails to open.
  EXPECT_THROW(Back.LoadFromFile(Name), rtl::EFOpenError);
}

TEST(MatrixStream, LoaderRefusesBadStreamsUnchanged) {
  TMatrix Good(2, 1);
  Good.FillMatrixFromArrayE(std::vector<double>{1, 2});
  rtl::TMemoryStream Saved;
  Good.SaveToStream(Saved);
  const std::vector<uint8_t> Bytes(Saved.Memory(), Saved.Memory() + Saved.Size());
  // Copies the saved bytes, writes With over them at Offset, and cuts the copy to Length when
  // Length is not 0.
  auto Patched = [&](size_t Offset, std::vector<uint8_t> With, size_t Length = 0) {
    std::vector<uint8_t> B = Bytes;
    std::copy(With.begin(), With.end(), B.begin() + int64_t(Offset));
    if (Length) B.resize(Length);
    return B;
  };
  const struct {
    std::vector<uint8_t> Data;
    const char* Text;
  } Cases[] = {
      {Patched(0, {4}), "Wrong signature of matrix"},
      {Patched(3, {'F'}), "Wrong signature of matrix"},
      {Patched(4, {0x53}), "Wrong header of matrix"},
      {Patched(6, {0x02}), "Version of file not supported"},
      {Patched(8, {0xFF, 0xFF, 0xFF, 0xFF}), "Invalid matrix size."},     // -1 columns
      {Patched(12, {0xFF, 0xFF, 0xFF, 0x00}), "Matrix stream ends before its elements."},
      {Patched(12, {0xFF, 0xFF, 0xFF, 0x7F}), "Invalid matrix size."},  // more elements than a list holds
      {Patched(0, {}, 47), "Matrix stream ends before its elements."},
      {Patched(0, {}, 10), "Matrix stream ends before its elements."},
      {{}, "Matrix stream ends before its elements."},
  };
  // Every bad stream must raise its message and leave M as the 1 × 1 matrix holding 3+4i.
  for (const auto& C : Cases) {
    TMatrix M(1, 1);
    M.setvalues(1, 1, MakeComplex(3, 4));
    rtl::TReadOnlyMemoryStream S(C.Data.data(), int64_t(C.Data.size()));
    ExpectError<rtl::Exception>([&] { M.LoadFromStream(S); }, C.Text);
    EXPECT_EQ(M.ColCount(), 1);
    EXPECT_EQ(M.getvalues(1, 1).r, 3);
  }
}
