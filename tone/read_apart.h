// The image an operation reads while it writes another that may be the same object.
#pragma once

#include <memory>

#include "image/dibunit.h"

// In, or a copy of In kept in Copy when Out is In: pixels written there would be read again.
inline const TDIB& ReadApart(const TDIB& In, const TDIB* Out, std::unique_ptr<TDIB>& Copy) {
  if (Out != &In) return In;
  Copy = In.Duplicate();
  return *Copy;
}
