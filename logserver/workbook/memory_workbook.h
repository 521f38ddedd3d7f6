// The office in memory: one application with one workbook of worksheets, charts, names, form
// controls and command bars, implementing the office port. Tests and the terminal tool use it and
// read everything back; Save writes the workbook as a real .xlsx file.
//
// Nothing is calculated: a formula cell holds its formula text, and its Value is that text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cell_address.h"
#include "office_port.h"

namespace zc::logserver {

class MemoryWorkbook;
class MemoryWorksheet;

enum class CellKind : std::uint8_t { Empty, Number, Text, Bool, Date, Formula };

// 16 bytes a cell, so that a million logged rows stay small: numbers and dates in num, texts and
// formulas as an index into the sheet's string pool, the number format as an index into the
// workbook's format table (0 = "General").
struct Cell {
  double num = 0.0;
  std::uint32_t str = 0;
  std::uint16_t fmt = 0;
  CellKind kind = CellKind::Empty;
};

struct ArrayFormula {
  CellRect rect;
  std::string formula;
};

enum class ShapeKind { ScrollBar, Chart };

class MemoryChart;

// A drawing object of a worksheet; a scroll bar is its own control format.
class MemoryShape : public Shape, public ControlFormat {
 public:
  MemoryShape(MemoryWorksheet* sheet, std::string name, ShapeKind kind);
  void SetTop(double points) override;
  void SetLeft(double points) override;
  ControlFormat& GetControlFormat() override;
  void SetMax(int value) override;
  void SetMin(int value) override;
  void SetValue(int value) override;
  void SetSmallChange(int value) override;
  void SetLargeChange(int value) override;
  void SetLinkedCell(const std::string& address) override;

  const std::string& name() const { return name_; }
  ShapeKind kind() const { return kind_; }
  double top = 0, left = 0;
  int min = 0, max = 100, value = 0, smallChange = 1, largeChange = 10;
  std::string linkedCell;
  // The properties in the order they were set ("Max", "Value", ...), for checking call order.
  std::vector<std::string> setOrder;

 private:
  void Check() const;
  MemoryWorksheet* sheet_;
  std::string name_;
  ShapeKind kind_;
};

class MemoryWorksheet : public Worksheet, public Names {
 public:
  MemoryWorksheet(MemoryWorkbook* book, std::string name);

  // Worksheet
  std::string Name() const override;
  std::unique_ptr<Range> GetRange(const std::string& address) override;
  std::unique_ptr<Range> Cells(long row, int column) override;
  std::unique_ptr<Range> Rows(long row) override;
  std::unique_ptr<Range> Columns(int column) override;
  Names& GetNames() override { return *this; }
  Shape& Shapes(const std::string& name) override;
  Workbook& Parent() override;
  void Select() override;
  // Names
  void Add(const std::string& name, const std::string& refersToR1C1) override;

  // For tests and the add-in's sheet: read back, protect cells, add form controls.
  Variant CellValue(long row, int col) const;
  Variant CellValue(const std::string& address) const;
  std::string CellFormat(long row, int col) const;
  std::string CellFormat(const std::string& address) const;
  // The formula text of a formula cell; empty for any other cell.
  std::string CellFormula(const std::string& address) const;
  const ArrayFormula* ArrayFormulaAt(long row, int col) const;
  const std::vector<ArrayFormula>& arrayFormulas() const { return arrays_; }
  // The last row holding anything in any column (0 for an empty sheet).
  long UsedRows() const;
  int UsedColumns() const { return static_cast<int>(columns_.size()); }
  const Cell* CellAt(long row, int col) const;
  const std::string& StringAt(std::uint32_t index) const { return strings_[index]; }
  // Later writes to these cells fail as on a protected sheet.
  void Protect(const std::string& address);
  MemoryShape& AddScrollBar();
  MemoryShape* FindShape(const std::string& name);
  const std::vector<std::unique_ptr<MemoryShape>>& shapes() const { return shapes_; }
  MemoryShape& AddChartShape();
  bool removed() const { return book_ == nullptr; }

  // The range operations, checked against removal, protection and array formulas.
  void CheckAlive() const;
  MemoryWorkbook& Book() const;
  void WriteValue(const CellRect& r, const Variant& v);
  void WriteFormat(const CellRect& r, const std::string& format);
  void WriteArray(const CellRect& r, const std::string& formula);
  void DefineName(const std::string& name, const CellRect& r);

 private:
  friend class MemoryWorkbook;
  void CheckWritable(const CellRect& r, bool replacingArray) const;
  Cell& CellRef(long row, int col);
  void Detach() { book_ = nullptr; }

