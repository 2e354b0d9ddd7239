#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/point_lists.h"
#include "numerics/memory_watch.h"
#include "rtl/rounding.h"

namespace {

std::unique_ptr<TDIB> Image(int32_t W, int32_t H, TPixelFormat Format, int32_t Dpi, int32_t Value) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, Dpi, Dpi);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, Value);
  return D;
}

TEST(PageColors, GreyAndOneBitImages) {
  auto Mono = Image(4, 4, pf1bit, 100, 1);
  EXPECT_EQ(Mono->GetBackGroundColor(), Mono->GetWhiteValue());
  EXPECT_EQ(Mono->GetForegroundColor(), Mono->GetBlackValue());
  // 40 pixels at 40, 60 at 200: Otsu's level is 40, the paper 200, the ink 40.
  auto Grey = Image(10, 10, pf8bit, 100, 200);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 10; ++x) Grey->SetPixelValue(x, y, 40);
  EXPECT_EQ(Grey->GetBackGroundColor(), 200);
  EXPECT_EQ(Grey->GetForegroundColor(), 40);
  // Equal counts on the light side: the candidate 255 keeps its place.
  auto Even = Image(4, 1, pf8bit, 100, 0);
  Even->SetPixelValue(0, 0, 10);
  Even->SetPixelValue(2, 0, 200);
  Even->SetPixelValue(3, 0, 255);
  EXPECT_EQ(Even->GetBackGroundColor(), 255);
}

TEST(PageColors, ColourImagesPackRedInTheLowByte) {
  // Paper (R 250, G 200, B 200), ink black: the paper's red lands in the low byte.
  auto D = Image(10, 10, pf24bit, 100, 250 + 200 * 256 + 200 * 65536);
  for (int32_t x = 0; x < 10; ++x) D->SetPixelValue(x, 0, 0);
  const int32_t Paper = D->GetBackGroundColor();
  EXPECT_GT(Paper & 0xFF, (Paper >> 16) & 0xFF);
  EXPECT_NEAR(Paper & 0xFF, 250, 2);
  EXPECT_EQ(D->GetForegroundColor(), 0);
  // Every pixel darker than the level: no paper pixel, so black.
  auto Dark = Image(5, 5, pf24bit, 100, 20 + 20 * 256 + 20 * 65536);
  EXPECT_EQ(Dark->GetBackGroundColor(), 0);
  EXPECT_EQ(Dark->GetForegroundColor(), 20 + 20 * 256 + 20 * 65536);
}

// A white 1-bit page at 50 dpi (no smoothing) with black pixels in row 20 at the given columns.
std::unique_ptr<TDIB> MonoRow(std::initializer_list<int> Black) {
  auto D = Image(80, 40, pf1bit, 50, 1);
  for (int x : Black) D->SetPixelValue(x, 20, 0);
  return D;
}

TEST(AutoCleanBorders, WalksCrossGapsUpToMaxHoles) {
  // Dark 0..2, a gap of 6, dark 9..10: crossed with MaxHoles 6, the whole run is painted.
  auto Six = MonoRow({0, 1, 2, 9, 10});
  Six->AutoCleanBorders(1.0, 6);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(Six->GetPixelValue(x, 20), 1) << x;
  // A gap of 7 stops the walk after the first run.
  auto Seven = MonoRow({0, 1, 2, 10, 11});
  Seven->AutoCleanBorders(1.0, 6);
  EXPECT_EQ(Seven->GetPixelValue(2, 20), 1);
  EXPECT_EQ(Seven->GetPixelValue(10, 20), 0);
  // MaxHoles 0 follows only dark pixels that start at the edge.
  auto Zero = MonoRow({1, 2});
  Zero->AutoCleanBorders(1.0, 0);
  EXPECT_EQ(Zero->GetPixelValue(1, 20), 0);
  // The right edge is walked too.
  auto Right = MonoRow({79, 78, 75});
  Right->AutoCleanBorders(1.0, 6);
  for (int x = 75; x < 80; ++x) EXPECT_EQ(Right->GetPixelValue(x, 20), 1) << x;
}

