/*
 * Complex arithmetic on a plain two-double record: each routine returns a new value and leaves its
 * operands untouched. Division is the one routine that fails, raising EDivByZero with a message
 * whose "%s" is replaced by ComplexToStr of the divisor, so the text shows which value was zero.
 */
#include "numerics/MComplex.h"

#include <cmath>

#include "numerics/messages.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

Tcomplex MakeComplex(double re, double im) { return Tcomplex{re, im}; }

Tcomplex ComplexZero() { return Tcomplex{0, 0}; }

bool ComplexIsZero(const Tcomplex& c) { return c.r == 0 && c.i == 0; }

Tcomplex ComplexAdd(const Tcomplex& a, const Tcomplex& b) { return Tcomplex{a.r + b.r, a.i + b.i}; }

Tcomplex ComplexSub(const Tcomplex& a, const Tcomplex& b) { return Tcomplex{a.r - b.r, a.i - b.i}; }

Tcomplex ComplexMul(const Tcomplex& a, const Tcomplex& b) {
  return Tcomplex{a.r * b.r - a.i * b.i, a.r * b.i + b.r * a.i};
}

Tcomplex ComplexDiv(const Tcomplex& a, const Tcomplex& b) {
  // Multiplies by the conjugate of b over its squared modulus: (1+2i)/(3+4i) gives d = 25 and the
  // result (0.44, 0.08).
  const double d = b.r * b.r + b.i * b.i;
  if (d == 0) {
    std::string Text = msgComplexDiscriminantZero;
    Text.replace(Text.find("%s"), 2, ComplexToStr(b));
    throw rtl::EDivByZero(Text);
  }
  return Tcomplex{(b.r * a.r + b.i * a.i) / d, (a.i * b.r - a.r * b.i) / d};
}

Tcomplex ComplexNeg(const Tcomplex& c) { return Tcomplex{-c.r, -c.i}; }

double ComplexAbs(const Tcomplex& c) { return std::sqrt(c.r * c.r + c.i * c.i); }

std::string ComplexToStr(const Tcomplex& c) {
  std::string Result;
  if (c.r != 0) Result = rtl::FloatToStr(c.r);
  if (c.i > 0 && !Result.empty()) Result += "+";
  if (c.i != 0) Result += rtl::FloatToStr(c.i) + "i";
  return Result.empty() ? "0" : Result;
}
