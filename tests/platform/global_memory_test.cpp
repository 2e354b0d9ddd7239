/*
 * Tests a handle-based block allocator. Blocks are allocated to handles and locked to get
 * pointers, with lock counts that nest. They are resized and exchanged while each handle stays the
 * same, then freed. Bad handles and oversized requests fail and set the last error. The last test
 * runs the same calls from several threads at once.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/last_error.h"

using namespace platform;

TEST(GlobalMemory, HandleStaysAcrossReAllocAndSizeIsExact) {
  const HGLOBAL H = GlobalAlloc(GHND, 10);
  ASSERT_NE(H, 0u);
  // The handle must fit in 32 bits.
  EXPECT_LE(H, 0xFFFFFFFFu);
  EXPECT_EQ(GlobalSize(H), 10u);
  auto* P = static_cast<unsigned char*>(GlobalLock(H));
  // GHND gives zero-filled memory.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(P[i], 0);
  std::memcpy(P, "0123456789", 10);
  EXPECT_EQ(GlobalHandle(P), H);
  // GlobalUnlock returns the locks still held, so 0 after the single lock.
  EXPECT_EQ(GlobalUnlock(H), 0);
  // Growing from 10 to 20 with GMEM_ZEROINIT keeps the first 10 bytes and zeroes the new 10, as
  // the next lines check.
  EXPECT_EQ(GlobalReAlloc(H, 20, GMEM_MOVEABLE | GMEM_ZEROINIT), H);
  EXPECT_EQ(GlobalSize(H), 20u);
  P = static_cast<unsigned char*>(GlobalLock(H));
  EXPECT_EQ(std::memcmp(P, "0123456789", 10), 0);
  EXPECT_EQ(P[19], 0);
  GlobalUnlock(H);
  EXPECT_EQ(GlobalReAlloc(H, 4, GMEM_MOVEABLE), H);
  EXPECT_EQ(GlobalSize(H), 4u);
  // GlobalFree returns 0 on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(H), 0u);
}

// A holder of the lock keeps its pointer: a locked block shrinks where it is, while growth and
// unlocked blocks are reallocated.
TEST(GlobalMemory, LockedBlockShrinksInPlace) {
  const HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE, 10);
  auto* P = static_cast<unsigned char*>(GlobalLock(H));
  std::memcpy(P, "0123456789", 10);
  EXPECT_EQ(GlobalReAlloc(H, 4, GMEM_MOVEABLE | GMEM_ZEROINIT), H);
  EXPECT_EQ(GlobalSize(H), 4u);
  // The resize leaves the lock in place, and P still maps back to H.
  EXPECT_EQ(GlobalLockCount(H), 1);
  EXPECT_EQ(GlobalHandle(P), H);
  EXPECT_EQ(std::memcmp(P, "0123", 4), 0);
  EXPECT_EQ(GlobalReAlloc(H, 4, GMEM_MOVEABLE), H);
  // Locking again returns the same pointer and raises the count to 2.
  EXPECT_EQ(GlobalLock(H), P);
  GlobalUnlock(H);
  EXPECT_EQ(GlobalReAlloc(H, 12, GMEM_MOVEABLE | GMEM_ZEROINIT), H);
  auto* Grown = static_cast<unsigned char*>(GlobalLock(H));
  // The four bytes kept from the shrink survive, and the eight added bytes are zero.
  EXPECT_EQ(std::memcmp(Grown, "0123\0\0\0\0\0\0\0\0", 12), 0);
  EXPECT_EQ(GlobalReAlloc(H, 12, 0), H);  // a locked fixed-flag block may keep its size
  GlobalUnlock(H);
  GlobalUnlock(H);
  EXPECT_EQ(GlobalFree(H), 0u);
}

TEST(GlobalMemory, LockCountsNest) {
  const HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE, 1);
  GlobalLock(H);
  GlobalLock(H);
  EXPECT_EQ(GlobalLockCount(H), 2);
  EXPECT_EQ(GlobalUnlock(H), 1);
  EXPECT_EQ(GlobalUnlock(H), 0);
  // A handle that is not locked returns 0 from GlobalUnlock.
  EXPECT_EQ(GlobalUnlock(H), 0);  // not locked: fails, count stays 0
  EXPECT_EQ(GlobalLockCount(H), 0);
  GlobalFree(H);
}

TEST(GlobalMemory, UnknownAndFreedHandlesFailCleanly) {
  const HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE, 8);
  GlobalFree(H);
  // These are a null handle, a freed handle and two values never issued; each call fails and
  // leaves ERROR_INVALID_HANDLE.
  for (HGLOBAL Bad : {HGLOBAL(0), H, HGLOBAL(-7), HGLOBAL(12345)}) {
    EXPECT_EQ(GlobalLock(Bad), nullptr);
    EXPECT_EQ(GlobalSize(Bad), 0u);
    EXPECT_EQ(GlobalReAlloc(Bad, 4, GMEM_MOVEABLE), 0u);
    EXPECT_EQ(GlobalFree(Bad), Bad);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  int Local = 0;
  EXPECT_EQ(GlobalHandle(&Local), 0u);
  // One byte over GlobalMaxBlockSize is refused.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, GlobalMaxBlockSize + 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(GlobalMemory, ExchangeSwapsMemoryAndKeepsHandlesAndLocks) {
  const HGLOBAL A = GlobalAlloc(GMEM_MOVEABLE, 3), B = GlobalAlloc(GMEM_MOVEABLE, 5);
  auto* PA = static_cast<unsigned char*>(GlobalLock(A));
  std::memcpy(PA, "abc", 3);
  GlobalUnlock(A);
  std::memcpy(GlobalLock(B), "01234", 5);
  GlobalLock(B);
  // The memory is swapped, but lock counts stay with their handles: B keeps its 2 locks over A's
  // former 3 bytes.
  ASSERT_TRUE(GlobalExchange(A, B));
  EXPECT_EQ(GlobalSize(A), 5u);
  EXPECT_EQ(GlobalSize(B), 3u);
  EXPECT_EQ(GlobalLockCount(A), 0);
  EXPECT_EQ(GlobalLockCount(B), 2);
  // PA pointed into A's old block, which now belongs to B.
  EXPECT_EQ(GlobalHandle(PA), B);
  EXPECT_EQ(std::memcmp(GlobalLock(A), "01234", 5), 0);
  EXPECT_EQ(GlobalHandle(GlobalLock(B)), B);
  EXPECT_EQ(std::memcmp(GlobalLock(B), "abc", 3), 0);
  // An unknown handle on either side changes nothing.
  const HGLOBAL Gone = GlobalAlloc(GMEM_MOVEABLE, 1);
  GlobalFree(Gone);
  // On failure neither block changes, as the sizes below confirm.
  EXPECT_FALSE(GlobalExchange(A, Gone));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GlobalExchange(Gone, B));
  EXPECT_EQ(GlobalSize(A), 5u);
  EXPECT_EQ(GlobalSize(B), 3u);
  EXPECT_EQ(GlobalFree(A), 0u);
  EXPECT_EQ(GlobalFree(B), 0u);
}

// Four threads each run 500 alloc, lock, unlock, grow and free cycles; every pointer must map back
// to its own handle.
TEST(GlobalMemory, SafeFromSeveralThreads) {
  std::vector<std::thread> Threads;
  for (int t = 0; t < 4; ++t)
    Threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        const HGLOBAL H = GlobalAlloc(GHND, size_t(i + 1));
        void* P = GlobalLock(H);
        EXPECT_EQ(GlobalHandle(P), H);
        GlobalUnlock(H);
        GlobalReAlloc(H, size_t(i + 2), GMEM_MOVEABLE);
        EXPECT_EQ(GlobalFree(H), 0u);
      }
    });
  for (auto& T : Threads) T.join();
}
