// Ordered and error-diffusion dithering of grey images, and the removal of isolated pixels
// from one-bit images.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "tone/threshold_ops.h"

namespace {

// The 8 by 8 Bayer index matrix, B2n = [[4 Bn, 4 Bn + 2], [4 Bn + 3, 4 Bn + 1]] from B1 = [0].
std::array<std::array<uint8_t, 8>, 8> BayerMatrix() {
  std::array<std::array<uint8_t, 8>, 8> B{};
  for (int n = 1; n < 8; n *= 2)
    for (int r = n - 1; r >= 0; --r)
      for (int c = n - 1; c >= 0; --c) {
        const uint8_t v = uint8_t(4 * B[size_t(r)][size_t(c)]);
        B[size_t(r)][size_t(c)] = v;
        B[size_t(r)][size_t(c + n)] = uint8_t(v + 2);
        B[size_t(r + n)][size_t(c)] = uint8_t(v + 3);
        B[size_t(r + n)][size_t(c + n)] = uint8_t(v + 1);
      }
  return B;
}

// Adds (e x w) div d to a pixel, limited to 0..255.
inline void AddShare(uint8_t& q, int32_t e, int32_t w, int32_t d) {
  q = uint8_t(std::clamp(q + e * w / d, 0, 255));
}

// What the error-diffusion dithers work with: the last row that spreads errors downwards (an
// image less than 2 rows high overflows, before anything changes), the lowest and highest
// levels present in the image brought to 8 bits (0 when none) and the level between them.
struct TDitherLevels {
  int32_t LastRow = 0, Lmin = 0, Lmax = 0, T = 0;
};

TDitherLevels PrepareDither(TDIB& D) {
  D.RequireImage();
  TDitherLevels L;
  L.LastRow = int32_t(chk::sub(D.Height(), 2u));
  D.SetPixelFormat(pf8bit);
  uint8_t Min = 0, Max = 0;
  L.T = CalcThresholdMinMax(D.CalcHisto(0, 0, 0, 0, gcWeighed), &Min, &Max);
  L.Lmin = Min;
  L.Lmax = Max;
  return L;
}

// Pixel x of a one-bit row.
inline int Bit(const uint8_t* Row, int32_t x) { return (Row[x >> 3] >> (7 - (x & 7))) & 1; }

// Unpacks the bits of one-bit row y into Out, one byte a pixel.
void UnpackRow(const TDIB& D, int32_t y, std::vector<uint8_t>& Out) {
  const uint8_t* Row = D.ScanLine(y);
  for (size_t x = 0; x < Out.size(); ++x) Out[x] = uint8_t(Bit(Row, int32_t(x)));
}

// Inverts every inner pixel of a one-bit image for which Flip(bit, strong, weak) holds, strong
// and weak counting the direct and diagonal neighbours of the same bit, all on the values the
// image had before; the count of inverted pixels.
template <class Rule>
int32_t FlipIsolated(TDIB& D, Rule Flip) {
  D.RequireFormat(pf1bit);
  const int32_t H = int32_t(D.Height()), W = int32_t(D.Width());
  const int32_t LastRow = int32_t(chk::sub(uint32_t(H), 2u));
  const size_t N = static_cast<size_t>(W);
  std::vector<uint8_t> Above(N), Here(N), Below(N);
  UnpackRow(D, 0, Here);
  int32_t Count = 0;
  for (int32_t y = 1; y <= LastRow; ++y) {
    std::swap(Above, Here);
    UnpackRow(D, y, Here);
    UnpackRow(D, y + 1, Below);
    uint8_t* Row = D.ScanLine(y);
    for (int32_t x = 1; x + 1 < W; ++x) {
      const uint8_t b = Here[size_t(x)];
      const int Strong = (Here[size_t(x - 1)] == b) + (Here[size_t(x + 1)] == b) + (Above[size_t(x)] == b) +
                         (Below[size_t(x)] == b);
      const int Weak = (Above[size_t(x - 1)] == b) + (Above[size_t(x + 1)] == b) + (Below[size_t(x - 1)] == b) +
                       (Below[size_t(x + 1)] == b);
      if (Flip(b, Strong, Weak)) {
        Row[x >> 3] ^= uint8_t(0x80 >> (x & 7));
        ++Count;
      }
    }
  }
  return Count;
}

// In place: an inner pixel of value From whose four direct neighbours all hold To becomes To.
void FillEnclosed(TDIB& D, int32_t From, int32_t To) {
  D.RequireFormat(pf1bit);
  const int32_t LastRow = int32_t(chk::sub(D.Height(), 2u));
  const int32_t W = int32_t(D.Width());
  for (int32_t y = 1; y <= LastRow; ++y)
    for (int32_t x = 1; x + 1 < W; ++x)
      if (D.GetPixelValue(x, y) == From && D.GetPixelValue(x - 1, y) == To && D.GetPixelValue(x + 1, y) == To &&
          D.GetPixelValue(x, y - 1) == To && D.GetPixelValue(x, y + 1) == To)
        D.SetPixelValue(x, y, To);
}

}  // namespace

