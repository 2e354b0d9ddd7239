#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/border_pages.h"
#include "image/dibunit.h"
#include "image/expect_message.h"
#include "rtl/exceptions.h"

using borders::Framed;

namespace {

const std::vector<TPixelFormat> kBorderFormats = {pf1bit, pf8bit, pf24bit};

// A 40 x 30 page with borders 3, 4, 5 and 2 pixels wide: inside is (3, 4, 34, 27).
const TRect kInside{3, 4, 34, 27};

}  // namespace

TEST(BlackBorders, FramedPageGivesTheInsideInEveryFormat) {
  for (TPixelFormat F : kBorderFormats) {
    SCOPED_TRACE(F);
    auto D = borders::FramedWithInk(40, 30, F, kInside);
    EXPECT_EQ(D->FindBlackBorder(10, 0), kInside);
    EXPECT_EQ(D->FindBlackBorderLeft(10, 0), 3);
    EXPECT_EQ(D->FindBlackBorderTop(10, 0), 4);
    EXPECT_EQ(D->FindBlackBorderRight(10, 0), 34);
    EXPECT_EQ(D->FindBlackBorderBottom(10, 0), 27);
    // Every column holds some white, so 100 per cent takes the whole image as border.
    EXPECT_EQ(D->FindBlackBorder(100, 0), (TRect{40, 30, -1, -1}));
  }
}

// Mended: on a page of two flat tones Otsu's level is the top of the dark mode (its ties go to
// the lowest level), so half of it lay inside the border's own values and the border counted as
// light. The 1-bit scan of the same sheet is the reference.
TEST(BlackBorders, TwoTonePagesOfEightAndTwentyFourBits) {
  struct TTones {
    int32_t Border, Paper;
  };
  for (const TTones T : {TTones{30, 220}, TTones{20, 230}, TTones{0, 255}})
    for (double Degrees : {0.0, 2.0}) {
      const TRect Expected = borders::TurnedSheet(400, 500, pf1bit, 30, Degrees)->FindBlackBorder(10, 0);
      for (TPixelFormat F : {pf8bit, pf24bit})
        for (double Sigma : {0.0, 4.0, 8.0, 15.0}) {
          SCOPED_TRACE(testing::Message() << T.Border << "/" << T.Paper << " turned " << Degrees << " format " << F
                                          << " sigma " << Sigma);
          const TRect R = borders::TurnedSheet(400, 500, F, 30, Degrees, T.Border, T.Paper, Sigma)->FindBlackBorder(10, 0);
          EXPECT_NEAR(R.Left, Expected.Left, 2);
          EXPECT_NEAR(R.Top, Expected.Top, 2);
          EXPECT_NEAR(R.Right, Expected.Right, 2);
          EXPECT_NEAR(R.Bottom, Expected.Bottom, 2);
        }
    }
}

TEST(BlackBorders, PageWithoutBorderAndFormatsWithoutScans) {
  auto Plain = lines::White(20, 10, pf8bit);
  lines::Fill(*Plain, 5, 5, 6, 6);
  EXPECT_EQ(Plain->FindBlackBorder(10, 0), (TRect{0, 0, 19, 9}));
  auto Black = Framed(20, 10, pf1bit, TRect{0, 0, -1, -1});
  EXPECT_EQ(Black->FindBlackBorder(0, 0), (TRect{20, 10, -1, -1}));
  for (TPixelFormat F : {pf4bit, pf16bit}) {
    auto D = Framed(20, 10, F, TRect{3, 3, 15, 7});
    EXPECT_EQ(D->FindBlackBorder(10, 0), (TRect{0, 0, 19, 9}));
    EXPECT_EQ(D->FindWhiteBorder(10, 0), (TRect{0, 0, 19, 9}));
    EXPECT_EQ(D->FindBlackBorderRight(10, 0), 19);
    EXPECT_EQ(D->FindBlackBorderBottom(10, 0), 9);
  }
  TDIB Empty;
  EXPECT_THROW(Empty.FindBlackBorder(10, 0), rtl::EIntOverflow);
}

TEST(BlackBorders, WhiteBorderFramesTheInk) {
  for (TPixelFormat F : kBorderFormats) {
    SCOPED_TRACE(F);
    auto D = lines::White(30, 20, F);
    // Black and grey ink, so that the Otsu level lies at the grey and the grey counts as dark.
    lines::Fill(*D, 6, 4, 20, 7);
    lines::Fill(*D, 6, 8, 20, 12, borders::Grey(*D, 100));
    EXPECT_EQ(D->FindWhiteBorder(10, 0), (TRect{6, 4, 20, 12}));
  }
}

