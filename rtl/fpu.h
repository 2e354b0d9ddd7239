// Floating-point guard: round to nearest, flags cleared on entry; invalid operation, division
// by zero and overflow become exceptions on Check(); the caller's environment comes back on
// every path.
#pragma once

#include <cfenv>
#include <utility>

namespace rtl {

class FpuScope {
public:
  FpuScope();
  ~FpuScope();
  FpuScope(const FpuScope&) = delete;
  FpuScope& operator=(const FpuScope&) = delete;

  // Raises EInvalidOp, EZeroDivide or EOverflow for a flag raised since entry. Results still in
  // registers may not be computed yet: store them first, or use FpuGuarded.
  void Check();

private:
  std::fenv_t FSaved;
};

// Runs F under an FpuScope and checks the flags when it returns.
template <class F>
decltype(auto) FpuGuarded(F&& Fn) {
  FpuScope Scope;
  if constexpr (std::is_void_v<decltype(Fn())>) {
    std::forward<F>(Fn)();
    asm volatile("" : : : "memory");
    Scope.Check();
  } else {
    decltype(auto) Result = std::forward<F>(Fn)();
    // The compiler may otherwise compute a value that nothing has stored yet after the test.
    asm volatile("" : : "g"(&Result) : "memory");
    Scope.Check();
    return Result;
  }
}

}  // namespace rtl
