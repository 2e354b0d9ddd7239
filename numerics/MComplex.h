// Complex numbers as a record of two doubles and the free routines on them.
#pragma once

#include <string>

struct Tcomplex {
  double r = 0;  // real part
  double i = 0;  // imaginary part
};
using PMatrixItem = Tcomplex*;

Tcomplex MakeComplex(double re, double im);
Tcomplex ComplexZero();
// Both parts exactly 0.
bool ComplexIsZero(const Tcomplex& c);
Tcomplex ComplexAdd(const Tcomplex& a, const Tcomplex& b);
Tcomplex ComplexSub(const Tcomplex& a, const Tcomplex& b);
Tcomplex ComplexMul(const Tcomplex& a, const Tcomplex& b);
// Raises EDivByZero naming b when b is zero.
Tcomplex ComplexDiv(const Tcomplex& a, const Tcomplex& b);
Tcomplex ComplexNeg(const Tcomplex& c);
double ComplexAbs(const Tcomplex& c);
// "1+2i", "1-2i", "2i", "3", "0": the run-time's float texts with the process separator.
std::string ComplexToStr(const Tcomplex& c);
