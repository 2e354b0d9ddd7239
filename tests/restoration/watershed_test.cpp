#include "restoration/watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <numeric>
#include <vector>

#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration_fixtures.h"
#include "rtl/lists.h"

namespace {

constexpr int32_t Red = 255;

int32_t GrayRaw(int g) { return g * 0x010101; }

// The painted watershed pixels as '#'.
std::vector<std::string> Lines(const TDIB& D) {
  std::vector<std::string> L;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    std::string Row;
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) Row += D.GetPixelValue(x, y) == Red ? '#' : '.';
    L.push_back(Row);
  }
  return L;
}

TEST(Watershed, UniformImageIsOneBasinWithoutLines) {
  auto D = Gray8({{40, 40, 40, 40}, {40, 40, 40, 40}, {40, 40, 40, 40}});
  D->Watershed();
  EXPECT_EQ(D->PixelFormat(), pf24bit);
  for (int32_t v : RawPixels(*D)) EXPECT_EQ(v, GrayRaw(40));
}

TEST(Watershed, TwoWellsMeetOnTheRidge) {
  // Wells in columns 0 and 6; the floods meet in column 3, which is painted red.
  auto D = Gray8({{0, 1, 2, 9, 2, 1, 0}, {0, 1, 2, 9, 2, 1, 0}, {0, 1, 2, 9, 2, 1, 0}});
  D->Watershed();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const int Height[] = {0, 1, 2, 9, 2, 1, 0};
      EXPECT_EQ(D->GetPixelValue(x, y), x == 3 ? Red : GrayRaw(Height[x])) << x << "," << y;
    }
}

TEST(Watershed, EvenRidgeFollowsTheOrderOfTheSort) {
  // Both ridge columns are reached at distance 1. The sort puts column 3 first among the
  // height-9 nodes (nodes 3, 9, 2, 8): it joins the right basin, and column 2 then touches
  // both basins.
  auto D = Gray8({{0, 2, 9, 9, 2, 0}, {0, 2, 9, 9, 2, 0}});
  D->Watershed();
  EXPECT_EQ(Lines(*D), (std::vector<std::string>{"..#...", "..#..."}));
}

TEST(Watershed, ThreeWellsGiveBranchingLines) {
  // Wells at the top-left, top-right and bottom; the lines meet above the bottom well.
  auto D = Gray8({{0, 3, 6, 3, 0},
                  {3, 4, 6, 4, 3},
                  {6, 6, 7, 6, 6},
                  {5, 4, 3, 4, 5},
                  {4, 2, 0, 2, 4}});
  D->Watershed();
  EXPECT_EQ(Lines(*D), (std::vector<std::string>{"..#..", "..#..", "#####", ".....", "....."}));
}

TEST(Watershed, HeightsOfColourImagesAreTheirRed) {
  // Only red forms the relief; green and blue vary freely and stay as they were.
  const int Reds[] = {0, 1, 9, 1, 0};
  auto D = std::make_unique<TDIB>();
  D->New(5, 2, pf24bit, 200, 200);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x) D->SetPixelValue(x, y, Reds[x] + ((x * 37 + y * 91) % 200) * 256 + (200 - x * 9) * 65536);
  const auto Before = RawPixels(*D);
  D->Watershed();
  const auto After = RawPixels(*D);
  for (size_t k = 0; k < After.size(); ++k) EXPECT_EQ(After[k], k % 5 == 2 ? Red : Before[k]) << k;
}

