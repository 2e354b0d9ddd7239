// Runs a piece of work in a child process that is ended when it grows too large or runs too
// long: for the faults whose only symptom is a runaway allocation or a walk that does not end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

namespace memory_watch {

// Raises SIGALRM once this process has spent Seconds of processor time, unless it ends first.
// A busy machine stretches the wall time of a sound call but not its processor time, so the bound
// tells a walk without end from a slow one however loaded the machine is. A process that waits
// instead of working is stopped by the wall clock at ten times the bound.
class TProcessorAlarm {
public:
  explicit TProcessorAlarm(unsigned Seconds) {
    if (Seconds == 0) return;
    sigevent Event{};
    Event.sigev_notify = SIGEV_SIGNAL;
    Event.sigev_signo = SIGALRM;
    FArmed = timer_create(CLOCK_PROCESS_CPUTIME_ID, &Event, &FTimer) == 0;
    if (FArmed) {
      itimerspec Due{};
      Due.it_value.tv_sec = time_t(Seconds);
      timer_settime(FTimer, 0, &Due, nullptr);
    }
    alarm(FArmed ? 10 * Seconds : Seconds);
    FWall = true;
  }
  ~TProcessorAlarm() {
    if (FArmed) timer_delete(FTimer);
    if (FWall) alarm(0);
  }
  TProcessorAlarm(const TProcessorAlarm&) = delete;
  TProcessorAlarm& operator=(const TProcessorAlarm&) = delete;

private:
  timer_t FTimer{};
  bool FArmed = false, FWall = false;
};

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
// running after Seconds of processor time (no alarm when Seconds is 0).
template <class F>
int ExitOfChild(long LimitMiB, F Work, unsigned Seconds = 0) {
  const pid_t Child = fork();
  if (Child < 0) return -1;
  if (Child == 0) {
    const TProcessorAlarm Alarm(Seconds);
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
