// How a read compares with the truth, and the tallies per condition.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace accuracy {

// Edit operations of a least-cost alignment of Read against Truth.
struct Edits {
  int Substitutions = 0;
  int Missing = 0;  // truth characters the read lacks
  int Extra = 0;    // read characters the truth lacks
  int Distance() const { return Substitutions + Missing + Extra; }
};
Edits Compare(const std::string& Truth, const std::string& Read);

struct Tally {
  int Images = 0;
  int Exact = 0;
  int Failed = 0;           // loads or reads that returned a failure
  long TruthChars = 0;
  Edits Errors;
  double ReadSeconds = 0;
  void Add(const std::string& Truth, const std::string& Read, bool Ok, double Seconds);
  double ExactPercent() const { return Images ? 100.0 * Exact / Images : 0; }
  // 100 x (1 - edit distance / truth characters), not below 0.
  double CharPercent() const;
  double ReadsPerSecond() const { return ReadSeconds > 0 ? Images / ReadSeconds : 0; }
};

// Tallies by condition name, with "all" for every image.
using Tallies = std::map<std::string, Tally>;
void AddToConditions(Tallies& T, const std::string& Conditions, const std::string& Truth,
                     const std::string& Read, bool Ok, double Seconds);
std::vector<std::string> SplitConditions(const std::string& Conditions);

}  // namespace accuracy