TEST(Watershed, NodeSetIsSortedByHeightAndKnowsItsNeighbours) {
  const auto D = Gray8({{5, 1, 5}, {3, 0, 3}, {5, 1, 5}, {2, 2, 2}});
  TWatershedStructure S(*D, Rect(0, 0, 2, 2));
  ASSERT_EQ(S.Count(), 9);
  std::vector<int32_t> Order;
  for (int32_t i = 0; i < S.Count(); ++i) Order.push_back(S.Items(i));
  for (int32_t i = 1; i < S.Count(); ++i) EXPECT_LE(S.Node(Order[i - 1]).height, S.Node(Order[i]).height);
  std::vector<int32_t> Sorted = Order;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Sorted, std::vector<int32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Order.front(), 4);  // the 0 at the centre

  int32_t N[8];
  ASSERT_EQ(S.neighbours(4, N), 8);
  EXPECT_EQ(std::vector<int32_t>(N, N + 8), (std::vector<int32_t>{5, 2, 8, 3, 0, 6, 1, 7}));
  ASSERT_EQ(S.neighbours(0, N), 3);
  EXPECT_EQ(std::vector<int32_t>(N, N + 3), (std::vector<int32_t>{1, 4, 3}));
  EXPECT_EQ(S.X(5), 2);
  EXPECT_EQ(S.Y(5), 1);

  // A watershed node among watershed nodes only is not a line pixel.
  for (int32_t k = 0; k < 9; ++k) S.Node(k).label_ = wsWatershed;
  EXPECT_TRUE(S.allNeighboursAreWSHED(4));
  S.Node(8).label_ = 1;
  EXPECT_FALSE(S.allNeighboursAreWSHED(4));
  EXPECT_TRUE(S.allNeighboursAreWSHED(0));
  TWatershedStructure One(*D, Rect(1, 1, 1, 1));
  EXPECT_TRUE(One.allNeighboursAreWSHED(0));

  ExpectHalvenmoric([&] { TWatershedStructure(*D, Rect(0, 0, 3, 2)); }, msgInvalidRect);
}

TEST(Watershed, QueueIsFirstInFirstOut) {
  TWatershedFIFO Q;
  EXPECT_TRUE(Q.fifo_empty());
  Q.fifo_add(4);
  Q.fifo_add_FICTITIOUS();
  Q.fifo_add(7);
  EXPECT_EQ(Q.fifo_remove(), 4);
  EXPECT_EQ(Q.fifo_remove(), wsFictitious);
  EXPECT_FALSE(Q.fifo_empty());
  EXPECT_EQ(Q.fifo_remove(), 7);
  EXPECT_TRUE(Q.fifo_empty());
  Q.fifo_add(1);
  EXPECT_EQ(Q.fifo_remove(), 1);
}

// Taking from an empty queue, new or drained, raises as an empty list does and leaves it empty:
// it used to read before the start or past the end, and a drained queue never held empty again.
TEST(Watershed, TakingFromAnEmptyQueueRaisesAndKeepsItEmpty) {
  TWatershedFIFO Q;
  for (int Round = 0; Round < 2; ++Round) {
    EXPECT_EQ(MessageOf([&] { Q.fifo_remove(); }), "List index out of bounds (0)");
    EXPECT_THROW(Q.fifo_remove(), rtl::EListError);
    EXPECT_TRUE(Q.fifo_empty());
    Q.fifo_add(5);
    Q.fifo_add(6);
    EXPECT_EQ(Q.fifo_remove(), 5);
    EXPECT_EQ(Q.fifo_remove(), 6);
    EXPECT_TRUE(Q.fifo_empty());
  }
}

// The transform as first described: one heap node per pixel with its own neighbour list, a
// sorted list of node pointers and a queue of pointers with fictitious separator nodes. The
// arrays of the library must give the same painting.
struct TPlainNode {
  int32_t x, y;
  uint8_t height;
  int32_t label_ = wsInit;
  int32_t dist = 0;
  std::vector<TPlainNode*> neighbours{};
};

