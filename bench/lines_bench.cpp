// Speed of the ruled-line work on a 300-dpi form: the run-length line detector in both
// directions, and the removal of the horizontal and of the vertical rules with fringe cleaning
// and stroke repair.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "analysis/line_detector.h"
#include "image/dibunit.h"

namespace {

uint32_t Next(uint32_t& Seed) {
  Seed = Seed * 1103515245u + 12345u;
  return Seed >> 16;
}

void Fill(TDIB& D, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  for (int32_t y = Top; y <= Bottom; ++y)
    for (int32_t x = Left; x <= Right; ++x) D.SetPixelValue(x, y, D.GetBlackValue());
}

// A letter form at 300 dpi, binarised: a grid of 3-pixel rules (25 rows of fields, 4 columns),
// and in every field a line of handwriting-sized strokes, some of them crossing the rule below.
const TDIB& Form300() {
  static const TDIBPtr D = [] {
    auto P = std::make_unique<TDIB>();
    P->New(2550, 3300, pf1bit, 300, 300);
    P->BlankAll();
    const int32_t Left = 150, Right = 2400, Top = 300, Pitch = 110;
    for (int32_t Row = 0; Row <= 25; ++Row) Fill(*P, Left, Top + Row * Pitch, Right, Top + Row * Pitch + 2);
    for (int32_t Col = 0; Col <= 4; ++Col) {
      const int32_t X = Left + Col * (Right - Left) / 4;
      Fill(*P, X, Top, X + 2, Top + 25 * Pitch + 2);
    }
    uint32_t Seed = 2525;
    for (int32_t Row = 0; Row < 25; ++Row)
      for (int32_t Ch = 0; Ch < 80; ++Ch) {
        const int32_t X0 = Left + 20 + Ch * 27, Y0 = Top + Row * Pitch + 40;
        for (int Stroke = int(Next(Seed) % 4); Stroke >= 0; --Stroke) {
          const bool Vertical = Next(Seed) % 2 == 0;
          const int32_t X = X0 + int32_t(Next(Seed) % 16), Y = Y0 + int32_t(Next(Seed) % 30);
          const int32_t Len = 6 + int32_t(Next(Seed) % (Vertical ? 60 : 16));
          Fill(*P, X, Y, Vertical ? X + 2 : X + Len, Vertical ? Y + Len : Y + 2);
        }
      }
    return P;
  }();
  return *D;
}

void BM_LineDetector(benchmark::State& State) {
  const TDIB& D = Form300();
  TLineDetector Detector;
  Detector.FMinLen = 200;
  Detector.FMaxDisconnectivity = 3;
  Detector.FMaxSkew = 2.0;
  Detector.FMinRatio = 10.0;
  for (auto _ : State) {
    Detector.execute(D);
    benchmark::DoNotOptimize(Detector.HorzLines().Count());
  }
  State.counters["horizontal"] = Detector.HorzLines().Count();
  State.counters["vertical"] = Detector.VertLines().Count();
}
BENCHMARK(BM_LineDetector)->Unit(benchmark::kMillisecond);

template <bool Horizontal>
void BM_RemoveLines(benchmark::State& State) {
  int32_t Lines = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TDIBPtr D = Form300().Duplicate();
    State.ResumeTiming();
    Lines = Horizontal ? D->RemoveHLines(200, 3, 10, true, true) : D->RemoveVLines(200, 3, 10, true, true);
  }
  State.counters["lines"] = Lines;
}
BENCHMARK(BM_RemoveLines<true>)->Name("BM_RemoveHLines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveLines<false>)->Name("BM_RemoveVLines")->Unit(benchmark::kMillisecond);

}  // namespace
