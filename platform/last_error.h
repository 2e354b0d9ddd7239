// The calling thread's last platform error, as the global-memory layer reports it.
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetLastError();
void SetLastError(uint32_t Code);

}  // namespace platform
