/*
 * Tests TDIB's pixel-format conversions against a reference model and its grey conversion against
 * a reference form. A State records a format, palette and raw pixel values; Converters names
 * single steps, each a target format plus a function of one value and the source palette, and
 * Apply runs a chain of them over a captured State, giving each result the palette its target
 * format is expected to get. The main test converts every format pair at several widths and
 * compares with Apply over that pair's chain, or checks that a pair without one is refused with
 * the block unchanged. Further tests cover borrowed handles, caller memory, TrueColorToGray256's
 * mode and channel rules, its copy form, the weighed-grey row kernels and Gray256RowsToMono.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "platform/global_memory.h"
#include "rtl/rounding.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

#include "image/expect_message.h"
#include "image/pattern_images.h"
#include "image/weighed_grey.h"

namespace {

using Palette = std::array<tagRGBQUAD, 256>;

// What a reference conversion tracks: the format, the palette and the raw value of each pixel.
struct State {
  TPixelFormat F;
  // All 256 entries; Capture fills only the first Colors() and leaves the rest zero.
  Palette Pal;
  // Raw pixel values row by row from the top, as GetPixelValue returns them.
  std::vector<uint32_t> V;
};

// Takes blue, green, red but puts red in the low byte and blue in the high one: Pack24(1, 2, 3) is
// 0x010203.
uint32_t Pack24(uint32_t B, uint32_t G, uint32_t R) { return R | (G << 8) | (B << 16); }
// Keeps the top 5 bits of each channel, red in bits 10 to 14, green 5 to 9, blue 0 to 4:
// Pack555(7, 128, 255) gives 0 | 16 << 5 | 31 << 10, which is 0x7E00.
uint32_t Pack555(uint32_t B, uint32_t G, uint32_t R) { return ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3); }
uint32_t Weighed(uint32_t B, uint32_t G, uint32_t R) {
  return GrayWeightBlue[B] + GrayWeightGreen[G] + GrayWeightRed[R];
}
// Rounds 255 v / 31 to the nearest integer by adding half the divisor: v 16 gives 8191 / 62, that
// is 132, the rounding of 131.6.
uint32_t Expand5(uint32_t V) { return (V * 255 * 2 + 31) / 62; }  // no ties: 255 v / 31 is never x.5

// Entry i holds grey i * Step in all three channels, truncated to a byte: Ramp(17) runs 0, 17, ..,
// 255 over the 16 entries a 4-bit image uses.
Palette Ramp(int Step) {
  Palette P{};
  for (int i = 0; i < 256; ++i) P[size_t(i)] = tagRGBQUAD{uint8_t(i * Step), uint8_t(i * Step), uint8_t(i * Step), 0};
  return P;
}
Palette MonoPalette() {
  Palette P{};
  P[1] = tagRGBQUAD{255, 255, 255, 0};
  return P;
}

using Step = std::function<uint32_t(uint32_t, const Palette&)>;
struct Converter {
  // The format a step produces, and the function mapping one source value, with the source
  // palette, to the target's raw value.
  TPixelFormat To;
  Step Fn;
};

const std::map<std::string, Converter>& Converters() {
  // Built once. The functions read values by position: a 24-bit value has red low, a 16-bit word
  // 5-bit blue low, and "8to1" and "4to1" test the index, not its palette colour; "4to24" maps
  // index 15 to 240 in each byte.
  static const std::map<std::string, Converter> M = {
      {"24to16", {pf16bit, [](uint32_t v, const Palette&) { return Pack555(v >> 16, (v >> 8) & 255, v & 255); }}},
      {"16to8", {pf8bit, [](uint32_t v, const Palette&) {
                   // Expands each 5-bit field to 8 bits and weighs them, taking red from bits 10
                   // to 14.
                   return Weighed(Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31));
                 }}},
      {"16to24", {pf24bit, [](uint32_t v, const Palette&) {
                    return Pack24(Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31));
                  }}},
      {"8to16", {pf16bit, [](uint32_t v, const Palette& P) { return Pack555(P[v].rgbBlue, P[v].rgbGreen, P[v].rgbRed); }}},
      {"32to24", {pf24bit, [](uint32_t v, const Palette&) { return Pack24(v & 255, (v >> 8) & 255, (v >> 16) & 255); }}},
      {"8to24", {pf24bit, [](uint32_t v, const Palette& P) { return Pack24(P[v].rgbBlue, P[v].rgbGreen, P[v].rgbRed); }}},
      {"4to24", {pf24bit, [](uint32_t v, const Palette&) { return v * 16 * 0x010101u; }}},
      {"8to1", {pf1bit, [](uint32_t v, const Palette&) { return v >= 128 ? 1u : 0u; }}},
      {"4to1", {pf1bit, [](uint32_t v, const Palette&) { return v != 0 ? 1u : 0u; }}},
      {"8to4", {pf4bit, [](uint32_t v, const Palette&) { return v >> 4; }}},
      {"1to8", {pf8bit, [](uint32_t v, const Palette&) { return v ? 255u : 0u; }}},
      {"1to4", {pf4bit, [](uint32_t v, const Palette&) { return v ? 15u : 0u; }}},
      {"4to8", {pf8bit, [](uint32_t v, const Palette& P) { return (P[v].rgbBlue + P[v].rgbGreen + P[v].rgbRed) / 3u; }}},
      {"grey", {pf8bit, [](uint32_t v, const Palette&) { return Weighed(v >> 16, (v >> 8) & 255, v & 255); }}},
  };
  return M;
}

// Works on a copy. Each step maps every value with the palette the previous step left, which is
// how "1to8" then "8to16" reaches 16 bits through the grey ramp; afterwards the palette becomes
// MonoPalette for 1 bit, Ramp(17) for 4 bits and Ramp(1) otherwise. An unknown step name throws
// from at().
State Apply(State S, const std::vector<std::string>& Chain) {
  for (const std::string& Name : Chain) {
    const Converter& C = Converters().at(Name);
    for (uint32_t& v : S.V) v = C.Fn(v, S.Pal);
    S.F = C.To;
    S.Pal = C.To == pf1bit ? MonoPalette() : C.To == pf4bit ? Ramp(17) : Ramp(1);
  }
  return S;
}

// Bounds generated values to the format's raw range; 32-bit and any unlisted format keep all bits.
uint32_t Mask(TPixelFormat F) {
  switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 15;
    case pf8bit: return 255;
    case pf15bit: return 0x7FFF;
    case pf16bit: return 0xFFFF;
    case pf24bit: return 0xFFFFFF;
    default: return 0xFFFFFFFF;
  }
}

// A source with a colour palette where it has one, so the converters that read it are seen to.
TDIBPtr MakeSource(TPixelFormat F, int32_t W, int32_t H) {
  auto D = std::make_unique<TDIB>();
  // Made at 300 and 200 dots per inch, which the header checks below expect as 11811 and 7874
  // pixels per metre (300 / 0.0254 and 200 / 0.0254, rounded).
  D->New(W, H, F, 300, 200);
  // Runs Colors() times, so only palette formats get entries, each channel varying differently
  // with the index.
  for (int32_t i = 0; i < D->Colors(); ++i)
    D->SetPaletteEntry(i, tagRGBQUAD{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11), 0});
  // Values come from a hash of x and y, masked to the format's range, so neighbouring pixels
  // differ.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      D->SetPixelValue(x, y, int32_t((uint32_t(x) * 2654435761u + uint32_t(y) * 97u + 5u) & Mask(F)));
  return D;
}

State Capture(const TDIB& D) {
  State S{D.PixelFormat(), {}, {}};
  // Reads Colors() palette entries, then every pixel's raw value, top row first.
  for (int32_t i = 0; i < D.Colors(); ++i) S.Pal[size_t(i)] = D.GetPaletteEntry(i);
  for (uint32_t y = 0; y < D.Height(); ++y)
    for (uint32_t x = 0; x < D.Width(); ++x) S.V.push_back(uint32_t(D.GetPixelValue(int32_t(x), int32_t(y))));
  return S;
}

std::vector<uint8_t> BlockBytes(const TDIB& D) {
  // The DIB from its info header on, MemorySize bytes, for byte-for-byte comparison before and
  // after a call.
  return std::vector<uint8_t>(D.DibInfoPointer(), D.DibInfoPointer() + D.MemorySize());
}


const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

}  // namespace

TEST(PixelFormat, EveryPairConvertsByItsChainOrIsRefusedUnchanged) {
  // Pairs listed here must convert and match their chain; any other pair of different formats,
  // such as 1 to 15 bits or anything to 32 bits, must be refused.
  const std::map<std::pair<TPixelFormat, TPixelFormat>, std::vector<std::string>> Chains = {
      {{pf1bit, pf4bit}, {"1to4"}},          {{pf1bit, pf8bit}, {"1to8"}},
      {{pf1bit, pf16bit}, {"1to8", "8to16"}}, {{pf1bit, pf24bit}, {"1to8", "8to24"}},
      {{pf4bit, pf1bit}, {"4to1"}},          {{pf4bit, pf8bit}, {"4to8"}},
      {{pf4bit, pf16bit}, {"4to8", "8to16"}}, {{pf4bit, pf24bit}, {"4to24"}},
      {{pf8bit, pf1bit}, {"8to1"}},          {{pf8bit, pf4bit}, {"8to4"}},
      {{pf8bit, pf16bit}, {"8to16"}},        {{pf8bit, pf24bit}, {"8to24"}},
      {{pf16bit, pf8bit}, {"16to8"}},        {{pf24bit, pf1bit}, {"grey", "8to1"}},
      {{pf24bit, pf4bit}, {"grey", "8to4"}}, {{pf24bit, pf8bit}, {"grey"}},
      {{pf24bit, pf16bit}, {"24to16"}},      {{pf32bit, pf1bit}, {"32to24", "grey", "8to1"}},
      {{pf32bit, pf4bit}, {"32to24", "grey", "8to4"}}, {{pf32bit, pf8bit}, {"32to24", "grey"}},
      {{pf32bit, pf24bit}, {"32to24"}},
      // Chains of 15- and 16-bit sources and of 32 to 16 bits: through colour, then as a colour
      // image goes on (a 15-bit word's grey equals the 16-bit one's).
      {{pf15bit, pf1bit}, {"16to24", "grey", "8to1"}}, {{pf15bit, pf4bit}, {"16to24", "grey", "8to4"}},
      {{pf15bit, pf8bit}, {"16to24", "grey"}},         {{pf15bit, pf16bit}, {"16to24", "24to16"}},
      {{pf15bit, pf24bit}, {"16to24"}},                {{pf16bit, pf1bit}, {"16to24", "grey", "8to1"}},
      {{pf16bit, pf4bit}, {"16to24", "grey", "8to4"}}, {{pf16bit, pf24bit}, {"16to24"}},
      {{pf32bit, pf16bit}, {"32to24", "24to16"}},
  };
  // The height stays 3; widths run from one pixel to rows of thousands.
  for (int32_t W : {1, 3, 37, 600, 2000})
    for (TPixelFormat From : AllFormats)
      for (TPixelFormat To : AllFormats) {
        SCOPED_TRACE(testing::Message() << "width " << W << ", " << From << " -> " << To);
        auto D = MakeSource(From, W, 3);
        // Kept to show the conversion reuses the same global handle.
        const HGLOBAL Handle = D->Handle();
        const State Before = Capture(*D);
        // Converting to the current format leaves every byte as it was.
        if (From == To) {
          const auto Bytes = BlockBytes(*D);
          D->SetPixelFormat(To);
          EXPECT_EQ(BlockBytes(*D), Bytes);
          continue;
        }
        const auto It = Chains.find({From, To});
        if (It == Chains.end()) {
          const auto Bytes = BlockBytes(*D);
          ExpectHalvenmoric([&] { D->SetPixelFormat(To); }, msgFunctionNotAvailable);
          EXPECT_EQ(BlockBytes(*D), Bytes);
          EXPECT_EQ(D->PixelFormat(), From);
          continue;
        }
        D->SetPixelFormat(To);
        // Apply runs on the values captured before the conversion.
        const State Expected = Apply(Before, It->second);
        const State Actual = Capture(*D);
        ASSERT_EQ(Actual.F, To);
        EXPECT_EQ(D->Handle(), Handle);
        ASSERT_EQ(Actual.V, Expected.V);
        // Palettes compare entry by entry over the converted image's colour count, and reserved
        // bytes must be zero.
        for (int32_t i = 0; i < D->Colors(); ++i) {
          EXPECT_EQ(Actual.Pal[size_t(i)].rgbBlue, Expected.Pal[size_t(i)].rgbBlue);
          EXPECT_EQ(Actual.Pal[size_t(i)].rgbRed, Expected.Pal[size_t(i)].rgbRed);
          EXPECT_EQ(Actual.Pal[size_t(i)].rgbReserved, 0);
        }
        const BITMAPINFOHEADER& H = *D->Header();
        // The header is rewritten for the new format: the image size is three padded rows, and
        // both colour counts equal the palette's.
        EXPECT_EQ(H.biSizeImage, D->BytesPerLine() * 3);
        EXPECT_EQ(H.biClrUsed, uint32_t(D->Colors()));
        EXPECT_EQ(H.biClrImportant, uint32_t(D->Colors()));
        EXPECT_EQ(H.biXPelsPerMeter, 11811);
        EXPECT_EQ(H.biYPelsPerMeter, 7874);
        // The block is resized to exactly a 40-byte header, 4 bytes per palette entry and the
        // image.
        EXPECT_EQ(platform::GlobalSize(Handle), 40 + 4 * size_t(D->Colors()) + H.biSizeImage);
      }
}

TEST(PixelFormat, UnavailableTargets) {
  auto D = MakeSource(pf24bit, 4, 2);
  // None of these targets is reachable from 24 bits; the image keeps its format.
  for (TPixelFormat To : {pfDevice, pf15bit, pf32bit, pfCustom})
    ExpectHalvenmoric([&] { D->SetPixelFormat(To); }, msgFunctionNotAvailable);
  EXPECT_EQ(D->PixelFormat(), pf24bit);
}

TEST(PixelFormat, BorrowedBlockConvertsInPlaceUnderItsHandle) {
  TDIB Maker;
  Maker.New(5, 4, pf24bit, 200, 200);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) Maker.SetPixelValue(x, y, 0x102030 * (x + y));
  const HGLOBAL Block = Maker.Handle();
  // With freeing off, Deallocate leaves the block alive under its handle.
  Maker.SetFreeMemory(false);
  Maker.Deallocate();  // the block is now the host's

  auto Wrapper = std::make_unique<TDIB>();
  // The wrapper adopts the block and must not free it either; the conversion keeps both the handle
  // and that setting.
  Wrapper->SetHandle(Block);
  Wrapper->SetFreeMemory(false);
  Wrapper->SetPixelFormat(pf8bit);
  EXPECT_EQ(Wrapper->Handle(), Block);
  EXPECT_FALSE(Wrapper->FreeMemory());
  EXPECT_EQ(Wrapper->LockCount(), 1);
  EXPECT_EQ(Wrapper->GetPixelValue(1, 1), int(Weighed(0x20, 0x40, 0x60)));
  Wrapper->SetPixelFormat(pf1bit);
  EXPECT_EQ(Wrapper->Handle(), Block);
  // Destroying the wrapper must leave the block valid.
  Wrapper.reset();
  ASSERT_TRUE(platform::GlobalIsHandle(Block));
  // A 5 x 4 1-bit image: 40 header bytes plus two palette entries of 4 bytes make 48, and four
  // rows padded to 4 bytes make 16.
  EXPECT_EQ(platform::GlobalSize(Block), 48u + 4 * 4);
  const auto* Hdr = static_cast<const BITMAPINFOHEADER*>(platform::GlobalLock(Block));
  EXPECT_EQ(Hdr->biBitCount, 1);
  platform::GlobalUnlock(Block);
  // The test now owns the block and frees it.
  platform::GlobalFree(Block);
}

TEST(PixelFormat, ViewsOfCallerMemoryAreRefusedUnchanged) {
  auto D = MakeSource(pf8bit, 6, 2);
  std::vector<uint8_t> Memory = BlockBytes(*D);
  TDIB View;
  // A view over caller memory has no handle to resize, so conversions refuse with msgNoHandle and
  // leave the memory alone.
  View.InitFromDIBPointer(Memory.data(), Memory.size());
  const auto Copy = Memory;
  ExpectHalvenmoric([&] { View.SetPixelFormat(pf24bit); }, msgNoHandle);
  EXPECT_EQ(Memory, Copy);
  EXPECT_EQ(View.PixelFormat(), pf8bit);
  // The grey conversion, which writes over the colour rows, refuses before its first byte.
  auto Colour = fixtures::RandomColourImage(40, 30, 3);
  std::vector<uint8_t> ColourMemory = BlockBytes(*Colour);
  TDIB ColourView;
  ColourView.InitFromDIBPointer(ColourMemory.data(), ColourMemory.size());
  const auto ColourCopy = ColourMemory;
  ExpectHalvenmoric([&] { ColourView.TrueColorToGray256(gcWeighed, true, true, true); }, msgNoHandle);
  EXPECT_EQ(ColourMemory, ColourCopy);
  EXPECT_EQ(ColourView.PixelFormat(), pf24bit);
}

TEST(TrueColorToGray256, RulesOfModeAndChannels) {
  // The expected grey of the single pixel for a mode and three channel flags.
  struct Case {
    TGrayConversionMode Mode;
    bool R, G, B;
    int Expected;
  };
  // The pixel red 200, green 100, blue 50.
  const Case Cases[] = {
      {gcWeighed, true, true, true, 125},     {gcAverage, true, true, true, 117},
      {gcAverage, true, true, false, 150},    {gcWeighed, true, true, false, 119},
      {gcWeighed, false, false, true, 50},    {gcAverage, false, false, true, 50},
      {gcBlueComponent, true, false, false, 200}, {gcGreenComponent, false, false, false, 100},
      {gcRedComponent, false, true, true, 200}, {gcMax, false, false, false, 200},
      {gcMin, true, true, true, 50},          {gcLuminance, false, true, false, 125},
      {gcLuminanceSaturated, true, true, true, 255}, {gcAverage, false, true, true, 75},
  };
  // tagRGBQUAD lists blue, green, red, so the pixel is red 200, green 100, blue 50: the average of
  // all is 350 / 3, 117 rounded, of red and green 150, and gcMax with no channel selected still
  // gives 200.
  for (const Case& C : Cases) {
    TDIB D;
    D.New(1, 1, pf24bit, 96, 96);
    D.SetPixelRGB(0, 0, tagRGBQUAD{50, 100, 200, 0});
    D.TrueColorToGray256(C.Mode, C.R, C.G, C.B);
    EXPECT_EQ(D.GetPixelValue(0, 0), C.Expected) << C.Mode << C.R << C.G << C.B;
    EXPECT_EQ(D.PixelFormat(), pf8bit);
  }
}

TEST(TrueColorToGray256, WhiteAndTheNoChannelMessage) {
  TDIB D;
  D.New(3, 2, pf24bit, 96, 96);
  D.FillAll(255);
  auto Avg = D.Duplicate();
  const auto Bytes = BlockBytes(D);
  // With no channel selected the conversion refuses and changes no byte.
  ExpectHalvenmoric([&] { D.TrueColorToGray256(gcAverage, false, false, false); }, msgNoChannelSelected);
  EXPECT_EQ(BlockBytes(D), Bytes);
  D.TrueColorToGray256(gcWeighed, true, true, true);
  Avg->TrueColorToGray256(gcAverage, true, true, true);
  // Weighed white comes to 254 where the average gives 255.
  EXPECT_EQ(D.GetPixelValue(2, 1), 254);
  EXPECT_EQ(Avg->GetPixelValue(2, 1), 255);
  // 254 is at least 128, so the pixel becomes 1, shown white by entry 1 of the new palette.
  D.SetPixelFormat(pf1bit);
  EXPECT_EQ(D.GetPixelValue(2, 1), 1);
  EXPECT_EQ(D.GetPaletteEntry(1).rgbGreen, 255);
}

TEST(TrueColorToGray256, OnePixelWideBlockGrows) {
  TDIB D;
  D.New(1, 9, pf24bit, 96, 96);
  // Nine 24-bit rows of one pixel pad 3 bytes to 4: 40 + 36.
  EXPECT_EQ(platform::GlobalSize(D.Handle()), 40u + 4 * 9);
  D.TrueColorToGray256(gcWeighed, true, true, true);
  // The 8-bit image needs a 1024-byte palette, so the block grows to 1064 + 36 while the rows stay
  // 4 bytes.
  EXPECT_EQ(platform::GlobalSize(D.Handle()), 1064u + 4 * 9);
}

TEST(Converters, SpotValuesAndFormatChecks) {
  TDIB D;
  D.New(2, 1, pf24bit, 96, 96);
  D.SetPixelRGB(0, 0, tagRGBQUAD{7, 128, 255, 0});
  D.TrueColorToTwoByte();
  // Red 255, green 128 and blue 7 keep 31, 16 and 0 as 5-bit fields: 0x7C00 | 0x200, that is
  // 0x7E00.
  EXPECT_EQ(D.GetPixelValue(0, 0), 0x7E00);

  TDIB G;
  G.New(3, 1, pf8bit, 96, 96);
  // Entries 127 and 128 are painted white and black to show the conversions read indices, not
  // colours.
  G.SetPaletteEntry(127, tagRGBQUAD{255, 255, 255, 0});
  G.SetPaletteEntry(128, tagRGBQUAD{0, 0, 0, 0});
  G.SetPixelValue(0, 0, 200);
  G.SetPixelValue(1, 0, 127);
  G.SetPixelValue(2, 0, 128);
  auto Two = G.Duplicate();
  Two->Gray256ToTwoByte();
  // The expected word holds 25, that is 200 >> 3, in each 5-bit field: 25 << 10 | 25 << 5 | 25.
  EXPECT_EQ(Two->GetPixelValue(0, 0), 0x6739);
  G.Gray256ToMono();
  // Index 127 goes to 0 and 128 to 1 despite their painted colours.
  EXPECT_EQ(G.GetPixelValue(1, 0), 0);
  EXPECT_EQ(G.GetPixelValue(2, 0), 1);

  TDIB Q;
  Q.New(1, 1, pf32bit, 96, 96);
  std::memcpy(Q.ScanLine(0), "\x0A\x14\x1E\x28", 4);
  Q.TrueColor32ToTrueColor();
  const tagRGBQUAD C = Q.GetPixelRGB(0, 0);
  EXPECT_EQ(C.rgbBlue, 10);
  EXPECT_EQ(C.rgbGreen, 20);
  EXPECT_EQ(C.rgbRed, 30);

  // A normalised 1-bit palette shows bit 1 black; the conversion reads bits, not colours.
  TDIB M;
  M.New(2, 1, pf1bit, 96, 96);
  M.SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  M.SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  M.SetPixelValue(1, 0, 1);
  // Bit 1 becomes 255 although the palette shows it black.
  M.MonoToGray256();
  EXPECT_EQ(M.GetPixelValue(1, 0), 255);

  const auto Bytes = BlockBytes(M);
  // Each wrong-format call refuses with its own message and leaves the block unchanged.
  ExpectHalvenmoric([&] { M.Gray16ToMono(); }, msgRequires4Bit);
  ExpectHalvenmoric([&] { M.MonoToGray16(); }, msgRequires1Bit);
  ExpectHalvenmoric([&] { M.TrueColorToGray256(gcWeighed, true, true, true); }, msgRequires24Bit);
  ExpectHalvenmoric([&] { M.TwoByteToGray256(); }, msgRequires16Bit);
  ExpectHalvenmoric([&] { M.TrueColor32ToTrueColor(); }, msgRequires32Bit);
  EXPECT_EQ(BlockBytes(M), Bytes);
}

TEST(ConvertToGrayScale, PaletteAndTrueColour) {
  TDIB D;
  D.New(2, 1, pf8bit, 96, 96);
  D.SetPaletteEntry(5, tagRGBQUAD{50, 100, 200, 0});
  D.SetPixelValue(0, 0, 5);
  D.SetPixelValue(1, 0, 9);
  D.SetPixelFormat(pf8bit);  // same format: nothing changes
  EXPECT_EQ(D.GetPaletteEntry(5).rgbRed, 200);
  // Index 5's colour, red 200, green 100, blue 50, is replaced by its weighed grey 125; pixel 9
  // keeps its value.
  D.ConvertToGrayScale();
  EXPECT_EQ(D.GetPixelValue(0, 0), 125);
  EXPECT_EQ(D.GetPixelValue(1, 0), 9);
  EXPECT_TRUE(D.IsPaletteGrayNormalized());

  TDIB N;
  N.New(2, 1, pf4bit, 96, 96);
  N.SetPaletteEntry(3, tagRGBQUAD{50, 100, 200, 0});  // weighed grey 125: step 8 of 0, 16, .., 240
  N.SetPixelValue(1, 0, 3);
  // Index 3's weighed grey 125 lies nearest 128, step 8 of the 16-step ramp.
  N.ConvertToGrayScale();
  EXPECT_EQ(N.GetPixelValue(1, 0), 8);
  EXPECT_EQ(N.GetPaletteEntry(8).rgbGreen, 128);

  TDIB T;
  T.New(1, 1, pf24bit, 96, 96);
  T.SetPixelRGB(0, 0, tagRGBQUAD{50, 100, 200, 0});
  // A 24-bit image stays 24-bit, with grey 125 in all three bytes.
  T.ConvertToGrayScale();
  EXPECT_EQ(T.GetPixelValue(0, 0), 125 * 0x010101);
  EXPECT_EQ(T.PixelFormat(), pf24bit);
}

TEST(TrueColorToGray256, EveryModeGivesThePlainGreyOfEachPixel) {
  const auto Source = fixtures::RandomColourImage(301, 5, 7);
  for (TGrayConversionMode Mode : fixtures::AllGrayModes()) {
    SCOPED_TRACE(Mode);
    auto D = Source->Duplicate();
    // Each mode with all channels must give fixtures::PlainGray of the source's bytes, which run
    // blue, green, red per pixel.
    D->TrueColorToGray256(Mode, true, true, true);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 301; ++x) {
        const uint8_t* P = Source->ScanLine(y) + 3 * x;
        ASSERT_EQ(D->ScanLine(y)[x], fixtures::PlainGray(P[0], P[1], P[2], Mode)) << x << "," << y;
      }
  }
}

TEST(Gray256ToMono, EveryLevelFrom128IsOneAtEveryWidth) {
  uint32_t Seed = 3;
  // Widths 1 to 99 put row ends at every bit position of the packed bytes.
  for (int32_t W = 1; W <= 99; ++W) {
    TDIB G;
    G.New(W, 2, pf8bit, 96, 96);
    std::vector<uint8_t> Levels;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < W; ++x) {
        // The levels are the top byte of a linear congruential sequence.
        Seed = Seed * 1103515245u + 12345u;
        G.ScanLine(y)[x] = uint8_t(Seed >> 24);
        Levels.push_back(G.ScanLine(y)[x]);
      }
    G.Gray256ToMono();
    size_t k = 0;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < W; ++x, ++k) ASSERT_EQ(G.GetPixelValue(x, y), Levels[k] >= 128 ? 1 : 0) << W << ": " << x;
  }
}

TEST(TrueColorToGray256Copy, IsDuplicateThenConvertByteForByte) {
  auto Block = [](const TDIB& D) {
    // Reads the whole global block through its handle, so the copy's allocated size is compared as
    // well.
    const auto* P = static_cast<const uint8_t*>(platform::GlobalLock(D.Handle()));
    std::vector<uint8_t> Bytes(P, P + platform::GlobalSize(D.Handle()));
    platform::GlobalUnlock(D.Handle());
    return Bytes;
  };
  for (int32_t W : {1, 5, 301}) {
    const auto Source = fixtures::RandomColourImage(W, 4, uint32_t(W));
    for (TGrayConversionMode Mode : fixtures::AllGrayModes())
      for (const auto& [R, G, B] : {std::tuple{true, true, true}, {true, false, true}, {false, true, false}}) {
        SCOPED_TRACE(testing::Message() << W << " mode " << Mode << " " << R << G << B);
        auto Expected = Source->Duplicate();
        Expected->TrueColorToGray256(Mode, R, G, B);
        const auto Copy = Source->TrueColorToGray256Copy(Mode, R, G, B);
        EXPECT_EQ(Copy->PixelFormat(), pf8bit);
        ASSERT_EQ(Block(*Copy), Block(*Expected));
      }
    // The copy refuses a call with no channel, like the in-place form.
    ExpectHalvenmoric([&] { (void)Source->TrueColorToGray256Copy(gcAverage, false, false, false); }, msgNoChannelSelected);
  }
}

namespace {

// The grey conversion as it was written first, rows made apart and then copied into a resized
// block: the reference the working form must equal byte for byte.
std::vector<uint8_t> ReferenceGreyBlock(const TDIB& Source, TGrayConversionMode Mode, bool RedChannel,
                                        bool GreenChannel, bool BlueChannel) {
  const uint32_t W = Source.Width(), H = Source.Height();
  // Rows pad to a multiple of 4 bytes: width 5 gives 8.
  const uint32_t Stride = (W + 3) / 4 * 4;
  std::vector<uint8_t> Rows(size_t(Stride) * H);
  auto Run = [&](auto Gray) {
    for (uint32_t y = 0; y < H; ++y) {
      const uint8_t* S = Source.ScanLine(int32_t(y));
      // Image row y goes to buffer row H - 1 - y, the block storing rows bottom up.
      uint8_t* D = Rows.data() + size_t(H - 1 - y) * Stride;
      for (uint32_t x = 0; x < W; ++x, S += 3) D[x] = Gray(S[0], S[1], S[2]);
    }
  };
  const bool All = RedChannel && GreenChannel && BlueChannel;
  const int Selected = int(RedChannel) + int(GreenChannel) + int(BlueChannel);
  const bool Mixed = Mode == gcWeighed || Mode == gcAverage;
  // The branch order decides the result: weighed and average with all three channels use their own
  // formulas, other non-component modes ignore the flags, then the component branches are tried
  // red, green, blue, each taking its own mode or a lone selected channel, so gcBlueComponent with
  // only red selected yields red.
  if (Mode == gcWeighed && All) {
    Run([](uint8_t B, uint8_t G, uint8_t R) { return WeighedGray(B, G, R); });
  } else if (Mode == gcAverage && All) {
    // Rounded thirds of every sum 0 to 765 of three bytes.
    std::array<uint8_t, 766> Mean{};
    for (int s = 0; s < 766; ++s) Mean[size_t(s)] = uint8_t(rtl::RoundRatio(s, 3));
    Run([&](uint8_t B, uint8_t G, uint8_t R) { return Mean[size_t(B + G + R)]; });
  } else if (!Mixed && Mode != gcRedComponent && Mode != gcGreenComponent && Mode != gcBlueComponent) {
    WithGrayOf(Mode, Run);
  } else if (Mode == gcRedComponent || (RedChannel && Selected == 1)) {
    Run([](uint8_t, uint8_t, uint8_t R) { return R; });
  } else if (Mode == gcGreenComponent || (GreenChannel && Selected == 1)) {
    Run([](uint8_t, uint8_t G, uint8_t) { return G; });
  } else if (Mode == gcBlueComponent || (BlueChannel && Selected == 1)) {
    Run([](uint8_t B, uint8_t, uint8_t) { return B; });
  } else {
    // A mixed mode with two channels lands here; unselected channels are masked to zero, and the
    // average halves the sum and rounds, e.g. red and green of 200, 100, 50 give 150.
    const uint8_t MR = RedChannel ? 255 : 0, MG = GreenChannel ? 255 : 0, MB = BlueChannel ? 255 : 0;
    if (Mode == gcWeighed)
      Run([=](uint8_t B, uint8_t G, uint8_t R) { return WeighedGray(B & MB, G & MG, R & MR); });
    else
      Run([=](uint8_t B, uint8_t G, uint8_t R) {
        return uint8_t(rtl::RoundRatio(int64_t(B & MB) + (G & MG) + (R & MR), 2));
      });
  }
  // Copies the source header at its own size, then sets 8 bits, the padded row bytes and 256
  // colours; width, height and resolution are kept.
  const uint32_t HeaderSize = reinterpret_cast<const BITMAPINFOHEADER*>(Source.DibInfoPointer())->biSize;
  std::vector<uint8_t> Block(Source.DibInfoPointer(), Source.DibInfoPointer() + HeaderSize);
  auto* Hdr = reinterpret_cast<BITMAPINFOHEADER*>(Block.data());
  Hdr->biBitCount = 8;
  Hdr->biSizeImage = uint32_t(Rows.size());
  Hdr->biClrUsed = Hdr->biClrImportant = 256;
  // A grey ramp palette, entry i being i in blue, green and red.
  for (int i = 0; i < 256; ++i) Block.insert(Block.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  Block.insert(Block.end(), Rows.begin(), Rows.end());
  return Block;
}

}  // namespace

// Random colours and the grey ramp at odd widths, narrow blocks that grow, shapes whose first
// rows must wait aside, every mode and channel choice, in place and as a copy.
TEST(TrueColorToGray256, EqualsTheReferenceForm) {
  // Widths near multiples of 32 and 64, and narrow tall blocks.
  const std::pair<int32_t, int32_t> Sizes[] = {{1, 9}, {2, 400}, {3, 5}, {7, 300}, {31, 3},
                                               {33, 40}, {65, 7}, {300, 2}, {517, 3}};
  for (const auto& [W, H] : Sizes) {
    const auto Source = fixtures::RandomColourImage(W, H, uint32_t(W * 7 + H));
    for (TGrayConversionMode Mode : fixtures::AllGrayModes())
      for (int Channels = 1; Channels < 8; ++Channels) {
        // Channels 1 to 7 give every non-empty choice, bit 2 red, bit 1 green, bit 0 blue.
        const bool R = Channels & 4, G = Channels & 2, B = Channels & 1;
        SCOPED_TRACE(testing::Message() << W << "x" << H << " mode " << Mode << " " << R << G << B);
        const auto Expected = ReferenceGreyBlock(*Source, Mode, R, G, B);
        auto D = Source->Duplicate();
        D->TrueColorToGray256(Mode, R, G, B);
        ASSERT_EQ(BlockBytes(*D), Expected);
        // The global block must be exactly the reference size.
        ASSERT_EQ(platform::GlobalSize(D->Handle()), Expected.size());
        ASSERT_EQ(BlockBytes(*Source->TrueColorToGray256Copy(Mode, R, G, B)), Expected);
      }
  }
}

// Every level of every channel in every place of a 64-pixel stretch and of the last pixels of a
// row: 256 rows, the channels of pixel x in row y at levels x + y, x + y + 85 and x + y + 170.
TEST(TrueColorToGray256, WeighedGreyOfEveryLevelInEveryPlaceEqualsTheReferenceForm) {
  for (int32_t W : {1, 2, 7, 31, 33, 63, 64, 65, 127, 129, 150}) {
    SCOPED_TRACE(W);
    TDIB Source;
    Source.New(W, 256, pf24bit, 300, 300);
    for (int32_t y = 0; y < 256; ++y) {
      uint8_t* P = Source.ScanLine(y);
      // Channel c of pixel x in row y holds x + y + 85 c mod 256, so over 256 rows each place sees
      // every level of each channel.
      for (int32_t x = 0; x < W; ++x)
        for (int32_t c = 0; c < 3; ++c) P[3 * x + c] = uint8_t(x + y + 85 * c);
    }
    const auto Expected = ReferenceGreyBlock(Source, gcWeighed, true, true, true);
    // The copy is checked before the in-place conversion changes Source.
    ASSERT_EQ(BlockBytes(*Source.TrueColorToGray256Copy(gcWeighed, true, true, true)), Expected);
    Source.TrueColorToGray256(gcWeighed, true, true, true);
    ASSERT_EQ(BlockBytes(Source), Expected);
    ASSERT_EQ(platform::GlobalSize(Source.Handle()), Expected.size());
  }
}

// Every kernel the conversion may dispatch to gives the weight tables' grey, whatever this
// machine runs by default: every level of every channel in every place, odd row ends included.
TEST(TrueColorToGray256, EveryKernelGivesTheTablesGrey) {
  // The table path is the reference every other path must equal.
  const TWeighedGreyRow Tables = WeighedGreyRowOn(TGreyPath::Tables);
  for (TGreyPath Path : {TGreyPath::Widest, TGreyPath::Avx512Bw, TGreyPath::Avx2}) {
    const TWeighedGreyRow Row = WeighedGreyRowOn(Path);
    for (uint32_t W : {1u, 2u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 129u, 150u}) {
      SCOPED_TRACE(testing::Message() << int(Path) << " width " << W);
      for (uint32_t y = 0; y < 256; ++y) {
        // Got has one byte more, set to 0xA5, to catch writes past the row.
        std::vector<uint8_t> Colour(3 * W), Want(W), Got(W + 1, 0xA5);
        for (uint32_t x = 0; x < W; ++x)
          for (uint32_t c = 0; c < 3; ++c) Colour[3 * x + c] = uint8_t(x + y + 85 * c);
        Tables(Colour.data(), Want.data(), W);
        Row(Colour.data(), Got.data(), W);
        ASSERT_EQ(std::vector<uint8_t>(Got.begin(), Got.begin() + W), Want);
        ASSERT_EQ(Got[W], 0xA5);  // nothing written past the row
      }
    }
  }
}

// The rows given are made 1-bit as Gray256ToMono makes an image of them, header and palette
// included, while the image itself is read unchanged to the last row.
TEST(Gray256RowsToMono, IsGray256ToMonoOfTheRowsGiven) {
  auto BmpOf = [](const TDIB& D) {
    // Serialises as a BMP so header, palette and rows compare together.
    rtl::TMemoryStream S;
    D.SaveBMPToStream(S);
    return std::vector<uint8_t>(S.Memory(), S.Memory() + S.Size());
  };
  uint32_t Seed = 7;
  for (const auto& [W, H] : {std::pair{1, 1}, {7, 3}, {31, 2}, {33, 5}, {65, 4}, {100, 3}}) {
    TDIB D, Want;
    D.New(W, H, pf8bit, 300, 200);
    Want.New(W, H, pf8bit, 300, 200);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        Seed = Seed * 1103515245u + 12345u;
        D.ScanLine(y)[x] = uint8_t(Seed >> 24);
        // 255 - v, plus 1 where x is a multiple of 3, wraps in a byte: v 128 gives 128 at x 0 and
        // 127 at x 1, so both sides of the threshold occur.
        Want.ScanLine(y)[x] = uint8_t(255 - D.ScanLine(y)[x] + (x % 3 == 0));  // 127 and 128 both come
      }
    const std::vector<uint8_t> Last(D.ScanLine(H - 1), D.ScanLine(H - 1) + W);
    int32_t Next = 0;
    // The callback must come once per row in order from row 0 and fills Out with that row's
    // levels; while it runs, D's last row must still read unchanged.
    D.Gray256RowsToMono([&](int32_t y, uint8_t* Out) {
      ASSERT_EQ(y, Next++);
      ASSERT_EQ(0, std::memcmp(D.ScanLine(H - 1), Last.data(), size_t(W)));
      for (int32_t x = 0; x < W; ++x) Out[x] = uint8_t(255 - D.ScanLine(y)[x] + (x % 3 == 0));
    });
    EXPECT_EQ(Next, H);
    // Want holds the same levels as image rows and goes through Gray256ToMono for comparison.
    Want.Gray256ToMono();
    EXPECT_EQ(BmpOf(D), BmpOf(Want)) << W << "x" << H;
  }
  TDIB C;
  C.New(4, 2, pf24bit, 96, 96);
  // A 24-bit image is refused before the callback, whose FAIL would end the test, and keeps its
  // format.
  ExpectHalvenmoric([&] { C.Gray256RowsToMono([](int32_t, uint8_t*) { FAIL(); }); }, msgRequires8Bit);
  EXPECT_EQ(C.PixelFormat(), pf24bit);
}
