/*
 * Three point and rectangle containers. TPointList keeps each point in its own heap item behind a
 * unique_ptr, with checked indexes, search by coordinates or by address, copying and reversal.
 * TRectBoxList stores four rectangles per entry together with their combined area. TElementsList
 * keeps fixed-size raw elements in one realloc'd block that grows by a tenth, at least eight slots
 * at a time. TPointElementsList stores TPointItem records in that block and checks the element
 * size before each read or write.
 */
#include "image/point_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/messages.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"

// ---- TPointList -----------------------------------------------------------------------------

void TPointList::Check(int32_t AIndex) const {
  // Valid indexes run from 0 to Count() - 1; any other index raises a list index error before
  // FItems is touched.
  if (AIndex < 0 || AIndex >= Count()) rtl::RaiseListIndexError(AIndex);
}

PPointItem TPointList::GetPoint(int32_t AIndex) const {
  Check(AIndex);
  // The list keeps ownership. Insert and Reverse move only the owning pointers, so the item's
  // address stays valid until Delete destroys it.
  return FItems[size_t(AIndex)].get();
}

TPoint TPointList::getAsTPoint(int32_t i) const {
  const TPointItem* P = GetPoint(i);
  return TPoint{P->X, P->Y};
}

void TPointList::Add(int32_t X, int32_t Y, bool Examined) {
  // Every call allocates a new item; points with the same coordinates may be added more than once.
  FItems.push_back(std::make_unique<TPointItem>(TPointItem{X, Y, Examined}));
}

// Only the fields are copied; PointItem stays owned by the caller.
void TPointList::Add(const TPointItem* PointItem) { Add(PointItem->X, PointItem->Y, PointItem->E); }

void TPointList::Insert(int32_t Position, int32_t X, int32_t Y, bool Examined) {
  // Position may equal Count(), which appends at the end.
  if (Position < 0 || Position > Count()) rtl::RaiseListIndexError(Position);
  FItems.insert(FItems.begin() + Position, std::make_unique<TPointItem>(TPointItem{X, Y, Examined}));
}

void TPointList::Delete(int32_t AIndex) {
  Check(AIndex);
  FItems.erase(FItems.begin() + AIndex);
}

int32_t TPointList::Find(int32_t X, int32_t Y) const {
  // This is a linear scan. With duplicate coordinates the lowest index is returned, and -1 means
  // no match.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->X == X && FItems[i]->Y == Y) return int32_t(i);
  return -1;
}

int32_t TPointList::Find(const TPointItem* Item) const {
  // Items are matched by address, so an equal point held in another item is not found.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return int32_t(i);
  return -1;
}

void TPointList::CopyFrom(const TPointList& SourceList) {
  // The count is read once, so copying a list into itself doubles it exactly once. Growing FItems
  // moves only the pointers, so the source items stay where they are.
  const int32_t N = SourceList.Count();  // the source may be this list
  for (int32_t i = 0; i < N; ++i) Add(SourceList.FItems[size_t(i)].get());
}

bool TPointList::Contains(const TPointList& OtherList) const {
  // An empty OtherList always yields true.
  for (const auto& P : OtherList.FItems)
    if (Find(P->X, P->Y) < 0) return false;
  return true;
}

void TPointList::Reverse() {
  const int32_t N = Count();
  // Mirror pairs are swapped; with N = 5 that is (0,4) and (1,3), and item 2 stays put.
  for (int32_t i = 0; i < N / 2; ++i) std::swap(FItems[size_t(i)], FItems[size_t(N - 1 - i)]);
}

// ---- TRectBoxList ---------------------------------------------------------------------------

