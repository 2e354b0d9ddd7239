#include "platform/file_lock_report.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "platform/last_error.h"
#include "rtl/exceptions.h"

namespace platform {

namespace {

bool IsCreate(uint16_t Mode) { return (Mode & 0xFF00) == rtl::fmCreate; }

// A file that is not a regular one: refused for what it is, so no lock report is asked.
class ENotRegularFile : public rtl::EFOpenError {
public:
  using rtl::EFOpenError::EFOpenError;
};

// 0 when the file opened without waiting is a regular file, from now on read as usual; else the
// system's error, or -1 for a file of another kind.
int KeepRegularFile(int Fd) {
  struct stat St;
  if (::fstat(Fd, &St) != 0) return errno;
  if (!S_ISREG(St.st_mode)) return -1;
  const int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags < 0 || ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

// One attempt: open, take the share-mode lock without waiting, and only then truncate.
std::unique_ptr<rtl::TFileStream> OpenOnce(const std::string& FileName, uint16_t Mode) {
  const bool Create = IsCreate(Mode);
  int Flags = O_CLOEXEC;
  if (Create) {
    Flags |= O_RDWR | O_CREAT;
  } else {
    switch (Mode & 3) {
      case rtl::fmOpenWrite: Flags |= O_WRONLY; break;
      case rtl::fmOpenReadWrite: Flags |= O_RDWR; break;
      default: Flags |= O_RDONLY; break;
    }
  }
  const uint16_t Share = Create ? rtl::fmShareCompat : uint16_t(Mode & 0xF0);
  const bool ReadOnly = !Create && (Mode & 3) == rtl::fmOpenRead;
  int Lock = LOCK_EX;
  if (Share == rtl::fmShareDenyNone) Lock = 0;
  else if (Share == rtl::fmShareDenyWrite && ReadOnly) Lock = LOCK_SH;

  auto Fail = [&](int Code) -> std::unique_ptr<rtl::TFileStream> {
    SetLastError(uint32_t(Code));
    if (Create)
      throw rtl::EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(Code));
    throw rtl::EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Code));
  };
  // An existing file is opened without waiting and kept only when it is a regular file: the
  // open of a pipe nobody writes to, or the reads of a device, would never end.
  const int Fd = ::open(FileName.c_str(), Create ? Flags : Flags | O_NONBLOCK, 0666);
  if (Fd < 0) return Fail(errno);
  if (const int Code = Create ? 0 : KeepRegularFile(Fd); Code != 0) {
    ::close(Fd);
    if (Code != -1) return Fail(Code);
    SetLastError(EINVAL);
    throw ENotRegularFile("Cannot open file \"" + FileName + "\". Not a regular file");
  }
  if (Lock != 0 && ::flock(Fd, Lock | LOCK_NB) != 0) {
    const int Code = errno;
    ::close(Fd);
    return Fail(Code);
  }
  if (Create && ::ftruncate(Fd, 0) != 0) {
    const int Code = errno;
    ::close(Fd);
    return Fail(Code);
  }
  return std::make_unique<TLockedFileStream>(Fd, FileName);
}

