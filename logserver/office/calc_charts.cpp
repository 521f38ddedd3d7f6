// Charts in Calc. The server describes a chart before placing it (type, series, axes), and Calc
// makes a chart only inside a sheet, so a chart is kept as a description until Location places
// it; from then on every change is applied to the chart in the document as well.
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/chart/ChartAxisAssign.hpp>
#include <com/sun/star/chart/XChartDocument.hpp>
#include <com/sun/star/chart/XAxisXSupplier.hpp>
#include <com/sun/star/chart/XAxisYSupplier.hpp>
#include <com/sun/star/chart/XDiagram.hpp>
#include <com/sun/star/chart/XSecondAxisTitleSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/chart/ChartDataRowSource.hpp>
#include <com/sun/star/chart2/data/XDataReceiver.hpp>
#include <com/sun/star/chart2/data/XDataProvider.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XEmbeddedObjectSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XTableChart.hpp>
#include <com/sun/star/table/XTableCharts.hpp>
#include <com/sun/star/table/XTableChartsSupplier.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include <com/sun/star/sheet/XCellRangeReferrer.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XModifyBroadcaster.hpp>
#include <com/sun/star/util/XModifyListener.hpp>
#include <cppuhelper/implbase1.hxx>

#include "cell_address.h"
#include "main_thread.h"

#include "calc_chart.h"
#include "office_dialogs.h"

namespace zc::office {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// The chart's size where it is embedded: about the size the other spreadsheet gives a new chart.
constexpr sal_Int32 kChartWidth = 12700;  // 1/100 mm
constexpr sal_Int32 kChartHeight = 7620;

}  // namespace

CalcChart::CalcChart(std::shared_ptr<CalcBook> book, std::string name)
    : book_(std::move(book)), name_(std::move(name)) {
  series_.push_back(std::make_unique<CalcSeries>(this));
}

CalcChart::~CalcChart() = default;

ls::Series& CalcChart::SeriesCollection(int index) {
  if (index < 1 || index > static_cast<int>(series_.size())) {
    throw ls::OfficeError("The chart has no series " + std::to_string(index));
  }
  return *series_[static_cast<std::size_t>(index - 1)];
}

ls::Series& CalcChart::NewSeries() {
  series_.push_back(std::make_unique<CalcSeries>(this));
  Apply();
  return *series_.back();
}

ls::Axis& CalcChart::Axes(int axisType, int axisGroup) {
  const int i = (axisType == ls::xlValue ? 1 : 0) + (axisGroup == ls::xlSecondary ? 2 : 0);
  if (!axes_[i]) axes_[i] = std::make_unique<CalcAxis>(this);
  return *axes_[i];
}

std::shared_ptr<ls::Chart> CalcChart::Location(int where, const std::string& name) {
  Guarded("Chart.Location", [&] {
    Reference<css::sheet::XSpreadsheet> sheet;
    if (where == ls::xlLocationAsObject) {
      sheet = book_->SheetNamed(name);
      if (!sheet.is()) throw ls::OfficeError("There is no worksheet named \"" + name + "\"");
    } else if (where == ls::xlLocationAsNewSheet) {
      if (name.empty() || name.size() > 31 ||
          name.find_first_of("[]:*?/\\") != std::string::npos) {
        throw ls::OfficeError("\"" + name + "\" cannot be the name of a sheet");
      }
      if (book_->SheetNamed(name).is()) {
        throw ls::OfficeError("A sheet named \"" + name + "\" already exists");
      }
      Reference<css::sheet::XSpreadsheets> sheets = book_->Doc()->getSheets();
      Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
      sheets->insertNewByName(ToOUString(name), static_cast<sal_Int16>(index->getCount()));
      sheet = book_->SheetNamed(name);
    } else {
      throw ls::OfficeError("No such chart location " + std::to_string(where));
    }
    Place(sheet, where == ls::xlLocationAsNewSheet);
  });
  return shared_from_this();
}

