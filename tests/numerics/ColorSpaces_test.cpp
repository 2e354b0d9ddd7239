/*
 * Checks the colour conversions and the quantised HSV histogram. Covered are HsvToRgb and
 * RgbToHsv, the sRGB, XYZ and Lab steps with DeltaE94, and THSVqHisto, whose bin widths hQ, sQ and
 * vQ fix sizeH, sizeS and sizeV and the mapping between indices, quantised colours and RGB. Later
 * tests drive the swatch painters with a cursor X, Y that they advance, and the plotTo, plotToRigh
 * and plotAllBins drawings. Values near the ends of the 32-bit range must raise EIntOverflow and
 * leave cursor and image unchanged.
 */
#include "numerics/ColorSpaces.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "image/dibunit.h"
#include "numerics/ColorHelper.h"
#include "rtl/exceptions.h"

namespace {

// Reads a pixel back as a packed RGB value. Since tagRGBQUAD lists blue first, an entry {1, 2, 3}
// reads as PackRGB(3, 2, 1).
int32_t PixelColor(const TDIB& D, int32_t X, int32_t Y) {
  const tagRGBQUAD Q = D.GetPixelRGB(X, Y);
  return PackRGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue);
}

// Init on a fresh record gives the defaults the tests rely on: 30 hue, 8 saturation and 8 value
// bins, 1920 in all.
THSVqHisto DefaultHisto() {
  THSVqHisto H;
  H.Init();
  return H;
}

}  // namespace

