#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface (not every compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                              void (*Free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* P);
}
#endif

#include "analysis/border_pages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/watchdog.h"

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

#if defined(__SANITIZE_ADDRESS__)
// The most memory a call holds at once beyond what was live before it, counted through the
// allocator's hooks (which stay installed for the process, idle outside a measurement).
std::atomic<bool> Measuring{false};
std::atomic<int64_t> LiveBytes{0}, PeakBytes{0};

void OnMalloc(const volatile void*, size_t Size) {
  if (!Measuring) return;
  const int64_t Now = LiveBytes += int64_t(Size);
  int64_t Peak = PeakBytes;
  while (Now > Peak && !PeakBytes.compare_exchange_weak(Peak, Now)) {}
}

void OnFree(const volatile void* P) {
  if (Measuring) LiveBytes -= int64_t(__sanitizer_get_allocated_size(P));
}

template <class F>
int64_t PeakHeapGrowth(F&& Call) {
  static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  EXPECT_TRUE(Installed);
  LiveBytes = 0;
  PeakBytes = 0;
  Measuring = true;
  Call();
  Measuring = false;
  return PeakBytes;
}
#endif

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

// 150 documents of 4 rows, one above the other between bands of 4 black rows: every lower piece
// used to stay alive, with its parent, while the next one was cut, so memory grew with the square
// of the page. The pieces held at once are now parts of the page: a few copies of it at most.
TEST(DocumentsOverBlack, ManyBandsCostMemoryInProportionToThePage) {
#if defined(__SANITIZE_ADDRESS__)
  const int32_t W = 2000, H = 1200;
  auto D = lines::White(W, H, pf1bit, 0);
  for (int32_t y = 4; y < H; y += 8) lines::Fill(*D, 0, y, W - 1, y + 3);
  TBlobList L;
  const int64_t Peak = PeakHeapGrowth([&] { D->FindMultipleImagesOverBlackBackgroundUsingProjections(L, -1, -1, -1); });
  ASSERT_EQ(L.Count(), H / 8);
  for (int32_t i = 0; i < L.Count(); ++i) EXPECT_EQ(L.GetItem(i)->Rect, (TRect{0, 8 * i, W - 1, 8 * i + 3})) << i;
  const int64_t PageBytes = int64_t(W / 8) * H;
  EXPECT_LT(Peak, 8 * PageBytes);
#else
  GTEST_SKIP() << "the heap is measured through the address sanitizer's hooks";
#endif
}

// The cleaning runs resolution / 100 dilations and erosions and a majority window as wide: at
// 2000000 dpi, 20000 steps of a window of 20003, which ran far past the watch even on a 100 x 66
// page. Past the page's size they change nothing more, and now stop there, with the rectangles
// of before.
TEST(DocumentsOverBlack, ResolutionsHighForThePageFindWhatTheyFoundBefore) {
  auto Wide = Framed(100, 66, pf1bit, TRect{7, 7, 46, 59});
  lines::Fill(*Wide, 53, 10, 93, 40, Wide->GetWhiteValue());
  const std::vector<TRect> WholeWide{{0, 0, 99, 65}}, WholeTwo{{0, 0, 59, 79}};
  struct TCase {
    TDIB* D;
    int32_t Dpi;
    std::vector<TRect> ByProjections, ByBlobs;
  };
  // The two documents' page is 80 pixels high: at 8000 dpi it takes 80 steps and a window of
  // 83, at 10000 dpi 100 steps (80 change it) and a window of 103, at 20000 dpi a window of 203
  // (163 is as white).
  auto Two = TwoDocuments(pf1bit);
  const std::vector<TCase> Table{{Two.get(), 8000, WholeTwo, {{0, 0, 59, 17}, {0, 62, 59, 79}}},
                                 {Two.get(), 10000, WholeTwo, {{0, 0, 59, 25}, {0, 54, 59, 79}}},
                                 {Two.get(), 20000, WholeTwo, WholeTwo},
                                 {Wide.get(), 100000, WholeWide, WholeWide},
                                 {Wide.get(), 2000000, WholeWide, WholeWide}};
  for (const TCase& C : Table) {
    SCOPED_TRACE(C.Dpi);
    C.D->SetXResolution(C.Dpi);
    C.D->SetYResolution(C.Dpi);
    ExpectEnds([&] {
      TBlobList P, B;
      C.D->FindMultipleImagesOverBlackBackgroundUsingProjections(P, 5, 10, 10);
      C.D->FindMultipleImagesOverBlackBackgroundUsingBlobs(B, 10, 10);
      return Rects(P) == C.ByProjections && Rects(B) == C.ByBlobs;
    });
  }
}
