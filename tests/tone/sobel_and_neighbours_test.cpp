/*
 * Checks TDIB::Sobel byte for byte against a pixel-by-pixel reference in namespace reference. The
 * reference takes 3 x 3 Sobel gradients with edge pixels repeated, a magnitude of |gx| + |gy|
 * capped at 255, a one-byte direction from an arctangent table, and a level from 0 to 7 derived
 * from the magnitude. Further tests cover outputs that share an image, simple steps and refused
 * inputs. The last tests cover 1-bit neighbour reads, Erode, Dilate, ReduceDark and CalcCentroid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "image/dibunit.h"
#include "rtl/rounding.h"
#include "tone/messages.h"

namespace {
// A W by H 8-bit image whose pixel is F(x, y).
template <class F>
void Make8(TDIB& D, int W, int H, F&& Value) {
  D.New(W, H, pf8bit, 96, 96);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) D.ScanLine(y)[x] = uint8_t(Value(x, y));
}

// Sobel as it read before its rows were vectorised, the reference the fast form must equal.
namespace reference {

// Each T[i] is atan(i / 256) truncated, in units of 1/256 of a full turn (128/π per radian), so
// entries run from 0 up to about 32 for ratios 0 to 1.
struct ArcTable {
  uint8_t T[257];
  ArcTable() {
    for (int i = 0; i <= 256; ++i) T[i] = uint8_t(rtl::Trunc(std::atan(i / 256.0L) * 128.0L / 3.14159265358979323846264338327950288L));
  }
};

// The signs of gx and gy and the larger of the two magnitudes pick an octant, so smaller * 256 /
// larger always indexes the table within 0 to 256; the four quadrants take byte ranges 0–63,
// 64–127, 128–191 and 192–255.
uint8_t Direction(int gx, int gy) {
  static const ArcTable Arc;
  const uint8_t* T = Arc.T;
  // Worked: the diagonal test gives gx = gy = 80, which takes the second branch with index 256,
  // and 63 - T[256] comes out at the expected 31.
  if (gx > 0 && gy >= 0) return gx > gy ? T[gy * 256 / gx] : uint8_t(63 - T[gx * 256 / gy]);
  if (gx <= 0 && gy > 0) {
    const int a = -gx;
    return a > gy ? uint8_t(127 - T[gy * 256 / a]) : uint8_t(64 + T[a * 256 / gy]);
  }
  if (gx < 0 && gy <= 0) {
    const int a = -gy, b = -gx;
    return a < b ? uint8_t(128 + T[a * 256 / b]) : uint8_t(191 - T[b * 256 / a]);
  }
  if (gx >= 0 && gy < 0) {
    const int a = -gy;
    return a < gx ? uint8_t(255 - T[a * 256 / gx]) : uint8_t(192 + T[gx * 256 / a]);
  }
  // Only gx = gy = 0 reaches here, so a flat area has direction 0.
  return 0;
}

// Any output pointer may be null and is then skipped; neighbours outside the image repeat the
// edge, rows through the clamped scan lines A and B and columns through l and r.
void Sobel(const TDIB& Src, TDIB* Magnitude, TDIB* Angle, TDIB* Pseudo) {
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* A = Src.ScanLine(std::max(y - 1, 0));
    const uint8_t* C = Src.ScanLine(y);
    const uint8_t* B = Src.ScanLine(std::min(y + 1, H - 1));
    for (int32_t x = 0; x < W; ++x) {
      const int32_t l = x > 0 ? x - 1 : 0, r = x < W - 1 ? x + 1 : W - 1;
      // gx is the right column minus the left column, weighted 1, 2, 1; gy is the bottom row minus
      // the top row.
      const int gx = (A[r] + 2 * C[r] + B[r]) - (A[l] + 2 * C[l] + B[l]);
      const int gy = (B[l] + 2 * B[x] + B[r]) - (A[l] + 2 * A[x] + A[r]);
      const int Mag = std::min(std::abs(gx) + std::abs(gy), 255);
      if (Magnitude) Magnitude->ScanLine(y)[x] = uint8_t(Mag);
      if (Angle) Angle->ScanLine(y)[x] = Direction(gx, gy);
      // Level is floor(sqrt(Mag / 4)) capped at 7: a magnitude of 100 gives 5, and 196 or more
      // gives 7.
      if (Pseudo) Pseudo->ScanLine(y)[x] = uint8_t(std::min(7, int(std::sqrt(Mag / 4.0))));
    }
  }
}

}  // namespace reference

// Only the first W bytes of each row are compared, over A's height, because the outputs are wider
// than the source.
bool SameRows(const TDIB& A, const TDIB& B, int W) {
  for (uint32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(int32_t(y)), B.ScanLine(int32_t(y)), size_t(W)) != 0) return false;
  return true;
}

}  // namespace

// Every output alone and all together, on random bytes, on bytes of the extremes only (the
// largest gradients) and on two neighbouring levels (gradients of one or two), odd widths.
TEST(Sobel, EqualsThePixelByPixelFormOnRandomImages) {
  std::mt19937 G(35);
  for (int W : {2, 3, 7, 31, 33, 65, 100})
    for (int H : {2, 3, 9, 20})
      for (int Kind = 0; Kind < 3; ++Kind) {
        TDIB D;
        // Kind 0 gives random bytes, kind 1 only 0 and 255, and kind 2 only 100 and 101.
        Make8(D, W, H, [&](int, int) { return Kind == 0 ? int(G() % 256) : Kind == 1 ? int(G() % 2) * 255 : 100 + int(G() % 2); });
        // Outputs is a bitmask: bit 0 is magnitude, bit 1 direction and bit 2 level, so 1 to 7
        // covers every non-empty combination.
        for (int Outputs = 1; Outputs < 8; ++Outputs) {
          TDIB Got[3], Want[3];
          for (int i = 0; i < 3; ++i) {
            // Outputs three columns wider than the source are accepted; only the source's width is
            // compared.
            Got[i].New(W + 3, H, pf8bit, 96, 96);
            Want[i].New(W + 3, H, pf8bit, 96, 96);
          }
          auto Pick = [Outputs](TDIB* Set, int i) { return Outputs & (1 << i) ? &Set[i] : nullptr; };
          D.Sobel(Pick(Got, 0), Pick(Got, 1), Pick(Got, 2));
          reference::Sobel(D, Pick(Want, 0), Pick(Want, 1), Pick(Want, 2));
          for (int i = 0; i < 3; ++i) ASSERT_TRUE(SameRows(Got[i], Want[i], W)) << W << "x" << H << " kind " << Kind << " outputs " << Outputs << " image " << i;
        }
      }
}

// Outputs that share one image end as the last one written (magnitude, then direction, then
// level); an output that is the source gets the gradients of the source as it was.
TEST(Sobel, SharedOutputsAndTheSourceAsOutput) {
  std::mt19937 G(7);
  TDIB D;
  Make8(D, 23, 11, [&](int, int) { return int(G() % 256); });
  TDIB Got, Want;
  Got.New(23, 11, pf8bit, 96, 96);
  Want.New(23, 11, pf8bit, 96, 96);
  // Got is both the magnitude and the direction output, so it must equal the direction alone.
  D.Sobel(&Got, &Got, nullptr);
  reference::Sobel(D, nullptr, &Want, nullptr);
  EXPECT_TRUE(SameRows(Got, Want, 23));
  D.Sobel(&Got, nullptr, &Got);
  reference::Sobel(D, nullptr, nullptr, &Want);
  EXPECT_TRUE(SameRows(Got, Want, 23));
  reference::Sobel(D, &Want, nullptr, nullptr);
  // D is its own magnitude output; Want was computed from D before the call.
  D.Sobel(&D, nullptr, nullptr);
  EXPECT_TRUE(SameRows(D, Want, 23));
}

// Steps whose gradient points toward +x, +y, -x and -y give directions 0, 64, 128 and 192; for
// example, "left dark" at (3, 2) reads columns 2 and 4, so gx = 400, gy = 0 and the magnitude is
// capped at 255.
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

// Three refusals: a source that is not 8-bit, a width or height of 1, and an output narrower than
// the source.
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
  // GetWest(0, 3) reads column -1, off the image, and gives white 0; GetEast(1, 3) reads (2, 3)
  // inside the square; GetSouth(3, 6) reads row 7, off the image.
  EXPECT_EQ(D.GetWest(0, 3), 0);
  EXPECT_EQ(D.GetEast(1, 3), 1);
  EXPECT_EQ(D.GetSouth(3, 6), 0);
  // Of the black 3 x 3 square, only the centre survives erosion.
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
  // Dilating one pixel gives a plus of five: its four direct neighbours such as (2, 1) turn black,
  // while the diagonal (1, 1) stays white.
  auto Plus = P.Dilate();
  Black = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) Black += Plus->GetPixelValue(x, y) == 1;
  EXPECT_EQ(Black, 5);
  EXPECT_EQ(Plus->GetPixelValue(2, 1), 1);
  EXPECT_EQ(Plus->GetPixelValue(1, 1), 0);
  EXPECT_EQ(P.Erode()->GetPixelValue(2, 2), 0);
}

TEST(OneBit, NeighboursOffTheImageReadWhite) {
  // An all-black 16 x 4 image: only a neighbour outside it, in either coordinate, is white.
  TDIB D;
  D.New(16, 4, pf1bit, 96, 96);
  D.FixMonoPalette();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) D.SetPixelValue(x, y, 1);
  enum Dir { West, East, North, South };
  struct Case { Dir Side; int32_t X, Y, Expected; };
  // Neighbours off the image in either coordinate read white, even from INT32_MIN and INT32_MAX,
  // where the step must not wrap onto the image; the last four cases read a neighbour just inside
  // and get black.
  for (const Case& C : {Case{South, 3, -5, 0}, Case{West, 5, 100, 0}, Case{West, 100000, 1, 0},
                        Case{East, -5, 1, 0}, Case{North, 20, 2, 0}, Case{North, 3, 100, 0},
                        Case{East, 3, -1, 0}, Case{West, INT32_MIN, 1, 0}, Case{East, INT32_MAX, 1, 0},
                        Case{South, 3, INT32_MAX, 0}, Case{West, 16, 1, 1}, Case{East, -1, 1, 1},
                        Case{North, 3, 4, 1}, Case{South, 3, -1, 1}}) {
    const int32_t V = C.Side == West    ? D.GetWest(C.X, C.Y)
                      : C.Side == East  ? D.GetEast(C.X, C.Y)
                      : C.Side == North ? D.GetNorth(C.X, C.Y)
                                        : D.GetSouth(C.X, C.Y);
    EXPECT_EQ(V, C.Expected) << C.Side << " " << C.X << "," << C.Y;
  }
}

TEST(OneBit, ReduceDarkAndCentroid) {
  TDIB D;
  D.New(100, 50, pf1bit, 96, 96);
  D.FixMonoPalette();
  D.BlankAll();
  D.SetPixelValue(99, 49, 1);  // outside the last whole block
  D.SetPixelValue(9, 8, 1);
  // 100 / 8 = 12 and 50 / 8 = 6, with leftover columns and rows dropped; (9, 8) falls in block (1,
  // 1), which is therefore black.
  auto R = D.ReduceDark(8, 8);
  EXPECT_EQ(R->Width(), 12u);
  EXPECT_EQ(R->Height(), 6u);
  EXPECT_EQ(R->GetPixelValue(1, 1), R->GetBlackValue());
  EXPECT_EQ(R->GetPixelValue(11, 5), R->GetWhiteValue());
  // A zero block width throws EDivByZero.
  EXPECT_THROW(D.ReduceDark(0, 8), rtl::EDivByZero);

  TDIB Empty;
  Empty.New(9, 5, pf1bit, 96, 96);
  Empty.BlankAll();
  // With no dark pixel the centroid is the middle, ((W - 1) / 2, (H - 1) / 2) in integers: 9 x 5
  // gives (4, 2), and so does 9 x 6.
  EXPECT_EQ(Empty.CalcCentroid(), (TPoint{4, 2}));
  TDIB White;
  White.New(9, 6, pf8bit, 96, 96);
  White.FillAll(255);
  EXPECT_EQ(White.CalcCentroid(), (TPoint{4, 2}));
  White.ScanLine(5)[8] = 0;
  const TPoint C = White.CalcCentroid();
  // One black pixel at (8, 5) pulls X past the middle column 4.
  EXPECT_GT(C.X, 4);
}
