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

  // Raises EInvalidOp, EZeroDivide or EOverflow for a flag raised since entry.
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
    Scope.Check();
  } else {
    decltype(auto) Result = std::forward<F>(Fn)();
    Scope.Check();
    return Result;
  }
}

}  // namespace rtl
