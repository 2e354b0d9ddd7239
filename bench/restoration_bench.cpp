// Speed of despeckling a 300-dpi letter page: text-sized marks with some twenty thousand specks
// of one to three pixels between them, as a 1-bit page and as an 8-bit grey scan (binarised on a
// copy first).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_pages.h"
#include "image/dibunit.h"

namespace {

// The shared text page with specks of one to three pixels at random places.
const TDIB& SpeckledPage300() {
  static const TDIBPtr D = [] {
    auto P = Page300().Duplicate();
    const uint32_t Black = uint32_t(P->GetBlackValue());
    uint32_t Seed = 99;
    for (int32_t K = 0; K < 20000; ++K) {
      const int32_t X = 1 + int32_t(Next(Seed) % 2546), Y = 1 + int32_t(Next(Seed) % 3296);
      const int32_t S = int32_t(Next(Seed) % 3);
      P->FillRect(TRect{X, Y, X + S, Y + S / 2}, Black);
    }
    return P;
  }();
  return *D;
}

const TDIB& SpeckledGrey300() {
  static const TDIBPtr D = [] {
    auto G = SpeckledPage300().Duplicate();
    G->SetPixelFormat(pf8bit);
    return G;
  }();
  return *D;
}

void Run(benchmark::State& State, const TDIB& Source) {
  int32_t Erased = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto D = Source.Duplicate();
    State.ResumeTiming();
    Erased = D->Despeckle(0, 0);
    benchmark::DoNotOptimize(D->Bits());
  }
  State.counters["erased"] = Erased;
}

void BM_DespecklePage300Mono(benchmark::State& State) { Run(State, SpeckledPage300()); }
BENCHMARK(BM_DespecklePage300Mono)->Unit(benchmark::kMillisecond);

void BM_DespecklePage300Grey(benchmark::State& State) { Run(State, SpeckledGrey300()); }
BENCHMARK(BM_DespecklePage300Grey)->Unit(benchmark::kMillisecond);

}  // namespace
