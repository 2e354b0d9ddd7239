/*
 * Tests TDIB's drawing contexts and device-dependent bitmaps through GetDC, ReleaseDC, Show,
 * Stretch, ExportToDDB and ImportFromDDB. Drawing through the context reaches the image's pixels
 * only when ReleaseDC runs. Several tests compare GdiObjectCount before and after to check that
 * contexts, bitmaps and palettes are returned. Filling and comparison helpers come from
 * file_test_helpers.h.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "file_test_helpers.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "numerics/memory_watch.h"
#include "platform/gdi.h"
#include "rtl/exceptions.h"

using namespace platform;

namespace {

// Builds a tagRGBQUAD from red, green and blue given in that order; the struct stores blue first.
tagRGBQUAD Colour(uint8_t Red, uint8_t Green, uint8_t Blue) { return tagRGBQUAD{Blue, Green, Red, 0}; }

}  // namespace

TEST(DeviceBitmaps, DrawingReachesThePixelsOnRelease) {
  const size_t Before = GdiObjectCount();
  {
    TDIB D;
    D.New(10, 6, pf24bit, 96, 96);
    FillPattern(D);
    D.ReleaseDC();  // none held: nothing
    const HDC DC = D.GetDC();
    // A second GetDC while a context is held returns the same context.
    EXPECT_EQ(D.GetDC(), DC);
    EXPECT_EQ(GetPixel(DC, 3, 2), RGB(D.GetPixelRGB(3, 2).rgbRed, D.GetPixelRGB(3, 2).rgbGreen, D.GetPixelRGB(3, 2).rgbBlue));
    SetPixel(DC, 3, 2, RGB(1, 2, 3));
    // Drawing does not reach the pixels until ReleaseDC.
    EXPECT_FALSE(D.GetPixelRGB(3, 2) == Colour(1, 2, 3));
    D.ReleaseDC();
    EXPECT_TRUE(D.GetPixelRGB(3, 2) == Colour(1, 2, 3));
    EXPECT_EQ(GdiObjectCount(), Before);
    D.GetDC();  // left held: the image ends the context when it goes
  }
  // Leaving the scope with a context still held brings the object count back to where it started.
  EXPECT_EQ(GdiObjectCount(), Before);
}

TEST(DeviceBitmaps, ReleaseAfterTheImageChangedSizeStaysInside) {
  for (const int32_t NewSize : {4, 200}) {
    TDIB D;
    D.New(50, 50, pf8bit, 96, 96);
    D.FillAll(7);
    const HDC DC = D.GetDC();
    SetPixel(DC, 0, 49, RGB(9, 9, 9));  // bottom-left, the first stored byte
    // The image is replaced by a smaller and by a larger one while the context is held. On
    // release, (1, bottom) reads 7, the old fill, although New zero-fills, so the context's pixels
    // are copied into the new image, bounded by its size.
    D.New(NewSize, NewSize, pf8bit, 96, 96);
    D.ReleaseDC();
    EXPECT_EQ(D.GetPixelValue(0, NewSize - 1), 9);
    EXPECT_EQ(D.GetPixelValue(1, NewSize - 1), 7);
  }
}

TEST(DeviceBitmaps, ShowAndStretchIntoAnotherImage) {
  TDIB Source, Target;
  Source.New(4, 2, pf8bit, 96, 96);
  FillPattern(Source);
  Target.New(10, 6, pf8bit, 96, 96);
  Target.FillAll(255);
  // Show draws Source unscaled with its top-left at (3, 1).
  Source.Show(Target.GetDC(), 3, 1);
  Target.ReleaseDC();
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Target.GetPixelValue(x + 3, y + 1), Source.GetPixelValue(x, y));
  EXPECT_EQ(Target.GetPixelValue(2, 1), 255);

  Target.FillAll(255);
  const HDC DC = Target.GetDC();
  // The stretch mode and brush origin set here must be unchanged after Stretch.
  SetStretchBltMode(DC, WHITEONBLACK);
  SetBrushOrgEx(DC, 5, 6, nullptr);
  // Doubling 4 x 2 to 8 x 4: target pixel (x, y) matches source (x / 2, y / 2).
  Source.Stretch(DC, 0, 0, 8, 4, smHalfTones);
  EXPECT_EQ(GetStretchBltMode(DC), WHITEONBLACK);
  POINT Origin;
  GetBrushOrgEx(DC, &Origin);
  EXPECT_EQ(Origin.x, 5);
  EXPECT_EQ(Origin.y, 6);
  Target.ReleaseDC();
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Target.GetPixelValue(x, y), Source.GetPixelValue(x / 2, y / 2));
}

TEST(DeviceBitmaps, ShrinkingKeepsBlackOrWhiteAsAsked) {
  TDIB Source;
  Source.New(4, 4, pf8bit, 96, 96);
  Source.FillAll(200);
  Source.SetPixelValue(1, 1, 0);  // one dark dot inside the second 2 x 2 block of the first row
  // A white dot in the bottom-right 2 x 2 block.
  Source.SetPixelValue(2, 2, 255);
  struct Case {
    TStretchMode Mode;
    int32_t TopLeft, BottomRight;
  };
  // Per mode, the expected top-left and bottom-right pixels. Black-preserving keeps the 0 dot and
  // white-preserving keeps 255. Halftone averages each block: (0 + 3 * 200) / 4 = 150 and (255 +
  // 600) / 4 = 213 after dropping the fraction.
  for (const Case& C : {Case{smPreserveBlack, 0, 200}, Case{smPreserveWhite, 200, 255}, Case{smHalfTones, 150, 213},
                        Case{smDeleteLines, 200, 255}}) {
    TDIB Target;
    Target.New(2, 2, pf8bit, 96, 96);
    Source.Stretch(Target.GetDC(), 0, 0, 2, 2, C.Mode);
    Target.ReleaseDC();
    EXPECT_EQ(Target.GetPixelValue(0, 0), C.TopLeft) << C.Mode;
    EXPECT_EQ(Target.GetPixelValue(1, 1), C.BottomRight) << C.Mode;
  }
}

TEST(DeviceBitmaps, ExportAndImportThroughTheScreen) {
  const size_t Before = GdiObjectCount();
  TDIB D;
  D.New(7, 5, pf24bit, 300, 300);
  FillPattern(D);
  HBITMAP Bitmap = 0;
  // Palette starts non-zero, so the test shows that export writes 0 for a 24-bit image.
  HPALETTE Palette = 1;
  D.ExportToDDB(Bitmap, Palette);
  ASSERT_NE(Bitmap, 0u);
  EXPECT_EQ(Palette, 0u);
  BITMAP Description{};
  ASSERT_NE(GetObject(Bitmap, sizeof(Description), &Description), 0);
  // The device bitmap has 32 bits per pixel, so import yields pf32bit, and the resolution comes
  // back as 96 rather than the exported 300.
  EXPECT_EQ(Description.bmBitsPixel, 32);
  TDIB E;
  E.ImportFromDDB(Bitmap, 0);
  EXPECT_EQ(E.PixelFormat(), pf32bit);
  EXPECT_EQ(E.XResolution(), 96);
  EXPECT_EQ(E.YResolution(), 96);
  ExpectSameColours(D, E);
  EXPECT_TRUE(DeleteObject(Bitmap));

  D.New(3, 3, pf8bit, 96, 96);  // grey: a 256-entry grey palette
  D.ExportToDDB(Bitmap, Palette);
  ASSERT_NE(Palette, 0u);
  std::vector<PALETTEENTRY> Entries(256);
  EXPECT_EQ(GetPaletteEntries(Palette, 0, 256, Entries.data()), 256u);
  // Entry 200 of the exported grey palette is grey 200.
  EXPECT_EQ(Entries[200].peRed, 200);
  EXPECT_EQ(Entries[200].peBlue, 200);
  DeleteObject(Bitmap);
  DeleteObject(Palette);
  EXPECT_EQ(GdiObjectCount(), Before);
}

TEST(DeviceBitmaps, ImportKeepsIndexedBitmapsAndTheirPalette) {
  const uint8_t Rows[] = {0xA0, 0, 0x50, 0};  // 4 x 2, top row first, rows of 2 bytes
  const HBITMAP Mono = CreateBitmap(4, 2, 1, 1, Rows);
  TDIB D;
  D.ImportFromDDB(Mono, 0);
  ASSERT_EQ(D.PixelFormat(), pf1bit);
  // The device bitmap's top row becomes image row 0: 0xA0 sets pixels 0 and 2 of that row, and
  // 0x50 sets pixels 1 and 3 of the next.
  EXPECT_EQ(D.GetPixelValue(0, 0), 1);
  EXPECT_EQ(D.GetPixelValue(1, 0), 0);
  EXPECT_EQ(D.GetPixelValue(1, 1), 1);
  // The imported palette maps value 1 to white.
  EXPECT_TRUE(D.GetPaletteEntry(1) == Colour(255, 255, 255));
  DeleteObject(Mono);

  const uint8_t Indices[] = {5, 6, 7, 8};
  const HBITMAP Indexed = CreateBitmap(2, 2, 1, 8, Indices);
  // A LOGPALETTE holds a 4-byte version and count followed by the entries. Entry i has red i and
  // blue 255 - i, so index 8 reads red 8, blue 247.
  std::vector<uint8_t> Buffer(4 + 4 * 256);
  auto* Log = reinterpret_cast<LOGPALETTE*>(Buffer.data());
  Log->palVersion = 0x300;
  Log->palNumEntries = 256;
  auto* Entries = reinterpret_cast<PALETTEENTRY*>(Buffer.data() + 4);
  for (int i = 0; i < 256; ++i) Entries[i] = PALETTEENTRY{uint8_t(i), 0, uint8_t(255 - i), 0};
  const HPALETTE Palette = CreatePalette(Log);
  D.ImportFromDDB(Indexed, Palette);
  ASSERT_EQ(D.PixelFormat(), pf8bit);
  EXPECT_EQ(D.GetPixelValue(1, 1), 8);
  EXPECT_TRUE(D.GetPixelRGB(1, 1) == Colour(8, 0, 247));
  DeleteObject(Indexed);
  DeleteObject(Palette);
}

TEST(DeviceBitmaps, ImportWithoutAUsableBitmapKeepsTheImage) {
  const size_t Before = GdiObjectCount();
  TDIB D, Expected;
  for (TDIB* Image : {&D, &Expected}) {
    Image->New(3, 2, pf8bit, 300, 300);
    FillPattern(*Image);
  }
  // A zero bitmap is ignored and the pixels stay as they were.
  D.ImportFromDDB(0, 0);
  ExpectSamePixels(D, Expected);
  try {
    // A value that is not a bitmap is refused with the bit-depth message, leaving the pixels and
    // resolution alone.
    D.ImportFromDDB(0xDEAD0, 0);
    FAIL();
  } catch (const EHalvenmoricException& E) {
    EXPECT_EQ(E.Message(), msgBitDepthNotAllowed);
  }
  ExpectSamePixels(D, Expected);
  EXPECT_EQ(D.XResolution(), 300);
  EXPECT_EQ(GdiObjectCount(), Before);  // the screen context went back
}

TEST(DeviceBitmaps, StretchOverAHugeAreaWalksOnlyTheTarget) {
  // INT_MAX x INT_MAX new pixels, of which the 64 x 64 target holds a corner: every mode ends
  // at once and fills the corner from the source's top-left pixel.
  const int Exit = memory_watch::ExitOfChild(0, [] {
    TDIB Source, Target;
    Source.New(3, 3, pf8bit, 96, 96);
    FillPattern(Source);
    Target.New(64, 64, pf8bit, 96, 96);
    bool Right = true;
    for (const TStretchMode Mode : {smHalfTones, smDeleteLines, smPreserveBlack, smPreserveWhite}) {
      Target.FillAll(1);
      Source.Stretch(Target.GetDC(), 0, 0, INT_MAX, INT_MAX, Mode);
      Target.ReleaseDC();
      Right = Right && Target.GetPixelValue(0, 0) == Source.GetPixelValue(0, 0) &&
              Target.GetPixelValue(63, 63) == Source.GetPixelValue(0, 0);
    }
    return Right;
  }, 60);
  EXPECT_EQ(Exit, 0) << "4: a wrong result, 142: still running after 60 s";
}

TEST(DeviceBitmaps, ReleaseIntoAReleasedImageCopiesNothing) {
  TDIB D;
  D.New(6, 4, pf24bit, 96, 96);
  SetPixel(D.GetDC(), 1, 1, RGB(9, 9, 9));
  // Deallocating while a context is held: the later release must copy nothing into an image that
  // has no block.
  D.Deallocate();
  D.ReleaseDC();
  EXPECT_TRUE(D.Empty());
  D.New(6, 4, pf24bit, 96, 96);  // a later image starts without the old context
  EXPECT_NE(D.GetDC(), 0u);
  D.ReleaseDC();
  // The new image's pixel is still the 0 that New writes, not the colour drawn into the old
  // context.
  EXPECT_EQ(D.GetPixelValue(1, 1), 0);
}
