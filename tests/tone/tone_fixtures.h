// Small images made in code for the tone tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "rtl/exceptions.h"

// An 8-bit grey image whose rows (top first) hold the given bytes.
inline std::unique_ptr<TDIB> Gray8(std::initializer_list<std::initializer_list<int>> Rows, int Dpi = 200) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows.begin()->size()), int32_t(Rows.size()), pf8bit, Dpi, Dpi);
  int32_t y = 0;
  for (const auto& Row : Rows) {
    int32_t x = 0;
    for (int v : Row) D->ScanLine(y)[x++] = uint8_t(v);
    ++y;
  }
  return D;
}

struct TRgb {
  uint8_t R, G, B;
};

// A 24-bit image whose rows (top first) hold the given colours.
inline std::unique_ptr<TDIB> Rgb24(std::initializer_list<std::initializer_list<TRgb>> Rows, int Dpi = 200) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows.begin()->size()), int32_t(Rows.size()), pf24bit, Dpi, Dpi);
  int32_t y = 0;
  for (const auto& Row : Rows) {
    int32_t x = 0;
    for (const TRgb& C : Row) D->SetPixelRGB(x++, y, tagRGBQUAD{C.B, C.G, C.R, 0});
    ++y;
  }
  return D;
}

// A Width x Height image of one format filled by Fill(x, y) through SetPixelRGB.
template <class F>
std::unique_ptr<TDIB> MadeImage(int32_t Width, int32_t Height, TPixelFormat Format, F Fill) {
  auto D = std::make_unique<TDIB>();
  D->New(Width, Height, Format, 200, 200);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) D->SetPixelRGB(x, y, Fill(x, y));
  return D;
}

inline tagRGBQUAD Rgb(uint8_t R, uint8_t G, uint8_t B) { return tagRGBQUAD{B, G, R, 0}; }

inline THistoValues Histo(std::initializer_list<std::pair<int, int64_t>> Bins) {
  THistoValues H{};
  for (const auto& [Level, Count] : Bins) H[size_t(Level)] = Count;
  return H;
}

// Fn must raise the library's exception with exactly Message.
template <class F>
void ExpectMessage(F Fn, const char* Message) {
  ExpectHalvenmoric(Fn, Message);
}

// The pixel values of an image, rows top first, as the pixel reader gives them.
inline std::vector<std::vector<int>> PixelRows(const TDIB& D) {
  std::vector<std::vector<int>> Rows(D.Height(), std::vector<int>(D.Width()));
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) Rows[size_t(y)][size_t(x)] = D.GetPixelValue(x, y);
  return Rows;
}

// How many pixels hold Value.
inline int64_t CountValue(const TDIB& D, int Value) {
  int64_t n = 0;
  for (const auto& Row : PixelRows(D)) n += std::count(Row.begin(), Row.end(), Value);
  return n;
}

// A W x H image of the format whose used row bytes are random, from Seed.
inline std::unique_ptr<TDIB> RandomBytesImage(int32_t W, int32_t H, TPixelFormat Format, uint32_t Seed, int Dpi = 96) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, Dpi, Dpi);
  uint32_t State = Seed * 2654435761u + 1;
  for (uint32_t y = 0; y < D->Height(); ++y)
    for (uint32_t i = 0; i < D->UsedBytesPerLine(); ++i) {
      State = State * 1664525u + 1013904223u;
      D->ScanLine(int32_t(y))[i] = uint8_t(State >> 24);
    }
  return D;
}

// The used bytes of every row, top row first.
inline std::vector<uint8_t> UsedBytes(const TDIB& D) {
  std::vector<uint8_t> B;
  for (uint32_t y = 0; y < D.Height(); ++y)
    B.insert(B.end(), D.ScanLine(int32_t(y)), D.ScanLine(int32_t(y)) + D.UsedBytesPerLine());
  return B;
}
