// One decoder run on the fuzzer's bytes: any outcome but a clean error or an image is a fault.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dibunit.h"
#include "image/image_limits.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

template <class LoadFn>
int FuzzDecoder(const uint8_t* Data, size_t Size, LoadFn Load) {
  // Large enough for any picture a small input can describe, small enough to run fast.
  SetMaxImagePixels(4000000);
  rtl::TMemoryStream Stream;
  if (Size > 0) Stream.WriteBuffer(Data, int64_t(Size));
  Stream.SetPosition(0);
  TDIB Image;
  try {
    Load(Image, Stream);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
