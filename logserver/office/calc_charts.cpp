// Charts in Calc. The server describes a chart before placing it (type, series, axes), and Calc
// makes a chart only inside a sheet, so a chart is kept as a description until Location places
// it; from then on every change is applied to the chart in the document as well.
#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/chart/ChartAxisAssign.hpp>
#include <com/sun/star/chart/XChartDocument.hpp>
#include <com/sun/star/chart/XDiagram.hpp>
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

#include <vector>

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

// "=S1!CtryAxis" -> "CtryAxis": the chart data provider knows names by their plain spelling;
// a range "=S1!$B$2:$B$9" becomes "$S1.$B$2:$B$9".
std::string RangeRepresentation(const std::string& formula) {
  std::string f = formula;
  if (!f.empty() && f[0] == '=') f.erase(0, 1);
  const auto bang = f.rfind('!');
  if (bang == std::string::npos) return f;
  std::string sheet = f.substr(0, bang);
  std::string rest = f.substr(bang + 1);
  if (rest.find('$') == std::string::npos && rest.find(':') == std::string::npos) return rest;
  if (sheet.size() >= 2 && sheet.front() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
  return "$" + sheet + "." + rest;
}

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
  Apply();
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
    for (const auto& s : series_) {
      if (s->values.empty()) continue;
      if (!ranges.empty()) ranges += ";";
      ranges += RangeRepresentation(s->values);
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
    const char* titleProps[4] = {"HasXAxisTitle", "HasYAxisTitle", "HasSecondaryXAxisTitle",
                                 "HasSecondaryYAxisTitle"};
    const char* titleObjs[4] = {"XAxisTitle", "YAxisTitle", "SecondXAxisTitle", "SecondYAxisTitle"};
    for (int i = 0; i < 4; ++i) {
      if (!axes_[i] || !axes_[i]->hasTitle) continue;
      diagram->setPropertyValue(::rtl::OUString::createFromAscii(titleProps[i]), Any(true));
      Reference<css::beans::XPropertySet> t(
          diagram->getPropertyValue(::rtl::OUString::createFromAscii(titleObjs[i])), UNO_QUERY);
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

std::shared_ptr<ls::Chart> CalcBook::Add() {
  // Named as the other spreadsheet names a new chart sheet until the chart is placed.
  static int counter = 0;
  return std::make_shared<CalcChart>(self_.lock(), "Chart" + std::to_string(++counter));
}

}  // namespace zc::office