void TRectBoxList::Add(const TRect& Left, const TRect& Top, const TRect& Right, const TRect& Bottom) {
  auto Item = std::make_unique<TRectBoxItem>();
  Item->Left = Left;
  Item->Top = Top;
  Item->Right = Right;
  Item->Bottom = Bottom;
  // Area starts as the union of Top and Left and is widened in place by Right, then by Bottom.
  UnionRects(Top, Left, Item->Area);
  UnionRects(Item->Area, Right, Item->Area);
  UnionRects(Item->Area, Bottom, Item->Area);
  FItems.push_back(std::move(Item));
}

PRectBoxItem TRectBoxList::GetRectBox(int32_t AIndex) const {
  // An out-of-range index raises msgInvalidRectBoxIndex instead of the list index error TPointList
  // uses.
  if (AIndex < 0 || AIndex >= Count()) throw EHalvenmoricException(msgInvalidRectBoxIndex);
  return FItems[size_t(AIndex)].get();
}

// ---- TElementsList --------------------------------------------------------------------------

TElementsList::~TElementsList() { Clear(); }

void TElementsList::Clear() {
  // FElementSize is left as it was, so the list can be reused for the same kind of element.
  std::free(FElementsBuffer);
  FElementsBuffer = nullptr;
  FElementsCapacity = 0;
  FElementsCount = 0;
}

// Resizes the block to NewCapacity elements, keeping the contents that fit; 0 releases it.
void TElementsList::Reallocate(int32_t NewCapacity) {
  if (NewCapacity == 0) {
    std::free(FElementsBuffer);
    FElementsBuffer = nullptr;
  } else {
    const size_t Bytes = size_t(chk::mul<int64_t>(NewCapacity, FElementSize));
    // At least one byte is requested, so an element size of zero still gets a real block instead
    // of a null that would be taken as out of memory.
    void* P = std::realloc(FElementsBuffer, std::max<size_t>(Bytes, 1));
    // When realloc fails it keeps the old block, and the throw leaves buffer and capacity
    // unchanged.
    if (P == nullptr) throw rtl::EOutOfMemory();
    FElementsBuffer = static_cast<uint8_t*>(P);
  }
  FElementsCapacity = NewCapacity;
}

void TElementsList::Assign(const TElementsList& Source) {
  // Without this guard, Clear would free the very buffer about to be copied.
  if (&Source == this) return;
  Clear();
  FElementSize = Source.FElementSize;
  if (Source.FElementsCount > 0) {
    // The capacity becomes exactly the source count, with no spare slots.
    Reallocate(Source.FElementsCount);
    std::memcpy(FElementsBuffer, Source.FElementsBuffer,
                size_t(Source.FElementsCount) * size_t(FElementSize));
  }
  FElementsCount = Source.FElementsCount;
}

void TElementsList::Pack() {
  // This shrinks the capacity to the count; a count of zero releases the block.
  if (FElementsBuffer != nullptr) Reallocate(FElementsCount);
}

int32_t TElementsList::Add(const void* Item) {
  Insert(FElementsCount, Item);
  // The result is the new count, which is one more than the added element's index.
  return FElementsCount;
}

// The capacity a full list grows to: a tenth more, at least eight.
static int32_t GrownCapacity(int32_t Capacity) { return chk::add(Capacity, std::max<int32_t>(8, Capacity / 10)); }

void TElementsList::AddMany(const void* Items, int32_t Count) {
  if (Count <= 0) return;
  const int32_t Last = chk::add(FElementsCount, Count);
  int32_t Capacity = FElementsCapacity;
  // Capacity is stepped up until it covers Last, so the block is reallocated once. For example,
  // capacity 8, count 8 and Count 20 give Last 28, and capacity goes 8, 16, 24, 32.
  for (int32_t N = FElementsCount; N < Last; N = std::min(Last, Capacity))
    if (N == Capacity) Capacity = GrownCapacity(Capacity);
  if (Capacity != FElementsCapacity) Reallocate(Capacity);
  std::memcpy(FElementsBuffer + size_t(FElementsCount) * size_t(FElementSize), Items,
              size_t(Count) * size_t(FElementSize));
  FElementsCount = Last;
}