TEST(AutoCleanBorders, RunsBeyondTheReachAndNoReachAtAll) {
  // A dark row across the whole width goes on past the reach: not painted.
  auto Across = Image(80, 40, pf1bit, 50, 1);
  for (int x = 0; x < 80; ++x) Across->SetPixelValue(x, 20, 0);
  Across->AutoCleanBorders(1.0, 6);
  for (int x = 0; x < 80; ++x) ASSERT_EQ(Across->GetPixelValue(x, 20), 0) << x;
  // No reach: inches 0 or negative, or resolution 0.
  for (double Inches : {0.0, -1.0}) {
    auto D = MonoRow({0, 1, 2});
    D->AutoCleanBorders(Inches, -1);
    EXPECT_EQ(D->GetPixelValue(0, 20), 0);
  }
  auto NoRes = MonoRow({0, 1, 2});
  NoRes->SetXResolution(0);
  NoRes->SetYResolution(0);
  NoRes->AutoCleanBorders(1.0, -1);
  EXPECT_EQ(NoRes->GetPixelValue(0, 20), 0);
}

TEST(AutoCleanBorders, WalksStopAtInkOfCharacterHeightBeyondAGap) {
  // 100 dpi: a character's height of ink is 10 pixels. A dark bottom border of 8 rows, a gap of
  // 2, then a column of ink 12 rows high (a character's stroke): the stroke stays, the border
  // goes. A speck of 3 rows beyond the gap is still the border's.
  auto D = Image(60, 80, pf8bit, 100, 220);
  for (int x = 0; x < 60; ++x)
    for (int y = 72; y < 80; ++y) D->SetPixelValue(x, y, 20);
  for (int y = 58; y < 70; ++y) D->SetPixelValue(30, y, 20);
  for (int y = 67; y < 70; ++y) D->SetPixelValue(40, y, 20);
  TPointList Seams;
  D->PaintEdgeRuns(1.0, -1, 255, Seams);
  for (int y = 58; y < 70; ++y) EXPECT_EQ(D->GetPixelValue(30, y), 20) << y;
  for (int y = 72; y < 80; ++y) EXPECT_EQ(D->GetPixelValue(30, y), 255) << y;
  for (int y = 67; y < 80; ++y) EXPECT_EQ(D->GetPixelValue(40, y), 255) << y;
}

TEST(AutoCleanBorders, GreyBorderTakesThePaperColourAndIsSmoothed) {
  // A 100-dpi grey page at 230 with a dark bar shading from 0 to 20 in columns 0..4 and a
  // column of 25 after it (Otsu's level 25): the bar is painted in the paper level and smoothed
  // where it ended; the page beyond the smoothing windows is untouched.
  auto D = Image(120, 80, pf8bit, 100, 230);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 6; ++x) D->SetPixelValue(x, y, x * 5);
  D->SetPixelValue(60, 40, 0);  // ink of the page, far from the edges
  D->AutoCleanBorders(1.0, -1);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_GT(D->GetPixelValue(x, y), 128) << x << "," << y;
  EXPECT_EQ(D->GetPixelValue(60, 40), 0);
  EXPECT_EQ(D->GetPixelValue(30, 40), 230);
  // A white page gives no points and no change.
  auto White = Image(50, 50, pf8bit, 100, 255);
  White->AutoCleanBorders(1.0, -1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(White->GetPixelValue(x, y), 255);
}

TEST(AutoCleanBorders, BilevelGreyPageLosesItsFrame) {
  // A bitonal scan turned grey holds only 0 and 255, so Otsu's level is 0: the level itself
  // must count as dark, or no pixel ever would and the frame would stay.
  auto D = Image(120, 80, pf8bit, 100, 255);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      if (x < 4 || x > 115 || y < 3 || y > 76) D->SetPixelValue(x, y, 0);
    }
  D->SetPixelValue(60, 40, 0);
  D->AutoCleanBorders(1.0, -1);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      if (x == 60 && y == 40) continue;
      ASSERT_GT(D->GetPixelValue(x, y), 128) << x << "," << y;
    }
  EXPECT_EQ(D->GetPixelValue(60, 40), 0);
}

