/*
 * Checks the complex-number helpers: the four arithmetic operations, magnitude and negation on
 * small integer pairs, the exception raised for a zero divisor, and the text form of each sign and
 * zero pattern. The text checks change the shared decimal separator and restore it, so they rely
 * on that process-wide setting.
 */
#include "numerics/MComplex.h"

#include <gtest/gtest.h>

#include "image/expect_message.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

TEST(Complex, ArithmeticPartByPart) {
  const Tcomplex a = MakeComplex(1, 2), b = MakeComplex(3, -4);
  const Tcomplex Sum = ComplexAdd(a, b), Diff = ComplexSub(a, b), Prod = ComplexMul(a, b);
  EXPECT_EQ(Sum.r, 4);
  EXPECT_EQ(Sum.i, -2);
  EXPECT_EQ(Diff.r, -2);
  EXPECT_EQ(Diff.i, 6);
  EXPECT_EQ(Prod.r, 11);  // 3 + 8
  EXPECT_EQ(Prod.i, 2);   // -4 + 6
  // Dividing the product by b must give a back: (11+2i)(3+4i) = 25+50i, and 25+50i over |b|² = 25
  // is 1+2i.
  const Tcomplex Quot = ComplexDiv(Prod, b);
  EXPECT_DOUBLE_EQ(Quot.r, 1);
  EXPECT_DOUBLE_EQ(Quot.i, 2);
  EXPECT_EQ(ComplexAbs(b), 5);
  EXPECT_EQ(ComplexNeg(a).i, -2);
  EXPECT_TRUE(ComplexIsZero(ComplexZero()));
  // Zero is tested exactly: an imaginary part of 1e-300 already makes the value non-zero.
  EXPECT_FALSE(ComplexIsZero(MakeComplex(0, 1e-300)));
}

TEST(Complex, DivisionByZeroNamesTheDivisor) {
  try {
    ComplexDiv(MakeComplex(1, 1), ComplexZero());
    ADD_FAILURE() << "no exception";
  } catch (const rtl::EDivByZero& E) {
    EXPECT_EQ(E.Message(), "Evaluting Can't Complete Because Descriminant of 0 Equal Zero");
  }
}

TEST(Complex, TextOfEachShape) {
  const struct {
    Tcomplex Value;
    const char* Text;
  } Cases[] = {{{1, 2}, "1+2i"}, {{1, -2}, "1-2i"}, {{0, 2}, "2i"},        {{3, 0}, "3"},
               {{0, 0}, "0"},    {{0, -1.5}, "-1.5i"}, {{1e-5, 0}, "1E-5"}, {{2.5, 0.25}, "2.5+0.25i"}};
  for (const auto& C : Cases) EXPECT_EQ(ComplexToStr(C.Value), C.Text);
  // The separator is global, so it is put back to '.' for the tests that follow.
  rtl::SetDecimalSeparator(',');
  EXPECT_EQ(ComplexToStr(MakeComplex(0, -1.5)), "-1,5i");
  rtl::SetDecimalSeparator('.');
}
