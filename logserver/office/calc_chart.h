// A chart of the Calc document: described first, placed in a sheet by Location.
#pragma once

#include <com/sun/star/chart/XChartDocument.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calc_office.h"

namespace zc::office {

class CalcChart;

class CalcSeries : public ls::Series {
 public:
  explicit CalcSeries(CalcChart* chart) : chart_(chart) {}
  void SetName(const std::string& name) override { this->name = name; }
  void SetValues(const std::string& formula) override;
  void SetChartType(int type) override;
  void SetAxisGroup(int group) override;

  std::string name, values;
  int chartType = 0;
  int axisGroup = ls::xlPrimary;

 private:
  CalcChart* chart_;
};

class CalcAxis : public ls::Axis {
 public:
  explicit CalcAxis(CalcChart* chart) : chart_(chart) {}
  void SetHasTitle(bool on) override;
  void SetAxisTitleText(const std::string& text) override;

  bool hasTitle = false;
  std::string title;

 private:
  CalcChart* chart_;
};

class CalcChart : public ls::Chart, public std::enable_shared_from_this<CalcChart> {
 public:
  CalcChart(std::shared_ptr<CalcBook> book, std::string name);
  ~CalcChart() override;

  std::string Name() const override { return objectName_.empty() ? name_ : objectName_; }
  void SetChartType(int type) override {
    chartType_ = type;
    Apply();
  }
  void SetHasLegend(bool on) override {
    hasLegend_ = on;
    Apply();
  }
  void SetHasTitle(bool on) override {
    hasTitle_ = on;
    Apply();
  }
  void SetChartTitleText(const std::string& text) override {
    title_ = text;
    Apply();
  }
  ls::Series& SeriesCollection(int index) override;
  ls::Series& NewSeries() override;
  void SetHasAxis(int axisType, int axisGroup, bool on) override;
  ls::Axis& Axes(int axisType, int axisGroup) override;
  std::shared_ptr<ls::Chart> Location(int where, const std::string& name) override;

  // Brings the placed chart in line with the description.
  void Apply();
  // Applies again when a series' cells have moved since the last Apply.
  void Refresh();

 private:
  void Place(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet, bool fillSheet);

  std::shared_ptr<CalcBook> book_;
  std::string name_;
  std::string objectName_;
  int chartType_ = ls::xlColumnClustered;
  bool hasLegend_ = true;
  bool hasTitle_ = false;
  std::string title_;
  std::vector<std::unique_ptr<CalcSeries>> series_;
  std::array<bool, 2> hasAxis_{true, true};
  std::array<std::unique_ptr<CalcAxis>, 4> axes_;
  css::uno::Reference<css::chart::XChartDocument> chartDoc_;
  std::vector<std::string> resolved_;  // each series' cells at the last Apply
};

inline void CalcSeries::SetValues(const std::string& formula) {
  values = formula;
  chart_->Apply();
}
inline void CalcSeries::SetChartType(int type) {
  chartType = type;
  chart_->Apply();
}
inline void CalcSeries::SetAxisGroup(int group) {
  axisGroup = group;
  chart_->Apply();
}
inline void CalcAxis::SetHasTitle(bool on) {
  hasTitle = on;
  chart_->Apply();
}
inline void CalcAxis::SetAxisTitleText(const std::string& text) {
  title = text;
  chart_->Apply();
}

}  // namespace zc::office
