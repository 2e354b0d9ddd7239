// Pixel values per format, colour views, whole-image fills and the palette.
#include <algorithm>
#include <cstring>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Masks for a 1-bit pixel, indexed by X & 7. The leftmost pixel is the byte's high bit, so X = 10
// uses byte 1 with BitMask[2] = 32.
constexpr uint8_t BitMask[8] = {128, 64, 32, 16, 8, 4, 2, 1};
// Each entry is the complement of BitMask at the same index, so it clears just that pixel's bit.
constexpr uint8_t BitClear[8] = {127, 191, 223, 239, 247, 251, 253, 254};

// 5 bits a channel, red in bits 10 to 14.
void Unpack555(uint32_t Word, uint8_t& B, uint8_t& G, uint8_t& R) {
  // Expand5Bit keeps only the low 5 bits, so each shift lines up one channel and bit 15 is
  // dropped. This is why a 16-bit pixel is read as 555 here too.
  B = Expand5Bit(Word);
  G = Expand5Bit(Word >> 5);
  R = Expand5Bit(Word >> 10);
}

}  // namespace

// Scales 0..31 by 255/31 with rounding, so 0 gives 0 and 31 gives exactly 255.
uint8_t Expand5Bit(uint32_t Value) { return uint8_t(rtl::RoundRatio(int64_t(Value & 31) * 255, 31)); }

uint8_t ColorToGray(uint8_t B, uint8_t G, uint8_t R, TGrayConversionMode Mode) {
  // The mode picks the weighting through WithGrayOf. The channels arrive in stored order, blue
  // first.
  return WithGrayOf(Mode, [&](auto Gray) { return Gray(B, G, R); });
}

// ---- Per-format accessors ----------------------------------------------------------------------

uint32_t TDIB::GetPixel1Bit(int32_t X, int32_t Y) const {
  // This accessor, like the other per-format ones, does no bounds check: X and Y must already lie
  // inside the image.
  return (FLinesBits[size_t(Y)][X >> 3] & BitMask[X & 7]) != 0 ? 1 : 0;
}
uint32_t TDIB::GetPixel4Bit(int32_t X, int32_t Y) const {
  const uint8_t B = FLinesBits[size_t(Y)][X >> 1];
  // Two pixels share a byte, and even X takes the high nibble, so X = 3 reads the low nibble of
  // byte 1.
  return (X & 1) == 0 ? uint32_t(B >> 4) : uint32_t(B & 15);
}
uint32_t TDIB::GetPixel8Bit(int32_t X, int32_t Y) const { return FLinesBits[size_t(Y)][X]; }
// 15-bit pixels take two bytes like 16-bit ones, so the two formats share one accessor.
uint32_t TDIB::GetPixel15Bit(int32_t X, int32_t Y) const { return GetPixel16Bit(X, Y); }
uint32_t TDIB::GetPixel16Bit(int32_t X, int32_t Y) const {
  const uint8_t* P = FLinesBits[size_t(Y)] + 2 * size_t(X);
  // Little-endian: the first byte is the low one.
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8);
}
uint32_t TDIB::GetPixel24Bit(int32_t X, int32_t Y) const {
  const uint8_t* P = FLinesBits[size_t(Y)] + 3 * size_t(X);
  // The stored order is blue, green, red, and the value puts the last byte lowest. Stored bytes
  // (10, 20, 30) therefore read as 0x0A141E.
  return uint32_t(P[2]) | (uint32_t(P[1]) << 8) | (uint32_t(P[0]) << 16);
}
uint32_t TDIB::GetPixel32Bit(int32_t X, int32_t Y) const {
  const uint8_t* P = FLinesBits[size_t(Y)] + 4 * size_t(X);
  // Unlike the 24-bit value, the four bytes are read little-endian, so the first stored byte is
  // the low one.
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
// Installed for an image with no pixels, so any read of one raises msgNoImage.
uint32_t TDIB::GetPixelNone(int32_t, int32_t) const { throw EHalvenmoricException(msgNoImage); }

void TDIB::SetPixel1Bit(int32_t X, int32_t Y, uint32_t Value) {
  uint8_t& B = FLinesBits[size_t(Y)][X >> 3];
  // Any non-zero Value sets the bit. Only the chosen pixel's bit changes, and its seven neighbours
  // in the byte are kept.
  B = Value != 0 ? uint8_t(B | BitMask[X & 7]) : uint8_t(B & BitClear[X & 7]);
}
void TDIB::SetPixel4Bit(int32_t X, int32_t Y, uint32_t Value) {
  uint8_t& B = FLinesBits[size_t(Y)][X >> 1];
  // Keeps the other pixel's nibble and stores only the low 4 bits of Value.
  B = (X & 1) == 0 ? uint8_t((B & 0x0F) | ((Value & 15) << 4)) : uint8_t((B & 0xF0) | (Value & 15));
}
void TDIB::SetPixel8Bit(int32_t X, int32_t Y, uint32_t Value) { FLinesBits[size_t(Y)][X] = uint8_t(Value); }
void TDIB::SetPixel15Bit(int32_t X, int32_t Y, uint32_t Value) { SetPixel16Bit(X, Y, Value); }
void TDIB::SetPixel16Bit(int32_t X, int32_t Y, uint32_t Value) {
  uint8_t* P = FLinesBits[size_t(Y)] + 2 * size_t(X);
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
}
void TDIB::SetPixel24Bit(int32_t X, int32_t Y, uint32_t Value) {
  uint8_t* P = FLinesBits[size_t(Y)] + 3 * size_t(X);
  // The inverse of GetPixel24Bit: the value's bits 16 to 23 go to the first stored byte.
  P[0] = uint8_t(Value >> 16);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value);
}
void TDIB::SetPixel32Bit(int32_t X, int32_t Y, uint32_t Value) {
  uint8_t* P = FLinesBits[size_t(Y)] + 4 * size_t(X);
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value >> 16);
  P[3] = uint8_t(Value >> 24);
}
void TDIB::SetPixelNone(int32_t, int32_t, uint32_t) { throw EHalvenmoricException(msgNoImage); }

