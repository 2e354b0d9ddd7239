#include "numerics/ColorHelper.h"

#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "image/expect_message.h"

namespace {

std::unique_ptr<TDIB> Gray(int32_t W, int32_t H) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 300);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetPixelValue(x, y, 10 * y + x);
  return D;
}

}  // namespace

TEST(ColorHelper, PackRGB) {
  EXPECT_EQ(PackRGB(1, 2, 3), 0x010203);
  EXPECT_EQ(PackedWhite, 0xFFFFFF);
  EXPECT_EQ(PackedDarkGreen, 0x009B37);
  const tagRGBQUAD Q = PackedToRGBQuad(PackRGB(1, 2, 3));
  EXPECT_EQ(Q.rgbRed, 1);
  EXPECT_EQ(Q.rgbGreen, 2);
  EXPECT_EQ(Q.rgbBlue, 3);
}

TEST(ColorHelper, CopyMaskedRegion) {
  const auto Src = Gray(4, 3);
  const auto Mask = Gray(3, 2);
  Mask->FillAll(0);
  Mask->SetPixelValue(2, 1, 7);
  // Left and Top only enter the size: the copy starts at (0, 0) of both images.
  const auto Out = Src->CopyMaskedRegion(Mask.get(), Rect(5, 5, 8, 7));
  ASSERT_EQ(Out->Width(), 3u);
  ASSERT_EQ(Out->Height(), 2u);
  EXPECT_EQ(Out->PixelFormat(), pf8bit);
  EXPECT_EQ(Out->XResolution(), 150);
  EXPECT_EQ(Out->YResolution(), 300);
  EXPECT_EQ(Out->GetPixelValue(0, 0), 0);
  EXPECT_EQ(Out->GetPixelValue(2, 0), 2);
  EXPECT_EQ(Out->GetPixelValue(1, 1), 11);
  EXPECT_EQ(Out->GetPixelValue(2, 1), 255);

  // Larger than the source, no mask: the rest stays white.
  const auto Big = Src->CopyMaskedRegion(nullptr, Rect(0, 0, 6, 4));
  EXPECT_EQ(Big->GetPixelValue(3, 2), 23);
  EXPECT_EQ(Big->GetPixelValue(4, 0), 255);
  EXPECT_EQ(Big->GetPixelValue(0, 3), 255);
  // A larger mask is read over the common area only.
  const auto Wide = Gray(9, 9);
  EXPECT_EQ(Src->CopyMaskedRegion(Wide.get(), Rect(0, 0, 2, 1))->GetPixelValue(0, 0), 0);
}

TEST(ColorHelper, CopyMaskedRegionWhiteInEveryFormat) {
  // Indexed images take index 255 as the lightest entry of a new palette; colour images white
  // itself (mended for 15-, 16- and 32-bit images, where the value 255 is a blue).
  struct Case {
    TPixelFormat Format;
    int32_t White;
  };
  for (const Case& C : {Case{pf1bit, 1}, Case{pf4bit, 15}, Case{pf8bit, 255}, Case{pf15bit, 0xFFFF},
                        Case{pf16bit, 0xFFFF}, Case{pf24bit, 0xFFFFFF}, Case{pf32bit, 0xFFFFFF}}) {
    SCOPED_TRACE(C.Format);
    TDIB Src;
    Src.New(2, 1, C.Format, 100, 100);
    TDIB Mask;
    Mask.New(2, 1, pf8bit, 100, 100);
    Mask.SetPixelValue(0, 0, 1);
    const auto Out = Src.CopyMaskedRegion(&Mask, Rect(0, 0, 2, 1));
    EXPECT_EQ(Out->PixelFormat(), C.Format);
    EXPECT_EQ(Out->GetPixelValue(0, 0), C.White);
    EXPECT_EQ(Out->GetPixelValue(1, 0), 0);
  }
}

TEST(ColorHelper, CopyMaskedRegionRefusals) {
  const auto Src = Gray(4, 3);
  // A mask smaller than the common area would be read outside its rows (mended).
  const auto Small = Gray(3, 1);
  ExpectHalvenmoric([&] { Src->CopyMaskedRegion(Small.get(), Rect(0, 0, 3, 2)); },
                    "This operation requires same size bitmaps !");
  TDIB Empty;
  ExpectHalvenmoric([&] { Src->CopyMaskedRegion(&Empty, Rect(0, 0, 3, 2)); },
                    "This operation requires same size bitmaps !");
  ExpectHalvenmoric([&] { Empty.CopyMaskedRegion(nullptr, Rect(0, 0, 3, 2)); }, "The image is empty !");
  ExpectHalvenmoric([&] { Src->CopyMaskedRegion(nullptr, Rect(4, 0, 4, 2)); }, "Invalid image size !");
}
