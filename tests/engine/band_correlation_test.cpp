#include "engine/band_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "engine/template_recognizer.h"
#include "image/dibunit.h"

namespace {

template <class F>
std::unique_ptr<TDIB> GreyOf(int32_t W, int32_t H, F Value) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 150);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = uint8_t(Value(x, y));
  return D;
}

// The map as the two-pass correlation scores it, one window and one channel at a time.
std::vector<uint8_t> ReferenceMap(const TDIB& T, const std::vector<const TDIB*>& Channels, const TRect& Centres,
                                  const std::vector<bool>& Skip, std::vector<uint8_t> Map, const TRect& Area) {
  const int32_t hw = int32_t(T.Width()) / 2, hh = int32_t(T.Height()) / 2;
  const int32_t Stride = Area.Right - Area.Left + 1;
  for (int32_t x = Centres.Left; x <= Centres.Right; ++x) {
    if (Skip[size_t(x)]) continue;
    for (int32_t y = Centres.Top; y <= Centres.Bottom; ++y)
      for (const TDIB* C : Channels) {
        const long v = std::lrint(TemplateCorrelation(T, *C, x - hw, y - hh) * 128.0) + 127;
        uint8_t& Cell = Map[size_t((y - Area.Top) * Stride + (x - Area.Left))];
        if (v > Cell) Cell = uint8_t(v);
      }
  }
  return Map;
}

// Channels of noise, flat patches (uniform windows), bi-level stripes and smooth ramps.
std::vector<std::unique_ptr<TDIB>> Channels(int32_t W, int32_t H, int32_t Count, std::mt19937& Rng) {
  std::vector<std::unique_ptr<TDIB>> Result;
  for (int32_t c = 0; c < Count; ++c)
    Result.push_back(GreyOf(W, H, [&](int x, int y) {
      if (x >= 20 && x < 44 && y >= 18 && y < 44) return 90 + c;  // flat
      if ((x / 7 + c) % 4 == 0) return ((x + y) % 3 == 0) ? 0 : 255;
      if ((x / 7 + c) % 4 == 1) return (x * 5 + y * 3) % 256;
      return int(Rng() % 256);
    }));
  return Result;
}

struct TCase {
  int32_t W, H;        // template
  int32_t Rows;        // centre rows: partial and whole blocks of eight
  int32_t Channels;
  int32_t GapPeriod;   // 0: no gap columns
};

const TCorrelationPath Paths[] = {TCorrelationPath::Widest, TCorrelationPath::Avx2, TCorrelationPath::PerWindow};

