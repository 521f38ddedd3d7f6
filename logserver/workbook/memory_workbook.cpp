/*
 * Implements the workbook object model in memory. A workbook owns worksheets, charts, defined
 * names and an interned list of number formats; each worksheet stores its cells column by column
 * and keeps their text in a string pool. Range objects are views of a rectangle that forward every
 * read and write to their worksheet, which checks protected areas and array blocks before changing
 * cells. Sheets and charts keep a raw pointer back to the workbook; removal and the workbook's
 * destructor cut that link, after which calls through them throw OfficeError. Names compare
 * without regard to case throughout.
 */
#include "memory_workbook.h"

#include <algorithm>
#include <cctype>

namespace zc::logserver {
namespace {

// Default row height and column width of a new sheet, in points.
constexpr double kRowHeight = 15.0;
constexpr double kColumnWidth = 48.0;

// SameName compares lowercased copies, so "Log" and "LOG" refer to the same sheet, shape, defined
// name or command bar.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) {
  return Lower(a) == Lower(b);
}

// Any row or column outside 1..kMaxRows or 1..kMaxColumns throws instead of being clamped.
CellRect Cell1(long row, int col) {
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns) {
    throw OfficeError("Cell R" + std::to_string(row) + "C" + std::to_string(col) +
                      " lies outside the worksheet");
  }
  return CellRect{row, col, row, col};
}

// Holds its sheet by raw pointer and owns nothing. Reads look only at the top-left cell, while
// writes cover the whole rectangle.
class MemoryRange : public Range {
 public:
  MemoryRange(MemoryWorksheet* sheet, CellRect rect) : sheet_(sheet), rect_(rect) {}
  Variant Value() const override { return sheet_->CellValue(rect_.firstRow, rect_.firstCol); }
  void SetValue(const Variant& value) override { sheet_->WriteValue(rect_, value); }
  std::string NumberFormat() const override {
    return sheet_->CellFormat(rect_.firstRow, rect_.firstCol);
  }
  void SetNumberFormat(const std::string& format) override { sheet_->WriteFormat(rect_, format); }
  void SetName(const std::string& name) override { sheet_->DefineName(name, rect_); }
  void SetFormulaArray(const std::string& formula) override { sheet_->WriteArray(rect_, formula); }
  // Positions use the fixed default sizes; for example, C3 lies 2 × 15 = 30 points down and 2 × 48
  // = 96 points across.
  double Top() const override {
    sheet_->CheckAlive();
    return static_cast<double>(rect_.firstRow - 1) * kRowHeight;
  }
  double Left() const override {
    sheet_->CheckAlive();
    return (rect_.firstCol - 1) * kColumnWidth;
  }

 private:
  MemoryWorksheet* sheet_;
  CellRect rect_;
};

}  // namespace

// Series and axes only record what they are told in their desc fields, which the chart exposes
// through SeriesAt and AxisAt.
class MemorySeries : public Series {
 public:
  void SetName(const std::string& name) override { d.name = name; }
  void SetValues(const std::string& formula) override { d.values = formula; }
  void SetChartType(int chartType) override { d.chartType = chartType; }
  void SetAxisGroup(int group) override {
    if (group != xlPrimary && group != xlSecondary) throw OfficeError("No such axis group");
    d.axisGroup = group;
  }
  SeriesDesc d;
};

class MemoryAxis : public Axis {
 public:
  void SetHasTitle(bool on) override { d.hasTitle = on; }
  void SetAxisTitleText(const std::string& text) override {
    if (!d.hasTitle) throw OfficeError("The axis has no title");
    d.title = text;
  }
  AxisDesc d;
};

// ---- shapes

MemoryShape::MemoryShape(MemoryWorksheet* sheet, std::string name, ShapeKind kind)
    : sheet_(sheet), name_(std::move(name)), kind_(kind) {}