// ---- Raw values --------------------------------------------------------------------------------

bool TDIB::SetPixelValueSafe(int32_t X, int32_t Y, int32_t Value) {
  // Negative coordinates are tested first, so the unsigned casts that follow cannot turn a
  // negative X into a large in-range looking value.
  if (X < 0 || Y < 0 || uint32_t(X) >= Width() || uint32_t(Y) >= Height()) return false;
  SetPixelValue(X, Y, Value);
  return true;
}

void TDIB::InvertPixelValue(int32_t X, int32_t Y) {
  const uint32_t V = uint32_t(GetPixelValue(X, Y));
  // With a palette, the index is mirrored: in a 256-colour image, value 10 becomes 255 - 10 = 245.
  if (FColors > 0) {
    SetPixelValue(X, Y, int32_t(uint32_t(FColors - 1) - V));
    return;
  }
  // No palette: complement the colour bits, keeping a 32-bit pixel's reserved byte.
  switch (FPixelFormat) {
    case pf15bit:
    // 0x7FFF flips the three 5-bit fields, bits 0 to 14, and leaves bit 15 as it was.
    case pf16bit: SetPixelValue(X, Y, int32_t(V ^ 0x7FFF)); break;
    default: SetPixelValue(X, Y, int32_t(V ^ 0xFFFFFF)); break;
  }
}

int32_t TDIB::GetPixelThresholded(int32_t X, int32_t Y, uint8_t Threshold, uint8_t LoVal,
                                  uint8_t HiVal) const {
  RequireImage();
  // Compares the byte at offset X of row Y, one byte per pixel as in 8-bit images. A byte equal to
  // Threshold gives HiVal.
  return FLinesBits[size_t(Y)][X] < Threshold ? LoVal : HiVal;
}

// ---- Colour views ------------------------------------------------------------------------------