void TElementsList::Insert(int32_t Position, const void* Item) {
  if (Position < 0 || Position > FElementsCount) throw EHalvenmoricException(msgIndexOutOfBounds);
  const size_t Size = size_t(FElementSize);
  // The item may be one of our own elements, which growing the block would move.
  const uint8_t* Src = static_cast<const uint8_t*>(Item);
  std::vector<uint8_t> Copy;
  const auto Base = reinterpret_cast<uintptr_t>(FElementsBuffer), From = reinterpret_cast<uintptr_t>(Src);
  // The test checks whether Item points into our block, covering the full capacity and not just
  // the used slots.
  if (FElementsBuffer != nullptr && From >= Base && From < Base + size_t(FElementsCapacity) * Size) {
    Copy.assign(Src, Src + Size);
    Src = Copy.data();
  }
  if (FElementsCount == FElementsCapacity)
    Reallocate(GrownCapacity(FElementsCapacity));
  uint8_t* At = FElementsBuffer + size_t(Position) * Size;
  // The tail is shifted up one slot; memmove is used because source and target overlap.
  std::memmove(At + Size, At, size_t(FElementsCount - Position) * Size);
  if (Size > 0) std::memcpy(At, Src, Size);
  ++FElementsCount;
}

void TElementsList::Delete(int32_t Index) {
  // ElementAddress rejects a bad Index before any bytes are moved.
  uint8_t* At = ElementAddress(Index);
  const size_t Size = size_t(FElementSize);
  std::memmove(At, At + Size, size_t(FElementsCount - 1 - Index) * Size);
  --FElementsCount;
}

uint8_t* TElementsList::ElementAddress(int32_t Index) const {
  if (Index < 0 || Index >= FElementsCount) throw EHalvenmoricException(msgIndexOutOfBounds);
  return FElementsBuffer + size_t(Index) * size_t(FElementSize);
}

// ---- TPointElementsList ---------------------------------------------------------------------

void TPointElementsList::Add(int32_t X, int32_t Y, bool Examined) {
  const TPointItem P{X, Y, Examined};
  Insert(Count(), &P);
}

void TPointElementsList::Insert(int32_t Position, int32_t X, int32_t Y, bool Examined) {
  const TPointItem P{X, Y, Examined};
  Insert(Position, &P);
}

// Assign may have taken another element size from a plain list; reading points from it would
// run past its elements.
static void RequirePointSize(int32_t ElementSize) {
  if (ElementSize != int32_t(sizeof(TPointItem))) throw EHalvenmoricException(msgElementSizeMismatch);
}

TPointItem TPointElementsList::GetPoint(int32_t Index) const {
  const uint8_t* At = ElementAddress(Index);
  // The index is checked first, so a bad index on a list with the wrong element size still reports
  // msgIndexOutOfBounds.
  RequirePointSize(ElementSize());
  TPointItem P;
  std::memcpy(&P, At, sizeof P);
  return P;
}

void TPointElementsList::SetPoint(int32_t Index, const TPointItem& Item) {
  uint8_t* At = ElementAddress(Index);
  RequirePointSize(ElementSize());
  std::memcpy(At, &Item, sizeof Item);
}

int32_t TPointElementsList::Find(int32_t X, int32_t Y) const {
  // Every step copies a point through GetPoint, which repeats the index and size checks.
  for (int32_t i = 0; i < Count(); ++i) {
    const TPointItem P = GetPoint(i);
    if (P.X == X && P.Y == Y) return i;
  }
  return -1;
}

bool TPointElementsList::Contains(const TPointElementsList& OtherList) const {
  // The result is true as soon as any one point of OtherList is present here, and false for an
  // empty OtherList.
  for (int32_t i = 0; i < OtherList.Count(); ++i) {
    const TPointItem P = OtherList.GetPoint(i);
    if (Find(P.X, P.Y) >= 0) return true;
  }
  return false;
}
