// Runs a call that once ran without end in a forked child under a generous alarm, so that a
// relapse fails its test instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "rtl/exceptions.h"

// Call returns whether its result is the expected one.
template <class F>
void ExpectEnds(F&& Call, unsigned Seconds = 20) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    alarm(Seconds);
    int Code = 4;
    try {
      if (Call()) Code = 0;
    } catch (const rtl::Exception& E) {
      std::fprintf(stderr, "raised \"%s\"\n", E.Message().c_str());
      Code = 5;
    } catch (const std::exception& E) {
      std::fprintf(stderr, "raised %s\n", E.what());
      Code = 6;
    }
    _exit(Code);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  if (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGALRM) {
    ADD_FAILURE() << "still running after " << Seconds << " s";
  } else {
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        << "status " << Status << " (4: wrong result, 5/6: raised)";
  }
}
