// The spreadsheet the logging server writes into, as Calc: one document, its sheets, cells,
// names, form controls, charts and status bar, reached through the office's API. Only type and
// notation conversions live here (Excel-style formulas and addresses to Calc's, points to
// hundredths of a millimetre); every rule of the server stays in the core.
//
// Every member runs on the office's main thread (the component's entry points and timer ticks
// see to that) and turns the office's exceptions into OfficeError.
#pragma once

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "office_port.h"

namespace zc::office {

namespace css = ::com::sun::star;
namespace ls = ::zc::logserver;

class CalcWorksheet;
class CalcChart;

// The document's shared services: the Excel-notation formula parser, the names the server
// defined (kept as written, so a name that refers to one defined later compiles again once that
// one exists), and the charts' counter.
class CalcBook : public ls::Workbook, public ls::Charts {
 public:
  CalcBook(css::uno::Reference<css::uno::XComponentContext> context,
           css::uno::Reference<css::sheet::XSpreadsheetDocument> doc);

  const css::uno::Reference<css::sheet::XSpreadsheetDocument>& Doc() const { return doc_; }
  const css::uno::Reference<css::uno::XComponentContext>& Context() const { return context_; }
  css::uno::Reference<css::frame::XModel> Model() const;

  // An Excel formula ("=...", A1 or absolute R1C1 references, "Sheet!Name" names, English
  // function names, ',' between arguments) as Calc formula tokens relative to pos.
  css::uno::Sequence<css::sheet::FormulaToken> Compile(const std::string& formula,
                                                       const css::table::CellAddress& pos);
  // The document's key of a number format set before (-1 when none was), so the format each
  // reading's time stamp gets is looked up once.
  sal_Int32 FormatKey(const std::string& format) const {
    auto it = formatKeys_.find(format);
    return it == formatKeys_.end() ? -1 : it->second;
  }
  void RememberFormat(const std::string& format, sal_Int32 key) { formatKeys_[format] = key; }
  // Defines or redefines a name on one sheet (sheet >= 0) or the document (sheet < 0).
  void DefineName(int sheet, const std::string& name, const std::string& formulaA1);
  // The sheet of that name (any letter case), or nothing.
  css::uno::Reference<css::sheet::XSpreadsheet> SheetNamed(const std::string& name) const;
  int SheetIndex(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet) const;
  std::shared_ptr<CalcWorksheet> Worksheet(css::uno::Reference<css::sheet::XSpreadsheet> sheet);

  // Workbook and Charts.
  ls::Charts& GetCharts() override { return *this; }
  std::shared_ptr<ls::Chart> Add() override;
  // The sheet whose Parent was asked for last: where a new chart starts out.
  void SetCurrentSheet(css::uno::Reference<css::sheet::XSpreadsheet> sheet) {
    currentSheet_ = std::move(sheet);
  }
  const css::uno::Reference<css::sheet::XSpreadsheet>& CurrentSheet() const {
    return currentSheet_;
  }

  // The cells a chart series formula ("=S1!CtryAxis", "=S1!$B$2:$B$9") refers to now, as the
  // chart data provider takes them ("$S1.$B$12:$B$21"); empty when it refers to no cells.
  std::string SeriesRange(const std::string& formula);
  // Charts whose names may refer to other cells after any change of the document: their data
  // follows, as the other spreadsheet's charts follow computed names.
  void Track(const std::shared_ptr<CalcChart>& chart);
  void RefreshCharts();

 private:
  struct DefinedName {
    int sheet;
    std::string name;
    std::string formula;
  };
  void CompileName(const DefinedName& defined, bool withFormula);

  css::uno::Reference<css::uno::XComponentContext> context_;
  css::uno::Reference<css::sheet::XSpreadsheetDocument> doc_;
  css::uno::Reference<css::sheet::XFormulaParser> parser_;
  std::string EvaluateNameRange(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                                const std::string& sheetName, const std::string& name);

