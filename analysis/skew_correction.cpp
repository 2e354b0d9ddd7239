// Skew correction by a horizontal and a vertical shear, in place.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

long double Radians(double Degrees) { return static_cast<long double>(Degrees) * PiL / 180; }

// Round half to even as rtl::Round does, by the 1.5 x 2^52 addition for values well inside
// 2^51: the blends run once per pixel and need no extended precision.
int64_t MagicRound(double V) {
  constexpr double Magic = 6755399441055744.0;
  return int64_t((V + Magic) - Magic);
}

int64_t RoundBlend(double V) {
  if (!(std::fabs(V) < 2251799813685248.0)) return rtl::Round(V);
  return MagicRound(V);
}

// Any format through the image's accessors; pixels move whole.
struct TPixelAny {
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) {
    return uint32_t(D.GetPixelValue(X, Y));
  }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) { D.SetPixelValue(X, Y, int32_t(V)); }
};

// One row (Vertical false, index = column) or one column (index = row) of the image.
template <class Px>
struct TLine {
  TDIB& D;
  bool Vertical;
  int32_t Fixed;
  uint32_t Get(int32_t I) const { return Vertical ? Px::Get(D, Fixed, I) : Px::Get(D, I, Fixed); }
  void Set(int32_t I, uint32_t V) const {
    if (Vertical)
      Px::Set(D, Fixed, I, V);
    else
      Px::Set(D, I, Fixed, V);
  }
};

// The shear of one whole image: travel, rates and fill.
struct TShear {
  int32_t DH = 0;
  int32_t DV = 0;
  double TH = 0;  // row rate |DH / H|
  double TV = 0;  // column rate |DV / W|
  int32_t FillColor = 0;
  uint32_t Fill = 0;   // the white value, or FillColor when it is 0 or more
  bool Whole = false;  // pixels move by the rounded travel, unblended
};

// Whole pixels a line moves and the weight of the nearer source pixel; no move at all when the
// shift is 0. The shift is held to the line's length: a shear steeper than the image is wide or
// high would otherwise write past the line.
bool LineShift(double Travel, int32_t N, const TShear& S, int32_t& Sh, double& F) {
  const int64_t Shift = S.Whole ? rtl::Round(Travel) : rtl::Trunc(Travel);
  Sh = int32_t(std::min<int64_t>(Shift, N));
  F = S.Whole ? 1.0 : Travel - double(rtl::Trunc(Travel));
  return Sh > 0;
}

// Moves the N pixels of a line towards its end (Forward) or its start by Travel pixels, the
// vacated ones taking the fill.
template <class Px>
void ShearLine(const TLine<Px>& L, int32_t N, bool Forward, double Travel, const TShear& S) {
  int32_t Sh;
  double F;
  if (!LineShift(Travel, N, S, Sh, F)) return;
  uint32_t Fill = S.Fill;
  if (S.FillColor == -1) Fill = L.Get(Forward ? 0 : N - 1);
  if (Forward) {
    for (int32_t I = N - 1; I >= Sh; --I) L.Set(I, L.Get(I - Sh));
    for (int32_t I = 0; I < Sh; ++I) L.Set(I, Fill);
  } else {
    for (int32_t I = 0; I <= N - 1 - Sh; ++I) L.Set(I, L.Get(I + Sh));
    for (int32_t I = N - Sh; I < N; ++I) L.Set(I, Fill);
  }
}

// Negative HAngle moves rows right, positive left; negative VAngle moves columns up, positive
// down. Rows(Forward) and Columns(Forward) run one pass each.
template <class RowsPass, class ColumnsPass>
void InShearOrder(double HAngle, double VAngle, RowsPass&& Rows, ColumnsPass&& Columns) {
  if (HAngle < 0) Rows(true);
  if (VAngle < 0) Columns(false);
  if (HAngle > 0) Rows(false);
  if (VAngle > 0) Columns(true);
}

