// The in-place median filter on a grey 300-dpi letter page, beside Leptonica's when it is there.
#include <benchmark/benchmark.h>

#include <random>

#include "image/dibunit.h"

#ifdef HALVE13B_WITH_LEPTONICA
#include <allheaders.h>
#endif

namespace {

// Letter size at 300 dpi; both the page and Leptonica's copy of it, and the item count per pass,
// use these.
constexpr int PageW = 2550, PageH = 3300;

// Light noisy paper with dark strokes and a few specks.
const TDIB& GrayPage() {
  // Built on the first call and kept for the program's life; the fixed seed 5 gives every run the
  // same pixels.
  static const TDIBPtr D = [] {
    auto P = std::make_unique<TDIB>();
    P->New(PageW, PageH, pf8bit, 300, 300);
    std::mt19937 Gen(5);
    for (int y = 0; y < PageH; ++y) {
      uint8_t* Row = P->ScanLine(y);
      for (int x = 0; x < PageW; ++x) {
        // Ink falls in the first 7-pixel column of every 35 (x 0..6, 35..41, ...) within every
        // third 40-row band (y 0..39, 120..159, ...).
        const bool Ink = (x / 7) % 5 == 0 && (y / 40) % 3 == 0;
        // Gen is drawn here for every pixel and again for the value below, so the pixels depend on
        // this order of draws.
        const bool Speck = Gen() % 500 == 0;
        // Ink and specks take 30..79 and paper 185..244, so a speck is a lone dark pixel that a
        // median window removes.
        Row[x] = uint8_t(Ink || Speck ? 30 + Gen() % 50 : 185 + Gen() % 60);
      }
    }
    return P;
  }();
  return *D;
}

void Median(benchmark::State& State, int Size) {
  const TDIB& Source = GrayPage();
  for (auto _ : State) {
    // The filter rewrites the page in place, so each pass gets an unfiltered copy, and making it
    // is left out of the time.
    State.PauseTiming();
    TDIB D;
    D.New(Source.Handle());
    State.ResumeTiming();
    D.MedianFilter(Size, Size, 0);
    // Keeps the filtered bits observable so the work cannot be dropped.
    benchmark::DoNotOptimize(D.Bits());
  }
  // One item is one page pixel, so the reported rate is pixels per second.
  State.SetItemsProcessed(State.iterations() * int64_t(PageW) * PageH);
}

void BM_MedianFilter3x3_300dpiPage(benchmark::State& S) { Median(S, 3); }
void BM_MedianFilter5x5_300dpiPage(benchmark::State& S) { Median(S, 5); }

}  // namespace

BENCHMARK(BM_MedianFilter3x3_300dpiPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianFilter5x5_300dpiPage)->Unit(benchmark::kMillisecond);

#ifdef HALVE13B_WITH_LEPTONICA
namespace {

// Copied once through SET_DATA_BYTE, which places each byte correctly in Leptonica's 32-bit words;
// Wpl is the words per row.
PIX* LeptonicaGrayPage() {
  static PIX* Pix = [] {
    const TDIB& D = GrayPage();
    PIX* P = pixCreate(PageW, PageH, 8);
    l_uint32* Data = pixGetData(P);
    const l_int32 Wpl = pixGetWpl(P);
    for (int y = 0; y < PageH; ++y)
      for (int x = 0; x < PageW; ++x) SET_DATA_BYTE(Data + y * Wpl, x, D.ScanLine(y)[x]);
    return P;
  }();
  return Pix;
}

// Leptonica's filter makes a new image; ours rewrites the page in place.
void LeptonicaMedian(benchmark::State& State, int Size) {
  PIX* P = LeptonicaGrayPage();
  for (auto _ : State) {
    // The new image is made and destroyed inside the loop, so its allocation and release count in
    // the time.
    PIX* R = pixMedianFilter(P, Size, Size);
    benchmark::DoNotOptimize(R);
    pixDestroy(&R);
  }
  State.SetItemsProcessed(State.iterations() * int64_t(PageW) * PageH);
}

void BM_LeptonicaMedianFilter3x3_300dpiPage(benchmark::State& S) { LeptonicaMedian(S, 3); }
void BM_LeptonicaMedianFilter5x5_300dpiPage(benchmark::State& S) { LeptonicaMedian(S, 5); }

}  // namespace

BENCHMARK(BM_LeptonicaMedianFilter3x3_300dpiPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaMedianFilter5x5_300dpiPage)->Unit(benchmark::kMillisecond);
#endif
