// The exported functions: sessions, reads, results, parameters and image handles. No exception
// leaves them; every failure becomes the function's status or handle value.
#include "engine/halve13bdll.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/template_recognizer.h"
#include "image/dibunit.h"
#include "platform/global_memory.h"
#include "platform/resources.h"
#include "rtl/exceptions.h"

// ---- Sessions ------------------------------------------------------------------------------------

TSessionInfo::TSessionInfo() {
  FRecognizer[0] = std::make_unique<TE13BNewRecognizer>();
  FRecognizer[0]->SetRegExp(DefaultCodelinePattern);
  FRecognizer[1] = std::make_unique<TMatrixRecognizer>();
}

TSessionInfo::~TSessionInfo() {
  for (auto& Recognizer : FRecognizer) {
    std::unique_ptr<TVirtualRecognizer> Doomed = std::move(Recognizer);
    Doomed.reset();
  }
}

namespace {

// Handles are tokens from a counter, not addresses: a closed handle never names a later
// session, and a handle the library did not give out names none.
class TSessionRegistry {
public:
  E13B_SESSION Register(std::unique_ptr<TSessionInfo> Session) {
    std::lock_guard Lock(FGuard);
    FNext += 8;
    FLive[FNext] = std::move(Session);
    return reinterpret_cast<E13B_SESSION>(FNext);
  }
  TSessionInfo* Find(E13B_SESSION Handle) {
    std::lock_guard Lock(FGuard);
    auto It = FLive.find(reinterpret_cast<uintptr_t>(Handle));
    return It == FLive.end() ? nullptr : It->second.get();
  }
  std::unique_ptr<TSessionInfo> Remove(E13B_SESSION Handle) {
    std::lock_guard Lock(FGuard);
    auto It = FLive.find(reinterpret_cast<uintptr_t>(Handle));
    if (It == FLive.end()) return nullptr;
    std::unique_ptr<TSessionInfo> Session = std::move(It->second);
    FLive.erase(It);
    return Session;
  }

private:
  std::mutex FGuard;
  std::unordered_map<uintptr_t, std::unique_ptr<TSessionInfo>> FLive;
  uintptr_t FNext = 0x5E551000;
};

TSessionRegistry& Sessions() {
  static TSessionRegistry* Registry = new TSessionRegistry;  // outlives hosts' static destructors
  return *Registry;
}

// Fills the host's buffer from line 0 of a live session's active result.
template <class Fill>
int CopyResultLine(E13B_SESSION Session, int32_t Line, const void* Buffer, Fill&& Copy) {
  const TSessionInfo* Info = FindSession(Session);
  if (Info == nullptr) return E13B_ERROR_FAILED;
  // The line is judged before the buffer: a host asking for line 1 learns there is none.
  if (Line != 0) return E13B_ERROR_LINE;
  if (Buffer == nullptr) return E13B_ERROR_FAILED;
  Copy(Info->Active().Result());
  return E13B_OK;
}

bool FitsInt32(intptr_t Value) {
  return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

TSessionInfo* FindSession(E13B_SESSION Session) { return Sessions().Find(Session); }

bool ReadHostText(const char* Address, std::string& Text) {
  Text.clear();
  if (Address == nullptr) return false;
  // The text is copied by the kernel a page at a time, so an address the host cannot read
  // gives an error instead of a fault.
  const size_t PageSize = size_t(sysconf(_SC_PAGESIZE));
  std::vector<char> Buffer(PageSize);
  uintptr_t At = reinterpret_cast<uintptr_t>(Address);
  for (;;) {
    const size_t Chunk = PageSize - At % PageSize;
    iovec Local{Buffer.data(), Chunk};
    iovec Remote{reinterpret_cast<void*>(At), Chunk};
    const ssize_t N = process_vm_readv(getpid(), &Local, 1, &Remote, 1, 0);
    if (N < 0 && (errno == ENOSYS || errno == EPERM)) {  // no such call here: trust the host
      Text.append(reinterpret_cast<const char*>(At));
      return true;
    }
    if (N <= 0) return false;
    const void* Nul = std::memchr(Buffer.data(), 0, size_t(N));
    if (Nul != nullptr) {
      Text.append(Buffer.data(), static_cast<const char*>(Nul) - Buffer.data());
      return true;
    }
    Text.append(Buffer.data(), size_t(N));
    At += uintptr_t(N);
  }
}

// ---- Exports -------------------------------------------------------------------------------------

extern "C" {

E13B_API int E13B_Init(const char* Reserved1, const char* Reserved2, E13B_SESSION* Session) {
  return E13B_InitEx(Reserved1, Reserved2, Session, 0);
}

E13B_API int E13B_InitEx(const char*, const char*, E13B_SESSION* Session, int32_t) {
  if (Session == nullptr) return E13B_ERROR_INIT;
  try {
    auto Info = std::make_unique<TSessionInfo>();
    try {
      platform::TResourceStream Stream("E13B", "USERDATA");
      Info->Matrix().Prototypes().LoadFromStream(Stream);
    } catch (...) {
      return E13B_ERROR_PROTOTYPES;
    }
    *Session = Sessions().Register(std::move(Info));
    return E13B_OK;
  } catch (...) {
    return E13B_ERROR_INIT;
  }
}

E13B_API int E13B_Done(E13B_SESSION Session) {
  try {
    if (Sessions().Remove(Session) == nullptr) return E13B_ERROR_FAILED;
    return E13B_OK;
  } catch (...) {
    return E13B_ERROR_FAILED;
  }
}

E13B_API int E13B_Read(E13B_SESSION Session, E13B_IMAGE Image, int32_t) {
  try {
    TSessionInfo* Info = FindSession(Session);
    const HGLOBAL Handle = HGLOBAL(Image);
    if (Info == nullptr || !platform::GlobalIsHandle(Handle)) return E13B_ERROR_READ;
    // The block stays the host's: the wrapper never frees it, also when it refuses the header.
    TDIB Wrapper;
    Wrapper.SetFreeMemory(false);
    Wrapper.SetHandle(Handle);
    TVirtualRecognizer& Recognizer = Info->Active();
    Recognizer.Result().Clear();
    Recognizer.Execute(Wrapper);
    return E13B_OK;
  } catch (...) {
    return E13B_ERROR_READ;
  }
}

E13B_API int E13B_ResultLinesCount(E13B_SESSION Session, int32_t* Count) {
  if (FindSession(Session) == nullptr || Count == nullptr) return E13B_ERROR_FAILED;
  *Count = 1;
  return E13B_OK;
}

E13B_API int E13B_ResultLineLength(E13B_SESSION Session, int32_t Line, int32_t* Length) {
  const TSessionInfo* Info = FindSession(Session);
  if (Info == nullptr || Length == nullptr) return E13B_ERROR_FAILED;
  if (Line != 0) {
    *Length = 0;
    return E13B_ERROR_LINE;
  }
  *Length = Info->Active().Result().Count();
  return E13B_OK;
}

E13B_API int E13B_ResultLineChars(E13B_SESSION Session, int32_t Line, char* Chars) {
  return CopyResultLine(Session, Line, Chars, [&](const TRecognizerResult& Result) {
    // One byte per result, as the length promised the host.
    for (int32_t i = 0; i < Result.Count(); ++i) {
      const std::string& Code = Result.GetItem(i).Code;
      Chars[i] = Code.size() == 1 ? Code[0] : '?';
    }
    Chars[Result.Count()] = '\0';
  });
}

E13B_API int E13B_ResultLineConfidences(E13B_SESSION Session, int32_t Line, float* Confidences) {
  return CopyResultLine(Session, Line, Confidences, [&](const TRecognizerResult& Result) {
    for (int32_t i = 0; i < Result.Count(); ++i) Confidences[i] = float(Result.GetItem(i).Confidence);
  });
}

E13B_API int E13B_ResultLineRects(E13B_SESSION Session, int32_t Line, E13B_RECT* Rects) {
  return CopyResultLine(Session, Line, Rects, [&](const TRecognizerResult& Result) {
    for (int32_t i = 0; i < Result.Count(); ++i) {
      const TRect& R = Result.GetItem(i).Rect;
      Rects[i] = E13B_RECT{R.Left, R.Top, R.Right, R.Bottom};
    }
  });
}

E13B_API int E13B_SetParameter(E13B_SESSION Session, int32_t Code, intptr_t Value) {
  try {
    TSessionInfo* Info = FindSession(Session);
    if (Info == nullptr) return E13B_ERROR_FAILED;
    const char16_t Symbol = char16_t(Value & 0xFFFF);
    switch (Code) {
      case E13B_PARAM_RECOGNIZE_SPACES: Info->Matrix().SetRecognizeSpaces((Value & 0xFF) != 0); break;
      case E13B_PARAM_ENGINE: Info->FEngineIndex = Value == 0 ? 0 : 1; break;
      case E13B_PARAM_EXPECTED_CHARS:
        if (!FitsInt32(Value)) return E13B_ERROR_FAILED;
        Info->Active().SetExpectedCharacters(int32_t(Value));
        break;
      case E13B_PARAM_SYMBOL_TRANSIT: Info->Active().SetSymbol1(Symbol); break;
      case E13B_PARAM_SYMBOL_AMOUNT: Info->Active().SetSymbol2(Symbol); break;
      case E13B_PARAM_SYMBOL_ONUS: Info->Active().SetSymbol3(Symbol); break;
      case E13B_PARAM_SYMBOL_DASH: Info->Active().SetSymbol4(Symbol); break;
      case E13B_PARAM_MAX_RESOLUTION:
        // The read divides by it.
        if (Value <= 0 || !FitsInt32(Value)) return E13B_ERROR_FAILED;
        Info->Template().SetMaxResolution(int32_t(Value));
        break;
      case E13B_PARAM_COLOUR_CHANNELS: Info->Template().SetMultiSpectralAnalysis(Value != 0); break;
      case E13B_PARAM_PATTERN: {
        std::string Pattern;
        if (Value != 0 && !ReadHostText(reinterpret_cast<const char*>(Value), Pattern))
          return E13B_ERROR_FAILED;
        CheckCodelinePattern(Pattern);  // a bad pattern keeps the one in force
        Info->Template().SetRegExp(Pattern);
        break;
      }
      default: return E13B_ERROR_PARAMETER;
    }
    return E13B_OK;
  } catch (...) {
    return E13B_ERROR_FAILED;
  }
}

E13B_API E13B_IMAGE E13B_LoadImage(E13B_SESSION, const char* FileName) {
  try {
    std::string Name;
    if (!ReadHostText(FileName, Name)) return E13B_ERROR_LOAD;
    TDIB Image;
    Image.LoadFromFile(Name, 0, 300, nullptr, true, nullptr, nullptr);
    Image.SetFreeMemory(false);
    return E13B_IMAGE(Image.GetHandle());
  } catch (...) {
    return E13B_ERROR_LOAD;
  }
}

// A conversion that fails gives 0, the empty image a nil bitmap handle gives: never a handle
// value that E13B_FreeImage or E13B_Read could take for a block.
E13B_API E13B_IMAGE E13B_ImportImage(E13B_SESSION, intptr_t Bitmap, intptr_t Palette) {
  try {
    TDIB Image;
    Image.ImportFromDDB(platform::HBITMAP(Bitmap), platform::HPALETTE(Palette));
    Image.SetFreeMemory(false);
    return E13B_IMAGE(Image.GetHandle());
  } catch (...) {
    return 0;
  }
}

E13B_API void E13B_FreeImage(E13B_SESSION, E13B_IMAGE Image) {
  try {
    const HGLOBAL Handle = HGLOBAL(Image);
    if (!platform::GlobalIsHandle(Handle)) return;
    TDIB Owner;  // frees the block when it goes
    try {
      Owner.SetHandle(Handle);
    } catch (...) {
      platform::GlobalFree(Handle);  // a refused header is released all the same
      return;
    }
    Owner.SetFreeMemory(true);
  } catch (...) {
  }
}

E13B_API intptr_t GlobalAlloc(uint32_t Flags, size_t Bytes) {
  return intptr_t(platform::GlobalAlloc(Flags, Bytes));
}

E13B_API intptr_t GlobalReAlloc(intptr_t Block, size_t Bytes, uint32_t Flags) {
  return intptr_t(platform::GlobalReAlloc(HGLOBAL(Block), Bytes, Flags));
}

E13B_API void* GlobalLock(intptr_t Block) { return platform::GlobalLock(HGLOBAL(Block)); }

E13B_API int GlobalUnlock(intptr_t Block) { return platform::GlobalUnlock(HGLOBAL(Block)); }

E13B_API size_t GlobalSize(intptr_t Block) { return platform::GlobalSize(HGLOBAL(Block)); }

E13B_API intptr_t GlobalFree(intptr_t Block) { return intptr_t(platform::GlobalFree(HGLOBAL(Block))); }

}  // extern "C"
