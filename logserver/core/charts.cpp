// The charts that accompany a run: a strip chart over a sliding window of the latest readings and
// a histogram of the readings with a cumulative line. Both are driven by named cells and formulas
// on the data sheet, so the spreadsheet recomputes them as readings arrive; the server only sets
// them up: the definitions before the run, the chart objects on its first reading, the strip
// chart's scroll bars at its end.
#include "charts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "logging.h"

namespace zc::logserver {

namespace {

// The last row a run that stops by count or by stop time can write: it stops before row 65536
// on every spreadsheet version.
constexpr long kLastCountedRow = 65535;

Worksheet& Sheet(LoggingState& s) {
  if (!s.m_ExcelSheet) throw OfficeError("No worksheet was handed over for the charts.");
  return *s.m_ExcelSheet;
}

// A settings cell read as a number the way the spreadsheet converts it: empty is 0, True is -1,
// text must be a number.
double CellNumber(Worksheet& sheet, const std::string& cell) {
  const Variant v = sheet.GetRange(cell)->Value();
  if (v.IsEmpty()) return 0;
  if (v.IsDouble()) return v.AsDouble();
  if (v.IsBool()) return v.AsBool() ? -1 : 0;
  if (v.IsDate()) return v.AsDate().days;
  try {
    return TextToNumber(v.AsString());
  } catch (const AutomationError& e) {
    throw AutomationError(e.kind(), "cell " + cell + " holds \"" + v.AsString() + "\", no number");
  }
}

// A cell's value as the text a chart title or series name shows.
std::string CellText(Worksheet& sheet, const std::string& cell) {
  const Variant v = sheet.GetRange(cell)->Value();
  if (v.IsString()) return v.AsString();
  if (v.IsBool()) return v.AsBool() ? "True" : "False";
  if (v.IsDouble() || v.IsDate()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v.IsDouble() ? v.AsDouble() : v.AsDate().days);
    return text;
  }
  return "";
}

void NameCell(Worksheet& sheet, const std::string& n, const std::string& cell,
              const std::string& name) {
  sheet.GetRange(cell)->SetName(n + "!" + name);
}

struct NamedCell {
  const char* name;
  const char* cell;
};

// The settings cells of each kind, named in this order.
constexpr NamedCell kStripNames[] = {{"CtrCount", "F6"}, {"CtrDataRef", "A1"}, {"CtrPoints", "F8"}};
constexpr NamedCell kHistogramNames[] = {
    {"CtrAccumRef", "E1"}, {"CtrBinSize", "G9"},  {"CtrBinsRef", "C1"},  {"CtrCount", "G4"},
    {"CtrDataRef", "A1"},  {"CtrDistrRef", "D1"}, {"CtrFirstBin", "C2"}, {"CtrMaxlimit", "G8"},
    {"CtrMinlimit", "G7"}, {"CtrTotBins", "G10"}};
constexpr NamedCell kBothNames[] = {
    {"CtrDataRef", "A1"},   {"CtrPoints", "G8"},    {"CtrAccumRef", "E1"}, {"CtrBinSize", "G13"},
    {"CtrBinsRef", "C1"},   {"CtrCount", "G6"},     {"CtrDistrRef", "D1"}, {"CtrFirstBin", "C2"},
    {"CtrMaxlimit", "G12"}, {"CtrMinlimit", "G11"}, {"CtrTotBins", "G14"}};

// Where the histogram's statistics live for one chart kind.
struct HistogramCells {
  const char* minimum;
  const char* maximum;
  const char* count;
  const char* binSize;
  const char* binsUsed;
  const char* binsWanted;
  const char* points;
};
constexpr HistogramCells kHistogramOnly{"G7", "G8", "G4", "G9", "G10", "G6", "G3"};
constexpr HistogramCells kHistogramWithStrip{"G11", "G12", "G6", "G13", "G14", "G10", "G8"};

// The strip chart's series: the last CtrPoints readings up to reading CtrCount while the window
// fits, all readings before that.
void DefineStripFormulas(Worksheet& sheet, const std::string& n, const std::string& q) {
  const std::string origin = "OFFSET(" + q + "!R2C1,";
  const std::string window = q + "!CtrCount-" + q + "!CtrPoints,";
  const std::string width = q + "!CtrPoints,1)";
  const std::string all = q + "!CtrCount,1)";
  const std::string wy = origin + window + "1," + width;
  const std::string ay = origin + "0,1," + all;
  const std::string wx = origin + window + "0," + width;
  const std::string ax = origin + "0,0," + all;
  Names& names = sheet.GetNames();
  names.Add(n + "!CtryAxis", "=IF(" + q + "!CtrisStripChart," + wy + "," + ay + ")");
  names.Add(n + "!CtrxAxis", "=IF(" + q + "!CtrisStripChart," + wx + "," + ax + ")");
  names.Add(n + "!CtrisStripChart", "=" + q + "!CtrPoints<=" + q + "!CtrCount");
}

// The last data row the histogram covers. A run by count or stop time ends at reading m_ReadPoints
// or m_StopCount, and never past row 65535; a run that ends only on request may fill the whole
// column, so its histogram covers it all.
long LastDataRow(const LoggingState& s) {
  long rows = 0;
  if (s.m_Terminating == 1) {
    rows = static_cast<long>(s.m_ReadPoints) + 1;
  } else if (s.m_Terminating == 2) {
    rows = static_cast<long>(s.m_StopCount) + 1;
  } else {
    return LastSheetRow(s);
  }
  return std::clamp(rows, 2L, kLastCountedRow);
}

// The bins, their counts and cumulative shares; bins is at least 2.
void DefineBins(Worksheet& sheet, const std::string& n, const std::string& q, long bins,
                long last) {
  const std::string lastRow = std::to_string(bins + 1);
  const std::string firstBin = "=(OFFSET(" + q + "!CtrFirstBin,";
  for (long k = 0; k <= bins - 3; ++k) {
    sheet.GetRange("C" + std::to_string(k + 3))
        ->SetValue(firstBin + std::to_string(k) + ",0) + " + q + "!CtrBinSize)");
  }
  // The last bin repeats the edge before it: it collects the readings above that edge.
  sheet.GetRange("C" + lastRow)->SetValue(firstBin + std::to_string(bins - 2) + ",0))");
  sheet.GetRange("D2:D" + lastRow)
      ->SetFormulaArray("=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B" + std::to_string(last) +
                        "),0),C2:OFFSET(C1," + std::to_string(bins - 1) + ",0))");
  const std::string total = "/SUM(R2C4:R" + lastRow + "C4)";
  sheet.GetRange("E2")->SetValue("=R2C4" + total);
  for (long k = 2; k <= bins; ++k) {
    sheet.GetRange("E" + std::to_string(k + 1))
        ->SetValue("=R" + std::to_string(k) + "C5+R" + std::to_string(k + 1) + "C4" + total);
  }
  sheet.GetRange("C2:C" + lastRow)->SetName(n + "!CtrxHistoAxis");
  sheet.GetRange("C2:C" + std::to_string(bins))
      ->SetNumberFormat("<= 0.000000000E+00;<= -0.000000000E+00");
  sheet.GetRange("C" + lastRow)->SetNumberFormat("> 0.000000000E+00;> -0.000000000E+00");
  sheet.GetRange("D2:D" + lastRow)->SetName(n + "!CtryHisto1Axis");
  sheet.GetRange("E2:E" + lastRow)->SetName(n + "!CtryHisto2Axis");
  sheet.GetRange("E2:E" + lastRow)->SetNumberFormat("0.00%");
}

void DefineHistogram(LoggingState& s, Worksheet& sheet, const std::string& n, const std::string& q,
                     const HistogramCells& at) {
  const long lastRow = LastDataRow(s);
  const std::string last = std::to_string(lastRow);
  s.m_NumPoints = ToLong(CellNumber(sheet, at.points));
  sheet.GetRange(at.minimum)->SetValue("=Min(R2C2:R" + last + "C2)");
  sheet.GetRange(at.maximum)->SetValue("=Max(R2C2:R" + last + "C2)");
  sheet.GetRange(at.count)->SetValue("=COUNTA(R2C1:R" + last + "C1)");
  sheet.GetRange(at.binSize)
      ->SetValue("=IF(" + q + "!CtrMaxlimit >" + q + "!CtrMinlimit, (" + q + "!CtrMaxlimit - " + q +
                 "!CtrMinlimit)/" + q + "!CtrTotBins,0)");
  sheet.GetRange("C2")->SetValue("=IF(" + q + "!CtrMinlimit < " + q + "!CtrMaxlimit," + q +
                                 "!CtrMinlimit + " + q + "!CtrBinSize ," + q + "!CtrMaxlimit)");
  sheet.GetRange(at.binsUsed)->SetValue(sheet.GetRange(at.binsWanted)->Value());
  DefineBins(sheet, n, q, ToInteger(CellNumber(sheet, at.binsWanted)), lastRow);
}

// Fewer than two bins would put the last bin's formula over the bin header or the first bin and
// give ranges that run backwards, so such a setting is refused before anything is written.
void CheckBins(Worksheet& sheet, const HistogramCells& at) {
  const Integer bins = ToInteger(CellNumber(sheet, at.binsWanted));
  if (bins < 2) {
    throw OfficeError("The histogram needs at least 2 bins; cell " + std::string(at.binsWanted) +
                      " asks for " + std::to_string(bins) + ".");
  }
}

// Embeds the chart in the data sheet or moves it to a chart sheet of its own, named after the
// data sheet and the chart.
void PlaceChart(LoggingState& s, Worksheet& sheet, const std::string& n) {
  if (s.m_InSheet) {
    s.m_Chart = s.m_Chart->Location(xlLocationAsObject, n);
  } else {
    s.m_Chart = s.m_Chart->Location(xlLocationAsNewSheet, n + s.m_Chart->Name());
  }
  sheet.Select();
}

void SetupScrollBar(Worksheet& sheet, const char* shape, int max, int value,
                    const char* linkedCell) {
  ControlFormat& bar = sheet.Shapes(shape).GetControlFormat();
  bar.SetMax(max);
  bar.SetValue(std::clamp(value, 1, max));
  bar.SetMin(1);
  bar.SetSmallChange(1);
  bar.SetLargeChange(5);
  bar.SetLinkedCell(linkedCell);
}

}  // namespace