void CalcChart::Place(const Reference<css::sheet::XSpreadsheet>& sheet, bool fillSheet) {
  Reference<css::table::XTableChartsSupplier> supplier(sheet, UNO_QUERY_THROW);
  Reference<css::table::XTableCharts> charts = supplier->getCharts();
  // Embedded charts are named as drawing objects are: "Chart n", n one more than the objects
  // already on the sheet (the add-in's two scroll bars come first).
  Reference<css::drawing::XDrawPageSupplier> pages(sheet, UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> page(pages->getDrawPage(), UNO_QUERY_THROW);
  sal_Int32 n = page->getCount() + 1;
  while (charts->hasByName(ToOUString("Chart " + std::to_string(n)))) ++n;
  const std::string objectName = "Chart " + std::to_string(n);
  css::awt::Rectangle rect(fillSheet ? 0 : 8 * 2258, fillSheet ? 0 : 452,
                           fillSheet ? 2 * kChartWidth : kChartWidth,
                           fillSheet ? 2 * kChartHeight : kChartHeight);
  charts->addNewByName(ToOUString(objectName), rect, Sequence<css::table::CellRangeAddress>(),
                       false, false);
  Reference<css::document::XEmbeddedObjectSupplier> embedded(charts->getByName(ToOUString(objectName)),
                                                             UNO_QUERY_THROW);
  chartDoc_.set(embedded->getEmbeddedObject(), UNO_QUERY_THROW);
  objectName_ = objectName;
  // The drawing object holding the chart answers to the chart's name, as the server finds
  // embedded charts among the sheet's shapes by it.
  for (sal_Int32 i = 0; i < page->getCount(); ++i) {
    Reference<css::beans::XPropertySet> shape(page->getByIndex(i), UNO_QUERY);
    if (!shape.is() || !shape->getPropertySetInfo()->hasPropertyByName("PersistName")) continue;
    ::rtl::OUString persist;
    shape->getPropertyValue("PersistName") >>= persist;
    if (persist == ToOUString(objectName)) {
      Reference<css::container::XNamed>(shape, UNO_QUERY_THROW)->setName(ToOUString(objectName));
    }
  }
  Apply();
  book_->Track(shared_from_this());
}

void CalcChart::Refresh() {
  if (!chartDoc_.is()) return;
  for (std::size_t i = 0; i < series_.size() && i < resolved_.size(); ++i) {
    const std::string now =
        series_[i]->values.empty() ? std::string() : book_->SeriesRange(series_[i]->values);
    if (now != resolved_[i]) {
      Apply();
      return;
    }
  }
}

void CalcChart::Apply() {
  if (!chartDoc_.is()) return;
  Guarded("Chart", [&] {
    Reference<css::chart2::data::XDataReceiver> receiver(chartDoc_, UNO_QUERY_THROW);
    Reference<css::lang::XMultiServiceFactory> factory(chartDoc_, UNO_QUERY_THROW);
    const bool columns = chartType_ == ls::xlColumnClustered;
    chartDoc_->setDiagram(Reference<css::chart::XDiagram>(
        factory->createInstance(columns ? ::rtl::OUString("com.sun.star.chart.BarDiagram")
                                        : ::rtl::OUString("com.sun.star.chart.LineDiagram")),
        UNO_QUERY_THROW));
    // The series' data: the sheet's ranges or names as the chart data provider knows them.
    Reference<css::chart2::data::XDataProvider> provider(
        Reference<css::lang::XMultiServiceFactory>(book_->Doc(), UNO_QUERY_THROW)
            ->createInstance("com.sun.star.chart2.data.DataProvider"),
        UNO_QUERY_THROW);
    receiver->attachDataProvider(provider);
    std::string ranges;
    resolved_.clear();
    for (const auto& s : series_) {
      resolved_.push_back(s->values.empty() ? std::string() : book_->SeriesRange(s->values));
      if (resolved_.back().empty()) continue;
      if (!ranges.empty()) ranges += ",";  // the data provider's list separator
      ranges += resolved_.back();
    }
    if (!ranges.empty()) {
      Sequence<css::beans::PropertyValue> args = SequenceOf(
          css::beans::PropertyValue("CellRangeRepresentation", -1, Any(ToOUString(ranges)),
                                    css::beans::PropertyState_DIRECT_VALUE),
          css::beans::PropertyValue("DataRowSource", -1, Any(css::chart::ChartDataRowSource_COLUMNS),
                                    css::beans::PropertyState_DIRECT_VALUE),
          css::beans::PropertyValue("FirstCellAsLabel", -1, Any(false),
                                    css::beans::PropertyState_DIRECT_VALUE),
          css::beans::PropertyValue("HasCategories", -1, Any(false),
                                    css::beans::PropertyState_DIRECT_VALUE));
      receiver->setArguments(args);
    }
    Reference<css::beans::XPropertySet> docProps(chartDoc_, UNO_QUERY_THROW);
    docProps->setPropertyValue("HasLegend", Any(hasLegend_));
    docProps->setPropertyValue("HasMainTitle", Any(hasTitle_));
    if (hasTitle_) {
      Reference<css::beans::XPropertySet> title(chartDoc_->getTitle(), UNO_QUERY);
      if (title.is()) title->setPropertyValue("String", Any(ToOUString(title_)));
    }
    Reference<css::beans::XPropertySet> diagram(chartDoc_->getDiagram(), UNO_QUERY_THROW);
    if (columns) {
      // Series after the first shown as lines, as the histogram's cumulative share is.
      sal_Int32 lines = 0;
      for (std::size_t i = 1; i < series_.size(); ++i) {
        if (series_[i]->chartType == ls::xlLineMarkers) ++lines;
      }
      diagram->setPropertyValue("NumberOfLines", Any(lines));
    }
    bool secondary = false;
    for (std::size_t i = 0; i < series_.size(); ++i) {
      Reference<css::beans::XPropertySet> row;
      try {
        row = chartDoc_->getDiagram()->getDataRowProperties(static_cast<sal_Int32>(i));
      } catch (const css::uno::Exception&) {
        continue;  // a series without data has no row in the chart
      }
      if (!row.is()) continue;
      if (series_[i]->axisGroup == ls::xlSecondary) {
        row->setPropertyValue("Axis", Any(css::chart::ChartAxisAssign::SECONDARY_Y));
        secondary = true;
      }
    }
    diagram->setPropertyValue("HasXAxis", Any(hasAxis_[0]));
    diagram->setPropertyValue("HasYAxis", Any(hasAxis_[1]));
    if (secondary) diagram->setPropertyValue("HasSecondaryYAxis", Any(true));
    // Axis titles: primary category, primary value, secondary category, secondary value.
    const char* hasTitle[4] = {"HasXAxisTitle", "HasYAxisTitle", "HasSecondaryXAxisTitle",
                               "HasSecondaryYAxisTitle"};
    Reference<css::chart::XAxisXSupplier> xAxes(diagram, UNO_QUERY);
    Reference<css::chart::XAxisYSupplier> yAxes(diagram, UNO_QUERY);
    Reference<css::chart::XSecondAxisTitleSupplier> second(diagram, UNO_QUERY);
    for (int i = 0; i < 4; ++i) {
      if (!axes_[i] || !axes_[i]->hasTitle) continue;
      diagram->setPropertyValue(::rtl::OUString::createFromAscii(hasTitle[i]), Any(true));
      Reference<css::drawing::XShape> titleShape;
      if (i == 0 && xAxes.is()) titleShape = xAxes->getXAxisTitle();
      if (i == 1 && yAxes.is()) titleShape = yAxes->getYAxisTitle();
      if (i == 2 && second.is()) titleShape = second->getSecondXAxisTitle();
      if (i == 3 && second.is()) titleShape = second->getSecondYAxisTitle();
      Reference<css::beans::XPropertySet> t(titleShape, UNO_QUERY);
      if (t.is()) t->setPropertyValue("String", Any(ToOUString(axes_[i]->title)));
    }
  });
}

void CalcChart::SetHasAxis(int axisType, int axisGroup, bool on) {
  if (axisGroup == ls::xlPrimary) hasAxis_[axisType == ls::xlValue ? 1 : 0] = on;
  Apply();
}

}  // namespace zc::office

