/*
 * Exercises TDIB::Watermark, which blends a mark onto an image at a position with an opacity of 0
 * to 100, optionally only where a mask is not white. The cases cover limited opacities, mark
 * pixels falling outside the image, the mask size check, 1-bit targets, conversion of the mark to
 * the image's kind, and an image used as its own mark and mask. Values reads pixels row by row,
 * top row first.
 */
#include <vector>

#include "image/pattern_images.h"
#include "tone_fixtures.h"

namespace {

std::unique_ptr<TDIB> Flat(int32_t W, int32_t H, TPixelFormat F, int32_t Value) {
  return fixtures::FlatImage(W, H, F, Value);
}

std::vector<int> Values(const TDIB& D) {
  std::vector<int> V;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) V.push_back(D.GetPixelValue(x, y));
  return V;
}

}  // namespace

TEST(Watermark, BlendsGreyMarksWithTheOpacity) {
  struct TCase {
    double Opacity;
    int Blended;
  };
  // Round(100 x k + 200 x o); beyond 0..100 the opacity is limited.
  for (const TCase& C : std::vector<TCase>{{25, 125}, {150, 200}, {100, 200}, {-5, 100}, {0, 100}, {50, 150}}) {
    auto D = Flat(4, 3, pf8bit, 100);
    D->Watermark(*Flat(2, 2, pf8bit, 200), nullptr, 1, 1, C.Opacity);
    const int b = C.Blended;
    // The 2 x 2 mark placed at (1, 1) covers columns 1 and 2 of rows 1 and 2, which are indices 5,
    // 6, 9 and 10 of the list.
    EXPECT_EQ(Values(*D), (std::vector<int>{100, 100, 100, 100, 100, b, b, 100, 100, b, b, 100})) << C.Opacity;
  }
}

TEST(Watermark, SkipsMarkPixelsOutsideTheImage) {
  // Mended: targets beyond any edge, negative positions included, are left out.
  auto Mark = Gray8({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  auto D = Flat(4, 3, pf8bit, 100);
  D->Watermark(*Mark, nullptr, -1, -1, 100);
  // Placed at (-1, -1), the mark pixels 5, 6, 8 and 9 land on the top-left 2 x 2 block. Placed at
  // (3, 2), only the mark's first pixel lands, on the last image pixel.
  EXPECT_EQ(Values(*D), (std::vector<int>{5, 6, 100, 100, 8, 9, 100, 100, 100, 100, 100, 100}));
  D = Flat(4, 3, pf8bit, 100);
  D->Watermark(*Mark, nullptr, 3, 2, 100);
  EXPECT_EQ(Values(*D), (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1}));
  D = Flat(4, 3, pf8bit, 100);
  D->Watermark(*Mark, nullptr, -2147483647, 2147483647, 100);
  EXPECT_EQ(Values(*D), std::vector<int>(12, 100));
}

TEST(Watermark, AppliesTheMarkWhereTheMaskIsNotWhite) {
  auto D = Flat(2, 2, pf8bit, 100);
  D->Watermark(*Flat(2, 2, pf8bit, 200), Gray8({{255, 0}, {0, 255}}).get(), 0, 0, 100);
  // Where the mask is 255 the image keeps 100, and where it is 0 the mark's 200 is written at full
  // opacity.
  EXPECT_EQ(Values(*D), (std::vector<int>{100, 200, 200, 100}));
  // Mended: a mask smaller than the mark is refused before anything changes.
  ExpectMessage([&] { D->Watermark(*Flat(2, 2, pf8bit, 200), Gray8({{0, 0}}).get(), 0, 0, 100); },
                "This operation requires same size bitmaps !");
  EXPECT_EQ(Values(*D), (std::vector<int>{100, 200, 200, 100}));
}

TEST(Watermark, OneBitImagesTakeTheMarkOnWhiteBelowHalfOpacity) {
  const auto White = Flat(4, 1, pf1bit, 1);
  const auto Black = Flat(4, 1, pf1bit, 0);
  auto Image = [] {
    auto D = Flat(4, 1, pf1bit, 0);
    D->SetPixelValue(1, 0, 1);
    D->SetPixelValue(3, 0, 1);
    return D;
  };
  auto D = Image();
  ASSERT_EQ(D->GetWhiteValue(), 1);
  // At opacity 49 a white mark leaves the black pixels black, and at 50 they take it too. A black
  // mark at 49 still turns the white pixels black.
  D->Watermark(*White, nullptr, 0, 0, 49);
  EXPECT_EQ(Values(*D), (std::vector<int>{0, 1, 0, 1}));
  D->Watermark(*White, nullptr, 0, 0, 50);
  EXPECT_EQ(Values(*D), (std::vector<int>{1, 1, 1, 1}));
  D = Image();
  D->Watermark(*Black, nullptr, 0, 0, 49);
  EXPECT_EQ(Values(*D), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Watermark, GreyMarksAreDitheredForOneBitImages) {
  auto D = Flat(3, 2, pf1bit, 0);
  D->Watermark(*Gray8({{0, 255, 255}, {255, 0, 255}}), nullptr, 0, 0, 100);
  EXPECT_EQ(Values(*D), (std::vector<int>{0, 1, 1, 1, 0, 1}));
}

TEST(Watermark, MarksTakeTheKindOfTheImage) {
  // A grey mark on a colour image blends channel by channel.
  auto C = Rgb24({{{100, 50, 0}, {100, 50, 0}}});
  C->Watermark(*Gray8({{200, 0}}), nullptr, 0, 0, 50);
  // The expected value holds red in its low byte. Red 100 blended with 200 gives 150, green 50
  // gives 125 and blue 0 gives 100; the second pixel's mark of 0 halves each channel.
  EXPECT_EQ(C->GetPixelValue(0, 0), 150 + 125 * 256 + 100 * 65536);
  EXPECT_EQ(C->GetPixelValue(1, 0), 50 + 25 * 256);
  // An 8-bit mark on a 4-bit image becomes 4-bit grey: 255 -> 15; Round(2 x 0.5 + 15 x 0.5) = 8.
  auto F = Flat(1, 1, pf4bit, 2);
  F->Watermark(*Gray8({{255}}), nullptr, 0, 0, 50);
  EXPECT_EQ(F->GetPixelValue(0, 0), 8);
  // A 32-bit mark is taken as 24-bit, then grey.
  auto G = Flat(1, 1, pf8bit, 10);
  G->Watermark(*Flat(1, 1, pf32bit, 0xC8C8C8), nullptr, 0, 0, 100);
  EXPECT_EQ(G->GetPixelValue(0, 0), 200);
  // 32-bit images are left alone.
  auto T = Flat(2, 1, pf32bit, 7);
  T->Watermark(*Gray8({{200, 0}}), nullptr, 0, 0, 100);
  EXPECT_EQ(Values(*T), (std::vector<int>{7, 7}));
}

TEST(Watermark, ImageAsItsOwnMarkAndMask) {
  auto X = RandomBytesImage(12, 9, pf1bit, 7);
  auto Want = X->Duplicate();
  Want->Watermark(*X->Duplicate(), X->Duplicate().get(), 3, 2, 50);
  // The result must equal a run on separate copies, so pixels already blended must not be read
  // back as mark or mask.
  X->Watermark(*X, X.get(), 3, 2, 50);
  EXPECT_EQ(UsedBytes(*X), UsedBytes(*Want));
}
