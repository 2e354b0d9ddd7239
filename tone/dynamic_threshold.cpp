// Local-mean binarisation: a pixel clearly darker or lighter than the mean of its neighbourhood
// is decided by that difference, a pixel in a flat region by a global level.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "tone/box_mean_rows.h"
#include "tone/local_levels.h"

namespace {

struct Levels {
  int32_t G;  // global level
  int32_t C;  // contrast limit
};

Levels GlobalAndContrast(TDIB& D, int32_t Contrast, int32_t Brightness) {
  Levels L{};
  THistoValues Delta{};
  if (Brightness < 0 && Contrast < 0 && D.PixelFormat() == pf8bit && D.IsPaletteGrayNormalized()) {
    // The weighed-grey histogram of such an image is that of its raw values: both histograms
    // from one reading of the image.
    THistoValues Grey;
    Delta = StrongDeltasAndLevels(D, Grey);
    L.G = CalcThresholdOtsu(Grey, 0);
  } else {
    L.G = GlobalLevel(D, Brightness);
    if (Contrast < 0) Delta = D.CalcDeltaHistoStrong();
  }
  if (Contrast < 0)
    L.C = Contrast == -2 ? CalcThresholdOtsu(Delta, 0) : FindHistoCorner(Delta);
  else
    L.C = 255 - Contrast;
  L.C = std::min(L.C, 255);
  return L;
}

// Takes the local means of the image as it is, optionally sharpens it, then sets every pixel
// that differs from its mean by more than C to LoVal (darker) or HiVal (lighter), marking it in
// Decided when given. Returns the means.
std::unique_ptr<TDIB> DecideLocally(TDIB& D, int32_t AreaW, int32_t AreaH, int32_t C, uint8_t LoVal,
                                    uint8_t HiVal, bool NewOption, std::vector<uint8_t>* Decided) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  auto M = NewGray8Like(D);
  D.CalcMeanArea8Bit(*M, AreaW, AreaH);
  if (NewOption) D.FixOutOfFocus(3, 3);
  if (Decided) Decided->assign(size_t(W) * size_t(H), 0);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* P = D.ScanLine(y);
    const uint8_t* Mean = M->ScanLine(y);
    if (Decided) {
      uint8_t* Mark = Decided->data() + size_t(y) * size_t(W);
      for (int32_t x = 0; x < W; ++x) Mark[x] = std::abs(int32_t(Mean[x]) - P[x]) > C;
    }
    // A select rather than a branch: on text the decision flips from pixel to pixel.
    for (int32_t x = 0; x < W; ++x) {
      const int32_t d = int32_t(Mean[x]) - P[x];
      const uint8_t Side = d > 0 ? LoVal : HiVal;
      P[x] = std::abs(d) > C ? Side : P[x];
    }
  }
  return M;
}

// A row decided as DecideLocally does, then binarised at G, into Out (which may be P). Worked in
// bytes: a pixel decided darker ends as LoVal binarised, one decided lighter as HiVal binarised,
// and a C below zero decides every pixel.
__attribute__((target_clones("avx2", "default"))) void DecideRow(const uint8_t* P, const uint8_t* __restrict Mean,
                                                                 int32_t W, int32_t C, uint8_t G, uint8_t LoVal,
                                                                 uint8_t HiVal, uint8_t* Out) {
  const uint8_t Darker = LoVal > G ? HiVal : LoVal, Lighter = HiVal > G ? HiVal : LoVal;
  const bool All = C < 0;
  const uint8_t Limit = uint8_t(std::clamp(C, 0, 255));
  for (int32_t x = 0; x < W; ++x) {
    const uint8_t p = P[x], m = Mean[x];
    const uint8_t Difference = m > p ? uint8_t(m - p) : uint8_t(p - m);
    const uint8_t Decided = m > p ? Darker : Lighter;
    const uint8_t Kept = p > G ? HiVal : LoVal;
    Out[x] = All || Difference > Limit ? Decided : Kept;
  }
}

