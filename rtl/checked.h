// Overflow-checked integer arithmetic: an overflow raises EIntOverflow instead of wrapping.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include "rtl/exceptions.h"

namespace chk {

[[noreturn]] inline void Overflow() { throw rtl::EIntOverflow(); }

template <std::integral T>
constexpr T add(T a, T b) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) Overflow();
  return r;
}

template <std::integral T>
constexpr T sub(T a, T b) {
  T r;
  if (__builtin_sub_overflow(a, b, &r)) Overflow();
  return r;
}

template <std::integral T>
constexpr T mul(T a, T b) {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) Overflow();
  return r;
}

// Converts to a narrower integer type, raising when the value does not fit.
template <std::integral To, std::integral From>
constexpr To narrow(From v) {
  if (!std::in_range<To>(v)) Overflow();
  return static_cast<To>(v);
}

// Count - 1 for loops over 0 .. Count - 1 of an unsigned count: an empty count overflows,
// as Width - 1 of an empty image does.
constexpr uint32_t last(uint32_t Count) {
  if (Count == 0) Overflow();
  return Count - 1;
}

// An unsigned 32-bit value whose arithmetic is checked, for Width/Height style expressions.
class CheckedU32 {
public:
  constexpr CheckedU32(uint32_t v = 0) : FValue(v) {}  // NOLINT: implicit by design
  constexpr uint32_t value() const { return FValue; }
  explicit constexpr operator uint32_t() const { return FValue; }
  friend constexpr CheckedU32 operator+(CheckedU32 a, CheckedU32 b) { return add(a.FValue, b.FValue); }
  friend constexpr CheckedU32 operator-(CheckedU32 a, CheckedU32 b) { return sub(a.FValue, b.FValue); }
  friend constexpr CheckedU32 operator*(CheckedU32 a, CheckedU32 b) { return mul(a.FValue, b.FValue); }

private:
  uint32_t FValue;
};

}  // namespace chk