void MemoryShape::Check() const {
  sheet_->CheckAlive();
}
void MemoryShape::SetTop(double points) {
  Check();
  top = points;
}
void MemoryShape::SetLeft(double points) {
  Check();
  left = points;
}
// A scroll bar acts as its own control format, so the ControlFormat setters below land on this
// same shape; chart shapes refuse.
ControlFormat& MemoryShape::GetControlFormat() {
  Check();
  if (kind_ != ShapeKind::ScrollBar) throw OfficeError(name_ + " is not a form control");
  return *this;
}
void MemoryShape::SetMax(int v) {
  Check();
  max = v;
  // setOrder logs each control setter by name in call order, so the sequence of Max, Min, Value
  // and the others can be checked, not just the final values.
  setOrder.push_back("Max");
}
void MemoryShape::SetMin(int v) {
  Check();
  min = v;
  setOrder.push_back("Min");
}
void MemoryShape::SetValue(int v) {
  Check();
  value = v;
  setOrder.push_back("Value");
}
void MemoryShape::SetSmallChange(int v) {
  Check();
  smallChange = v;
  setOrder.push_back("SmallChange");
}
void MemoryShape::SetLargeChange(int v) {
  Check();
  largeChange = v;
  setOrder.push_back("LargeChange");
}
void MemoryShape::SetLinkedCell(const std::string& address) {
  Check();
  // Only the address is checked; linkedCell keeps the text as written, with no change of case or $
  // signs.
  if (!ParseA1(address)) throw OfficeError("\"" + address + "\" is no cell address");
  linkedCell = address;
  setOrder.push_back("LinkedCell");
}

// ---- worksheet

MemoryWorksheet::MemoryWorksheet(MemoryWorkbook* book, std::string name)
    : book_(book), name_(std::move(name)) {}

// Every operation that reaches the workbook calls this first; once book_ is null, the sheet counts
// as deleted.
void MemoryWorksheet::CheckAlive() const {
  if (!book_) throw OfficeError("The worksheet \"" + name_ + "\" has been deleted");
}

MemoryWorkbook& MemoryWorksheet::Book() const {
  CheckAlive();
  return *book_;
}

std::string MemoryWorksheet::Name() const {
  CheckAlive();
  return name_;
}

std::unique_ptr<Range> MemoryWorksheet::GetRange(const std::string& address) {
  CheckAlive();
  auto rect = ParseA1(address);
  if (!rect) throw OfficeError("\"" + address + "\" is no cell address");
  return std::make_unique<MemoryRange>(this, *rect);
}

std::unique_ptr<Range> MemoryWorksheet::Cells(long row, int column) {
  CheckAlive();
  return std::make_unique<MemoryRange>(this, Cell1(row, column));
}

// A whole row spans all kMaxColumns columns, and a whole column all kMaxRows rows. WriteValue,
// WriteFormat and WriteArray refuse such ranges as too large, so they serve for position, naming
// and reading.
std::unique_ptr<Range> MemoryWorksheet::Rows(long row) {
  CheckAlive();
  CellRect r = Cell1(row, 1);
  r.lastCol = kMaxColumns;
  return std::make_unique<MemoryRange>(this, r);
}

std::unique_ptr<Range> MemoryWorksheet::Columns(int column) {
  CheckAlive();
  CellRect r = Cell1(1, column);
  r.lastRow = kMaxRows;
  return std::make_unique<MemoryRange>(this, r);
}

Shape& MemoryWorksheet::Shapes(const std::string& name) {
  CheckAlive();
  if (MemoryShape* s = FindShape(name)) return *s;
  throw OfficeError("The worksheet \"" + name_ + "\" has no shape named \"" + name + "\"");
}

Workbook& MemoryWorksheet::Parent() {
  return Book();
}

void MemoryWorksheet::Select() {
  Book().activeSheet = name_;
}

// The R1C1 formula is stored as given. The scope comes from a "Sheet!" prefix in the name; without
// one, the name is workbook-wide.
void MemoryWorksheet::Add(const std::string& name, const std::string& refersToR1C1) {
  if (refersToR1C1.empty() || refersToR1C1[0] != '=') {
    throw OfficeError("The formula of name \"" + name + "\" does not begin with =");
  }
  Book().SetName(name, refersToR1C1, name_);
}

