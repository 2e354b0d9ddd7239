// One synthetic cheque from a seed, and a folder of them with their truth table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conditions.h"

class TDIB;

namespace cheques {

struct Cheque {
  std::unique_ptr<TDIB> Image;
  std::string Line;        // the code line as read: left to right, no spaces
  std::string Conditions;  // comma-separated condition names
};

Cheque MakeCheque(uint64_t Seed, const Options& Fixed);

struct TruthRow {
  std::string File, Line, Conditions;
};

// Writes cheque-NNNN.bmp for N = First .. First + Count - 1 into Folder (which must exist)
// and their rows into Folder/truth.tsv, which is replaced, or extended when Append is set.
// Cheque N depends only on Seed, N and the fixed options. Previews adds cheque-NNNN.png.
std::vector<TruthRow> WriteCheques(const std::string& Folder, int First, int Count, uint64_t Seed,
                                   const Options& Fixed, bool Append = false, bool Previews = false);

std::vector<TruthRow> ReadTruth(const std::string& Path);

}  // namespace cheques
