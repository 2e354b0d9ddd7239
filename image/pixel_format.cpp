// Pixel-format conversion in place: the elementary converters, the chains of the PixelFormat
// writer and the grey normalisation. Every converter computes the target rows from the
// untouched source, then resizes the block once (its handle stays) and writes them back; the
// grey of colour writes its rows into a block of their size, which takes the old block's place
// under the same handle.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/pixel_blocks.h"
#include "image/messages.h"
#include "image/weighed_grey.h"
#include "platform/global_memory.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// Target rows in storage order (bottom row first) at the target format's row length; Fn fills
// one target row from the source row of the same picture row.
template <class RowFn>
std::vector<uint8_t> MapRows(const TDIB& Source, TPixelFormat Target, RowFn Fn) {
  const uint32_t W = Source.Width(), H = Source.Height();
  chk::last(W);
  chk::last(H);
  uint32_t Stride = 0, Used = 0, Total = 0;
  CalcDIBSizes(int32_t(W), int32_t(H), Target, Stride, Used, Total);
  std::vector<uint8_t> Pixels(size_t(Stride) * H);
  for (uint32_t y = 0; y < H; ++y) Fn(Source.ScanLine(int32_t(y)), Pixels.data() + size_t(H - 1 - y) * Stride);
  return Pixels;
}

// The palette read once before any pixel is rewritten.
std::array<tagRGBQUAD, 256> PaletteCopy(const TDIB& Source) {
  std::array<tagRGBQUAD, 256> P{};
  for (int32_t i = 0; i < Source.Colors() && i < 256; ++i) P[size_t(i)] = Source.GetPaletteEntry(i);
  return P;
}

uint16_t Pack555(uint8_t Blue, uint8_t Green, uint8_t Red) {
  return uint16_t(((Red >> 3) << 10) | ((Green >> 3) << 5) | (Blue >> 3));
}

void Put16(uint8_t* P, uint16_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}

uint8_t Nibble(const uint8_t* Row, uint32_t x) { return (x & 1) == 0 ? uint8_t(Row[x >> 1] >> 4) : uint8_t(Row[x >> 1] & 15); }
bool Bit(const uint8_t* Row, uint32_t x) { return (Row[x >> 3] & (128 >> (x & 7))) != 0; }
void SetBit(uint8_t* Row, uint32_t x) { Row[x >> 3] = uint8_t(Row[x >> 3] | (128 >> (x & 7))); }
void SetNibble(uint8_t* Row, uint32_t x, uint8_t V) {
  Row[x >> 1] = (x & 1) == 0 ? uint8_t((Row[x >> 1] & 0x0F) | (V << 4)) : uint8_t((Row[x >> 1] & 0xF0) | (V & 15));
}

