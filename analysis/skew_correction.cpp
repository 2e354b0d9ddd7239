// Skew correction by a horizontal and a vertical shear, in place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

long double Radians(double Degrees) { return static_cast<long double>(Degrees) * PiL / 180; }

// Round half to even as rtl::Round does, by the 1.5 x 2^52 addition for values well inside
// 2^51: the blends run once per pixel and need no extended precision.
int64_t RoundBlend(double V) {
  constexpr double Magic = 6755399441055744.0;
  if (!(std::fabs(V) < 2251799813685248.0)) return rtl::Round(V);
  return int64_t((V + Magic) - Magic);
}

uint32_t BlendByte(uint32_t A, uint32_t B, double F) {
  return uint32_t(RoundBlend(F * double(A) + (1 - F) * double(B)));
}

// Pixel policies: raw values as TDIB::GetPixelValue gives them (a bit, a byte, red + green x 256
// + blue x 65536) and written as TDIB::SetPixelValue writes them.
struct TPixel1 {
  static constexpr bool Blends = true;
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) {
    return (D.ScanLine(Y)[X >> 3] >> (7 - (X & 7))) & 1u;
  }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) {
    uint8_t& B = D.ScanLine(Y)[X >> 3];
    const uint8_t Mask = uint8_t(0x80u >> (X & 7));
    B = V != 0 ? uint8_t(B | Mask) : uint8_t(B & ~Mask);
  }
  static uint32_t Blend(uint32_t A, uint32_t B, double F) { return BlendByte(A, B, F); }
};

struct TPixel8 {
  static constexpr bool Blends = true;
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) { return D.ScanLine(Y)[X]; }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) { D.ScanLine(Y)[X] = uint8_t(V); }
  static uint32_t Blend(uint32_t A, uint32_t B, double F) { return BlendByte(A, B, F); }
};

struct TPixel24 {
  static constexpr bool Blends = true;
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) {
    const uint8_t* P = D.ScanLine(Y) + 3 * size_t(X);
    return uint32_t(P[2]) | (uint32_t(P[1]) << 8) | (uint32_t(P[0]) << 16);
  }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) {
    uint8_t* P = D.ScanLine(Y) + 3 * size_t(X);
    P[0] = uint8_t(V >> 16);
    P[1] = uint8_t(V >> 8);
    P[2] = uint8_t(V);
  }
  static uint32_t Blend(uint32_t A, uint32_t B, double F) { return BlendRGB(A, B, F, 1 - F); }
};

// Any format through the image's accessors; pixels move whole.
struct TPixelAny {
  static constexpr bool Blends = false;
  static uint32_t Get(const TDIB& D, int32_t X, int32_t Y) {
    return uint32_t(D.GetPixelValue(X, Y));
  }
  static void Set(TDIB& D, int32_t X, int32_t Y, uint32_t V) { D.SetPixelValue(X, Y, int32_t(V)); }
  static uint32_t Blend(uint32_t A, uint32_t, double) { return A; }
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
  // Pixel A with weight F and its neighbour B with 1 - F.
  uint32_t Mix(int32_t A, int32_t B, double F) const {
    if constexpr (Px::Blends)
      return Px::Blend(Get(A), Get(B), F);
    else
      return Get(A);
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

// Moves the N pixels of a line towards its end (Forward) or its start by Travel pixels, the
// vacated ones taking the fill. The shift is held to the line's length: a shear steeper than
// the image is wide or high would otherwise write past the line.
template <class Px>
void ShearLine(const TLine<Px>& L, int32_t N, bool Forward, double Travel, const TShear& S) {
  const int64_t Shift = S.Whole ? rtl::Round(Travel) : rtl::Trunc(Travel);
  const int32_t Sh = int32_t(std::min<int64_t>(Shift, N));
  if (Sh <= 0) return;
  const double F = S.Whole ? 1.0 : Travel - double(rtl::Trunc(Travel));
  uint32_t Fill = S.Fill;
  if (S.FillColor == -1) Fill = L.Get(Forward ? 0 : N - 1);
  if (Forward) {
    for (int32_t I = N - 1; I >= Sh; --I) L.Set(I, L.Mix(I - Sh, I - Sh + 1, F));
    for (int32_t I = 0; I < Sh; ++I) L.Set(I, Fill);
  } else {
    for (int32_t I = 0; I <= N - 1 - Sh; ++I) L.Set(I, L.Mix(I + Sh, I + Sh - 1, F));
    for (int32_t I = N - Sh; I < N; ++I) L.Set(I, Fill);
  }
}

// Negative HAngle moves rows right, positive left; negative VAngle moves columns up, positive
// down. Each pass walks away from the side it reads, so it works in place.
template <class Px>
void RunShears(TDIB& D, double HAngle, double VAngle, const TShear& S) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  auto Rows = [&](bool Forward) {
    for (int32_t Y = 0; Y < H; ++Y) ShearLine(TLine<Px>{D, false, Y}, W, Forward, Y * S.TH, S);
  };
  auto Columns = [&](bool Forward) {
    for (int32_t X = 0; X < W; ++X) ShearLine(TLine<Px>{D, true, X}, H, Forward, X * S.TV, S);
  };
  if (HAngle < 0) Rows(true);
  if (VAngle < 0) Columns(false);
  if (HAngle > 0) Rows(false);
  if (VAngle > 0) Columns(true);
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

template <class Px>
void CorrectInterpolating(TDIB& D, double HAngle, double VAngle, int32_t FillColor,
                          bool IncreaseSize) {
  const long double H = D.Height();
  const long double W = D.Width();
  const int32_t DH = chk::narrow<int32_t>(rtl::Round(std::cos(Radians(HAngle) - PiL / 2) * H));
  const int32_t DV = chk::narrow<int32_t>(rtl::Round(std::sin(Radians(VAngle)) * W));
  if (DH == 0 && DV == 0) return;
  const TShear S = MakeShear(D, DH, DV, FillColor, false);
  if (IncreaseSize) EnlargeCanvas(D, S);
  RunShears<Px>(D, HAngle, VAngle, S);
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
  CorrectInterpolating<TPixel1>(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew8Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf8bit);
  CorrectInterpolating<TPixel8>(self(), HAngle, VAngle, FillColor, IncreaseSize);
}

void SkewOps::CorrectSkew24Bit(double HAngle, double VAngle, int32_t FillColor, bool IncreaseSize) {
  self().RequireFormat(pf24bit);
  CorrectInterpolating<TPixel24>(self(), HAngle, VAngle, FillColor, IncreaseSize);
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
    RunShears<TPixelAny>(D, Angle, Angle, S);
  });
}
