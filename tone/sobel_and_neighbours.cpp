// Sobel gradient, neighbour readers, 4-neighbour erosion and dilation, block reduction and the
// ink centroid.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/messages.h"

namespace {

// T[i] = Trunc(arctan(i / 256) * 128 / pi), in 1/256 of a turn.
struct ArcTable {
  uint8_t T[257];
  ArcTable() {
    for (int i = 0; i <= 256; ++i) T[i] = uint8_t(rtl::Trunc(std::atan(i / 256.0L) * 128.0L / 3.14159265358979323846264338327950288L));
  }
};

const ArcTable& Arc() {
  static const ArcTable A;
  return A;
}

uint8_t Direction(int gx, int gy) {
  const uint8_t* T = Arc().T;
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
  return 0;
}

void CheckOutput(const TDIB& Src, const TDIB* Out) {
  if (Out == nullptr) return;
  Out->RequireFormat(pf8bit);
  if (Out->Width() < Src.Width() || Out->Height() < Src.Height()) throw EHalvenmoricException(msgSameSize);
}

struct Gradient {
  int gx, gy;
};

// The gradient at column x of row C, between rows A (above) and B (below), with its left and
// right neighbours at columns l and r.
inline Gradient GradientAt(const uint8_t* A, const uint8_t* C, const uint8_t* B, int32_t l, int32_t x, int32_t r) {
  return {(A[r] + 2 * C[r] + B[r]) - (A[l] + 2 * C[l] + B[l]), (B[l] + 2 * B[x] + B[r]) - (A[l] + 2 * A[x] + A[r])};
}

inline uint8_t MagnitudeOf(Gradient G) { return uint8_t(std::min(std::abs(G.gx) + std::abs(G.gy), 255)); }

// The magnitudes of the columns 1 .. W - 2, whose neighbours lie inside the row; sixteen-bit
// sums hold every gradient, so a vector takes as many columns as it has halfwords.
__attribute__((target_clones("avx2", "default"))) void InnerMagnitudes(const uint8_t* __restrict A,
                                                                       const uint8_t* __restrict C,
                                                                       const uint8_t* __restrict B, int32_t W,
                                                                       uint8_t* __restrict Out) {
  for (int32_t x = 1; x + 1 < W; ++x) {
    const int16_t gx = int16_t(int16_t(A[x + 1] + 2 * C[x + 1] + B[x + 1]) - int16_t(A[x - 1] + 2 * C[x - 1] + B[x - 1]));
    const int16_t gy = int16_t(int16_t(B[x - 1] + 2 * B[x] + B[x + 1]) - int16_t(A[x - 1] + 2 * A[x] + A[x + 1]));
    const int16_t Sum = int16_t((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
    Out[x] = uint8_t(Sum < 255 ? Sum : 255);
  }
}

// The level d with 4d^2 <= magnitude < 4(d + 1)^2, 0 to 7, of every magnitude.
struct PseudoTable {
  uint8_t T[256];
  PseudoTable() {
    for (int m = 0; m < 256; ++m) T[m] = uint8_t(std::min(7, int(std::sqrt(m / 4.0))));
  }
};

}  // namespace

void FilterOps::Sobel(TDIB* Magnitude, TDIB* Angle, TDIB* Pseudo) const {
  const TDIB& Src = self();
  Src.RequireImage();
  if (Src.PixelFormat() != pf8bit) throw EHalvenmoricException(msgSobelRequires8Bit);
  // Column -1 and Width read as 0 and Width - 1, which a one-pixel row cannot do safely.
  if (Src.Width() < 2 || Src.Height() < 2) throw EHalvenmoricException(msgImageTooSmall);
  CheckOutput(Src, Magnitude);
  CheckOutput(Src, Angle);
  CheckOutput(Src, Pseudo);
  // An output that is the source itself would be read after it was written.
  std::unique_ptr<TDIB> Copy;
  if (Magnitude == &Src || Angle == &Src || Pseudo == &Src) Copy = Src.Duplicate();
  const TDIB& In = Copy ? *Copy : Src;
  static const PseudoTable Levels;
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  // Magnitudes go straight to their image unless another output may share it.
  const bool Direct = Angle == nullptr && Pseudo == nullptr;
  std::vector<uint8_t> Row(Direct ? 0 : size_t(W));
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* A = In.ScanLine(std::max(y - 1, 0));
    const uint8_t* C = In.ScanLine(y);
    const uint8_t* B = In.ScanLine(std::min(y + 1, H - 1));
    if (Direct && Magnitude == nullptr) break;
    uint8_t* M = Direct ? Magnitude->ScanLine(y) : Row.data();
    if (Magnitude || Pseudo) {
      InnerMagnitudes(A, C, B, W, M);
      M[0] = MagnitudeOf(GradientAt(A, C, B, 0, 0, 1));
      M[W - 1] = MagnitudeOf(GradientAt(A, C, B, W - 2, W - 1, W - 1));
      if (!Direct && Magnitude) std::memcpy(Magnitude->ScanLine(y), M, size_t(W));
    }
    if (Angle) {
      uint8_t* Out = Angle->ScanLine(y);
      for (int32_t x = 0; x < W; ++x) {
        const Gradient G = GradientAt(A, C, B, x > 0 ? x - 1 : 0, x, x < W - 1 ? x + 1 : W - 1);
        Out[x] = Direction(G.gx, G.gy);
      }
    }
    if (Pseudo) {
      uint8_t* Out = Pseudo->ScanLine(y);
      for (int32_t x = 0; x < W; ++x) Out[x] = Levels.T[M[x]];
    }
  }
}

namespace {

// The pixel next to (X, Y) on the side (dX, dY); anything off the image reads white.
int32_t Neighbour(const TDIB& D, int32_t X, int32_t Y, int32_t dX, int32_t dY) {
  const int64_t NX = int64_t(X) + dX, NY = int64_t(Y) + dY;
  if (NX < 0 || NY < 0 || NX >= int64_t(D.Width()) || NY >= int64_t(D.Height())) return D.GetWhiteValue();
  return D.GetPixelValue(int32_t(NX), int32_t(NY));
}

}  // namespace

int32_t FilterOps::GetWest(int32_t X, int32_t Y) const { return Neighbour(self(), X, Y, -1, 0); }
int32_t FilterOps::GetEast(int32_t X, int32_t Y) const { return Neighbour(self(), X, Y, 1, 0); }
int32_t FilterOps::GetNorth(int32_t X, int32_t Y) const { return Neighbour(self(), X, Y, 0, -1); }
int32_t FilterOps::GetSouth(int32_t X, int32_t Y) const { return Neighbour(self(), X, Y, 0, 1); }

namespace {

// A new 1-bit image of the source's size whose pixels start as the source's values; a pixel
// whose value is not Keep becomes Set when Test says so of its four neighbours.
template <class Test>
std::unique_ptr<TDIB> Neighbourhood(const TDIB& Src, int32_t Keep, int32_t Set, Test&& Rule) {
  Src.RequireFormat(pf1bit);
  const int32_t W = int32_t(chk::last(Src.Width())) + 1;
  const int32_t H = int32_t(chk::last(Src.Height())) + 1;
  auto Result = std::make_unique<TDIB>();
  Result->New(W, H, pf1bit, Src.XResolution(), Src.YResolution());
  for (int i = 0; i < 2; ++i) Result->SetPaletteEntry(i, Src.GetPaletteEntry(i));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t V = Src.GetPixelValue(x, y);
      Result->SetPixelValue(x, y, V);
      if (V != Keep && Rule(Src.GetWest(x, y), Src.GetEast(x, y), Src.GetNorth(x, y), Src.GetSouth(x, y)))
        Result->SetPixelValue(x, y, Set);
    }
  return Result;
}

}  // namespace