// The top bits of eight bytes as one byte, the first byte's the highest: the product moves the
// bit of byte i to bit 63 - i and leaves every other term below bit 56, each at its own place.
uint8_t HighBits(const uint8_t* Bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t V;
    std::memcpy(&V, Bytes, 8);
    return uint8_t((((V >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
  } else {
    uint32_t B = 0;
    for (uint32_t b = 0; b < 8; ++b) B |= uint32_t(Bytes[b] >= 128) << (7 - b);
    return uint8_t(B);
  }
}

uint32_t PaletteEntries(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
  }
}

// Block size of a converted image: the header kept, the target's palette, the rows.
size_t ConvertedSize(size_t PaletteOffset, TPixelFormat Target, const std::vector<uint8_t>& Pixels) {
  return PaletteOffset + 4 * size_t(PaletteEntries(Target)) + Pixels.size();
}

// Over a block that starts with the image's header: the header's format fields and the target's
// converter palette.
void WriteConvertedHeader(uint8_t* Block, size_t PaletteOffset, TPixelFormat Target, size_t PixelBytes) {
  const uint32_t Entries = PaletteEntries(Target);
  auto* Hdr = reinterpret_cast<BITMAPINFOHEADER*>(Block);
  Hdr->biBitCount = uint16_t(PixelFormatBits(Target));
  Hdr->biSizeImage = uint32_t(PixelBytes);
  Hdr->biClrUsed = Entries;
  Hdr->biClrImportant = Entries;
  auto* Pal = reinterpret_cast<tagRGBQUAD*>(Block + PaletteOffset);
  if (Entries == 2) {
    Pal[0] = tagRGBQUAD{0, 0, 0, 0};
    Pal[1] = tagRGBQUAD{255, 255, 255, 0};
  } else {
    const uint32_t Step = Entries == 16 ? 17 : 1;
    for (uint32_t i = 0; i < Entries; ++i) {
      const uint8_t G = uint8_t(i * Step);
      Pal[i] = tagRGBQUAD{G, G, G, 0};
    }
  }
}

// The same and the rows.
void WriteConverted(uint8_t* Block, size_t PaletteOffset, TPixelFormat Target, const std::vector<uint8_t>& Pixels) {
  WriteConvertedHeader(Block, PaletteOffset, Target, Pixels.size());
  std::memcpy(Block + PaletteOffset + 4 * size_t(PaletteEntries(Target)), Pixels.data(), Pixels.size());
}

// The chains of the PixelFormat writer reach every target from every source: 15- and 16-bit
// words go on through 24-bit colour (or 8-bit grey), 32-bit pixels to 16 bits through 24.
bool HasChain(TPixelFormat Source) { return Source >= pf1bit && Source <= pf32bit; }

}  // namespace

void ConversionOps::CommitConversion(TPixelFormat Target, const std::vector<uint8_t>& Pixels) {
  TDIB& Me = self();
  const size_t PaletteOffset = Me.FInfoHeader->biSize;
  Me.ResizeBlock(ConvertedSize(PaletteOffset, Target, Pixels));
  WriteConverted(Me.FPointer, PaletteOffset, Target, Pixels);
  Me.Reparse(Target);
}

// ---- Elementary converters ---------------------------------------------------------------------

void ConversionOps::TrueColorToTwoByte() {
  self().RequireFormat(pf24bit);
  const uint32_t W = self().Width();
  CommitConversion(pf16bit, MapRows(self(), pf16bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) Put16(D + 2 * x, Pack555(S[3 * x], S[3 * x + 1], S[3 * x + 2]));
                   }));
}

void ConversionOps::TwoByteToGray256() {
  self().RequireFormat(pf16bit);
  // The weighed grey of the word's 5-bit channels, each spread over 0 .. 255.
  std::array<uint8_t, 32> Level{};
  for (int i = 0; i < 32; ++i) Level[size_t(i)] = Expand5Bit(uint32_t(i));
  const uint32_t W = self().Width();
  CommitConversion(pf8bit, MapRows(self(), pf8bit, [&](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) {
                       const uint32_t V = uint32_t(S[2 * x]) | (uint32_t(S[2 * x + 1]) << 8);
                       D[x] = WeighedGray(Level[V & 31], Level[(V >> 5) & 31], Level[(V >> 10) & 31]);
                     }
                   }));
}

void ConversionOps::TwoByteToTrueColor() {
  TDIB& Me = self();
  if (Me.PixelFormat() != pf15bit) Me.RequireFormat(pf16bit);
  std::array<uint8_t, 32> Level{};
  for (int i = 0; i < 32; ++i) Level[size_t(i)] = Expand5Bit(uint32_t(i));
  const uint32_t W = Me.Width();
  CommitConversion(pf24bit, MapRows(Me, pf24bit, [&](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x, D += 3) {
                       const uint32_t V = uint32_t(S[2 * x]) | (uint32_t(S[2 * x + 1]) << 8);
                       D[0] = Level[V & 31];
                       D[1] = Level[(V >> 5) & 31];
                       D[2] = Level[(V >> 10) & 31];
                     }
                   }));
}

void ConversionOps::Gray256ToTwoByte() {
  self().RequireFormat(pf8bit);
  const auto Pal = PaletteCopy(self());
  const uint32_t W = self().Width();
  CommitConversion(pf16bit, MapRows(self(), pf16bit, [&](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) {
                       const tagRGBQUAD& E = Pal[S[x]];
                       Put16(D + 2 * x, Pack555(E.rgbBlue, E.rgbGreen, E.rgbRed));
                     }
                   }));
}

void ConversionOps::TrueColor32ToTrueColor() {
  self().RequireFormat(pf32bit);
  const uint32_t W = self().Width();
  CommitConversion(pf24bit, MapRows(self(), pf24bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) std::memcpy(D + 3 * x, S + 4 * x, 3);
                   }));
}

