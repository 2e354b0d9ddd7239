// Skew correction by a horizontal and a vertical shear, in place.
#include <algorithm>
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

// Out[k] = Round(F x A[k] + G x B[k]) for blends in 0 .. 255, in the order of MagicRound.
__attribute__((target_clones("avx2", "default"))) void BlendBytes(const uint8_t* __restrict A,
                                                                 const uint8_t* __restrict B,
                                                                 uint8_t* __restrict Out, int32_t Count,
                                                                 double F, double G) {
  constexpr double Magic = 6755399441055744.0;
  for (int32_t k = 0; k < Count; ++k) Out[k] = uint8_t(int32_t((F * double(A[k]) + G * double(B[k]) + Magic) - Magic));
}

// The blended shear of one line held as bytes, Bpp bytes a pixel: pixel I takes F times the
// pixel Sh before it (Forward) or after it, plus 1 - F times that pixel's neighbour towards I;
// every channel byte alike.
void ShearBytes(const uint8_t* Src, uint8_t* Dst, int32_t N, int32_t Bpp, bool Forward, int32_t Sh, double F,
                const uint8_t* Fill) {
  const double G = 1 - F;
  const int32_t s = Sh * Bpp, Bytes = N * Bpp;
  if (Forward) {
    BlendBytes(Src, Src + Bpp, Dst + s, Bytes - s, F, G);
    for (int32_t I = 0; I < Sh; ++I) std::memcpy(Dst + size_t(I) * Bpp, Fill, size_t(Bpp));
  } else {
    BlendBytes(Src + s, Src + s - Bpp, Dst, Bytes - s, F, G);
    for (int32_t I = N - Sh; I < N; ++I) std::memcpy(Dst + size_t(I) * Bpp, Fill, size_t(Bpp));
  }
}

// Lines of a 1-, 8- or 24-bit image as bytes: one a bit, one a grey pixel, three a colour pixel.
class TByteLines {
public:
  TByteLines(TDIB& D)
      : FD(D), FW(int32_t(D.Width())), FH(int32_t(D.Height())), FBits(D.BitCount()), FBpp(FBits == 24 ? 3 : 1) {}
  int32_t Bpp() const { return FBpp; }
  void ReadRow(int32_t Y, uint8_t* Out) const {
    const uint8_t* Row = FD.ScanLine(Y);
    if (FBits != 1) {
      std::memcpy(Out, Row, size_t(FW) * size_t(FBpp));
      return;
    }
    int32_t X = 0;
    for (; X + 8 <= FW; X += 8)
      for (int32_t b = 0; b < 8; ++b) Out[X + b] = (Row[X >> 3] >> (7 - b)) & 1u;
    for (; X < FW; ++X) Out[X] = (Row[X >> 3] >> (7 - (X & 7))) & 1u;
  }
  // Whole bytes at once; the bits of a last partial byte past the width stay.
  void WriteRow(int32_t Y, const uint8_t* In) const {
    uint8_t* Row = FD.ScanLine(Y);
    if (FBits != 1) {
      std::memcpy(Row, In, size_t(FW) * size_t(FBpp));
      return;
    }
    int32_t X = 0;
    for (; X + 8 <= FW; X += 8) {
      uint8_t B = 0;
      for (int32_t b = 0; b < 8; ++b) B = uint8_t(B | (In[X + b] != 0 ? 0x80u >> b : 0u));
      Row[X >> 3] = B;
    }
    for (; X < FW; ++X) SetBit(Row[X >> 3], X & 7, In[X]);
  }
  // Columns X0 .. X0 + Count - 1 (at most 8, X0 a multiple of 8), column c at Out + c x Stride:
  // a byte of a 1-bit row holds the whole block.
  void ReadColumns(int32_t X0, int32_t Count, uint8_t* Out, size_t Stride) const {
    for (int32_t Y = 0; Y < FH; ++Y) {
      const uint8_t* Row = FD.ScanLine(Y);
      uint8_t* P = Out + size_t(Y) * size_t(FBpp);
      if (FBits == 1) {
        const uint32_t B = Row[X0 >> 3];
        for (int32_t c = 0; c < Count; ++c) P[size_t(c) * Stride] = (B >> (7 - c)) & 1u;
      } else if (FBpp == 1) {
        for (int32_t c = 0; c < Count; ++c) P[size_t(c) * Stride] = Row[X0 + c];
      } else {
        for (int32_t c = 0; c < Count; ++c) std::memcpy(P + size_t(c) * Stride, Row + 3 * size_t(X0 + c), 3);
      }
    }
  }
  void WriteColumns(int32_t X0, int32_t Count, const uint8_t* In, size_t Stride) const {
    for (int32_t Y = 0; Y < FH; ++Y) {
      uint8_t* Row = FD.ScanLine(Y);
      const uint8_t* P = In + size_t(Y) * size_t(FBpp);
      if (FBits == 1) {
        uint8_t B = Row[X0 >> 3];
        for (int32_t c = 0; c < Count; ++c) SetBit(B, c, P[size_t(c) * Stride]);
        Row[X0 >> 3] = B;
      } else if (FBpp == 1) {
        for (int32_t c = 0; c < Count; ++c) Row[X0 + c] = P[size_t(c) * Stride];
      } else {
        for (int32_t c = 0; c < Count; ++c) std::memcpy(Row + 3 * size_t(X0 + c), P + size_t(c) * Stride, 3);
      }
    }
  }
  // The bytes of a raw value as the pixel setters store it.
  void Value(uint32_t V, uint8_t* Out) const {
    if (FBits == 1) {
      Out[0] = V != 0;
    } else if (FBits == 8) {
      Out[0] = uint8_t(V);
    } else {
      Out[0] = uint8_t(V >> 16);
      Out[1] = uint8_t(V >> 8);
      Out[2] = uint8_t(V);
    }
  }

private:
  static void SetBit(uint8_t& B, int32_t Bit, uint8_t V) {
    const uint8_t Mask = uint8_t(0x80u >> Bit);
    B = V != 0 ? uint8_t(B | Mask) : uint8_t(B & ~Mask);
  }
  TDIB& FD;
  int32_t FW, FH, FBits, FBpp;
};

