/*
 * Tests TDIB's per-pixel accessors, whole-image operations and palette helpers on tiny images
 * built in place with MAKE. The tests check raw scan-line bytes as well as returned values. They
 * cover packing at 1, 4, 16, 24 and 32 bits, grey conversion modes, nearest-palette lookup, HSL
 * conversion, blanking and inverting, palette fixes and lookup tables, and the msgNoImage error
 * from empty or released images.
 */
#include <gtest/gtest.h>

#include <functional>

#include "expect_message.h"
#include "image/dibunit.h"
#include "image/messages.h"


// TDIB is not copyable; build in place.
#define MAKE(Name, W, H, F) \
  TDIB Name;                \
  Name.New(W, H, F, 96, 96)

TEST(PixelAccess, OneAndFourBitLayout) {
  MAKE(D1, 16, 2, pf1bit);
  // Pixel 9 lies in byte 1 at bit 9 % 8 = 1 from the top, mask 0x80 >> 1 = 0x40. The value 5 is
  // stored as the single bit 1.
  D1.SetPixelValue(9, 0, 5);
  EXPECT_EQ(D1.ScanLine(0)[1], 0x40);
  EXPECT_EQ(D1.GetPixelValue(9, 0), 1);
  D1.SetPixelValue(9, 0, 0);
  EXPECT_EQ(D1.ScanLine(0)[1], 0);

  MAKE(D4, 6, 1, pf4bit);
  // Two pixels share a byte, with the even x in the high nibble. Pixels 2 and 3 fill byte 1 with 7
  // and 18 & 15 = 2, giving 0x72.
  D4.SetPixelValue(2, 0, 7);
  D4.SetPixelValue(3, 0, 18);  // low 4 bits only
  EXPECT_EQ(D4.ScanLine(0)[1], 0x72);
  EXPECT_EQ(D4.GetPixelValue(3, 0), 2);
}

TEST(PixelAccess, TrueColourValues) {
  MAKE(D24, 2, 1, pf24bit);
  // The value is laid out with its high byte as blue and its low byte 0x1E (30) as red in byte 2.
  D24.SetPixelValue(1, 0, 0x0A141E);
  const uint8_t* P = D24.ScanLine(0) + 3;
  EXPECT_EQ(P[0], 10);  // blue
  EXPECT_EQ(P[1], 20);
  EXPECT_EQ(P[2], 30);  // red: the value's low byte
  EXPECT_EQ(D24.GetPixelRGB(1, 0), (tagRGBQUAD{10, 20, 30, 0}));

  MAKE(D32, 2, 1, pf32bit);
  uint8_t* Q = D32.ScanLine(0);
  Q[0] = 10, Q[1] = 20, Q[2] = 30, Q[3] = 40;
  // The four bytes are read little-endian, so 10, 20, 30, 40 give 0x281E140A. SetPixelRGB then
  // writes 0 to the fourth byte whatever the quad's reserved field holds.
  EXPECT_EQ(uint32_t(D32.GetPixelValue(0, 0)), 0x281E140Au);
  EXPECT_EQ(D32.GetPixelRGB(0, 0), (tagRGBQUAD{10, 20, 30, 40}));
  D32.SetPixelRGB(0, 0, tagRGBQUAD{1, 2, 3, 99});
  EXPECT_EQ(Q[3], 0);
  EXPECT_EQ(Q[2], 3);

  MAKE(D16, 2, 1, pf16bit);
  // Only the low 16 bits are kept, so 0x12345 becomes 0x2345. GetPixelRGB returns all zeros for a
  // 16-bit pixel.
  D16.SetPixelValue(1, 0, 0x12345);
  EXPECT_EQ(D16.GetPixelValue(1, 0), 0x2345);
  EXPECT_EQ(D16.GetPixelRGB(1, 0), (tagRGBQUAD{0, 0, 0, 0}));
}

