/*
 * Turns the readable ink-run table into one cell bitmap per glyph class, then into rectangles in
 * inches around the character's reference point. Bitmap parses every class the first time it is
 * called and keeps the results. GlyphShape turns each row's runs of ink cells into boxes and
 * passes them to Morph. Morph widens or narrows the strokes and always finishes with Difference,
 * which cuts the plane along every box edge, keeps the cells that lie inside, and merges them back
 * into disjoint boxes.
 */
#include "glyphs.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace cheques {
namespace {

// Ink runs per glyph, rows counted from the top, columns from the left, both inclusive:
// "row R: a-b, c-d" or "rows R-S: a-b".
const char* const kInkRuns[kClassCount] = {
    // 0
    "row 4: 8-27; row 5: 6-29; rows 6-7: 5-30; row 8: 4-8, 27-31; rows 9-34: 4-7, 28-31; "
    "row 35: 4-8, 27-31; rows 36-37: 5-30; row 38: 6-29; row 39: 8-27",
    // 1
    "row 4: 17-22; rows 5-8: 16-23; row 9: 17-23; row 10: 19-23; rows 11-22: 20-23; "
    "row 23: 19-24; row 24: 17-30; rows 25-38: 16-31; row 39: 17-30",
    // 2
    "row 4: 17-30; rows 5-6: 16-31; row 7: 17-31; row 8: 27-31; rows 9-18: 28-31; "
    "row 19: 27-31; row 20: 17-31; rows 21-22: 16-31; row 23: 16-30; row 24: 16-20; "
    "rows 25-34: 16-19; row 35: 16-20; row 36: 16-30; rows 37-38: 16-31; row 39: 17-30",
    // 3
    "row 4: 13-26; rows 5-6: 12-27; row 7: 13-27; row 8: 23-27; rows 9-18: 24-27; "
    "row 19: 23-27; row 20: 13-28; row 21: 12-30; row 22: 12-31; row 23: 13-31; "
    "rows 24-34: 24-31; row 35: 23-31; row 36: 13-31; rows 37-38: 12-31; row 39: 13-30",
    // 4
    "row 4: 9-14; rows 5-23: 8-15; row 24: 8-15, 25-30; rows 25-26: 8-15, 24-31; "
    "row 27: 8-16, 23-31; rows 28-30: 8-31; row 31: 9-31; rows 32-38: 24-31; row 39: 25-30",
    // 5
    "row 4: 13-30; rows 5-6: 12-31; row 7: 12-30; row 8: 12-16; rows 9-18: 12-15; "
    "row 19: 12-16; row 20: 12-30; rows 21-22: 12-31; row 23: 13-31; row 24: 27-31; "
    "rows 25-34: 28-31; row 35: 27-31; row 36: 13-31; rows 37-38: 12-31; row 39: 13-30",
    // 6
    "row 4: 9-23; rows 5-7: 8-23; row 8: 8-12, 19-23; rows 9-12: 8-11, 20-23; "
    "row 13: 8-11, 21-22; rows 14-22: 8-11; row 23: 8-12; row 24: 8-31; rows 25-27: 8-32; "
    "row 28: 8-12, 28-32; rows 29-34: 8-11, 29-32; row 35: 8-12, 28-32; rows 36-38: 8-32; "
    "row 39: 9-31",
    // 7
    "row 4: 13-30; rows 5-7: 12-31; row 8: 12-16, 27-31; rows 9-14: 12-15, 28-31; "
    "row 15: 13-14, 28-31; row 16: 28-31; row 17: 27-31; row 18: 25-31; row 19: 22-31; "
    "row 20: 20-29; row 21: 20-26; row 22: 20-24; rows 23-38: 20-23; row 39: 21-22",
    // 8
    "row 4: 9-26; rows 5-7: 8-27; row 8: 8-12, 23-27; rows 9-17: 8-11, 24-27; "
    "row 18: 8-12, 23-27; row 19: 8-27; row 20: 7-28; row 21: 5-30; row 22: 4-31; "
    "row 23: 4-12, 23-31; rows 24-34: 4-11, 24-31; row 35: 4-12, 23-31; rows 36-38: 4-31; "
    "row 39: 5-30",
    // 9
    "row 4: 9-30; rows 5-7: 8-31; row 8: 8-12, 27-31; rows 9-17: 8-11, 28-31; "
    "row 18: 8-12, 27-31; rows 19-21: 8-31; row 22: 9-31; row 23: 23-31; rows 24-38: 24-31; "
    "row 39: 25-30",
    // : Transit
    "row 4: 21-30; rows 5-9: 20-31; row 10: 5-10, 20-31; rows 11-14: 4-11, 20-31; "
    "row 15: 4-11, 21-30; rows 16-27: 4-11; row 28: 4-11, 21-30; rows 29-32: 4-11, 20-31; "
    "row 33: 5-10, 20-31; rows 34-38: 20-31; row 39: 21-30",
    // ; Amount
    "row 4: 25-30; rows 5-11: 24-31; row 12: 17-18, 24-31; rows 13-18: 16-19, 24-31; "
    "row 19: 16-19, 25-30; rows 20-23: 16-19; row 24: 5-10, 16-19; rows 25-30: 4-11, 16-19; "
    "row 31: 4-11, 17-18; rows 32-38: 4-11; row 39: 5-10",
    // < On-Us
    "row 6: 21-30; rows 7-9: 20-31; row 10: 5-6, 13-14, 20-31; rows 11-20: 4-7, 12-15, 20-31; "
    "row 21: 4-7, 12-15, 21-30; rows 22-32: 4-7, 12-15; row 33: 5-6, 13-14",
    // = Dash
    "row 14: 5-10, 17-22, 29-30; rows 15-28: 4-11, 16-23, 28-31; row 29: 5-10, 17-22, 29-30",
};

// Raised on any text the parser cannot read, or on a run outside the 36 x 44 grid, so a bad table
// row fails on the first Bitmap call and never yields a half-drawn glyph.
[[noreturn]] void BadTable(int Class) {
  throw std::logic_error("malformed ink runs of glyph class " + std::to_string(Class));
}

// Reads entries separated by ';': one row or a row range, a ':', then comma-separated column
// ranges. For example "rows 9-34: 4-7, 28-31" sets columns 4 to 7 and 28 to 31 in each of rows 9
// to 34.
GlyphBitmap ParseRuns(int Class) {
  GlyphBitmap B{};
  const char* p = kInkRuns[Class];
  char* end = nullptr;
  while (*p) {
    while (*p == ' ' || *p == ';') ++p;
    if (!*p) break;
    // After "rows" the fourth character is 's'; after "row " it is a space, so one lookup picks
    // the keyword length.
    const bool Range = p[3] == 's';  // "rows" rather than "row"
    p += Range ? 4 : 3;
    // strtol skips the space after the keyword, and the end pointer is used to go on parsing from
    // just past the number.
    const long R0 = std::strtol(p, &end, 10);
    long R1 = R0;
    p = end;
    if (Range) {
      if (*p != '-') BadTable(Class);
      R1 = std::strtol(p + 1, &end, 10);
      p = end;
    }
    if (*p != ':') BadTable(Class);
    ++p;
    for (;;) {
      const long C0 = std::strtol(p, &end, 10);
      // end == p means no digits were read, which catches a missing column range after ':' or ','.
      if (end == p || *end != '-') BadTable(Class);
      const long C1 = std::strtol(end + 1, &end, 10);
      p = end;
      // Each end is checked before any cell is written, so a bad run throws instead of writing
      // past the array.
      if (R0 < 0 || R1 >= kGlyphHeight || R0 > R1 || C0 < 0 || C1 >= kGlyphWidth || C0 > C1)
        BadTable(Class);
      for (long r = R0; r <= R1; ++r)
        for (long c = C0; c <= C1; ++c) B[size_t(r)][size_t(c)] = true;
      if (*p != ',') break;
      ++p;
    }
  }
  return B;
}

// Sorted distinct edges.
std::vector<double> Edges(const std::vector<Box>& A, const std::vector<Box>& B, bool X) {
  // The sorted, distinct edges of both lists are the grid lines; every cell between neighbouring
  // lines lies wholly inside or wholly outside each box.
  std::vector<double> E;
  for (const auto* L : {&A, &B})
    for (const Box& b : *L) {
      E.push_back(X ? b.X0 : b.Y0);
      E.push_back(X ? b.X1 : b.Y1);
    }
  std::sort(E.begin(), E.end());
  E.erase(std::unique(E.begin(), E.end()), E.end());
  return E;
}

// Strict comparisons are enough because callers only test cell midpoints, which never lie on an
// edge.
bool Inside(const std::vector<Box>& L, double x, double y) {
  for (const Box& b : L)
    if (x > b.X0 && x < b.X1 && y > b.Y0 && y < b.Y1) return true;
  return false;
}

// (union of Plus) minus (union of Minus), as disjoint boxes merged into runs and columns.
std::vector<Box> Difference(const std::vector<Box>& Plus, const std::vector<Box>& Minus) {
  // Example: Plus = [0,2)x[0,1) and [1,3)x[0,1), Minus empty: Xs = {0,1,2,3} and Ys = {0,1}, all
  // three cells are inside, and the run merges into the single box [0,3)x[0,1).
  const std::vector<double> Xs = Edges(Plus, Minus, true), Ys = Edges(Plus, Minus, false);
  std::vector<Box> Out, Open;
  for (size_t j = 0; j + 1 < Ys.size(); ++j) {
    const double ym = (Ys[j] + Ys[j + 1]) / 2;
    std::vector<Box> Runs;
    for (size_t i = 0; i + 1 < Xs.size(); ++i) {
      const double xm = (Xs[i] + Xs[i + 1]) / 2;
      if (!Inside(Plus, xm, ym) || Inside(Minus, xm, ym)) continue;
      // Exact == is reliable here because both values come from the same Xs vector.
      if (!Runs.empty() && Runs.back().X1 == Xs[i])
        Runs.back().X1 = Xs[i + 1];
      else
        Runs.push_back({Xs[i], Ys[j], Xs[i + 1], Ys[j + 1]});
    }
    // A run that repeats the one above extends it downwards.
    std::vector<Box> Next;
    for (Box r : Runs) {
      auto it = std::find_if(Open.begin(), Open.end(), [&](const Box& o) {
        // A box still open from the strip above continues only if it has the same X span and ends
        // where this strip starts; otherwise it is closed.
        return o.X0 == r.X0 && o.X1 == r.X1 && o.Y1 == r.Y0;
      });
      if (it != Open.end()) {
        r.Y0 = it->Y0;
        Open.erase(it);
      }
      Next.push_back(r);
    }
    // Open boxes that no run continued are finished and move to the output.
    Out.insert(Out.end(), Open.begin(), Open.end());
    Open = std::move(Next);
  }
  Out.insert(Out.end(), Open.begin(), Open.end());
  return Out;
}

// The grown boxes may overlap; callers pass them through Difference to get disjoint boxes again.
std::vector<Box> Grown(const std::vector<Box>& L, double g) {
  std::vector<Box> Out;
  for (const Box& b : L) Out.push_back({b.X0 - g, b.Y0 - g, b.X1 + g, b.Y1 + g});
  return Out;
}

}  // namespace

