/*
 * Runs the GIF decoder on each fuzzer input through the shared FuzzDecoder harness.
 */
#include "fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzDecoder(Data, Size, [](TDIB& Image, rtl::TStream& Stream) { Image.LoadGIFFromStream(Stream); });
}
