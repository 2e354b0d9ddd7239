// Byte-by-byte arithmetic of two images or of an image and a constant, and unsharp masking.
#include <algorithm>
#include <array>
#include <cstdint>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/messages.h"

namespace {

inline uint8_t Clamp255(int64_t V) { return uint8_t(std::clamp<int64_t>(V, 0, 255)); }

// The checks of the two-image operations, made before anything changes.
void RequireSameLayout(const TDIB& D, const TDIB& A) {
  if (D.PixelFormat() != A.PixelFormat()) throw EHalvenmoricException(msgSameBitCount);
  if (D.UsedBytesPerLine() != A.UsedBytesPerLine() || D.Height() != A.Height())
    throw EHalvenmoricException(msgSameSize);
}

// True when Rule raises for some pair of bytes. The rules are linear in p and a, so an
// overflow anywhere shows at one of the corners of the byte range.
template <class Rule>
bool MayRaise(const Rule& R) {
  for (int p : {0, 255})
    for (int a : {0, 255}) try {
        R(uint8_t(p), uint8_t(a));
      } catch (const rtl::Exception&) {
        return true;
      }
  return false;
}

// Every used byte p of D becomes Rule(p, a) with a the byte of A at the same place. A rule
// that may raise runs dry over the image first, so that a failure leaves D as it was.
template <class Rule>
void CombineBytes(TDIB& D, const TDIB& A, const Rule& R) {
  const uint32_t N = D.UsedBytesPerLine();
  const int32_t H = int32_t(D.Height());
  if (MayRaise(R))
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t *P = D.ScanLine(y), *Q = A.ScanLine(y);
      for (uint32_t i = 0; i < N; ++i) R(P[i], Q[i]);
    }
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* P = D.ScanLine(y);
    const uint8_t* Q = A.ScanLine(y);
    for (uint32_t i = 0; i < N; ++i) P[i] = R(P[i], Q[i]);
  }
}

// The same for a rule of the destination byte alone.
template <class Rule>
void MapBytes(TDIB& D, const Rule& R) {
  CombineBytes(D, D, [&R](uint8_t p, uint8_t) { return R(p); });
}

// Round(i x Percentage / 100) for every byte value, limited to a byte.
std::array<uint8_t, 256> PercentTable(int32_t Percentage) {
  std::array<uint8_t, 256> T{};
  for (int32_t i = 0; i < 256; ++i) T[size_t(i)] = Clamp255(rtl::RoundRatio(chk::mul(i, Percentage), 100));
  return T;
}

// Every pixel value of D is replaced by A's at the same place when Better(a, d).
// Pixel values compare as signed Integers: a 32-bit value with its top bit set is below them all.
template <class Better>
void CombineExtremes(TDIB& D, const TDIB& A, Better B) {
  if (D.Height() != A.Height() || D.Width() != A.Width()) throw EHalvenmoricException(msgSameSize);
  if (D.PixelFormat() == A.PixelFormat() && D.UsedBytesPerLine() == A.UsedBytesPerLine()) {
    CombineBytes(D, A, [&B](uint8_t p, uint8_t a) { return B(a, p) ? a : p; });
    return;
  }
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
      const int32_t a = A.GetPixelValue(x, y);
      if (B(a, D.GetPixelValue(x, y))) D.SetPixelValue(x, y, a);
    }
}

}  // namespace

void FilterOps::AddOr(const TDIB& ADIB) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [](uint8_t p, uint8_t a) { return uint8_t(p | a); });
}

void FilterOps::AddXor(const TDIB& ADIB) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [](uint8_t p, uint8_t a) { return uint8_t(p ^ a); });
}

void FilterOps::AddAnd(const TDIB& ADIB) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [](uint8_t p, uint8_t a) { return uint8_t(p & a); });
}

void FilterOps::AddDiv(const TDIB& ADIB, int32_t Normalizer) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [Normalizer](uint8_t p, uint8_t a) -> uint8_t {
    if (p == 0) return 0;
    if (a == 0) return 255;
    return Clamp255(rtl::Round(static_cast<long double>(p) / a * Normalizer));
  });
}

void FilterOps::AddMul(const TDIB& ADIB, int32_t Normalizer) {
  RequireSameLayout(self(), ADIB);
  if (Normalizer == 0) throw EHalvenmoricException(msgZeroNormalizer);
  CombineBytes(self(), ADIB, [Normalizer](uint8_t p, uint8_t a) {
    return Clamp255(rtl::Round(static_cast<long double>(p * a) / Normalizer));
  });
}