// Only the first kClassCount codes are searched, so the string's closing NUL is never matched and
// '\0' gives -1.
int ClassOf(char Code) {
  for (int i = 0; i < kClassCount; ++i)
    if (kClassCodes[i] == Code) return i;
  return -1;
}

const GlyphBitmap& Bitmap(int Class) {
  // A function-local static is set up once, even under concurrent first calls; a table error
  // therefore surfaces on the first call, whatever class it asks for.
  static const std::array<GlyphBitmap, kClassCount> All = [] {
    std::array<GlyphBitmap, kClassCount> A{};
    for (int i = 0; i < kClassCount; ++i) A[size_t(i)] = ParseRuns(i);
    return A;
  }();
  if (Class < 0 || Class >= kClassCount) throw std::out_of_range("glyph class");
  return All[size_t(Class)];
}

std::vector<Box> Normalise(const std::vector<Box>& Boxes) { return Difference(Boxes, {}); }

std::vector<Box> Morph(const std::vector<Box>& Boxes, double Grow) {
  // Grow 0 only merges the boxes into disjoint runs; a positive Grow dilates first.
  if (Grow >= 0) return Normalise(Grow > 0 ? Grown(Boxes, Grow) : Boxes);
  // Erosion: what stays clear of the dilated background.
  const double g = -Grow;
  // A frame 2g wider than the shape on every side keeps a background band at least 2g wide around
  // it, so after growing by g it still reaches g into the outer strokes.
  Box Frame{1e9, 1e9, -1e9, -1e9};
  for (const Box& b : Boxes) {
    Frame.X0 = std::min(Frame.X0, b.X0 - 2 * g);
    Frame.Y0 = std::min(Frame.Y0, b.Y0 - 2 * g);
    Frame.X1 = std::max(Frame.X1, b.X1 + 2 * g);
    Frame.Y1 = std::max(Frame.Y1, b.Y1 + 2 * g);
  }
  // Example with g = 0.001: a box spanning 0 to 0.01 has background touching both sides; that
  // grows to cover 0 to 0.001 and 0.009 to 0.01, leaving 0.001 to 0.009.
  const std::vector<Box> Background = Difference({Frame}, Boxes);
  return Difference(Boxes, Grown(Background, g));
}

std::vector<Box> GlyphShape(int Class, double Grow) {
  const GlyphBitmap& B = Bitmap(Class);
  std::vector<Box> Cells;
  for (int r = 0; r < kGlyphHeight; ++r)
    for (int c = 0; c < kGlyphWidth;) {
      if (!B[size_t(r)][size_t(c)]) {
        ++c;
        continue;
      }
      int e = c;
      while (e < kGlyphWidth && B[size_t(r)][size_t(e)]) ++e;
      // Column 32's left edge and row 40's top edge map to 0. With kCellInch = 0.00325, cells 4 to
      // 7 span -0.091 to -0.078 inch, and ink rows above the baseline get negative Y.
      Cells.push_back({(c - kReferenceColumn) * kCellInch, (r - kBaselineRow) * kCellInch,
                       (e - kReferenceColumn) * kCellInch, (r + 1 - kBaselineRow) * kCellInch});
      c = e;
    }
  return Morph(Cells, Grow);
}

}  // namespace cheques