  std::vector<DefinedName> names_;
  std::map<std::string, sal_Int32> formatKeys_;
  css::uno::Reference<css::sheet::XSpreadsheet> currentSheet_;
  std::vector<std::weak_ptr<CalcChart>> charts_;
  css::uno::Reference<css::uno::XInterface> modifyListener_;
  bool refreshing_ = false;
  bool refreshPosted_ = false;
  friend class BookModifyListener;
  std::weak_ptr<CalcBook> self_;
  friend std::shared_ptr<CalcBook> MakeCalcBook(css::uno::Reference<css::uno::XComponentContext>,
                                                css::uno::Reference<css::sheet::XSpreadsheetDocument>);
};

std::shared_ptr<CalcBook> MakeCalcBook(css::uno::Reference<css::uno::XComponentContext> context,
                                       css::uno::Reference<css::sheet::XSpreadsheetDocument> doc);

class CalcRange : public ls::Range {
 public:
  CalcRange(std::shared_ptr<CalcBook> book, css::uno::Reference<css::table::XCellRange> range);
  ls::Variant Value() const override;
  void SetValue(const ls::Variant& value) override;
  std::string NumberFormat() const override;
  void SetNumberFormat(const std::string& format) override;
  void SetName(const std::string& name) override;
  void SetFormulaArray(const std::string& formula) override;
  double Top() const override;
  double Left() const override;

 private:
  css::table::CellAddress TopLeft() const;
  std::shared_ptr<CalcBook> book_;
  css::uno::Reference<css::table::XCellRange> range_;
};

class CalcShape;

class CalcWorksheet : public ls::Worksheet, public ls::Names {
 public:
  CalcWorksheet(std::shared_ptr<CalcBook> book, css::uno::Reference<css::sheet::XSpreadsheet> sheet);
  ~CalcWorksheet() override;
  const css::uno::Reference<css::sheet::XSpreadsheet>& Sheet() const { return sheet_; }

  std::string Name() const override;
  std::unique_ptr<ls::Range> GetRange(const std::string& address) override;
  std::unique_ptr<ls::Range> Cells(long row, int column) override;
  std::unique_ptr<ls::Range> Rows(long row) override;
  std::unique_ptr<ls::Range> Columns(int column) override;
  ls::Names& GetNames() override { return *this; }
  ls::Shape& Shapes(const std::string& name) override;
  ls::Workbook& Parent() override;
  void Select() override;
  // Names
  void Add(const std::string& name, const std::string& refersToR1C1) override;

 private:
  std::shared_ptr<CalcBook> book_;
  css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
  std::map<std::string, std::unique_ptr<CalcShape>> shapes_;
};

// The spreadsheet application as the server sees it: the Calc document's window, the office's
// version and the add-in's toolbar.
class CalcApplication : public ls::Application {
 public:
  explicit CalcApplication(std::shared_ptr<CalcBook> book) : book_(std::move(book)) {}
  std::string Version() const override;
  long LastRow() const override;
  std::string StatusBar() const override { return statusText_; }
  void SetStatusBar(const std::string& text) override;
  ls::CommandBar& CommandBars(const std::string& name) override;
  void DoEvents() override;

  const std::shared_ptr<CalcBook>& Book() const { return book_; }

 private:
  std::shared_ptr<CalcBook> book_;
  std::string statusText_;
  css::uno::Reference<css::uno::XInterface> indicator_;
};

// Runs fn, turning the office's exceptions into OfficeError with what as the context.
template <typename Fn>
auto Guarded(const char* what, Fn&& fn) -> decltype(fn());

std::string DescribeUnoException(const css::uno::Exception& e);

// A sequence of the given elements (the SDK's Sequence has no list constructor).
template <typename T, typename... More>
css::uno::Sequence<T> SequenceOf(const T& first, const More&... more) {
  css::uno::Sequence<T> seq(static_cast<sal_Int32>(1 + sizeof...(more)));
  T* out = seq.getArray();
  *out++ = first;
  ((*out++ = more), ...);
  return seq;
}

template <typename Fn>
auto Guarded(const char* what, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const ls::OfficeError&) {
    throw;
  } catch (const css::uno::Exception& e) {
    throw ls::OfficeError(std::string(what) + ": " + DescribeUnoException(e));
  }
}

}  // namespace zc::office