// Every path gives the reference's maps on many template sizes, centre rectangles, channel
// counts and gap patterns, over maps that already hold scores; three templates a call make one
// pair of the widest vectors and one template alone.
TEST(BandCorrelator, MapsIdenticalToTheTwoPassReference) {
  const TCase Cases[] = {{1, 1, 1, 1, 0},   {2, 1, 8, 1, 3},   {3, 2, 9, 4, 5},   {7, 5, 7, 1, 0},
                         {8, 8, 16, 4, 7},  {17, 21, 7, 4, 6}, {18, 22, 7, 2, 4}, {18, 21, 17, 1, 9},
                         {33, 9, 3, 4, 2},  {5, 30, 12, 3, 11}, {40, 3, 1, 1, 5}, {16, 16, 24, 4, 0}};
  std::mt19937 Rng(7);
  const int32_t W = 90, H = 80;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " rows " << C.Rows << " channels " << C.Channels);
    auto Images = Channels(W, H, C.Channels, Rng);
    std::vector<const TDIB*> List;
    for (const auto& I : Images) List.push_back(I.get());
    std::vector<std::unique_ptr<TDIB>> Templates;
    std::vector<const TDIB*> TemplateList;
    for (int32_t t = 0; t < 3; ++t) {
      Templates.push_back(
          GreyOf(C.W, C.H, [&](int x, int y) { return (x * 3 + y + t) % 5 == 0 ? 0 : 180 + int(Rng() % 76); }));
      TemplateList.push_back(Templates.back().get());
    }
    const int32_t hw = C.W / 2, hh = C.H / 2;
    const int32_t Top = 10 + int32_t(Rng() % 5);
    const TRect Centres{hw + 1, Top + hh, W - C.W + hw - 1, Top + hh + C.Rows - 1};
    ASSERT_LE(Centres.Bottom - hh + C.H - 1, H - 1);
    std::vector<bool> Skip(W, false);
    for (int32_t x = 0; x < W && C.GapPeriod > 0; ++x) Skip[size_t(x)] = x % C.GapPeriod == 0 || Rng() % 4 == 0;
    const TRect Area{0, Top, W - 1, H - 1};
    const size_t Cells = size_t(W) * size_t(H - Top);
    std::vector<uint8_t> Start(3 * Cells);
    for (auto& v : Start) v = uint8_t(Rng() % 3 == 0 ? Rng() % 256 : 0);
    std::vector<uint8_t> Expected;
    for (size_t t = 0; t < 3; ++t) {
      const auto Map = ReferenceMap(*Templates[t], List, Centres, Skip,
                                    std::vector<uint8_t>(Start.begin() + t * Cells, Start.begin() + (t + 1) * Cells),
                                    Area);
      Expected.insert(Expected.end(), Map.begin(), Map.end());
    }
    for (TCorrelationPath Path : Paths) {
      // Pixels prepared beyond the windows' reach do not change the scores.
      TBandCorrelator Correlator(List, TRect{int32_t(Rng() % 2), Top - int32_t(Rng() % 3), W - 1 - int32_t(Rng() % 2), H - 1});
      Correlator.SetPath(Path);
      auto Maps = Start;
      Correlator.RaiseScores(TemplateList, Centres, Skip, {&Maps[0], &Maps[Cells], &Maps[2 * Cells]}, Area);
      EXPECT_EQ(Maps, Expected) << "path " << int(Path);
    }
  }
}

// One correlator serves calls for other template sizes and other rectangles of centres, each
// with its own window statistics.
TEST(BandCorrelator, SuccessiveCallsOfOtherSizesAndRectangles) {
  std::mt19937 Rng(3);
  auto Images = Channels(60, 40, 2, Rng);
  const std::vector<const TDIB*> List{Images[0].get(), Images[1].get()};
  const std::vector<bool> Skip(60, false);
  const TRect Area{0, 0, 59, 39};
  TBandCorrelator Correlator(List, TRect{0, 0, 59, 39});
  std::vector<uint8_t> Map(60 * 40, 0), Expected(60 * 40, 0);
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t w = k < 3 ? 9 : 10, h = 11;
    auto T = GreyOf(w, h, [&](int, int) { return int(Rng() % 256); });
    const TRect Centres{w / 2, h / 2 + k, 59 - w, h / 2 + k + 9};
    Correlator.RaiseScores({T.get()}, Centres, Skip, {Map.data()}, Area);
    Expected = ReferenceMap(*T, List, Centres, Skip, Expected, Area);
    ASSERT_EQ(Map, Expected) << k;
  }
}

// Scores whose 128 x ncc is exactly a half round to even: 256 x ncc = 21 and 105 with
// sqrt(SII x STT) = 256 give 10.5 -> 10 and 52.5 -> 52. Uniform windows and templates score 255.
TEST(BandCorrelator, HalvesRoundToEvenAndUniformScoresPerfect) {
  struct {
    int Template[9], Window[9], Score;
  } const Ties[] = {
      {{122, 134, 127, 135, 120, 127, 129, 131, 120}, {122, 131, 136, 121, 120, 122, 127, 127, 132}, 137},
      {{122, 133, 123, 121, 136, 130, 127, 134, 124}, {127, 132, 128, 121, 126, 135, 120, 135, 133}, 179},
      {{121, 122, 132, 131, 128, 133, 134, 134, 121}, {127, 134, 131, 121, 120, 133, 135, 128, 134}, 119},
      {{50, 50, 50, 50, 50, 50, 50, 50, 50}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 255},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {70, 70, 70, 70, 70, 70, 70, 70, 70}, 255},
  };
  const std::vector<bool> Skip(3, false);
  for (const auto& Tie : Ties) {
    auto T = GreyOf(3, 3, [&](int x, int y) { return Tie.Template[y * 3 + x]; });
    auto I = GreyOf(3, 3, [&](int x, int y) { return Tie.Window[y * 3 + x]; });
    EXPECT_EQ(std::lrint(TemplateCorrelation(*T, *I, 0, 0) * 128.0) + 127, Tie.Score);
    for (TCorrelationPath Path : Paths) {
      TBandCorrelator Correlator({I.get()}, TRect{0, 0, 2, 2});
      Correlator.SetPath(Path);
      // The same template twice fills both halves of the widest vectors.
      uint8_t Cells[2] = {0, 0};
      Correlator.RaiseScores({T.get(), T.get()}, TRect{1, 1, 1, 1}, Skip, {&Cells[0], &Cells[1]}, TRect{1, 1, 1, 1});
      EXPECT_EQ(Cells[0], Tie.Score) << Tie.Score << " path " << int(Path);
      EXPECT_EQ(Cells[1], Tie.Score) << Tie.Score << " path " << int(Path);
    }
  }
}

