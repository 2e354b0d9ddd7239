/*
 * Keeps movable memory blocks behind integer handles in one process-wide table under a single
 * mutex. The table maps each handle to its block and each block's address back to its handle, and
 * every call that allocates, moves or frees a block updates both maps together. Lock counts only
 * matter to GlobalReAlloc, which shrinks a locked block in place. Failures set the calling
 * thread's last error.
 */
#include "platform/global_memory.h"

#include <sanitizer/asan_interface.h>  // its poisoning is nothing in a build without the sanitizer

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <unordered_map>

#include "platform/last_error.h"

namespace platform {

namespace {

// Size is what the caller asked for and may be 0 while Data still holds one byte.
struct Block {
  unsigned char* Data = nullptr;
  size_t Size = 0;
  int Locks = 0;
};

// Handles count up in steps of 4 from a base that no small integer or status code reaches.
constexpr HGLOBAL FirstHandle = 0x10000;
constexpr HGLOBAL LastHandle = 0x7FFFFFFC;

struct Table {
  std::mutex Guard;
  std::unordered_map<HGLOBAL, Block> Blocks;
  std::unordered_map<const void*, HGLOBAL> ByAddress;
  HGLOBAL Next = FirstHandle;

  // Hands out Next, steps it by 4 with wrap-around, and skips any value still in Blocks, so a
  // long-lived handle isn't given out twice after a wrap.
  HGLOBAL NewHandle() {
    for (;;) {
      const HGLOBAL H = Next;
      Next = (Next >= LastHandle) ? FirstHandle : Next + 4;
      if (!Blocks.contains(H)) return H;
    }
  }

  Block* Find(HGLOBAL H) {
    auto It = Blocks.find(H);
    if (It == Blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return &It->second;
  }
};

Table& TheTable() {
  static Table* T = new Table;  // outlives every static destructor that might free a block
  return *T;
}

// A zero-byte block still gets a distinct address so GlobalHandle can find it.
unsigned char* Allocate(size_t Bytes, bool Zero) {
  const size_t N = Bytes == 0 ? 1 : Bytes;
  void* P = Zero ? std::calloc(N, 1) : std::malloc(N);
  return static_cast<unsigned char*>(P);
}

}  // namespace

// The allocation happens before Guard is taken, and every new block starts with no locks.
HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes) {
  if (Bytes > GlobalMaxBlockSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  unsigned char* Data = Allocate(Bytes, (Flags & GMEM_ZEROINIT) != 0);
  if (Data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  const HGLOBAL H = T.NewHandle();
  T.Blocks[H] = Block{Data, Bytes, 0};
  T.ByAddress[Data] = H;
  return H;
}

HGLOBAL GlobalReAlloc(HGLOBAL Handle, size_t Bytes, uint32_t Flags) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  Block* B = T.Find(Handle);
  if (B == nullptr) return 0;
  if (Bytes > GlobalMaxBlockSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (B->Locks > 0 && (Flags & GMEM_MOVEABLE) == 0 && Bytes > B->Size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a locked block may not move
    return 0;
  }
  if (B->Locks > 0 && Bytes <= B->Size) {
    // Whoever holds the lock keeps reading through its pointer: the block shrinks where it is,
    // and the cut-off bytes count as outside it.
    ASAN_POISON_MEMORY_REGION(B->Data + Bytes, B->Size - Bytes);
    // Only Size drops, so a later move copies just the kept bytes and never reads the poisoned
    // tail.
    B->Size = Bytes;
    return Handle;
  }
  // The old block is freed only after the copy, so a failure here leaves it as it was.
  unsigned char* Data = Allocate(Bytes, false);
  if (Data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const size_t Keep = Bytes < B->Size ? Bytes : B->Size;
  std::memcpy(Data, B->Data, Keep);
  // Only the grown tail is zeroed: 10 bytes grown to 16 with GMEM_ZEROINIT copies 10 and zeroes 6.
  if (Bytes > Keep && (Flags & GMEM_ZEROINIT) != 0) std::memset(Data + Keep, 0, Bytes - Keep);
  // The old address leaves ByAddress before it is freed, so GlobalHandle can't return a handle for
  // freed memory.
  T.ByAddress.erase(B->Data);
  std::free(B->Data);
  B->Data = Data;
  B->Size = Bytes;
  T.ByAddress[Data] = Handle;
  return Handle;
}

void* GlobalLock(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  Block* B = T.Find(Handle);
  if (B == nullptr) return nullptr;
  ++B->Locks;
  return B->Data;
}

int GlobalUnlock(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  Block* B = T.Find(Handle);
  if (B == nullptr) return 0;
  if (B->Locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return 0;
  }
  --B->Locks;
  // Clearing the error lets a caller tell the 0 of a final unlock from the 0 of a failure.
  if (B->Locks == 0) SetLastError(0);
  return B->Locks > 0 ? 1 : 0;
}

size_t GlobalSize(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  Block* B = T.Find(Handle);
  return B == nullptr ? 0 : B->Size;
}

HGLOBAL GlobalHandle(const void* Address) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  auto It = T.ByAddress.find(Address);
  if (It == T.ByAddress.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return It->second;
}

HGLOBAL GlobalFree(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  auto It = T.Blocks.find(Handle);
  if (It == T.Blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Handle;
  }
  T.ByAddress.erase(It->second.Data);
  std::free(It->second.Data);
  T.Blocks.erase(It);
  return 0;
}

// B is looked up only when A is found, so the last error names the first unknown handle; lock
// counts stay with their handles because only Data and Size swap, and rewriting both ByAddress
// entries suffices since the two addresses just change owners.
bool GlobalExchange(HGLOBAL A, HGLOBAL B) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  Block* BA = T.Find(A);
  Block* BB = BA == nullptr ? nullptr : T.Find(B);
  if (BB == nullptr) return false;
  std::swap(BA->Data, BB->Data);
  std::swap(BA->Size, BB->Size);
  T.ByAddress[BA->Data] = A;
  T.ByAddress[BB->Data] = B;
  return true;
}

int GlobalLockCount(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  auto It = T.Blocks.find(Handle);
  return It == T.Blocks.end() ? -1 : It->second.Locks;
}

bool GlobalIsHandle(HGLOBAL Handle) {
  Table& T = TheTable();
  std::lock_guard Lock(T.Guard);
  return T.Blocks.contains(Handle);
}

}  // namespace platform
