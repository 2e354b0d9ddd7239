/*
 * Engine loads the shared library at run time and binds each C function. It opens a session with
 * the chosen engine, and any failure records a message in FProblem and leaves the session null, so
 * Read then returns false. ScaleRangeEngine instead runs the recogniser linked into this program,
 * with its scale range set by a derived class.
 */
#include "engine.h"

#include <dlfcn.h>

#include <chrono>
#include <exception>
#include <vector>

#include "engine/HalvenmoricE13B.h"
#include "image/dibunit.h"

namespace accuracy {

namespace {

// The recogniser's scale range is a field of its own; a derived class sets it.
class TScaledRecognizer : public TE13BNewRecognizer {
public:
  // The fields are set after the base constructor has run.
  TScaledRecognizer(int StartScale, int EndScale) {
    FStartScale = StartScale;
    FEndScale = EndScale;
  }
};

template <class F>
bool Bind(void* Library, const char* Name, F& Out, std::string& Problem) {
  Out = reinterpret_cast<F>(dlsym(Library, Name));
  // Only the first missing name is recorded, so Problem shows the first gap.
  if (!Out && Problem.empty()) Problem = std::string("the library does not define ") + Name + " yet";
  return Out != nullptr;
}

}  // namespace

Engine::Engine(const std::string& Library, int Index) {
  FLibrary = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FLibrary) {
    const char* Why = dlerror();
    FProblem = "cannot load " + Library + ": " + (Why ? Why : "unknown reason");
    return;
  }
  bool All = true;
  // &= does not short-circuit, so every function is looked up even after one is missing.
  All &= Bind(FLibrary, "E13B_Init", FInit, FProblem);
  All &= Bind(FLibrary, "E13B_Done", FDone, FProblem);
  All &= Bind(FLibrary, "E13B_SetParameter", FSetParameter, FProblem);
  All &= Bind(FLibrary, "E13B_LoadImage", FLoadImage, FProblem);
  All &= Bind(FLibrary, "E13B_FreeImage", FFreeImage, FProblem);
  All &= Bind(FLibrary, "E13B_Read", FRead, FProblem);
  All &= Bind(FLibrary, "E13B_ResultLineLength", FLength, FProblem);
  All &= Bind(FLibrary, "E13B_ResultLineChars", FChars, FProblem);
  if (!All) return;
  E13B_SESSION S = nullptr;
  const int Status = FInit(nullptr, nullptr, &S);
  if (Status != E13B_OK || !S) {
    FProblem = "E13B_Init returned " + std::to_string(Status);
    return;
  }
  // A refused engine choice closes the session at once, so FSession stays null and nothing is left
  // open.
  if (FSetParameter(S, E13B_PARAM_ENGINE, Index) != E13B_OK) {
    FDone(S);
    FProblem = "E13B_SetParameter refused the engine choice";
    return;
  }
  FSession = S;
}

// The session is closed before the library is unloaded, since FDone lives in that library.
Engine::~Engine() {
  if (FSession) FDone(FSession);
  if (FLibrary) dlclose(FLibrary);
}

bool Engine::Read(const std::string& File, std::string& Line, double& Seconds) {
  Line.clear();
  Seconds = 0;
  if (!FSession) return false;
  const E13B_IMAGE Image = FLoadImage(FSession, File.c_str());
  // Both the load error value and 0 count as a failed load.
  if (Image == E13B_ERROR_LOAD || Image == 0) return false;
  const auto Start = std::chrono::steady_clock::now();
  // Only FRead is timed, not the load or the fetching of the result.
  const int Status = FRead(FSession, Image, 0);
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  int32_t Length = 0;
  bool Ok = Status == E13B_OK && FLength(FSession, 0, &Length) == E13B_OK && Length >= 0;
  if (Ok) {
    // One extra zeroed byte leaves room for a terminator after Length characters.
    std::vector<char> Chars(size_t(Length) + 1, 0);
    Ok = FChars(FSession, 0, Chars.data()) == E13B_OK;
    // The matrix engine inserts spaces between fields; the truth has none.
    for (int32_t i = 0; Ok && i < Length; ++i)
      if (Chars[size_t(i)] != ' ') Line += Chars[size_t(i)];
  }
  // Reached on every path after a successful load, so the image is freed even when the read
  // failed.
  FFreeImage(FSession, Image);
  return Ok;
}

ScaleRangeEngine::ScaleRangeEngine(int StartScale, int EndScale)
    : FRecognizer(std::make_unique<TScaledRecognizer>(StartScale, EndScale)) {}

ScaleRangeEngine::~ScaleRangeEngine() = default;

bool ScaleRangeEngine::Read(const std::string& File, std::string& Line, double& Seconds) {
  Line.clear();
  Seconds = 0;
  try {
    TDIB Image;
    Image.LoadFromFile(File);
    const auto Start = std::chrono::steady_clock::now();
    // The clock starts before the result is cleared, so clearing counts in Seconds.
    FRecognizer->Result().Clear();
    FRecognizer->Execute(Image);
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Line = FRecognizer->Result().AsString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace accuracy