// Each pass walks away from the side it reads, so it works in place.
template <class Px>
void RunPixelShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  InShearOrder(
      HAngle, VAngle,
      [&](bool Forward) {
        for (int32_t Y = 0; Y < H; ++Y) ShearLine(TLine<Px>{D, false, Y}, W, Forward, Y * S.TH, S);
      },
      [&](bool Forward) {
        for (int32_t X = 0; X < W; ++X) ShearLine(TLine<Px>{D, true, X}, H, Forward, X * S.TV, S);
      });
}

// The blend Round(F x a + G x b) of bytes a and b as MagicRound gives it from the doubles.
inline uint8_t BlendByte(double F, double G, uint8_t A, uint8_t B) {
  constexpr double Magic = 6755399441055744.0;
  return uint8_t(int32_t((F * double(A) + G * double(B) + Magic) - Magic));
}

// Weights in units of 2^-23. With Fq and Gq within one unit of F and G, P = Fq a + Gq b lies
// within 510 units of the exact blend, and the double blend within 2^-40 of it; so unless P is
// within 1024 units of a half, both round to (P + 2^22) >> 23, and no tie arises.
constexpr double FixedOne = 8388608.0;
constexpr uint32_t FixedHalf = 1u << 22, FixedMask = (1u << 23) - 1, NearHalf = 1024;

uint32_t FixedWeight(double W) { return uint32_t(std::nearbyint(W * FixedOne)); }

// Out[k] = BlendByte(F[k], G[k], A[k], B[k]) (F[0] and G[0] for all unless Each): in fixed
// point, and again from the doubles for the blends of a stretch that came near a half.
template <bool Each>
__attribute__((always_inline)) inline void BlendStretch(const uint8_t* __restrict A, const uint8_t* __restrict B,
                                                        uint8_t* __restrict Out, int32_t Count, const double* F,
                                                        const double* G, const uint32_t* __restrict Fq,
                                                        const uint32_t* __restrict Gq, bool Nearest) {
  // Fixed point holds under rounding to nearest only.
  if (!Nearest) {
    for (int32_t k = 0; k < Count; ++k) Out[k] = BlendByte(F[Each ? k : 0], G[Each ? k : 0], A[k], B[k]);
    return;
  }
  // Blocks of blends, each marking the ones inside the band round the half (distances
  // wrapped): exact halves are common enough that the marks are read eight at a time.
  constexpr int32_t Block = 256;
  for (int32_t k0 = 0; k0 < Count; k0 += Block) {
    const int32_t n = std::min(Block, Count - k0);
    const uint8_t* a = A + k0;
    const uint8_t* b = B + k0;
    uint8_t* o = Out + k0;
    const uint32_t* fq = Fq + (Each ? k0 : 0);
    const uint32_t* gq = Gq + (Each ? k0 : 0);
    alignas(32) uint8_t Near[Block];
    uint8_t Any = 0;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t P = fq[Each ? k : 0] * a[k] + gq[Each ? k : 0] * b[k];
      o[k] = uint8_t((P + FixedHalf) >> 23);
      const uint8_t Mark = ((P & FixedMask) - (FixedHalf - NearHalf)) <= 2 * NearHalf ? 1 : 0;
      Near[k] = Mark;
      Any |= Mark;
    }
    if (Any == 0) continue;
    for (int32_t k = 0; k < n; k += 8) {
      if (k + 8 <= n) {
        uint64_t Marks;
        std::memcpy(&Marks, Near + k, 8);
        if (Marks == 0) continue;
      }
      for (int32_t i = k; i < std::min(k + 8, n); ++i)
        if (Near[i] != 0) o[i] = BlendByte(F[Each ? k0 + i : 0], G[Each ? k0 + i : 0], a[i], b[i]);
    }
  }
}