void ConversionOps::Gray256ToTrueColor() {
  self().RequireFormat(pf8bit);
  const auto Pal = PaletteCopy(self());
  const uint32_t W = self().Width();
  CommitConversion(pf24bit, MapRows(self(), pf24bit, [&](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) {
                       const tagRGBQUAD& E = Pal[S[x]];
                       D[3 * x] = E.rgbBlue;
                       D[3 * x + 1] = E.rgbGreen;
                       D[3 * x + 2] = E.rgbRed;
                     }
                   }));
}

void ConversionOps::Gray16ToTrueColor() {
  self().RequireFormat(pf4bit);
  const uint32_t W = self().Width();
  CommitConversion(pf24bit, MapRows(self(), pf24bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) std::memset(D + 3 * x, Nibble(S, x) * 16, 3);
                   }));
}

namespace {

// Four bytes of bits from 32 levels: the top bits of the bytes, each group of eight reversed so
// that the first pixel takes the highest bit.
__attribute__((target("avx2"))) uint32_t PackHighBitsAvx2(const uint8_t* S, uint8_t* D, uint32_t W) {
  const __m256i Reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                           0, 15, 14, 13, 12, 11, 10, 9, 8);
  uint32_t x = 0;
  for (; x + 32 <= W; x += 32) {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(S + x));
    const uint32_t Bits = uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(V, Reverse)));
    std::memcpy(D + (x >> 3), &Bits, 4);
  }
  return x;
}

// The levels of W pixels as bits, set from 128 up. Eight pixels make a byte at once; a test per
// pixel would not be predictable on text.
void PackHighBits(const uint8_t* S, uint8_t* D, uint32_t W) {
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  uint32_t x = Avx2 ? PackHighBitsAvx2(S, D, W) : 0;
  for (; x + 8 <= W; x += 8) D[x >> 3] = HighBits(S + x);
  for (; x < W; ++x)
    if (S[x] >= 128) SetBit(D, x);
}

}  // namespace

void ConversionOps::Gray256ToMono() {
  self().RequireFormat(pf8bit);
  const uint32_t W = self().Width();
  CommitConversion(pf1bit, MapRows(self(), pf1bit, [W](const uint8_t* S, uint8_t* D) { PackHighBits(S, D, W); }));
}

void ConversionOps::Gray256RowsToMono(const std::function<void(int32_t y, uint8_t* Out)>& Row) {
  const TDIB& Me = self();
  Me.RequireFormat(pf8bit);
  const uint32_t W = Me.Width();
  std::vector<uint8_t> Levels(W);
  // MapRows with the rows Row gives: the source row only says which row comes.
  CommitConversion(pf1bit, MapRows(Me, pf1bit, [&, y = int32_t(0)](const uint8_t*, uint8_t* D) mutable {
                     Row(y++, Levels.data());
                     PackHighBits(Levels.data(), D, W);
                   }));
}

void ConversionOps::Gray16ToMono() {
  self().RequireFormat(pf4bit);
  const uint32_t W = self().Width();
  CommitConversion(pf1bit, MapRows(self(), pf1bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x)
                       if (Nibble(S, x) != 0) SetBit(D, x);
                   }));
}

void ConversionOps::Gray256ToGray16() {
  self().RequireFormat(pf8bit);
  const uint32_t W = self().Width();
  CommitConversion(pf4bit, MapRows(self(), pf4bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) SetNibble(D, x, uint8_t(S[x] >> 4));
                   }));
}

void ConversionOps::MonoToGray256() {
  self().RequireFormat(pf1bit);
  const uint32_t W = self().Width();
  CommitConversion(pf8bit, MapRows(self(), pf8bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) D[x] = Bit(S, x) ? 255 : 0;
                   }));
}

void ConversionOps::MonoToGray16() {
  self().RequireFormat(pf1bit);
  const uint32_t W = self().Width();
  CommitConversion(pf4bit, MapRows(self(), pf4bit, [W](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) SetNibble(D, x, Bit(S, x) ? 15 : 0);
                   }));
}