// Builds an absolute A1 formula with the sheet name as it stands; for example, C2:C11 on sheet Log
// gives =Log!$C$2:$C$11, and a single cell gives =Log!$C$2.
void MemoryWorksheet::DefineName(const std::string& name, const CellRect& r) {
  std::string ref = "$" + ColumnName(r.firstCol) + "$" + std::to_string(r.firstRow);
  if (!(r.firstRow == r.lastRow && r.firstCol == r.lastCol)) {
    ref += ":$" + ColumnName(r.lastCol) + "$" + std::to_string(r.lastRow);
  }
  Book().SetName(name, "=" + name_ + "!" + ref, name_);
}

// Cells are stored column-major as columns_[col-1][row-1]; a position past the stored size has no
// cell yet and reads as empty.
const Cell* MemoryWorksheet::CellAt(long row, int col) const {
  if (col < 1 || static_cast<std::size_t>(col) > columns_.size()) return nullptr;
  const auto& column = columns_[static_cast<std::size_t>(col) - 1];
  if (row < 1 || static_cast<std::size_t>(row) > column.size()) return nullptr;
  return &column[static_cast<std::size_t>(row) - 1];
}

// Creates storage up to the position on demand; row and col must be at least 1, which holds for
// the rectangles the ranges carry.
Cell& MemoryWorksheet::CellRef(long row, int col) {
  if (static_cast<std::size_t>(col) > columns_.size()) columns_.resize(col);
  auto& column = columns_[static_cast<std::size_t>(col) - 1];
  if (static_cast<std::size_t>(row) > column.size()) {
    // Grow geometrically so that a sheet filled row by row costs amortized constant time.
    if (column.capacity() < static_cast<std::size_t>(row)) {
      // For example, with capacity 100, writing row 101 reserves 200 rather than 101.
      column.reserve(std::max<std::size_t>(row, column.capacity() * 2));
    }
    column.resize(row);
  }
  return column[static_cast<std::size_t>(row) - 1];
}

Variant MemoryWorksheet::CellValue(long row, int col) const {
  CheckAlive();
  const Cell* c = CellAt(row, col);
  if (!c) return {};
  // Text and Formula cells keep an index into strings_, so a formula cell reads back as its
  // formula text; Bool and Date cells reuse num.
  switch (c->kind) {
    case CellKind::Empty:
      return {};
    case CellKind::Number:
      return c->num;
    case CellKind::Bool:
      return c->num != 0.0;
    case CellKind::Date:
      return Date{c->num};
    case CellKind::Text:
    case CellKind::Formula:
      return strings_[c->str];
  }
  return {};
}

Variant MemoryWorksheet::CellValue(const std::string& address) const {
  auto r = ParseA1(address);
  if (!r) throw OfficeError("\"" + address + "\" is no cell address");
  return CellValue(r->firstRow, r->firstCol);
}

std::string MemoryWorksheet::CellFormat(long row, int col) const {
  const Cell* c = CellAt(row, col);
  // A cell that was never stored reads with format index 0, the same as a stored cell that was
  // given no format.
  return Book().FormatText(c ? c->fmt : 0);
}

std::string MemoryWorksheet::CellFormat(const std::string& address) const {
  auto r = ParseA1(address);
  if (!r) throw OfficeError("\"" + address + "\" is no cell address");
  return CellFormat(r->firstRow, r->firstCol);
}

std::string MemoryWorksheet::CellFormula(const std::string& address) const {
  auto r = ParseA1(address);
  if (!r) throw OfficeError("\"" + address + "\" is no cell address");
  const Cell* c = CellAt(r->firstRow, r->firstCol);
  // Array formulas do not show here, because they live in arrays_ and their cells are emptied.
  return c && c->kind == CellKind::Formula ? strings_[c->str] : std::string();
}

const ArrayFormula* MemoryWorksheet::ArrayFormulaAt(long row, int col) const {
  for (const auto& a : arrays_) {
    if (a.rect.Contains(row, col)) return &a;
  }
  return nullptr;
}

// Scans each column upward from its end and stops at the first cell with content or a format; the
// r > rows bound skips rows already known to be used. Columns whose last used rows are 4 and 9
// give 9. Array blocks count to their last row even though their cells are empty.
long MemoryWorksheet::UsedRows() const {
  long rows = 0;
  for (const auto& column : columns_) {
    for (long r = static_cast<long>(column.size()); r > rows; --r) {
      if (column[static_cast<std::size_t>(r) - 1].kind != CellKind::Empty ||
          column[static_cast<std::size_t>(r) - 1].fmt != 0) {
        rows = r;
        break;
      }
    }
  }
  for (const auto& a : arrays_) rows = std::max(rows, a.rect.lastRow);
  return rows;
}

