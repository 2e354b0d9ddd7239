/*
 * Checks the TDIB operations that cut, frame, paste and rescale images: GetSubImage with and
 * without blanking, Crop, AddBorder, Merge and MergeTransparent, the running-sum images and
 * ScaleAndCenterTo. Each test builds its input with the PatternImage or FlatImage fixtures and
 * compares every pixel against Pattern(x, y), shifted by the offset the operation should apply, or
 * against the blank value 255 or white. Refusals go through ExpectHalvenmoric with the expected
 * message, and most are followed by checks that the image kept its size and pixels.
 */
#include <gtest/gtest.h>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "expect_message.h"
#include "pattern_images.h"

using namespace fixtures;

TEST(GetSubImage, ClipsOrBlanksOutsidePart) {
  auto D = PatternImage(100, 100);
  // Rect takes inclusive corners (Left, Top, Right, Bottom), so -5..9 spans 15 pixels. Only
  // columns and rows 0..9 lie inside, so the clipped result is 10 x 10 and starts at source (0,
  // 0).
  auto Clipped = D->GetSubImage(Rect(-5, -5, 9, 9), false);
  ASSERT_EQ(Clipped->Width(), 10u);
  ASSERT_EQ(Clipped->Height(), 10u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Clipped->GetPixelValue(x, y), Pattern(x, y));

  // With blanking on, the full 15 x 15 size is kept. The five rows and columns above and left of
  // the image are filled with 255, so source pixel (x - 5, y - 5) lands at (x, y).
  auto Blanked = D->GetSubImage(Rect(-5, -5, 9, 9), true);
  ASSERT_EQ(Blanked->Width(), 15u);
  ASSERT_EQ(Blanked->Height(), 15u);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      EXPECT_EQ(Blanked->GetPixelValue(x, y), x < 5 || y < 5 ? 255 : Pattern(x - 5, y - 5));

  // Reaching past the right and bottom edges.
  auto Corner = D->GetSubImage(Rect(95, 97, 104, 120), true);
  // Rect 95..104 by 97..120 is 10 x 24 inclusive. Only 5 x 3 of it lies inside the 100 x 100
  // image, which is all the clipped call keeps.
  ASSERT_EQ(Corner->Width(), 10u);
  ASSERT_EQ(Corner->Height(), 24u);
  // Column 95 + 4 = 99 and row 97 + 2 = 99 are the last source pixel. One step right or down from
  // there is outside the image and blank.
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
  // Each rectangle lies wholly beyond one edge or has Right below Left, as in (15, 0, 5, 5). None
  // keeps a pixel, so the unblanked call raises msgInvalidRect.
  for (const TRect R : {Rect(20, 0, 30, 5), Rect(0, 10, 5, 12), Rect(-9, 0, -1, 5), Rect(0, -4, 5, -1),
                        Rect(15, 0, 5, 5), Rect(25, 0, 5, 5)})
    ExpectHalvenmoric([&] { D->GetSubImage(R, false); }, msgInvalidRect);
  // Blank outside: a rectangle wholly outside is a blank image of its size.
  auto Blank = D->GetSubImage(Rect(30, 30, 32, 31), true);
  // Rect(30, 30, 32, 31) is 3 x 2 inclusive and lies wholly outside the 20 x 10 image. With
  // blanking it still yields an image of that size, filled with 255.
  EXPECT_EQ(Blank->Width(), 3u);
  EXPECT_EQ(Blank->GetPixelValue(2, 1), 255);
}