TEST(PixelAccess, GreyModes) {
  MAKE(D, 2, 1, pf24bit);
  D.SetPixelValue(0, 0, 0xFFFFFF);
  // White weighs to 254, one short of average's 255. For pure red, luminance is (0+255)/2 = 127,
  // the saturated form is min(255, 127+255) = 255, and the average is 255/3 = 85.
  EXPECT_EQ(D.GetPixelGray(0, 0, gcWeighed), 254);
  EXPECT_EQ(D.GetPixelGray(0, 0, gcAverage), 255);
  D.SetPixelRGB(1, 0, tagRGBQUAD{0, 0, 255, 0});  // pure red
  struct Case { TGrayConversionMode M; int Want; };
  for (const Case& C : {Case{gcLuminance, 127}, Case{gcLuminanceSaturated, 255}, Case{gcMax, 255},
                        Case{gcMin, 0}, Case{gcRedComponent, 255}, Case{gcBlueComponent, 0},
                        Case{gcAverage, 85}, Case{gcWeighed, 76}})
    EXPECT_EQ(D.GetPixelGray(1, 0, C.M), C.Want) << C.M;
}

TEST(PixelAccess, NearestPaletteEntryPrefersTheLowerIndex) {
  MAKE(D, 2, 1, pf8bit);
  // A new 8-bit palette is a grey ramp, so grey 77 lands on index 77.
  D.SetPixelGray(0, 0, 77);
  EXPECT_EQ(D.GetPixelValue(0, 0), 77);
  D.SetPaletteEntry(10, tagRGBQUAD{0, 0, 100, 0});
  D.SetPaletteEntry(11, tagRGBQUAD{0, 0, 102, 0});
  // Zeroing entries 90 to 110 removes the exact greys. Entries 10 and 11 remain, tied for grey
  // 101, and the tie goes to the lower index. An exact colour match picks 11.
  for (int i = 90; i <= 110; ++i) D.SetPaletteEntry(i, tagRGBQUAD{0, 0, 0, 0});
  D.SetPixelGray(1, 0, 101);  // 100 and 102 are both 1 away
  EXPECT_EQ(D.GetPixelValue(1, 0), 10);
  D.SetPixelRGB(1, 0, tagRGBQUAD{0, 0, 102, 0});
  EXPECT_EQ(D.GetPixelValue(1, 0), 11);
}

