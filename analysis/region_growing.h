// Region growing shared by the segmentation operations: a visited mask, a region's point list
// that is its own work queue, and the 3 by 3 and 4-neighbour windows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"

namespace regions {

// One bit per pixel, column by column like the seed scan, each column starting a new word.
class TColumnBits {
public:
  TColumnBits(int32_t W, int32_t H) : FWords((size_t(H) + 63) / 64), FBits(size_t(W) * FWords, 0) {}
  bool Taken(int32_t X, int32_t Y) const { return (FBits[Word(X, Y)] >> (Y & 63)) & 1u; }
  void Take(int32_t X, int32_t Y) { FBits[Word(X, Y)] |= uint64_t(1) << (Y & 63); }
  size_t WordsPerColumn() const { return FWords; }
  uint64_t WordAt(size_t I) const { return FBits[I]; }

private:
  size_t Word(int32_t X, int32_t Y) const { return size_t(X) * FWords + size_t(Y >> 6); }
  size_t FWords;
  std::vector<uint64_t> FBits;
};

// The visited mask.
using TVisited = TColumnBits;

inline bool Bit(const TDIB& D, int32_t X, int32_t Y) {
  return (D.ScanLine(Y)[X >> 3] >> (7 - (X & 7))) & 1u;
}

// A region's points in the order they joined it; the list is its own queue.
using TRegion = std::vector<TPoint>;

// A mask over the rectangle from Origin on, read and written in image coordinates.
class TRectBits {
public:
  TRectBits(TPoint Origin, int32_t W, int32_t H) : FOrigin(Origin), FBits(W, H) {}
  bool Taken(int32_t X, int32_t Y) const { return FBits.Taken(X - FOrigin.X, Y - FOrigin.Y); }
  void Take(int32_t X, int32_t Y) { FBits.Take(X - FOrigin.X, Y - FOrigin.Y); }

private:
  TPoint FOrigin;
  TColumnBits FBits;
};

// Grows the 8-connected region of the seed inside Lo .. Hi (inclusive): the 3 by 3 window of
// each point, left column top down, then the middle and the right column. Before each point's
// window, Visit learns how many points the region holds.
template <class Mask, class Visit, class Same>
void GrowFullVisiting(Mask& Taken, TRegion& Points, TPoint Seed, TPoint Lo, TPoint Hi, Visit&& Visiting,
                      Same&& Joins) {
  Points.clear();
  Points.push_back(Seed);
  Taken.Take(Seed.X, Seed.Y);
  for (size_t I = 0; I < Points.size(); ++I) {
    const TPoint P = Points[I];
    Visiting(Points.size());
    const int32_t Y0 = std::max(P.Y - 1, Lo.Y);
    const int32_t Y1 = std::min(P.Y + 1, Hi.Y);
    for (int32_t NX = std::max(P.X - 1, Lo.X), X1 = std::min(P.X + 1, Hi.X); NX <= X1; ++NX)
      for (int32_t NY = Y0; NY <= Y1; ++NY)
        if (!Taken.Taken(NX, NY) && Joins(NX, NY)) {
          Points.push_back(TPoint{NX, NY});
          Taken.Take(NX, NY);
        }
  }
}

template <class Mask, class Same>
void GrowFull(Mask& Taken, TRegion& Points, TPoint Seed, TPoint Lo, TPoint Hi, Same&& Joins) {
  GrowFullVisiting(Taken, Points, Seed, Lo, Hi, [](size_t) {}, Joins);
}

// Grows the 4-connected region of the seed: left, right, up, down, each kept inside the
// image, then offered to Joins (which tests the area and the value).
template <class Same>
void GrowStrong(TVisited& Mask, TRegion& Points, TPoint Seed, int32_t W, int32_t H, Same&& Joins) {
  Points.clear();
  Points.push_back(Seed);
  Mask.Take(Seed.X, Seed.Y);
  auto Offer = [&](int32_t X, int32_t Y) {
    if (!Mask.Taken(X, Y) && Joins(X, Y)) {
      Points.push_back(TPoint{X, Y});
      Mask.Take(X, Y);
    }
  };
  for (size_t I = 0; I < Points.size(); ++I) {
    const TPoint P = Points[I];
    if (P.X > 0) Offer(P.X - 1, P.Y);
    if (P.X < W - 1) Offer(P.X + 1, P.Y);
    if (P.Y > 0) Offer(P.X, P.Y - 1);
    if (P.Y < H - 1) Offer(P.X, P.Y + 1);
  }
}

// A new item holding the points, with rectangle, centroid and weight from them.
inline std::unique_ptr<TBlobItem> MakeItem(const TRegion& Points, int32_t Tag) {
  auto Item = std::make_unique<TBlobItem>();
  thread_local std::vector<TPointItem> Items;  // kept from item to item
  Items.resize(Points.size());
  for (size_t I = 0; I < Points.size(); ++I) Items[I] = TPointItem{Points[I].X, Points[I].Y, false};
  Item->Points.AddMany(Items.data(), int32_t(Points.size()));
  Item->UpdateInfo();
  Item->Tag = Tag;
  return Item;
}

// The pixels of a 1-bit image whose bit is T, column by column. Bytes without such a pixel are
// passed over whole, so a sparse page costs little more than one read of its rows.
inline TColumnBits BitsEqualTo(const TDIB& D, uint32_t T) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  TColumnBits Bits(W, H);
  const uint8_t None = T != 0 ? 0x00 : 0xFF;
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* Row = D.ScanLine(Y);
    for (int32_t X0 = 0; X0 < W; X0 += 8) {
      if (Row[X0 >> 3] == None) continue;
      for (int32_t X = X0, X1 = std::min(X0 + 8, W); X < X1; ++X)
        if (Bit(D, X, Y) == T) Bits.Take(X, Y);
    }
  }
  return Bits;
}

}  // namespace regions