uint8_t TDIB::GetPixelGray(int32_t X, int32_t Y, TGrayConversionMode ModeIfColor) const {
  RequireImage();  // the row table of an empty image would be read past its end
  const uint8_t* Row = FLinesBits[size_t(Y)];
  switch (FPixelFormat) {
    case pf24bit: {
      const uint8_t* P = Row + 3 * size_t(X);
      // The bytes go in stored order, blue, green, red, which is the order ColorToGray takes.
      return ColorToGray(P[0], P[1], P[2], ModeIfColor);
    }
    case pf32bit: {
      const uint8_t* P = Row + 4 * size_t(X);
      return ColorToGray(P[0], P[1], P[2], ModeIfColor);
    }
    case pf15bit:
    case pf16bit: {
      uint8_t B, G, R;
      // 16-bit pixels are unpacked with the same 555 layout as 15-bit ones.
      Unpack555(GetPixel16Bit(X, Y), B, G, R);
      return ColorToGray(B, G, R, ModeIfColor);
    }
    // Palette images return their entry's red channel, not a weighted gray, and ModeIfColor plays
    // no part.
    default: return FPalette[GetPixelValue(X, Y)].rgbRed;
  }
}

// Returns the first entry at the smallest distance, and a distance of 0 ends the search at once.
// RedOnly compares the red difference alone. With FColors at 0 the result is 0.
int32_t TDIB::NearestPaletteIndex(const tagRGBQUAD& Value, bool RedOnly) const {
  int32_t Best = 0;
  int64_t BestDistance = INT64_MAX;
  for (int32_t i = 0; i < FColors; ++i) {
    const tagRGBQUAD& E = FPalette[i];
    const int64_t DR = int64_t(E.rgbRed) - Value.rgbRed;
    int64_t D;
    if (RedOnly) {
      D = DR < 0 ? -DR : DR;
    } else {
      const int64_t DG = int64_t(E.rgbGreen) - Value.rgbGreen;
      const int64_t DB = int64_t(E.rgbBlue) - Value.rgbBlue;
      // The sum of squares is at most 3 x 255^2 = 195075, far within int64.
      D = DR * DR + DG * DG + DB * DB;
    }
    if (D < BestDistance) {
      BestDistance = D;
      Best = i;
      if (D == 0) break;
    }
  }
  return Best;
}

void TDIB::SetPixelGray(int32_t X, int32_t Y, uint8_t Value) {
  switch (FPixelFormat) {
    // Multiplying by 0x010101 copies the byte into all three channels, so 128 gives 0x808080.
    case pf24bit: SetPixel24Bit(X, Y, uint32_t(Value) * 0x010101u); break;
    case pf32bit: SetPixel32Bit(X, Y, uint32_t(Value) * 0x010101u); break;
    case pf15bit:
    case pf16bit: {
      // Scales 0..255 down to 0..31 and writes that level into all three 5-bit fields, so 255
      // gives 0x7FFF.
      const uint32_t V5 = uint32_t(rtl::RoundRatio(int64_t(Value) * 31, 255));
      SetPixel16Bit(X, Y, V5 | (V5 << 5) | (V5 << 10));
      break;
    }
    default:
      // Palette images take the entry whose red is nearest to Value.
      SetPixelValue(X, Y, NearestPaletteIndex(tagRGBQUAD{Value, Value, Value, 0}, true));
      break;
  }
}

tagRGBQUAD TDIB::GetPixelRGB(int32_t X, int32_t Y) const {
  switch (FPixelFormat) {
    case pf24bit: {
      const uint8_t* P = FLinesBits[size_t(Y)] + 3 * size_t(X);
      return tagRGBQUAD{P[0], P[1], P[2], 0};
    }
    case pf32bit: {
      const uint8_t* P = FLinesBits[size_t(Y)] + 4 * size_t(X);
      return tagRGBQUAD{P[0], P[1], P[2], P[3]};
    }
    case pf15bit:
    // 15 and 16-bit pixels return all zeros, whatever is stored.
    case pf16bit: return tagRGBQUAD{0, 0, 0, 0};
    default: return FPalette[GetPixelValue(X, Y)];
  }
}