TEST(GetSubImage, KeepsFormatPaletteAndResolution) {
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    auto D = PatternImage(37, 9, F);
    D->SetPaletteEntry(0, tagRGBQUAD{10, 20, 30, 0});
    // Rect 3..35 by 2..8 gives 33 x 7 pixels, compared below against the source shifted by (3, 2).
    // The sub-image must carry the source resolution, which the asserts expect to be 300 by 200.
    auto S = D->GetSubImage(Rect(3, 2, 35, 8), false);
    EXPECT_EQ(S->PixelFormat(), F);
    EXPECT_EQ(S->XResolution(), 300);
    EXPECT_EQ(S->YResolution(), 200);
    // Only indexed formats report colours, so only they have the palette entry to check.
    if (D->Colors() > 0) {
      // tagRGBQUAD lists blue, green, red, so the entry {10, 20, 30} has red 30.
      EXPECT_EQ(S->GetPaletteEntry(0).rgbRed, 30);
    }
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_EQ(S->GetPixelValue(x, y), D->GetPixelValue(x + 3, y + 2)) << F;
  }
  // A 1-bit image whose black index is 1 blanks to index 0.
  auto M = PatternImage(8, 8, pf1bit);
  M->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  M->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  // Columns -2 and -1 lie outside and are blanked. With index 1 black and index 0 white, blank is
  // index 0, while result (3, 1) is source (1, 1).
  auto S = M->GetSubImage(Rect(-2, 0, 3, 3), true);
  EXPECT_EQ(S->GetPixelValue(0, 0), 0);
  EXPECT_EQ(S->GetPixelValue(3, 1), Pattern(1, 1) & 1);
}

TEST(Crop, CutsToTheInclusiveIntersection) {
  auto D = PatternImage(100, 100);
  D->Header()->biXPelsPerMeter = 11812;  // not a whole number of dots per inch
  const HGLOBAL Handle = D->Handle();
  // Rect(20, 10, 5, 3) has Left above Right and Top below Bottom. The corners are taken in either
  // order, so columns 5..20 and rows 3..10 give 16 x 8 pixels starting at source (5, 3).
  D->Crop(Rect(20, 10, 5, 3));
  ASSERT_EQ(D->Width(), 16u);
  ASSERT_EQ(D->Height(), 8u);
  // Crop works inside the same memory block, so the handle must not change, and the raw header
  // field must survive untouched.
  EXPECT_EQ(D->Handle(), Handle);
  EXPECT_EQ(D->Header()->biXPelsPerMeter, 11812);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(D->GetPixelValue(x, y), Pattern(x + 5, y + 3));

  // One pixel wide: the column itself, not the top-left pixel.
  auto C = PatternImage(100, 100);
  C->Crop(Rect(5, 0, 5, 99));
  ASSERT_EQ(C->Width(), 1u);
  ASSERT_EQ(C->Height(), 100u);
  EXPECT_EQ(C->GetPixelValue(0, 42), Pattern(5, 42));

  // Partly outside: the part inside; a 1-bit image at an odd column.
  auto M = PatternImage(50, 20, pf1bit);
  // The expected pixels are taken before cropping, over the inside part: columns 13..49 (37 wide)
  // and all 20 rows. The overhanging Crop must match them pixel for pixel, although column 13
  // starts in the middle of a byte of a 1-bit row.
  auto Expected = M->GetSubImage(Rect(13, 0, 49, 19), false);
  M->Crop(Rect(13, -4, 80, 40));
  ASSERT_EQ(M->Width(), 37u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(M->GetPixelValue(x, y), Expected->GetPixelValue(x, y));
}

TEST(Crop, RefusesAnAreaOutsideAndKeepsTheImage) {
  auto D = PatternImage(10, 10);
  // The rectangles lie right of the image, above and left of it, and below its last row 9 even
  // once the corners are ordered.
  for (const TRect R : {Rect(10, 0, 20, 5), Rect(-5, -5, -1, 3), Rect(0, 12, 3, 10)})
    ExpectHalvenmoric([&] { D->Crop(R); }, msgInvalidRect);
  // The size and the last pixel are unchanged, so a refused Crop alters nothing.
  EXPECT_EQ(D->Width(), 10u);
  EXPECT_EQ(D->GetPixelValue(9, 9), Pattern(9, 9));
}

TEST(AddBorder, FramesThePicture) {
  auto D = PatternImage(10, 10, pf24bit);
  // A border of 2 adds 2 pixels on each side, 10 + 2 + 2 = 14, and moves the picture to (2, 2).
  D->AddBorder(2, 0x123456);
  ASSERT_EQ(D->Width(), 14u);
  ASSERT_EQ(D->Height(), 14u);
  EXPECT_EQ(D->XResolution(), 300);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      const bool Frame = x < 2 || y < 2 || x >= 12 || y >= 12;
      ASSERT_EQ(D->GetPixelValue(x, y), Frame ? 0x123456 : Pattern(x - 2, y - 2)) << x << "," << y;
    }
  auto Same = PatternImage(5, 3, pf1bit);
  // A size of 0 leaves the image as it was. A negative size is refused with msgInvalidBorderSize,
  // and the height stays 3.
  Same->AddBorder(0, 1);
  EXPECT_EQ(Same->Width(), 5u);
  ExpectHalvenmoric([&] { Same->AddBorder(-1, 1); }, msgInvalidBorderSize);
  EXPECT_EQ(Same->Height(), 3u);
}

