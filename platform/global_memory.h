// Movable global-memory blocks over a handle table, as image handles cross the C interface.
// A handle is a pointer-sized integer that fits 32 bits; 0 is never valid. Unknown or freed
// handles fail cleanly (0, nullptr or the handle back) and set the last error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using HGLOBAL = uintptr_t;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// The largest block a caller may ask for, as on the 32-bit original.
constexpr size_t GlobalMaxBlockSize = 0x7FFFFFFF;

// Error codes set on failure (errno values, so the run-time's message reads well).
constexpr uint32_t ERROR_INVALID_HANDLE = 9;        // EBADF
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 12;    // ENOMEM
constexpr uint32_t ERROR_NOT_LOCKED = 1;            // EPERM

HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes);
// Keeps the handle; the address may change, except that a locked block shrinks in place. Returns
// the handle, or 0 on failure (the old block stays as it was).
HGLOBAL GlobalReAlloc(HGLOBAL Handle, size_t Bytes, uint32_t Flags);
void* GlobalLock(HGLOBAL Handle);
// Returns nonzero while the block is still locked after this call.
int GlobalUnlock(HGLOBAL Handle);
size_t GlobalSize(HGLOBAL Handle);
// The handle whose block starts at Address, or 0.
HGLOBAL GlobalHandle(const void* Address);
// Returns 0 on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL Handle);

// Exchanges the memory of two live blocks, each handle keeping its lock count: how a result made
// in a block of its own takes an image's place under the image's handle. False, with the last
// error set and both blocks as they were, when either handle is unknown.
bool GlobalExchange(HGLOBAL A, HGLOBAL B);

// The lock count of a live block, or -1 for an unknown handle (for tests and diagnostics).
int GlobalLockCount(HGLOBAL Handle);
// True when Handle names a live block.
bool GlobalIsHandle(HGLOBAL Handle);

}  // namespace platform
