// A1 cell addresses and the translation of R1C1 references into A1, for the workbook in memory
// and its .xlsx output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zc::logserver {

// Rows and columns are 1-based, as the spreadsheet counts them.
inline constexpr long kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct CellRect {
  long firstRow = 1;
  int firstCol = 1;
  long lastRow = 1;
  int lastCol = 1;
  bool Contains(long row, int col) const {
    return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
  }
  bool Intersects(const CellRect& o) const {
    return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol &&
           o.firstCol <= lastCol;
  }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// "F6", "$F$6", "c2:C11" (any case, with or without $); nullopt for anything else, including
// addresses beyond the sheet's last row or column.
std::optional<CellRect> ParseA1(std::string_view address);

// "A", "Z", "AA", ...
std::string ColumnName(int col);

// "F6", or "C2:C11" for a block.
std::string FormatA1(const CellRect& rect);

// Rewrites every absolute R1C1 reference (R2C4, and ranges R2C4:R11C4) of a formula as an
// absolute A1 reference ($D$2); text in double quotes and names such as "CtrCount" are left as
// they are. Formulas already in A1 notation come back unchanged.
std::string R1C1ToA1(std::string_view formula);

}  // namespace zc::logserver
