// The fuzzer's bytes as the packed bitmap a host hands to E13B_Read.
#include <cstring>

#include "halve13b.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static E13B_SESSION Session = [] {
    E13B_SESSION S = nullptr;
    E13B_Init(nullptr, nullptr, &S);
    return S;
  }();
  const intptr_t Block = GlobalAlloc(GMEM_MOVEABLE, Size > 0 ? Size : 1);
  if (Block == 0) return 0;
  if (void* P = GlobalLock(Block)) {
    if (Size > 0) std::memcpy(P, Data, Size);
    GlobalUnlock(Block);
    E13B_Read(Session, Block, 0);
    int32_t Length = 0;
    E13B_ResultLineLength(Session, 0, &Length);
  }
  GlobalFree(Block);
  return 0;
}
