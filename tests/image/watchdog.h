// Runs a call that once ran without end in a forked child under a generous alarm, so that a
// relapse fails its test instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "numerics/memory_watch.h"
#include "rtl/exceptions.h"

// Call returns whether its result is the expected one.
template <class F>
void ExpectEnds(F&& Call, unsigned Seconds = 20) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const int Status = memory_watch::ExitOfChild(
      0,
      [&] {
        try {
          return bool(Call());
        } catch (const rtl::Exception& E) {
          std::fprintf(stderr, "raised \"%s\"\n", E.Message().c_str());
        } catch (const std::exception& E) {
          std::fprintf(stderr, "raised %s\n", E.what());
        }
        return false;
      },
      Seconds);
  if (Status == 128 + SIGALRM)
    ADD_FAILURE() << "still running after " << Seconds << " s of processor time";
  else
    EXPECT_EQ(Status, 0) << "(4: wrong result or raised)";
}
