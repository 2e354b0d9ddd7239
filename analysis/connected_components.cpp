// Connected components: region growers over a visited mask, seeds taken column by column.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "analysis/region_growing.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"

using namespace regions;

namespace {

// Regions of one raw value of a 1-bit image, filtered by size. The seeds are the pixels of
// that value not yet taken, found 64 rows at a time.
void SegmentOneBit(const TDIB& D, bool Full, int32_t WMin, int32_t HMin, int32_t PMin,
                   TBlobList* ListaBlob, int32_t Color) {
  const uint32_t T = uint32_t(Color == -1 ? D.GetBlackValue() : Color);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const size_t MinPoints = size_t(std::max(PMin, 0));
  if (T > 1) return;  // no bit has that value
  const TColumnBits Value = BitsEqualTo(D, T);
  TVisited Mask(W, H);
  TRegion Points;
  auto Joins = [&](int32_t X, int32_t Y) { return Value.Taken(X, Y); };
  const size_t Words = Mask.WordsPerColumn();
  for (int32_t X = 0; X < W; ++X)
    for (size_t K = 0; K < Words; ++K) {
      const size_t I = size_t(X) * Words + K;
      for (uint64_t Seeds = Value.WordAt(I) & ~Mask.WordAt(I); Seeds != 0;
           Seeds = Value.WordAt(I) & ~Mask.WordAt(I)) {
        const TPoint Seed{X, int32_t(K * 64) + __builtin_ctzll(Seeds)};
        if (Full)
          GrowFull(Mask, Points, Seed, TPoint{0, 0}, TPoint{W - 1, H - 1}, Joins);
        else
          GrowStrong(Mask, Points, Seed, W, H, Joins);
        if (Points.size() < MinPoints) continue;
        auto Item = MakeItem(Points, 0);
        const TRect& R = Item->Rect;
        if (int64_t(R.Right) - R.Left + 1 < WMin || int64_t(R.Bottom) - R.Top + 1 < HMin) continue;
        ListaBlob->AddBlob(Item.get(), false);
        Item.release();
      }
    }
}

}  // namespace

void SegmentationOps::SegmentBlob(TConnectionType ConnectionType, int32_t WMin, int32_t HMin,
                                  int32_t PMin, TBlobList* ListaBlob, int32_t Color) const {
  if (ConnectionType == ctFull)
    SegmentBlobFull(WMin, HMin, PMin, ListaBlob, Color);
  else if (ConnectionType == ctStrong)
    SegmentBlobStrong(WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentBlobFull(int32_t WMin, int32_t HMin, int32_t PMin,
                                      TBlobList* ListaBlob, int32_t Color) const {
  self().RequireFormat(pf1bit);
  if (ListaBlob == nullptr) throw EHalvenmoricException(msgUnassignedBlobList);
  SegmentOneBit(self(), true, WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentBlobStrong(int32_t WMin, int32_t HMin, int32_t PMin,
                                        TBlobList* ListaBlob, int32_t Color) const {
  self().RequireFormat(pf1bit);
  // Without a list the regions would be grown for nothing.
  if (ListaBlob == nullptr) return;
  SegmentOneBit(self(), false, WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentColorBlobs(TBlobList* ListaBlob, const TRect& Area) const {
  const TDIB& D = self();
  if (ListaBlob == nullptr || D.Empty()) return;
  // The area is clipped to the image, so a careless caller cannot send the walk outside it.
  const TPoint Lo{std::max(Area.Left, 0), std::max(Area.Top, 0)};
  const TPoint Hi{std::min(Area.Right, int32_t(D.Width()) - 1),
                  std::min(Area.Bottom, int32_t(D.Height()) - 1)};
  TVisited Mask(int32_t(D.Width()), int32_t(D.Height()));
  TRegion Points;
  for (int32_t X = Lo.X; X <= Hi.X; ++X)
    for (int32_t Y = Lo.Y; Y <= Hi.Y; ++Y) {
      if (Mask.Taken(X, Y)) continue;
      const int32_t T = D.GetPixelValue(X, Y);
      GrowFull(Mask, Points, TPoint{X, Y}, Lo, Hi,
               [&](int32_t NX, int32_t NY) { return D.GetPixelValue(NX, NY) == T; });
      auto Item = MakeItem(Points, T);
      ListaBlob->AddBlob(Item.get(), false);
      Item.release();
    }
}

std::unique_ptr<TBlobItem> SegmentationOps::GetBlobFromPoint(int32_t X, int32_t Y,
                                                             const TRect& Area) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  if (X < 0 || Y < 0 || X >= W || Y >= H) throw EHalvenmoricException(msgInvalidRect);
  const uint32_t T = Bit(D, X, Y);
  TVisited Mask(W, H);
  TRegion Points;
  GrowStrong(Mask, Points, TPoint{X, Y}, W, H, [&](int32_t NX, int32_t NY) {
    return NX >= Area.Left && NX < Area.Right && NY >= Area.Top && NY < Area.Bottom &&
           Bit(D, NX, NY) == T;
  });
  return MakeItem(Points, 0);
}

void SegmentationOps::SegmentBlobRecursive(TBlobList* ListaBlob, bool FullConnection) const {
  if (ListaBlob == nullptr) throw EHalvenmoricException(msgUnassignedBlobList);
  const TDIB& D = self();
  if (D.Empty()) return;
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const int32_t B = D.GetBlackValue();
  constexpr int32_t MaxSteps = 10000;
  static constexpr TPoint Step[8] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                     {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
  const int32_t Directions = FullConnection ? 8 : 4;
  TVisited Mask(W, H);
  // The depth-first walk with its calls on an explicit stack: a frame is a pixel and the
  // next neighbour it will examine, so pixels are marked, listed and counted in the order
  // of the nested calls, and the step limit cuts the same pixels.
  struct TFrame {
    int32_t X, Y, Next;
  };
  std::vector<TFrame> Stack;
  int32_t Steps = 0;
  TRect Bounds;
  auto Enter = [&](int32_t X, int32_t Y) {
    if (++Steps > MaxSteps) return;
    Bounds = TRect{std::min(Bounds.Left, X), std::min(Bounds.Top, Y), std::max(Bounds.Right, X),
                   std::max(Bounds.Bottom, Y)};
    Stack.push_back(TFrame{X, Y, 0});
  };
  for (int32_t X = 0; X < W; ++X)
    for (int32_t Y = 0; Y < H; ++Y) {
      if (Mask.Taken(X, Y)) continue;
      Mask.Take(X, Y);
      if (D.GetPixelValue(X, Y) != B) continue;
      Steps = 0;
      Bounds = TRect{X, Y, X, Y};
      Enter(X, Y);
      while (!Stack.empty()) {
        TFrame& F = Stack.back();
        if (F.Next == Directions) {
          Stack.pop_back();
          continue;
        }
        const int32_t NX = F.X + Step[F.Next].X;
        const int32_t NY = F.Y + Step[F.Next].Y;
        ++F.Next;
        if (NX < 0 || NY < 0 || NX >= W || NY >= H || Mask.Taken(NX, NY)) continue;
        Mask.Take(NX, NY);
        if (D.GetPixelValue(NX, NY) == B) Enter(NX, NY);
      }
      ListaBlob->AddRect(Bounds, 0, 0, 0, 0, 0);
    }
}