void ConversionOps::Gray16ToGray256() {
  self().RequireFormat(pf4bit);
  const auto Pal = PaletteCopy(self());
  std::array<uint8_t, 16> Level{};
  for (size_t i = 0; i < 16; ++i) Level[i] = uint8_t((Pal[i].rgbBlue + Pal[i].rgbGreen + Pal[i].rgbRed) / 3);
  const uint32_t W = self().Width();
  CommitConversion(pf8bit, MapRows(self(), pf8bit, [&](const uint8_t* S, uint8_t* D) {
                     for (uint32_t x = 0; x < W; ++x) D[x] = Level[Nibble(S, x)];
                   }));
}

namespace {

// The weighed grey of a row: each channel's share Round(v x weight / 100), half to even, worked
// out in 16 bits (the quotient by a high multiply and a shift, a tie when it times 100 gives the
// sum back) so the loop runs on vectors; for every level it equals the weight tables.
[[gnu::always_inline]] inline void WeighedGrayRowBy16Bits(const uint8_t* __restrict S, uint8_t* __restrict D,
                                                          size_t W) {
  auto Share = [](uint16_t V, uint16_t Weight) {
    const uint16_t M = uint16_t(V * Weight + 50);  // below 2^14
    const uint16_t Q = uint16_t(uint16_t((uint32_t(M) * 41944u) >> 16) >> 6);
    return uint16_t(Q - (uint16_t(uint16_t(Q * 100) == M) & Q));
  };
  for (size_t x = 0; x < W; ++x)
    D[x] = uint8_t(Share(S[3 * x], 11) + Share(S[3 * x + 1], 59) + Share(S[3 * x + 2], 30));
}

__attribute__((target("avx512bw"))) void WeighedGrayRow512(const uint8_t* S, uint8_t* D, uint32_t W) {
  WeighedGrayRowBy16Bits(S, D, W);
}
__attribute__((target("avx2"))) void WeighedGrayRow256(const uint8_t* S, uint8_t* D, uint32_t W) {
  WeighedGrayRowBy16Bits(S, D, W);
}
void WeighedGrayRowByTables(const uint8_t* S, uint8_t* D, uint32_t W) {
  for (uint32_t x = 0; x < W; ++x, S += 3) D[x] = WeighedGray(S[0], S[1], S[2]);
}

// Byte permutes part the channels of 64 pixels and look each up in its own weight table, so
// the result is the tables' by construction. Lane i of a channel takes byte 3i + channel of the
// 192 read: the first two registers give the bytes below 128, the third the rest.
struct TPartIndex {
  alignas(64) uint8_t Low[64];
  alignas(64) uint8_t High[64];
  uint64_t FromThird;
};

constexpr TPartIndex PartIndexOf(uint32_t Channel) {
  TPartIndex I{};
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t P = 3 * i + Channel;
    I.Low[i] = uint8_t(P & 127);
    I.High[i] = uint8_t(P & 63);
    if (P >= 128) I.FromThird |= uint64_t(1) << i;
  }
  return I;
}

constexpr TPartIndex PartIndex[3] = {PartIndexOf(0), PartIndexOf(1), PartIndexOf(2)};

#define HALVE13B_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// One channel's share of 64 pixels: its bytes parted out, then its 256-entry table read as two
// halves of 128, the top bit of each byte choosing the half.
HALVE13B_PERMUTES __m512i ChannelShare(const TPartIndex& I, const __m512i Table[4], __m512i A, __m512i B,
                                       __m512i C) {
  __m512i V = _mm512_permutex2var_epi8(A, _mm512_load_si512(I.Low), B);
  V = _mm512_mask_permutexvar_epi8(V, I.FromThird, _mm512_load_si512(I.High), C);
  const __m512i Lower = _mm512_permutex2var_epi8(Table[0], V, Table[1]);
  const __m512i Upper = _mm512_permutex2var_epi8(Table[2], V, Table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(V), Lower, Upper);
}

