// Runs a piece of work in a child process that is ended when it grows too large or runs too
// long: for the faults whose only symptom is a runaway allocation or a walk that does not end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace memory_watch {

// Resident memory of this process in MiB.
inline long ResidentMiB() {
  long Pages = 0, Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return Resident * sysconf(_SC_PAGESIZE) / (1 << 20);
}

// The child's exit status: 0 when Work returned true, 4 when it returned false, 3 when it grew by
// more than LimitMiB first (no watch when LimitMiB is 0), 128 + SIGALRM when it was still
// running after Seconds (no alarm when Seconds is 0).
template <class F>
int ExitOfChild(long LimitMiB, F Work, unsigned Seconds = 0) {
  const pid_t Child = fork();
  if (Child < 0) return -1;
  if (Child == 0) {
    if (Seconds > 0) alarm(Seconds);
    if (LimitMiB > 0) {
      const long Base = ResidentMiB();
      std::thread([Base, LimitMiB] {
        while (ResidentMiB() - Base <= LimitMiB) usleep(5000);
        _exit(3);
      }).detach();
    }
    _exit(Work() ? 0 : 4);
  }
  int Status = 0;
  if (waitpid(Child, &Status, 0) != Child) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

}  // namespace memory_watch
