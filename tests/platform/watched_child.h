// A call that might run without end, run in a forked child that an alarm stops.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

// Runs Check in a child process that SIGALRM ends after Seconds; Check returns whether what it
// did is right. "" when the child ended in time with true, else what became of it.
template <class F>
std::string RunWatched(unsigned Seconds, F&& Check) {
  const pid_t Child = fork();
  if (Child < 0) return "fork failed";
  if (Child == 0) {
    alarm(Seconds);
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
    default: return "exited with " + std::to_string(WEXITSTATUS(Status));
  }
}
