#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "image/messages.h"
#include "pattern_images.h"

using namespace fixtures;

TEST(GetSubImage, ClipsOrBlanksOutsidePart) {
  auto D = PatternImage(100, 100);
  auto Clipped = D->GetSubImage(Rect(-5, -5, 9, 9), false);
  ASSERT_EQ(Clipped->Width(), 10u);
  ASSERT_EQ(Clipped->Height(), 10u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Clipped->GetPixelValue(x, y), Pattern(x, y));

  auto Blanked = D->GetSubImage(Rect(-5, -5, 9, 9), true);
  ASSERT_EQ(Blanked->Width(), 15u);
  ASSERT_EQ(Blanked->Height(), 15u);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      EXPECT_EQ(Blanked->GetPixelValue(x, y), x < 5 || y < 5 ? 255 : Pattern(x - 5, y - 5));

  // Reaching past the right and bottom edges.
  auto Corner = D->GetSubImage(Rect(95, 97, 104, 120), true);
  ASSERT_EQ(Corner->Width(), 10u);
  ASSERT_EQ(Corner->Height(), 24u);
  EXPECT_EQ(Corner->GetPixelValue(4, 2), Pattern(99, 99));
  EXPECT_EQ(Corner->GetPixelValue(5, 2), 255);
  EXPECT_EQ(Corner->GetPixelValue(4, 3), 255);
  auto CornerClipped = D->GetSubImage(Rect(95, 97, 104, 120), false);
  EXPECT_EQ(CornerClipped->Width(), 5u);
  EXPECT_EQ(CornerClipped->Height(), 3u);
  EXPECT_EQ(CornerClipped->GetPixelValue(4, 2), Pattern(99, 99));
}

TEST(GetSubImage, RefusesRectanglesThatKeepNoPixel) {
  auto D = PatternImage(20, 10);
  for (const TRect R : {Rect(20, 0, 30, 5), Rect(0, 10, 5, 12), Rect(-9, 0, -1, 5), Rect(0, -4, 5, -1),
                        Rect(15, 0, 5, 5), Rect(25, 0, 5, 5)})
    ExpectMessage([&] { D->GetSubImage(R, false); }, msgInvalidRect);
  // Blank outside: a rectangle wholly outside is a blank image of its size.
  auto Blank = D->GetSubImage(Rect(30, 30, 32, 31), true);
  EXPECT_EQ(Blank->Width(), 3u);
  EXPECT_EQ(Blank->GetPixelValue(2, 1), 255);
}

TEST(GetSubImage, KeepsFormatPaletteAndResolution) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    auto D = PatternImage(37, 9, F);
    D->SetPaletteEntry(0, tagRGBQUAD{10, 20, 30, 0});
    auto S = D->GetSubImage(Rect(3, 2, 35, 8), false);
    EXPECT_EQ(S->PixelFormat(), F);
    EXPECT_EQ(S->XResolution(), 300);
    EXPECT_EQ(S->YResolution(), 200);
    if (D->Colors() > 0) {
      EXPECT_EQ(S->GetPaletteEntry(0).rgbRed, 30);
    }
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_EQ(S->GetPixelValue(x, y), D->GetPixelValue(x + 3, y + 2)) << F;
  }
  // A 1-bit image whose black index is 1 blanks to index 0.
  auto M = PatternImage(8, 8, pf1bit);
  M->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  M->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  auto S = M->GetSubImage(Rect(-2, 0, 3, 3), true);
  EXPECT_EQ(S->GetPixelValue(0, 0), 0);
  EXPECT_EQ(S->GetPixelValue(3, 1), Pattern(1, 1) & 1);
}
