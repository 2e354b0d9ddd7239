#include "tone/octree_quantizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtl/exceptions.h"
#include "tone/messages.h"
#include "tone_fixtures.h"

namespace {

struct TColor {
  int R, G, B;
  friend bool operator==(const TColor&, const TColor&) = default;
};

std::vector<TColor> Leaves(const std::vector<TRgb>& Pixels, int MaxColors) {
  auto D = std::make_unique<TDIB>();
  D->New(int(Pixels.size()), 1, pf24bit, 200, 200);
  for (size_t i = 0; i < Pixels.size(); ++i) D->SetPixelRGB(int(i), 0, Rgb(Pixels[i].R, Pixels[i].G, Pixels[i].B));
  TColorQuantizer Q(MaxColors, 8);
  EXPECT_TRUE(Q.ProcessImage(*D));
  TRGBQuadArray Table{};
  Q.GetColorTable(Table);
  std::vector<TColor> Result;
  for (int i = 0; i < Q.ColorCount(); ++i) Result.push_back({Table[size_t(i)].rgbRed, Table[size_t(i)].rgbGreen, Table[size_t(i)].rgbBlue});
  return Result;
}

}  // namespace

TEST(TColorQuantizer, KeepsFewColoursExactlyInTreeOrder) {
  EXPECT_EQ(Leaves({{255, 255, 255}, {0, 0, 0}}, 256), (std::vector<TColor>{{0, 0, 0}, {255, 255, 255}}));
  // Paths by the top bits of red, green and blue: 0, 1 (blue), 2 (green), 4 (red).
  EXPECT_EQ(Leaves({{255, 0, 0}, {0, 255, 0}, {10, 20, 30}, {0, 0, 255}, {255, 0, 0}}, 4),
            (std::vector<TColor>{{10, 20, 30}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));
}

TEST(TColorQuantizer, MergesTheNewestDeepestNodes) {
  // One colour: the truncated mean of all pixels.
  EXPECT_EQ(Leaves({{0, 0, 0}, {255, 255, 255}, {10, 0, 1}}, 1), (std::vector<TColor>{{88, 85, 85}}));
  // White's own chain of one-child nodes is newest and merges first without losing a leaf; the
  // two dark colours then share a node one level up from where they part.
  EXPECT_EQ(Leaves({{0, 0, 0}, {1, 0, 0}, {255, 255, 255}}, 2), (std::vector<TColor>{{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(Leaves({{20, 20, 20}, {100, 100, 100}, {255, 255, 255}}, 2),
            (std::vector<TColor>{{60, 60, 60}, {255, 255, 255}}));
}

TEST(TColorQuantizer, SumsOfAWhitePageDoNotOverflow) {
  // 9 x 1024 x 1024 whites: each sum is far above 2^31.
  TDIB D;
  D.New(1024, 1024, pf24bit, 300, 300);
  D.FillAll(255);
  TColorQuantizer Q(1, 8);
  for (int i = 0; i < 9; ++i) Q.ProcessImage(D);
  TRGBQuadArray Table{};
  Q.GetColorTable(Table);
  EXPECT_EQ(Table[0].rgbRed, 255);
  EXPECT_EQ(Table[0].rgbGreen, 255);
  EXPECT_EQ(Table[0].rgbBlue, 255);
}

TEST(TColorQuantizer, PaletteImagesAddEachEntryOnceAndLimitsAreChecked) {
  auto G = Gray8({{0, 0, 0}});
  TColorQuantizer Q(256, 8);
  Q.ProcessImage(*G);
  EXPECT_EQ(Q.ColorCount(), 256);
  ExpectMessage([] { TColorQuantizer(0, 8); }, msgInvalidColorCount);
  ExpectMessage([] { TColorQuantizer(257, 8); }, msgInvalidColorCount);
  ExpectMessage([] { TColorQuantizer(8, 0); }, msgInvalidColorBits);
  ExpectMessage([] { TColorQuantizer(8, 9); }, msgInvalidColorBits);
}

TEST(TFastColorLookup, NearestEntryRememberedPerFifteenBitKey) {
  TRGBQuadArray P{};
  P[0] = Rgb(0, 0, 0);
  P[1] = Rgb(16, 16, 16);
  P[2] = Rgb(200, 100, 50);
  TFastColorLookup L(P, 3);
  EXPECT_EQ(L.Colors(), 3);
  // (8, 8, 8) lies as far from 0 as from 16: the first entry wins, and (15, 15, 15), of the same
  // key, then gets it too although entry 1 is nearer.
  EXPECT_EQ(L.LookupIndex(8, 8, 8), 0);
  EXPECT_EQ(L.LookupIndex(15, 15, 15), 0);
  uint8_t r = 0, g = 0, b = 0;
  EXPECT_EQ(L.LookupColor(190, 110, 40, r, g, b), 2);
  EXPECT_EQ(TColor({r, g, b}), TColor({200, 100, 50}));
  // Entries are entered under their own keys first, the earlier of two keys' owners winning.
  TRGBQuadArray Q{};
  Q[0] = Rgb(0, 0, 0);
  Q[1] = Rgb(7, 7, 7);
  TFastColorLookup K(Q, 2);
  EXPECT_EQ(K.LookupIndex(7, 7, 7), 0);
  EXPECT_EQ(TFastColorLookup(Q).Colors(), 256);
  ExpectMessage([&] { TFastColorLookup(Q, 0); }, msgInvalidColorCount);
}

TEST(TColorLookup, BaseClassIsAbstract) {
  TRGBQuadArray P{};
  TColorLookup L(P);
  uint8_t r, g, b;
  EXPECT_THROW(L.LookupIndex(1, 2, 3), rtl::EAbstractError);
  EXPECT_THROW(L.LookupColor(1, 2, 3, r, g, b), rtl::EAbstractError);
}
