/*
 * Checks RemoveJPEGArtifacts and FixOutOfFocus on small hand-built images with hand-worked
 * expected levels. RemoveJPEGArtifacts blends the step at the column 8 seam. FixOutOfFocus moves
 * the centre away from its most different neighbour. The tests also cover the sizes and formats
 * each method refuses or lets pass.
 */
#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "rtl/exceptions.h"

TEST(RemoveJPEGArtifacts, EightBitSeamBlendsWithTheLocalMean) {
  TDIB D;
  D.New(16, 8, pf8bit, 96, 96);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) D.ScanLine(y)[x] = 200;
  D.RemoveJPEGArtifacts();
  EXPECT_EQ(D.ScanLine(4)[8], 160);
  EXPECT_EQ(D.ScanLine(4)[9], 180);
  EXPECT_EQ(D.ScanLine(4)[7], 0);
  EXPECT_EQ(D.ScanLine(4)[10], 200);
}

TEST(RemoveJPEGArtifacts, ColourSeamBecomesALightnessRamp) {
  TDIB D;
  D.New(16, 8, pf24bit, 96, 96);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) D.SetPixelValue(x, y, x < 8 ? 0x3C3C3C : 0x969696);
  D.RemoveJPEGArtifacts();
  EXPECT_EQ(D.GetPixelValue(7, 3), 0x5A5A5A);  // 90
  EXPECT_EQ(D.GetPixelValue(8, 3), 0x787878);  // 120
  EXPECT_EQ(D.GetPixelValue(6, 3), 0x3C3C3C);
}

TEST(RemoveJPEGArtifacts, SmallImagesFailBeforeAnyChange) {
  TDIB D;
  D.New(7, 20, pf8bit, 96, 96);
  EXPECT_THROW(D.RemoveJPEGArtifacts(), rtl::EIntOverflow);
  TDIB W;
  W.New(16, 7, pf8bit, 96, 96);
  // The seam column is set first, so reading it back after the throw shows that nothing was
  // written before the size check failed.
  for (int y = 0; y < 7; ++y) W.ScanLine(y)[8] = 200;
  EXPECT_THROW(W.RemoveJPEGArtifacts(), rtl::EIntOverflow);
  EXPECT_EQ(W.ScanLine(3)[8], 200);  // untouched
  TDIB One;
  One.New(16, 16, pf1bit, 96, 96);
  EXPECT_NO_THROW(One.RemoveJPEGArtifacts());
}

TEST(FixOutOfFocus, PushesAwayFromTheMostDifferentNeighbour) {
  TDIB D;
  D.New(3, 3, pf8bit, 96, 96);
  // The centre is 100 and the farthest neighbour is the 130 below it (30 away), so the centre
  // moves 30 the other way, to 70; in the second image the 90 corner moves it up to 110.
  const uint8_t V[9] = {90, 100, 110, 95, 100, 120, 105, 130, 100};
  for (int i = 0; i < 9; ++i) D.ScanLine(i / 3)[i % 3] = V[i];
  D.FixOutOfFocus(3, 3);
  EXPECT_EQ(D.ScanLine(1)[1], 70);
  TDIB E;
  E.New(3, 3, pf8bit, 96, 96);
  E.FillAll(100);
  E.ScanLine(0)[0] = 90;
  E.FixOutOfFocus(3, 3);
  EXPECT_EQ(E.ScanLine(1)[1], 110);
  TDIB Same;
  Same.New(4, 4, pf8bit, 96, 96);
  Same.ScanLine(1)[2] = 50;
  Same.FixOutOfFocus(1, 1);
  EXPECT_EQ(Same.ScanLine(1)[2], 50);
  TDIB C;
  C.New(3, 3, pf24bit, 96, 96);
  EXPECT_THROW(C.FixOutOfFocus(3, 3), EHalvenmoricException);
}
