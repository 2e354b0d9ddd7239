// How large an image a file may declare: checked from the file's header, before a decoder
// allocates anything, so that a few bytes that promise a huge picture cost nothing.
#pragma once

#include <cstdint>

// Far above any scanned page: a letter page at 1200 dpi is 135 million pixels.
inline constexpr int64_t DefaultMaxImagePixels = 180000000;

// The limit of the process, in pixels; every decoder reads it.
int64_t MaxImagePixels();
// Sets the limit; 0 or less restores the default.
void SetMaxImagePixels(int64_t Pixels);
// Raises EHalvenmoricException naming the size and the limit when Width x Height is above it.
void CheckImagePixels(int64_t Width, int64_t Height);

// While one lives, images on this thread load without the limit: for the library's own
// embedded bitmaps, which a host's limit for outside files must not refuse.
class TOwnImagesScope {
public:
  TOwnImagesScope();
  ~TOwnImagesScope();
  TOwnImagesScope(const TOwnImagesScope&) = delete;
  TOwnImagesScope& operator=(const TOwnImagesScope&) = delete;

private:
  bool FOuter;
};