// A whole line with one weight pair, stretch by stretch.
__attribute__((target_clones("avx2", "default"))) void BlendLine(const uint8_t* A, const uint8_t* B, uint8_t* Out,
                                                                int32_t Count, double F, double G, uint32_t Fq,
                                                                uint32_t Gq, bool Nearest) {
  constexpr int32_t Stretch = 256;
  for (int32_t k = 0; k < Count; k += Stretch)
    BlendStretch<false>(A + k, B + k, Out + k, std::min(Stretch, Count - k), &F, &G, &Fq, &Gq, Nearest);
}

// The blended shear of one line held as bytes, Bpp bytes a pixel: pixel I takes F times the
// pixel Sh before it (Forward) or after it, plus 1 - F times that pixel's neighbour towards I;
// every channel byte alike.
void ShearBytes(const uint8_t* Src, uint8_t* Dst, int32_t N, int32_t Bpp, bool Forward, int32_t Sh, double F,
                const uint8_t* Fill) {
  const double G = 1 - F;
  const uint32_t Fq = FixedWeight(F), Gq = FixedWeight(G);
  const bool Nearest = std::fegetround() == FE_TONEAREST;
  const int32_t s = Sh * Bpp, Bytes = N * Bpp;
  if (Forward) {
    BlendLine(Src, Src + Bpp, Dst + s, Bytes - s, F, G, Fq, Gq, Nearest);
    for (int32_t I = 0; I < Sh; ++I) std::memcpy(Dst + size_t(I) * Bpp, Fill, size_t(Bpp));
  } else {
    BlendLine(Src + s, Src + s - Bpp, Dst, Bytes - s, F, G, Fq, Gq, Nearest);
    for (int32_t I = N - Sh; I < N; ++I) std::memcpy(Dst + size_t(I) * Bpp, Fill, size_t(Bpp));
  }
}

// The bytes of a raw 8- or 24-bit value as the pixel setters store it.
void FillBytes(int32_t Bpp, uint32_t V, uint8_t* Out) {
  if (Bpp == 1) {
    Out[0] = uint8_t(V);
  } else {
    Out[0] = uint8_t(V >> 16);
    Out[1] = uint8_t(V >> 8);
    Out[2] = uint8_t(V);
  }
}

// Columns X0 .. X1 - 1 that move by the same whole pixels Sh, and each one's weight.
struct TColumnRun {
  int32_t X0, X1, Sh;
};

// The columns' shifts and weights of a vertical pass, runs of equal shifts in column order.
std::vector<TColumnRun> ColumnRuns(int32_t W, int32_t H, const TShear& S, std::vector<double>& F) {
  std::vector<TColumnRun> Runs;
  F.assign(size_t(W), 0.0);
  for (int32_t X = 0; X < W; ++X) {
    int32_t Sh;
    double Fx;
    if (!LineShift(X * S.TV, H, S, Sh, Fx)) Sh = 0;
    F[size_t(X)] = Fx;
    if (Runs.empty() || Runs.back().Sh != Sh)
      Runs.push_back({X, X + 1, Sh});
    else
      Runs.back().X1 = X + 1;
  }
  return Runs;
}

// The weights of a vertical pass, one a byte, as doubles and in fixed point.
struct TColumnWeights {
  std::vector<double> F, G;
  std::vector<uint32_t> Fq, Gq;
};

