// Blobs grouped by size and by how their ink divides between the halves of their boxes.
#include <cstdint>
#include <memory>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// The blob's size and the 1 bits of its halves; the first half of an even size is a line longer.
TClusterInfo DescribeBlob(const TDIB& D, const TRect& R) {
  TClusterInfo Info{};
  Info.W = chk::add(chk::sub(R.Right, R.Left), 1);
  Info.H = chk::add(chk::sub(R.Bottom, R.Top), 1);
  const std::unique_ptr<TDIB> Sub = D.GetSubImage(R, false);
  for (int32_t Y = 0; Y < Info.H; ++Y)
    (Y <= Info.H / 2 ? Info.PT : Info.PB) += Sub->CountHOnePixel1Bit(Y);
  for (int32_t X = 0; X < Info.W; ++X)
    (X <= Info.W / 2 ? Info.PL : Info.PR) += Sub->CountVOnePixel1Bit(X);
  return Info;
}

// V lies strictly inside the band of DeltaPerc around C.
bool InBand(int32_t V, int32_t C, float DeltaPerc) {
  const int64_t Delta = rtl::Round((long double)DeltaPerc * C);
  return int64_t(C) - Delta < V && V < int64_t(C) + Delta;
}

bool SameShape(const TClusterInfo& Blob, const TClusterInfo& Cluster, float DeltaPerc) {
  return InBand(Blob.W, Cluster.W, DeltaPerc) && InBand(Blob.H, Cluster.H, DeltaPerc) &&
         InBand(Blob.PT, Cluster.PT, DeltaPerc) && InBand(Blob.PB, Cluster.PB, DeltaPerc) &&
         InBand(Blob.PL, Cluster.PL, DeltaPerc) && InBand(Blob.PR, Cluster.PR, DeltaPerc);
}

}  // namespace

PClusterArray SegmentationOps::ClusterizeBlob(const TBlobList& BlobList, float DeltaPerc,
                                             int32_t& ClusterCount) const {
  std::vector<TClusterInfo> Clusters;
  for (int32_t I = 0; I < BlobList.Count(); ++I) {
    const TClusterInfo Blob = DescribeBlob(self(), BlobList.GetItem(I)->Rect);
    bool Joined = false;
    for (TClusterInfo& C : Clusters)
      if (SameShape(Blob, C, DeltaPerc)) {
        ++C.Count;
        Joined = true;
        break;
      }
    if (!Joined) {
      Clusters.push_back(Blob);
      Clusters.back().Count = 1;
    }
  }
  PClusterArray Result = std::make_unique<TClusterArray>(Clusters.size());
  std::copy(Clusters.begin(), Clusters.end(), Result.get());
  ClusterCount = int32_t(Clusters.size());
  return Result;
}
