/*
 * Scrambles an image by swapping whole strips of rows in an order drawn from a keyed linear
 * congruential generator, and hashes the pixel buffer with SHA-1. The strip pairs depend only on
 * Key and the strip count, not on pixels, so a second Encrypt with the same arguments swaps them
 * back.
 */
#include "image/strip_scramble.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace dibunit {

int64_t TPseudoRandomGenerator::NextSeed() {
  constexpr long double Two32 = 4294967296.0L;
  long double Seed = static_cast<long double>(FRandomSeed) * 134775813.0L + 1.0L;
  // Reduces Seed*134775813+1 modulo 2^32 by subtracting whole multiples of 2^32.
  Seed = Seed - std::truncl(Seed / Two32) * Two32;
  FRandomSeed = rtl::Round(Seed);
  return FRandomSeed;
}

int32_t TPseudoRandomGenerator::GetRandom(int32_t N) {
  return rtl::FpuGuarded([&] {
    long double X = static_cast<long double>(NextSeed()) / 4294967296.0L;
    // A negative seed leaves X in (-1, 0), so adding 1 brings it into [0, 1); truncating X*N then
    // yields 0..N-1.
    if (X < 0) X += 1.0L;
    return int32_t(rtl::Trunc(X * static_cast<long double>(N)));
  });
}

}  // namespace dibunit

void FileOps::Encrypt(int32_t Key, int32_t StripSize) {
  TDIB& D = self();
  if (StripSize == 0) throw rtl::EDivByZero();
  const int64_t Strips = int64_t(D.Height()) / StripSize;
  // Rows past the last whole strip are never moved, e.g. the last 2 of 10 rows with StripSize 4.
  if (Strips <= 1) return;
  dibunit::TPseudoRandomGenerator Generator;
  Generator.SetRandomSeed(Key);
  std::vector<uint8_t> Moved(size_t(Strips), 0);
  std::vector<uint8_t> Row(D.BytesPerLine());
  int64_t Exchanges = 0;
  for (int64_t j = 0; j < Strips; ++j) {
    if (Moved[size_t(j)]) continue;
    Moved[size_t(j)] = 1;
    int64_t b;
    do {
      // Marking j first rules out b == j, so redraws continue until b names a strip not yet
      // swapped.
      b = j + Generator.GetRandom(int32_t(Strips - j));
    } while (Moved[size_t(b)]);
    for (int64_t k = 0; k < StripSize; ++k) {
      uint8_t* A = D.ScanLine(int32_t(j * StripSize + k));
      uint8_t* B = D.ScanLine(int32_t(b * StripSize + k));
      std::memcpy(Row.data(), A, Row.size());
      std::memcpy(A, B, Row.size());
      std::memcpy(B, Row.data(), Row.size());
    }
    Moved[size_t(b)] = 1;
    // Each exchange moves two strips; with 5 strips, 2 swaps leave one strip in place.
    if (++Exchanges == Strips / 2) break;
  }
}

std::string FileOps::GetHashSHA1() {
  TDIB& D = self();
  if (!D.Empty()) D.BlankUnusedPixel(true);
  const size_t Bytes = size_t(D.Height()) * D.BytesPerLine();
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  static const unsigned char Nothing = 0;
  // An empty buffer passes a dummy pointer with length 0, giving the digest of no bytes.
  if (EVP_Digest(Bytes > 0 ? D.Bits() : &Nothing, Bytes, Digest, &Length, EVP_sha1(), nullptr) != 1)
    throw rtl::Exception("SHA-1 digest failed");
  static const char Hex[] = "0123456789ABCDEF";
  std::string Result;
  for (unsigned int i = 0; i < Length; ++i) {
    Result += Hex[Digest[i] >> 4];
    Result += Hex[Digest[i] & 15];
  }
  return Result;
}
