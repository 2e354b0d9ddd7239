// Point, form-box and fixed-size element lists passed around the image operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/dib_types.h"

struct TPointItem {
  int32_t X = 0;
  int32_t Y = 0;
  bool E = false;  // examined, set by the filling operations
};
using PPointItem = TPointItem*;

// The four border rectangles of a form box and the area they bound.
struct TRectBoxItem {
  TRect Top;
  TRect Left;
  TRect Right;
  TRect Bottom;
  TRect Area;
};
using PRectBoxItem = TRectBoxItem*;

// An ordered list of separately held points; index errors raise the run-time list error.
class TPointList {
public:
  TPointList() = default;
  virtual ~TPointList() = default;
  TPointList(const TPointList&) = delete;
  TPointList& operator=(const TPointList&) = delete;

  void Clear() { FItems.clear(); }
  int32_t Count() const { return int32_t(FItems.size()); }
  // The record itself: changes through it change the list.
  PPointItem GetPoint(int32_t AIndex) const;
  TPoint getAsTPoint(int32_t i) const;
  void Add(int32_t X, int32_t Y, bool Examined);
  void Add(const TPointItem* PointItem);
  // Position 0 .. Count; Count appends.
  void Insert(int32_t Position, int32_t X, int32_t Y, bool Examined);
  void Delete(int32_t AIndex);
  // First record at (X, Y) whatever its flag, or -1.
  int32_t Find(int32_t X, int32_t Y) const;
  int32_t Find(const TPoint& P) const { return Find(P.X, P.Y); }
  // Index of that very record, or -1.
  int32_t Find(const TPointItem* Item) const;
  // Appends copies of SourceList's records; this list is not cleared first.
  void CopyFrom(const TPointList& SourceList);
  // Every point of OtherList is in this list (a subset test).
  bool Contains(const TPointList& OtherList) const;
  void Reverse();

private:
  void Check(int32_t AIndex) const;
  std::vector<std::unique_ptr<TPointItem>> FItems;
};

class TRectBoxList {
public:
  TRectBoxList() = default;
  virtual ~TRectBoxList() = default;
  TRectBoxList(const TRectBoxList&) = delete;
  TRectBoxList& operator=(const TRectBoxList&) = delete;

  void Add(const TRect& Left, const TRect& Top, const TRect& Right, const TRect& Bottom);
  PRectBoxItem GetRectBox(int32_t AIndex) const;
  int32_t Count() const { return int32_t(FItems.size()); }

private:
  std::vector<std::unique_ptr<TRectBoxItem>> FItems;
};

// A growable array of fixed-size elements in one block, copied in and out by bytes, so an
// element type must not own memory. Before an insertion into a full list the capacity grows
// by max(8, Count div 10) elements.
class TElementsList {
public:
  TElementsList() = default;
  virtual ~TElementsList();
  TElementsList(const TElementsList&) = delete;
  TElementsList& operator=(const TElementsList&) = delete;

  int32_t Count() const { return FElementsCount; }
  int32_t Capacity() const { return FElementsCapacity; }
  int32_t ElementSize() const { return FElementSize; }
  const void* ElementsBuffer() const { return FElementsBuffer; }

  // Frees the block; the element size stays.
  void Clear();
  // Takes Source's element size and exactly its elements; assigning a list to itself does
  // nothing.
  void Assign(const TElementsList& Source);
  // Trims the block to Count elements (releasing it for 0).
  void Pack();
  // Returns the new Count, not the new index.
  int32_t Add(const void* Item);
  // Appends Count elements from Items (not this list's own), the capacity grown as that many
  // single additions would grow it.
  void AddMany(const void* Items, int32_t Count);
  void Insert(int32_t Position, const void* Item);
  void Delete(int32_t Index);

protected:
  // Address of element Index; raises "Index out of bounds!" outside 0 .. Count - 1.
  uint8_t* ElementAddress(int32_t Index) const;
  void SetElementSize(int32_t Size) { FElementSize = Size; }

private:
  void Reallocate(int32_t NewCapacity);

  uint8_t* FElementsBuffer = nullptr;
  int32_t FElementSize = 0;
  int32_t FElementsCapacity = 0;
  int32_t FElementsCount = 0;
};

// The point list of a blob.
class TPointElementsList : public TElementsList {
public:
  TPointElementsList() { SetElementSize(int32_t(sizeof(TPointItem))); }

  using TElementsList::Add;
  using TElementsList::Insert;
  void Add(int32_t X, int32_t Y, bool Examined);
  void Insert(int32_t Position, int32_t X, int32_t Y, bool Examined);
  TPointItem GetPoint(int32_t Index) const;
  void SetPoint(int32_t Index, const TPointItem& Item);
  int32_t Find(int32_t X, int32_t Y) const;
  // The two lists share at least one point (False when either is empty).
  bool Contains(const TPointElementsList& OtherList) const;
};