TEST(PixelAccess, HSL) {
  const tagRGBQUAD Red = HSLToRGB(THSL{0, 1, 0.5});
  EXPECT_EQ(Red, (tagRGBQUAD{0, 0, 255, 0}));
  THSL H;
  // tagRGBQUAD is ordered blue first, so {255,0,0} is pure blue at hue 2/3 and {255,0,255} is
  // magenta at 5/6. Grey has hue and saturation 0.
  RGBToHSL(tagRGBQUAD{255, 0, 0, 0}, H);
  EXPECT_DOUBLE_EQ(H.Hue, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(H.Saturation, 1);
  EXPECT_DOUBLE_EQ(H.Luminosity, 0.5);
  RGBToHSL(tagRGBQUAD{255, 0, 255, 0}, H);
  EXPECT_DOUBLE_EQ(H.Hue, 5.0 / 6.0);
  RGBToHSL(tagRGBQUAD{90, 90, 90, 0}, H);
  EXPECT_EQ(H.Hue, 0);
  EXPECT_EQ(H.Saturation, 0);

  MAKE(D, 3, 1, pf24bit);
  D.SetPixelRGB(0, 0, tagRGBQUAD{0, 0, 255, 0});
  D.SetPixelRGB(1, 0, tagRGBQUAD{0, 255, 0, 0});
  D.SetPixelRGB(2, 0, tagRGBQUAD{255, 0, 0, 0});
  // Pixels 0, 1 and 2 are red, green and blue. Their byte hues sit at 0 and at a third and two
  // thirds of the byte range.
  const int Hues[3] = {0, 85, 171};
  for (int x = 0; x < 3; ++x) {
    const THSLByte B = D.GetPixelHSLByte(x, 0);
    EXPECT_EQ(B.Hue, Hues[x]);
    EXPECT_EQ(B.Luminosity, 128);
    EXPECT_EQ(B.Saturation, 253);  // 255 / 257 of the full scale
  }
}

TEST(WholeImage, BlankBlackAndUnusedBits) {
  MAKE(D, 10, 2, pf1bit);
  // BlankAll writes the white value. With index 1 white, every bit becomes 1 and bytes read 255.
  // After FixMonoPalette white is 0, so blanking gives 0 bytes and BlackAll gives 255.
  D.BlankAll();  // index 1 is white in a new 1-bit image
  EXPECT_EQ(D.ScanLine(0)[0], 255);
  EXPECT_EQ(D.GetWhiteValue(), 1);
  D.FixMonoPalette();
  D.BlankAll();
  EXPECT_EQ(D.ScanLine(1)[3], 0);
  D.BlackAll();
  EXPECT_EQ(D.ScanLine(1)[3], 255);

  MAKE(U, 10, 2, pf1bit);
  // A 10-pixel 1-bit row takes 2 bytes padded to 4, so 32 - 10 = 22 bits are unused. With false
  // they are set to 1 (the low six bits of byte 1, then bytes 2 and 3), and with true they are
  // cleared. Used pixels stay untouched, and a 4-pixel 8-bit row has no spare bits.
  EXPECT_EQ(U.BlankUnusedPixel(false), 22);
  EXPECT_EQ(U.ScanLine(0)[1], 0x3F);
  EXPECT_EQ(U.ScanLine(0)[2], 0xFF);
  EXPECT_EQ(U.ScanLine(0)[0], 0);
  EXPECT_EQ(U.BlankUnusedPixel(true), 22);
  EXPECT_EQ(U.ScanLine(1)[3], 0);
  MAKE(E, 4, 1, pf8bit);
  EXPECT_EQ(E.BlankUnusedPixel(false), 0);
}

TEST(WholeImage, InvertTwiceAndPaletteInversion) {
  MAKE(D, 3, 2, pf8bit);
  D.SetPixelValue(0, 0, 10);
  D.Invert();
  // 255 - 10 = 245. InvertPaletteAnPixels inverts both the palette and the index, so the weighed
  // grey still reads 10.
  EXPECT_EQ(D.GetPixelValue(0, 0), 245);
  EXPECT_EQ(D.ScanLine(0)[3], 0);  // padding untouched
  D.Invert();
  EXPECT_EQ(D.GetPixelValue(0, 0), 10);
  D.InvertPaletteAnPixels();
  EXPECT_EQ(D.GetPixelValue(0, 0), 245);
  EXPECT_EQ(D.GetPixelGray(0, 0, gcWeighed), 10);  // looks the same
}

TEST(Palette, BlackAndWhiteValues) {
  struct Case { TPixelFormat F; int Black, White; };
  // Each format's black and white values; 32-bit white leaves the fourth byte 0.
  for (const Case& C : {Case{pf1bit, 0, 1}, Case{pf8bit, 0, 255}, Case{pf24bit, 0, 0xFFFFFF},
                        Case{pf16bit, 0, 0xFFFF}, Case{pf32bit, 0, 0xFFFFFF}}) {
    MAKE(D, 2, 2, C.F);
    EXPECT_EQ(D.GetBlackValue(), C.Black);
    EXPECT_EQ(D.GetWhiteValue(), C.White);
  }
  MAKE(M, 2, 2, pf1bit);
  // FixMonoPalette makes entry 0 white, so black moves to 1.
  M.FixMonoPalette();
  EXPECT_EQ(M.GetBlackValue(), 1);
  EXPECT_EQ(M.GetWhiteValue(), 0);
  M.SetPaletteEntry(0, tagRGBQUAD{9, 9, 9, 0});
  M.SetPaletteEntry(1, tagRGBQUAD{8, 8, 8, 0});
  EXPECT_EQ(M.GetBlackValue(), 1);  // no pure entries: the defaults
  EXPECT_EQ(M.GetWhiteValue(), 0);
}

TEST(Palette, FixMonoPaletteKeepsWhatEachPixelShows) {
  MAKE(D, 8, 1, pf1bit);  // 0 black, 1 white
  D.SetPixelValue(3, 0, 1);
  // Pixels are remapped along with the palette, so each keeps the colour it showed.
  D.FixMonoPalette();
  EXPECT_EQ(D.GetPaletteEntry(0), (tagRGBQUAD{255, 255, 255, 0}));
  EXPECT_EQ(D.GetPixelValue(3, 0), 0);  // still white
  EXPECT_EQ(D.GetPixelValue(2, 0), 1);  // still black
  EXPECT_TRUE(D.IsPaletteGrayNormalized());
  // Both entries black: only the palette is overwritten.
  D.SetPaletteEntry(0, tagRGBQUAD{0, 0, 0, 0});
  D.FixMonoPalette();
  EXPECT_EQ(D.GetPixelValue(3, 0), 0);
  EXPECT_EQ(D.GetPaletteEntry(0), (tagRGBQUAD{255, 255, 255, 0}));
  MAKE(G, 2, 2, pf8bit);
  EXPECT_THROW(G.FixMonoPalette(), EHalvenmoricException);
}

TEST(Palette, FixGrayPaletteAndTests) {
  MAKE(D, 2, 1, pf8bit);
  D.SetPaletteEntry(5, tagRGBQUAD{200, 200, 200, 0});
  D.SetPixelValue(0, 0, 5);
  // Each pixel is remapped to its entry's grey level, so index 5 showing 200 becomes 200.
  D.FixGrayPalette();
  EXPECT_EQ(D.GetPixelValue(0, 0), 200);
  EXPECT_TRUE(D.IsPaletteGrayNormalized());
  MAKE(F, 2, 1, pf4bit);
  // A new 4-bit palette is grey but not in normalized order.
  EXPECT_FALSE(F.IsPaletteGrayNormalized());
  EXPECT_TRUE(F.IsPaletteGray());
  F.SetPixelValue(0, 0, 15);  // level 240 goes to 240 / 17 = 14
  F.FixGrayPalette();
  EXPECT_EQ(F.GetPixelValue(0, 0), 14);
  EXPECT_TRUE(F.IsPaletteGrayNormalized());
  MAKE(T, 2, 1, pf24bit);
  // A 24-bit image counts as normalized yet not grey, and FixGrayPalette refuses it with
  // msgRequires8Bit.
  EXPECT_TRUE(T.IsPaletteGrayNormalized());
  EXPECT_FALSE(T.IsPaletteGray());
  try {
    T.FixGrayPalette();
    FAIL();
  } catch (const EHalvenmoricException& E) {
    EXPECT_STREQ(E.what(), msgRequires8Bit);
  }
}

TEST(Palette, LookUpTables) {
  TGrayLut Rev;
  for (int i = 0; i < 256; ++i) Rev[size_t(i)] = uint8_t(255 - i);
  MAKE(D, 3, 1, pf8bit);
  D.SetPixelValue(1, 0, 7);
  D.ApplyLUT(Rev);
  EXPECT_EQ(D.GetPixelValue(1, 0), 248);
  EXPECT_EQ(D.ScanLine(0)[3], 0);  // bytes behind the used ones stay
  TGrayLut Rev16{};
  for (int i = 0; i < 16; ++i) Rev16[size_t(i)] = uint8_t(15 - i);
  MAKE(F, 3, 1, pf4bit);
  F.SetPixelValue(0, 0, 3);
  // A 4-bit image uses only the first 16 table entries, so 3 becomes 12 and the untouched 0
  // becomes 15.
  F.ApplyLUT(Rev16);
  EXPECT_EQ(F.GetPixelValue(0, 0), 12);
  EXPECT_EQ(F.GetPixelValue(1, 0), 15);
  // Entry 0, grey 0, maps to 255. GrayToPseudoColors then turns that grey into 192 on each
  // channel.
  D.ApplyLUTOnPalette(Rev);
  EXPECT_EQ(D.GetPaletteEntry(0), (tagRGBQUAD{255, 255, 255, 0}));
  D.GrayToPseudoColors();
  const tagRGBQUAD P = D.GetPaletteEntry(0);  // g = 255
  EXPECT_EQ(P.rgbBlue, 192);
  EXPECT_EQ(P.rgbRed, 192);
  EXPECT_EQ(P.rgbGreen, 192);
}

TEST(PixelAccess, SafeWriterAndInvertValue) {
  MAKE(D, 2, 2, pf8bit);
  EXPECT_TRUE(D.SetPixelValueSafe(1, 1, 9));
  // x = 2 equals the width and -1 is below zero, so both writes are refused.
  EXPECT_FALSE(D.SetPixelValueSafe(2, 0, 9));
  EXPECT_FALSE(D.SetPixelValueSafe(-1, 0, 9));
  D.InvertPixelValue(1, 1);
  // 255 - 9 = 246. That is above the threshold of 200, so the last argument, 2, is returned.
  EXPECT_EQ(D.GetPixelValue(1, 1), 246);
  EXPECT_EQ(D.GetPixelThresholded(1, 1, 200, 1, 2), 2);
  TDIB Empty;
  EXPECT_THROW(Empty.GetPixelValue(0, 0), EHalvenmoricException);
}

TEST(PixelAccess, GreyAndPaletteTestsOfAnEmptyImageRaise) {
  TDIB New;
  TDIB Released[3];
  const TPixelFormat Formats[] = {pf1bit, pf8bit, pf24bit};
  for (int i = 0; i < 3; ++i) {
    Released[i].New(4, 3, Formats[i], 96, 96);
    Released[i].Deallocate();
  }
  for (TDIB* D : {&New, &Released[0], &Released[1], &Released[2]}) {
    // A never-allocated image and released images of three formats all raise msgNoImage from grey
    // and palette queries.
    EXPECT_EQ(MessageOf([&] { D->GetPixelGray(1, 1, gcWeighed); }), msgNoImage);
    EXPECT_EQ(MessageOf([&] { D->IsPaletteGrayNormalized(); }), msgNoImage);
  }
}

// A released image is empty as a new one is, whatever format it had: no accessor reaches the
// freed rows.
TEST(PixelAccess, AReleasedImageIsEmptyForEveryAccessor) {
  for (const TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(F));
    TDIB D;
    D.New(4, 3, F, 96, 96);
    D.Deallocate();
    // Release puts the format back to pf8bit with zero width, zero row size and no row pointer.
    // The free function PixelColour must raise msgNoImage just as the member accessors do.
    EXPECT_EQ(D.PixelFormat(), pf8bit);
    EXPECT_EQ(D.Width(), 0u);
    EXPECT_EQ(D.BytesPerLine(), 0u);
    EXPECT_EQ(D.LineBits(), nullptr);
    const THSL Grey{0, 0, 0.5};
    for (const auto& Call : std::initializer_list<std::function<void()>>{
             [&] { D.GetPixelValue(1, 1); }, [&] { D.SetPixelValue(1, 1, 1); },
             [&] { D.InvertPixelValue(1, 1); }, [&] { D.GetPixelThresholded(1, 1, 128, 0, 1); },
             [&] { D.GetPixelGray(1, 1, gcWeighed); }, [&] { D.SetPixelGray(1, 1, 7); },
             [&] { D.GetPixelRGB(1, 1); }, [&] { D.SetPixelRGB(1, 1, tagRGBQUAD{1, 2, 3, 0}); },
             [&] { D.GetPixelHSL(1, 1); }, [&] { D.GetPixelHSLByte(1, 1); },
             [&] { D.SetPixelHSL(1, 1, Grey); }, [&] { PixelColour(D, 1, 1); }})
      EXPECT_EQ(MessageOf(Call), msgNoImage);
  }
}
