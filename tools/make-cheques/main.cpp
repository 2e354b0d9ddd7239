// make-cheques: writes synthetic cheque images with known code lines and their truth table.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "cheque_set.h"

namespace {

// The listed options go before the ones described by OptionsHelp, which fills the trailing %s.
void Usage() {
  std::fprintf(stderr,
               "usage: make-cheques FOLDER COUNT SEED [options]\n"
               "Writes FOLDER/cheque-NNNN.bmp and FOLDER/truth.tsv (file, code line, conditions).\n"
               "Conditions not fixed by an option are drawn from the seed.\n"
               "  --first N   number of the first cheque (default 1)\n"
               "  --append    add rows to an existing truth.tsv instead of replacing it\n"
               "  --png       also write a PNG preview of each cheque\n%s",
               cheques::OptionsHelp());
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long Count = 0, Seed = 0, First = 1;
  // Exit code 2 marks a command-line error and 1 a failure while writing. COUNT is capped at
  // 100000.
  if (argc < 4 || !cheques::ParseUnsigned(argv[2], Count) || !cheques::ParseUnsigned(argv[3], Seed) || Count > 100000) {
    Usage();
    return 2;
  }
  cheques::Options Fixed;
  bool Append = false, Clean = false, Previews = false;
  for (int i = 4; i < argc; ++i) {
    const std::string Arg = argv[i];
    std::string Error;
    if (Arg == "--append") Append = true;
    else if (Arg == "--clean") Clean = true;
    else if (Arg == "--png") Previews = true;
    else if (Arg == "--first" && i + 1 < argc && cheques::ParseUnsigned(argv[i + 1], First) && First > 0 && First < 100000) ++i;
    else if (Arg.rfind("--", 0) == 0 && i + 1 < argc && Fixed.Set(Arg.substr(2), argv[i + 1], Error)) ++i;
    else {
      std::fprintf(stderr, "make-cheques: %s\n", Error.empty() ? ("bad argument " + Arg).c_str() : Error.c_str());
      Usage();
      return 2;
    }
  }
  // Runs after every option is read, so --clean acts the same wherever it appears on the line.
  if (Clean) Fixed.Clean();
  try {
    // The output folder is created first, and a failure there is reported through the same catch
    // as one from writing the cheques.
    std::filesystem::create_directories(argv[1]);
    cheques::WriteCheques(argv[1], int(First), int(Count), Seed, Fixed, Append, Previews);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "make-cheques: %s\n", E.what());
    return 1;
  }
  return 0;
}
