// The least string grid the matrix display needs: a column count, a row count and one text per
// cell, addressed (column, row) from 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TStringGrid {
public:
  int32_t ColCount() const { return FColCount; }
  int32_t RowCount() const { return FRowCount; }
  // Resizing keeps the texts of the cells that stay; a negative count raises ERangeError.
  void SetColCount(int32_t Value);
  void SetRowCount(int32_t Value);
  // A cell outside the grid raises ERangeError.
  const std::string& Cells(int32_t ACol, int32_t ARow) const;
  void SetCells(int32_t ACol, int32_t ARow, const std::string& Value);

private:
  void Resize(int32_t Cols, int32_t Rows);
  size_t IndexOf(int32_t ACol, int32_t ARow) const;
  int32_t FColCount = 0;
  int32_t FRowCount = 0;
  std::vector<std::string> FCells;  // row by row
};

}  // namespace platform