namespace zc::office {

namespace {

// Tells the book when the document changes, so charts over computed names can follow.
class BookModifyListenerImpl : public cppu::WeakImplHelper1<css::util::XModifyListener> {
 public:
  explicit BookModifyListenerImpl(std::weak_ptr<CalcBook> book) : book_(std::move(book)) {}
  void SAL_CALL modified(const css::lang::EventObject&) override;
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  std::weak_ptr<CalcBook> book_;
};

}  // namespace

class BookModifyListener {
 public:
  static void Modified(const std::shared_ptr<CalcBook>& book) {
    // Writing the readings modifies the document at every tick; the charts are brought up to
    // date once the tick is over, and what they do themselves is not a change to follow.
    if (book->refreshing_ || book->refreshPosted_) return;
    book->refreshPosted_ = true;
    std::weak_ptr<CalcBook> weak = book;
    MainThread::Instance().Post([weak] {
      if (auto b = weak.lock()) b->RefreshCharts();
    });
  }
};

void BookModifyListenerImpl::modified(const css::lang::EventObject&) {
  if (auto book = book_.lock()) BookModifyListener::Modified(book);
}

void CalcBook::Track(const std::shared_ptr<CalcChart>& chart) {
  charts_.push_back(chart);
  if (modifyListener_.is()) return;
  Reference<css::util::XModifyBroadcaster> broadcaster(doc_, UNO_QUERY);
  if (!broadcaster.is()) return;
  Reference<css::util::XModifyListener> listener(new BookModifyListenerImpl(self_));
  broadcaster->addModifyListener(listener);
  modifyListener_ = listener;
}

void CalcBook::RefreshCharts() {
  refreshing_ = true;
  try {
    for (auto it = charts_.begin(); it != charts_.end();) {
      if (auto chart = it->lock()) {
        chart->Refresh();
        ++it;
      } else {
        it = charts_.erase(it);
      }
    }
  } catch (...) {
    // A chart that can no longer be updated keeps what it shows.
  }
  refreshing_ = false;
  refreshPosted_ = false;
}

std::string CalcBook::SeriesRange(const std::string& formula) {
  return Guarded("Series.Values", [&]() -> std::string {
    std::string f = formula;
    if (!f.empty() && f[0] == '=') f.erase(0, 1);
    const auto bang = f.rfind('!');
    std::string sheetName = bang == std::string::npos ? std::string() : f.substr(0, bang);
    const std::string rest = bang == std::string::npos ? f : f.substr(bang + 1);
    if (sheetName.size() >= 2 && sheetName.front() == '\'') {
      sheetName = sheetName.substr(1, sheetName.size() - 2);
    }
    Reference<css::sheet::XSpreadsheet> sheet =
        sheetName.empty() ? currentSheet_ : SheetNamed(sheetName);
    if (!sheet.is()) return {};
    if (sheetName.empty()) {
      sheetName = ToUtf8(Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)->getName());
    }
    const std::string quoted = "$'" + sheetName + "'.";
    if (rest.find_first_of("$:") != std::string::npos || ls::ParseA1(rest)) {
      return quoted + rest;  // a range written out
    }
    // A name: the cells it stands for when Calc can say, else as computed now.
    Reference<css::beans::XPropertySet> props(sheet, UNO_QUERY_THROW);
    Reference<css::sheet::XNamedRanges> names(props->getPropertyValue("NamedRanges"),
                                              UNO_QUERY_THROW);
    if (names->hasByName(ToOUString(rest))) {
      Reference<css::sheet::XCellRangeReferrer> referrer(names->getByName(ToOUString(rest)),
                                                         UNO_QUERY);
      if (referrer.is()) {
        if (auto cells = referrer->getReferredCells(); cells.is()) {
          Reference<css::beans::XPropertySet> cellProps(cells, UNO_QUERY_THROW);
          ::rtl::OUString absolute;
          cellProps->getPropertyValue("AbsoluteName") >>= absolute;
          return ToUtf8(absolute);
        }
      }
    }
    return EvaluateNameRange(sheet, sheetName, rest);
  });
}

