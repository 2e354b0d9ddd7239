#include "page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cheques {
namespace {

// Columns and rows of a plane that hold any ink.
struct Extent {
  int Left = 1 << 30, Right = -1, Top = 1 << 30, Bottom = -1;
};
Extent InkExtent(const Plane& P) {
  Extent e;
  for (int y = 0; y < P.H; ++y)
    for (int x = 0; x < P.W; ++x)
      if (P.At(x, y) > 0.5f) e = {std::min(e.Left, x), std::max(e.Right, x), std::min(e.Top, y), std::max(e.Bottom, y)};
  return e;
}

TEST(Page, CodeLineSitsAtTheRightEndAndOnTheBaseline) {
  // At 400 dpi a cell is 1.3 pixels: the ink ends where the placement says.
  const double Dpi = 400, W = 6.0, H = 2.75;
  CodeLine L;
  L.Chars = {{'0', 3}, {'8', 1}};
  Plane P(int(W * Dpi), int(H * Dpi));
  DrawCodeLine(P, Dpi, W, H, L, CodeLinePlacement{}, 0, {});
  const Extent e = InkExtent(P);
  EXPECT_EQ(e.Right + 1, int((W - 5.0 / 16) * Dpi));
  EXPECT_EQ(e.Bottom + 1, int((H - 3.0 / 16) * Dpi));
  EXPECT_EQ(e.Top, std::lround((H - 3.0 / 16 - 0.117) * Dpi));
  // "0" at position 3: its right edge two pitches further left, 7 units wide.
  EXPECT_EQ(e.Left, std::lround((W - 5.0 / 16 - 0.25 - 0.091) * Dpi));
  // Offsets move single characters.
  Plane Q(int(W * Dpi), int(H * Dpi));
  DrawCodeLine(Q, Dpi, W, H, L, CodeLinePlacement{}, 0, {{0, 0}, {0.01, -0.02}});
  const Extent f = InkExtent(Q);
  EXPECT_EQ(f.Right + 1, int((W - 5.0 / 16 + 0.01) * Dpi));
  EXPECT_EQ(f.Top, std::lround((H - 3.0 / 16 - 0.117 - 0.02) * Dpi));
}

TEST(Page, ClearBandHoldsOnlyTheCodeLineAndTheBackground) {
  Options O;
  O.Clean();
  O.Dpi = 100;
  Rng R(3);
  const Conditions C = Choose(R, O);
  const CodeLine L = MakeCodeLine(C.Kind, R);
  CodeLinePlacement Placed;
  const Page Pg = DrawCheque(C, L, R, Placed);
  Plane Line(Pg.W(), Pg.H());
  DrawCodeLine(Line, 100, Pg.W() / 100.0, Pg.H() / 100.0, L, Placed, 0, {});
  // Every dark pixel of the bottom 5/8 inch belongs to the code line.
  for (int y = Pg.H() - 62; y < Pg.H(); ++y)
    for (int x = 0; x < Pg.W(); ++x)
      if (Pg.G.At(x, y) < 0.5f) {
        EXPECT_GT(Line.At(x, y), 0.0f) << x << "," << y;
      }
  EXPECT_GT(InkExtent(Line).Right, 0);
}

TEST(Page, SecurityBackgroundsStopAboveTheClearBandUnlessBandPrint) {
  for (Background Security : {Background::Guilloche, Background::Microprint})
    for (bool BandPrint : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(Security) << " band-print " << BandPrint);
      Options O;
      O.Security = Security;
      O.BandPrint = BandPrint;
      O.Clean();
      O.Dpi = 100;
      Rng R(5);
      const Conditions C = Choose(R, O);
      ASSERT_EQ(C.BandPrint, BandPrint);
      EXPECT_EQ(C.Labels().find("band-print") != std::string::npos, BandPrint);
      const CodeLine L = MakeCodeLine(C.Kind, R);
      CodeLinePlacement Placed;
      const Page Pg = DrawCheque(C, L, R, Placed);
      // The rows of the bottom 5/8 inch above and below the code line's: paper, or background.
      const float Paper = Pg.G.At(0, Pg.H() - 1);
      int Printed = 0, Above = 0;
      for (int y = Pg.H() - 62; y < Pg.H(); ++y)
        for (int x = 0; x < Pg.W() && (y < Pg.H() - 36 || y >= Pg.H() - 14); ++x)
          if (Pg.G.At(x, y) != Paper) ++Printed;
      for (int y = Pg.H() - 120; y < Pg.H() - 64; ++y)
        for (int x = 0; x < Pg.W(); ++x)
          if (Pg.G.At(x, y) != Paper) ++Above;
      EXPECT_EQ(Printed > 0, BandPrint) << Printed;
      EXPECT_GT(Above, 0);
    }
}

}  // namespace
}  // namespace cheques