std::unique_ptr<TDIB> FilterOps::Erode() const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  const int32_t Black = Src.GetBlackValue(), White = Src.GetWhiteValue();
  return Neighbourhood(Src, White, White, [Black](int32_t w, int32_t e, int32_t n, int32_t s) {
    return w != Black || e != Black || n != Black || s != Black;
  });
}

std::unique_ptr<TDIB> FilterOps::Dilate() const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  const int32_t Black = Src.GetBlackValue();
  return Neighbourhood(Src, Black, Black, [Black](int32_t w, int32_t e, int32_t n, int32_t s) {
    return w == Black || e == Black || n == Black || s == Black;
  });
}

std::unique_ptr<TDIB> FilterOps::ReduceDark(int32_t BlockWidth, int32_t BlockHeight) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  if (BlockWidth <= 0 || BlockHeight <= 0) throw rtl::EDivByZero();
  const int32_t OutW = int32_t(Src.Width()) / BlockWidth, OutH = int32_t(Src.Height()) / BlockHeight;
  auto Result = std::make_unique<TDIB>();
  Result->New(OutW, OutH, pf1bit, Src.XResolution(), Src.YResolution());
  Result->BlankAll();
  const int32_t SrcBlack = Src.GetBlackValue(), OutBlack = Result->GetBlackValue();
  for (int32_t r = 0; r < OutH; ++r)
    for (int32_t c = 0; c < OutW; ++c)
      for (int32_t y = r * BlockHeight; y < (r + 1) * BlockHeight; ++y) {
        const int32_t Ones = Src.CountHPixelSegment1Bit(c * BlockWidth, y, BlockWidth, 1);
        if (SrcBlack == 1 ? Ones > 0 : Ones < BlockWidth) {
          Result->SetPixelValue(c, r, OutBlack);
          break;
        }
      }
  return Result;
}

TPoint FilterOps::CalcCentroid() const {
  const TDIB& Src = self();
  Src.RequireImage();
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  int64_t Sx = 0, Sy = 0, N = 0;
  const TPixelFormat F = Src.PixelFormat();
  const int32_t Black = F == pf1bit ? Src.GetBlackValue() : 0;
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      int64_t w = 0;
      if (F == pf1bit) {
        w = Src.GetPixelValue(x, y) == Black ? 1 : 0;
      } else if (F == pf8bit) {
        w = 256 - Src.ScanLine(y)[x];
      } else if (F == pf24bit) {
        const uint8_t* P = Src.ScanLine(y) + 3 * size_t(x);
        w = 256 - (P[0] + P[1] + P[2]) / 3;
      }
      Sx += x * w;
      Sy += y * w;
      N += w;
    }
  if (N == 0) return TPoint{W / 2, H / 2};
  return TPoint{int32_t(Sx / N), int32_t(Sy / N)};
}