void MemoryWorksheet::Protect(const std::string& address) {
  auto r = ParseA1(address);
  if (!r) throw OfficeError("\"" + address + "\" is no cell address");
  protected_.push_back(*r);
}

// replacingArray lets a rectangle that equals an existing array block pass, so the block can be
// reformatted or its formula replaced as a whole. Any other overlap with an array, and any overlap
// with a protected rectangle, throws.
void MemoryWorksheet::CheckWritable(const CellRect& r, bool replacingArray) const {
  CheckAlive();
  for (const auto& p : protected_) {
    if (p.Intersects(r)) {
      throw OfficeError("The cell or chart you are trying to change on \"" + name_ +
                        "\" is protected");
    }
  }
  for (const auto& a : arrays_) {
    if (a.rect.Intersects(r) && !(replacingArray && a.rect == r)) {
      throw OfficeError("You cannot change part of an array (" + FormatA1(a.rect) + ")");
    }
  }
}

void MemoryWorksheet::WriteValue(const CellRect& r, const Variant& v) {
  // A whole row or column is a selection for its position, never a target for values.
  if (r.lastRow - r.firstRow >= 65535 || r.lastCol - r.firstCol >= 255) {
    // For example, Rows(5) spans 16384 columns; 16383 ≥ 255, so it is refused here.
    throw OfficeError("The range " + FormatA1(r) + " is too large to fill");
  }
  // All checks run before any cell changes, so a refused write leaves the block as it was.
  CheckWritable(r, false);
  std::uint16_t dateFormat = 0;
  // The date format is interned once per call, before the loop, and is given only to cells that
  // still have format 0.
  if (v.IsDate()) dateFormat = Book().FormatIndex("m/d/yyyy h:mm");
  for (int col = r.firstCol; col <= r.lastCol; ++col) {
    for (long row = r.firstRow; row <= r.lastRow; ++row) {
      Cell& c = CellRef(row, col);
      // A cell that already holds a string reuses its pool slot. Other kinds clear that slot's
      // text but keep the index, so a later string write to the now non-string cell appends a new
      // slot.
      bool hadString = c.kind == CellKind::Text || c.kind == CellKind::Formula;
      auto putString = [&](const std::string& s, CellKind kind) {
        if (hadString) {
          strings_[c.str] = s;
        } else {
          c.str = static_cast<std::uint32_t>(strings_.size());
          strings_.push_back(s);
        }
        c.kind = kind;
      };
      if (v.IsEmpty()) {
        if (hadString) strings_[c.str].clear();
        c.kind = CellKind::Empty;
      } else if (v.IsDouble()) {
        if (hadString) strings_[c.str].clear();
        c.kind = CellKind::Number;
        c.num = v.AsDouble();
      } else if (v.IsBool()) {
        if (hadString) strings_[c.str].clear();
        c.kind = CellKind::Bool;
        c.num = v.AsBool() ? 1.0 : 0.0;
      } else if (v.IsDate()) {
        if (hadString) strings_[c.str].clear();
        c.kind = CellKind::Date;
        c.num = v.AsDate().days;
        // A date put into a cell of no particular format shows as a date, not as a number.
        if (c.fmt == 0) c.fmt = dateFormat;
      } else {
        const std::string& s = v.AsString();
        // A string that starts with = and is longer than one character is stored as a formula; "="
        // alone is plain text.
        putString(s, s.size() > 1 && s[0] == '=' ? CellKind::Formula : CellKind::Text);
      }
    }
  }
}

void MemoryWorksheet::WriteFormat(const CellRect& r, const std::string& format) {
  if (r.lastRow - r.firstRow >= 65535 || r.lastCol - r.firstCol >= 255) {
    throw OfficeError("The range " + FormatA1(r) + " is too large to format");
  }
  // Every cell of the block gets the interned index, which creates storage even for empty cells;
  // those cells then count toward UsedRows.
  CheckWritable(r, true);
  std::uint16_t f = Book().FormatIndex(format);
  for (int col = r.firstCol; col <= r.lastCol; ++col) {
    for (long row = r.firstRow; row <= r.lastRow; ++row) CellRef(row, col).fmt = f;
  }
}