// Mended, the mirror of the two-tone black border: on ink and paper of two flat tones Otsu's
// level is the top of the ink's mode, and 255 less half of it lay above the paper, so every line
// counted as dark and the whole image came back. The 1-bit page is the reference.
TEST(BlackBorders, WhiteBorderOfTwoTonePages) {
  struct TTones {
    int32_t Ink, Paper;
  };
  const TRect Block{70, 40, 229, 169};
  for (const TTones T : {TTones{20, 230}, TTones{30, 220}, TTones{0, 255}})
    for (TPixelFormat F : {pf1bit, pf8bit, pf24bit})
      for (double Sigma : {0.0, 4.0, 8.0}) {
        if (F == pf1bit && Sigma > 0) continue;
        SCOPED_TRACE(testing::Message() << T.Ink << "/" << T.Paper << " format " << F << " sigma " << Sigma);
        auto D = lines::White(300, 200, F, 100);
        std::mt19937 Rng(uint32_t(T.Ink * 7 + T.Paper));
        std::normal_distribution<double> Noise(0, Sigma > 0 ? Sigma : 1);
        for (int32_t y = 0; y < 200; ++y)
          for (int32_t x = 0; x < 300; ++x) {
            const bool Ink = x >= Block.Left && x <= Block.Right && y >= Block.Top && y <= Block.Bottom;
            int32_t Level = Ink ? T.Ink : T.Paper;
            if (Sigma > 0) Level = std::clamp(int32_t(std::lround(Level + Noise(Rng))), 0, 255);
            D->SetPixelValue(x, y, borders::Grey(*D, Level));
          }
        EXPECT_EQ(D->FindWhiteBorder(10, 0), Block);
      }
}

// The frame's inside is flat, so the first line of every walk has no variance: each side moves
// one line out.
TEST(BlackBorders, SoftBorderOnAFlatInside) {
  auto D = borders::FramedWithInk(40, 30, pf8bit, kInside);
  EXPECT_EQ(D->FindBlackBorderSoft(), (TRect{2, 3, 35, 28}));
}

// Mended: a border that fills the image is returned as found, without walking outside it.
TEST(BlackBorders, SoftBorderOfAnAllBlackPage) {
  auto D = Framed(12, 8, pf8bit, TRect{0, 0, -1, -1});
  EXPECT_EQ(D->FindBlackBorderSoft(), (TRect{12, 8, -1, -1}));
}

// 20-pixel black edges on a 60 x 60 page at 100 dpi; 0.3 inch searches 30 lines.
TEST(BlackBorders, ChangeOfInkAtTheEdges) {
  for (TPixelFormat F : kBorderFormats) {
    SCOPED_TRACE(F);
    auto D = Framed(60, 60, F, TRect{20, 20, 39, 39});
    EXPECT_EQ(D->FindBorderChange(50, 0.3, true), (TRect{20, 20, 39, 39}));
    // Only the edge line is compared, with itself.
    EXPECT_EQ(D->FindBorderChangeLeft(50, 0, true), 0);
    // Rising ink is not seen on a page whose ink falls.
    EXPECT_EQ(D->FindBorderChange(50, 0.3, false), (TRect{0, 0, 59, 59}));
  }
  auto Inked = Framed(60, 60, pf8bit, TRect{0, 0, 59, 59});
  lines::Fill(*Inked, 0, 0, 59, 9);
  // Ten inked rows on top: the ink drops at row 10.
  EXPECT_EQ(Inked->FindBorderChangeTop(50, 0.3, true), 10);
  auto Light = lines::White(60, 60, pf8bit);
  lines::Fill(*Light, 50, 0, 59, 59);
  // Ink that falls from the right edge is no rise; a rise is seen from the left.
  EXPECT_EQ(Light->FindBorderChangeRight(50, 0.3, false), 59);
  EXPECT_EQ(Light->FindBorderChangeLeft(50, 0.6, false), 50);
}

// Mended: a depth beyond the image is cut to it, and formats without black profiles give the
// results for none found.
TEST(BlackBorders, ChangeOfInkDepthAndFormatsMended) {
  auto D = Framed(60, 40, pf8bit, TRect{20, 20, 39, 19});
  lines::Fill(*D, 20, 0, 39, 39, D->GetWhiteValue());
  EXPECT_EQ(D->FindBorderChange(50, 100, true), (TRect{20, 0, 39, 39}));
  for (TPixelFormat F : {pf4bit, pf15bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(F);
    auto E = lines::White(60, 40, F);
    EXPECT_EQ(E->FindBorderChange(50, 0.3, true), (TRect{0, 0, 59, 39}));
  }
}