// The fourteen glyph templates, mostly paper, leave most of their steps out of the dot products;
// each pair of the widest vectors runs over the steps of either.
TEST(BandCorrelator, GlyphTemplatesSkipTheirPaper) {
  std::mt19937 Rng(9);
  auto Images = Channels(70, 40, 2, Rng);
  const std::vector<const TDIB*> List{Images[0].get(), Images[1].get()};
  std::vector<std::unique_ptr<TDIB>> Glyphs;
  std::vector<const TDIB*> GlyphList;
  for (int32_t i = 0; i < 14; ++i) {
    Glyphs.push_back(MakeGlyphTemplate(i, 100, 101, 150));
    GlyphList.push_back(Glyphs.back().get());
  }
  const int32_t w = int32_t(Glyphs[0]->Width()), h = int32_t(Glyphs[0]->Height());
  const TRect Centres{w / 2, 12, 69 - w + w / 2, 18}, Area{0, 0, 69, 39};
  std::vector<bool> Skip(70, false);
  for (int32_t x = 30; x < 36; ++x) Skip[size_t(x)] = true;
  std::vector<uint8_t> Expected;
  for (const TDIB* T : GlyphList) {
    const auto Map = ReferenceMap(*T, List, Centres, Skip, std::vector<uint8_t>(70 * 40, 0), Area);
    Expected.insert(Expected.end(), Map.begin(), Map.end());
  }
  for (TCorrelationPath Path : Paths) {
    TBandCorrelator Correlator(List, TRect{0, 12 - h / 2, 69, 18 + h / 2});
    Correlator.SetPath(Path);
    std::vector<uint8_t> Maps(14 * 70 * 40, 0);
    std::vector<uint8_t*> MapList;
    for (size_t i = 0; i < 14; ++i) MapList.push_back(&Maps[i * 70 * 40]);
    Correlator.RaiseScores(GlyphList, Centres, Skip, MapList, Area);
    EXPECT_EQ(Maps, Expected) << "path " << int(Path);
  }
}

// Templates of black and white blocks give the largest sums: the largest template with exact
// 32-bit sums runs on the vectors, a larger one one window at a time, both as the reference.
TEST(BandCorrelator, LargestTemplatesOnEitherSideOfTheVectorLimit) {
  auto I = GreyOf(186, 186, [](int x, int y) { return (x / 3 + y / 5) % 2 ? 255 : 0; });
  const std::vector<bool> Skip(186, false);
  const TRect Area{0, 0, 185, 185};
  for (const int32_t Width : {181, 182}) {  // 181 x 182 = 32942 pixels, 182 x 182 = 33124
    auto T = GreyOf(Width, 182, [](int x, int y) { return (x / 3 + y / 5) % 2 ? 255 : 0; });
    const TRect Centres{Width / 2, 91, Width / 2 + 3, 94};
    std::vector<uint8_t> Map(186 * 186, 0);
    TBandCorrelator Correlator({I.get()}, TRect{0, 0, 185, 185});
    Correlator.RaiseScores({T.get()}, Centres, Skip, {Map.data()}, Area);
    EXPECT_EQ(Map, ReferenceMap(*T, {I.get()}, Centres, Skip, std::vector<uint8_t>(186 * 186, 0), Area)) << Width;
    EXPECT_EQ(Map[91 * 186 + Width / 2], 255) << Width;  // the window at (0, 0) is the template
  }
}