TEST(AutoCleanBorders, PaintingAloneTakesTheGivenValueAndListsTheSeams) {
  // A grey page at 200 with a dark left bar of 3 columns: painted in 255 (not the paper's 200),
  // no smoothing, one seam per row walk that met the bar.
  auto D = Image(60, 40, pf8bit, 100, 200);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 3; ++x) D->SetPixelValue(x, y, 10);
  TPointList Seams;
  D->PaintEdgeRuns(1.0, -1, 255, Seams);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 3; ++x) ASSERT_EQ(D->GetPixelValue(x, y), 255) << x << "," << y;
    ASSERT_EQ(D->GetPixelValue(3, y), 200);
  }
  // The top and bottom walks of columns 0..2 meet the bar too.
  EXPECT_EQ(Seams.Count(), 40 + 3 * 2);
}

TEST(AutoCleanBorders, FormatsWithoutAPaletteOrColourAreRefused) {
  for (TPixelFormat F : {pf15bit, pf16bit, pf32bit}) {
    auto D = Image(10, 10, F, 100, 0);
    try {
      D->AutoCleanBorders(1.0, -1);
      ADD_FAILURE() << "no exception";
    } catch (const EHalvenmoricException& E) {
      EXPECT_EQ(E.Message(), msgRequiresPaletteOr24Bit);
    }
  }
  TDIB Empty;
  EXPECT_THROW(Empty.AutoCleanBorders(1.0, -1), rtl::EIntOverflow);
}

TEST(SmoothPath, RoundsSpreadOneWindowFurther) {
  // A black dot at (5, 5) on white: smoothing the point gives it its window's mean lightness.
  auto Make = [] {
    auto D = Image(11, 11, pf8bit, 100, 255);
    D->SetPixelValue(5, 5, 0);
    return D;
  };
  TPointList Points;
  Points.Add(5, 5, true);
  auto One = Make();
  One->SmoothPath(Points, 1, 1);
  EXPECT_EQ(One->GetPixelValue(5, 5), 227);  // Round(8 x 255 / 9)
  EXPECT_EQ(One->GetPixelValue(4, 4), 255);
  auto Two = Make();
  Two->SmoothPath(Points, 1, 2);
  EXPECT_EQ(Two->GetPixelValue(5, 5), 227);
  EXPECT_EQ(Two->GetPixelValue(4, 4), 227);  // its own window holds the dot
  EXPECT_EQ(Two->GetPixelValue(3, 3), 255);
  TPointList Outside;
  Outside.Add(11, 0, true);
  EXPECT_THROW(Two->SmoothPath(Outside, 1, 1), EHalvenmoricException);
}

TEST(SmoothPath, RadiiAtThe32BitEnds) {
  // The widest window is the page; a radius of INT_MIN leaves no window.
  auto D = Image(11, 11, pf8bit, 100, 255);
  D->SetPixelValue(5, 5, 0);
  TPointList Points;
  Points.Add(5, 5, true);
  D->SmoothPath(Points, INT32_MIN, 1);
  EXPECT_EQ(D->GetPixelValue(5, 5), 0);
  D->SmoothPath(Points, INT32_MAX, 1);
  EXPECT_EQ(D->GetPixelValue(5, 5), 253);  // Round(120 x 255 / 121)
}

