// The score maps of one read: the fourteen glyph templates at the four sizes of a 150-dpi working
// image over a 19-row band, on one channel (grey) and on four (colour), through the vector path
// and one window at a time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/band_correlation.h"
#include "engine/template_recognizer.h"
#include "image/dibunit.h"

namespace {

constexpr int32_t Width = 882, Height = 424, Dpi = 150;
const TRect Band{106, 382, 833, 400};

std::unique_ptr<TDIB> Noise(uint32_t Seed) {
  auto D = std::make_unique<TDIB>();
  D->New(Width, Height, pf8bit, Dpi, Dpi);
  std::mt19937 Rng(Seed);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) D->ScanLine(y)[x] = uint8_t(Rng() % 256);
  return D;
}

void ScoreMaps(benchmark::State& State) {
  const bool PerWindow = State.range(0) != 0;
  const int32_t ChannelCount = int32_t(State.range(1));
  std::vector<std::unique_ptr<TDIB>> Images;
  std::vector<const TDIB*> Channels;
  for (int32_t c = 0; c < ChannelCount; ++c) {
    Images.push_back(Noise(uint32_t(c + 1)));
    Channels.push_back(Images.back().get());
  }
  // Gaps of eight columns after every twelve, about as many as a code line has.
  std::vector<bool> Skip(Width, false);
  for (int32_t x = 0; x < Width; ++x) Skip[size_t(x)] = x % 20 >= 12;
  std::vector<std::unique_ptr<TDIB>> Templates;
  for (int32_t i = 0; i < 14; ++i)
    for (const auto& S : {TPoint{99, 99}, TPoint{99, 101}, TPoint{100, 99}, TPoint{100, 101}})
      Templates.push_back(MakeGlyphTemplate(i, S.X, S.Y, Dpi));
  const int32_t BW = Band.Right - Band.Left + 1, BH = Band.Bottom - Band.Top + 1;
  std::vector<uint8_t> Map(size_t(BW) * size_t(BH));
  for (auto _ : State) {
    TBandCorrelator Correlator(Channels, Band.Top - 22, Band.Bottom + 22);
    Correlator.SetPerWindow(PerWindow);
    for (const auto& T : Templates) {
      const int32_t hw = int32_t(T->Width()) / 2;
      Correlator.RaiseScores(*T, TRect{Band.Left + hw, Band.Top + 6, Band.Right - hw, Band.Bottom - 6}, Skip,
                             Map.data(), Band);
    }
    benchmark::DoNotOptimize(Map.data());
  }
}

BENCHMARK(ScoreMaps)
    ->ArgNames({"per_window", "channels"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
