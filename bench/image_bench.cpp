// Speed of the image operations on the road of a read: scaling a 300-dpi cheque to the
// working resolution, copies, and turning it grey.
#include <benchmark/benchmark.h>

#include "image/dibunit.h"

namespace {

// A 24-bit cheque of 8 by 3.67 inches at 300 dpi: paper tint, a band of dark strokes along
// the bottom and some texture, so no row or column is uniform.
const TDIB& Cheque() {
  static const TDIBPtr D = [] {
    auto C = std::make_unique<TDIB>();
    C->New(2400, 1100, pf24bit, 300, 300);
    uint32_t Seed = 12345;
    for (int32_t y = 0; y < 1100; ++y) {
      uint8_t* P = C->ScanLine(y);
      for (int32_t x = 0; x < 2400; ++x, P += 3) {
        Seed = Seed * 1103515245u + 12345u;
        const int Noise = int(Seed >> 27);
        const bool Ink = y > 980 && y < 1040 && (x / 7) % 3 == 0;
        P[0] = uint8_t(Ink ? 20 + Noise : 200 + Noise + (x % 23));
        P[1] = uint8_t(Ink ? 25 + Noise : 215 + Noise + (y % 17));
        P[2] = uint8_t(Ink ? 30 + Noise : 225 + Noise);
      }
    }
    return C;
  }();
  return *D;
}

void BM_ScaleChequeTo150DpiInterpolated(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto D = Cheque().Duplicate();
    State.ResumeTiming();
    D->Scale(1200, 550, true);
    benchmark::DoNotOptimize(D->Bits());
  }
}
BENCHMARK(BM_ScaleChequeTo150DpiInterpolated)->Unit(benchmark::kMillisecond);

void BM_TrueColorToGray256Cheque(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto D = Cheque().Duplicate();
    State.ResumeTiming();
    D->TrueColorToGray256(gcWeighed, true, true, true);
    benchmark::DoNotOptimize(D->Bits());
  }
}
BENCHMARK(BM_TrueColorToGray256Cheque)->Unit(benchmark::kMillisecond);

// The cheque one column wider, so the boxes of a halving are not all two wide, in the three
// formats a read meets.
const TDIB& OddCheque(TPixelFormat Format) {
  static const auto Make = [](TPixelFormat F) {
    auto D = Cheque().Duplicate();
    D->Resize(2401, 1100, 0xFF);
    if (F != pf24bit) D->TrueColorToGray256(gcWeighed, true, true, true);
    if (F == pf1bit) D->Gray256ToMono();
    return D;
  };
  static const TDIBPtr Colour = Make(pf24bit), Grey = Make(pf8bit), Mono = Make(pf1bit);
  return Format == pf24bit ? *Colour : Format == pf8bit ? *Grey : *Mono;
}

void BM_ScaleOddChequeToHalf(benchmark::State& State) {
  const TDIB& Source = OddCheque(TPixelFormat(State.range(0)));
  for (auto _ : State) {
    State.PauseTiming();
    auto D = Source.Duplicate();
    State.ResumeTiming();
    D->Scale(1200, 550, true);
    benchmark::DoNotOptimize(D->Bits());
  }
}
BENCHMARK(BM_ScaleOddChequeToHalf)->ArgName("format")->Arg(pf24bit)->Arg(pf8bit)->Arg(pf1bit)->Unit(benchmark::kMillisecond);

// The read's working copy: the scale straight from the host's image.
void BM_ScaledCopyOddChequeToHalf(benchmark::State& State) {
  const TDIB& Source = OddCheque(TPixelFormat(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(Source.ScaledCopy(1200, 550)->Bits());
}
BENCHMARK(BM_ScaledCopyOddChequeToHalf)->ArgName("format")->Arg(pf24bit)->Arg(pf8bit)->Arg(pf1bit)->Unit(benchmark::kMillisecond);

void BM_DuplicateCheque(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(Cheque().Duplicate()->Bits());
}
BENCHMARK(BM_DuplicateCheque)->Unit(benchmark::kMillisecond);

}  // namespace
