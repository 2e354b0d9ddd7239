/*
 * Builds synthetic cheques from seeds and writes them, with a tab-separated truth table, into a
 * folder. MakeCheque draws the conditions, takes three child streams from the same generator for
 * the code line, the printing and the scan, and draws BandPrint only after them. It then prints
 * the page and scans it into the image. WriteCheques seeds each cheque from the set seed and its
 * number and writes one row per file. ReadTruth parses those rows back.
 */
#include "cheque_set.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bmp_file.h"
#include "image/dibunit.h"
#include "page.h"
#include "png_file.h"
#include "scan.h"

namespace cheques {

Cheque MakeCheque(uint64_t Seed, const Options& Fixed) {
  Rng R(Seed);
  Conditions C = Choose(R, Fixed);
  // Separate streams, so that fixing a condition does not move the draws of the others.
  Rng LineRng(R.Next()), PrintRng(R.Next()), ScanRng(R.Next());
  // Drawn after the three streams so that they get the same values they would without this draw.
  C.BandPrint = ChooseBandPrint(R, Fixed);
  const CodeLine Line = MakeCodeLine(C.Kind, LineRng);
  CodeLinePlacement Placed;
  const Page Printed = DrawCheque(C, Line, PrintRng, Placed);
  return {Scan(Printed, C, ScanRng), Line.Text(), C.Labels()};
}

std::vector<TruthRow> WriteCheques(const std::string& Folder, int First, int Count, uint64_t Seed,
                                   const Options& Fixed, bool Append, bool Previews) {
  std::vector<TruthRow> Rows;
  std::ofstream Truth(Folder + "/truth.tsv", Append ? std::ios::app : std::ios::trunc);
  if (!Truth) throw std::runtime_error("cannot write " + Folder + "/truth.tsv");
  for (int i = First; i < First + Count; ++i) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "cheque-%04d.bmp", i);
    // The seed comes from the set seed and the cheque number, so cheque 7 is the same whether the
    // run starts at 0 or at 7.
    Cheque C = MakeCheque(ItemSeed(Seed, uint64_t(i)), Fixed);
    SaveBmp(*C.Image, Folder + "/" + Name);
    if (Previews) SavePng(*C.Image, Folder + "/" + std::string(Name, 11) + ".png");
    Rows.push_back({Name, C.Line, C.Conditions});
    Truth << Name << '\t' << C.Line << '\t' << C.Conditions << '\n';
  }
  // Errors of any row written above show up here, since the stream keeps its failure state.
  if (!Truth.flush()) throw std::runtime_error("cannot write " + Folder + "/truth.tsv");
  return Rows;
}

std::vector<TruthRow> ReadTruth(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) throw std::runtime_error("cannot read " + Path);
  std::vector<TruthRow> Rows;
  std::string L;
  while (std::getline(In, L)) {
    // Blank lines and lines starting with '#' are skipped as comments.
    if (L.empty() || L[0] == '#') continue;
    // b stays npos when there is no first tab. A row needs at least two tabs, and any later tabs
    // stay in the third field.
    const size_t a = L.find('\t'), b = a == std::string::npos ? a : L.find('\t', a + 1);
    if (b == std::string::npos) throw std::runtime_error("malformed row in " + Path + ": " + L);
    Rows.push_back({L.substr(0, a), L.substr(a + 1, b - a - 1), L.substr(b + 1)});
  }
  return Rows;
}

}  // namespace cheques
