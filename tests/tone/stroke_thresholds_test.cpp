#include <gtest/gtest.h>

#include <random>
#include <set>

#include "image/dibunit.h"
#include "tone/tone_fixtures.h"

using Rows = std::vector<std::vector<int>>;

namespace {

// ThresholdFBC's decisions spelled out: every window scanned afresh at every step.
std::vector<int> FbcReference(const TDIB& D, int AreaW, int AreaH, int LoVal, int HiVal) {
  uint8_t Dg = 0, Lg = 0;
  const int T0 = CalcThresholdFBC(D.CalcHisto(0, 0, 0, 0, gcWeighed), &Dg, &Lg);
  const int W = int(D.Width()), H = int(D.Height());
  const int hw = std::max(1, AreaW / 2), hh = std::max(1, AreaH / 2);
  std::vector<int> Out;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int t = T0;
      std::set<int> Seen;
      for (;;) {
        long long ln = 0, ls = 0, dn = 0, ds = 0;
        for (int l = std::max(0, y - hh); l <= std::min(H - 1, y + hh); ++l)
          for (int k = std::max(0, x - hw); k <= std::min(W - 1, x + hw); ++k) {
            const int v = D.ScanLine(l)[k];
            if (v >= t) ln++, ls += v;
            else dn++, ds += v;
          }
        const int Lm = ln ? int(std::nearbyint(double(ls) / double(ln))) : Lg;
        const int Dm = dn ? int(std::nearbyint(double(ds) / double(dn))) : Dg;
        const int Next = (Lm + Dm) / 2;
        const bool Stop = Next == t || Seen.count(Next);
        t = Next;
        Seen.insert(Next);
        if (Stop) break;
      }
      Out.push_back(D.ScanLine(y)[x] >= t ? HiVal : LoVal);
    }
  return Out;
}

}  // namespace

TEST(ThresholdFBC, WindowClassesRefineTheGlobalLevel) {
  // Global level 105 between the means 10 and 200; the first window has no light class and
  // takes the global light mean, which leads back to 105.
  auto D = Gray8({{10, 10, 200}});
  EXPECT_EQ(D->ThresholdFBC(0, 0, false, 0, 255), 105);
  EXPECT_EQ(PixelRows(*D), (Rows{{0, 0, 255}}));

  std::mt19937 Gen(3);
  for (int Round = 0; Round < 4; ++Round) {
    const int W = 9 + int(Gen() % 20), H = 5 + int(Gen() % 12);
    TDIB R;
    R.New(W, H, pf8bit, 96, 96);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) R.ScanLine(y)[x] = uint8_t((x / 4 + y / 3) % 2 ? 150 + Gen() % 100 : Gen() % 120);
    const int AreaW = int(Gen() % 9), AreaH = int(Gen() % 9);
    const std::vector<int> Want = FbcReference(R, AreaW, AreaH, 20, 230);
    R.ThresholdFBC(AreaW, AreaH, false, 20, 230);
    std::vector<int> Got;
    for (const auto& Row : PixelRows(R)) Got.insert(Got.end(), Row.begin(), Row.end());
    EXPECT_EQ(Got, Want) << Round;
  }
  EXPECT_THROW(D->ThresholdFBC(-1, 3, false, 0, 255), rtl::EIntOverflow);
}

TEST(StrokeThreshold, PointsOneStrokeAway) {
  // SW 3 on an image 5 wide: no pixel has both its left and right points (nor all diagonals).
  auto D = Gray8({{200, 200, 200, 200, 200},
                  {200, 0, 0, 0, 200},
                  {200, 0, 0, 0, 200},
                  {200, 0, 0, 0, 200},
                  {200, 200, 200, 200, 200}});
  D->StrokeThreshold(3, 1.0, false, 0, 255);
  EXPECT_EQ(PixelRows(*D), (Rows(5, std::vector<int>(5, 255))));

  // Black 4 x 4 squares on white: every black run is 4 long, so SW 0 measures 4.
  TDIB Squares;
  Squares.New(40, 40, pf8bit, 96, 96);
  Squares.FillAll(255);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (x % 10 >= 3 && x % 10 < 7 && y % 10 >= 3 && y % 10 < 7) Squares.ScanLine(y)[x] = 0;
  auto Measured = Squares.Duplicate(), Four = Squares.Duplicate(), Three = Squares.Duplicate();
  Measured->StrokeThreshold(0, 0.5, false, 0, 255);
  Four->StrokeThreshold(4, 0.5, false, 0, 255);
  Three->StrokeThreshold(3, 0.5, false, 0, 255);
  EXPECT_EQ(PixelRows(*Measured), PixelRows(*Four));
  EXPECT_NE(PixelRows(*Measured), PixelRows(*Three));
  Four->StrokeThreshold(4, 0.5, true, 0, 255);
  EXPECT_EQ(Four->PixelFormat(), pf1bit);
}

TEST(StrokeThreshold, LocalMeanOfZeroGivesLevelZero) {
  // Around the centre: a 3 x 3 block of 1s (one 2), so the 5 x 5 mean rounds to 0 while the
  // minimum is 1 and the maximum 2: the ratio minimum / mean has no value and the level is 0.
  // Lines of 255 three pixels away lift the four axis neighbours' means well above the centre.
  TDIB D;
  D.New(9, 9, pf8bit, 96, 96);
  for (int y = 3; y <= 5; ++y)
    for (int x = 3; x <= 5; ++x) D.ScanLine(y)[x] = 1;
  D.ScanLine(3)[3] = 2;
  for (int i = 2; i <= 6; ++i) {
    D.ScanLine(i)[1] = D.ScanLine(i)[7] = 255;
    D.ScanLine(1)[i] = D.ScanLine(7)[i] = 255;
  }
  D.StrokeThreshold(1, 1.0, false, 0, 255);
  EXPECT_EQ(D.ScanLine(4)[4], 0);
}
