/*
 * Holds the process-wide limit on image pixels and the check that refuses larger sizes; a
 * TOwnImagesScope object turns the check off for its own thread while it lives.
 */
#include "image/image_limits.h"

#include <atomic>
#include <string>

#include "image/messages.h"
#include "rtl/exceptions.h"

namespace {
std::atomic<int64_t> Limit{DefaultMaxImagePixels};
thread_local bool OwnImages = false;
}  // namespace

// Nested scopes put back the outer flag on exit.
TOwnImagesScope::TOwnImagesScope() : FOuter(OwnImages) { OwnImages = true; }
TOwnImagesScope::~TOwnImagesScope() { OwnImages = FOuter; }

int64_t MaxImagePixels() { return Limit.load(std::memory_order_relaxed); }

void SetMaxImagePixels(int64_t Pixels) {
  // Zero or a negative value restores the default.
  Limit.store(Pixels > 0 ? Pixels : DefaultMaxImagePixels, std::memory_order_relaxed);
}

void CheckImagePixels(int64_t Width, int64_t Height) {
  if (OwnImages) return;
  const int64_t Max = MaxImagePixels();
  // Divided, not multiplied: the sizes may fill 64 bits.
  if (Width > 0 && Height > 0 && Width <= Max / Height) return;
  if (Width <= 0 || Height <= 0) throw EHalvenmoricException(msgInvalidImageSize);
  throw EHalvenmoricException("The image is " + std::to_string(Width) + " x " + std::to_string(Height) +
                              " pixels, more than the limit of " + std::to_string(Max) + msgPixelLimitTail);
}
