/*
 * Tests TXiteMatrix, a matrix of doubles filled in row order. The tests cover zeroed or
 * value-filled construction, bounds-checked element access, transposing, scaling, copying,
 * sub-matrices, products, norms, row concatenation and the pseudo-inverse. Make builds a matrix
 * from a row-order list, and ExpectMatrix compares every element within a tolerance. Each refusal
 * is checked through ExpectHalvenmoric against its message, and several tests confirm that the
 * operand is unchanged afterwards.
 */
#include "restoration/xite_matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "image/expect_message.h"
#include "restoration/messages.h"

namespace {

using TMatrixPtr = std::unique_ptr<TXiteMatrix>;

TMatrixPtr Make(int32_t Rows, int32_t Cols, std::vector<double> Values) {
  return std::make_unique<TXiteMatrix>(Rows, Cols, Values.data());
}

// Element (i, j) is compared with Values[i * Cols + j]; the size asserts stop the test before the
// loop could index past Values.
void ExpectMatrix(const TXiteMatrix& M, int32_t Rows, int32_t Cols, const std::vector<double>& Values,
                  double Tolerance = 1e-12) {
  ASSERT_EQ(M.rows(), Rows);
  ASSERT_EQ(M.cols(), Cols);
  for (int32_t i = 0; i < Rows; ++i)
    for (int32_t j = 0; j < Cols; ++j)
      EXPECT_NEAR(M.GetElement(i, j), Values[size_t(i * Cols + j)], Tolerance) << i << "," << j;
}

TEST(XiteMatrix, CreatesZeroedOrFromValuesInRowOrder) {
  ExpectMatrix(TXiteMatrix(2, 3), 2, 3, {0, 0, 0, 0, 0, 0});
  const auto M = Make(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(M->GetElement(1, 0), 4);
  M->SetElement(0, 2, 9);
  ExpectMatrix(*M, 2, 3, {1, 2, 9, 4, 5, 6});
  // transp swaps rows and columns, RealMult scales every element, and Duplicate returns an equal
  // matrix that includes the 9 set above.
  ExpectMatrix(*M->transp(), 3, 2, {1, 4, 2, 5, 9, 6});
  ExpectMatrix(*M->RealMult(0.5), 2, 3, {0.5, 1, 4.5, 2, 2.5, 3});
  ExpectMatrix(*M->Duplicate(), 2, 3, {1, 2, 9, 4, 5, 6});
}

TEST(XiteMatrix, ElementsOutsideRaiseInsteadOfReadingPastTheArray) {
  const auto M = Make(2, 3, {1, 2, 3, 4, 5, 6});
  // Each pair lies one step outside a bound: a negative row or column, row 2 of 2, or column 3 of
  // 3.
  for (auto [i, j] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 3}, {1, 3}}) {
    ExpectHalvenmoric([&] { M->GetElement(i, j); }, msgMatrixIndex);
    ExpectHalvenmoric([&] { M->SetElement(i, j, 7); }, msgMatrixIndex);
  }
  ExpectMatrix(*M, 2, 3, {1, 2, 3, 4, 5, 6});
  ExpectHalvenmoric([] { TXiteMatrix(-1, 2); }, msgMatrixSize);
}

// More elements than the largest image has pixels: no warp here fits such a matrix, and
// INT_MAX x 3 used to ask for about 48 GB.
TEST(XiteMatrix, RefusesSizesNoImageCanUseBeforeAllocating) {
  for (auto [Rows, Cols] : std::vector<std::pair<int32_t, int32_t>>{{INT_MAX, 3}, {3, INT_MAX}, {INT_MAX, INT_MAX}})
    ExpectHalvenmoric([&] { TXiteMatrix(Rows, Cols); }, msgMatrixSize);
  // A single huge dimension is accepted when the other is 0, and 1 x 4000 is accepted.
  const TXiteMatrix Wide(1, 4000), Empty(0, INT_MAX);
  EXPECT_EQ(Wide.cols(), 4000);
  EXPECT_EQ(Empty.cols(), INT_MAX);
}

