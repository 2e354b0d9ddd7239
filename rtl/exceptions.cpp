/*
 * Builds the EOSError message from the code and the C library's text for it, and raises the OS and
 * list errors.
 */
#include "rtl/exceptions.h"

#include <cstring>

#include "platform/last_error.h"

namespace rtl {

EOSError::EOSError(uint32_t Code)
    : Exception("System Error.  Code: " + std::to_string(Code) + ".\n" +
                std::strerror(static_cast<int>(Code))),
      ErrorCode(Code) {}

void RaiseLastOSError() {
  const uint32_t Code = platform::GetLastError();
  if (Code != 0) throw EOSError(Code);
  // A failure that left no code still raises, with code 0.
  throw EOSError(0, "A call to an OS function failed");
}

void RaiseListIndexError(int64_t Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace rtl
