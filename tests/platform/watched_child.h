// A call that might run without end or take memory without bound, run in a forked child that
// an alarm and a watch on its resident memory stop.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

inline long ResidentMiBOfThisProcess() {
  long Pages = 0, Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return Resident * sysconf(_SC_PAGESIZE) / (1 << 20);
}

// Runs Check in a child process that SIGALRM ends after Seconds and, when MiB is above 0, a
// watch ends once its resident memory has grown by more than MiB; Check returns whether what
// it did is right. "" when the child ended in time with true, else what became of it.
template <class F>
std::string RunWatched(unsigned Seconds, long MiB, F&& Check) {
  const pid_t Child = fork();
  if (Child < 0) return "fork failed";
  if (Child == 0) {
    alarm(Seconds);
    if (MiB > 0) {
      const long Base = ResidentMiBOfThisProcess();
      std::thread([Base, MiB] {
        for (;;) {
          if (ResidentMiBOfThisProcess() - Base > MiB) _exit(5);
          usleep(2000);
        }
      }).detach();
    }
    bool Right = false;
    try {
      Right = Check();
    } catch (...) {
      _exit(3);
    }
    _exit(Right ? 0 : 4);
  }
  int Status = 0;
  if (waitpid(Child, &Status, 0) != Child) return "wait failed";
  if (WIFSIGNALED(Status))
    return WTERMSIG(Status) == SIGALRM ? "did not end within " + std::to_string(Seconds) + " s"
                                       : "ended by signal " + std::to_string(WTERMSIG(Status));
  switch (WEXITSTATUS(Status)) {
    case 0: return "";
    case 3: return "raised an exception";
    case 4: return "ended with a wrong result";
    case 5: return "grew by more than " + std::to_string(MiB) + " MiB";
    default: return "exited with " + std::to_string(WEXITSTATUS(Status));
  }
}
