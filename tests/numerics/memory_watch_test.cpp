#include "numerics/memory_watch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

// The bound of a watched child counts processor time: waiting longer than the bound, as a call
// waits on a busy machine, ends normally, while work past the bound is stopped.
TEST(ProcessorAlarm, StopsWorkButNotWaiting) {
  EXPECT_EQ(memory_watch::ExitOfChild(
                0,
                [] {
                  usleep(1500000);
                  return true;
                },
                1),
            0);
  EXPECT_EQ(memory_watch::ExitOfChild(
                0,
                [] {
                  volatile uint64_t Spin = 0;
                  for (;;) Spin = Spin + 1;
                  return false;
                },
                1),
            128 + SIGALRM);
}