// Row Y of a vertical pass into Out: row Y of a column moved by Sh blends rows Y - Sh and
// Y - Sh + 1 (Forward) or Y + Sh and Y + Sh - 1; rows past the travel take the fill.
__attribute__((target_clones("avx2", "default"))) void BlendColumnsOfRow(
    uint8_t* const* Rows, int32_t Y, int32_t H, bool Forward, const std::vector<TColumnRun>& Runs, int32_t Bpp,
    const TColumnWeights& Wt, bool Nearest, const uint8_t* Fill, const uint8_t* Edge, uint8_t* Out) {
  const uint8_t* Row = Rows[Y];
  const size_t Bytes = Wt.F.size();
  for (const TColumnRun& R : Runs) {
    const size_t B0 = size_t(R.X0) * size_t(Bpp), Count = size_t(R.X1 - R.X0) * size_t(Bpp);
    uint8_t* O = Out + B0;
    if (R.Sh == 0) {
      std::memcpy(O, Row + B0, Count);
    } else if (Forward ? Y < R.Sh : Y > H - 1 - R.Sh) {
      if (Edge)
        std::memcpy(O, Edge + B0, Count);
      else
        for (size_t k = 0; k < Count; k += size_t(Bpp)) std::memcpy(O + k, Fill, size_t(Bpp));
    } else {
      const uint8_t* A = Rows[Forward ? Y - R.Sh : Y + R.Sh] + B0;
      const uint8_t* B = Rows[Forward ? Y - R.Sh + 1 : Y + R.Sh - 1] + B0;
      // Whole vectors while the row lasts: the bytes past the stretch belong to the next one,
      // which writes them again.
      const size_t Whole = std::min((Count + 31) & ~size_t(31), Bytes - B0);
      BlendStretch<true>(A, B, O, int32_t(Whole), Wt.F.data() + B0, Wt.G.data() + B0, Wt.Fq.data() + B0,
                         Wt.Gq.data() + B0, Nearest);
    }
  }
}

// The vertical pass of an 8- or 24-bit image row by row. Walking away from the side read,
// every row read still holds its old pixels, the fill rows and the edge row last of all.
void ShearColumnsInRows(TDIB& D, bool Forward, const TShear& S, int32_t Bpp, const uint8_t* Fill) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<double> FX;
  const std::vector<TColumnRun> Runs = ColumnRuns(W, H, S, FX);
  const size_t Bytes = size_t(W) * size_t(Bpp);
  TColumnWeights Wt{std::vector<double>(Bytes), std::vector<double>(Bytes), std::vector<uint32_t>(Bytes),
                    std::vector<uint32_t>(Bytes)};
  for (size_t k = 0; k < Bytes; ++k) {
    Wt.F[k] = FX[k / size_t(Bpp)];
    Wt.G[k] = 1 - Wt.F[k];
    Wt.Fq[k] = FixedWeight(Wt.F[k]);
    Wt.Gq[k] = FixedWeight(Wt.G[k]);
  }
  const bool Nearest = std::fegetround() == FE_TONEAREST;
  std::vector<uint8_t> Out(Bytes);
  uint8_t* const* Rows = D.LineBits();
  const uint8_t* Edge = S.FillColor == -1 ? Rows[Forward ? 0 : H - 1] : nullptr;
  for (int32_t Step = 0; Step < H; ++Step) {
    const int32_t Y = Forward ? H - 1 - Step : Step;
    BlendColumnsOfRow(Rows, Y, H, Forward, Runs, Bpp, Wt, Nearest, Fill, Edge, Out.data());
    std::memcpy(Rows[Y], Out.data(), Bytes);
  }
}

// The blended shear of 8- and 24-bit images: rows through a byte buffer, columns row by row.
void RunByteShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height()), Bpp = D.BitCount() == 24 ? 3 : 1;
  std::vector<uint8_t> Src(size_t(W) * size_t(Bpp));
  uint8_t Fill[3];
  FillBytes(Bpp, S.Fill, Fill);
  InShearOrder(
      HAngle, VAngle,
      [&](bool Forward) {
        for (int32_t Y = 0; Y < H; ++Y) {
          int32_t Sh;
          double F;
          if (!LineShift(Y * S.TH, W, S, Sh, F)) continue;
          std::memcpy(Src.data(), D.ScanLine(Y), Src.size());
          const uint8_t* LineFill = S.FillColor == -1 ? Src.data() + size_t(Forward ? 0 : W - 1) * size_t(Bpp) : Fill;
          // Every pixel of the row is written, from the copy.
          ShearBytes(Src.data(), D.ScanLine(Y), W, Bpp, Forward, Sh, F, LineFill);
        }
      },
      [&](bool Forward) { ShearColumnsInRows(D, Forward, S, Bpp, Fill); });
}

