// Made forms for the form tests: boxes, rows of character boxes and comb fields drawn with
// rules 3 pixels thick on white.
#pragma once

#include <vector>

#include "analysis/line_images.h"
#include "image/blob_fixtures.h"
#include "image/blob_list.h"
#include "image/point_lists.h"

namespace forms {

// The outline of the inclusive rectangle, rules 3 pixels thick inside it.
inline void Frame(TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  lines::Fill(D, Left, Top, Right, Top + 2);
  lines::Fill(D, Left, Bottom - 2, Right, Bottom);
  lines::Fill(D, Left, Top, Left + 2, Bottom);
  lines::Fill(D, Right - 2, Top, Right, Bottom);
}

// Cells columns of boxes Pitch wide from Left (rules at Left + i x Pitch), between the rules at
// rows Top and Bottom.
inline void BoxRow(TDIB& D, int32_t Left, int32_t Top, int32_t Bottom, int32_t Pitch, int32_t Cells) {
  const int32_t Right = Left + Cells * Pitch + 2;
  lines::Fill(D, Left, Top, Right, Top + 2);
  lines::Fill(D, Left, Bottom, Right, Bottom + 2);
  for (int32_t i = 0; i <= Cells; ++i) lines::Fill(D, Left + i * Pitch, Top, Left + i * Pitch + 2, Bottom + 2);
}

inline std::vector<TRect> Areas(const TRectBoxList& L) {
  std::vector<TRect> R;
  for (int32_t i = 0; i < L.Count(); ++i) R.push_back(L.GetRectBox(i)->Area);
  return R;
}

}  // namespace forms