void TDIB::SetPixelRGB(int32_t X, int32_t Y, const tagRGBQUAD& Value) {
  switch (FPixelFormat) {
    case pf24bit: {
      uint8_t* P = FLinesBits[size_t(Y)] + 3 * size_t(X);
      P[0] = Value.rgbBlue;
      P[1] = Value.rgbGreen;
      P[2] = Value.rgbRed;
      break;
    }
    case pf32bit: {
      uint8_t* P = FLinesBits[size_t(Y)] + 4 * size_t(X);
      P[0] = Value.rgbBlue;
      P[1] = Value.rgbGreen;
      P[2] = Value.rgbRed;
      // The fourth byte is cleared, not taken from Value.rgbReserved.
      P[3] = 0;
      break;
    }
    case pf15bit:
    case pf16bit: break;  // no defined packing: the pixel stays
    // Palette images take the entry nearest in squared RGB distance.
    default: SetPixelValue(X, Y, NearestPaletteIndex(Value, false)); break;
  }
}

tagRGBQUAD HSLToRGB(const THSL& Value) {
  const double H = Value.Hue, S = Value.Saturation, L = Value.Luminosity;
  // Turns a 0..1 level into a byte, clamping anything outside that range.
  auto Byte = [](double V) { return uint8_t(std::clamp<int64_t>(rtl::Round(255.0L * V), 0, 255)); };
  // With zero saturation the hue is ignored and the result is the gray of the luminosity.
  if (S == 0) {
    const uint8_t G = Byte(L);
    return tagRGBQUAD{G, G, G, 0};
  }
  // Q and P are the highest and lowest levels a channel can reach. For L = 0.5 and S = 1, Q = 1
  // and P = 0.
  const double Q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double P = 2 * L - Q;
  // T is the hue moved by a third for each channel, wrapped back into 0..1, then mapped through
  // the rise, plateau, fall and floor of the hue circle.
  auto Channel = [&](double T) {
    if (T < 0) T += 1;
    if (T > 1) T -= 1;
    if (6 * T < 1) return P + (Q - P) * 6 * T;
    if (2 * T < 1) return Q;
    if (3 * T < 2) return P + (Q - P) * (2.0 / 3.0 - T) * 6;
    return P;
  };
  // The first field is blue. For H = 0, S = 1, L = 0.5, red gets Channel(1/3) = Q = 1, green gets
  // Channel(0) = P, and blue gets Channel(2/3) = P, giving pure red 255, 0, 0.
  return tagRGBQUAD{Byte(Channel(H - 1.0 / 3.0)), Byte(Channel(H)), Byte(Channel(H + 1.0 / 3.0)), 0};
}

void RGBToHSL(const tagRGBQUAD& Color, THSL& Result) {
  const double R = Color.rgbRed / 255.0, G = Color.rgbGreen / 255.0, B = Color.rgbBlue / 255.0;
  const double Max = std::max({R, G, B});
  const double Min = std::min({R, G, B});
  Result.Luminosity = (Max + Min) / 2;
  if (Max == Min) {
    Result.Hue = 0;
    Result.Saturation = 0;
    return;
  }
  const double D = Max - Min;
  // Saturation divides the spread by the sum or by its distance from 2, depending on which side of
  // middle gray L lies.
  Result.Saturation = Result.Luminosity < 0.5 ? D / (Max + Min) : D / (2 - Max - Min);
  double Hue;
  // The hue is measured from the largest channel, each channel owning a third of the circle, with
  // offsets 0, 2 and 4 in sixths.
  if (R == Max)
    Hue = (G - B) / D;
  else if (G == Max)
    Hue = (B - R) / D + 2;
  else
    Hue = (R - G) / D + 4;
  // Dividing by 6 brings the hue into 0..1, and a negative one wraps. R = 1, G = 0, B = 0.5 gives
  // -0.5 / 6 + 1 = 0.9167.
  Hue /= 6;
  if (Hue < 0) Hue += 1;
  Result.Hue = Hue;
}