// ---- 1-bit images by words ----------------------------------------------------------------------

// A blend of two bits a and b rounds to a value other than 0 for the pairs the three masks
// (all ones or none) hold: a and b both set, a alone, b alone.
struct TBitBlend {
  uint64_t Both, AOnly, BOnly;
  uint64_t Of(uint64_t A, uint64_t B) const { return (A & B & Both) | (A & ~B & AOnly) | (~A & B & BOnly); }
};

TBitBlend BitBlend(double F) {
  const double G = 1 - F;
  auto Set = [](double V) { return MagicRound(V) != 0 ? ~uint64_t(0) : uint64_t(0); };
  return {Set(F * 1.0 + G * 1.0), Set(F * 1.0 + G * 0.0), Set(F * 0.0 + G * 1.0)};
}

// Bits Pos .. Pos + 63 of a row of big-endian words held with enough zero words on both sides.
inline uint64_t BitsAt(const uint64_t* Words, int64_t Pos) {
  const int64_t q = Pos >> 6;
  const int r = int(Pos & 63);
  return r == 0 ? Words[q] : (Words[q] << r) | (Words[q + 1] >> (64 - r));
}

// The first Count bits of a word as a mask (Count 0 .. 64).
uint64_t Leading(int64_t Count) {
  return Count <= 0 ? 0 : Count >= 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> Count);
}

// The horizontal pass of a 1-bit image: each row moves whole bits, a blended pixel being its
// nearer or farther source bit or both as the row's weight rounds.
void ShearBitRows(TDIB& D, bool Forward, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int64_t N = (W + 63) / 64;
  const size_t RowBytes = (size_t(W) + 7) / 8;
  // A shift of up to the width reads at most N + 1 words before or after the row.
  std::vector<uint64_t> Padded(static_cast<size_t>(3 * N + 3), 0), Out(static_cast<size_t>(N));
  uint64_t* In = Padded.data() + N + 1;
  std::vector<uint8_t> Bytes(static_cast<size_t>(N) * 8);
  const uint64_t White = S.Fill != 0 ? ~uint64_t(0) : 0;
  for (int32_t Y = 0; Y < H; ++Y) {
    int32_t Sh;
    double F;
    if (!LineShift(Y * S.TH, W, S, Sh, F)) continue;
    uint8_t* Row = D.ScanLine(Y);
    std::memcpy(Bytes.data(), Row, RowBytes);
    for (int64_t w = 0; w < N; ++w) {
      uint64_t V;
      std::memcpy(&V, Bytes.data() + 8 * w, 8);
      In[w] = __builtin_bswap64(V);
    }
    // Only the row's bits count: those past it come from padding or the last row read.
    if (W % 64 != 0) In[N - 1] &= ~uint64_t(0) << (64 - W % 64);
    const TBitBlend Blend = BitBlend(F);
    const int32_t Edge = Forward ? 0 : W - 1;
    const uint64_t Fill = S.FillColor == -1 ? ((In[Edge / 64] >> (63 - Edge % 64)) & 1 ? ~uint64_t(0) : 0) : White;
    // Out[I] blends In[I - Sh] and In[I - Sh + 1] (Forward), or In[I + Sh] and In[I + Sh - 1].
    const int64_t PA = Forward ? -Sh : Sh, PB = Forward ? 1 - Sh : Sh - 1;
    for (int64_t w = 0; w < N; ++w) {
      const int64_t I0 = 64 * w;
      const uint64_t V = Blend.Of(BitsAt(In, I0 + PA), BitsAt(In, I0 + PB));
      // Filled: I < Sh (Forward), I >= W - Sh.
      const uint64_t Filled = Forward ? Leading(Sh - I0) : ~Leading(W - Sh - I0);
      const uint64_t Big = __builtin_bswap64((V & ~Filled) | (Fill & Filled));
      std::memcpy(Bytes.data() + 8 * w, &Big, 8);
    }
    // The bits of a last partial byte past the width stay.
    const size_t Whole = size_t(W) / 8;
    std::memcpy(Row, Bytes.data(), Whole);
    if (Whole < RowBytes) {
      const uint8_t Keep = uint8_t(0xFFu >> (W % 8));
      Row[Whole] = uint8_t((Bytes[Whole] & ~Keep) | (Row[Whole] & Keep));
    }
  }
}

