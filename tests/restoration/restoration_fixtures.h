// Small images made in code for the restoration tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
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

// The grey of a page at (u, v), both 0 .. 1 from its top-left corner.
using TPageContent = std::function<double(double u, double v)>;

// A light page with lines of text.
inline double TextLines(double u, double v) {
  const bool Text = u > 0.15 && u < 0.85 && v > 0.12 && v < 0.88 && int32_t(v * 60) % 3 == 0 && int32_t(u * 40) % 6 != 5;
  return Text ? 35.0 : 228.0;
}

// A page of PageW x PageH pixels with a frame of grey 30, 4 pixels wide, drawn Inset pixels inside
// its edge: a stronger step than the table's, close enough to lie in the band the edge is looked
// for in.
inline TPageContent FramedPage(double PageW, double PageH, double Inset) {
  return [=](double u, double v) {
    const double x = u * PageW, y = v * PageH;
    const auto Within = [&](double d) { return x >= d && x < PageW - d && y >= d && y < PageH - d; };
    return Within(Inset) && !Within(Inset + 4) ? 30.0 : 228.0;
  };
}

// A photograph of a page lying on a darker table, W x H, 8 bits: grained unless a flat grey is
// given. Corners (top-left, top-right, bottom-right, bottom-left, in continuous coordinates, a
// pixel's centre at +0.5) place the page through a true perspective map; each pixel averages 2 x 2
// samples, so the edges are smooth as in a camera's picture.
inline std::unique_ptr<TDIB> PhotographedPage(int32_t W, int32_t H, const std::array<std::array<double, 2>, 4>& C,
                                              const TPageContent& Content = TextLines,
                                              std::optional<double> FlatTable = std::nullopt) {
  // The map of the unit square onto the corners, then its inverse.
  const double x0 = C[0][0], y0 = C[0][1], x1 = C[1][0], y1 = C[1][1];
  const double x2 = C[2][0], y2 = C[2][1], x3 = C[3][0], y3 = C[3][1];
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double Den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / Den, h = (dx1 * sy - sx * dy1) / Den;
  const double M[3][3] = {{x1 - x0 + g * x1, x3 - x0 + h * x3, x0}, {y1 - y0 + g * y1, y3 - y0 + h * y3, y0}, {g, h, 1.0}};
  double Inv[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      Inv[c][r] = M[(r + 1) % 3][(c + 1) % 3] * M[(r + 2) % 3][(c + 2) % 3] -
                  M[(r + 1) % 3][(c + 2) % 3] * M[(r + 2) % 3][(c + 1) % 3];
  const auto Sample = [&](double x, double y) {
    const double q = Inv[2][0] * x + Inv[2][1] * y + Inv[2][2];
    const double u = (Inv[0][0] * x + Inv[0][1] * y + Inv[0][2]) / q;
    const double v = (Inv[1][0] * x + Inv[1][1] * y + Inv[1][2]) / q;
    if (u < 0 || u > 1 || v < 0 || v > 1) {
      if (FlatTable) return *FlatTable;
      // Grain of 45 to 85 repeating every 4 pixels: strong at full size, even on a copy reduced by
      // 4 or 8, so that only the page's edges stand out there.
      const uint32_t i = uint32_t(x) % 4, j = uint32_t(y) % 4;
      return 45.0 + 40.0 * double((i * 73856093u ^ j * 19349663u) % 1024u) / 1023.0;
    }
    return Content(u, v);
  };
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 150);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      double Sum = 0;
      for (double dy : {0.25, 0.75})
        for (double dx : {0.25, 0.75}) Sum += Sample(x + dx, y + dy);
      Row[x] = uint8_t(std::lround(Sum / 4));
    }
  }
  return D;
}
