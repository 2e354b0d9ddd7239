/*
 * Scores a read against its truth with a least-cost edit alignment, then adds the counts to
 * tallies kept per condition name. Compare fills an edit-distance table and walks back through it
 * to split the distance into substitutions, missing and extra characters. Tally::Add adds those
 * counts to running totals. AddToConditions adds every image to "all" and to each comma-separated
 * condition name.
 */
#include "scores.h"

#include <algorithm>

namespace accuracy {

Edits Compare(const std::string& Truth, const std::string& Read) {
  const size_t N = Truth.size(), M = Read.size();
  // Cost table, then a walk back that prefers a match, then a substitution.
  std::vector<std::vector<int>> D(N + 1, std::vector<int>(M + 1));
  for (size_t i = 0; i <= N; ++i) D[i][0] = int(i);
  for (size_t j = 0; j <= M; ++j) D[0][j] = int(j);
  for (size_t i = 1; i <= N; ++i)
    for (size_t j = 1; j <= M; ++j)
      D[i][j] = std::min({D[i - 1][j - 1] + (Truth[i - 1] != Read[j - 1]), D[i - 1][j] + 1, D[i][j - 1] + 1});
  Edits E;
  size_t i = N, j = M;
  while (i > 0 || j > 0) {
    // Ties are broken in this order. With Truth "AB" and Read "AXB", the walk keeps A and B as
    // matches and counts X as one Extra.
    if (i > 0 && j > 0 && D[i][j] == D[i - 1][j - 1] + (Truth[i - 1] != Read[j - 1])) {
      E.Substitutions += Truth[i - 1] != Read[j - 1];
      --i, --j;
    } else if (i > 0 && D[i][j] == D[i - 1][j] + 1) {
      ++E.Missing;
      --i;
    } else {
      ++E.Extra;
      --j;
    }
  }
  return E;
}

void Tally::Add(const std::string& Truth, const std::string& Read, bool Ok, double Seconds) {
  ++Images;
  // An image counts as Exact only if the read succeeded and the text is equal. A failed read still
  // adds its edits, so it lowers CharPercent.
  Exact += Ok && Read == Truth;
  Failed += !Ok;
  TruthChars += long(Truth.size());
  const Edits E = Compare(Truth, Read);
  Errors.Substitutions += E.Substitutions;
  Errors.Missing += E.Missing;
  Errors.Extra += E.Extra;
  ReadSeconds += Seconds;
}

double Tally::CharPercent() const {
  if (TruthChars == 0) return 0;
  return std::max(0.0, 100.0 * (1.0 - double(Errors.Distance()) / double(TruthChars)));
}

std::vector<std::string> SplitConditions(const std::string& Conditions) {
  std::vector<std::string> Out;
  size_t Start = 0;
  // Empty pieces are dropped, so "a,,b," gives a and b. Once find returns npos, Start passes the
  // size and the loop ends.
  while (Start <= Conditions.size()) {
    const size_t Comma = std::min(Conditions.find(',', Start), Conditions.size());
    if (Comma > Start) Out.push_back(Conditions.substr(Start, Comma - Start));
    Start = Comma + 1;
  }
  return Out;
}

void AddToConditions(Tallies& T, const std::string& Conditions, const std::string& Truth,
                     const std::string& Read, bool Ok, double Seconds) {
  T["all"].Add(Truth, Read, Ok, Seconds);
  for (const std::string& C : SplitConditions(Conditions)) T[C].Add(Truth, Read, Ok, Seconds);
}

}  // namespace accuracy