void MemoryWorksheet::WriteArray(const CellRect& r, const std::string& formula) {
  if (formula.size() < 2 || formula[0] != '=') {
    throw OfficeError("An array formula must begin with =");
  }
  if (r.lastRow - r.firstRow >= 65535 || r.lastCol - r.firstCol >= 255) {
    throw OfficeError("The range " + FormatA1(r) + " is too large for an array formula");
  }
  CheckWritable(r, true);
  // Writing to the same block replaces its formula. Because CheckWritable refused every other
  // overlap, at most one array covers each cell.
  std::erase_if(arrays_, [&](const ArrayFormula& a) { return a.rect == r; });
  // The cells of the block belong to the array now; only their formats stay.
  for (int col = r.firstCol; col <= r.lastCol; ++col) {
    for (long row = r.firstRow; row <= r.lastRow; ++row) {
      Cell& c = CellRef(row, col);
      if (c.kind == CellKind::Text || c.kind == CellKind::Formula) strings_[c.str].clear();
      c.kind = CellKind::Empty;
    }
  }
  arrays_.push_back({r, formula});
}

MemoryShape& MemoryWorksheet::AddScrollBar() {
  CheckAlive();
  // Scroll bars and charts share one counter, so shape numbers on a sheet do not repeat across the
  // two kinds.
  shapes_.push_back(std::make_unique<MemoryShape>(
      this, "Scroll Bar " + std::to_string(nextShapeId_++), ShapeKind::ScrollBar));
  return *shapes_.back();
}

MemoryShape& MemoryWorksheet::AddChartShape() {
  CheckAlive();
  shapes_.push_back(std::make_unique<MemoryShape>(this, "Chart " + std::to_string(nextShapeId_++),
                                                  ShapeKind::Chart));
  return *shapes_.back();
}

// Returns the first shape whose name matches without regard to case; Shapes turns a null result
// into an error.
MemoryShape* MemoryWorksheet::FindShape(const std::string& name) {
  for (auto& s : shapes_) {
    if (SameName(s->name(), name)) return s.get();
  }
  return nullptr;
}

// ---- chart

MemoryChart::MemoryChart(MemoryWorkbook* book, std::string name)
    : book_(book), name_(std::move(name)) {
  series_.push_back(std::make_unique<MemorySeries>());
  for (int i = 0; i < 4; ++i) axes_.push_back(std::make_unique<MemoryAxis>());
  // A new chart has no secondary axes until a series is put on them.
  axes_[1]->d.hasAxis = false;
  axes_[3]->d.hasAxis = false;
  // place is the chart sheet's name until Location embeds the chart; from then on it is the host
  // worksheet's name.
  place = name_;
}

MemoryChart::~MemoryChart() = default;

void MemoryChart::SetChartType(int type) {
  if (type != xlLineMarkers && type != xlColumnClustered) {
    throw OfficeError("Chart type " + std::to_string(type) + " is not supported");
  }
  chartType = type;
}

// Series are numbered from 1. SeriesAt uses the same numbering but throws std::out_of_range
// through at() instead.
Series& MemoryChart::SeriesCollection(int index) {
  if (index < 1 || index > static_cast<int>(series_.size())) {
    throw OfficeError("The chart has no series " + std::to_string(index));
  }
  return *series_[static_cast<std::size_t>(index) - 1];
}

Series& MemoryChart::NewSeries() {
  series_.push_back(std::make_unique<MemorySeries>());
  return *series_.back();
}

int MemoryChart::SeriesCount() const {
  return static_cast<int>(series_.size());
}

const SeriesDesc& MemoryChart::SeriesAt(int index) const {
  return series_.at(static_cast<std::size_t>(index) - 1)->d;
}

// Maps type and group onto the four axes_ slots, type first and group second, matching the
// constructor, where slots 1 and 3 are the secondary axes.
static std::size_t AxisSlot(int axisType, int axisGroup) {
  if ((axisType != xlCategory && axisType != xlValue) ||
      (axisGroup != xlPrimary && axisGroup != xlSecondary)) {
    throw OfficeError("No such axis");
  }
  return static_cast<std::size_t>((axisType - 1) * 2 + axisGroup - 1);
}

