// Time of one read, per engine, resolution and pixel format, on a generated cheque of the
// default layout with a security background and a slight rotation; memory as the process's
// peak resident size. Until the library defines the C interface every case reports why it
// was skipped.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cheque_set.h"
#include "engine.h"
#include "image/dibunit.h"

namespace {

namespace fs = std::filesystem;

// One cheque per resolution and format, written once into a temporary folder.
class Cheques {
public:
  Cheques() {
    std::string Folder = (fs::temp_directory_path() / "halve13b-read-bench-XXXXXX").string();
    if (mkdtemp(Folder.data())) FFolder = Folder;
  }
  ~Cheques() {
    if (!FFolder.empty()) fs::remove_all(FFolder);
  }
  std::string File(int Dpi, int Format) {
    static const char* const Formats[] = {"colour", "grey", "bitonal"};
    const std::string Sub = FFolder + "/" + std::to_string(Dpi) + Formats[Format];
    if (!fs::exists(Sub + "/cheque-0001.bmp")) {
      fs::create_directories(Sub);
      cheques::Options O;
      std::string Error;
      O.Set("dpi", std::to_string(Dpi), Error);
      O.Set("format", Formats[Format], Error);
      O.Set("layout", "default16", Error);
      O.Set("background", "guilloche", Error);
      O.Set("rotation", "0.7", Error);
      O.Clean();
      cheques::WriteCheques(Sub, 1, 1, 2024, O);
    }
    return Sub + "/cheque-0001.bmp";
  }
  bool Usable() const { return !FFolder.empty(); }

private:
  std::string FFolder;
};

Cheques& Set() {
  static Cheques C;
  return C;
}

void BM_Read(benchmark::State& State) {
  const int Index = int(State.range(0)), Dpi = int(State.range(1)), Format = int(State.range(2));
  if (!Set().Usable()) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const std::string File = Set().File(Dpi, Format);
  accuracy::Engine E(HALVE13B_SHARED_LIBRARY, Index);
  if (!E.Ready()) {
    State.SkipWithError(E.Problem().c_str());
    return;
  }
  std::string Line;
  for (auto _ : State) {
    double Seconds = 0;
    if (!E.Read(File, Line, Seconds)) {
      State.SkipWithError("the read failed");
      return;
    }
    State.SetIterationTime(Seconds);
  }
  State.counters["chars"] = double(Line.size());
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  State.counters["peak_MB"] = double(Usage.ru_maxrss) / 1024;
}

// A letter page in grey at Dpi with a cheque of the default layout in its bottom left corner,
// written once into the bench's folder.
std::string LetterPage(int Dpi) {
  const std::string File = Set().File(Dpi, 1);
  const std::string Page = File.substr(0, File.rfind('/')) + "/letter-page.bmp";
  if (fs::exists(Page)) return Page;
  TDIB Cheque, Letter;
  Cheque.LoadFromFile(File, 0, 300, nullptr, true, nullptr, nullptr);
  Letter.New("Letter", pf8bit, Dpi);
  Letter.FillAll(255);
  const uint32_t W = std::min(Cheque.Width(), Letter.Width()), H = std::min(Cheque.Height(), Letter.Height());
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x)
      Letter.ScanLine(int32_t(Letter.Height() - H + y))[x] = Cheque.ScanLine(int32_t(y))[x];
  Letter.SaveBMPToFile(Page);
  return Page;
}

// A whole read of a letter page by the command-line host in a process of its own, so that its
// peak resident size is the read's alone: load, read and the host's own start.
void BM_ReadLetterPage(benchmark::State& State) {
  const int Dpi = int(State.range(0));
  if (!Set().Usable()) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const std::string Page = LetterPage(Dpi);
  long PeakKB = 0;
  for (auto _ : State) {
    const pid_t Child = fork();
    if (Child == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execl(HALVE13B_READ_HOST, "e13b-read", Page.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    // 4 is a read that found no code line: still a whole read.
    if (Child < 0 || wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
        (WEXITSTATUS(Status) != 0 && WEXITSTATUS(Status) != 4)) {
      State.SkipWithError("the host failed");
      return;
    }
    PeakKB = std::max(PeakKB, long(Usage.ru_maxrss));
  }
  State.counters["peak_MB"] = double(PeakKB) / 1024;
  State.counters["image_MB"] = double(fs::file_size(Page)) / (1 << 20);
}

BENCHMARK(BM_ReadLetterPage)->ArgNames({"dpi"})->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// Engine 0 template, 1 matrix; 200 and 300 dpi; formats colour, grey, bitonal.
BENCHMARK(BM_Read)
    ->ArgNames({"engine", "dpi", "format"})
    ->ArgsProduct({{0, 1}, {200, 300}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