HALVE13B_PERMUTES __m512i GreyOf64(const __m512i Tables[3][4], __m512i A, __m512i B, __m512i C) {
  const __m512i Blue = ChannelShare(PartIndex[0], Tables[0], A, B, C);
  const __m512i Green = ChannelShare(PartIndex[1], Tables[1], A, B, C);
  const __m512i Red = ChannelShare(PartIndex[2], Tables[2], A, B, C);
  return _mm512_add_epi8(_mm512_add_epi8(Blue, Green), Red);  // at most 254: no byte overflows
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void WeighedGrayRowByPermutes(const uint8_t* S, uint8_t* D,
                                                                                      uint32_t W) {
  __m512i Tables[3][4];
  const uint8_t* Weights[3] = {GrayWeightBlue.data(), GrayWeightGreen.data(), GrayWeightRed.data()};
  for (size_t c = 0; c < 3; ++c)
    for (size_t q = 0; q < 4; ++q) Tables[c][q] = _mm512_loadu_si512(Weights[c] + 64 * q);
  uint32_t x = 0;
  for (; x + 64 <= W; x += 64, S += 192) {
    const __m512i A = _mm512_loadu_si512(S), B = _mm512_loadu_si512(S + 64), C = _mm512_loadu_si512(S + 128);
    _mm512_storeu_si512(D + x, GreyOf64(Tables, A, B, C));
  }
  if (x == W) return;
  // The last pixels: masked reads and writes touch no byte past the row.
  auto First = [](uint32_t N) { return N >= 64 ? ~uint64_t(0) : (uint64_t(1) << N) - 1; };
  const uint32_t Left = W - x, Bytes = 3 * Left;
  const __m512i A = _mm512_maskz_loadu_epi8(First(Bytes), S);
  const __m512i B = _mm512_maskz_loadu_epi8(Bytes > 64 ? First(Bytes - 64) : 0, S + 64);
  const __m512i C = _mm512_maskz_loadu_epi8(Bytes > 128 ? First(Bytes - 128) : 0, S + 128);
  _mm512_mask_storeu_epi8(D + x, First(Left), GreyOf64(Tables, A, B, C));
}

#undef HALVE13B_PERMUTES

}  // namespace

TWeighedGreyRow WeighedGreyRowOn(TGreyPath Path) {
  const bool Vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  const bool Bw = __builtin_cpu_supports("avx512bw"), Avx2 = __builtin_cpu_supports("avx2");
  switch (Path) {
    case TGreyPath::Widest:
      if (Vbmi) return WeighedGrayRowByPermutes;
      [[fallthrough]];
    case TGreyPath::Avx512Bw:
      if (Bw) return WeighedGrayRow512;
      [[fallthrough]];
    case TGreyPath::Avx2:
      if (Avx2) return WeighedGrayRow256;
      [[fallthrough]];
    case TGreyPath::Tables: break;
  }
  return WeighedGrayRowByTables;
}

namespace {

ConversionOps::TGrayRow WeighedGrayRow() {
  static const TWeighedGreyRow Row = WeighedGreyRowOn(TGreyPath::Widest);
  return Row;
}

// Where the grey rows of a colour image go in its converted block.
struct TGreyLayout {
  uint32_t W, H, Stride;
  size_t PaletteOffset, GreyStart, GreySize;
};

TGreyLayout GreyLayoutOf(const TDIB& Me) {
  const uint32_t W = Me.Width(), H = Me.Height();
  chk::last(W);
  chk::last(H);
  uint32_t Stride = 0, Used = 0, Total = 0;
  CalcDIBSizes(int32_t(W), int32_t(H), pf8bit, Stride, Used, Total);
  const size_t PaletteOffset = reinterpret_cast<const BITMAPINFOHEADER*>(Me.DibInfoPointer())->biSize;
  return TGreyLayout{W, H, Stride, PaletteOffset, PaletteOffset + 4 * 256, size_t(Stride) * H};
}

// A row converter that applies Gray to every pixel.
template <class Gray>
ConversionOps::TGrayRow GrayRowBy(Gray G) {
  return [G](const uint8_t* S, uint8_t* D, uint32_t W) {
    for (uint32_t x = 0; x < W; ++x, S += 3) D[x] = G(S[0], S[1], S[2]);
  };
}

}  // namespace

