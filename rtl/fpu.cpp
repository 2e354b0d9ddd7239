/*
 * Saves the caller's floating-point environment on entry and restores it on exit; Check reports
 * invalid before divide-by-zero before overflow.
 */
#include "rtl/fpu.h"

#include "rtl/exceptions.h"

namespace rtl {

FpuScope::FpuScope() {
  std::fegetenv(&FSaved);
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

FpuScope::~FpuScope() { std::fesetenv(&FSaved); }

void FpuScope::Check() {
  const int Raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  // Flags are cleared before throwing, so a later Check sees only newer ones.
  std::feclearexcept(FE_ALL_EXCEPT);
  if (Raised & FE_INVALID) throw EInvalidOp();
  if (Raised & FE_DIVBYZERO) throw EZeroDivide();
  if (Raised & FE_OVERFLOW) throw EOverflow();
}

}  // namespace rtl
