// accuracy: generates synthetic cheques, reads them with both engines through the C interface,
// and reports per condition how many code lines were read exactly, the character accuracy, the
// kinds of errors and the reading speed, as a table, a CSV file and a PNG chart.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart.h"
#include "cheque_set.h"
#include "engine.h"
#include "scores.h"

namespace {

namespace fs = std::filesystem;

// The position of each name is the engine index passed to Engine.
const char* const kEngineNames[2] = {"template", "matrix"};

void Usage() {
  std::fprintf(stderr,
               "usage: accuracy [--count N] [--seed S] [--out FOLDER] [--library PATH] [--keep]\n"
               "                [--no-scale-row] [--template-only]\n"
               "                [condition options]\n"
               "  --count N        cheques to generate (default 300)\n"
               "  --seed S         seed of the set (default 1)\n"
               "  --out FOLDER     where accuracy.csv and accuracy.png go (default .)\n"
               "  --library PATH   the shared library to read with (default: the one built)\n"
               "  --keep           keep the generated cheques and print their folder\n"
               "  --no-scale-row   skip the row of the template engine with scales 95-110 %%\n"
               "  --template-only  read with the template engine alone\n"
               "Condition options fix a condition for every cheque, as for make-cheques:\n%s",
               cheques::OptionsHelp());
}

// "all", then the conditions in the generator's order, then any others by name.
std::vector<std::string> ConditionOrder(const accuracy::Tallies& T) {
  // Only names present in T are used, in this list's order. Any other condition follows in the
  // tallies' own iteration order.
  static const char* const Known[] = {
      "all",  "default16", "default12",  "us",        "200dpi", "240dpi", "300dpi", "colour",
      "grey", "bitonal",   "tint",       "guilloche", "microprint", "band-print", "light-ink", "thin", "bold",
      "voids", "spots",    "jitter",     "rot1",      "rot3",   "blur",   "noise",  "jpeg", "border"};
  std::vector<std::string> Out;
  for (const char* K : Known)
    if (T.count(K)) Out.push_back(K);
  for (const auto& Entry : T)
    if (std::find(Out.begin(), Out.end(), Entry.first) == Out.end()) Out.push_back(Entry.first);
  return Out;
}

void PrintTable(const char* Engine, const accuracy::Tallies& T, const std::vector<std::string>& Order) {
  std::printf("\n%s engine\n", Engine);
  std::printf("%-12s %6s %7s %7s %8s %7s %7s %7s %7s %9s\n", "condition", "images", "exact", "exact%",
              "chars%", "subst", "missing", "extra", "failed", "reads/s");
  for (const std::string& C : Order) {
    const auto it = T.find(C);
    // Conditions without a tally are left out of this engine's table.
    if (it == T.end()) continue;
    const accuracy::Tally& t = it->second;
    std::printf("%-12s %6d %7d %7.1f %8.2f %7d %7d %7d %7d %9.1f\n", C.c_str(), t.Images, t.Exact,
                t.ExactPercent(), t.CharPercent(), t.Errors.Substitutions, t.Errors.Missing,
                t.Errors.Extra, t.Failed, t.ReadsPerSecond());
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long Count = 300, Seed = 1;
  std::string Out = ".", Library = HALVE13B_SHARED_LIBRARY;
  bool Keep = false, ScaleRow = true, TemplateOnly = false;
  cheques::Options Fixed;
  for (int i = 1; i < argc; ++i) {
    const std::string Arg = argv[i];
    // A value option at the end of the arguments has no value and falls through to the error
    // branch.
    const bool HasValue = i + 1 < argc;
    std::string Error;
    if (Arg == "--keep") Keep = true;
    else if (Arg == "--no-scale-row") ScaleRow = false;
    else if (Arg == "--template-only") TemplateOnly = true;
    else if (Arg == "--count" && HasValue && cheques::ParseUnsigned(argv[i + 1], Count) && Count > 0 && Count <= 100000) ++i;
    else if (Arg == "--seed" && HasValue && cheques::ParseUnsigned(argv[i + 1], Seed)) ++i;
    else if (Arg == "--out" && HasValue) Out = argv[++i];
    else if (Arg == "--library" && HasValue) Library = argv[++i];
    else if (Arg.rfind("--", 0) == 0 && HasValue && Fixed.Set(Arg.substr(2), argv[i + 1], Error)) ++i;
    else {
      std::fprintf(stderr, "accuracy: %s\n", Error.empty() ? ("bad argument " + Arg).c_str() : Error.c_str());
      Usage();
      return 2;
    }
  }

  // mkdtemp replaces the trailing XXXXXX in place, writing through Folder.data().
  std::string Folder = (fs::temp_directory_path() / "halve13b-accuracy-XXXXXX").string();
  if (!mkdtemp(Folder.data())) {
    std::perror("accuracy: cannot make a temporary folder");
    return 1;
  }
  int Status = 0;
  try {
    std::printf("Generating %llu cheques (seed %llu) in %s\n", Count, Seed, Folder.c_str());
    std::fflush(stdout);
    const auto Rows = cheques::WriteCheques(Folder, 1, int(Count), Seed, Fixed);

    accuracy::Tallies Results[2];
    // With --template-only, Results[1] stays empty.
    const int Engines = TemplateOnly ? 1 : 2;
    for (int e = 0; e < Engines; ++e) {
      accuracy::Engine Engine(Library, e);
      // An engine that is not ready is still run over every cheque, and each Read returns false.
      if (!Engine.Ready())
        std::printf("%s engine not available (%s): every line counts as unread\n", kEngineNames[e],
                    Engine.Problem().c_str());
      for (const auto& Row : Rows) {
        std::string Line;
        double Seconds = 0;
        const bool Ok = Engine.Read(Folder + "/" + Row.File, Line, Seconds);
        accuracy::AddToConditions(Results[e], Row.Conditions, Row.Line, Line, Ok, Seconds);
      }
    }

    // The template engine once more with its scale range widened: one row, every image.
    accuracy::Tallies Wide;
    // The engine is built even with --no-scale-row; the loop condition then reads nothing.
    accuracy::ScaleRangeEngine WideEngine(95, 110);
    for (size_t i = 0; ScaleRow && i < Rows.size(); ++i) {
      std::string Line;
      double Seconds = 0;
      const bool Ok = WideEngine.Read(Folder + "/" + Rows[i].File, Line, Seconds);
      // The wide-range results go only under "all".
      Wide["all"].Add(Rows[i].Line, Line, Ok, Seconds);
    }

    // The template tallies decide the order for every table, CSV row and chart row.
    const std::vector<std::string> Order = ConditionOrder(Results[0]);
    for (int e = 0; e < Engines; ++e) PrintTable(kEngineNames[e], Results[e], Order);
    if (ScaleRow) PrintTable("template (scales 95-110 %, this build's)", Wide, {"all"});

    fs::create_directories(Out);
    const std::string Csv = Out + "/accuracy.csv", Png = Out + "/accuracy.png";
    std::ofstream F(Csv);
    F << "engine,condition,images,exact,exact_percent,truth_chars,char_percent,substitutions,"
         "missing,extra,failed,read_seconds,reads_per_second\n";
    auto WriteRow = [&F](const char* Engine, const std::string& C, const accuracy::Tally& t) {
      char Buffer[512];
      // Each row is formatted into a 512-byte buffer, and snprintf cuts anything longer.
      std::snprintf(Buffer, sizeof Buffer, "%s,%s,%d,%d,%.2f,%ld,%.3f,%d,%d,%d,%d,%.6f,%.2f\n", Engine, C.c_str(),
                    t.Images, t.Exact, t.ExactPercent(), t.TruthChars, t.CharPercent(), t.Errors.Substitutions,
                    t.Errors.Missing, t.Errors.Extra, t.Failed, t.ReadSeconds, t.ReadsPerSecond());
      F << Buffer;
    };
    for (int e = 0; e < Engines; ++e)
      for (const std::string& C : Order) {
        const auto it = Results[e].find(C);
        if (it != Results[e].end()) WriteRow(kEngineNames[e], C, it->second);
      }
    if (ScaleRow) WriteRow("template-95-110", "all", Wide["all"]);
    // A failed write throws, which sets Status 1; the temporary folder is still removed below
    // unless --keep was given.
    if (!F.flush()) throw std::runtime_error("cannot write " + Csv);
    // Both series are always charted; with --template-only the matrix bars all have zero length.
    accuracy::WriteChart(Png, Order, {{"template engine", &Results[0]}, {"matrix engine", &Results[1]}},
                         "Character accuracy per condition, " + std::to_string(Count) + " cheques");
    std::printf("\nWrote %s and %s\n", Csv.c_str(), Png.c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "accuracy: %s\n", E.what());
    Status = 1;
  }
  // This runs after success or failure, so the generated cheques are removed unless kept.
  if (Keep) std::printf("The cheques are in %s\n", Folder.c_str());
  else fs::remove_all(Folder);
  return Status;
}