void FilterOps::AddSub(const TDIB& ADIB, int32_t Normalizer) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [Normalizer](uint8_t p, uint8_t a) {
    return Clamp255(chk::sub(chk::add(int32_t(p), Normalizer), int32_t(a)));
  });
}

void FilterOps::AddSum(const TDIB& ADIB, int32_t Normalizer) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [Normalizer](uint8_t p, uint8_t a) {
    return Clamp255(chk::sub(int32_t(p) + a, Normalizer));
  });
}

void FilterOps::AddAvg(const TDIB& ADIB, int32_t Normalizer) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [Normalizer](uint8_t p, uint8_t a) {
    return Clamp255(chk::add(int32_t(p), chk::add(int32_t(a), Normalizer) / 2));
  });
}

void FilterOps::AddDiv2(const TDIB& ADIB, const TDIB& ADIB2) {
  RequireSameLayout(self(), ADIB);
  RequireSameLayout(self(), ADIB2);
  TDIB& D = self();
  const uint32_t N = D.UsedBytesPerLine();
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    uint8_t* P = D.ScanLine(y);
    const uint8_t *A = ADIB.ScanLine(y), *B = ADIB2.ScanLine(y);
    for (uint32_t i = 0; i < N; ++i) {
      const int32_t a = A[i] == 0 ? 1 : A[i];
      P[i] = Clamp255(rtl::Round(static_cast<long double>(P[i]) / a * 255) - B[i]);
    }
  }
}

void FilterOps::AddMix(const TDIB& ADIB, int32_t DestPercentage, int32_t SourcePercentage) {
  const std::array<uint8_t, 256> Dest = PercentTable(DestPercentage);
  const std::array<uint8_t, 256> Source = PercentTable(SourcePercentage);
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [&](uint8_t p, uint8_t a) { return Clamp255(Dest[p] + Source[a]); });
}

void FilterOps::AddMax(const TDIB& ADIB) {
  CombineExtremes(self(), ADIB, [](int32_t a, int32_t p) { return a > p; });
}

void FilterOps::AddMin(const TDIB& ADIB) {
  CombineExtremes(self(), ADIB, [](int32_t a, int32_t p) { return a < p; });
}

void FilterOps::UnsharpMasking(const TDIB& ADIB, int32_t A, int32_t B) {
  RequireSameLayout(self(), ADIB);
  CombineBytes(self(), ADIB, [A, B](uint8_t p, uint8_t a) {
    return Clamp255(chk::sub(chk::mul(A, int32_t(p)), chk::mul(B, int32_t(a))));
  });
}

void FilterOps::UnsharpMaskingNonLinear(int32_t A, int32_t B) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  if (A == B) throw EHalvenmoricException(msgEqualLevels);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const long double Range = chk::sub(B, A);

  TDIB N;
  N.New(W, H, pf8bit, 0, 0);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* P = D.ScanLine(y);
    uint8_t* Q = N.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) Q[x] = Clamp255(rtl::Round(chk::sub(int32_t(P[x]), A) / Range * 255));
  }

  TKernel Smooth, Laplace;
  CreateKernel(Smooth, 5, 5, 0);
  CreateKernel(Laplace, 3, 3, 0);
  static constexpr double SmoothRows[5][5] = {
      {1, 4, 7, 4, 1}, {4, 16, 26, 16, 4}, {7, 26, 41, 26, 7}, {4, 16, 26, 16, 4}, {1, 4, 7, 4, 1}};
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 5; ++j) Smooth.Values[size_t(i)][size_t(j)] = SmoothRows[j][i];
  SetKernel3x3(Laplace, 1, 1, 1, 1, -8, 1, 1, 1, 1);

  const auto G = N.Duplicate();
  G->Convolve(Smooth, 273, 0, false);
  N.AddMul(*G, 255);
  N.Convolve(Smooth, 273, 0, false);
  N.Convolve(Laplace, 1, 128, false);

  for (int32_t y = 0; y < H; ++y) {
    uint8_t* P = D.ScanLine(y);
    const uint8_t* Q = N.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) P[x] = Clamp255(int32_t(P[x]) + Q[x] - 128);
  }
}

void FilterOps::AddConst(int32_t C) {
  MapBytes(self(), [C](uint8_t p) { return Clamp255(chk::add(int32_t(p), C)); });
}

void FilterOps::MulConst(double C) {
  MapBytes(self(), [C](uint8_t p) { return Clamp255(rtl::Round(static_cast<long double>(C) * p)); });
}