void ThresholdOps::DitherBayer(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  static const auto B = BayerMatrix();
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* Row = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x) Row[x] = Row[x] / 4 > B[x % 8][y % 8] ? HiVal : LoVal;
  }
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

void ThresholdOps::DitherErrorDiffusion(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  const auto [LastRow, Lmin, Lmax, T] = PrepareDither(D);
  const int32_t W = int32_t(D.Width());
  auto Decide = [&, T = T](uint8_t& p) { p = p > T ? HiVal : LoVal; };
  for (int32_t y = 0; y <= LastRow; ++y) {
    uint8_t* Row = D.ScanLine(y);
    uint8_t* Next = D.ScanLine(y + 1);
    for (int32_t x = 1; x + 1 < W; ++x) {
      const int32_t p = Row[x];
      const int32_t e = p > T ? p - Lmax : p - Lmin;
      Decide(Row[x]);
      AddShare(Row[x + 1], e, 7, 16);
      AddShare(Next[x - 1], e, 3, 16);
      AddShare(Next[x], e, 5, 16);
      AddShare(Next[x + 1], e, 1, 16);
    }
    Decide(Row[0]);
    if (W > 1) Decide(Row[W - 1]);
  }
  uint8_t* Last = D.ScanLine(LastRow + 1);
  for (int32_t x = 0; x < W; ++x) Decide(Last[x]);
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}

void ThresholdOps::DitherErrorDiffusion2(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  const auto [LastRow, Lmin, Lmax, T] = PrepareDither(D);
  const int32_t W = int32_t(D.Width());
  int64_t Best = 2147483647;
  for (int Pass = 1; Pass <= 6; ++Pass) {
    const auto Snapshot = D.Duplicate();
    int64_t E = 0;
    for (int32_t y = 1; y <= LastRow; ++y) {
      const uint8_t* Src = Snapshot->ScanLine(y);
      uint8_t *Up = D.ScanLine(y - 1), *Row = D.ScanLine(y), *Down = D.ScanLine(y + 1);
      for (int32_t x = 1; x + 1 < W; ++x) {
        const int32_t p = Src[x];
        const int32_t e = p > T ? p - Lmax : p - Lmin;
        E += e;
        AddShare(Row[x + 1], e, 7, 32);
        AddShare(Row[x - 1], e, 7, 32);
        AddShare(Down[x], e, 5, 32);
        AddShare(Up[x], e, 5, 32);
        AddShare(Down[x - 1], e, 3, 32);
        AddShare(Up[x - 1], e, 3, 32);
        AddShare(Down[x + 1], e, 1, 32);
        AddShare(Up[x + 1], e, 1, 32);
      }
    }
    if (E < Best) {
      Best = E;
      continue;
    }
    if (Pass > 1) D.Copy(*Snapshot);
    break;
  }
  Threshold(uint8_t(T), Convert1Bit, LoVal, HiVal);
}

void ThresholdOps::RemoveSalt() {
  TDIB& D = self();
  D.RequireFormat(pf1bit);
  FillEnclosed(D, D.GetWhiteValue(), D.GetBlackValue());
}

void ThresholdOps::RemovePepper() {
  TDIB& D = self();
  D.RequireFormat(pf1bit);
  FillEnclosed(D, D.GetBlackValue(), D.GetWhiteValue());
}

int32_t ThresholdOps::RemoveEdgeDots(int32_t MinStrongConnections, int32_t ColorToRemove) {
  return FlipIsolated(self(), [=](uint8_t b, int Strong, int) { return b == ColorToRemove && Strong < MinStrongConnections; });
}

int32_t ThresholdOps::RemoveSaltAndPepper(int32_t MinLowConnections) {
  return FlipIsolated(self(), [=](uint8_t, int Strong, int Weak) { return Strong == 0 && Weak <= MinLowConnections; });
}