std::string FormulaSheetName(const std::string& name) {
  const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
                     });
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

void DefineChartCells(LoggingState& s) {
  if (s.m_AddChart < 1 || s.m_AddChart > 3) return;
  Worksheet& sheet = Sheet(s);
  const std::string n = sheet.Name();
  const std::string q = FormulaSheetName(n);
  switch (s.m_AddChart) {
    case 1:
      for (const NamedCell& c : kStripNames) NameCell(sheet, n, c.cell, c.name);
      DefineStripFormulas(sheet, n, q);
      s.m_NumPoints = ToLong(CellNumber(sheet, "F8"));
      break;
    case 2:
      CheckBins(sheet, kHistogramOnly);
      for (const NamedCell& c : kHistogramNames) NameCell(sheet, n, c.cell, c.name);
      DefineHistogram(s, sheet, n, q, kHistogramOnly);
      break;
    case 3:
      CheckBins(sheet, kHistogramWithStrip);
      for (const NamedCell& c : kBothNames) NameCell(sheet, n, c.cell, c.name);
      DefineStripFormulas(sheet, n, q);
      DefineHistogram(s, sheet, n, q, kHistogramWithStrip);
      break;
  }
}

void CreateStripChart() {
  LoggingState& s = SharedLoggingState();
  Worksheet& sheet = Sheet(s);
  const std::string n = sheet.Name();
  const std::string q = FormulaSheetName(n);
  s.m_Chart = sheet.Parent().GetCharts().Add();
  Chart& chart = *s.m_Chart;
  chart.SetChartType(xlLineMarkers);
  chart.SetHasLegend(false);
  chart.SeriesCollection(1).SetName("=" + q + "!R1C2");
  chart.SeriesCollection(1).SetValues("=" + q + "!CtryAxis");
  chart.SetHasAxis(xlCategory, xlPrimary, false);
  chart.SetHasAxis(xlValue, xlPrimary, true);
  PlaceChart(s, sheet, n);
}