// DecideLocally without sharpening and the threshold at G in one pass, without an image of
// means: a row's means are taken while the rows below it are still as they were. Made 1-bit,
// the rows go straight to the 1-bit image, and the grey one is read as it is to the end.
void DecideAndBinarise(TDIB& D, int32_t AreaW, int32_t AreaH, int32_t C, uint8_t G, uint8_t LoVal, uint8_t HiVal,
                       bool Convert1Bit) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  rtl::FpuScope Guard;
  std::vector<uint8_t> Mean(static_cast<size_t>(W));
  if (Convert1Bit) {
    TBoxMeanRows Means(D, AreaW, AreaH, false);
    D.Gray256RowsToMono([&](int32_t y, uint8_t* Out) {
      Means.Next(Mean.data());
      DecideRow(D.ScanLine(y), Mean.data(), W, C, G, LoVal, HiVal, Out);
    });
  } else {
    TBoxMeanRows Means(D, AreaW, AreaH, true);
    for (int32_t y = 0; y < H; ++y) {
      Means.Next(Mean.data());
      DecideRow(D.ScanLine(y), Mean.data(), W, C, G, LoVal, HiVal, D.ScanLine(y));
    }
  }
  Guard.Check();
}

}  // namespace

void FilterOps::DynamicThresholdAverage(int32_t AreaW, int32_t AreaH, int32_t Contrast,
                                        int32_t Brightness, bool Convert1Bit, uint8_t LoVal,
                                        uint8_t HiVal, bool NewOption) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf1bit) return;
  MakeGray8(D);
  const Levels L = GlobalAndContrast(D, Contrast, Brightness);
  const uint8_t G = uint8_t(std::clamp(L.G, 0, 255));
  if (NewOption || !TBoxMeanRows::Fits(AreaW, AreaH)) {
    DecideLocally(D, AreaW, AreaH, L.C, LoVal, HiVal, NewOption, nullptr);
    D.Threshold(G, Convert1Bit, LoVal, HiVal);
    return;
  }
  DecideAndBinarise(D, AreaW, AreaH, L.C, G, LoVal, HiVal, Convert1Bit);
}

void FilterOps::DynamicThresholdAverageNew(int32_t AreaW, int32_t AreaH, int32_t Contrast,
                                           int32_t Brightness, bool Convert1Bit, uint8_t LoVal,
                                           uint8_t HiVal, bool NewOption) {
  TDIB& D = self();
  D.RequireImage();
  MakeGray8(D);
  const Levels L = GlobalAndContrast(D, Contrast, Brightness);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  std::vector<uint8_t> Decided;
  const auto Means = DecideLocally(D, AreaW, AreaH, L.C, LoVal, HiVal, NewOption, &Decided);
  const TDIB& M = *Means;
  // The nearest decided pixel in each direction, from the mask the first pass left.
  auto IsDecided = [&](int32_t x, int32_t y) { return Decided[size_t(y) * size_t(W) + size_t(x)] != 0; };
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      if (IsDecided(x, y)) continue;
      int64_t Sum = 0;
      auto Contribute = [&](int32_t dx, int32_t dy) {
        for (int32_t k = x + dx, l = y + dy; k >= 0 && k < W && l >= 0 && l < H; k += dx, l += dy)
          if (IsDecided(k, l)) {
            Sum += M.ScanLine(l)[k];
            return;
          }
        Sum += L.G;
      };
      Contribute(-1, 0);
      Contribute(1, 0);
      Contribute(0, -1);
      Contribute(0, 1);
      const int64_t T = rtl::RoundRatio(Sum, 4);
      uint8_t& P = D.ScanLine(y)[x];
      P = P > T ? HiVal : LoVal;
    }
  if (Convert1Bit) D.SetPixelFormat(pf1bit);
}
