#include "image/strip_scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"

namespace {

// Each row holds its own number in every byte.
void NumberRows(TDIB& D) {
  for (uint32_t y = 0; y < D.Height(); ++y) std::memset(D.ScanLine(int32_t(y)), int(y), D.BytesPerLine());
}

// Where each strip's rows came from, by the number in their first byte.
std::vector<int> StripOrigins(const TDIB& D, int StripSize) {
  std::vector<int> Origins;
  for (uint32_t s = 0; s < D.Height() / uint32_t(StripSize); ++s) {
    const int First = D.ScanLine(int32_t(s) * StripSize)[0];
    for (int k = 0; k < StripSize; ++k) EXPECT_EQ(D.ScanLine(int32_t(s) * StripSize + k)[0], First + k);
    Origins.push_back(First / StripSize);
  }
  return Origins;
}

}  // namespace

TEST(PseudoRandomGenerator, ReproducesTheStates) {
  dibunit::TPseudoRandomGenerator G;
  EXPECT_EQ(G.GetRandom(2147483647), 0);
  EXPECT_EQ(G.RandomSeed(), 1);
  G.GetRandom(10);
  EXPECT_EQ(G.RandomSeed(), 134775814);
  G.SetRandomSeed(-1);  // a negative state stays at or below 0
  G.GetRandom(10);
  EXPECT_EQ(G.RandomSeed(), -134775812);
  G.SetRandomSeed(4294967295);
  EXPECT_EQ(G.GetRandom(100), int32_t((uint64_t(4294967295u) * 134775813u + 1) % 4294967296u * 100 / 4294967296u));
}

TEST(Encrypt, PairsStripsAndUndoesItself) {
  TDIB D;
  D.New(9, 105, pf8bit, 96, 96);
  NumberRows(D);
  D.Encrypt(12345, 10);
  const std::vector<int> Origins = StripOrigins(D, 10);
  // The exact pairing of the key: an image scrambled elsewhere with it is restored here.
  EXPECT_EQ(Origins, (std::vector<int>{3, 5, 7, 0, 6, 1, 4, 2, 9, 8}));
  for (int s = 0; s < 10; ++s) {
    EXPECT_NE(Origins[size_t(s)], s) << "every strip moved";
    EXPECT_EQ(Origins[size_t(Origins[size_t(s)])], s) << "exchanged in pairs";
  }
  for (int32_t y = 100; y < 105; ++y) EXPECT_EQ(D.ScanLine(y)[0], y);
  D.Encrypt(12345, 10);
  for (int32_t y = 0; y < 105; ++y) EXPECT_EQ(D.ScanLine(y)[0], y);

  TDIB Other;  // same key and height: the same pairs; another key: other pairs
  Other.New(1, 105, pf24bit, 96, 96);
  NumberRows(Other);
  Other.Encrypt(12345, 10);
  EXPECT_EQ(StripOrigins(Other, 10), Origins);
  NumberRows(Other);
  Other.Encrypt(-777, 10);
  EXPECT_NE(StripOrigins(Other, 10), Origins);
}

TEST(Encrypt, FewStripsAndBadSizes) {
  TDIB D;
  D.New(4, 9, pf8bit, 96, 96);
  NumberRows(D);
  D.Encrypt(5, 3);  // three strips: one pair, one stays
  const std::vector<int> Origins = StripOrigins(D, 3);
  int Stayed = 0;
  for (int s = 0; s < 3; ++s) Stayed += Origins[size_t(s)] == s;
  EXPECT_EQ(Stayed, 1);
  NumberRows(D);
  for (const int32_t Size : {9, 10, -3}) {
    D.Encrypt(5, Size);
    for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(D.ScanLine(y)[0], y);
  }
  EXPECT_THROW(D.Encrypt(5, 0), rtl::EDivByZero);
  for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(D.ScanLine(y)[0], y);
}

TEST(GetHashSHA1, DigestOfThePixelsOnly) {
  TDIB A, B;
  A.New(1, 1, pf24bit, 96, 96);
  A.SetPixelRGB(0, 0, tagRGBQUAD{'a', 'b', 'c', 0});
  EXPECT_EQ(A.GetHashSHA1(), "686483805AC47CA14E03514F7481A7973B401762");

  A.New(10, 3, pf1bit, 96, 96);
  FillPattern(A);
  B.New(10, 3, pf1bit, 300, 300);
  FillPattern(B);
  B.ScanLine(1)[1] |= 0x3F;  // spare bits after pixel 9
  B.ScanLine(2)[3] = 0xFF;   // padding
  B.SetPaletteEntry(0, tagRGBQUAD{1, 2, 3, 0});
  EXPECT_EQ(B.GetHashSHA1(), A.GetHashSHA1());
  EXPECT_EQ(B.ScanLine(1)[1] & 0x3F, 0);
  EXPECT_EQ(B.ScanLine(2)[3], 0);

  TDIB Empty;
  EXPECT_EQ(Empty.GetHashSHA1(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}