void MemoryChart::SetHasAxis(int axisType, int axisGroup, bool on) {
  axes_[AxisSlot(axisType, axisGroup)]->d.hasAxis = on;
}

Axis& MemoryChart::Axes(int axisType, int axisGroup) {
  auto& axis = *axes_[AxisSlot(axisType, axisGroup)];
  // Asking for a secondary axis turns it on only when some series is already on the secondary
  // group; otherwise it throws, so SetAxisGroup must come first.
  if (axisGroup == xlSecondary && !axis.d.hasAxis) {
    // The secondary axes exist once a series is plotted on them.
    bool used = std::any_of(series_.begin(), series_.end(),
                            [](const auto& s) { return s->d.axisGroup == xlSecondary; });
    if (!used) throw OfficeError("The chart has no secondary axis");
    axis.d.hasAxis = true;
  }
  return axis;
}

const AxisDesc& MemoryChart::AxisAt(int axisType, int axisGroup) const {
  return axes_[AxisSlot(axisType, axisGroup)]->d;
}

std::shared_ptr<Chart> MemoryChart::Location(int where, const std::string& name) {
  if (!book_) throw OfficeError("The chart's workbook is closed");
  if (where == xlLocationAsObject) {
    auto sheet = book_->FindWorksheet(name);
    if (!sheet) throw OfficeError("There is no worksheet named \"" + name + "\"");
    // The embedded chart sits one default row down and eight columns across, that is at 15 and 8 ×
    // 48 = 384 points.
    MemoryShape& shape = sheet->AddChartShape();
    shape.top = kRowHeight;
    shape.left = 8 * kColumnWidth;
    embedded = true;
    place = sheet->Name();
    shapeName = shape.name();
  } else if (where == xlLocationAsNewSheet) {
    if (name.empty() || name.size() > 31 || name.find_first_of("[]:*?/\\") != std::string::npos) {
      throw OfficeError("\"" + name + "\" cannot be the name of a sheet");
    }
    // Moving a chart sheet to its own current name, in any case, is allowed; any other name
    // already taken by a sheet or chart sheet throws.
    if (!(!embedded && SameName(place, name)) && book_->SheetNameTaken(name)) {
      throw OfficeError("A sheet named \"" + name + "\" already exists");
    }
    embedded = false;
    place = name;
    shapeName.clear();
  } else {
    throw OfficeError("No such chart location " + std::to_string(where));
  }
  // shared_from_this needs the chart to be owned by a shared_ptr, as Add creates it.
  return shared_from_this();
}

// ---- workbook

MemoryWorkbook::MemoryWorkbook() = default;

MemoryWorkbook::~MemoryWorkbook() {
  // The server may still hold sheets or charts; from now on they report the workbook gone.
  for (auto& s : sheets_) s->Detach();
  for (auto& c : charts_) c->book_ = nullptr;
}

std::shared_ptr<Chart> MemoryWorkbook::Add() {
  std::string name = NextChartName();
  while (SheetNameTaken(name)) name = NextChartName();
  charts_.push_back(std::make_shared<MemoryChart>(this, name));
  return charts_.back();
}

std::shared_ptr<MemoryWorksheet> MemoryWorkbook::AddWorksheet(const std::string& name) {
  if (name.empty() || SheetNameTaken(name)) {
    throw OfficeError("\"" + name + "\" cannot be the name of a new sheet");
  }
  sheets_.push_back(std::make_shared<MemoryWorksheet>(this, name));
  // The first sheet added becomes the active sheet.
  if (activeSheet.empty()) activeSheet = name;
  return sheets_.back();
}

std::shared_ptr<MemoryWorksheet> MemoryWorkbook::FindWorksheet(const std::string& name) const {
  for (const auto& s : sheets_) {
    if (SameName(s->name_, name)) return s;
  }
  return nullptr;
}