// Calc has no call that says which cells a computed name (OFFSET(...)) refers to, so one
// formula asks it in the sheet's last cell, which is then emptied again at once.
std::string CalcBook::EvaluateNameRange(const Reference<css::sheet::XSpreadsheet>& sheet,
                                        const std::string& sheetName, const std::string& name) {
  Reference<css::table::XColumnRowRange> rr(sheet, UNO_QUERY_THROW);
  const sal_Int32 lastRow = Reference<css::container::XIndexAccess>(rr->getRows(), UNO_QUERY_THROW)
                                ->getCount() - 1;
  const sal_Int32 lastCol =
      Reference<css::container::XIndexAccess>(rr->getColumns(), UNO_QUERY_THROW)->getCount() - 1;
  Reference<css::table::XCell> scratch = sheet->getCellByPosition(lastCol, lastRow);
  if (scratch->getType() != css::table::CellContentType_EMPTY) return {};
  const bool plain = std::all_of(sheetName.begin(), sheetName.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  const std::string n = (plain ? sheetName : "'" + sheetName + "'") + "!" + name;
  const std::string text = "=IFERROR(ADDRESS(ROW(" + n + "),COLUMN(" + n + "))&\":\"&ADDRESS(ROW(" +
                           n + ")+ROWS(" + n + ")-1,COLUMN(" + n + ")+COLUMNS(" + n +
                           ")-1),\"\")";
  const css::table::CellAddress pos(static_cast<sal_Int16>(SheetIndex(sheet)), lastCol, lastRow);
  Reference<css::sheet::XFormulaTokens>(scratch, UNO_QUERY_THROW)->setTokens(Compile(text, pos));
  const std::string result = ToUtf8(Reference<css::text::XText>(scratch, UNO_QUERY_THROW)->getString());
  scratch->setFormula(::rtl::OUString());
  if (result.empty()) return {};
  return "$'" + sheetName + "'." + result;
}

std::shared_ptr<ls::Chart> CalcBook::Add() {
  // Named as the other spreadsheet names a new chart sheet until the chart is placed.
  static int counter = 0;
  return std::make_shared<CalcChart>(self_.lock(), "Chart" + std::to_string(++counter));
}

}  // namespace zc::office
