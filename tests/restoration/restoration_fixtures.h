// Small images made in code for the restoration tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "tone/tone_fixtures.h"

// A 1-bit image whose rows (top first) are strings: '#' black, anything else white.
inline std::unique_ptr<TDIB> Mono(std::initializer_list<std::string> Rows) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows.begin()->size()), int32_t(Rows.size()), pf1bit, 200, 200);
  D->BlankAll();
  int32_t y = 0;
  for (const std::string& Row : Rows) {
    for (int32_t x = 0; x < int32_t(Row.size()); ++x)
      if (Row[size_t(x)] == '#') D->SetPixelValue(x, y, D->GetBlackValue());
    ++y;
  }
  return D;
}

// The rows of a 1-bit image as strings, '#' black, '.' white.
inline std::vector<std::string> MonoRows(const TDIB& D) {
  std::vector<std::string> R;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    std::string S;
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) S += D.GetPixelValue(x, y) == D.GetBlackValue() ? '#' : '.';
    R.push_back(S);
  }
  return R;
}

// A white 1-bit page with black rectangles.
inline std::unique_ptr<TDIB> Page(int32_t W, int32_t H, const std::vector<TRect>& Black, int32_t Dpi = 200) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf1bit, Dpi, Dpi);
  D->BlankAll();
  for (const TRect& R : Black) D->FillRect(R, uint32_t(D->GetBlackValue()));
  return D;
}

// Every raw pixel value, row by row.
inline std::vector<int32_t> RawPixels(const TDIB& D) {
  std::vector<int32_t> V;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) V.push_back(D.GetPixelValue(x, y));
  return V;
}

// The rows of an 8-bit image.
inline std::vector<std::vector<int>> Rows8(const TDIB& D) {
  std::vector<std::vector<int>> R(D.Height());
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) R[size_t(y)].push_back(D.ScanLine(y)[x]);
  return R;
}
