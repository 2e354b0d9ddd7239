// Runs codec calls of a C library that reports errors by a jump back (setjmp/longjmp).
#pragma once

#include <csetjmp>

// Runs Steps; false when the library jumped back to Jump. The jump passes only the frames of
// Steps and of the library, so Steps must hold nothing with a destructor while it calls the
// library: the objects they use are made by the caller, outside.
template <class Fn>
[[gnu::noinline]] bool RunGuarded(std::jmp_buf& Jump, Fn&& Steps) {
  if (setjmp(Jump)) return false;
  Steps();
  return true;
}
