// Speed of the analysis on the road of a read: the automatic deskew of a 150-dpi colour cheque
// with the recogniser's arguments, and the 8-connected components of a 300-dpi binarised page,
// beside Leptonica's connected components of the same page when that library is present.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "bench_pages.h"

#ifdef HALVE13B_WITH_LEPTONICA
#include <allheaders.h>
#endif

namespace {

// An 8 by 3.67 inch cheque at 150 dpi, turned by 1.5 degrees: tinted, textured paper, six lines
// of handwriting-sized marks and a code line of 0.117-inch glyphs along the bottom.
const TDIB& Cheque150() {
  static const TDIBPtr D = [] {
    auto C = std::make_unique<TDIB>();
    C->New(1200, 550, pf24bit, 150, 150);
    const double A = 1.5 * 3.14159265358979323846 / 180;
    uint32_t Seed = 777;
    for (int32_t Y = 0; Y < 550; ++Y) {
      uint8_t* P = C->ScanLine(Y);
      for (int32_t X = 0; X < 1200; ++X, P += 3) {
        const double U = X * std::cos(A) + Y * std::sin(A), V = Y * std::cos(A) - X * std::sin(A);
        const int Line = int(V) / 60, Cell = int(U) / 9;
        const bool Text = V > 40 && V < 400 && int(V) % 60 < 12 && U > 60 && U < 1100 &&
                          int(U) % 9 < 6 && ((Line * 31 + Cell * 17) % 7) < 5;
        const bool Code = V > 490 && V < 508 && U > 100 && U < 1000 && int(U) % 19 < 12;
        const int Noise = int(Next(Seed) % 24);
        const bool Ink = Text || Code;
        P[0] = uint8_t(Ink ? 60 + Noise : 190 + Noise + X % 19);
        P[1] = uint8_t(Ink ? 30 + Noise : 205 + Noise);
        P[2] = uint8_t(Ink ? 25 + Noise : 220 + Noise);
      }
    }
    return C;
  }();
  return *D;
}

// The cheque in the three formats a read meets.
const TDIB& Cheque150(TPixelFormat Format) {
  static const auto Make = [](TPixelFormat F) {
    auto D = Cheque150().Duplicate();
    if (F != pf24bit) D->TrueColorToGray256(gcWeighed, true, true, true);
    if (F == pf1bit) D->Gray256ToMono();
    return D;
  };
  static const TDIBPtr Colour = Make(pf24bit), Grey = Make(pf8bit), Mono = Make(pf1bit);
  return Format == pf24bit ? *Colour : Format == pf8bit ? *Grey : *Mono;
}

void BM_AutoDeskewCheque150(benchmark::State& State) {
  const TDIB& Source = Cheque150(TPixelFormat(State.range(0)));
  double Angle = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto D = Source.Duplicate();
    State.ResumeTiming();
    Angle = D->AutoDeskew(5.0, 0.0, 0, 0, -1, true);
    benchmark::DoNotOptimize(D->Bits());
  }
  State.counters["degrees"] = Angle;
}
BENCHMARK(BM_AutoDeskewCheque150)->ArgName("format")->Arg(pf24bit)->Arg(pf8bit)->Arg(pf1bit)->Unit(benchmark::kMillisecond);

void BM_DetectSkewCheque150(benchmark::State& State) {
  auto D = Cheque150().Duplicate();
  for (auto _ : State) benchmark::DoNotOptimize(D->DetectSkew(5.0, 0.0, 0, 0));
}
BENCHMARK(BM_DetectSkewCheque150)->Unit(benchmark::kMillisecond);

void BM_SegmentBlobFullPage300(benchmark::State& State) {
  const TDIB& D = Page300();
  int32_t Count = 0;
  for (auto _ : State) {
    TBlobList L;
    D.SegmentBlob(ctFull, 0, 0, 0, &L, -1);
    Count = L.Count();
  }
  State.counters["components"] = Count;
}
BENCHMARK(BM_SegmentBlobFullPage300)->Unit(benchmark::kMillisecond);

#ifdef HALVE13B_WITH_LEPTONICA
// The same page as a Leptonica image, foreground bits set where the page is black.
PIX* LeptonicaPage() {
  static PIX* Pix = [] {
    const TDIB& D = Page300();
    PIX* P = pixCreate(int32_t(D.Width()), int32_t(D.Height()), 1);
    l_uint32* Data = pixGetData(P);
    const l_int32 Wpl = pixGetWpl(P);
    for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
      for (int32_t X = 0; X < int32_t(D.Width()); ++X)
        if (D.GetPixelValue(X, Y) == D.GetBlackValue()) SET_DATA_BIT(Data + Y * Wpl, X);
    return P;
  }();
  return Pix;
}

// Bounding boxes only.
void BM_LeptonicaConnCompBoxes(benchmark::State& State) {
  PIX* P = LeptonicaPage();
  l_int32 Count = 0;
  for (auto _ : State) {
    BOXA* B = pixConnComp(P, nullptr, 8);
    Count = boxaGetCount(B);
    boxaDestroy(&B);
  }
  State.counters["components"] = Count;
}
BENCHMARK(BM_LeptonicaConnCompBoxes)->Unit(benchmark::kMillisecond);

// Boxes and one image per component, the nearest to our items that keep their pixels.
void BM_LeptonicaConnCompPixa(benchmark::State& State) {
  PIX* P = LeptonicaPage();
  l_int32 Count = 0;
  for (auto _ : State) {
    PIXA* A = nullptr;
    BOXA* B = pixConnComp(P, &A, 8);
    Count = boxaGetCount(B);
    boxaDestroy(&B);
    pixaDestroy(&A);
  }
  State.counters["components"] = Count;
}
BENCHMARK(BM_LeptonicaConnCompPixa)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
