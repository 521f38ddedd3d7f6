/*
 * Converts between A1 addresses, cell rectangles and column letters, and rewrites R1C1 references
 * inside formulas. ParseA1 and R1C1ToA1 scan with a position index that the helpers ParseCell and
 * ParseR1C1 move forward only past text they accept. ColumnName turns the 1-based column numbers
 * they produce back into letters.
 */
#include "cell_address.h"

#include <cctype>

namespace zc::logserver {
namespace {

// Characters that can continue a name; a reference next to one of these is treated as part of a
// name.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// One cell "$F$6" at s[pos..]; advances pos past it.
bool ParseCell(std::string_view s, size_t& pos, long& row, int& col) {
  if (pos < s.size() && s[pos] == '$') ++pos;
  long c = 0;
  size_t letters = 0;
  while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) {
    c = c * 26 + (std::toupper(static_cast<unsigned char>(s[pos])) - 'A' + 1);
    // Parsing stops at the fourth letter, so the counter stays small; three letters reach at most
    // ZZZ = 18278, which the check below rejects as beyond kMaxColumns.
    if (++letters > 3) return false;
    ++pos;
  }
  if (letters == 0 || c > kMaxColumns) return false;
  if (pos < s.size() && s[pos] == '$') ++pos;
  long r = 0;
  size_t digits = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    r = r * 10 + (s[pos] - '0');
    if (++digits > 7) return false;
    ++pos;
  }
  if (digits == 0 || r < 1 || r > kMaxRows) return false;
  row = r;
  col = static_cast<int>(c);
  return true;
}

// "R<digits>C<digits>" at s[pos..]; advances pos past it.
bool ParseR1C1(std::string_view s, size_t& pos, long& row, long& col) {
  auto number = [&](long& out) {
    size_t start = pos;
    out = 0;
    // Each number takes at most eight digits; a ninth digit is then neither a C nor a name
    // boundary, so the reference fails.
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 8) {
      out = out * 10 + (s[pos++] - '0');
    }
    return pos > start;
  };
  size_t p0 = pos;
  if (pos >= s.size() || (s[pos] != 'R' && s[pos] != 'r')) return false;
  ++pos;
  if (!number(row) || pos >= s.size() || (s[pos] != 'C' && s[pos] != 'c')) {
    pos = p0;
    return false;
  }
  ++pos;
  // Rejects R2C4x or a name starting with R1C1, and restores pos so the caller copies the text
  // unchanged.
  if (!number(col) || row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns ||
      (pos < s.size() && IsNameChar(s[pos]))) {
    pos = p0;
    return false;
  }
  return true;
}

}  // namespace

std::optional<CellRect> ParseA1(std::string_view address) {
  CellRect r;
  size_t pos = 0;
  if (!ParseCell(address, pos, r.firstRow, r.firstCol)) return std::nullopt;
  r.lastRow = r.firstRow;
  r.lastCol = r.firstCol;
  // A second corner after a colon makes a block; "C11:c2" parses both, and the swaps below order
  // it as C2:C11.
  if (pos < address.size() && address[pos] == ':') {
    ++pos;
    if (!ParseCell(address, pos, r.lastRow, r.lastCol)) return std::nullopt;
  }
  if (pos != address.size()) return std::nullopt;
  if (r.lastRow < r.firstRow) std::swap(r.lastRow, r.firstRow);
  if (r.lastCol < r.firstCol) std::swap(r.lastCol, r.firstCol);
  return r;
}

std::string ColumnName(int col) {
  std::string name;
  while (col > 0) {
    int rem = (col - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + rem));
    col = (col - 1) / 26;
  }
  return name;
}

std::string FormatA1(const CellRect& rect) {
  std::string s = ColumnName(rect.firstCol) + std::to_string(rect.firstRow);
  if (rect.lastRow != rect.firstRow || rect.lastCol != rect.firstCol) {
    s += ":" + ColumnName(rect.lastCol) + std::to_string(rect.lastRow);
  }
  return s;
}

std::string R1C1ToA1(std::string_view f) {
  std::string out;
  out.reserve(f.size() + 8);
  bool inQuotes = false;
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '"') {
      inQuotes = !inQuotes;
      out += c;
      ++i;
      continue;
    }
    // For R2C4:R11C4 the colon is copied as it is and the second reference is rewritten on its
    // own, giving $D$2:$D$11.
    bool boundary = i == 0 || !IsNameChar(f[i - 1]);
    long row = 0, col = 0;
    size_t pos = i;
    if (!inQuotes && boundary && ParseR1C1(f, pos, row, col)) {
      out += "$" + ColumnName(static_cast<int>(col)) + "$" + std::to_string(row);
      i = pos;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace zc::logserver