std::vector<int32_t> PlainWatershedPainting(const TDIB& D) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<std::unique_ptr<TPlainNode>> Owned;
  std::vector<TPlainNode*> List;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Owned.push_back(std::make_unique<TPlainNode>(TPlainNode{x, y, uint8_t(D.GetPixelValue(x, y)), wsInit, 0, {}}));
      List.push_back(Owned.back().get());
    }
  const int Dx[8] = {1, 1, 1, -1, -1, -1, 0, 0}, Dy[8] = {0, -1, 1, 0, -1, 1, -1, 1};
  for (auto& N : Owned)
    for (int k = 0; k < 8; ++k) {
      const int32_t nx = N->x + Dx[k], ny = N->y + Dy[k];
      if (nx >= 0 && nx < W && ny >= 0 && ny < H) N->neighbours.push_back(Owned[size_t(ny * W + nx)].get());
    }
  rtl::QuickSort(List, [](const TPlainNode* A, const TPlainNode* B) {
    return A->height < B->height ? -1 : A->height > B->height ? 1 : 0;
  });
  TPlainNode Fictitious{-1, -1, 0, wsFictitious, 0, {}};
  std::deque<TPlainNode*> Queue;
  int32_t CurLab = 0;
  size_t i1 = 0, i2 = 0;
  for (int h = 0; h < 256; ++h) {
    size_t i = i1;
    for (; i < List.size() && List[i]->height == h; ++i) {
      TPlainNode* p = List[i];
      p->label_ = wsMask;
      for (TPlainNode* q : p->neighbours)
        if (q->label_ >= 0) {
          p->dist = 1;
          Queue.push_back(p);
          break;
        }
    }
    if (i < List.size()) i1 = i;
    int32_t CurDist = 1;
    Queue.push_back(&Fictitious);
    for (;;) {
      TPlainNode* p = Queue.front();
      Queue.pop_front();
      if (p == &Fictitious) {
        if (Queue.empty()) break;
        Queue.push_back(&Fictitious);
        ++CurDist;
        p = Queue.front();
        Queue.pop_front();
      }
      for (TPlainNode* q : p->neighbours) {
        if (q->dist <= CurDist && q->label_ >= 0) {
          if (q->label_ > 0) {
            if (p->label_ == wsMask) p->label_ = q->label_;
            else if (p->label_ != q->label_) p->label_ = wsWatershed;
          } else if (p->label_ == wsMask) {
            p->label_ = wsWatershed;
          }
        } else if (q->label_ == wsMask && q->dist == 0) {
          q->dist = CurDist + 1;
          Queue.push_back(q);
        }
      }
    }
    i = i2;
    for (; i < List.size() && List[i]->height == h; ++i) {
      TPlainNode* p = List[i];
      p->dist = 0;
      if (p->label_ != wsMask) continue;
      p->label_ = ++CurLab;
      Queue.push_back(p);
      while (!Queue.empty()) {
        TPlainNode* q = Queue.front();
        Queue.pop_front();
        for (TPlainNode* r : q->neighbours)
          if (r->label_ == wsMask) {
            r->label_ = CurLab;
            Queue.push_back(r);
          }
      }
    }
    if (i < List.size()) i2 = i;
  }
  std::vector<int32_t> Painted(size_t(W) * size_t(H), 0);
  for (auto& N : Owned)
    if (N->label_ == wsWatershed &&
        std::any_of(N->neighbours.begin(), N->neighbours.end(), [](TPlainNode* q) { return q->label_ != wsWatershed; }))
      Painted[size_t(N->y * W + N->x)] = 1;
  return Painted;
}

TEST(Watershed, SameAsOneNodeObjectPerPixel) {
  uint32_t Seed = 12345;
  int Painted = 0;
  for (int Round = 0; Round < 40; ++Round) {
    const int32_t W = 1 + Round % 13, H = 1 + (Round * 7) % 11;
    const int Levels = Round % 4 == 0 ? 3 : Round % 4 == 1 ? 16 : 256;  // many ties, or few
    auto D = std::make_unique<TDIB>();
    D->New(W, H, pf8bit, 200, 200);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        Seed = Seed * 1103515245u + 12345u;
        D->ScanLine(y)[x] = uint8_t((Seed >> 16) % uint32_t(Levels));
      }
    const auto Expected = PlainWatershedPainting(*D);
    Painted += int(std::count(Expected.begin(), Expected.end(), 1));
    const auto Before = RawPixels(*D);
    D->Watershed();
    const auto After = RawPixels(*D);
    for (size_t k = 0; k < After.size(); ++k)
      EXPECT_EQ(After[k], Expected[k] ? Red : Before[k] * 0x010101) << "round " << Round << " pixel " << k;
  }
  EXPECT_GT(Painted, 100);  // the images do have lines
}

TEST(Watershed, SixteenBitImagesAreConvertedToColourFirst) {
  // Every pixel format converts to 24-bit colour, 16-bit words too.
  auto D = std::make_unique<TDIB>();
  D->New(3, 2, pf16bit, 200, 200);
  D->SetPixelValue(1, 1, 0x1234);
  D->Watershed();
  EXPECT_EQ(D->PixelFormat(), pf24bit);
}

TEST(Watershed, RefusesAnEmptyImage) {
  ExpectHalvenmoric([] { TDIB().Watershed(); }, msgNoImage);
}

}  // namespace
