// A whole read of the default engine through the C interface, on sample cheques at the
// resolutions and formats hosts pass most.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "halve13b.h"
#include "image/dibunit.h"

namespace {

// A sample cheque, brought to Dpi by interpolated scaling when it has another resolution.
std::unique_ptr<TDIB> Cheque(const std::string& File, int32_t Dpi) {
  auto D = std::make_unique<TDIB>();
  D->LoadFromFile(std::string(HALVE13B_SOURCE_DIR) + "/samples/" + File);
  const int32_t From = D->XResolution();
  if (From != Dpi) {
    D->Scale(int32_t(int64_t(D->Width()) * Dpi / From), int32_t(int64_t(D->Height()) * Dpi / From), true);
    D->SetXResolution(Dpi);
    D->SetYResolution(Dpi);
  }
  return D;
}

void Read(benchmark::State& State, const std::string& File, int32_t Dpi) {
  auto D = Cheque(File, Dpi);
  E13B_SESSION Session = 0;
  if (E13B_Init(nullptr, nullptr, &Session) != E13B_OK) {
    State.SkipWithError("no session");
    return;
  }
  for (auto _ : State) {
    if (E13B_Read(Session, E13B_IMAGE(D->Handle()), 0) != E13B_OK) State.SkipWithError("read failed");
  }
  int32_t Length = 0;
  E13B_ResultLineLength(Session, 0, &Length);
  State.counters["chars"] = Length;
  E13B_Done(Session);
}

void BM_Read_300dpiColour(benchmark::State& S) { Read(S, "cheque-0011.bmp", 300); }
void BM_Read_300dpiGrey(benchmark::State& S) { Read(S, "cheque-0001.bmp", 300); }
void BM_Read_200dpiBitonal(benchmark::State& S) { Read(S, "cheque-0008.bmp", 200); }

BENCHMARK(BM_Read_300dpiColour)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Read_300dpiGrey)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Read_200dpiBitonal)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