TEST(XiteMatrix, SubMatrixTakesHalfOpenRangesAndRefusesSectionsOutside) {
  const auto M = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Ranges are half-open: rows 1 to 3 and columns 0 to 2 take rows 1 and 2 and columns 0 and 1.
  ExpectMatrix(*M->SubMatrix(1, 3, 0, 2), 2, 2, {4, 5, 7, 8});
  ExpectMatrix(*M->SubMatrix(0, 3, 0, 3), 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // An equal start and end give zero rows and keep the column count.
  const auto Empty = M->SubMatrix(2, 2, 0, 3);
  EXPECT_EQ(Empty->rows(), 0);
  EXPECT_EQ(Empty->cols(), 3);
  const struct {
    int i1, i2, j1, j2;
  } Bad[] = {{3, 2, 0, 1}, {0, 1, 2, 1}, {-1, 1, 0, 1}, {0, 1, -1, 1}, {0, 4, 0, 1}, {0, 1, 0, 4}};
  for (const auto& B : Bad) ExpectHalvenmoric([&] { M->SubMatrix(B.i1, B.i2, B.j1, B.j2); }, msgSubMatrixWrongSection);
}

TEST(XiteMatrix, ProductsNormsAndConcatenation) {
  const auto A = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const auto B = Make(3, 2, {1, 0, 0, 1, 2, -1});
  // Row 0 gives 1 + 0 + 6 = 7 and 0 + 2 - 3 = -1; row 1 gives 16 and -1.
  ExpectMatrix(*A->Mult(*B), 2, 2, {7, -1, 16, -1});
  // The inner sizes, 3 and 2, differ.
  ExpectHalvenmoric([&] { A->Mult(*A); }, msgMultWrongDimensions);
  // Only (0, 0) and (1, 1) lie on the diagonal of a 2 x 3 matrix.
  ExpectMatrix(*A->IMinus(), 2, 3, {0, -2, -3, -4, -4, -6});
  // Norm2 is the squared length of a row or column vector: 1 + 4 + 9 = 14 and 9 + 16 = 25.
  EXPECT_EQ(Make(1, 3, {1, 2, 3})->Norm2(), 14);
  EXPECT_EQ(Make(3, 1, {3, 4, 0})->Norm2(), 25);
  ExpectHalvenmoric([] { Make(2, 2, {1, 2, 3, 4})->Norm2(); }, msgNorm2NotVector);
  ExpectMatrix(*A->RowConcat(*Make(1, 3, {7, 8, 9})), 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  ExpectHalvenmoric([&] { A->RowConcat(*B); }, msgRowConcatWrongDimensions);
  ExpectMatrix(*A, 2, 3, {1, 2, 3, 4, 5, 6});
}

TEST(XiteMatrix, PseudoInverseOfOneColumn) {
  // A single column v inverts to v transposed divided by its squared length: (3, 4, 0) / 25 =
  // (0.12, 0.16, 0).
  ExpectMatrix(*Make(3, 1, {3, 4, 0})->PseudoInv(), 1, 3, {0.12, 0.16, 0});
  ExpectMatrix(*Make(2, 1, {0, 0})->PseudoInv(), 1, 2, {0, 0});
  // Squared length 5e-8, under the tolerance: transposed, not scaled.
  ExpectMatrix(*Make(2, 1, {2e-4, 1e-4})->PseudoInv(), 1, 2, {2e-4, 1e-4}, 0);
}

TEST(XiteMatrix, PseudoInverseOfSeveralColumns) {
  // Full column rank: P A is the identity.
  const auto A = Make(4, 3, {1, 2, 0, 0, 1, 1, 3, 0, 1, 1, 1, 1});
  const auto P = A->PseudoInv();
  ASSERT_EQ(P->rows(), 3);
  ASSERT_EQ(P->cols(), 4);
  // P A within 1e-12 of the identity confirms a left inverse.
  ExpectMatrix(*P->Mult(*A), 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-12);
  // Two equal columns take the degenerate branch and give the least-norm inverse.
  ExpectMatrix(*Make(2, 2, {1, 1, 1, 1})->PseudoInv(), 2, 2, {0.25, 0.25, 0.25, 0.25}, 1e-15);
  // Orthonormal columns invert to their transpose.
  ExpectMatrix(*Make(3, 2, {1, 0, 0, 1, 0, 0})->PseudoInv(), 2, 3, {1, 0, 0, 0, 1, 0});
  // No columns: the empty inverse.
  const auto None = TXiteMatrix(3, 0).PseudoInv();
  EXPECT_EQ(None->rows(), 0);
  EXPECT_EQ(None->cols(), 3);
}

}  // namespace