TEST(ColorSpaces, HsvToRgb) {
  struct Case {
    THSV HSV;
    int32_t Rgb;
  };
  // Greys round, but coloured channels truncate: hue 30 at full value gives green 255 x 0.5 =
  // 127.5, which is stored as 127.
  const Case Cases[] = {
      {{0, 1, 1}, PackRGB(255, 0, 0)},
      {{0, 0, 0.5}, PackRGB(128, 128, 128)},  // grey rounds, 127.5 to even
      {{30, 1, 1}, PackRGB(255, 127, 0)},     // colours truncate
      {{120, 1, 1}, PackRGB(0, 255, 0)},
      {{240, 0.5, 1}, PackRGB(127, 127, 255)},
      {{300, 1, 0.5}, PackRGB(127, 0, 127)},
      {{359.99, 1, 1}, PackRGB(255, 0, 0)},
      {{360, 1, 1}, PackRGB(255, 0, 0)},  // a full turn is red again
      {{-60, 1, 1}, PackRGB(255, 0, 255)},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(HsvToRgb(C.HSV), C.Rgb) << C.HSV.Hue << " " << C.HSV.Saturation << " " << C.HSV.Value;
}

TEST(ColorSpaces, RgbToHsv) {
  struct Case {
    int32_t Rgb;
    double Hue, Saturation, Value;
  };
  // (51, 102, 204) has maximum 204, so value is 0.8, and saturation is (204 - 51) / 204 = 0.75.
  // Blue is the maximum, so hue is 240 + 60 x (51 - 102) / 153 = 220.
  const Case Cases[] = {
      {PackRGB(0, 0, 0), 0, 0, 0},         {PackRGB(0, 0, 255), 240, 1, 1},
      {PackRGB(255, 255, 0), 60, 1, 1},    // red and green both the maximum: the red formula
      {PackRGB(255, 0, 255), 300, 1, 1},   {PackRGB(0, 255, 255), 180, 1, 1},
      {PackRGB(51, 102, 204), 220, 0.75, 0.8},
      {PackRGB(200, 200, 200), 0, 0, 200 / 255.0},
  };
  for (const Case& C : Cases) {
    THSV H;
    RgbToHsv(C.Rgb, H);
    EXPECT_NEAR(H.Hue, C.Hue, 1e-12) << std::hex << C.Rgb;
    EXPECT_NEAR(H.Saturation, C.Saturation, 1e-12);
    EXPECT_NEAR(H.Value, C.Value, 1e-12);
  }
}

TEST(ColorSpaces, XyzLabAndDeltaE94) {
  double c = 0.04045;
  // 0.04045 still takes the linear part of the sRGB curve, while 0.5 takes the power part.
  SrgbToLinear(c);
  EXPECT_DOUBLE_EQ(c, 0.04045 / 12.92);
  c = 0.5;
  SrgbToLinear(c);
  EXPECT_NEAR(c, 0.214041, 1e-6);

  double X, Y, Z, L, a, b;
  RgbToXyz(PackRGB(255, 255, 255), X, Y, Z);
  // White is scaled so that Y comes out at 100.
  EXPECT_NEAR(X, 95.05, 1e-9);
  EXPECT_NEAR(Y, 100.0, 1e-9);
  EXPECT_NEAR(Z, 108.9, 1e-9);
  XyzToLab(X, Y, Z, L, a, b);
  EXPECT_NEAR(L, 100, 1e-9);
  EXPECT_NEAR(a, 0, 0.02);
  EXPECT_NEAR(b, 0, 0.02);
  RgbToXyz(PackRGB(0, 0, 0), X, Y, Z);
  XyzToLab(X, Y, Z, L, a, b);
  EXPECT_NEAR(L, 0, 1e-9);  // the linear part of f: 116 x 16 / 116 - 16
  RgbToXyz(PackRGB(255, 0, 0), X, Y, Z);
  XyzToLab(X, Y, Z, L, a, b);
  EXPECT_NEAR(L, 53.24, 0.01);
  EXPECT_NEAR(a, 80.109, 0.001);
  EXPECT_NEAR(b, 67.220, 0.001);

  EXPECT_EQ(DeltaE94(50, 10, -5, 50, 10, -5), 0.0);
  EXPECT_EQ(RgbDeltaE94(PackRGB(9, 99, 199), PackRGB(9, 99, 199)), 0.0);
  // The first colour is the reference: its chroma weighs the chroma difference.
  EXPECT_NEAR(DeltaE94(50, 40, 0, 50, 0, 0), 40 / 2.8, 1e-12);
  EXPECT_NEAR(DeltaE94Lab(50, 0, 0, 50, 40, 0), 40.0, 1e-12);
  // Only lightness differs, with weight 1, so the result is the plain difference of 10.
  EXPECT_NEAR(DeltaE94(60, 0, 0, 50, 0, 0), 10.0, 1e-12);
}

TEST(ColorSpaces, QuantisedColours) {
  THSVq Q;
  RgbToHsvq(PackRGB(255, 0, 0), Q);
  EXPECT_EQ(Q, (THSVq{0, 7, 7}));  // 0.99 / 0.125 = 7.92
  RgbToHsvq(PackRGB(0, 0, 255), Q);
  EXPECT_EQ(Q, (THSVq{19, 7, 7}));  // 239.99 / 12
  RgbToHsvq(PackRGB(0, 0, 0), Q);
  EXPECT_EQ(Q, (THSVq{0, 0, 0}));

  THSVqHisto H = DefaultHisto();
  EXPECT_EQ(H.values.size(), 1920u);
  EXPECT_EQ(H.sizeH, 30);
  EXPECT_EQ(H.sizeS, 8);
  EXPECT_EQ(H.sizeV, 8);
  // 1890 is 30 x 63: hue bin 0 with saturation and value bin 7.
  EXPECT_EQ(H.RgbToIdx(PackRGB(255, 0, 0)), 1890);
  EXPECT_EQ(H.IdxToRgb(1890), PackRGB(252, 52, 2));  // the bin's upper edge (12, 0.99, 0.99)

  // Every index in 0..1919 survives IdxToHsvq then HsvqToIdx, and its components stay inside the
  // bin counts.
  for (int32_t i = 0; i < 1920; ++i) {
    H.IdxToHsvq(i, Q);
    ASSERT_EQ(H.HsvqToIdx(Q), i);
    ASSERT_TRUE(Q.Hue < 30 && Q.Saturation < 8 && Q.Value < 8);
  }

  THSV V;
  H.HsvQToHsv(THSVq{29, 7, 7}, V);
  EXPECT_EQ(V.Hue, 359.99);
  EXPECT_EQ(V.Saturation, 0.99);
  EXPECT_EQ(V.Value, 0.99);
  H.HsvQToHsv(THSVq{0, 1, 2}, V);
  EXPECT_EQ(V.Hue, 12.0);
  EXPECT_EQ(V.Saturation, 0.25);
  EXPECT_EQ(V.Value, 0.375);
  H.HsvToHsvQ(THSV{12, 0.125, 0}, Q);
  EXPECT_EQ(Q, (THSVq{0, 0, 0}));  // upper edges and zero stay in the lower bin
  // Just above the edges, 12.5 and 0.13 move to bin 1, and value 1 lands in the last bin, 7.
  H.HsvToHsvQ(THSV{12.5, 0.13, 1}, Q);
  EXPECT_EQ(Q, (THSVq{1, 1, 7}));

  THSVqHisto Odd;
  Odd.hQ = 7;
  Odd.sQ = 0.3;
  Odd.vQ = 0.5;
  // 1 / 0.3 needs 4 saturation bins and 1 / 0.5 needs 2 value bins.
  EXPECT_EQ(Odd.getSize(), 52 * 4 * 2);
  EXPECT_EQ(Odd.sizeH, 52);  // 51 x 7 = 357 < 360

  // Init keeps counts that were there.
  THSVqHisto Kept;
  Kept.values = {5, 6};
  Kept.Init();
  EXPECT_EQ(Kept.values.size(), 1920u);
  EXPECT_EQ(Kept.values[1], 6);
  EXPECT_EQ(Kept.nBins, 0);

  // A record without sizes has no bins to name.
  EXPECT_THROW(THSVqHisto().IdxToHsvq(3, Q), rtl::EDivByZero);
}

TEST(ColorSpaces, BinDistances) {
  const THSVqHisto H = DefaultHisto();
  EXPECT_EQ(H.dstHSVq(THSVq{3, 0, 2}, THSVq{9, 0, 5}), 9.0);  // two greys: value bins only
  EXPECT_EQ(H.dstBins(1890, 1890), 0.0);
  // Hue moves the index by one, so 1890 + 10 is hue bin 10 with the same saturation and value.
  const double Red = H.dstBins(1890, 1890 + 10);
  THSV A, B;
  H.HsvQToHsv(THSVq{0, 7, 7}, A);
  H.HsvQToHsv(THSVq{10, 7, 7}, B);
  // The expected value converts both bins through HsvQToHsv and HsvToRgb and takes RgbDeltaE94 of
  // the two colours.
  EXPECT_EQ(Red, RgbDeltaE94(HsvToRgb(A), HsvToRgb(B)));
  EXPECT_GT(Red, 10.0);
  // The bin is the reference, the colour's bin the second.
  EXPECT_EQ(H.dstHsvBins(THSV{120.5, 1, 1}, 1890), H.dstBins(1890, H.HsvqToIdx(THSVq{10, 7, 7})));
}

TEST(ColorSpaces, HsvQToHsvCutsOnlyEdgesAtOrBeyondTheTop) {
  THSVqHisto H;
  H.hQ = 7;
  H.sQ = 0.199;
  H.vQ = 0.2;
  THSV V;
  // Upper edges just below 1 stay; at 1 or beyond they become 0.99, and 364 degrees 359.99.
  H.HsvQToHsv(THSVq{50, 4, 3}, V);
  // An edge is (bin + 1) times the width: hue 51 x 7 = 357, saturation 5 x 0.199 = 0.995 and value
  // 4 x 0.2 = 0.8, all kept.
  EXPECT_EQ(V.Hue, 357.0);
  EXPECT_EQ(V.Saturation, 5 * 0.199);
  EXPECT_EQ(V.Value, 4 * 0.2);
  // Bin 51 reaches 364 degrees, saturation 6 x 0.199 = 1.194 and value 5 x 0.2 = 1.0, so all three
  // are cut.
  H.HsvQToHsv(THSVq{51, 5, 4}, V);
  EXPECT_EQ(V.Hue, 359.99);
  EXPECT_EQ(V.Saturation, 0.99);
  EXPECT_EQ(V.Value, 0.99);
}

// Mended: bins, positions, sides and gaps near the ends of the Integer range overflowed.
TEST(ColorSpaces, BinsAtTheEndsOfTheIntegerRange) {
  const THSVqHisto H = DefaultHisto();
  THSV V;
  // Bins at INT32_MAX still give the top edges.
  H.HsvQToHsv(THSVq{INT32_MAX, INT32_MAX, INT32_MAX}, V);
  EXPECT_EQ(V.Hue, 359.99);
  EXPECT_EQ(V.Saturation, 0.99);
  EXPECT_EQ(V.Value, 0.99);
  EXPECT_EQ(H.dstHSVq(THSVq{INT32_MAX, 7, 7}, THSVq{29, 7, 7}), 0.0);
  // Hue INT32_MAX with saturation and value 0 is the index itself. Any saturation or value step
  // beyond it passes the 32-bit limit, as does a total below INT32_MIN.
  EXPECT_EQ(H.HsvqToIdx(THSVq{INT32_MAX, 0, 0}), INT32_MAX);
  EXPECT_THROW(H.HsvqToIdx(THSVq{INT32_MAX, 1, 0}), rtl::EIntOverflow);
  EXPECT_THROW(H.HsvqToIdx(THSVq{0, 0, INT32_MAX}), rtl::EIntOverflow);
  EXPECT_THROW(H.HsvqToIdx(THSVq{INT32_MIN, -1, 0}), rtl::EIntOverflow);
}

TEST(ColorSpaces, SwatchCursorsAtTheEndsOfTheIntegerRange) {
  TDIB D;
  D.New(30, 25, pf24bit, 100, 100);
  const tagRGBQUAD C1{1, 2, 3, 0};
  // A cursor past the right end wraps back as any other.
  int32_t X = INT32_MAX - 5, Y = 1;
  // The cursor goes back to the left edge and one row of squares down, Y = 1 + 10 + 1 = 12, and
  // the first square is painted at (0, 12).
  PaintColorSwatches(D, ArRGbQUAD{C1, C1}, X, Y, 10, 1, Rect(0, 0, 30, 25));
  EXPECT_EQ(PixelColor(D, 0, 12), PackRGB(3, 2, 1));
  EXPECT_EQ(X, 11);
  EXPECT_EQ(Y, 12);
  // A cursor that would leave the Integer range is refused before any square is painted.
  struct TCase {
    int32_t X, Y, Side, Gap;
  };
  // In each case, X or Y plus Side plus Gap passes the 32-bit range.
  for (const TCase& C : {TCase{1, 1, 10, INT32_MAX}, TCase{1, INT32_MAX - 5, 10, 1}, TCase{1, 1, INT32_MAX, INT32_MAX},
                         TCase{0, 0, INT32_MIN, INT32_MIN}}) {
    TDIB E;
    E.New(30, 25, pf24bit, 100, 100);
    X = C.X;
    Y = C.Y;
    EXPECT_THROW(PaintColorSwatches(E, ArRGbQUAD{C1, C1, C1}, X, Y, C.Side, C.Gap, Rect(0, 0, 30, 25)),
                 rtl::EIntOverflow);
    EXPECT_EQ(X, C.X);
    EXPECT_EQ(Y, C.Y);
    EXPECT_EQ(PixelColor(E, 1, 1), 0);
    EXPECT_THROW(PaintHsvSwatches(E, ArHSV{THSV{120, 1, 1}, THSV{120, 1, 1}}, X, Y, C.Side, C.Gap, Rect(0, 0, 30, 25)),
                 rtl::EIntOverflow);
  }
  // Swatches into the widest rectangle: one per 11 by 11 pixels of it, none inside the image.
  THSVqHisto H = DefaultHisto();
  H.values[1890] = 10;
  H.plotTo(D, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  // A rectangle starting at INT32_MAX leaves the cursor no room to advance.
  EXPECT_THROW(H.plotTo(D, Rect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX)), rtl::EIntOverflow);
}

TEST(ColorSpaces, GetBests) {
  THSVqHisto H;
  H.values = {5, 5, 3, 0};
  ArInteger A{99};
  // getBests keeps one index per distinct count, the lowest index among ties, from the highest
  // count down, and at most the requested number. Here counts 5, 3 and 0 give indices 0, 2 and 3.
  H.getBests(4, A);
  EXPECT_EQ(A, (ArInteger{0, 2, 3}));
  H.getBests(2, A);
  EXPECT_EQ(A, (ArInteger{0, 2}));
  // A zero or negative number leaves A empty, although it held 99 before.
  H.getBests(0, A);
  EXPECT_TRUE(A.empty());
  H.getBests(-3, A);
  EXPECT_TRUE(A.empty());
  H.values = {0, 7, 2, 7, 9};
  H.getBests(1000000000, A);
  EXPECT_EQ(A, (ArInteger{4, 1, 2, 0}));
}

TEST(ColorSpaces, PaintColorSwatches) {
  TDIB D;
  D.New(30, 15, pf24bit, 100, 100);
  const tagRGBQUAD C1{1, 2, 3, 0}, C2{4, 5, 6, 0}, C3{7, 8, 9, 0};
  int32_t X = 1, Y = 1;
  // Squares are 10 wide with a gap of 1: the first covers columns 1..10 and the second starts at
  // 12. The third would wrap to row 12 and overrun the 15 rows.
  PaintColorSwatches(D, ArRGbQUAD{C1, C2, C3}, X, Y, 10, 1, Rect(0, 0, 30, 15));
  EXPECT_EQ(PixelColor(D, 1, 1), PackRGB(3, 2, 1));
  EXPECT_EQ(PixelColor(D, 10, 10), PackRGB(3, 2, 1));
  EXPECT_EQ(PixelColor(D, 11, 1), 0);
  EXPECT_EQ(PixelColor(D, 12, 1), PackRGB(6, 5, 4));
  EXPECT_EQ(PixelColor(D, 21, 10), PackRGB(6, 5, 4));
  EXPECT_EQ(PixelColor(D, 0, 12), 0);  // the third does not fit below
  EXPECT_EQ(X, 11);
  EXPECT_EQ(Y, 12);

  // A cursor left of or above the image paints nothing there (it would write outside the rows).
  TDIB Small;
  Small.New(25, 25, pf24bit, 100, 100);
  X = -5;
  Y = -5;
  // Both squares start on row -5, above the image, so neither is painted, even where they would
  // overlap rows 0..4.
  PaintColorSwatches(Small, ArRGbQUAD{C1, C2}, X, Y, 10, 1, Rect(-5, -5, 25, 25));
  EXPECT_EQ(PixelColor(Small, 0, 0), 0);
  EXPECT_EQ(PixelColor(Small, 6, 0), 0);
  EXPECT_EQ(PixelColor(Small, 7, 0), 0);

  X = 2;
  Y = 3;
  PaintHsvSwatches(Small, ArHSV{THSV{120, 1, 1}}, X, Y, 10, 1, Rect(0, 0, 25, 25));
  EXPECT_EQ(PixelColor(Small, 2, 3), PackRGB(0, 255, 0));
  // One square of side 10 with gap 1 moves the cursor from 2 to 13.
  EXPECT_EQ(X, 13);
}

TEST(ColorSpaces, PlotFullestBins) {
  THSVqHisto H = DefaultHisto();
  H.values[1890] = 10;
  H.values[0] = 5;
  TDIB D;
  D.New(40, 40, pf24bit, 100, 100);
  // The fullest bins come first: 1890 with 10, then 0 with 5, then index 1 as the lowest of the
  // empty bins.
  H.plotTo(D, Rect(0, 0, 22, 22));  // room for 4 swatches; 3 distinct counts
  EXPECT_EQ(PixelColor(D, 5, 5), H.IdxToRgb(1890));
  EXPECT_EQ(PixelColor(D, 15, 5), H.IdxToRgb(0));
  EXPECT_EQ(PixelColor(D, 5, 15), H.IdxToRgb(1));
  EXPECT_EQ(PixelColor(D, 16, 16), 0);

  // 30 rows of image with the strip of swatches on its right, two swatches high.
  TDIB Src;
  Src.New(3, 30, pf24bit, 100, 100);
  Src.SetPixelRGB(0, 0, tagRGBQUAD{10, 20, 30, 0});
  TDIB Mask;
  Mask.New(3, 30, pf8bit, 100, 100);
  Mask.SetPixelValue(1, 0, 1);
  // The 31-pixel width is the 3 source columns plus the swatch area from column 3 on, on white.
  // Source pixels where the mask is non-zero turn white.
  const std::unique_ptr<TDIB> Out = H.plotToRigh(Src, &Mask);
  EXPECT_EQ(Out->Width(), 31u);
  EXPECT_EQ(Out->Height(), 30u);
  EXPECT_EQ(PixelColor(*Out, 0, 0), PackRGB(30, 20, 10));
  EXPECT_EQ(PixelColor(*Out, 1, 0), PackedWhite);
  EXPECT_EQ(PixelColor(*Out, 2, 0), 0);
  EXPECT_EQ(PixelColor(*Out, 3, 0), PackedWhite);
  EXPECT_EQ(PixelColor(*Out, 4, 1), H.IdxToRgb(1890));  // Where.Left 3: from (4, 1)
  EXPECT_EQ(PixelColor(*Out, 15, 1), H.IdxToRgb(0));
  EXPECT_EQ(PixelColor(*Out, 3, 12), H.IdxToRgb(1));  // wrapped to Where.Left
}

TEST(ColorSpaces, PlotAllBins) {
  const THSVqHisto H = DefaultHisto();
  const std::string Name =
      (std::filesystem::temp_directory_path() / ("hsv_bins_" + std::to_string(::getpid()) + ".bmp")).string();
  // plotAllBins writes a BMP file, which the test reads back and then removes.
  H.plotAllBins(Name);
  TDIB D;
  D.LoadFromFile(Name);
  std::filesystem::remove(Name);
  EXPECT_EQ(D.PixelFormat(), pf24bit);
  // Each bin is a 2 by 2 square, 100 to a row, after a 1-pixel white margin, with a white line
  // after every group of 10. Across that is 1 + 200 + 10 = 211; down, 20 rows give 1 + 40 + 2 =
  // 43.
  EXPECT_EQ(D.Width(), 211u);
  EXPECT_EQ(D.Height(), 43u);  // 1920 bins: k = 2
  EXPECT_EQ(D.XResolution(), 100);
  EXPECT_EQ(PixelColor(D, 0, 0), PackedWhite);
  EXPECT_EQ(PixelColor(D, 1, 1), PackRGB(31, 28, 27));  // bin 0: (12, 0.125, 0.125)
  EXPECT_EQ(PixelColor(D, 2, 2), PackRGB(31, 28, 27));
  EXPECT_EQ(PixelColor(D, 3, 1), H.IdxToRgb(1));
  EXPECT_EQ(PixelColor(D, 21, 1), PackedWhite);      // the gap before bin 10
  EXPECT_EQ(PixelColor(D, 22, 1), H.IdxToRgb(10));
  EXPECT_EQ(PixelColor(D, 1, 3), H.IdxToRgb(100));
  EXPECT_EQ(PixelColor(D, 1, 22), H.IdxToRgb(1000));  // 19 + 3
  EXPECT_EQ(PixelColor(D, 41, 41), H.IdxToRgb(1919));  // the last: 40 + 1, 22 + 18 + 1
  EXPECT_EQ(PixelColor(D, 42, 41), PackedWhite);
}
