// Checks that a call raises the library's exception with exactly the given text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rtl/exceptions.h"

template <class F>
void ExpectHalvenmoric(F&& Call, const std::string& Text) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected \"" << Text << "\"";
  } catch (const EHalvenmoricException& E) {
    EXPECT_EQ(E.Message(), Text);
  }
}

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
