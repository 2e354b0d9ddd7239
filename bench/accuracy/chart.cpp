/*
 * Draws a horizontal bar chart of character accuracy, with one row per condition and one thin bar
 * per engine in each row, on a scale of 0 to 100 with ticks every 25. Grid, bars and text are
 * drawn on separate planes and inked onto the page in that order, so text lies on top. The page is
 * then quantised to colour and saved as PNG.
 */
#include "chart.h"

#include <algorithm>
#include <cctype>

#include "image/dibunit.h"
#include "png_file.h"
#include "raster.h"
#include "scan.h"

namespace accuracy {

using cheques::AddBox;
using cheques::AddText;
using cheques::Plane;

namespace {

constexpr int kLabelWidth = 190, kBarWidth = 600, kRowHeight = 30, kTop = 70, kText = 14;
const cheques::Rgb kColours[] = {{0.15f, 0.35f, 0.75f}, {0.9f, 0.5f, 0.1f}, {0.2f, 0.6f, 0.3f}};

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void WriteChart(const std::string& Path, const std::vector<std::string>& Conditions,
                const std::vector<Series>& Engines, const std::string& Title) {
  const int W = kLabelWidth + kBarWidth + 60, H = kTop + kRowHeight * int(Conditions.size()) + 40;
  cheques::Page Pg(W, H, 100, {1, 1, 1});
  Plane Text(W, H), Grid(W, H);
  AddText(Text, Upper(Title), 10, 10, kText);
  for (int k = 0; k <= 4; ++k) {
    const double x = kLabelWidth + kBarWidth * k / 4.0;
    AddBox(Grid, {x, kTop - 8.0, x + 1, H - 30.0});
    AddText(Text, std::to_string(25 * k), x - 8, H - 24, 10);
  }
  for (size_t r = 0; r < Conditions.size(); ++r) {
    // The number of cheques behind each row.
    const auto it = Engines.empty() ? Tallies::const_iterator() : Engines[0].Values->find(Conditions[r]);
    const int Images = Engines.empty() || it == Engines[0].Values->end() ? 0 : it->second.Images;
    AddText(Text, Upper(Conditions[r]) + " (" + std::to_string(Images) + ")", 10,
            kTop + kRowHeight * double(r) + 8, kText - 2);
  }
  cheques::Ink(Pg, Grid, {0.8f, 0.8f, 0.8f});
  for (size_t e = 0; e < Engines.size(); ++e) {
    Plane Bars(W, H);
    // Each engine's bars sit 11 pixels below the previous engine's within the row.
    const double y0 = kTop + 4 + 11.0 * double(e);
    for (size_t r = 0; r < Conditions.size(); ++r) {
      const auto it = Engines[e].Values->find(Conditions[r]);
      // A condition missing from an engine's tallies gets a bar of zero length.
      const double v = it == Engines[e].Values->end() ? 0 : it->second.CharPercent();
      AddBox(Bars, {double(kLabelWidth), y0 + kRowHeight * double(r), kLabelWidth + kBarWidth * v / 100,
                    y0 + kRowHeight * double(r) + 10});
    }
    // Legend swatch and name.
    const double lx = kLabelWidth + 230.0 * double(e);
    AddBox(Bars, {lx, 36, lx + 14, 48});
    AddText(Text, Upper(Engines[e].Name), lx + 20, 36, 12);
    // The three colours repeat from the fourth engine on.
    cheques::Ink(Pg, Bars, kColours[e % 3]);
  }
  cheques::Ink(Pg, Text, {0.1f, 0.1f, 0.1f});
  cheques::Rng None(0);
  const auto Dib = cheques::ToDib(cheques::Quantise(Pg, cheques::Format::Colour, 0, None),
                                  cheques::Format::Colour, 100);
  cheques::SavePng(*Dib, Path);
}

}  // namespace accuracy