TEST(Merge, PastesTheOverlapOnly) {
  auto D = FlatImage(8, 6, pf8bit, 9);
  auto S = PatternImage(5, 4);
  D->Merge(*S, -2, 4);  // columns 2..4 and rows 0..1 of the source land
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // With offset (-2, 4), destination x is source x - 2. Destination columns 0..2 take source
      // columns 2..4, and destination rows 4..5 take source rows 0..1; every other pixel keeps the
      // flat value 9.
      const bool In = x <= 2 && y >= 4;
      EXPECT_EQ(D->GetPixelValue(x, y), In ? Pattern(x + 2, y - 4) : 9);
    }
  D->Merge(*S, 8, 0);  // wholly outside
  EXPECT_EQ(D->GetPixelValue(7, 0), 9);

  // Transparent white: only the non-white pixels of the source.
  auto T = FlatImage(4, 4, pf8bit, 255);
  T->SetPixelValue(1, 1, 0);
  T->SetPixelValue(3, 3, 100);
  auto G = FlatImage(6, 6, pf8bit, 50);
  // Source pixels equal to the transparent value 255 are skipped. The other two land at offset (2,
  // 2): (1, 1) goes to (3, 3) and (3, 3) goes to (5, 5).
  G->MergeTransparent(*T, 2, 2, 255);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const int Want = x == 3 && y == 3 ? 0 : x == 5 && y == 5 ? 100 : 50;
      EXPECT_EQ(G->GetPixelValue(x, y), Want);
    }
}

