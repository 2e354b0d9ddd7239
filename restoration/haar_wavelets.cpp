// One level of the integer Haar transform and its inverse, and the neighbour-difference
// filter, on 8-bit images in place.
#include <algorithm>
#include <utility>
#include <vector>

#include "image/dibunit.h"

namespace {

// The w x h pixels at the top-left of an 8-bit image, row by row.
class TRegion {
public:
  TRegion(const TDIB& D, int32_t W, int32_t H) : FW(W), FH(H), FPix(size_t(W) * size_t(H)) {
    for (int32_t y = 0; y < H; ++y) std::copy_n(D.ScanLine(y), W, Row(y));
  }
  uint8_t& operator()(int32_t x, int32_t y) { return FPix[size_t(y) * size_t(FW) + size_t(x)]; }
  uint8_t operator()(int32_t x, int32_t y) const { return FPix[size_t(y) * size_t(FW) + size_t(x)]; }
  int32_t Width() const { return FW; }
  int32_t Height() const { return FH; }
  void WriteTo(TDIB& D) const {
    for (int32_t y = 0; y < FH; ++y) std::copy_n(Row(y), FW, D.ScanLine(y));
  }

private:
  // A region no column wide has rows but no store to index.
  uint8_t* Row(int32_t y) { return FPix.data() + size_t(y) * size_t(FW); }
  const uint8_t* Row(int32_t y) const { return FPix.data() + size_t(y) * size_t(FW); }

  int32_t FW, FH;
  std::vector<uint8_t> FPix;
};

// The top-left region of an 8-bit image that a Haar level works on: width and height halved
// Level times; a level of 0 or less keeps the whole image.
TRegion LevelRegion(const TDIB& D, int32_t Level) {
  D.RequireFormat(pf8bit);
  int32_t w = int32_t(D.Width()), h = int32_t(D.Height());
  for (int32_t k = 0; k < Level && (w > 0 || h > 0); ++k) {
    w /= 2;
    h /= 2;
  }
  return TRegion(D, w, h);
}

uint8_t ClampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// One pass over the pairs of every row (Horizontal) or column of In. Splitting reads the
// neighbours 2k and 2k + 1 and writes k and Half + k; merging reads k and Half + k and writes
// 2k and 2k + 1. Places past the pairs keep their values.
template <class Fn>
TRegion PairPass(const TRegion& In, bool Horizontal, bool Split, Fn Combine) {
  TRegion Out = In;
  const int32_t Half = (Horizontal ? In.Width() : In.Height()) / 2;
  const int32_t Lines = Horizontal ? In.Height() : In.Width();
  for (int32_t k = 0; k < Half; ++k)
    for (int32_t t = 0; t < Lines; ++t) {
      auto At = [&](auto& R, int32_t Along) -> decltype(auto) { return Horizontal ? R(Along, t) : R(t, Along); };
      const int32_t First = Split ? 2 * k : k, Second = Split ? 2 * k + 1 : Half + k;
      const auto [A, B] = Combine(int(At(In, First)), int(At(In, Second)));
      At(Out, Split ? k : 2 * k) = A;
      At(Out, Split ? Half + k : 2 * k + 1) = B;
    }
  return Out;
}

// Average and detail of a pair; a negative odd difference is halved towards zero.
std::pair<uint8_t, uint8_t> HaarSplit(int p, int q) { return {uint8_t((p + q) / 2), uint8_t((p - q) / 2 + 127)}; }

std::pair<uint8_t, uint8_t> HaarMerge(int a, int d) { return {ClampByte(a + d - 127), ClampByte(a - d + 127)}; }

}  // namespace

void RestorationOps::HaarWavelet(int32_t FinalLevel) {
  TDIB& D = self();
  const TRegion Src = LevelRegion(D, FinalLevel);
  PairPass(PairPass(Src, true, true, HaarSplit), false, true, HaarSplit).WriteTo(D);
}

void RestorationOps::HaarWaveletInverse(int32_t Level) {
  TDIB& D = self();
  const TRegion Src = LevelRegion(D, Level);
  PairPass(PairPass(Src, false, false, HaarMerge), true, false, HaarMerge).WriteTo(D);
}

void RestorationOps::MyFilter() {
  TDIB& D = self();
  const TRegion In = LevelRegion(D, 0);
  const int32_t W = In.Width(), H = In.Height();
  TRegion Out = In;
  // Differences are signed; a result outside 0 .. 255 keeps its low byte (div cuts towards 0).
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x + 1 < W; ++x) Out(x, y) = uint8_t((In(x, y) - In(x + 1, y) + 128) & 255);
  for (int32_t y = 0; y + 1 < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      Out(x, y) = uint8_t(((In(x, y) - In(x, y + 1) + Out(x, y) + 128) / 2) & 255);
  Out.WriteTo(D);
}