bool FileExists(const std::string& FileName) {
  struct stat St;
  return ::stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

// Fills the %s places of Template in order; the values are not searched again.
std::string FormatStrings(const std::string& Template, std::initializer_list<std::string> Values) {
  std::string Out;
  size_t From = 0;
  for (const std::string& V : Values) {
    const size_t P = Template.find("%s", From);
    if (P == std::string::npos) break;
    Out += Template.substr(From, P - From) + V;
    From = P + 2;
  }
  return Out + Template.substr(From);
}

// What /proc/<pid>/stat tells about a process.
struct TProcessStat {
  bool Valid = false;
  long ParentId = 0;
  long Session = 0;
  long Tty = 0;
  unsigned long long StartTime = 0;
};

TProcessStat ReadProcessStat(long Pid) {
  TProcessStat S;
  std::ifstream F("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(F, Line)) return S;
  const size_t Close = Line.rfind(')');  // the name may hold blanks and brackets
  if (Close == std::string::npos) return S;
  std::istringstream In(Line.substr(Close + 1));
  std::string State;
  long Group = 0;
  In >> State >> S.ParentId >> Group >> S.Session >> S.Tty;
  std::string Skip;
  for (int Field = 8; Field <= 21; ++Field) In >> Skip;  // tpgid .. itrealvalue
  In >> S.StartTime;
  S.Valid = bool(In);
  return S;
}

// The nearest application type: init is critical, a process with a terminal a console
// application, a session leader under init a service; anything else is not classified.
int32_t AppTypeOf(long Pid, const TProcessStat& S) {
  if (Pid == 1) return 1000;
  if (S.Tty != 0) return 5;
  if (S.ParentId == 1 && S.Session == Pid) return 3;
  return 0;
}

std::string ProcessName(long Pid) {
  std::ifstream F("/proc/" + std::to_string(Pid) + "/comm");
  std::string Name;
  std::getline(F, Name);
  if (Name.size() > 256) Name.resize(256);
  return Name;
}

bool HoldsFile(long Pid, dev_t Device, ino_t Inode) {
  const std::string Dir = "/proc/" + std::to_string(Pid) + "/fd";
  DIR* D = ::opendir(Dir.c_str());
  if (D == nullptr) return false;  // another user's process, or gone
  bool Found = false;
  while (dirent* E = ::readdir(D)) {
    if (E->d_name[0] == '.') continue;
    struct stat St;
    if (::stat((Dir + "/" + E->d_name).c_str(), &St) == 0 && St.st_dev == Device && St.st_ino == Inode) {
      Found = true;
      break;
    }
  }
  ::closedir(D);
  return Found;
}

std::vector<long> ProcessIds() {
  DIR* D = ::opendir("/proc");
  if (D == nullptr) {
    SetLastError(uint32_t(errno));
    rtl::RaiseLastOSError();
  }
  std::vector<long> Ids;
  while (dirent* E = ::readdir(D)) {
    char* End = nullptr;
    const long Pid = std::strtol(E->d_name, &End, 10);
    if (End != E->d_name && *End == '\0' && Pid > 0) Ids.push_back(Pid);
  }
  ::closedir(D);
  std::sort(Ids.begin(), Ids.end());
  return Ids;
}

}  // namespace

uint32_t GetTickCount() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TicksSince(uint32_t Start) { return GetTickCount() - Start; }

std::string AppTypeText(int32_t AppType) {
  switch (AppType) {
    case 1: return "Windows application that displays a top-level window";
    case 2: return "Windows app that does not display a top-level window";
    case 3: return "An NT service";
    case 4: return "Explorer";
    case 5: return "Console application";
    case 1000: return "Critical system process";
    default: return "Cannot be classified";
  }
}

bool ListLockingProcesses(const std::string& FileName, std::string& Report) {
  Report.clear();
  struct stat File;
  if (::stat(FileName.c_str(), &File) != 0) return false;
  bool Result = false;
  for (const long Pid : ProcessIds()) {
    if (!HoldsFile(Pid, File.st_dev, File.st_ino)) continue;
    const TProcessStat S = ReadProcessStat(Pid);
    if (!S.Valid) continue;  // ended meanwhile
    if (Result) Report += "\r\n\r\n";
    Result = true;
    Report += "NAME: " + ProcessName(Pid) + "\r\nTYPE: " + AppTypeText(AppTypeOf(Pid, S));
    // The path only of the same process: a later one may have taken its number.
    const TProcessStat Again = ReadProcessStat(Pid);
    if (!Again.Valid || Again.StartTime != S.StartTime) continue;
    char Path[PATH_MAX];
    const ssize_t N = ::readlink(("/proc/" + std::to_string(Pid) + "/exe").c_str(), Path, sizeof(Path));
    if (N > 0 && size_t(N) < sizeof(Path)) Report += "\r\nPATH: " + std::string(Path, size_t(N));
  }
  return Result;
}

std::unique_ptr<rtl::TFileStream> OpenFileStreamRetry(const std::string& FileName, uint16_t Mode,
                                                      int32_t TimeLimit) {
  const uint32_t Start = GetTickCount();
  for (;;) {
    try {
      return OpenOnce(FileName, Mode);
    } catch (const ENotRegularFile&) {
      throw;
    } catch (const rtl::Exception& E) {
      if (TimeLimit > 0 && TicksSince(Start) < uint32_t(TimeLimit) && FileExists(FileName)) continue;
      std::string M = std::strerror(int(GetLastError()));
      if (M != E.Message()) M += " " + E.Message();
      std::string Report;
      if (!ListLockingProcesses(FileName, Report)) throw;
      const std::string Text =
          FormatStrings(std::string(msgFileLockedByProcess) + "\r\n\r\n%s", {FileName, Report});
      throw EHalvenmoricException(M + "\r\n" + Text);
    }
  }
}

}  // namespace platform