// The blended shear of 1-, 8- and 24-bit images, line by line through byte buffers; columns go
// eight at a time, so every row is visited once per block.
void RunByteShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const TByteLines Lines(D);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height()), Bpp = Lines.Bpp();
  constexpr int32_t Block = 8;
  const size_t Stride = size_t(std::max(W, H)) * size_t(Bpp);
  std::vector<uint8_t> Src(Stride * Block), Dst(Stride * Block);
  uint8_t Fill[3];
  Lines.Value(S.Fill, Fill);
  // One line from In to Out; a line that does not move is copied.
  auto Shear = [&](const uint8_t* In, uint8_t* Out, int32_t N, bool Forward, double Travel) {
    int32_t Sh;
    double F;
    if (!LineShift(Travel, N, S, Sh, F)) {
      std::memcpy(Out, In, size_t(N) * size_t(Bpp));
      return;
    }
    const uint8_t* LineFill = S.FillColor == -1 ? In + size_t(Forward ? 0 : N - 1) * size_t(Bpp) : Fill;
    ShearBytes(In, Out, N, Bpp, Forward, Sh, F, LineFill);
  };
  InShearOrder(
      HAngle, VAngle,
      [&](bool Forward) {
        for (int32_t Y = 0; Y < H; ++Y) {
          Lines.ReadRow(Y, Src.data());
          Shear(Src.data(), Dst.data(), W, Forward, Y * S.TH);
          Lines.WriteRow(Y, Dst.data());
        }
      },
      [&](bool Forward) {
        for (int32_t X0 = 0; X0 < W; X0 += Block) {
          const int32_t Count = std::min(Block, W - X0);
          Lines.ReadColumns(X0, Count, Src.data(), Stride);
          for (int32_t c = 0; c < Count; ++c)
            Shear(Src.data() + size_t(c) * Stride, Dst.data() + size_t(c) * Stride, H, Forward, (X0 + c) * S.TV);
          Lines.WriteColumns(X0, Count, Dst.data(), Stride);
        }
      });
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
