// The worksheet charts of a logging run: the names and formulas AddChart defines for each chart
// kind, the charts the first reading makes (embedded or on chart sheets), the strip chart's
// scroll bars at the end of the run, and a saved workbook of such a run read back by openpyxl.
#include "charts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run_fixture.h"

namespace zc::logserver {
namespace {

using testing::RunTest;

class ChartsTest : public RunTest {
 protected:
  // The add-in's sheet: headers and the chart settings cells (the fixture brings the two
  // scroll bars).
  void AddInSheet(MemoryWorksheet& sheet) {
    sheet.GetRange("A1")->SetValue("Time");
    sheet.GetRange("B1")->SetValue("Frequency");
    sheet.GetRange("C1")->SetValue("Bins");
    sheet.GetRange("D1")->SetValue("Count");
    sheet.GetRange("E1")->SetValue("Accumulated");
    sheet.GetRange("F8")->SetValue(4.0);   // strip window of kind 1
    sheet.GetRange("G3")->SetValue(50.0);  // points of kind 2
    sheet.GetRange("G6")->SetValue(10.0);  // bins of kind 2
    sheet.GetRange("G8")->SetValue(2.0);   // strip window of kind 3
    sheet.GetRange("G10")->SetValue(5.0);  // bins of kind 3
  }

  void ConnectAddInSheet() {
    Connect();
    AddInSheet(*sheet_);
  }

  MemoryWorkbook& Book() { return app_->workbook(); }
  std::string Ref(const std::string& name) { return Book().RefersTo(name).value_or("(none)"); }