TEST(SmoothPath, WindowsWiderThanThePageKeepMemoryWithinIt) {
  // Round 2 smooths every pixel of an 80 x 60 page over the whole page. A child process runs
  // it under a watch that ends it when it grows by more than 100 MiB.
  const int Exit = memory_watch::ExitOfChild(100, [] {
    auto D = Image(80, 60, pf8bit, 100, 255);
    D->SetPixelValue(40, 30, 0);
    TPointList Points;
    Points.Add(40, 30, true);
    D->SmoothPath(Points, 1000, 2);
    // Every window is the whole page: one mean, Round(4799 x 255 / 4800).
    return D->GetPixelValue(0, 0) == 255 && D->GetPixelValue(79, 59) == 255 && D->GetPixelValue(40, 30) == 255;
  });
  EXPECT_EQ(Exit, 0) << "3: grew by more than 100 MiB, 4: a wrong result";
}

// The plain form of the smoothing: every listed point in turn, repeats included, each
// luminosity converted afresh.
void PlainSmoothPath(TDIB& D, const TPointList& List, int32_t Radius, int32_t Iterations) {
  const auto Copy = D.Duplicate();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  auto Smooth = [&](TPoint P, std::vector<TPoint>& Appended) {
    int64_t Sum = 0, N = 0;
    for (int32_t x = std::max(0, P.X - Radius); x <= std::min(W - 1, P.X + Radius); ++x)
      for (int32_t y = std::max(0, P.Y - Radius); y <= std::min(H - 1, P.Y + Radius); ++y) {
        THSL hsl;
        RGBToHSL(Copy->GetPixelRGB(x, y), hsl);
        Sum += rtl::Round(static_cast<long double>(hsl.Luminosity) * 255);
        ++N;
        if (x != P.X || y != P.Y) Appended.push_back(TPoint{x, y});
      }
    if (N == 0) return;
    THSL hsl;
    RGBToHSL(Copy->GetPixelRGB(P.X, P.Y), hsl);
    hsl.Luminosity = double(rtl::RoundRatio(Sum, N)) / 255;
    D.SetPixelRGB(P.X, P.Y, HSLToRGB(hsl));
  };
  std::vector<TPoint> Round, Next;
  for (int32_t i = 0; i < List.Count(); ++i) Round.push_back(TPoint{List.GetPoint(i)->X, List.GetPoint(i)->Y});
  for (int32_t k = 1; k <= std::max(1, Iterations); ++k) {
    if (k > 1) Round.swap(Next);
    Next.clear();
    for (TPoint P : Round) Smooth(P, Next);
  }
}

TEST(SmoothPath, SameImageAsThePlainFormOnRandomImages) {
  std::mt19937 Rng(11);
  int Case = 0;
  for (TPixelFormat F : {pf8bit, pf4bit, pf24bit}) {
    for (int Trial = 0; Trial < 12; ++Trial, ++Case) {
      const int32_t W = 3 + int32_t(Rng() % 40), H = 3 + int32_t(Rng() % 30);
      auto D = std::make_unique<TDIB>();
      D->New(W, H, F, 100, 100);
      if (F != pf24bit && Trial % 2)  // a colour palette as well as the grey one
        for (int32_t i = 0; i < D->Colors(); ++i)
          D->SetPaletteEntry(i, tagRGBQUAD{uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng()), 0});
      const uint32_t Mask = F == pf24bit ? 0xFFFFFF : F == pf4bit ? 15 : 255;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, int32_t(Rng() & Mask));
      TPointList Points;
      for (int n = int(Rng() % 20); n >= 0; --n) {
        const int32_t X = int32_t(Rng() % uint32_t(W)), Y = int32_t(Rng() % uint32_t(H));
        Points.Add(X, Y, true);
        if (Rng() % 3 == 0) Points.Add(X, Y, true);  // repeats, as walks from two edges give
      }
      const int32_t Radius = int32_t(Rng() % 3), Iterations = int32_t(Rng() % 4);
      auto Expected = D->Duplicate();
      PlainSmoothPath(*Expected, Points, Radius, Iterations);
      D->SmoothPath(Points, Radius, Iterations);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          ASSERT_EQ(D->GetPixelValue(x, y), Expected->GetPixelValue(x, y)) << "case " << Case << " at " << x << "," << y;
    }
  }
}

}  // namespace
