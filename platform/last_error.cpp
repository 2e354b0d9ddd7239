/*
 * Each thread keeps its own code, starting at 0.
 */
#include "platform/last_error.h"

namespace platform {

namespace {
thread_local uint32_t LastError = 0;
}

uint32_t GetLastError() { return LastError; }
void SetLastError(uint32_t Code) { LastError = Code; }

}  // namespace platform