// A stretch of the columns of one 64-bit word of the stored rows (bytes in memory order) that
// move by the same Sh; the masks hold the stretch's columns for which a blend of set bits
// gives a set bit.
struct TWordPart {
  uint32_t Word;
  int32_t Sh;
  uint64_t Columns, Both, AOnly, BOnly;
};

// A stretch of the columns of one word that, past the fill rows, take the bits of the row Off
// rows back (Forward) or on AND those of the row Off2 rows back or on: a blend that follows its
// nearer or its farther pixel alone (Off2 = Off), or, at a weight of one half, needs both.
struct TWordCopy {
  uint32_t Word;
  int32_t Off, Off2;
  uint64_t Columns;
};

// The mask bit of column X within its stored 64-bit word.
uint64_t ColumnBit(int32_t X) {
  uint8_t Bytes[8] = {};
  Bytes[(X >> 3) & 7] = uint8_t(0x80u >> (X & 7));
  uint64_t M;
  std::memcpy(&M, Bytes, 8);
  return M;
}

// The vertical pass of a 1-bit image row by row on stored words: a column keeps its bit
// position, so the parts of a word that move alike take their bits from the same rows.
void ShearBitColumns(TDIB& D, bool Forward, const TShear& S) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<double> FX;
  const std::vector<TColumnRun> Runs = ColumnRuns(W, H, S, FX);
  std::vector<TWordPart> Parts;
  // The same columns as copies where every blend follows one pixel or both; empty otherwise.
  std::vector<TWordCopy> Copies;
  bool Copying = true;
  int32_t MaxSh = 0;
  for (const TColumnRun& R : Runs) {
    MaxSh = std::max(MaxSh, R.Sh);
    for (int32_t X = R.X0; X < R.X1; ++X) {
      const uint32_t Word = uint32_t(X / 64);
      const uint64_t Bit = ColumnBit(X);
      if (Parts.empty() || Parts.back().Word != Word || Parts.back().Sh != R.Sh) Parts.push_back({Word, R.Sh, 0, 0, 0, 0});
      TWordPart& P = Parts.back();
      P.Columns |= Bit;
      const TBitBlend B = BitBlend(FX[size_t(X)]);
      P.Both |= Bit & B.Both;
      P.AOnly |= Bit & B.AOnly;
      P.BOnly |= Bit & B.BOnly;
      // Set bits blend to a set bit, and at most one of the two pixels decides a mixed pair.
      int32_t Off = 0, Off2 = 0;
      if (R.Sh != 0) {
        Copying = Copying && B.Both != 0 && (B.AOnly == 0 || B.BOnly == 0);
        Off = B.BOnly != 0 ? R.Sh - 1 : R.Sh;
        Off2 = B.AOnly != 0 ? R.Sh : R.Sh - 1;
      }
      if (Copies.empty() || Copies.back().Word != Word || Copies.back().Off != Off || Copies.back().Off2 != Off2)
        Copies.push_back({Word, Off, Off2, 0});
      Copies.back().Columns |= Bit;
    }
  }
  if (!Copying) Copies.clear();
  const uint64_t White = S.Fill != 0 ? ~uint64_t(0) : 0;
  uint8_t* const* Rows = D.LineBits();
  // Rows are whole 32-bit words: a last half word is read and written on its own.
  const size_t Stride = D.BytesPerLine(), Half = Stride % 8 == 0 ? SIZE_MAX : Stride / 8;
  auto Load = [&](const uint8_t* Row, uint32_t Word) {
    uint64_t V = 0;
    if (Word == Half)
      std::memcpy(&V, Row + 8 * size_t(Word), 4);
    else
      std::memcpy(&V, Row + 8 * size_t(Word), 8);
    return V;
  };
  // Bits past the width keep their value.
  auto Store = [&](uint8_t* Row, uint32_t Word, uint64_t V, uint64_t Columns) {
    const uint64_t New = (V & Columns) | (Load(Row, Word) & ~Columns);
    if (Word == Half)
      std::memcpy(Row + 8 * size_t(Word), &New, 4);
    else
      std::memcpy(Row + 8 * size_t(Word), &New, 8);
  };
  const uint8_t* EdgeRow = Rows[Forward ? 0 : H - 1];
  for (int32_t Step = 0; Step < H; ++Step) {
    const int32_t Y = Forward ? H - 1 - Step : Step;
    uint8_t* Row = Rows[Y];
    if (!Copies.empty() && (Forward ? Y >= MaxSh : Y <= H - 1 - MaxSh)) {
      for (size_t k = 0; k < Copies.size();) {
        const uint32_t Word = Copies[k].Word;
        uint64_t Columns = 0, V = 0;
        for (; k < Copies.size() && Copies[k].Word == Word; ++k) {
          Columns |= Copies[k].Columns;
          const TWordCopy& C = Copies[k];
          V |= Load(Rows[Forward ? Y - C.Off : Y + C.Off], Word) & Load(Rows[Forward ? Y - C.Off2 : Y + C.Off2], Word) &
               C.Columns;
        }
        Store(Row, Word, V, Columns);
      }
      continue;
    }
    for (size_t k = 0; k < Parts.size();) {
      const uint32_t Word = Parts[k].Word;
      uint64_t Columns = 0, V = 0;
      for (; k < Parts.size() && Parts[k].Word == Word; ++k) {
        const TWordPart& P = Parts[k];
        Columns |= P.Columns;
        if (P.Sh == 0) {
          V |= Load(Row, Word) & P.Columns;
        } else if (Forward ? Y < P.Sh : Y > H - 1 - P.Sh) {
          V |= (S.FillColor == -1 ? Load(EdgeRow, Word) : White) & P.Columns;
        } else {
          const uint64_t A = Load(Rows[Forward ? Y - P.Sh : Y + P.Sh], Word);
          const uint64_t B = Load(Rows[Forward ? Y - P.Sh + 1 : Y + P.Sh - 1], Word);
          V |= (A & B & P.Both) | (A & ~B & P.AOnly) | (~A & B & P.BOnly);
        }
      }
      Store(Row, Word, V, Columns);
    }
  }
}

