// The Crimmins complementary hulling filter: specks shrink by one grey level per pass towards
// their neighbours along four lines.
#include <cstring>
#include <vector>

#include "image/dibunit.h"

namespace {

struct TOffset {
  int32_t dx, dy;
};

// Neighbours a and c of each line, in processing order.
constexpr TOffset LineA[4] = {{-1, 0}, {0, -1}, {1, -1}, {1, 1}};
constexpr TOffset LineC[4] = {{1, 0}, {0, 1}, {-1, 1}, {-1, -1}};

// The image's pixels row by row, W x H.
struct TPlane {
  int32_t W, H;
  std::vector<uint8_t> P;
  uint8_t At(int32_t x, int32_t y) const { return P[size_t(y) * size_t(W) + size_t(x)]; }
  uint8_t& At(int32_t x, int32_t y) { return P[size_t(y) * size_t(W) + size_t(x)]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
};

// One pass: Step is +1 or -1; NeedA and NeedC say which neighbours the condition reads.
template <class Cond>
void Pass(const TPlane& Src, TPlane& Dst, TOffset A, TOffset C, bool NeedA, bool NeedC, int Step, Cond Fires) {
  for (int32_t y = 0; y < Src.H; ++y)
    for (int32_t x = 0; x < Src.W; ++x) {
      const int b = Src.At(x, y);
      const bool HasA = Src.Inside(x + A.dx, y + A.dy), HasC = Src.Inside(x + C.dx, y + C.dy);
      bool Change = false;
      if ((!NeedA || HasA) && (!NeedC || HasC)) {
        const int a = NeedA ? Src.At(x + A.dx, y + A.dy) : 0;
        const int c = NeedC ? Src.At(x + C.dx, y + C.dy) : 0;
        Change = Fires(a, b, c);
      }
      Dst.At(x, y) = uint8_t(Change ? b + Step : b);
    }
}

}  // namespace

void CleanupOps::DespeckleCrimmins(int32_t Iterations) {
  TDIB& Me = self();
  Me.RequireFormat(pf8bit);
  const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
  TPlane Img{W, H, std::vector<uint8_t>(size_t(W) * size_t(H))};
  for (int32_t y = 0; y < H; ++y) std::memcpy(&Img.At(0, y), Me.ScanLine(y), size_t(W));
  TPlane Dup = Img;
  for (int32_t It = 0; It < Iterations; ++It)
    for (int Line = 0; Line < 4; ++Line) {
      const TOffset A = LineA[Line], C = LineC[Line];
      // Odd passes read the image and write the duplicate, even passes the other way round.
      Pass(Img, Dup, A, C, true, false, +1, [](int a, int b, int) { return a >= b + 2; });
      Pass(Dup, Img, A, C, true, true, +1, [](int a, int b, int c) { return a > b && c >= b; });
      Pass(Img, Dup, A, C, true, true, +1, [](int a, int b, int c) { return a >= b && c > b; });
      Pass(Dup, Img, A, C, false, true, +1, [](int, int b, int c) { return c >= b + 2; });
      Pass(Img, Dup, A, C, true, false, -1, [](int a, int b, int) { return a <= b - 2; });
      Pass(Dup, Img, A, C, true, true, -1, [](int a, int b, int c) { return a < b && c <= b; });
      Pass(Img, Dup, A, C, true, true, -1, [](int a, int b, int c) { return a <= b && c < b; });
      Pass(Dup, Img, A, C, false, true, -1, [](int, int b, int c) { return c <= b - 2; });
    }
  for (int32_t y = 0; y < H; ++y) std::memcpy(Me.ScanLine(y), &Img.At(0, y), size_t(W));
}