// The best map of every cell, against the cell-by-cell loop, on odd sizes with many ties and
// cells that are 0 everywhere.
TEST(BestOfMaps, LargestValueAndLowestIndexOfATie) {
  std::mt19937 Rng(13);
  for (const auto& [W, H, Count] : {std::tuple{1, 1, 1}, {7, 3, 14}, {33, 5, 2}, {64, 19, 14}}) {
    std::vector<uint8_t> Maps(size_t(W) * size_t(H) * size_t(Count));
    for (auto& v : Maps) v = uint8_t(Rng() % 4 == 0 ? 0 : 250 + Rng() % 6);
    std::vector<uint8_t> Best(size_t(W) * size_t(H), 7);
    TDIB Class;
    Class.New(W, H, pf8bit, 0, 0);
    BestOfMaps(Maps.data(), Count, W, H, 255, Best.data(), Class);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const size_t k = size_t(y) * size_t(W) + size_t(x);
        uint8_t B = 0, C = 255;
        for (int32_t i = 0; i < Count; ++i)
          if (Maps[size_t(i) * size_t(W) * size_t(H) + k] > B) {
            B = Maps[size_t(i) * size_t(W) * size_t(H) + k];
            C = uint8_t(i);
          }
        ASSERT_EQ(Best[k], B) << W << "x" << H << " at " << x << "," << y;
        ASSERT_EQ(Class.ScanLine(y)[x], C) << W << "x" << H << " at " << x << "," << y;
      }
  }
}

TEST(BandCorrelator, RefusesWindowsOutsideTheReachAndMismatchedInputs) {
  auto I = GreyOf(20, 20, [](int x, int y) { return x * y; });
  auto Narrow = GreyOf(19, 20, [](int, int) { return 0; });
  auto T = GreyOf(5, 5, [](int x, int) { return x * 40; });
  auto Wider = GreyOf(6, 5, [](int x, int) { return x * 40; });
  const std::vector<bool> Skip(20, false);
  std::vector<uint8_t> Map(400, 0), Other(400, 0);
  const TRect Area{0, 0, 19, 19};
  TBandCorrelator Correlator({I.get()}, TRect{1, 4, 18, 15});
  auto Raise = [&](const TRect& Centres, const TRect& MapArea) {
    Correlator.RaiseScores({T.get()}, Centres, Skip, {Map.data()}, MapArea);
  };
  EXPECT_THROW(Raise(TRect{5, 5, 10, 10}, Area), rtl::ERangeError);   // row 3
  EXPECT_THROW(Raise(TRect{5, 6, 10, 14}, Area), rtl::ERangeError);   // row 16
  EXPECT_THROW(Raise(TRect{2, 6, 10, 13}, Area), rtl::ERangeError);   // column 0
  EXPECT_THROW(Raise(TRect{5, 6, 17, 13}, Area), rtl::ERangeError);   // column 19
  EXPECT_THROW(Raise(TRect{5, 6, 10, 13}, TRect{6, 0, 19, 19}), rtl::ERangeError);
  EXPECT_NO_THROW(Raise(TRect{3, 6, 16, 13}, Area));
  EXPECT_THROW(Correlator.RaiseScores({T.get(), Wider.get()}, TRect{3, 6, 16, 13}, Skip, {Map.data(), Other.data()}, Area),
               rtl::ERangeError);
  EXPECT_THROW(Correlator.RaiseScores({T.get()}, TRect{3, 6, 16, 13}, Skip, {Map.data(), Other.data()}, Area),
               rtl::ERangeError);
  EXPECT_THROW(TBandCorrelator({I.get(), Narrow.get()}, TRect{0, 0, 18, 19}), rtl::ERangeError);
  EXPECT_THROW(TBandCorrelator({I.get()}, TRect{0, 0, 19, 20}), rtl::ERangeError);
  EXPECT_THROW(TBandCorrelator({I.get()}, TRect{-1, 0, 19, 19}), rtl::ERangeError);
}

}  // namespace
