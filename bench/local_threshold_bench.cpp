// The adaptive and statistical thresholds on a 300-dpi grey page, beside Leptonica's Sauvola
// binarisation of the same page when that library is present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "image/dibunit.h"

#ifdef HALVE13B_WITH_LEPTONICA
#include <allheaders.h>
#endif

namespace {

// A Letter page at 300 dpi: paper shaded from corner to corner with grain, and lines of
// text-sized dark marks, some on a darker band as a stamp or a form field would leave.
const TDIB& Page300() {
  static const auto D = [] {
    constexpr int32_t W = 2550, H = 3300;
    auto P = std::make_unique<TDIB>();
    P->New(W, H, pf8bit, 300, 300);
    uint32_t Seed = 4242;
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* Row = P->ScanLine(y);
      const bool TextLine = (y % 60) >= 20 && (y % 60) < 45 && y > 200 && y < H - 200;
      for (int32_t x = 0; x < W; ++x) {
        Seed = Seed * 1103515245u + 12345u;
        int v = 225 - (x * 40) / W - (y * 30) / H + int((Seed >> 16) % 13) - 6;
        if (y > 1500 && y < 1800 && x > 300 && x < 2200) v -= 70;  // a darker band
        const bool Mark = TextLine && x > 150 && x < W - 150 && (x / 3 + y / 5) % 7 < 2 && (x / 40) % 5 != 4;
        if (Mark) v = 40 + int((Seed >> 20) % 40);
        Row[x] = uint8_t(std::clamp(v, 0, 255));
      }
    }
    return P;
  }();
  return *D;
}

// Every pass binarises a fresh copy of the page, made outside the timing.
template <class F>
void OnFreshPage(benchmark::State& State, F Binarise) {
  const TDIB& Page = Page300();
  TDIB D;
  for (auto _ : State) {
    State.PauseTiming();
    D.New(Page.Handle());
    State.ResumeTiming();
    Binarise(D);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Page.Width()) * Page.Height());
}

// 15 x 15 windows for all, the size Sauvola's half-width 7 gives.
void BM_AdaptiveThreshold(benchmark::State& State) {
  OnFreshPage(State, [](TDIB& D) { D.AdaptiveThreshold(15, 15, 20, 128, true, 0, 255); });
}
BENCHMARK(BM_AdaptiveThreshold)->Unit(benchmark::kMillisecond);

// Contrast limit and global level from the image's own Otsu levels.
void BM_AdaptiveThresholdAutoLevels(benchmark::State& State) {
  OnFreshPage(State, [](TDIB& D) { D.AdaptiveThreshold(15, 15, -1, -1, true, 0, 255); });
}
BENCHMARK(BM_AdaptiveThresholdAutoLevels)->Unit(benchmark::kMillisecond);

// Local mean and standard deviation, as Sauvola's method takes them.
void BM_AdvancedThresholdStdDev(benchmark::State& State) {
  OnFreshPage(State, [](TDIB& D) { D.AdvancedThresholdStdDev(15, 15, 100, -1, true, 0, 255); });
}
BENCHMARK(BM_AdvancedThresholdStdDev)->Unit(benchmark::kMillisecond);

#ifdef HALVE13B_WITH_LEPTONICA
PIX* LeptonicaPage() {
  static PIX* Pix = [] {
    const TDIB& D = Page300();
    PIX* P = pixCreate(int32_t(D.Width()), int32_t(D.Height()), 8);
    l_uint32* Data = pixGetData(P);
    const l_int32 Wpl = pixGetWpl(P);
    for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
      for (int32_t X = 0; X < int32_t(D.Width()); ++X) SET_DATA_BYTE(Data + Y * Wpl, X, D.ScanLine(Y)[X]);
    return P;
  }();
  return Pix;
}

// Half-width 7 (a 15 x 15 window), the usual factor 0.35, a mirrored border added.
void BM_LeptonicaSauvola(benchmark::State& State) {
  PIX* P = LeptonicaPage();
  for (auto _ : State) {
    PIX* Out = nullptr;
    pixSauvolaBinarize(P, 7, 0.35f, 1, nullptr, nullptr, nullptr, &Out);
    benchmark::DoNotOptimize(Out);
    pixDestroy(&Out);
  }
  State.SetItemsProcessed(State.iterations() * int64_t(pixGetWidth(P)) * pixGetHeight(P));
}
BENCHMARK(BM_LeptonicaSauvola)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
