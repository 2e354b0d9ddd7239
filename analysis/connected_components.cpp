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

// The pixels of one raw value of a 1-bit image not yet taken, column by column like the seed
// scan, with an empty column on each side and a spare word below each column, so the 3 by 3
// window of any pixel is read without edge tests.
class TUntaken {
public:
  TUntaken(const TDIB& D, uint32_t T)
      : FWidth(int32_t(D.Width())), FWords(size_t(D.Height()) / 64 + 2), FBits(size_t(FWidth + 2) * FWords, 0) {
    const int32_t H = int32_t(D.Height());
    const uint8_t Flip = T != 0 ? 0x00 : 0xFF;
    const int32_t RowBytes = (FWidth + 7) / 8;
    // Eight rows by eight columns at a time: the bytes of the rows, turned so each byte holds a
    // column top row first, go into the columns' words; blocks without the value are passed by.
    for (int32_t Y0 = 0; Y0 < H; Y0 += 8) {
      const uint8_t* Rows[8];
      const int32_t N = std::min(8, H - Y0);
      for (int32_t R = 0; R < N; ++R) Rows[R] = D.ScanLine(Y0 + R);
      const size_t K = size_t(Y0) >> 6;
      const int32_t Shift = Y0 & 63;
      for (int32_t J = 0; J < RowBytes; ++J) {
        uint64_t V = 0;
        for (int32_t R = 0; R < N; ++R) V |= uint64_t(uint8_t(Rows[R][J] ^ Flip)) << (8 * R);
        if (V == 0) continue;
        V = Transposed(V);
        for (int32_t B = 0; B < 8; ++B) {
          const int32_t X = 8 * J + 7 - B;
          const uint64_t Column = (V >> (8 * B)) & 0xFF;
          if (Column != 0 && X < FWidth) this->Column(X)[K] |= Column << Shift;
        }
      }
    }
  }
  size_t Words() const { return FWords; }
  uint64_t* Column(int32_t X) { return &FBits[size_t(X + 1) * FWords]; }
  // Rows Y - 1 .. Y + 1 of column X (-1 .. the width) as bits 0 .. 2.
  uint32_t Window(int32_t X, int32_t Y) const {
    const uint64_t* C = &FBits[size_t(X + 1) * FWords];
    if (Y == 0) return uint32_t(C[0] << 1) & 7;
    const uint32_t B = uint32_t(Y - 1), S = B & 63;
    const size_t K = B >> 6;
    uint64_t V = C[K] >> S;
    if (S > 61) V |= C[K + 1] << (64 - S);
    return uint32_t(V) & 7;
  }
  void Take(int32_t X, int32_t Y) { Column(X)[size_t(Y) >> 6] &= ~(uint64_t(1) << (Y & 63)); }

private:
  // The 8 by 8 bit matrix of byte R = row R, bit 7 - C = column C, turned so that byte 7 - C
  // holds column C with row R in bit R.
  static uint64_t Transposed(uint64_t X) {
    uint64_t T = (X ^ (X >> 7)) & 0x00AA00AA00AA00AAull;
    X ^= T ^ (T << 7);
    T = (X ^ (X >> 14)) & 0x0000CCCC0000CCCCull;
    X ^= T ^ (T << 14);
    T = (X ^ (X >> 28)) & 0x00000000F0F0F0F0ull;
    return X ^ T ^ (T << 28);
  }

  int32_t FWidth;
  size_t FWords;
  std::vector<uint64_t> FBits;
};

// Grows the 8-connected region of the seed in the order of the 3 by 3 windows: left column top
// down, then the middle and the right column, as GrowFull does.
void GrowUntaken(TUntaken& Pixels, TRegion& Points, TPoint Seed) {
  Points.clear();
  Points.push_back(Seed);
  Pixels.Take(Seed.X, Seed.Y);
  for (size_t I = 0; I < Points.size(); ++I) {
    const TPoint P = Points[I];
    for (int32_t X = P.X - 1; X <= P.X + 1; ++X)
      for (uint32_t M = Pixels.Window(X, P.Y); M != 0; M &= M - 1) {
        const int32_t Y = P.Y - 1 + __builtin_ctz(M);
        Points.push_back(TPoint{X, Y});
        Pixels.Take(X, Y);
      }
  }
}

// The region becomes an item when it is big enough.
void AddRegion(const TRegion& Points, size_t MinPoints, int32_t WMin, int32_t HMin, TBlobList* ListaBlob) {
  if (Points.size() < MinPoints) return;
  auto Item = MakeItem(Points, 0);
  const TRect& R = Item->Rect;
  if (int64_t(R.Right) - R.Left + 1 < WMin || int64_t(R.Bottom) - R.Top + 1 < HMin) return;
  ListaBlob->AddBlob(Item.get(), false);
  Item.release();
}

// Regions of one raw value of a 1-bit image, filtered by size. The seeds are the pixels of
// that value not yet taken, column by column, found 64 rows at a time.
void SegmentOneBit(const TDIB& D, bool Full, int32_t WMin, int32_t HMin, int32_t PMin,
                   TBlobList* ListaBlob, int32_t Color) {
  const uint32_t T = uint32_t(Color == -1 ? D.GetBlackValue() : Color);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const size_t MinPoints = size_t(std::max(PMin, 0));
  if (T > 1) return;  // no bit has that value
  TRegion Points;
  if (Full) {
    TUntaken Pixels(D, T);
    for (int32_t X = 0; X < W; ++X) {
      uint64_t* Column = Pixels.Column(X);
      for (size_t K = 0; K < Pixels.Words(); ++K)
        while (Column[K] != 0) {
          GrowUntaken(Pixels, Points, TPoint{X, int32_t(K * 64) + __builtin_ctzll(Column[K])});
          AddRegion(Points, MinPoints, WMin, HMin, ListaBlob);
        }
    }
    return;
  }
  const TColumnBits Value = BitsEqualTo(D, T);
  TVisited Mask(W, H);
  auto Joins = [&](int32_t X, int32_t Y) { return Value.Taken(X, Y); };
  const size_t Words = Mask.WordsPerColumn();
  for (int32_t X = 0; X < W; ++X)
    for (size_t K = 0; K < Words; ++K) {
      const size_t I = size_t(X) * Words + K;
      for (uint64_t Seeds = Value.WordAt(I) & ~Mask.WordAt(I); Seeds != 0;
           Seeds = Value.WordAt(I) & ~Mask.WordAt(I)) {
        GrowStrong(Mask, Points, TPoint{X, int32_t(K * 64) + __builtin_ctzll(Seeds)}, W, H, Joins);
        AddRegion(Points, MinPoints, WMin, HMin, ListaBlob);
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