THSL TDIB::GetPixelHSL(int32_t X, int32_t Y) const {
  THSL Result;
  RGBToHSL(GetPixelRGB(X, Y), Result);
  return Result;
}

THSLByte TDIB::GetPixelHSLByte(int32_t X, int32_t Y) const {
  const tagRGBQUAD C = GetPixelRGB(X, Y);
  const int R = C.rgbRed, G = C.rgbGreen, B = C.rgbBlue;
  const int Max = std::max({R, G, B});
  const int Min = std::min({R, G, B});
  THSLByte Result{};
  // The integer form of RGBToHSL on a 0..255 scale: 43, 85 and 171 play the parts of one sixth,
  // two sixths and four sixths of a turn.
  Result.Luminosity = uint8_t(rtl::RoundRatio(Max + Min, 2));
  if (Max == Min) return Result;
  const int D = Max - Min;
  // The fraction scaled to a byte.
  const int Den = Result.Luminosity < 128 ? Max + Min : 512 - Max - Min;
  // The ratio is capped at 255 so it fits a byte.
  Result.Saturation = uint8_t(std::min<int64_t>(255, rtl::RoundRatio(int64_t(D) * 255, Den)));
  int64_t Hue;
  if (R == Max)
    Hue = rtl::RoundRatio(43 * int64_t(G - B), D);
  else if (G == Max)
    Hue = rtl::RoundRatio(43 * int64_t(B - R), D) + 85;
  else
    Hue = rtl::RoundRatio(43 * int64_t(R - G), D) + 171;
  // A negative hue wraps by 255, one full turn on this scale.
  if (Hue < 0) Hue += 255;
  Result.Hue = uint8_t(Hue & 0xFF);
  return Result;
}

void TDIB::SetPixelHSL(int32_t X, int32_t Y, const THSL& Value) { SetPixelRGB(X, Y, HSLToRGB(Value)); }

// ---- Whole image -------------------------------------------------------------------------------

void TDIB::FillAll(uint8_t Pattern) {
  RequireImage();
  // Fills the padding bytes too: the whole block of Height rows of FBytesPerLine bytes.
  std::memset(FBits, Pattern, size_t(FBytesPerLine) * Height());
}

void TDIB::BlankAll() {
  RequireImage();
  // For 1-bit images the byte depends on which index is black: if black is index 1, blank means
  // all bits zero. Other formats fill with 255.
  FillAll(FPixelFormat == pf1bit && GetBlackValue() != 0 ? 0 : 255);
}

void TDIB::BlackAll() {
  RequireImage();
  FillAll(FPixelFormat == pf1bit && GetBlackValue() != 0 ? 255 : 0);
}

// N is the number of padding bits at the end of each row. For width 10 at 1 bit with 4 bytes a
// line, N = 32 - 10 = 22. The function returns N.
int32_t TDIB::BlankUnusedPixel(bool AsZero) {
  RequireImage();
  const int64_t BPL = FBytesPerLine, W = Width();
  int64_t N = 0;
  switch (FPixelFormat) {
    case pf1bit: N = BPL * 8 - W; break;
    case pf4bit: N = (2 * BPL - W) * 4; break;
    case pf8bit: N = (BPL - W) * 8; break;
    case pf16bit: N = (BPL - 2 * W) * 8; break;
    case pf24bit: N = (BPL - 3 * W) * 8; break;
    case pf32bit: N = (BPL - 4 * W) * 8; break;
    default: N = 0; break;
  }
  if (N >= 1) {
    // Only the row's last 4 bytes are touched. N of 32 or more would shift past the word, so the
    // whole word is masked. Rows must be at least 4 bytes long.
    const uint32_t Mask = N >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << N) - 1);
    for (uint32_t y = 0; y < Height(); ++y) {
      uint8_t* Tail = FLinesBits[y] + BPL - 4;  // big-endian: the row's last byte is the low one
      uint32_t V = (uint32_t(Tail[0]) << 24) | (uint32_t(Tail[1]) << 16) | (uint32_t(Tail[2]) << 8) | Tail[3];
      V = AsZero ? (V & ~Mask) : (V | Mask);
      Tail[0] = uint8_t(V >> 24);
      Tail[1] = uint8_t(V >> 16);
      Tail[2] = uint8_t(V >> 8);
      Tail[3] = uint8_t(V);
    }
  }
  return int32_t(N);
}

