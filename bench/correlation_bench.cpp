// The score maps of one read: the fourteen glyph templates at the four sizes of a 150-dpi working
// image over a 19-row band, on one channel (grey) and on four (colour), through each path.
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
  const auto Path = TCorrelationPath(State.range(0));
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
  const int32_t BW = Band.Right - Band.Left + 1, BH = Band.Bottom - Band.Top + 1;
  std::vector<uint8_t> Maps(size_t(14) * size_t(BW) * size_t(BH));
  std::vector<uint8_t*> ClassMaps;
  for (int32_t i = 0; i < 14; ++i) ClassMaps.push_back(Maps.data() + size_t(i) * size_t(BW) * size_t(BH));
  std::vector<std::vector<std::unique_ptr<TDIB>>> Sizes;
  for (const auto& S : {TPoint{99, 99}, TPoint{99, 101}, TPoint{100, 99}, TPoint{100, 101}}) {
    Sizes.emplace_back();
    for (int32_t i = 0; i < 14; ++i) Sizes.back().push_back(MakeGlyphTemplate(i, S.X, S.Y, Dpi));
  }
  for (auto _ : State) {
    TBandCorrelator Correlator(Channels, TRect{Band.Left, Band.Top - 5, Band.Right, Band.Bottom + 5});
    Correlator.SetPath(Path);
    for (const auto& Templates : Sizes) {
      std::vector<const TDIB*> List;
      for (const auto& T : Templates) List.push_back(T.get());
      const int32_t hw = int32_t(Templates[0]->Width()) / 2;
      Correlator.RaiseScores(List, TRect{Band.Left + hw, Band.Top + 6, Band.Right - hw, Band.Bottom - 6}, Skip,
                             ClassMaps, Band);
    }
    benchmark::DoNotOptimize(Maps.data());
  }
}

BENCHMARK(ScoreMaps)
    ->ArgNames({"path", "channels"})  // path 0 widest, 1 AVX2, 2 one window at a time
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