TEST(RunningSum, SumsAndSquaresModulo2To24) {
  auto Ones = FlatImage(2, 2, pf8bit, 1);
  // Each stored value is the sum over the rectangle from (0, 0) to (x, y) inclusive. For a 2 x 2
  // image of ones that gives 1, 2, 2 and 4, in a 24-bit image whose horizontal resolution field is
  // 0.
  auto S = Ones->GetRunningSum();
  EXPECT_EQ(S->PixelFormat(), pf24bit);
  EXPECT_EQ(S->Header()->biXPelsPerMeter, 0);
  EXPECT_EQ(S->GetPixelValue(0, 0), 1);
  EXPECT_EQ(S->GetPixelValue(1, 0), 2);
  EXPECT_EQ(S->GetPixelValue(0, 1), 2);
  EXPECT_EQ(S->GetPixelValue(1, 1), 4);
  auto Twos = FlatImage(2, 2, pf8bit, 2);
  // GetRunningSum2 sums squares: 2 squared is 4, so the corners read 4, 8, 8 and 16.
  auto S2 = Twos->GetRunningSum2();
  EXPECT_EQ(S2->GetPixelValue(0, 0), 4);
  EXPECT_EQ(S2->GetPixelValue(1, 0), 8);
  EXPECT_EQ(S2->GetPixelValue(1, 1), 16);

  // 20 x 20 pixels of 255 squared overflow 24 bits; stored sums wrap, box sums still come out.
  auto White = FlatImage(20, 20, pf8bit, 255);
  auto W2 = White->GetRunningSum2();
  // 400 pixels of 65025 make 26010000, which exceeds 2^24 = 16777216 and is stored as 9232784.
  const uint32_t Mod = 1u << 24;
  EXPECT_EQ(uint32_t(W2->GetPixelValue(19, 19)), (400u * 65025u) % Mod);
  auto V = [&](int x, int y) { return uint32_t(W2->GetPixelValue(x, y)); };
  // Unsigned arithmetic wraps modulo 2^32, a multiple of 2^24, so inclusion-exclusion over the
  // wrapped corners still gives the box sum. The box is columns and rows 4..19; its true sum, 16 x
  // 16 x 65025 = 16646400, is below 2^24 and survives the final reduction.
  const uint32_t Box = (V(19, 19) - V(3, 19) - V(19, 3) + V(3, 3)) % Mod;  // 16 x 16 box
  EXPECT_EQ(Box, 256u * 65025u);

  // A 24-bit row is read as its first Width bytes.
  auto C = FlatImage(2, 1, pf24bit, 0x030201);
  auto CS = C->GetRunningSum();
  EXPECT_EQ(CS->GetPixelValue(1, 0), 3 + 2);  // stored bytes 3 (blue first), 2

  // 1-bit rows pack several pixels into each byte and are refused with msgNoSubByteRows.
  ExpectHalvenmoric([&] { PatternImage(40, 3, pf1bit)->GetRunningSum(); }, msgNoSubByteRows);
}

TEST(ScaleAndCenterTo, FitsAndCentres) {
  auto D = FlatImage(200, 100, pf8bit, 0);
  for (int y = 0; y < 100; ++y) D->SetPixelValue(0, y, 200);  // column 0 averages with column 1
  auto T = FlatImage(100, 100, pf8bit, 7);
  // The 200 x 100 source is halved to 100 x 50 to fit the target width and centred vertically.
  // Rows 0..24 and 75..99 become 255, not the target's earlier 7, and column 0 is the mean of 200
  // and 0.
  D->ScaleAndCenterTo(Rect(0, 0, 199, 99), *T);
  for (int y = 0; y < 100; ++y) {
    const bool Picture = y >= 25 && y <= 74;
    EXPECT_EQ(T->GetPixelValue(0, y), Picture ? 100 : 255);
    EXPECT_EQ(T->GetPixelValue(50, y), Picture ? 0 : 255);
  }
  // Upscaling takes single pixels.
  auto Small = PatternImage(2, 2);
  auto Big = FlatImage(4, 4, pf8bit, 0);
  // A 2 x 2 source drawn into 4 x 4 doubles each pixel, so target (3, 2) is source (1, 1).
  Small->ScaleAndCenterTo(Rect(0, 0, 1, 1), *Big);
  EXPECT_EQ(Big->GetPixelValue(3, 2), Pattern(1, 1));
}

TEST(ScaleAndCenterTo, PackedColoursAverageChannelByChannel) {
  // Black and white columns reduce to grey, red and blue ones to purple.
  for (TPixelFormat F : {pf24bit, pf32bit}) {
    auto D = FlatImage(4, 2, F, 0);
    // Whatever bits the white value holds above the low 24 are carried into every expected value.
    const uint32_t White = uint32_t(D->GetWhiteValue());
    for (int32_t y = 0; y < 2; ++y) {
      D->SetPixelValue(1, y, int32_t(White));
      D->SetPixelValue(2, y, int32_t(0x0000FFu | (White & 0xFF000000u)));
      D->SetPixelValue(3, y, int32_t(0xFF0000u | (White & 0xFF000000u)));
      D->SetPixelValue(0, y, int32_t(White & 0xFF000000u));
    }
    auto T = FlatImage(2, 1, F, 0);
    // Four source columns become two target columns by averaging pairs. Black with white gives
    // 0x80 in each channel; the two single-channel colours give 0x80 in each of their channels.
    D->ScaleAndCenterTo(Rect(0, 0, 3, 1), *T);
    EXPECT_EQ(uint32_t(T->GetPixelValue(0, 0)), 0x808080u | (White & 0xFF000000u)) << F;
    EXPECT_EQ(uint32_t(T->GetPixelValue(1, 0)), 0x800080u | (White & 0xFF000000u)) << F;
  }
}

