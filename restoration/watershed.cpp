// Watershed segmentation by flooding, level by level from the lowest height.
#include "restoration/watershed.h"

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/lists.h"

int CompareWatershedPixels(const TWatershedPixel& A, const TWatershedPixel& B) {
  return A.height < B.height ? -1 : A.height > B.height ? 1 : 0;
}

TWatershedStructure::TWatershedStructure(const TDIB& ip, const TRect& R) {
  ip.RequireImage();
  // The rectangle is inclusive at both ends and must lie inside the image; an empty one (Right <
  // Left) is refused.
  if (R.Left < 0 || R.Top < 0 || R.Right < R.Left || R.Bottom < R.Top || R.Right >= int64_t(ip.Width()) ||
      R.Bottom >= int64_t(ip.Height()))
    throw EHalvenmoricException(msgInvalidRect);
  FWidth = R.Right - R.Left + 1;
  FHeight = R.Bottom - R.Top + 1;
  // Node indices and basin numbers are 32-bit.
  const size_t N = size_t(chk::narrow<int32_t>(int64_t(FWidth) * FHeight));
  FNodes.resize(N);
  // The sort sees (index, height) pairs side by side; comparing heights alone it moves them
  // exactly as it would move the nodes themselves.
  struct TKey {
    int32_t Node;
    TWatershedPixel Pixel;
  };
  std::vector<TKey> Keys(N);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x) {
      const size_t k = size_t(y) * size_t(FWidth) + size_t(x);
      // Only the low byte of the raw pixel value is kept, so heights run 0..255 whatever the pixel
      // format.
      FNodes[k].height = uint8_t(ip.GetPixelValue(R.Left + x, R.Top + y));
      Keys[k] = TKey{int32_t(k), FNodes[k]};
    }
  rtl::QuickSort(Keys, [](const TKey& A, const TKey& B) { return CompareWatershedPixels(A.Pixel, B.Pixel); });
  watershedStructure.resize(N);
  // Items(i) now yields the rectangle index of the node at rank i, heights ascending.
  for (size_t k = 0; k < N; ++k) watershedStructure[k] = Keys[k].Node;
}

int TWatershedStructure::neighbours(int32_t Node, int32_t (&Out)[8]) const {
  const int32_t x = X(Node), y = Y(Node);
  static constexpr int Dx[8] = {1, 1, 1, -1, -1, -1, 0, 0};
  static constexpr int Dy[8] = {0, -1, 1, 0, -1, 1, -1, 1};
  int Count = 0;
  for (int k = 0; k < 8; ++k) {
    const int32_t nx = x + Dx[k], ny = y + Dy[k];
    if (nx >= 0 && nx < FWidth && ny >= 0 && ny < FHeight) Out[Count++] = ny * FWidth + nx;
  }
  return Count;
}

bool TWatershedStructure::allNeighboursAreWSHED(int32_t Node) const {
  int32_t N[8];
  const int Count = neighbours(Node, N);
  for (int k = 0; k < Count; ++k)
    if (FNodes[size_t(N[k])].label_ != wsWatershed) return false;
  return true;
}

int32_t TWatershedFIFO::fifo_remove() {
  // As the head of an empty list would.
  if (fifo_empty()) rtl::RaiseListIndexError(0);
  const int32_t Node = LinkedList[FHead++];
  if (FHead == LinkedList.size()) {  // drained: start the buffer over
    LinkedList.clear();
    FHead = 0;
  }
  return Node;
}

void RestorationOps::Watershed() {
  TDIB& D = self();
  D.RequireImage();
  TWatershedStructure S(D, D.ImageRect());
  TWatershedFIFO Queue;
  const int32_t Count = S.Count();
  int32_t CurLab = 0;
  // i1 and i2 are the rank where level h starts, for the masking scan and for the new-minima scan;
  // once masking is done, i1 is one level ahead.
  int32_t i1 = 0, i2 = 0;
  int32_t N[8];
  for (int h = 0; h < 256; ++h) {
    // Masking: the nodes of this level, those next to a basin or watershed queued first.
    int32_t i = i1;
    for (; i < Count; ++i) {
      TWatershedPixel& p = S.Node(S.Items(i));
      if (p.height != h) break;
      p.label_ = wsMask;
      const int n = S.neighbours(S.Items(i), N);
      for (int k = 0; k < n; ++k)
        if (S.Node(N[k]).label_ >= 0) {
          p.dist = 1;
          Queue.fifo_add(S.Items(i));
          break;
        }
    }
    // When the scan reaches the end, i1 stays put; later levels then stop at once, because the
    // node there has a lower height.
    if (i < Count) i1 = i;

    // Flooding the basins reached, one distance step per fictitious node.
    int32_t CurDist = 1;
    Queue.fifo_add_FICTITIOUS();
    for (;;) {
      int32_t pi = Queue.fifo_remove();
      if (pi == wsFictitious) {
        // A separator with nothing behind it ends the level; with nothing masked, the first
        // removal takes the lone separator and stops.
        if (Queue.fifo_empty()) break;
        Queue.fifo_add_FICTITIOUS();
        ++CurDist;
        pi = Queue.fifo_remove();
      }
      TWatershedPixel& p = S.Node(pi);
      const int n = S.neighbours(pi, N);
      for (int k = 0; k < n; ++k) {
        TWatershedPixel& q = S.Node(N[k]);
        // Example, heights 0 5 0 in one row: level 0 makes basins 1 and 2; at level 5 the middle
        // node is queued, takes label 2 from its right neighbour first, then meets label 1 on the
        // left and becomes a watershed.
        if (q.dist <= CurDist && q.label_ >= 0) {
          if (q.label_ > 0) {
            if (p.label_ == wsMask)
              p.label_ = q.label_;
            else if (p.label_ != q.label_)
              p.label_ = wsWatershed;
          } else if (p.label_ == wsMask) {
            p.label_ = wsWatershed;
          }
        } else if (q.label_ == wsMask && q.dist == 0) {
          // A masked node not yet queued lies one step further from the basins than p.
          q.dist = CurDist + 1;
          Queue.fifo_add(N[k]);
        }
      }
    }

    // New minima: what the flooding did not reach starts basins of its own.
    i = i2;
    for (; i < Count; ++i) {
      const int32_t pi = S.Items(i);
      TWatershedPixel& p = S.Node(pi);
      if (p.height != h) break;
      // Distance returns to 0, so later levels treat this node as settled when they test dist <=
      // CurDist.
      p.dist = 0;
      if (p.label_ != wsMask) continue;
      p.label_ = ++CurLab;
      Queue.fifo_add(pi);
      // The queue is empty here, since flooding stopped only on an empty queue; the search spreads
      // over 8-connected wsMask nodes, all of them at level h.
      while (!Queue.fifo_empty()) {
        const int32_t qi = Queue.fifo_remove();
        const int n = S.neighbours(qi, N);
        for (int k = 0; k < n; ++k)
          if (S.Node(N[k]).label_ == wsMask) {
            S.Node(N[k]).label_ = CurLab;
            Queue.fifo_add(N[k]);
          }
      }
    }
    if (i < Count) i2 = i;
  }

  D.SetPixelFormat(pf24bit);
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t pi = S.Items(i);
    // Only watershed nodes touching a non-watershed neighbour are set to 255; the others are left
    // as they are.
    if (S.Node(pi).label_ == wsWatershed && !S.allNeighboursAreWSHED(pi)) D.SetPixelValue(S.X(pi), S.Y(pi), 255);
  }
}
