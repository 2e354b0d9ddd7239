// Fixtures for the image-file tests: patterned images, byte buffers as streams.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

// An image whose every pixel differs from its neighbours, in any format.
inline void FillPattern(TDIB& D) {
  for (uint32_t y = 0; y < D.Height(); ++y)
    for (uint32_t x = 0; x < D.Width(); ++x)
      D.SetPixelValue(int32_t(x), int32_t(y), int32_t((x * 7 + y * 13 + x * y) * 2654435761u));
}

inline void ExpectSamePixels(const TDIB& A, const TDIB& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  ASSERT_EQ(A.PixelFormat(), B.PixelFormat());
  for (uint32_t y = 0; y < A.Height(); ++y)
    ASSERT_EQ(std::memcmp(A.ScanLine(int32_t(y)), B.ScanLine(int32_t(y)), A.UsedBytesPerLine()), 0) << "row " << y;
}

// Same colours pixel by pixel, whatever the formats.
inline void ExpectSameColours(const TDIB& A, const TDIB& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  for (uint32_t y = 0; y < A.Height(); ++y)
    for (uint32_t x = 0; x < A.Width(); ++x) {
      tagRGBQUAD P = A.GetPixelRGB(int32_t(x), int32_t(y)), Q = B.GetPixelRGB(int32_t(x), int32_t(y));
      P.rgbReserved = Q.rgbReserved = 0;
      ASSERT_TRUE(P == Q) << "pixel " << x << ", " << y;
    }
}

inline std::vector<uint8_t> Bytes(rtl::TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

inline rtl::TMemoryStream StreamOf(const std::vector<uint8_t>& Data) {
  rtl::TMemoryStream S;
  if (!Data.empty()) S.WriteBuffer(Data.data(), int64_t(Data.size()));
  S.SetPosition(0);
  return S;
}

template <class T>
void Put(std::vector<uint8_t>& Data, size_t Offset, T Value) {
  std::memcpy(Data.data() + Offset, &Value, sizeof(T));
}

inline std::vector<uint8_t> Cut(const std::vector<uint8_t>& Data, size_t Size) {
  return std::vector<uint8_t>(Data.begin(), Data.begin() + long(std::min(Size, Data.size())));
}

// The whole block: header, palette and every stored byte of the rows.
inline std::vector<uint8_t> BlockOf(const TDIB& D) {
  return std::vector<uint8_t>(D.DibInfoPointer(), D.DibInfoPointer() + D.MemorySize());
}

// Gives D the picture a failed load must leave as it was: 10 x 10 at 300 dpi. Returns its block.
inline std::vector<uint8_t> HoldPicture(TDIB& D) {
  D.New(10, 10, pf8bit, 300, 300);
  FillPattern(D);
  return BlockOf(D);
}

// Runs a load on a damaged file into an image holding a 10 x 10 picture at 300 dpi: it must
// either raise an rtl::Exception with a message and leave the image as it was or, when Loads,
// succeed; no other outcome (the sanitizers catch the rest).
template <class LoadFn>
void ExpectCleanFailure(const char* Name, const std::vector<uint8_t>& File, LoadFn Load, bool Loads = false) {
  SCOPED_TRACE(Name);
  rtl::TMemoryStream S = StreamOf(File);
  TDIB D;
  const std::vector<uint8_t> Before = HoldPicture(D);
  try {
    Load(D, S);
    EXPECT_TRUE(Loads) << "loaded";
  } catch (const rtl::Exception& E) {
    EXPECT_FALSE(Loads) << E.Message();
    EXPECT_FALSE(E.Message().empty());
    ASSERT_FALSE(D.Empty());
    EXPECT_TRUE(BlockOf(D) == Before) << "the image changed";
  }
}
