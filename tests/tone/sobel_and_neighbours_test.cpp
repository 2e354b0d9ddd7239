#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "tone/messages.h"

namespace {
// A W by H 8-bit image whose pixel is F(x, y).
template <class F>
void Make8(TDIB& D, int W, int H, F&& Value) {
  D.New(W, H, pf8bit, 96, 96);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t(Value(x, y));
}
}  // namespace

TEST(Sobel, MagnitudeAndDirectionOfSteps) {
  struct Case { const char* Name; int (*Value)(int, int); int X, Y, Magnitude, Direction; };
  const Case Cases[] = {
      {"flat", [](int, int) { return 77; }, 2, 2, 0, 0},
      {"left dark", [](int x, int) { return x < 3 ? 0 : 100; }, 3, 2, 255, 0},
      {"left light", [](int x, int) { return x < 3 ? 100 : 0; }, 3, 2, 255, 128},
      {"top dark", [](int, int y) { return y < 3 ? 0 : 100; }, 2, 3, 255, 64},
      {"top light", [](int, int y) { return y < 3 ? 100 : 0; }, 2, 3, 255, 192},
      {"diagonal", [](int x, int y) { return 10 * (x + y); }, 2, 2, 160, 31},
  };
  for (const Case& C : Cases) {
    TDIB D, M, A;
    Make8(D, 6, 6, C.Value);
    M.New(6, 6, pf8bit, 96, 96);
    A.New(6, 6, pf8bit, 96, 96);
    D.Sobel(&M, &A, nullptr);
    EXPECT_EQ(M.ScanLine(C.Y)[C.X], C.Magnitude) << C.Name;
    EXPECT_EQ(A.ScanLine(C.Y)[C.X], C.Direction) << C.Name;
  }
}

TEST(Sobel, RefusesWhatItCannotRead) {
  TDIB C, M;
  C.New(4, 4, pf24bit, 96, 96);
  M.New(4, 4, pf8bit, 96, 96);
  try {
    C.Sobel(&M, nullptr, nullptr);
    FAIL();
  } catch (const EHalvenmoricException& E) {
    EXPECT_STREQ(E.what(), msgSobelRequires8Bit);
  }
  for (auto [W, H] : {std::pair{1, 5}, {5, 1}}) {
    TDIB D, Out;
    D.New(W, H, pf8bit, 96, 96);
    Out.New(W, H, pf8bit, 96, 96);
    EXPECT_THROW(D.Sobel(&Out, nullptr, nullptr), EHalvenmoricException);
  }
  TDIB D, Small;
  D.New(4, 4, pf8bit, 96, 96);
  Small.New(3, 4, pf8bit, 96, 96);
  EXPECT_THROW(D.Sobel(&Small, nullptr, nullptr), EHalvenmoricException);
}

TEST(OneBit, ErodeDilateAndNeighbours) {
  TDIB D;
  D.New(7, 7, pf1bit, 96, 96);
  D.FixMonoPalette();  // 0 white, 1 black
  D.BlankAll();
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) D.SetPixelValue(x, y, 1);
  EXPECT_EQ(D.GetWest(0, 3), 0);
  EXPECT_EQ(D.GetEast(1, 3), 1);
  EXPECT_EQ(D.GetSouth(3, 6), 0);
  auto E = D.Erode();
  int Black = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) Black += E->GetPixelValue(x, y) == 1;
  EXPECT_EQ(Black, 1);
  EXPECT_EQ(E->GetPixelValue(3, 3), 1);
  TDIB P;
  P.New(5, 5, pf1bit, 96, 96);
  P.FixMonoPalette();
  P.BlankAll();
  P.SetPixelValue(2, 2, 1);
  auto Plus = P.Dilate();
  Black = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) Black += Plus->GetPixelValue(x, y) == 1;
  EXPECT_EQ(Black, 5);
  EXPECT_EQ(Plus->GetPixelValue(2, 1), 1);
  EXPECT_EQ(Plus->GetPixelValue(1, 1), 0);
  EXPECT_EQ(P.Erode()->GetPixelValue(2, 2), 0);
}

TEST(OneBit, ReduceDarkAndCentroid) {
  TDIB D;
  D.New(100, 50, pf1bit, 96, 96);
  D.FixMonoPalette();
  D.BlankAll();
  D.SetPixelValue(99, 49, 1);  // outside the last whole block
  D.SetPixelValue(9, 8, 1);
  auto R = D.ReduceDark(8, 8);
  EXPECT_EQ(R->Width(), 12u);
  EXPECT_EQ(R->Height(), 6u);
  EXPECT_EQ(R->GetPixelValue(1, 1), R->GetBlackValue());
  EXPECT_EQ(R->GetPixelValue(11, 5), R->GetWhiteValue());
  EXPECT_THROW(D.ReduceDark(0, 8), rtl::EDivByZero);

  TDIB Empty;
  Empty.New(9, 5, pf1bit, 96, 96);
  Empty.BlankAll();
  EXPECT_EQ(Empty.CalcCentroid(), (TPoint{4, 2}));
  TDIB White;
  White.New(9, 6, pf8bit, 96, 96);
  White.FillAll(255);
  EXPECT_EQ(White.CalcCentroid(), (TPoint{4, 2}));
  White.ScanLine(5)[8] = 0;
  const TPoint C = White.CalcCentroid();
  EXPECT_GT(C.X, 4);
}