void CreateHistogramChart() {
  LoggingState& s = SharedLoggingState();
  Worksheet& sheet = Sheet(s);
  const std::string n = sheet.Name();
  const std::string q = FormulaSheetName(n);
  s.m_Chart = sheet.Parent().GetCharts().Add();
  Chart& chart = *s.m_Chart;
  chart.SetHasTitle(true);
  chart.SetChartType(xlColumnClustered);
  chart.SetChartTitleText(CellText(sheet, "B1"));
  chart.SetHasLegend(false);
  chart.NewSeries();
  chart.SeriesCollection(1).SetName(CellText(sheet, "D1"));
  chart.SeriesCollection(2).SetName("Cumulative");
  chart.SeriesCollection(1).SetValues("=" + q + "!CtryHisto1Axis");
  chart.SeriesCollection(2).SetValues("=" + q + "!CtryHisto2Axis");
  chart.SeriesCollection(2).SetChartType(xlLineMarkers);
  chart.SeriesCollection(2).SetAxisGroup(xlSecondary);
  const struct {
    int type, group;
    const char* title;
  } titles[] = {{xlValue, xlPrimary, "Samples"},
                {xlValue, xlSecondary, "Cumulative%"},
                {xlCategory, xlPrimary, "Bin Range"}};
  for (const auto& t : titles) {
    Axis& axis = chart.Axes(t.type, t.group);
    axis.SetHasTitle(true);
    axis.SetAxisTitleText(t.title);
  }
  PlaceChart(s, sheet, n);
  if (s.m_InSheet && s.m_AddChart == 3) {
    // The two charts embedded after the add-in sheet's two scroll bars, side by side below them.
    Shape& strip = sheet.Shapes("Chart 3");
    strip.SetTop(sheet.Rows(10)->Top());
    strip.SetLeft(sheet.Columns(3)->Left());
    Shape& histogram = sheet.Shapes("Chart 4");
    histogram.SetTop(sheet.Rows(12)->Top());
    histogram.SetLeft(sheet.Columns(5)->Left());
  }
}

void SetupScrollBars(Long row) {
  LoggingState& s = SharedLoggingState();
  // A stop with no run behind it (StopTimer twice) has no sheet and nothing to set up.
  if (!s.m_ExcelSheet) return;
  const char* endCell = nullptr;
  const char* widthCell = nullptr;
  if (s.m_AddChart == 1) {
    endCell = "$F$6";
    widthCell = "$F$8";
  } else if (s.m_AddChart == 3) {
    endCell = "$G$6";
    widthCell = "$G$8";
  } else {
    return;
  }
  Worksheet& sheet = *s.m_ExcelSheet;
  const Long taken = row - 2;
  // A scroll bar cannot end below its minimum of 1, even when the run took no reading.
  const int max = static_cast<int>(std::max<Long>(taken, 1));
  SetupScrollBar(sheet, "Scroll Bar 1", max, max, endCell);
  if (s.m_ExcelApp) s.m_ExcelApp->DoEvents();
  const int width =
      static_cast<int>(ToLong(std::clamp<double>(CellNumber(sheet, widthCell), 1, max)));
  SetupScrollBar(sheet, "Scroll Bar 2", max, width, widthCell);
}

}  // namespace zc::logserver
