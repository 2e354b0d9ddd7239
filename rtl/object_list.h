// A list that owns its objects, like the run-time's TObjectList: deleting, clearing or
// destroying the list frees them. Indices are checked as in TList.
#pragma once

#include <memory>

#include "rtl/lists.h"

namespace rtl {

template <class T>
class TObjectList {
public:
  TObjectList() = default;
  ~TObjectList() { Clear(); }
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  int32_t Count() const { return FList.Count(); }
  // Takes ownership; returns the new item's index.
  int32_t Add(std::unique_ptr<T> Item) {
    const int32_t Index = FList.Add(Item.get());
    Item.release();
    return Index;
  }
  void Delete(int32_t Index) {
    T* Item = FList.Items(Index);
    FList.Delete(Index);
    delete Item;
  }
  // From the last item to the first.
  void Clear() {
    for (int32_t i = Count() - 1; i >= 0; --i) Delete(i);
  }
  // The list keeps ownership.
  T& Items(int32_t Index) const { return *FList.Items(Index); }
  template <class Compare>
  void Sort(Compare&& Cmp) {
    FList.Sort(Cmp);
  }
  const std::vector<T*>& Raw() const { return FList.Raw(); }

private:
  TList<T*> FList;
};

}  // namespace rtl