void MemoryWorkbook::RemoveWorksheet(const std::string& name) {
  auto sheet = FindWorksheet(name);
  if (!sheet) throw OfficeError("There is no worksheet named \"" + name + "\"");
  sheet->Detach();
  std::erase(sheets_, sheet);
  std::erase_if(names_, [&](const DefinedName& n) { return SameName(n.sheet, name); });
  // Names scoped to the removed sheet and charts embedded on it go with it. Chart sheets,
  // workbook-wide names and the detached sheet object held by others stay.
  std::erase_if(charts_, [&](const auto& c) { return c->embedded && SameName(c->place, name); });
}

bool MemoryWorkbook::SheetNameTaken(const std::string& name) const {
  // Worksheets and chart sheets share one set of names; embedded charts take none.
  if (FindWorksheet(name)) return true;
  return std::any_of(charts_.begin(), charts_.end(),
                     [&](const auto& c) { return !c->embedded && SameName(c->place, name); });
}

std::optional<std::string> MemoryWorkbook::RefersTo(const std::string& qualifiedName) const {
  std::string sheet, name = qualifiedName;
  // Splits at the last !, so "Log!Count" looks among the Log sheet's names, while a bare "Count"
  // looks only among workbook-wide names, whose sheet is empty.
  if (auto bang = qualifiedName.rfind('!'); bang != std::string::npos) {
    sheet = qualifiedName.substr(0, bang);
    name = qualifiedName.substr(bang + 1);
  }
  for (const auto& n : names_) {
    if (SameName(n.sheet, sheet) && SameName(n.name, name)) return n.refersTo;
  }
  return std::nullopt;
}

void MemoryWorkbook::SetName(const std::string& qualifiedName, const std::string& refersTo,
                             const std::string& /*defaultSheet*/) {
  std::string sheet, name = qualifiedName;
  if (auto bang = qualifiedName.rfind('!'); bang != std::string::npos) {
    sheet = qualifiedName.substr(0, bang);
    name = qualifiedName.substr(bang + 1);
    if (!FindWorksheet(sheet)) {
      throw OfficeError("The name \"" + qualifiedName + "\" refers to no worksheet");
    }
  }
  // A name must start with a letter, _ or \, use only letters, digits, _, . and \, and must not
  // read as a cell address; so CtrCount passes and AB12 is rejected.
  bool valid =
      !name.empty() && name.size() <= 255 &&
      (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_' || name[0] == '\\') &&
      std::all_of(name.begin(), name.end(),
                  [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
                           c == '\\';
                  }) &&
      !ParseA1(name);
  if (!valid) throw OfficeError("\"" + name + "\" is not a valid name");
  // Redefining a name in the same scope, in any case, replaces its formula instead of adding a
  // duplicate.
  for (auto& n : names_) {
    if (SameName(n.sheet, sheet) && SameName(n.name, name)) {
      n.refersTo = refersTo;
      return;
    }
  }
  names_.push_back({sheet, name, refersTo});
}

std::uint16_t MemoryWorkbook::FormatIndex(const std::string& format) {
  if (auto it = formatIndex_.find(format); it != formatIndex_.end()) return it->second;
  // Each distinct format text gets the next index once; the cap keeps every index inside
  // std::uint16_t.
  if (formats_.size() >= 60000) throw OfficeError("Too many different number formats");
  auto index = static_cast<std::uint16_t>(formats_.size());
  formats_.push_back(format);
  formatIndex_.emplace(format, index);
  return index;
}

// ---- command bars and application

CommandBarControl& MemoryCommandBar::Controls(int index) {
  // Controls are numbered from 1.
  if (index < 1 || index > static_cast<int>(controls.size())) {
    throw OfficeError("The command bar has no control " + std::to_string(index));
  }
  return controls[static_cast<std::size_t>(index) - 1];
}

MemoryApplication::MemoryApplication(std::string v)
    : version(std::move(v)), workbook_(std::make_unique<MemoryWorkbook>()) {}

CommandBar& MemoryApplication::CommandBars(const std::string& name) {
  for (auto& [barName, bar] : bars_) {
    if (SameName(barName, name)) return bar;
  }
  throw OfficeError("There is no command bar named \"" + name + "\"");
}

MemoryCommandBar& MemoryApplication::AddCommandBar(const std::string& name, int controls) {
  // Adding a bar under an existing key replaces that bar and its controls.
  return bars_.insert_or_assign(name, MemoryCommandBar(controls)).first->second;
}

}  // namespace zc::logserver
