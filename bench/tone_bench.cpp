// Global thresholds on a 300-dpi grey cheque made in code.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "image/dibunit.h"

namespace {

// A 6 x 2.75 inch cheque at 300 dpi: a shaded light background, handwriting-like strokes and a
// dark code line along the bottom edge.
std::unique_ptr<TDIB> GreyCheque() {
  constexpr int32_t W = 1800, H = 825;
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 300, 300);
  uint32_t Seed = 12345;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = D->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      Seed = Seed * 1103515245u + 12345u;
      int v = 200 + (x * 30) / W - (y * 20) / H + int((Seed >> 16) % 17) - 8;
      const bool Stroke = ((x / 7 + y / 11) % 9 == 0) && y > 100 && y < 600;
      const bool CodeLine = y > 720 && y < 790 && (x / 12) % 3 != 0 && x > 200 && x < 1600;
      if (Stroke) v = 60 + int((Seed >> 20) % 30);
      if (CodeLine) v = 25 + int((Seed >> 20) % 20);
      Row[x] = uint8_t(v);
    }
  }
  return D;
}

void BM_OtsuLevel(benchmark::State& State) {
  auto D = GreyCheque();
  for (auto _ : State) benchmark::DoNotOptimize(D->CalcAutoThreshold(tmOtsu, 0, 255));
  State.SetItemsProcessed(State.iterations() * int64_t(D->Width()) * D->Height());
}
BENCHMARK(BM_OtsuLevel)->Unit(benchmark::kMillisecond);

// Binarising costs the same on every pass, so the image is thresholded again in place.
void BM_Threshold(benchmark::State& State) {
  auto D = GreyCheque();
  for (auto _ : State) {
    D->Threshold(128, false, 0, 255);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(D->Width()) * D->Height());
}
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond);

// The whole road from a fresh grey cheque: the Otsu level, then binarising at it.
void BM_OtsuAndThreshold(benchmark::State& State) {
  auto Source = GreyCheque();
  TDIB D;
  D.New(int32_t(Source->Width()), int32_t(Source->Height()), pf8bit, 300, 300);
  for (auto _ : State) {
    State.PauseTiming();
    for (uint32_t y = 0; y < D.Height(); ++y)
      std::copy_n(Source->ScanLine(int32_t(y)), D.Width(), D.ScanLine(int32_t(y)));
    State.ResumeTiming();
    const uint8_t Level = D.CalcAutoThreshold(tmOtsu, 0, 255);
    D.Threshold(Level, false, 0, 255);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(D.Width()) * D.Height());
}
BENCHMARK(BM_OtsuAndThreshold)->Unit(benchmark::kMillisecond);

}  // namespace
