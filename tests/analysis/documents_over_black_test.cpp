#include <gtest/gtest.h>

#include <vector>

#include "analysis/border_pages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"

using borders::Framed;

namespace {

// At 50 dpi the cleaning is one 3 x 3 majority pass. Two documents over black, 60 x 80:
// rows 5 .. 30 and 45 .. 74, columns 5 .. 54.
std::unique_ptr<TDIB> TwoDocuments(TPixelFormat F) {
  auto D = Framed(60, 80, F, TRect{5, 5, 54, 30}, 50);
  lines::Fill(*D, 5, 45, 54, 74, D->GetWhiteValue());
  return D;
}

std::vector<TRect> Rects(const TBlobList& L) {
  std::vector<TRect> Out;
  for (int32_t i = 0; i < L.Count(); ++i) Out.push_back(L.GetItem(i)->Rect);
  return Out;
}

}  // namespace

// Mended: the lower document starts at the band's end (row 45), not a row below it.
TEST(DocumentsOverBlack, ProjectionsCutAlongBlackBands) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = TwoDocuments(F);
    TBlobList L;
    L.Add(0, 0, 1, 1);  // the list is appended to
    D->FindMultipleImagesOverBlackBackgroundUsingProjections(L, 5, 10, 10);
    EXPECT_EQ(Rects(L), (std::vector<TRect>{{0, 0, 1, 1}, {5, 5, 54, 30}, {5, 45, 54, 74}}));
    EXPECT_EQ(D->PixelFormat(), F);
  }
}

TEST(DocumentsOverBlack, BandsThinnerThanMinDistanceAndSmallPieces) {
  auto D = TwoDocuments(pf1bit);
  TBlobList L;
  // A 14-row band is no cut at MinDistance 20: one leaf, whose black border leaves the rows of
  // both documents with the band between.
  D->FindMultipleImagesOverBlackBackgroundUsingProjections(L, 20, 10, 10);
  EXPECT_EQ(Rects(L), (std::vector<TRect>{{5, 5, 54, 74}}));
  TBlobList Small;
  D->FindMultipleImagesOverBlackBackgroundUsingProjections(Small, 5, 50, 10);
  EXPECT_TRUE(Rects(Small).empty());
}

TEST(DocumentsOverBlack, BlobsGiveOneRectanglePerLightRegion) {
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(F);
    auto D = TwoDocuments(F);
    TBlobList L;
    D->FindMultipleImagesOverBlackBackgroundUsingBlobs(L, 10, 10);
    EXPECT_EQ(Rects(L), (std::vector<TRect>{{5, 5, 54, 30}, {5, 45, 54, 74}}));
  }
}

// A white speck in the band would break its rows into runs of 7 and 6; the cleaning removes it.
TEST(DocumentsOverBlack, SpecksInTheBandAreCleanedAway) {
  auto D = TwoDocuments(pf1bit);
  lines::Fill(*D, 30, 38, 30, 38, D->GetWhiteValue());
  TBlobList L;
  D->FindMultipleImagesOverBlackBackgroundUsingProjections(L, 8, 10, 10);
  EXPECT_EQ(Rects(L), (std::vector<TRect>{{5, 5, 54, 30}, {5, 45, 54, 74}}));
}
