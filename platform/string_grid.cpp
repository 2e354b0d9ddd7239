/*
 * Stores all texts in one vector, row by row, so cell (c, r) sits at r * ColCount + c, and every
 * cell access checks its bounds through IndexOf. Resizing builds a new vector and moves the
 * overlapping texts across.
 */
#include "platform/string_grid.h"

#include <algorithm>

#include "rtl/exceptions.h"

namespace platform {

void TStringGrid::SetColCount(int32_t Value) { Resize(Value, FRowCount); }

void TStringGrid::SetRowCount(int32_t Value) { Resize(FColCount, Value); }

void TStringGrid::Resize(int32_t Cols, int32_t Rows) {
  if (Cols < 0 || Rows < 0) throw rtl::ERangeError();
  std::vector<std::string> Cells(size_t(Cols) * size_t(Rows));
  // IndexOf still checks against the old counts here, which change only after the copy; e.g. 3 x 2
  // to 2 x 3 keeps the top-left 2 x 2 texts.
  for (int32_t y = 0; y < std::min(Rows, FRowCount); ++y)
    for (int32_t x = 0; x < std::min(Cols, FColCount); ++x)
      Cells[size_t(y) * size_t(Cols) + size_t(x)] = std::move(FCells[IndexOf(x, y)]);
  FCells = std::move(Cells);
  FColCount = Cols;
  FRowCount = Rows;
}

size_t TStringGrid::IndexOf(int32_t ACol, int32_t ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) throw rtl::ERangeError();
  return size_t(ARow) * size_t(FColCount) + size_t(ACol);
}

const std::string& TStringGrid::Cells(int32_t ACol, int32_t ARow) const { return FCells[IndexOf(ACol, ARow)]; }

void TStringGrid::SetCells(int32_t ACol, int32_t ARow, const std::string& Value) {
  FCells[IndexOf(ACol, ARow)] = Value;
}

}  // namespace platform