ConversionOps::TGrayRow ConversionOps::GrayRowOf(TGrayConversionMode Mode, bool RedChannel, bool GreenChannel,
                                                 bool BlueChannel) const {
  self().RequireFormat(pf24bit);
  const bool All = RedChannel && GreenChannel && BlueChannel;
  const int Selected = int(RedChannel) + int(GreenChannel) + int(BlueChannel);
  const bool Mixed = Mode == gcWeighed || Mode == gcAverage;
  if (Mode == gcWeighed && All) return WeighedGrayRow();
  if (Mode == gcAverage && All) {
    std::array<uint8_t, 766> Mean{};
    for (int s = 0; s < 766; ++s) Mean[size_t(s)] = uint8_t(rtl::RoundRatio(s, 3));
    return GrayRowBy([Mean](uint8_t B, uint8_t G, uint8_t R) { return Mean[size_t(B + G + R)]; });
  }
  if (!Mixed && Mode != gcRedComponent && Mode != gcGreenComponent && Mode != gcBlueComponent)
    return WithGrayOf(Mode, [](auto Gray) { return GrayRowBy(Gray); });
  if (Mode == gcRedComponent || (RedChannel && Selected == 1))
    return GrayRowBy([](uint8_t, uint8_t, uint8_t R) { return R; });
  if (Mode == gcGreenComponent || (GreenChannel && Selected == 1))
    return GrayRowBy([](uint8_t, uint8_t G, uint8_t) { return G; });
  if (Mode == gcBlueComponent || (BlueChannel && Selected == 1))
    return GrayRowBy([](uint8_t B, uint8_t, uint8_t) { return B; });
  if (Selected == 2) {
    // The channel left out counts as 0.
    const uint8_t MR = RedChannel ? 255 : 0, MG = GreenChannel ? 255 : 0, MB = BlueChannel ? 255 : 0;
    if (Mode == gcWeighed)
      return GrayRowBy([=](uint8_t B, uint8_t G, uint8_t R) { return WeighedGray(B & MB, G & MG, R & MR); });
    return GrayRowBy([=](uint8_t B, uint8_t G, uint8_t R) {
      return uint8_t(rtl::RoundRatio(int64_t(B & MB) + (G & MG) + (R & MR), 2));
    });
  }
  throw EHalvenmoricException(msgNoChannelSelected);
}

namespace {

// The block of the grey image: the colour image's header with the grey fields, the grey ramp,
// the rows bottom row first with their padding cleared.
void FillGreyBlock(const TDIB& Colour, const ConversionOps::TGrayRow& Row, const TGreyLayout& L, uint8_t* P) {
  std::memcpy(P, Colour.DibInfoPointer(), L.PaletteOffset);
  WriteConvertedHeader(P, L.PaletteOffset, pf8bit, L.GreySize);
  for (uint32_t i = 0; i < L.H; ++i) {
    uint8_t* D = P + L.GreyStart + size_t(i) * L.Stride;
    Row(Colour.ScanLine(int32_t(L.H - 1 - i)), D, L.W);
    std::memset(D + L.W, 0, L.Stride - L.W);
  }
}

}  // namespace

void ConversionOps::TrueColorToGray256(TGrayConversionMode Mode, bool RedChannel, bool GreenChannel,
                                       bool BlueChannel) {
  TDIB& Me = self();
  const TGrayRow Row = GrayRowOf(Mode, RedChannel, GreenChannel, BlueChannel);
  const TGreyLayout L = GreyLayoutOf(Me);
  // Caller memory cannot change size: refused before a byte is written.
  if (Me.FHandle == 0) throw EHalvenmoricException(msgNoHandle);
  // The grey rows go straight into a block of their own size, which then takes the colour
  // block's place under the image's handle: each colour byte is read once and no grey byte is
  // moved after it is written. Out of memory for it, the image stays as it was.
  const auto Grey = NewImageInBlock(L.GreyStart + L.GreySize, [&](uint8_t* P) { FillGreyBlock(Me, Row, L, P); });
  Grey->FullUnlock();
  Me.FullUnlock();
  platform::GlobalExchange(Me.FHandle, Grey->FHandle);  // two live handles: cannot fail
  Me.Lock();
  Me.FInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(Me.FPointer);
  Me.Reparse(pf8bit);
  // Grey, now holding the colour block, frees it.
}

std::unique_ptr<TDIB> ConversionOps::TrueColorToGray256Copy(TGrayConversionMode Mode, bool RedChannel,
                                                            bool GreenChannel, bool BlueChannel) const {
  const TDIB& Me = self();
  const TGrayRow Row = GrayRowOf(Mode, RedChannel, GreenChannel, BlueChannel);
  const TGreyLayout L = GreyLayoutOf(Me);
  return NewImageInBlock(L.GreyStart + L.GreySize, [&](uint8_t* P) { FillGreyBlock(Me, Row, L, P); });
}