// The blended shear of 1-bit images, on whole words.
void RunBitShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  InShearOrder(
      HAngle, VAngle, [&](bool Forward) { ShearBitRows(D, Forward, S); },
      [&](bool Forward) { ShearBitColumns(D, Forward, S); });
}

TShear MakeShear(const TDIB& D, int32_t DH, int32_t DV, int32_t FillColor, bool Whole) {
  TShear S;
  S.DH = DH;
  S.DV = DV;
  S.TH = std::fabs(double(DH) / double(D.Height()));
  S.TV = std::fabs(double(DV) / double(D.Width()));
  S.FillColor = FillColor;
  S.Fill = uint32_t(FillColor >= 0 ? FillColor : D.GetWhiteValue());
  S.Whole = Whole;
  return S;
}

// Adds |DV| rows (at the top when DV < 0) and |DH| columns (at the left when DH > 0) and fills
// them with the fill, or for a negative FillColor with the nearest pixel of the old image.
void EnlargeCanvas(TDIB& D, const TShear& S) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const int32_t AH = std::abs(S.DH);
  const int32_t AV = std::abs(S.DV);
  D.Resize(chk::add(W, AH), chk::add(H, AV), 0);
  const int32_t NW = chk::add(W, AH);
  const int32_t NH = chk::add(H, AV);
  if (S.DV < 0) D.ShiftVertical(AV, 0);
  const int32_t Top = S.DV < 0 ? 0 : H;
  const int32_t EdgeRow = S.DV < 0 ? AV : H - 1;
  for (int32_t X = 0; X < NW; ++X) {
    const int32_t V = S.FillColor >= 0 ? int32_t(S.Fill) : D.GetPixelValue(X, EdgeRow);
    for (int32_t Y = Top; Y < Top + AV; ++Y) D.SetPixelValue(X, Y, V);
  }
  if (S.DH > 0) D.ShiftHorizontal(AH, 0);
  const int32_t Left = S.DH > 0 ? 0 : W;
  const int32_t EdgeColumn = S.DH > 0 ? AH : W - 1;
  for (int32_t Y = 0; Y < NH; ++Y) {
    const int32_t V = S.FillColor >= 0 ? int32_t(S.Fill) : D.GetPixelValue(EdgeColumn, Y);
    for (int32_t X = Left; X < Left + AH; ++X) D.SetPixelValue(X, Y, V);
  }
}

