#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis_test_support.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"

namespace {

// A 1-bit image of zero bits with a 6 by 6 block of one bits at (7, 12) inside each box, so
// a 20 or 21 by 30 box counts 24 ones in its top and left halves and 12 in the others.
void Boxes(TDIB& D, TBlobList& L, const std::vector<TRect>& Rects) {
  D.New(200, 40, pf1bit, 300, 300);
  D.FillAll(0);
  for (const TRect& R : Rects) {
    L.AddRectWithTag(R, 0);
    for (int32_t Y = R.Top + 12; Y < R.Top + 18; ++Y)
      for (int32_t X = R.Left + 7; X < R.Left + 13; ++X) D.SetPixelValue(X, Y, 1);
  }
}

}  // namespace

TEST(BlobClustering, BandsAroundTheFoundingBlob) {
  TDIB D;
  TBlobList L;
  // 20 and 21 wide share a cluster at 0.1 (18 < w < 22); 22 does not.
  Boxes(D, L, {{0, 0, 19, 29}, {30, 0, 50, 29}, {60, 0, 81, 29}, {90, 0, 109, 29}});
  int32_t N = -1;
  auto C = D.ClusterizeBlob(L, 0.1f, N);
  ASSERT_EQ(N, 2);
  EXPECT_EQ(C[0].W, 20);
  EXPECT_EQ(C[0].H, 30);
  EXPECT_EQ(C[0].PT, 24);
  EXPECT_EQ(C[0].PB, 12);
  EXPECT_EQ(C[0].PL, 24);
  EXPECT_EQ(C[0].PR, 12);
  EXPECT_EQ(C[0].Count, 3);
  EXPECT_EQ(C[1].W, 22);
  EXPECT_EQ(C[1].PL, 30);  // columns 7 .. 11 of 0 .. 11
  EXPECT_EQ(C[1].Count, 1);

  // DeltaPerc 0 leaves every band empty.
  C = D.ClusterizeBlob(L, 0, N);
  EXPECT_EQ(N, 4);
  for (int32_t I = 0; I < N; ++I) EXPECT_EQ(C[size_t(I)].Count, 1);
}

TEST(BlobClustering, EmptyListsAndFormats) {
  TDIB Grey;
  Grey.New(10, 10, pf8bit, 300, 300);
  TBlobList L;
  int32_t N = -1;
  Grey.ClusterizeBlob(L, 0.1f, N);
  EXPECT_EQ(N, 0);
  L.AddRectWithTag(TRect{0, 0, 3, 3}, 0);
  ExpectHalvenmoric([&] { Grey.ClusterizeBlob(L, 0.1f, N); }, msgRequires1Bit);
}