void TDIB::Invert() {
  RequireImage();
  for (uint32_t y = 0; y < Height(); ++y) {
    uint8_t* Row = FLinesBits[y];
    // Only the used bytes are inverted; the padding keeps its value.
    for (uint32_t x = 0; x < FUsedBytesPerLine; ++x) Row[x] = uint8_t(~Row[x]);
  }
}

// The bits are flipped and the palette is reversed. With a palette of 2^bits entries each pixel
// therefore keeps its colour, while index n becomes FColors - 1 - n.
void TDIB::InvertPaletteAnPixels() {
  Invert();
  for (int32_t i = 0; i < FColors / 2; ++i) {
    const tagRGBQUAD T = GetPaletteEntry(i);
    SetPaletteEntry(i, GetPaletteEntry(FColors - 1 - i));
    SetPaletteEntry(FColors - 1 - i, T);
  }
}

// ---- Palette -----------------------------------------------------------------------------------

int32_t TDIB::GetBlackValue() const {
  RequireImage();
  // Returns the first all-black palette entry, or a default of 1 for 1-bit images and 0 otherwise.
  // Images above 8 bits skip the palette.
  const int32_t Default = FPixelFormat == pf1bit ? 1 : 0;
  if (FInfoHeader->biBitCount > 8) return Default;
  for (int32_t i = 0; i < FColors; ++i) {
    const tagRGBQUAD& E = FPalette[i];
    if (E.rgbBlue == 0 && E.rgbGreen == 0 && E.rgbRed == 0) return i;
  }
  return Default;
}

int32_t TDIB::GetWhiteValue() const {
  RequireImage();
  int32_t Default;
  // Without a white entry, 15-bit images default to 0x7FFF, 16-bit ones to 0xFFFF, and 24 and
  // 32-bit ones to 0xFFFFFF. 1 and 4-bit images default to 0.
  switch (FInfoHeader->biBitCount) {
    case 8: Default = 255; break;
    case 15: Default = 0x7FFF; break;
    case 16: Default = 0xFFFF; break;
    case 24:
    case 32: Default = 0xFFFFFF; break;
    default: Default = 0; break;
  }
  for (int32_t i = 0; i < FColors; ++i) {
    const tagRGBQUAD& E = FPalette[i];
    if (E.rgbBlue == 255 && E.rgbGreen == 255 && E.rgbRed == 255) return i;
  }
  return Default;
}

bool TDIB::IsPalettized() const {
  return FPixelFormat == pf1bit || FPixelFormat == pf4bit || FPixelFormat == pf8bit;
}

bool TDIB::IsPaletteGray() const {
  // An image that is not palettized, or has no palette, is not gray. A palette with no entries
  // passes.
  if (!IsPalettized() || FPalette == nullptr) return false;
  for (int32_t i = 0; i < FColors; ++i) {
    const tagRGBQUAD& E = FPalette[i];
    if (E.rgbRed != E.rgbGreen || E.rgbGreen != E.rgbBlue) return false;
  }
  return true;
}

bool TDIB::IsPaletteGrayNormalized() const {
  RequireImage();
  // Normalized means 1-bit is white then black, 4-bit steps by 17 up to 255 at index 15, and 8-bit
  // has gray i at index i. Other formats always pass.
  auto IsGrey = [](const tagRGBQUAD& E, int G) { return E.rgbRed == G && E.rgbGreen == G && E.rgbBlue == G; };
  switch (FPixelFormat) {
    case pf1bit: return IsGrey(FPalette[0], 255) && IsGrey(FPalette[1], 0);
    case pf4bit:
      for (int i = 0; i < 16; ++i)
        if (!IsGrey(FPalette[i], i * 17)) return false;
      return true;
    case pf8bit:
      for (int i = 0; i < 256; ++i)
        if (!IsGrey(FPalette[i], i)) return false;
      return true;
    default: return true;
  }
}

