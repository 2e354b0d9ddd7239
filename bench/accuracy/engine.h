// The library's C interface reached the way a host reaches it: the shared library is loaded at
// run time, so this program builds and runs, and reports what is missing, while the library
// does not define the functions yet.
#pragma once

#include <memory>
#include <string>

#include "halve13b.h"

class TE13BNewRecognizer;

namespace accuracy {

class Engine {
public:
  // Loads Library and opens a session that reads with engine Index (0 template, 1 matrix).
  Engine(const std::string& Library, int Index);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool Ready() const { return FSession != nullptr; }
  // Why the engine is not ready.
  const std::string& Problem() const { return FProblem; }

  // Reads one BMP file: the code line without spaces, or false (and Line empty) when the file
  // did not load or the read failed. Seconds receives the time of the read call alone.
  bool Read(const std::string& File, std::string& Line, double& Seconds);

private:
  void* FLibrary = nullptr;
  E13B_SESSION FSession = nullptr;
  std::string FProblem;
  decltype(&E13B_Init) FInit = nullptr;
  decltype(&E13B_Done) FDone = nullptr;
  decltype(&E13B_SetParameter) FSetParameter = nullptr;
  decltype(&E13B_LoadImage) FLoadImage = nullptr;
  decltype(&E13B_FreeImage) FFreeImage = nullptr;
  decltype(&E13B_Read) FRead = nullptr;
  decltype(&E13B_ResultLineLength) FLength = nullptr;
  decltype(&E13B_ResultLineChars) FChars = nullptr;
};

// The template recogniser of the library this program is built with, reading with template
// scales StartScale to EndScale percent instead of its own 99 to 101: what that setting, which
// no session parameter reaches, costs and gains.
class ScaleRangeEngine {
public:
  ScaleRangeEngine(int StartScale, int EndScale);
  ~ScaleRangeEngine();
  // As Engine::Read.
  bool Read(const std::string& File, std::string& Line, double& Seconds);

private:
  std::unique_ptr<TE13BNewRecognizer> FRecognizer;
};

}  // namespace accuracy
