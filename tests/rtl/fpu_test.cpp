/*
 * Tests rtl::FpuScope and rtl::FpuGuarded. Inside the scope, rounding is to nearest and the flags
 * start clear. Division by zero, invalid operations and overflow raise the matching rtl
 * exceptions. On leaving, the caller's rounding mode and flags come back, even after an exception.
 */
#include "rtl/fpu.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

#include "rtl/exceptions.h"

namespace {
// volatile forces each division to run at run time, inside the guard.
volatile double Zero = 0.0;
volatile double Big = std::numeric_limits<double>::max();
}  // namespace

TEST(FpuScope, RaisesTheTrappedFlags) {
  EXPECT_THROW(rtl::FpuGuarded([] { return 1.0 / Zero; }), rtl::EZeroDivide);
  EXPECT_THROW(rtl::FpuGuarded([] { return Zero / Zero; }), rtl::EInvalidOp);
  EXPECT_THROW(rtl::FpuGuarded([] { return Big * 2.0; }), rtl::EOverflow);
  EXPECT_DOUBLE_EQ(rtl::FpuGuarded([] { return 1.0 / 4.0; }), 0.25);
}

TEST(FpuScope, RestoresTheCallersEnvironment) {
  // A rounding mode and a raised flag that the scope must hide and then restore.
  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FE_INEXACT);
  {
    rtl::FpuScope S;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_INEXACT), 0);
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
  try {
    rtl::FpuGuarded([] { return 1.0 / Zero; });
  } catch (const rtl::EZeroDivide&) {
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  // Resets the floating-point environment so that later tests start from the defaults.
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}