void CorrectInterpolating(TDIB& D, double HAngle, double VAngle, int32_t FillColor,
                          bool IncreaseSize) {
  const long double H = D.Height();
  const long double W = D.Width();
  const int32_t DH = chk::narrow<int32_t>(rtl::Round(std::cos(Radians(HAngle) - PiL / 2) * H));
  const int32_t DV = chk::narrow<int32_t>(rtl::Round(std::sin(Radians(VAngle)) * W));
  if (DH == 0 && DV == 0) return;
  const TShear S = MakeShear(D, DH, DV, FillColor, false);
  if (IncreaseSize) EnlargeCanvas(D, S);
  if (D.PixelFormat() == pf1bit)
    RunBitShears(D, HAngle, VAngle, S);
  else
    RunByteShears(D, HAngle, VAngle, S);
}

}  // namespace

uint32_t BlendRGB(uint32_t A, uint32_t B, double WA, double WB) {
  uint32_t R = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const double C = double((A >> Shift) & 255) * WA + double((B >> Shift) & 255) * WB;
    R |= (uint32_t(RoundBlend(C)) & 255u) << Shift;
  }
  return R;
}

void SkewOps::CorrectSkew(double HAngle, double VAngle, int32_t FillColor, bool Interpolate,
                          bool IncreaseSize) {
  if (!Interpolate) {
    CorrectSkewGenericNoInterpolation(HAngle, FillColor, IncreaseSize);
    return;
  }
  switch (self().PixelFormat()) {
    case pf1bit: CorrectSkew1Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    case pf8bit: CorrectSkew8Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    case pf24bit: CorrectSkew24Bit(HAngle, VAngle, FillColor, IncreaseSize); break;
    default: break;
  }
}

void SkewOps::CorrectSkew1Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf1bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew8Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf8bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew24Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf24bit);
  CorrectInterpolating(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkewGenericNoInterpolation(double Angle, int32_t FillColor,
                                                bool IncreaseSize) {
  TDIB& D = self();
  D.RequireImage();
  rtl::FpuGuarded([&] {
    const long double A = Radians(Angle);
    const int32_t DV = chk::narrow<int32_t>(rtl::Round(std::sin(A) * (long double)D.Width()));
    if (DV == 0) return;
    const int32_t DH = chk::narrow<int32_t>(rtl::Round(std::sin(A) * (long double)D.Height()));
    const TShear S = MakeShear(D, DH, DV, FillColor, true);
    if (IncreaseSize) EnlargeCanvas(D, S);
    RunPixelShears<TPixelAny>(D, Angle, Angle, S);
  });
}
