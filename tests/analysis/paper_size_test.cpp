#include <gtest/gtest.h>

#include <string>

#include "analysis_test_support.h"
#include "image/dibunit.h"

namespace {

// A 200-dpi scan of 1700 x 2400 pixels with an ink frame round (150, 250) .. (1549, 2149): with
// a quarter inch of border the content rectangle is (100, 200, 1599, 2199), 1500 x 2000.
void MakeScan(TDIB& D, bool WithInk = true, int Dpi = 200) {
  D.New(1700, 2400, pf1bit, Dpi, Dpi);
  D.BlankAll();
  if (!WithInk) return;
  for (int X = 150; X <= 1549; ++X) {
    D.SetPixelValue(X, 250, 0);
    D.SetPixelValue(X, 2149, 0);
  }
  for (int Y = 250; Y <= 2149; ++Y) {
    D.SetPixelValue(150, Y, 0);
    D.SetPixelValue(1549, Y, 0);
  }
}

struct TSizeCase {
  std::string Formats;
  float Border;
  float Tolerance;
  int W, H;
  int TopLeftInkX, TopLeftInkY;  // where the frame's corner ends up
};

// Mended: the cut keeps NewW x NewH pixels, so Letter gives 1700 x 2200, not 1700 x 2201.
TEST(AutoSize, SnapsToTheBestAllowedFormat) {
  const TSizeCase Cases[] = {
      {"Letter", 0.25f, 15, 1700, 2200, 150, 150},     // centred: Top = 200 - (2200 - 2000) / 2
      {"a4, letter", 0.25f, 15, 1700, 2200, 150, 150},  // A4 fits too, but Letter's area is nearer
      {"", 0.25f, 15, 1500, 2000, 50, 50},             // no format: the content rectangle
      {"B5", 0.25f, 15, 1700, 2400, 150, 250},         // no format of the table: unchanged
      {"Letter", 2.0f, 15, 1700, 2400, 150, 250},      // the border covers the image: unchanged
      {"Statement", 0.25f, 0, 1700, 2400, 150, 250},   // smaller than the content: no fit
  };
  for (const TSizeCase& C : Cases) {
    TDIB D;
    MakeScan(D);
    D.AutoSize(1.0f, C.Border, C.Formats, C.Tolerance);
    EXPECT_EQ(D.Width(), uint32_t(C.W)) << C.Formats;
    EXPECT_EQ(D.Height(), uint32_t(C.H)) << C.Formats;
    EXPECT_EQ(D.GetPixelValue(C.TopLeftInkX, C.TopLeftInkY), 0) << C.Formats;
  }
}

// Mended: a page without ink has an inverted content rectangle and stays as it is.
TEST(AutoSize, PageWithoutInkIsLeftAlone) {
  TDIB D;
  MakeScan(D, false);
  D.AutoSize(1.0f, 0.25f, "", 15);
  EXPECT_EQ(D.Width(), 1700u);
  EXPECT_EQ(D.Height(), 2400u);
}

// Mended: a negative border would turn the content rectangle inside out and cut away the ink; it
// counts as no border. At 0 dpi every paper is 0 x 0 pixels and no format may fit.
TEST(AutoSize, BadParametersNeverCutThePageToNothing) {
  struct TCase {
    float Border;
    std::string Formats;
    float Tolerance;
    int Dpi;
    int W, H;
    int TopLeftInkX, TopLeftInkY;
  };
  const TCase Cases[] = {
      {-0.25f, "", 15, 200, 1400, 1900, 0, 0},  // the content rectangle itself
      {-5.0f, "", 15, 200, 1400, 1900, 0, 0},   // a border deeper than the content
      {-0.25f, "Letter", 15, 200, 1700, 2200, 150, 150},  // fitted round the unwidened content
      {0.25f, "Letter, A4", 100, 0, 1700, 2400, 150, 250},
      {0.0f, "A6", 100, 0, 1700, 2400, 150, 250},
  };
  for (const TCase& C : Cases) {
    TDIB D;
    MakeScan(D, true, C.Dpi);
    D.AutoSize(1.0f, C.Border, C.Formats, C.Tolerance);
    const std::string What = std::to_string(C.Border) + " " + C.Formats + " at " + std::to_string(C.Dpi);
    EXPECT_EQ(D.Width(), uint32_t(C.W)) << What;
    EXPECT_EQ(D.Height(), uint32_t(C.H)) << What;
    if (D.Width() > uint32_t(C.TopLeftInkX) && D.Height() > uint32_t(C.TopLeftInkY)) {
      EXPECT_EQ(D.GetPixelValue(C.TopLeftInkX, C.TopLeftInkY), 0) << What;
    }
  }
}

// An 8- or 24-bit scan of dark ink on grey paper is cut as its 1-bit scan is: the content is
// found by the white border, whose dark level lies between the two tones.
TEST(AutoSize, TwoToneScansAsTheirOneBitScan) {
  for (TPixelFormat F : {pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    TDIB Mono;
    MakeScan(Mono);
    TDIB D;
    D.New(1700, 2400, F, 200, 200);
    const auto Grey = [&](int32_t Level) { return F == pf24bit ? Level * 0x010101 : Level; };
    for (int Y = 0; Y < 2400; ++Y)
      for (int X = 0; X < 1700; ++X) D.SetPixelValue(X, Y, Grey(Mono.GetPixelValue(X, Y) == 0 ? 20 : 230));
    Mono.AutoSize(1.0f, 0.25f, "Letter", 15);
    D.AutoSize(1.0f, 0.25f, "Letter", 15);
    EXPECT_EQ(D.Width(), Mono.Width());
    EXPECT_EQ(D.Height(), Mono.Height());
    EXPECT_EQ(D.Height(), 2200u);
    EXPECT_EQ(D.GetPixelValue(150, 150), Grey(20));
  }
}

}  // namespace