  MemoryWorkbook* book_;
  std::string name_;
  std::vector<std::vector<Cell>> columns_;  // column-major: most sheets here are two long columns
  std::vector<std::string> strings_;
  std::vector<ArrayFormula> arrays_;
  std::vector<CellRect> protected_;
  std::vector<std::unique_ptr<MemoryShape>> shapes_;
  int nextShapeId_ = 1;
};

struct SeriesDesc {
  std::string name;
  std::string values;
  int chartType = 0;  // 0: the chart's own type
  int axisGroup = xlPrimary;
};

struct AxisDesc {
  bool hasAxis = true;
  bool hasTitle = false;
  std::string title;
};

class MemorySeries;
class MemoryAxis;

class MemoryChart : public Chart, public std::enable_shared_from_this<MemoryChart> {
 public:
  MemoryChart(MemoryWorkbook* book, std::string name);
  ~MemoryChart() override;
  std::string Name() const override { return name_; }
  void SetChartType(int chartType) override;
  void SetHasLegend(bool on) override { hasLegend = on; }
  void SetHasTitle(bool on) override { hasTitle = on; }
  void SetChartTitleText(const std::string& text) override { title = text; }
  Series& SeriesCollection(int index) override;
  Series& NewSeries() override;
  void SetHasAxis(int axisType, int axisGroup, bool on) override;
  Axis& Axes(int axisType, int axisGroup) override;
  std::shared_ptr<Chart> Location(int where, const std::string& name) override;

  int chartType = xlColumnClustered;
  bool hasLegend = true;
  bool hasTitle = false;
  std::string title;
  // Embedded in sheet `place` as shape `shapeName`, or on its own chart sheet named `place`.
  bool embedded = false;
  std::string place;
  std::string shapeName;
  int SeriesCount() const;
  const SeriesDesc& SeriesAt(int index) const;  // 1-based
  const AxisDesc& AxisAt(int axisType, int axisGroup) const;

 private:
  friend class MemoryWorkbook;
  MemoryWorkbook* book_;
  std::string name_;
  std::vector<std::unique_ptr<MemorySeries>> series_;
  std::vector<std::unique_ptr<MemoryAxis>> axes_;  // (type-1)*2 + group-1
};

struct DefinedName {
  std::string sheet;  // empty for a workbook-level name
  std::string name;
  std::string refersTo;  // as given: R1C1 from Names.Add, A1 from Range.Name
};

class MemoryWorkbook : public Workbook, public Charts {
 public:
  MemoryWorkbook();
  ~MemoryWorkbook() override;
  MemoryWorkbook(const MemoryWorkbook&) = delete;
  MemoryWorkbook& operator=(const MemoryWorkbook&) = delete;

  Charts& GetCharts() override { return *this; }
  std::shared_ptr<Chart> Add() override;

  std::shared_ptr<MemoryWorksheet> AddWorksheet(const std::string& name);
  std::shared_ptr<MemoryWorksheet> FindWorksheet(const std::string& name) const;
  // Deletes the sheet: whoever still holds it gets OfficeError on every call.
  void RemoveWorksheet(const std::string& name);
  const std::vector<std::shared_ptr<MemoryWorksheet>>& worksheets() const { return sheets_; }
  const std::vector<std::shared_ptr<MemoryChart>>& charts() const { return charts_; }
  // "S1!CtrCount" or a workbook-level "Name"; compared without regard to case.
  std::optional<std::string> RefersTo(const std::string& qualifiedName) const;
  const std::vector<DefinedName>& names() const { return names_; }
  std::string activeSheet;

  // Writes the workbook as an .xlsx file; OfficeError when the file cannot be written.
  void Save(const std::string& path) const;

  // Internal to the workbook's objects.
  std::uint16_t FormatIndex(const std::string& format);
  const std::string& FormatText(std::uint16_t index) const { return formats_[index]; }
  std::size_t FormatCount() const { return formats_.size(); }
  void SetName(const std::string& qualifiedName, const std::string& refersTo,
               const std::string& defaultSheet);
  bool SheetNameTaken(const std::string& name) const;
  std::string NextChartName() { return "Chart" + std::to_string(++chartCounter_); }

 private:
  std::vector<std::shared_ptr<MemoryWorksheet>> sheets_;
  std::vector<std::shared_ptr<MemoryChart>> charts_;
  std::vector<DefinedName> names_;
  std::vector<std::string> formats_{"General"};
  std::unordered_map<std::string, std::uint16_t> formatIndex_{{"General", 0}};
  int chartCounter_ = 0;
};

class MemoryCommandBarControl : public CommandBarControl {
 public:
  std::string OnAction() const override { return onAction; }
  void SetOnAction(const std::string& macro) override { onAction = macro; }
  std::string ToolTipText() const override { return toolTip; }
  void SetToolTipText(const std::string& text) override { toolTip = text; }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override { visible = on; }
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
  std::string onAction, toolTip;
  bool visible = true, enabled = true;
};

class MemoryCommandBar : public CommandBar {
 public:
  explicit MemoryCommandBar(int controls) : controls(static_cast<std::size_t>(controls)) {}
  CommandBarControl& Controls(int index) override;
  std::vector<MemoryCommandBarControl> controls;
};

class MemoryApplication : public Application {
 public:
  explicit MemoryApplication(std::string version = "16.0");
  std::string Version() const override { return version; }
  std::string StatusBar() const override { return statusBar; }
  void SetStatusBar(const std::string& text) override { statusBar = text; }
  CommandBar& CommandBars(const std::string& name) override;
  void DoEvents() override { ++doEventsCalls; }

  MemoryCommandBar& AddCommandBar(const std::string& name, int controls);
  MemoryWorkbook& workbook() { return *workbook_; }
  std::string version;
  std::string statusBar;
  int doEventsCalls = 0;

 private:
  std::map<std::string, MemoryCommandBar> bars_;
  std::unique_ptr<MemoryWorkbook> workbook_;
};

}  // namespace zc::logserver
