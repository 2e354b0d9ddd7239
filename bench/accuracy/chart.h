// A bar chart of character accuracy per condition, one bar per engine, written as PNG.
#pragma once

#include <string>
#include <vector>

#include "scores.h"

namespace accuracy {

struct Series {
  std::string Name;
  const Tallies* Values;
};

void WriteChart(const std::string& Path, const std::vector<std::string>& Conditions,
                const std::vector<Series>& Engines, const std::string& Title);

}  // namespace accuracy
