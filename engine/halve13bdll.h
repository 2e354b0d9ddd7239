// The session behind the exported E13B_ functions of include/halve13b.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/HalvenmoricE13B.h"
#include "halve13b.h"

inline constexpr const char* DefaultCodelinePattern =
    "<[0-9]{7}<[0-9]{3}=[0-9]{4}:(([0-9]{16})|([0-9]{12}))<";

// One host session: the two recognisers and which of them is active.
class TSessionInfo {
public:
  // Recogniser 0 (template, with the default code-line pattern) and recogniser 1 (matrix, no
  // prototypes yet); recogniser 0 active.
  TSessionInfo();
  // Frees recogniser 0, then recogniser 1.
  ~TSessionInfo();
  TSessionInfo(const TSessionInfo&) = delete;
  TSessionInfo& operator=(const TSessionInfo&) = delete;

  TVirtualRecognizer& Active() const { return *FRecognizer[FEngineIndex]; }
  TE13BNewRecognizer& Template() const { return static_cast<TE13BNewRecognizer&>(*FRecognizer[0]); }
  TMatrixRecognizer& Matrix() const { return static_cast<TMatrixRecognizer&>(*FRecognizer[1]); }

  std::unique_ptr<TVirtualRecognizer> FRecognizer[2];
  int32_t FEngineIndex = 0;
};

// The live session a handle stands for, or nullptr for a null, unknown or closed handle.
TSessionInfo* FindSession(E13B_SESSION Session);

// Copies the NUL-terminated 8-bit text at Address; false when it cannot be read (also for 0).
bool ReadHostText(const char* Address, std::string& Text);
