// A growable list with the run-time's quicksort: middle pivot, not stable. The scans are
// bounded, so a comparator that is not a strict weak order (as several of the library's are)
// can give an odd order but never runs outside the list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rtl/exceptions.h"

namespace rtl {

// Sorts Items[L..R] by Compare(a, b) < 0, = 0, > 0.
template <class T, class Compare>
void QuickSort(T* Items, int64_t L, int64_t R, Compare&& Cmp) {
  while (L < R) {
    int64_t I = L;
    int64_t J = R;
    const T P = Items[(L + R) >> 1];
    do {
      while (I < R && Cmp(Items[I], P) < 0) ++I;
      while (J > L && Cmp(Items[J], P) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(Items[I], Items[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(Items, L, J, Cmp);
    L = I;
  }
}

template <class T, class Compare>
void QuickSort(std::vector<T>& Items, Compare&& Cmp) {
  if (Items.size() > 1) QuickSort(Items.data(), 0, int64_t(Items.size()) - 1, Cmp);
}

// A list of values (usually pointers) with checked indices, like the run-time's TList.
template <class T>
class TList {
public:
  int32_t Count() const { return int32_t(FItems.size()); }
  int32_t Add(const T& Item) {
    FItems.push_back(Item);
    return Count() - 1;
  }
  void Insert(int32_t Index, const T& Item) {
    if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
    FItems.insert(FItems.begin() + Index, Item);
  }
  void Delete(int32_t Index) {
    Check(Index);
    FItems.erase(FItems.begin() + Index);
  }
  void Exchange(int32_t A, int32_t B) {
    Check(A);
    Check(B);
    std::swap(FItems[size_t(A)], FItems[size_t(B)]);
  }
  void Clear() { FItems.clear(); }
  const T& Items(int32_t Index) const {
    Check(Index);
    return FItems[size_t(Index)];
  }
  T& Items(int32_t Index) {
    Check(Index);
    return FItems[size_t(Index)];
  }
  int32_t IndexOf(const T& Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == Item) return int32_t(i);
    return -1;
  }
  template <class Compare>
  void Sort(Compare&& Cmp) {
    QuickSort(FItems, Cmp);
  }
  std::vector<T>& Raw() { return FItems; }
  const std::vector<T>& Raw() const { return FItems; }

private:
  void Check(int32_t Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  }
  std::vector<T> FItems;
};

}  // namespace rtl