void TDIB::FixGrayPalette() {
  RequireImage();
  // LUT maps each old index to the new index of its gray, judged by the blue channel alone.
  // ApplyLUT then rewrites the pixels to match the new ramp.
  TGrayLut LUT{};
  if (FPixelFormat == pf8bit) {
    for (int i = 0; i < 256; ++i) {
      LUT[size_t(i)] = FPalette[i].rgbBlue;
      FPalette[i] = tagRGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
  } else if (FPixelFormat == pf4bit) {
    // Each old entry's level goes to the nearest step of the new 0, 17, .., 255 ramp.
    for (int i = 0; i < 16; ++i) {
      // For example, a blue level of 102 becomes index 102 / 17 = 6.
      LUT[size_t(i)] = uint8_t(rtl::RoundRatio(FPalette[i].rgbBlue, 17));
      const uint8_t G = uint8_t(i * 17);
      FPalette[i] = tagRGBQUAD{G, G, G, 0};
    }
  } else {
    // Every other format raises, 1-bit included.
    throw EHalvenmoricException(msgRequires8Bit);
  }
  ApplyLUT(LUT);
}

void TDIB::FixMonoPalette() {
  RequireFormat(pf1bit);
  // When both lookups land on the same index, the palette is reset to white then black.
  if (GetBlackValue() == GetWhiteValue()) {
    FPalette[0] = tagRGBQUAD{255, 255, 255, 0};
    FPalette[1] = tagRGBQUAD{0, 0, 0, 0};
  }
  // When white is not index 0, the palette is set to white then black and the bits are flipped, so
  // every pixel keeps its colour.
  if (GetWhiteValue() != 0) {
    FPalette[0] = tagRGBQUAD{255, 255, 255, 0};
    FPalette[1] = tagRGBQUAD{0, 0, 0, 0};
    Invert();
  }
}

void TDIB::GrayToPseudoColors() {
  if (FPalette == nullptr || FColors == 0) return;
  for (int32_t i = 0; i < FColors; ++i) {
    const uint8_t G = FPalette[i].rgbBlue;
    // Bits 0-1 of the gray go to blue, bits 4-5 to green and bits 2-3 to red, each two-bit field
    // times 64. Gray 0x13 gives blue 192, green 64 and red 0.
    FPalette[i] = tagRGBQUAD{uint8_t((G & 3) * 64), uint8_t(((G >> 4) & 3) * 64),
                             uint8_t(((G >> 2) & 3) * 64), 0};
  }
}

void TDIB::ApplyLUT(const TGrayLut& LUT) {
  RequireImage();
  const TGrayLut T = LUT;  // the caller's table may alias the image
  chk::last(Height());
  chk::last(FUsedBytesPerLine);
  for (uint32_t y = 0; y < Height(); ++y) {
    uint8_t* Row = FLinesBits[y];
    // A 4-bit byte holds two pixels, each looked up on its own. The high result is shifted back
    // up, so only table values 0..15 stay inside their nibble.
    if (FPixelFormat == pf4bit) {
      for (uint32_t x = 0; x < FUsedBytesPerLine; ++x)
        Row[x] = uint8_t(T[Row[x] & 15] | (T[Row[x] >> 4] << 4));
    } else {
      for (uint32_t x = 0; x < FUsedBytesPerLine; ++x) Row[x] = T[Row[x]];
    }
  }
}

void TDIB::ApplyLUTOnPalette(const TGrayLut& LUT) {
  RequireImage();
  // Rewrites the first FColors entries as grays taken from the table. The pixel indices are left
  // untouched.
  for (int32_t i = 0; i < FColors; ++i) FPalette[i] = tagRGBQUAD{LUT[size_t(i)], LUT[size_t(i)], LUT[size_t(i)], 0};
}