// ---- The PixelFormat writer --------------------------------------------------------------------

void ConversionOps::SetPixelFormat(TPixelFormat Target) {
  TDIB& Me = self();
  Me.RequireImage();
  if (Target == Me.PixelFormat()) return;
  if (Target != pf1bit && Target != pf4bit && Target != pf8bit && Target != pf16bit && Target != pf24bit)
    throw EHalvenmoricException(msgFunctionNotAvailable);
  if (!HasChain(Me.PixelFormat())) throw EHalvenmoricException(msgFunctionNotAvailable);

  auto Is = [&Me](TPixelFormat F) { return Me.PixelFormat() == F; };
  auto ToGray = [this] { TrueColorToGray256(gcWeighed, true, true, true); };
  if (Is(pf15bit) || (Is(pf16bit) && Target != pf8bit)) TwoByteToTrueColor();
  switch (Target) {
    case pf1bit:
      if (Is(pf32bit)) TrueColor32ToTrueColor();
      if (Is(pf24bit)) ToGray();
      if (Is(pf8bit)) Gray256ToMono();
      if (Is(pf4bit)) Gray16ToMono();
      break;
    case pf4bit:
      if (Is(pf32bit)) TrueColor32ToTrueColor();
      if (Is(pf24bit)) ToGray();
      if (Is(pf8bit)) Gray256ToGray16();
      if (Is(pf1bit)) MonoToGray16();
      break;
    case pf8bit:
      if (Is(pf32bit)) TrueColor32ToTrueColor();
      if (Is(pf24bit)) ToGray();
      if (Is(pf16bit)) TwoByteToGray256();
      if (Is(pf1bit)) MonoToGray256();
      if (Is(pf4bit)) Gray16ToGray256();
      Me.FixGrayPalette();
      break;
    case pf16bit:
      if (Is(pf32bit)) TrueColor32ToTrueColor();
      if (Is(pf24bit)) TrueColorToTwoByte();
      if (Is(pf1bit)) MonoToGray256();
      if (Is(pf4bit)) Gray16ToGray256();
      if (Is(pf8bit)) Gray256ToTwoByte();
      break;
    default:  // pf24bit
      if (Is(pf32bit)) TrueColor32ToTrueColor();
      if (Is(pf1bit)) MonoToGray256();
      if (Is(pf4bit)) Gray16ToTrueColor();
      if (Is(pf8bit)) Gray256ToTrueColor();
      break;
  }
}

// ---- Grey normalisation ------------------------------------------------------------------------

void ConversionOps::ConvertToGrayScale() {
  TDIB& Me = self();
  Me.RequireImage();
  const TPixelFormat Format = Me.PixelFormat();
  if (Format == pf24bit) {
    for (uint32_t y = 0; y < Me.Height(); ++y) {
      uint8_t* P = Me.ScanLine(int32_t(y));
      for (uint32_t x = 0; x < Me.Width(); ++x, P += 3) std::memset(P, WeighedGray(P[0], P[1], P[2]), 3);
    }
    return;
  }
  if ((Format != pf4bit && Format != pf8bit) || Me.IsPaletteGrayNormalized()) return;
  const int32_t Colors = Me.Colors();
  const int32_t Step = 256 / Colors;
  TGrayLut LUT{};
  for (int32_t i = 0; i < Colors; ++i) {
    const tagRGBQUAD E = Me.GetPaletteEntry(i);
    const uint8_t G = WeighedGray(E.rgbBlue, E.rgbGreen, E.rgbRed);
    // A 4-bit image takes the step of its new 0, 16, .., 240 ramp nearest to the grey.
    LUT[size_t(i)] = Colors == 256 ? G : uint8_t(std::min<int64_t>(15, rtl::RoundRatio(G, Step)));
  }
  for (int32_t i = 0; i < Colors; ++i) {
    const uint8_t G = uint8_t(Step * i);
    Me.SetPaletteEntry(i, tagRGBQUAD{G, G, G, 0});
  }
  Me.ApplyLUT(LUT);
}
