// Opening image files with a share mode, and the report of the processes that hold a file
// that cannot be opened.
//
// The share mode is an advisory lock on the open file (shared for reading with other writers
// denied, exclusive for writers), so it binds every opener that goes through this routine,
// in this process or another, and no program that ignores the locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/streams.h"

namespace platform {

// "The file %s is locked by another process!", followed by two line breaks and the report.
inline constexpr const char* msgFileLockedByProcess = "Il file %s è bloccato da altro processo!";

// A file stream that holds its share-mode lock until it is closed.
class TLockedFileStream : public rtl::TFileStream {
public:
  TLockedFileStream(int Descriptor, std::string FileName)
      : rtl::TFileStream(Descriptor, std::move(FileName)) {}
};

// Opens FileName with Mode (the rtl fm* constants; fmCreate creates or truncates, but only
// once the lock is held, so a file another opener holds is never truncated). Retries at once
// while TimeLimit (ms) is positive, not yet elapsed and the file exists. When the last attempt
// fails and some process holds the file, raises EHalvenmoricException with the system's
// message, the stream's message and the lock report; otherwise the stream's own error. An
// existing file that is not a regular file (a pipe, a device, a folder) is opened without
// waiting and refused at once with EFOpenError "... Not a regular file", with no report.
std::unique_ptr<rtl::TFileStream> OpenFileStreamRetry(const std::string& FileName, uint16_t Mode,
                                                      int32_t TimeLimit);

// Names every process that has FileName open: blocks of "NAME: ", "TYPE: " and, when the
// program can be read, "PATH: " lines, separated by an empty line. False (and an empty report)
// when the file does not exist or nobody holds it.
bool ListLockingProcesses(const std::string& FileName, std::string& Report);

// Milliseconds of a monotonic 32-bit counter, and the time since Start across its wrap.
uint32_t GetTickCount();
uint32_t TicksSince(uint32_t Start);

// The text of an application type: 1 window, 2 windowless, 3 service, 4 shell, 5 console,
// 1000 critical system process, anything else "Cannot be classified".
std::string AppTypeText(int32_t AppType);

}  // namespace platform
