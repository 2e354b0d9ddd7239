// The local-mean binarisation that every read runs on its code-line band, and the box mean
// under it.
#include <benchmark/benchmark.h>

#include "grey_page.h"
#include "image/dibunit.h"

namespace {

// D is set up from the source's handle while timing is paused, so only the threshold is measured.
// Items are W x H pixels per iteration.
void DynamicThreshold(benchmark::State& State, int W, int H) {
  TDIB Source;
  MakeGray(Source, W, H);
  for (auto _ : State) {
    State.PauseTiming();
    TDIB D;
    D.New(Source.Handle());
    State.ResumeTiming();
    D.DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
    benchmark::DoNotOptimize(D.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}

void BM_DynamicThresholdAverage_300dpiCheque(benchmark::State& S) { DynamicThreshold(S, 1800, 825); }
void BM_DynamicThresholdAverage_150dpiCodeLineStrip(benchmark::State& S) { DynamicThreshold(S, 900, 94); }

// T is made once at the cheque's size and reused as every mean's output, so no allocation falls
// inside the timed loop.
void BM_CalcMeanArea8Bit_300dpiCheque(benchmark::State& State) {
  TDIB D, T;
  MakeGray(D, 1800, 825);
  T.New(1800, 825, pf8bit, 300, 300);
  for (auto _ : State) {
    D.CalcMeanArea8Bit(T, 5, 5);
    benchmark::DoNotOptimize(T.Bits());
  }
  State.SetItemsProcessed(State.iterations() * 1800 * 825);
}

}  // namespace

BENCHMARK(BM_DynamicThresholdAverage_300dpiCheque)->Unit(benchmark::kMillisecond);
// The code-line strip is small, so this case reports in microseconds.
BENCHMARK(BM_DynamicThresholdAverage_150dpiCodeLineStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcMeanArea8Bit_300dpiCheque)->Unit(benchmark::kMillisecond);
