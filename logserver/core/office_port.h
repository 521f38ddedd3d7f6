// The spreadsheet as the logging server sees it: only the members the server calls, named as the
// spreadsheet's automation model names them. Two offices implement it: the workbook in memory
// (tests, the terminal tool, .xlsx output) and Calc through UNO. No office header belongs here.
//
// Objects the server keeps (application, worksheet, chart) are shared_ptr: the server holds
// counted references to them as long as it needs them. Ranges are short-lived handles made for
// one statement, so they come back as unique_ptr.
//
// Any member may fail (the worksheet was removed, the cell is protected, a shape or command bar
// does not exist, an address does not parse): it then throws OfficeError and changes nothing.
// The server catches it where it can report it and stop logging.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace zc::logserver {

// An automation date: days since 1899-12-30 00:00, the fraction being the time of day.
struct Date {
  double days = 0.0;
  friend bool operator==(const Date&, const Date&) = default;
};

// A Date from calendar fields (no range check beyond what the calendar needs).
inline Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0,
                     double second = 0) {
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const auto daysFromCivil = [](long long y, long long m, long long d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  const long long days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
  const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the whole days count down while the time of day still counts up.
  return Date{days < 0 ? static_cast<double>(days) - fraction
                       : static_cast<double>(days) + fraction};
}

// The value of one cell: empty, number, text, Boolean or date. A text beginning with "=" that is
// written as a cell's Value is a formula, as when typed into the cell.
class Variant {
 public:
  Variant() = default;
  Variant(double d) : v_(d) {}
  Variant(int i) : v_(static_cast<double>(i)) {}
  Variant(long i) : v_(static_cast<double>(i)) {}
  Variant(bool b) : v_(b) {}
  Variant(Date d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsDouble() const { return std::holds_alternative<double>(v_); }
  bool IsString() const { return std::holds_alternative<std::string>(v_); }
  bool IsBool() const { return std::holds_alternative<bool>(v_); }
  bool IsDate() const { return std::holds_alternative<Date>(v_); }

  // Each accessor requires the matching kind (std::bad_variant_access otherwise).
  double AsDouble() const { return std::get<double>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  bool AsBool() const { return std::get<bool>(v_); }
  Date AsDate() const { return std::get<Date>(v_); }

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, double, std::string, bool, Date> v_;
};

// A spreadsheet call that failed; what() says why in words a user can read.
class OfficeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Chart and axis constants, with the spreadsheet's own numbers.
inline constexpr int xlColumnClustered = 51;
inline constexpr int xlLineMarkers = 65;
inline constexpr int xlCategory = 1;  // axis type
inline constexpr int xlValue = 2;
inline constexpr int xlPrimary = 1;  // axis group
inline constexpr int xlSecondary = 2;
inline constexpr int xlLocationAsNewSheet = 1;
inline constexpr int xlLocationAsObject = 2;

// A cell or a block of cells of one worksheet.
class Range {
 public:
  virtual ~Range() = default;
  // The top-left cell's value; setting it sets every cell of the range.
  virtual Variant Value() const = 0;
  virtual void SetValue(const Variant& value) = 0;
  virtual std::string NumberFormat() const = 0;
  virtual void SetNumberFormat(const std::string& format) = 0;
  // Range.Name = "Sheet!Name" defines a sheet-level name referring to this range; a name without
  // a sheet part is a workbook-level name.
  virtual void SetName(const std::string& name) = 0;
  // One formula entered over the whole range at once (an array formula), A1 notation.
  virtual void SetFormulaArray(const std::string& formula) = 0;
  // Position of the range's top-left corner on the sheet, in points.
  virtual double Top() const = 0;
  virtual double Left() const = 0;
};

// The defined names of a worksheet (Names.Add with the named arguments Name and RefersToR1C1).
class Names {
 public:
  virtual ~Names() = default;
  // name may be "Sheet!Name" (sheet-level) or plain; refersToR1C1 is a formula starting with "=".
  // Adding an existing name replaces its formula.
  virtual void Add(const std::string& name, const std::string& refersToR1C1) = 0;
};

// A form control's settings (a scroll bar's Shape.ControlFormat).
class ControlFormat {
 public:
  virtual ~ControlFormat() = default;
  virtual void SetMax(int value) = 0;
  virtual void SetMin(int value) = 0;
  virtual void SetValue(int value) = 0;
  virtual void SetSmallChange(int value) = 0;
  virtual void SetLargeChange(int value) = 0;
  // An absolute address such as "$F$6" on the shape's sheet.
  virtual void SetLinkedCell(const std::string& address) = 0;
};

// A drawing object on a worksheet: an embedded chart or a form control, found by its name.
class Shape {
 public:
  virtual ~Shape() = default;
  virtual void SetTop(double points) = 0;
  virtual void SetLeft(double points) = 0;
  // Only form controls have one; other shapes throw OfficeError.
  virtual ControlFormat& GetControlFormat() = 0;
};

class Series {
 public:
  virtual ~Series() = default;
  // A text, or a formula such as "=S1!R1C2" referring to the cell that holds the name.
  virtual void SetName(const std::string& name) = 0;
  // A formula such as "=S1!CtryAxis" (a defined name or a range reference).
  virtual void SetValues(const std::string& formula) = 0;
  virtual void SetChartType(int chartType) = 0;
  virtual void SetAxisGroup(int group) = 0;
};

class Axis {
 public:
  virtual ~Axis() = default;
  virtual void SetHasTitle(bool on) = 0;
  // AxisTitle.Characters.Text
  virtual void SetAxisTitleText(const std::string& text) = 0;
};

class Chart {
 public:
  virtual ~Chart() = default;
  virtual std::string Name() const = 0;
  virtual void SetChartType(int chartType) = 0;
  virtual void SetHasLegend(bool on) = 0;
  virtual void SetHasTitle(bool on) = 0;
  // ChartTitle.Characters.Text
  virtual void SetChartTitleText(const std::string& text) = 0;
  // 1-based; a series that does not exist throws OfficeError.
  virtual Series& SeriesCollection(int index) = 0;
  // SeriesCollection.NewSeries: appends an empty series.
  virtual Series& NewSeries() = 0;
  virtual void SetHasAxis(int axisType, int axisGroup, bool on) = 0;
  virtual Axis& Axes(int axisType, int axisGroup) = 0;
  // xlLocationAsObject with a worksheet name embeds the chart in that worksheet;
  // xlLocationAsNewSheet with a name moves it to its own chart sheet of that name.
  // Returns the chart at its new place.
  virtual std::shared_ptr<Chart> Location(int where, const std::string& name) = 0;
};

// The chart collection of a workbook (Workbook.Charts).
class Charts {
 public:
  virtual ~Charts() = default;
  // A new chart holding one empty series, as a chart made over one selected data column; the
  // caller sets its type, series and place.
  virtual std::shared_ptr<Chart> Add() = 0;
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual Charts& GetCharts() = 0;
};

class Worksheet {
 public:
  virtual ~Worksheet() = default;
  virtual std::string Name() const = 0;
  // An A1 address: "F6", "$F$6", "C2:C11".
  virtual std::unique_ptr<Range> GetRange(const std::string& address) = 0;
  // 1-based row and column.
  virtual std::unique_ptr<Range> Cells(long row, int column) = 0;
  // Whole row or whole column (1-based), for their Top and Left.
  virtual std::unique_ptr<Range> Rows(long row) = 0;
  virtual std::unique_ptr<Range> Columns(int column) = 0;
  virtual Names& GetNames() = 0;
  // The shape of that name ("Scroll Bar 1", "Chart 3"); OfficeError when there is none.
  virtual Shape& Shapes(const std::string& name) = 0;
  // The workbook holding this sheet (Worksheet.Parent).
  virtual Workbook& Parent() = 0;
  virtual void Select() = 0;
};

class CommandBarControl {
 public:
  virtual ~CommandBarControl() = default;
  virtual std::string OnAction() const = 0;
  virtual void SetOnAction(const std::string& macro) = 0;
  virtual std::string ToolTipText() const = 0;
  virtual void SetToolTipText(const std::string& text) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool on) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool on) = 0;
};

class CommandBar {
 public:
  virtual ~CommandBar() = default;
  // 1-based position in the bar's Controls collection; OfficeError when out of range.
  virtual CommandBarControl& Controls(int index) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  // The version text, "12.0" for example.
  virtual std::string Version() const = 0;
  // The number of the sheets' last row where the office says it; 0 lets the version decide
  // (above 11: 1048576, otherwise 65536).
  virtual long LastRow() const { return 0; }
  virtual std::string StatusBar() const = 0;
  virtual void SetStatusBar(const std::string& text) = 0;
  // The command bar of that name; OfficeError when there is none.
  virtual CommandBar& CommandBars(const std::string& name) = 0;
  // Lets pending spreadsheet events run (DoEvents) before the next call.
  virtual void DoEvents() = 0;
};

}  // namespace zc::logserver
