// Helpers shared by the analysis tests.
#pragma once

#include <string>

#include "rtl/exceptions.h"

// The message of the exception Fn raises, or "" when it raises none.
template <class F>
std::string MessageOf(F&& Fn) {
  try {
    Fn();
  } catch (const rtl::Exception& E) {
    return E.Message();
  }
  return "";
}