TEST(ScaleAndCenterTo, FiveBitChannelsAverageOneByOne) {
  // Black and white reduce to grey 16 (Round(31 / 2), half to even), red and blue to purple.
  for (TPixelFormat F : {pf15bit, pf16bit}) {
    auto D = FlatImage(4, 2, F, 0);
    for (int32_t y = 0; y < 2; ++y) {
      D->SetPixelValue(1, y, 0x7FFF);
      D->SetPixelValue(2, y, 31 << 10);
      D->SetPixelValue(3, y, 31);
    }
    auto T = FlatImage(2, 1, F, 0);
    // 16 in each of the three 5-bit fields, at shifts 10, 5 and 0, packs to 0x4210.
    D->ScaleAndCenterTo(Rect(0, 0, 3, 1), *T);
    EXPECT_EQ(T->GetPixelValue(0, 0), 0x4210) << F;
    EXPECT_EQ(T->GetPixelValue(1, 0), (16 << 10) | 16) << F;
  }
}

TEST(ScaleAndCenterTo, ClipsTheLastBoxToTheRectangle) {
  // 3 x 4 into 10 x 2: f = 2 and 3 / 2 rounds up to 2 columns, the second box reaching column 3.
  auto D = FlatImage(3, 4, pf24bit, 200);
  auto T = FlatImage(10, 2, pf24bit, 0);
  // The picture is 2 x 2 and centred from target column 4. Column 4 covers source columns 0..1,
  // column 5 covers 2..3 clipped to 2, and column 6 is already white.
  D->ScaleAndCenterTo(Rect(0, 0, 2, 3), *T);
  EXPECT_EQ(T->GetPixelValue(4, 0), 200);
  EXPECT_EQ(T->GetPixelValue(5, 0), 200);
  EXPECT_EQ(T->GetPixelValue(5, 1), 200);
  EXPECT_EQ(T->GetPixelValue(6, 0), 0xFFFFFF);
  // Rows: 4 x 3 into 2 x 10.
  auto V = FlatImage(4, 3, pf8bit, 200);
  auto TV = FlatImage(2, 10, pf8bit, 0);
  V->ScaleAndCenterTo(Rect(0, 0, 3, 2), *TV);
  EXPECT_EQ(TV->GetPixelValue(1, 5), 200);
  // Right 4 is past the last column 3 of the 4-wide source, so the rectangle is refused.
  ExpectHalvenmoric([&] { V->ScaleAndCenterTo(Rect(0, 0, 4, 2), *TV); }, msgInvalidRect);
}

TEST(GetSubImage, BlobKeepsOnlyItsPoints) {
  auto D = PatternImage(20, 20);
  TBlobItem Blob;
  Blob.Rect = Rect(4, 5, 7, 8);
  Blob.Points.Add(4, 5, false);
  Blob.Points.Add(6, 7, false);
  Blob.Points.Add(9, 9, false);    // outside the rectangle: skipped
  Blob.Points.Add(-1, 5, false);   // outside the image: skipped
  // Only points inside both the blob rectangle and the image are copied, placed at their offset
  // from (4, 5). Every other pixel of the 4 x 4 result is 255.
  auto S = D->GetSubImage(Blob);
  ASSERT_EQ(S->Width(), 4u);
  ASSERT_EQ(S->Height(), 4u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool Own = (x == 0 && y == 0) || (x == 2 && y == 2);
      EXPECT_EQ(S->GetPixelValue(x, y), Own ? Pattern(x + 4, y + 5) : 255);
    }
}
