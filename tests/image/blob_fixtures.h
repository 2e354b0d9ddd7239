// Blob lists made from rectangles, for the list tests.
#pragma once

#include <vector>

#include "image/blob_list.h"

// A list whose items are tagged by their position in Rects.
inline void Fill(TBlobList& L, const std::vector<TRect>& Rects) {
  L.Clear();
  for (size_t i = 0; i < Rects.size(); ++i) L.AddRectWithTag(Rects[i], int32_t(i));
}

inline std::vector<int> Tags(const TBlobList& L) {
  std::vector<int> T;
  for (int i = 0; i < L.Count(); ++i) T.push_back(L.GetItem(i)->Tag);
  return T;
}

inline std::vector<TRect> RectsOf(const TBlobList& L) {
  std::vector<TRect> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(L.GetItem(I)->Rect);
  return V;
}