  // A run by count of `readings` readings at 100 ms, started at once.
  void Run(Integer kind, Boolean inSheet, int readings) {
    server_->SetBegin(1);
    server_->SetTerimnatingUpon(1);
    server_->SetNumberOfReading(readings);
    server_->AddChart(kind, inSheet);
    server_->StartTimer(100, 0);
    for (int i = 0; i < readings; ++i) ASSERT_TRUE(Tick()) << "tick " << i + 1;
    ASSERT_TRUE(timers_.Running().empty()) << "the run did not end by count";
  }
};

const char* const kStripWindowY =
    "=IF(Data!CtrisStripChart,OFFSET(Data!R2C1,Data!CtrCount-Data!CtrPoints,1,Data!CtrPoints,1),"
    "OFFSET(Data!R2C1,0,1,Data!CtrCount,1))";
const char* const kStripWindowX =
    "=IF(Data!CtrisStripChart,OFFSET(Data!R2C1,Data!CtrCount-Data!CtrPoints,0,Data!CtrPoints,1),"
    "OFFSET(Data!R2C1,0,0,Data!CtrCount,1))";

// Each kind names its own cells and defines the strip chart's formulas only where it has one.
TEST_F(ChartsTest, AddChartNamesTheCellsOfEachKind) {
  struct Case {
    Integer kind;
    std::map<std::string, std::string> names;  // name -> referred range; "" for none
    Long numPoints;
  };
  const std::map<std::string, std::string> none = {
      {"CtrCount", ""}, {"CtrDataRef", ""}, {"CtrPoints", ""},       {"CtrFirstBin", ""},
      {"CtryAxis", ""}, {"CtrxAxis", ""},   {"CtrisStripChart", ""}, {"CtryHisto1Axis", ""}};
  const Case cases[] = {
      {0, none, 0},
      {7, none, 0},
      {1,
       {{"CtrCount", "=Data!$F$6"},
        {"CtrDataRef", "=Data!$A$1"},
        {"CtrPoints", "=Data!$F$8"},
        {"CtrFirstBin", ""},
        {"CtrTotBins", ""},
        {"CtryAxis", kStripWindowY},
        {"CtrxAxis", kStripWindowX},
        {"CtrisStripChart", "=Data!CtrPoints<=Data!CtrCount"},
        {"CtrxHistoAxis", ""}},
       4},
      {2,
       {{"CtrDataRef", "=Data!$A$1"},
        {"CtrCount", "=Data!$G$4"},
        {"CtrPoints", ""},
        {"CtrAccumRef", "=Data!$E$1"},
        {"CtrBinsRef", "=Data!$C$1"},
        {"CtrDistrRef", "=Data!$D$1"},
        {"CtrFirstBin", "=Data!$C$2"},
        {"CtrMinlimit", "=Data!$G$7"},
        {"CtrMaxlimit", "=Data!$G$8"},
        {"CtrBinSize", "=Data!$G$9"},
        {"CtrTotBins", "=Data!$G$10"},
        {"CtrxHistoAxis", "=Data!$C$2:$C$11"},
        {"CtryHisto1Axis", "=Data!$D$2:$D$11"},
        {"CtryHisto2Axis", "=Data!$E$2:$E$11"},
        {"CtryAxis", ""},
        {"CtrisStripChart", ""}},
       50},
      {3,
       {{"CtrDataRef", "=Data!$A$1"},
        {"CtrCount", "=Data!$G$6"},
        {"CtrPoints", "=Data!$G$8"},
        {"CtrAccumRef", "=Data!$E$1"},
        {"CtrBinsRef", "=Data!$C$1"},
        {"CtrDistrRef", "=Data!$D$1"},
        {"CtrFirstBin", "=Data!$C$2"},
        {"CtrMinlimit", "=Data!$G$11"},
        {"CtrMaxlimit", "=Data!$G$12"},
        {"CtrBinSize", "=Data!$G$13"},
        {"CtrTotBins", "=Data!$G$14"},
        {"CtrxHistoAxis", "=Data!$C$2:$C$6"},
        {"CtryHisto1Axis", "=Data!$D$2:$D$6"},
        {"CtryHisto2Axis", "=Data!$E$2:$E$6"},
        {"CtryAxis", kStripWindowY},
        {"CtrxAxis", kStripWindowX},
        {"CtrisStripChart", "=Data!CtrPoints<=Data!CtrCount"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ConnectAddInSheet();
    server_->AddChart(c.kind, kTrue);
    EXPECT_EQ(State().m_AddChart, c.kind);
    EXPECT_EQ(State().m_InSheet, kTrue);
    EXPECT_EQ(State().m_NumPoints, c.numPoints);
    for (const auto& [name, ref] : c.names) {
      EXPECT_EQ(Ref("Data!" + name), ref.empty() ? "(none)" : ref) << name;
    }
    // Every name is the sheet's own.
    for (const DefinedName& d : Book().names()) EXPECT_EQ(d.sheet, "Data") << d.name;
    if (c.kind == 0 || c.kind == 7) {
      EXPECT_TRUE(Book().names().empty());
      EXPECT_EQ(sheet_->CellFormula("C2"), "");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ChartsTest, StripFormulasUseTheSheetName) {
  struct Case {
    const char* sheet;
    const char* isStripChart;
  };
  const Case cases[] = {
      {"S1", "=S1!CtrPoints<=S1!CtrCount"},
      // A name with a blank must be quoted in a formula or the formula does not parse.
      {"My Data", "='My Data'!CtrPoints<='My Data'!CtrCount"},
      {"2026", "='2026'!CtrPoints<='2026'!CtrCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    Connect();
    auto sheet = Book().AddWorksheet(c.sheet);
    AddInSheet(*sheet);
    server_->SetSheet(sheet);
    server_->AddChart(1, kFalse);
    EXPECT_EQ(Ref(std::string(c.sheet) + "!CtrisStripChart"), c.isStripChart);
    EXPECT_EQ(Ref(std::string(c.sheet) + "!CtrCount"), std::string("=") + c.sheet + "!$F$6");
    TearDown();
    SetUp();
  }
  EXPECT_EQ(FormulaSheetName("It's"), "'It''s'");
}

// The histogram's statistics and bins, by the bins asked for and the run's termination.
TEST_F(ChartsTest, HistogramCellsFollowTheBinsAndTheLastRow) {
  struct Case {
    const char* name;
    Integer kind;
    double bins;
    Long terminating;
    const char* stopSeconds;  // at 1000 ms a reading
    Long readPoints;
    std::map<std::string, std::string> formulas;  // cell -> formula; "" for an empty cell
    const char* counts;                           // the array formula's block
    const char* countsFormula;
  };
  const Case cases[] = {
      {"kind 2, ten bins, 100 readings",
       2,
       10,
       1,
       "0",
       100,
       {{"G7", "=Min(R2C2:R101C2)"},
        {"G8", "=Max(R2C2:R101C2)"},
        {"G4", "=COUNTA(R2C1:R101C1)"},
        {"G9",
         "=IF(Data!CtrMaxlimit >Data!CtrMinlimit, (Data!CtrMaxlimit - "
         "Data!CtrMinlimit)/Data!CtrTotBins,0)"},
        {"C2",
         "=IF(Data!CtrMinlimit < Data!CtrMaxlimit,Data!CtrMinlimit + Data!CtrBinSize "
         ",Data!CtrMaxlimit)"},
        {"C3", "=(OFFSET(Data!CtrFirstBin,0,0) + Data!CtrBinSize)"},
        {"C10", "=(OFFSET(Data!CtrFirstBin,7,0) + Data!CtrBinSize)"},
        {"C11", "=(OFFSET(Data!CtrFirstBin,8,0))"},
        {"C12", ""},
        {"E2", "=R2C4/SUM(R2C4:R11C4)"},
        {"E3", "=R2C5+R3C4/SUM(R2C4:R11C4)"},
        {"E11", "=R10C5+R11C4/SUM(R2C4:R11C4)"},
        {"E12", ""}},
       "D2:D11",
       "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B101),0),C2:OFFSET(C1,9,0))"},
      {"kind 3, two bins, by stop time",
       3,
       2,
       2,
       "30",
       0,
       {{"G11", "=Min(R2C2:R31C2)"},
        {"G12", "=Max(R2C2:R31C2)"},
        {"G6", "=COUNTA(R2C1:R31C1)"},
        {"G13",
         "=IF(Data!CtrMaxlimit >Data!CtrMinlimit, (Data!CtrMaxlimit - "
         "Data!CtrMinlimit)/Data!CtrTotBins,0)"},
        {"C3", "=(OFFSET(Data!CtrFirstBin,0,0))"},
        {"C4", ""},
        {"E3", "=R2C5+R3C4/SUM(R2C4:R3C4)"}},
       "D2:D3",
       "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B31),0),C2:OFFSET(C1,1,0))"},
      // A run that ends only on request may fill the column: the histogram covers all of it.
      {"kind 2, on request",
       2,
       3,
       0,
       "0",
       5,
       {{"G7", "=Min(R2C2:R1048576C2)"}, {"C4", "=(OFFSET(Data!CtrFirstBin,1,0))"}},
       "D2:D4",
       "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B1048576),0),C2:OFFSET(C1,2,0))"},
      // Counted runs end before row 65536 whatever the count asked for.
      {"kind 2, count beyond the old last row",
       2,
       3,
       1,
       "0",
       200000,
       {{"G7", "=Min(R2C2:R65535C2)"}},
       "D2:D4",
       "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B65535),0),C2:OFFSET(C1,2,0))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectAddInSheet();
    const char* binsCell = c.kind == 2 ? "G6" : "G10";
    const char* usedCell = c.kind == 2 ? "G10" : "G14";
    sheet_->GetRange(binsCell)->SetValue(c.bins);
    server_->SetNumberOfReading(c.readPoints);
    server_->SetTerimnatingUpon(c.terminating);
    server_->SetStopTime("0", "0", c.stopSeconds, 1000);
    server_->AddChart(c.kind, kFalse);
    for (const auto& [cell, formula] : c.formulas) {
      EXPECT_EQ(sheet_->CellFormula(cell), formula) << cell;
    }
    EXPECT_EQ(sheet_->CellValue(usedCell), Variant(c.bins));
    const int b = static_cast<int>(c.bins);
    ASSERT_EQ(sheet_->arrayFormulas().size(), 1u);
    EXPECT_EQ(FormatA1(sheet_->arrayFormulas()[0].rect), c.counts);
    EXPECT_EQ(sheet_->arrayFormulas()[0].formula, c.countsFormula);
    for (int row = 2; row <= b + 1; ++row) {
      const std::string r = std::to_string(row);
      EXPECT_EQ(sheet_->CellFormat("C" + r), row <= b ? "<= 0.000000000E+00;<= -0.000000000E+00"
                                                      : "> 0.000000000E+00;> -0.000000000E+00")
          << row;
      EXPECT_EQ(sheet_->CellFormat("E" + r), "0.00%") << row;
      EXPECT_FALSE(sheet_->CellFormula("E" + r).empty()) << row;
    }
    // The headers stay.
    EXPECT_EQ(sheet_->CellValue("C1"), Variant("Bins"));
    EXPECT_EQ(sheet_->CellFormat("C1"), "General");
    TearDown();
    SetUp();
  }
}

// Fewer than two bins, or a bin count that is no number, is refused before anything is written.
TEST_F(ChartsTest, UnusableBinCountIsRefusedAndWritesNothing) {
  struct Case {
    Integer kind;
    const char* cell;
    Variant bins;
    bool automationError;  // type mismatch or overflow rather than the spreadsheet's refusal
  };
  const Case cases[] = {
      {2, "G6", Variant(1.0), false},     {2, "G6", Variant(), false},
      {3, "G10", Variant(-4.0), false},   {2, "G6", Variant("ten"), true},
      {3, "G10", Variant(40000.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    ConnectAddInSheet();
    sheet_->GetRange(c.cell)->SetValue(c.bins);
    if (c.automationError) {
      EXPECT_THROW(server_->AddChart(c.kind, kFalse), AutomationError);
    } else {
      EXPECT_THROW(server_->AddChart(c.kind, kFalse), OfficeError);
    }
    EXPECT_TRUE(Book().names().empty());
    EXPECT_EQ(sheet_->CellValue("C1"), Variant("Bins"));
    EXPECT_EQ(sheet_->CellFormula("C2"), "");
    TearDown();
    SetUp();
  }
}

// A whole run per chart kind and placement: the charts made on the first reading, their series
// and places, and the strip chart's scroll bars at the end.
TEST_F(ChartsTest, RunMakesTheChartsAndSetsTheScrollBars) {
  struct Case {
    Integer kind;
    Boolean inSheet;
    std::vector<std::string> places;  // each chart's sheet: the data sheet when embedded
    std::vector<std::string> shapes;  // embedded charts' shape names
    const char* endCell;              // scroll bar 1's linked cell; null: bars untouched
    const char* widthCell;
    int width;
  };
  const Case cases[] = {
      {0, kFalse, {}, {}, nullptr, nullptr, 0},
      {1, kFalse, {"DataChart1"}, {""}, "$F$6", "$F$8", 4},
      {1, kTrue, {"Data"}, {"Chart 3"}, "$F$6", "$F$8", 4},
      {2, kFalse, {"DataChart1"}, {""}, nullptr, nullptr, 0},
      {2, kTrue, {"Data"}, {"Chart 3"}, nullptr, nullptr, 0},
      {3, kFalse, {"DataChart1", "DataChart2"}, {"", ""}, "$G$6", "$G$8", 2},
      {3, kTrue, {"Data", "Data"}, {"Chart 3", "Chart 4"}, "$G$6", "$G$8", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.inSheet ? " embedded" : " on chart sheets"));
    ConnectAddInSheet();
    Run(c.kind, c.inSheet, 6);
    ExpectIdle();
    EXPECT_EQ(State().m_Chart, nullptr);
    EXPECT_TRUE(box_.shown.empty());
    const auto& charts = Book().charts();
    ASSERT_EQ(charts.size(), c.places.size());
    for (std::size_t i = 0; i < charts.size(); ++i) {
      EXPECT_EQ(charts[i]->place, c.places[i]) << i;
      EXPECT_EQ(charts[i]->embedded, c.inSheet != kFalse) << i;
      EXPECT_EQ(charts[i]->shapeName, c.shapes[i]) << i;
    }
    EXPECT_EQ(Book().activeSheet, "Data");
    const bool strip = c.kind == 1 || c.kind == 3;
    const bool histo = c.kind == 2 || c.kind == 3;
    if (strip) {
      const MemoryChart& chart = *charts[0];
      EXPECT_EQ(chart.chartType, xlLineMarkers);
      EXPECT_FALSE(chart.hasLegend);
      ASSERT_EQ(chart.SeriesCount(), 1);
      EXPECT_EQ(chart.SeriesAt(1).name, "=Data!R1C2");
      EXPECT_EQ(chart.SeriesAt(1).values, "=Data!CtryAxis");
      EXPECT_FALSE(chart.AxisAt(xlCategory, xlPrimary).hasAxis);
      EXPECT_TRUE(chart.AxisAt(xlValue, xlPrimary).hasAxis);
    }
    if (histo) {
      const MemoryChart& chart = *charts.back();
      EXPECT_EQ(chart.chartType, xlColumnClustered);
      EXPECT_TRUE(chart.hasTitle);
      EXPECT_EQ(chart.title, "Frequency");
      EXPECT_FALSE(chart.hasLegend);
      ASSERT_EQ(chart.SeriesCount(), 2);
      EXPECT_EQ(chart.SeriesAt(1).name, "Count");
      EXPECT_EQ(chart.SeriesAt(1).values, "=Data!CtryHisto1Axis");
      EXPECT_EQ(chart.SeriesAt(2).name, "Cumulative");
      EXPECT_EQ(chart.SeriesAt(2).values, "=Data!CtryHisto2Axis");
      EXPECT_EQ(chart.SeriesAt(2).chartType, xlLineMarkers);
      EXPECT_EQ(chart.SeriesAt(2).axisGroup, xlSecondary);
      EXPECT_EQ(chart.AxisAt(xlValue, xlPrimary).title, "Samples");
      EXPECT_EQ(chart.AxisAt(xlValue, xlSecondary).title, "Cumulative%");
      EXPECT_EQ(chart.AxisAt(xlCategory, xlPrimary).title, "Bin Range");
    }
    if (c.kind == 3 && c.inSheet) {
      // Side by side below the settings: the strip chart at C10, the histogram at E12.
      EXPECT_EQ(sheet_->FindShape("Chart 3")->top, sheet_->Rows(10)->Top());
      EXPECT_EQ(sheet_->FindShape("Chart 3")->left, sheet_->Columns(3)->Left());
      EXPECT_EQ(sheet_->FindShape("Chart 4")->top, sheet_->Rows(12)->Top());
      EXPECT_EQ(sheet_->FindShape("Chart 4")->left, sheet_->Columns(5)->Left());
    } else if (c.kind == 2 && c.inSheet) {
      EXPECT_EQ(sheet_->FindShape("Chart 3")->top, 15.0);  // where it was embedded
    }
    const MemoryShape& end = *sheet_->FindShape("Scroll Bar 1");
    const MemoryShape& width = *sheet_->FindShape("Scroll Bar 2");
    if (!c.endCell) {
      EXPECT_TRUE(end.setOrder.empty());
      EXPECT_TRUE(width.setOrder.empty());
    } else {
      const std::vector<std::string> order = {"Max",         "Value",       "Min",
                                              "SmallChange", "LargeChange", "LinkedCell"};
      EXPECT_EQ(end.setOrder, order);
      EXPECT_EQ(width.setOrder, order);
      EXPECT_EQ(end.max, 6);
      EXPECT_EQ(end.value, 6);
      EXPECT_EQ(end.linkedCell, c.endCell);
      EXPECT_EQ(width.max, 6);
      EXPECT_EQ(width.value, c.width);
      EXPECT_EQ(width.linkedCell, c.widthCell);
      for (const MemoryShape* bar : {&end, &width}) {
        EXPECT_EQ(bar->min, 1);
        EXPECT_EQ(bar->smallChange, 1);
        EXPECT_EQ(bar->largeChange, 5);
      }
      EXPECT_GE(app_->doEventsCalls, 1);
    }
    TearDown();
    SetUp();
  }
}

// The charts are made once, on the reading that goes to row 2; a second run makes its own.
TEST_F(ChartsTest, ChartsAreMadeOnTheFirstReadingOnly) {
  ConnectAddInSheet();
  server_->SetBegin(1);
  server_->SetTerimnatingUpon(0);
  server_->AddChart(3, kFalse);
  server_->StartTimer(100, 0);
  EXPECT_TRUE(Book().charts().empty());
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Book().charts().size(), 2u);
  EXPECT_NE(State().m_Chart, nullptr);
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Book().charts().size(), 2u);
  server_->StopTimer();
  ExpectIdle();
  EXPECT_EQ(sheet_->FindShape("Scroll Bar 1")->max, 3);

  // The next run hands over the sheet and defines the charts again.
  server_->SetSheet(sheet_);
  server_->AddChart(1, kFalse);
  server_->StartTimer(100, 0);
  ASSERT_TRUE(Tick());
  server_->StopTimer();
  ASSERT_EQ(Book().charts().size(), 3u);
  EXPECT_EQ(Book().charts()[2]->place, "DataChart3");
  EXPECT_EQ(sheet_->FindShape("Scroll Bar 1")->linkedCell, "$F$6");
}

// Scroll bars of runs that took few or no readings stay within 1 and the readings taken.
TEST_F(ChartsTest, ScrollBarsOfShortRunsStayInRange) {
  struct Case {
    int ticks;
    double window;
    int max, endValue, widthValue;
  };
  const Case cases[] = {
      {0, 4, 1, 1, 1},  // stopped before the first reading
      {2, 4, 2, 2, 2},  // window wider than the readings
      {3, 0, 3, 3, 1},  // no window set
      {5, 3, 5, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    ConnectAddInSheet();
    sheet_->GetRange("F8")->SetValue(c.window);
    server_->SetBegin(1);
    server_->AddChart(1, kTrue);
    server_->StartTimer(100, 0);
    for (int i = 0; i < c.ticks; ++i) ASSERT_TRUE(Tick());
    server_->StopTimer();
    ExpectIdle();
    EXPECT_EQ(sheet_->FindShape("Scroll Bar 1")->max, c.max);
    EXPECT_EQ(sheet_->FindShape("Scroll Bar 1")->value, c.endValue);
    EXPECT_EQ(sheet_->FindShape("Scroll Bar 2")->max, c.max);
    EXPECT_EQ(sheet_->FindShape("Scroll Bar 2")->value, c.widthValue);
    // A second stop has no run, no sheet and nothing to set up.
    EXPECT_NO_THROW(server_->StopTimer());
    TearDown();
    SetUp();
  }
}

// An add-in sheet that lacks what the charts need stops the run with a message; the host goes on.
TEST_F(ChartsTest, MissingSheetShapesStopTheRunWithAMessage) {
  struct Case {
    const char* name;
    Integer kind;
    Boolean inSheet;
    int ticks;         // ticks before StopTimer; the failure stops the run at the last one
    bool stopFails;    // the failure comes from StopTimer's scroll bars
    const char* text;  // in the message or the error
  };
  const Case cases[] = {
      {"both embedded, no chart shapes of those names", 3, kTrue, 1, false, "Chart 3"},
      {"strip chart without scroll bars", 1, kFalse, 2, true, "Scroll Bar 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect("", "16.0", /*sheetShapes=*/false);
    sheet_->GetRange("F8")->SetValue(4.0);
    sheet_->GetRange("G8")->SetValue(4.0);
    sheet_->GetRange("G10")->SetValue(4.0);
    server_->SetBegin(1);
    server_->AddChart(c.kind, c.inSheet);
    server_->StartTimer(100, 0);
    for (int i = 0; i < c.ticks; ++i) ASSERT_TRUE(Tick());
    if (c.stopFails) {
      try {
        server_->StopTimer();
        ADD_FAILURE() << "StopTimer did not report the failure";
      } catch (const OfficeError& e) {
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      }
    } else {
      ASSERT_EQ(box_.shown.size(), 1u);
      EXPECT_NE(box_.shown[0].text.find(c.text), std::string::npos) << box_.shown[0].text;
    }
    ExpectIdle();
    TearDown();
    SetUp();
  }
}

// The .xlsx of a run with both charts embedded holds the names, formulas and charts as the
// workbook in memory does.
TEST_F(ChartsTest, SavedRunWithBothChartsReadsBack) {
  ConnectAddInSheet();
  Run(3, kTrue, 5);
  // A second sheet whose charts went to chart sheets.
  auto other = Book().AddWorksheet("Other");
  AddInSheet(*other);
  server_->SetSheet(other);
  server_->SetBegin(1);
  server_->AddChart(2, kFalse);
  server_->StartTimer(100, 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Tick());

  namespace fs = std::filesystem;
  const fs::path dir = root_ / "xlsx";
  fs::create_directories(dir);
  Book().Save((dir / "run.xlsx").string());
  std::ostringstream expect;
  for (const DefinedName& d : Book().names()) {
    expect << "name\t" << d.sheet << '\t' << d.name << '\t' << R1C1ToA1(d.refersTo) << '\n';
  }
  for (const auto& sheet : Book().worksheets()) {
    for (const auto& a : sheet->arrayFormulas()) {
      expect << "array\t" << sheet->Name() << '\t' << ColumnName(a.rect.firstCol) << a.rect.firstRow
             << '\t' << FormatA1(a.rect) << '\t' << R1C1ToA1(a.formula) << '\n';
    }
    for (const char* cell : {"C2", "C5", "C6", "E2", "E6", "G11", "G13"}) {
      const std::string f = sheet->CellFormula(cell);
      if (f.empty()) continue;
      expect << "cell\t" << sheet->Name() << '\t' << cell << "\tformula\t" << R1C1ToA1(f) << '\t'
             << sheet->CellFormat(cell) << '\n';
    }
  }
  expect << "charts\tData\t2\ncharts\tOther\t0\n";
  for (const auto& chart : Book().charts()) {
    if (!chart->embedded) expect << "chartsheet\t" << chart->place << '\n';
  }
  std::ofstream(dir / "expect.tsv") << expect.str();
  const char* src = std::getenv("ZC_SOURCE_DIR");
  const fs::path script = src ? fs::path(src) / "tests/logserver/workbook/read_xlsx.py"
                              : fs::path(__FILE__).parent_path() / "../workbook/read_xlsx.py";
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" +
                          (dir / "run.xlsx").string() + "' '" + (dir / "expect.tsv").string() +
                          "' > '" + (dir / "report.txt").string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(dir / "report.txt");
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << report;
  EXPECT_EQ(report, "");
  server_->StopTimer();
}

}  // namespace
}  // namespace zc::logserver
