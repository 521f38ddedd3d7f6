// The workbook in memory as the logging server drives it, and the failures it must report.
#include "memory_workbook.h"

#include <gtest/gtest.h>

namespace zc::logserver {
namespace {

// Members initialize in declaration order, so book comes from app and sheet from book. ws is the
// same sheet seen through the Worksheet port, while sheet gives the memory-only checks such as
// CellFormula and UsedRows.
class MemoryWorkbookTest : public ::testing::Test {
 protected:
  MemoryApplication app{"12.0"};
  MemoryWorkbook& book = app.workbook();
  std::shared_ptr<MemoryWorksheet> sheet = book.AddWorksheet("S1");
  Worksheet& ws = *sheet;  // through the port, as the server sees it
};

TEST_F(MemoryWorkbookTest, CellsKeepValuesAndFormats) {
  // The format is set before the value. The later expectation shows that a date written into a
  // formatted cell keeps that format, unlike the General cell in the next test.
  ws.Cells(2, 1)->SetNumberFormat("hh:mm:ss.0");
  ws.Cells(2, 1)->SetValue(Date{46000.25});
  ws.Cells(2, 2)->SetValue(1234.5);
  ws.GetRange("F4")->SetValue(3L);
  ws.GetRange("B1")->SetValue("Frequency");
  ws.GetRange("G7")->SetValue("=Min(R2C2:R101C2)");
  ws.GetRange("H1")->SetValue(true);

  EXPECT_EQ(ws.Cells(2, 1)->Value(), Variant(Date{46000.25}));
  EXPECT_EQ(ws.Cells(2, 1)->NumberFormat(), "hh:mm:ss.0");  // the date keeps the format set first
  EXPECT_EQ(ws.GetRange("B2")->Value(), Variant(1234.5));
  // The long 3 written into F4 reads back as the double 3.0, and "$F$4" reaches the same cell as
  // "F4".
  EXPECT_EQ(ws.GetRange("$F$4")->Value(), Variant(3.0));
  EXPECT_EQ(ws.GetRange("B1")->Value(), Variant("Frequency"));
  EXPECT_EQ(sheet->CellFormula("G7"), "=Min(R2C2:R101C2)");
  EXPECT_EQ(sheet->CellFormula("B1"), "");
  EXPECT_EQ(ws.GetRange("H1")->Value(), Variant(true));
  // Reading Z99 gives Empty and the General format without growing the used area. The rows written
  // are 1, 2, 4 and 7, so UsedRows stays 7.
  EXPECT_TRUE(ws.GetRange("Z99")->Value().IsEmpty());
  EXPECT_EQ(ws.GetRange("Z99")->NumberFormat(), "General");
  EXPECT_EQ(sheet->UsedRows(), 7);
}

TEST_F(MemoryWorkbookTest, ADateInAGeneralCellGetsADateFormat) {
  ws.GetRange("F1")->SetValue(Date{46000.5});
  EXPECT_EQ(ws.GetRange("F1")->NumberFormat(), "m/d/yyyy h:mm");
}

TEST_F(MemoryWorkbookTest, OverwritingTextAndNumbersReplacesTheCell) {
  auto c = ws.GetRange("B2");
  // A formula overwritten by text leaves no formula behind, and an empty Variant clears the cell.
  c->SetValue("=A1");
  c->SetValue("text");
  EXPECT_EQ(c->Value(), Variant("text"));
  EXPECT_EQ(sheet->CellFormula("B2"), "");
  c->SetValue(2.0);
  EXPECT_EQ(c->Value(), Variant(2.0));
  c->SetValue(Variant());
  EXPECT_TRUE(c->Value().IsEmpty());
}

TEST_F(MemoryWorkbookTest, RangesFillEveryCell) {
  // The format reaches every cell of C2:C10, both ends included, while C11 just below keeps
  // General.
  ws.GetRange("C2:C10")->SetNumberFormat("<= 0.000000000E+00;<= -0.000000000E+00");
  EXPECT_EQ(sheet->CellFormat("C2"), "<= 0.000000000E+00;<= -0.000000000E+00");
  EXPECT_EQ(sheet->CellFormat("C10"), "<= 0.000000000E+00;<= -0.000000000E+00");
  EXPECT_EQ(sheet->CellFormat("C11"), "General");
}

TEST_F(MemoryWorkbookTest, NamesFromRangesAndFormulas) {
  // Names carry their sheet prefix. RefersTo answers with an absolute reference, matches names
  // without regard to case, and does not find the bare name.
  ws.GetRange("F6")->SetName("S1!CtrCount");
  ws.GetRange("D2:D11")->SetName("S1!CtryHisto1Axis");
  ws.GetNames().Add("S1!CtrisStripChart", "=S1!CtrPoints<=S1!CtrCount");
  EXPECT_EQ(book.RefersTo("S1!CtrCount"), "=S1!$F$6");
  EXPECT_EQ(book.RefersTo("s1!ctrcount"), "=S1!$F$6");
  EXPECT_EQ(book.RefersTo("S1!CtryHisto1Axis"), "=S1!$D$2:$D$11");
  EXPECT_EQ(book.RefersTo("S1!CtrisStripChart"), "=S1!CtrPoints<=S1!CtrCount");
  EXPECT_EQ(book.RefersTo("CtrCount"), std::nullopt);  // sheet-level only

  // A later run names another cell: the name moves, it is not doubled.
  ws.GetRange("G6")->SetName("S1!CtrCount");
  EXPECT_EQ(book.RefersTo("S1!CtrCount"), "=S1!$G$6");
  EXPECT_EQ(book.names().size(), 3u);
}

TEST_F(MemoryWorkbookTest, BadNamesAndAddressesAreErrors) {
  // Each failure comes as OfficeError. Row 0 and row 1048577 lie outside the sheet. A name whose
  // part after the sheet reads as a cell address, or holds a space, is refused. A formula name
  // needs its leading equals sign, and a whole row cannot take a value.
  EXPECT_THROW(ws.GetRange("no address"), OfficeError);
  EXPECT_THROW(ws.Cells(0, 1), OfficeError);
  EXPECT_THROW(ws.Cells(1048577, 1), OfficeError);
  EXPECT_THROW(ws.GetRange("A1")->SetName("Other!X"), OfficeError);  // no such sheet
  EXPECT_THROW(ws.GetRange("A1")->SetName("S1!A2"), OfficeError);    // looks like a cell
  EXPECT_THROW(ws.GetRange("A1")->SetName("S1!two words"), OfficeError);
  EXPECT_THROW(ws.GetNames().Add("S1!X", "no equals sign"), OfficeError);
  EXPECT_THROW(ws.Rows(3)->SetValue(1.0), OfficeError);
}

TEST_F(MemoryWorkbookTest, ArrayFormulaOwnsItsBlock) {
  ws.GetRange("D2:D11")->SetFormulaArray("=FREQUENCY(B2:B101,C2:C11)");
  // Row 5, column 4 is D5, inside D2:D11, so the lookup finds the block. Writing one of its cells
  // throws, and so does entering a block that only overlaps it, such as D1:D2.
  const ArrayFormula* a = sheet->ArrayFormulaAt(5, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FormatA1(a->rect), "D2:D11");
  EXPECT_THROW(ws.GetRange("D5")->SetValue(1.0), OfficeError);
  EXPECT_THROW(ws.GetRange("D1:D2")->SetFormulaArray("=1"), OfficeError);
  // Entering it again over the same block replaces it.
  ws.GetRange("D2:D11")->SetFormulaArray("=FREQUENCY(B2:B51,C2:C11)");
  ASSERT_EQ(sheet->arrayFormulas().size(), 1u);
  EXPECT_EQ(sheet->arrayFormulas()[0].formula, "=FREQUENCY(B2:B51,C2:C11)");
}

TEST_F(MemoryWorkbookTest, ProtectedCellsRefuseChanges) {
  // E1:G10 covers the protected F4, so the whole format change is refused. F4 stays empty while
  // its neighbour F5 still takes values.
  sheet->Protect("F4");
  EXPECT_THROW(ws.GetRange("F4")->SetValue(1.0), OfficeError);
  EXPECT_THROW(ws.GetRange("E1:G10")->SetNumberFormat("0"), OfficeError);
  EXPECT_TRUE(ws.GetRange("F4")->Value().IsEmpty());
  EXPECT_NO_THROW(ws.GetRange("F5")->SetValue(1.0));
}

TEST_F(MemoryWorkbookTest, ARemovedSheetFailsEveryCall) {
  // The range taken before removal fails too, so a handle kept across RemoveWorksheet cannot write
  // into a sheet that is gone.
  auto range = ws.GetRange("B2");
  book.RemoveWorksheet("S1");
  EXPECT_THROW(ws.Name(), OfficeError);
  EXPECT_THROW(ws.Cells(2, 2), OfficeError);
  EXPECT_THROW(range->SetValue(1.0), OfficeError);
  EXPECT_THROW(ws.GetNames().Add("S1!X", "=1"), OfficeError);
  EXPECT_THROW(ws.Parent(), OfficeError);
  EXPECT_EQ(book.FindWorksheet("S1"), nullptr);
}

TEST_F(MemoryWorkbookTest, SheetsOutliveTheirWorkbookSafely) {
  // The sheet and chart handles outlive the reset of app2, and calls on them throw rather than
  // reach the workbook that was destroyed.
  auto app2 = std::make_unique<MemoryApplication>();
  auto kept = app2->workbook().AddWorksheet("S1");
  auto chart = app2->workbook().GetCharts().Add();
  app2.reset();
  EXPECT_THROW(kept->GetRange("A1"), OfficeError);
  EXPECT_THROW(chart->Location(xlLocationAsObject, "S1"), OfficeError);
}

TEST_F(MemoryWorkbookTest, EmbeddedChartsAreShapesNumberedAfterTheScrollBars) {
  // Scroll bars and embedded charts share one shape numbering. The two bars take 1 and 2, so the
  // charts placed after them become Chart 3 and Chart 4.
  sheet->AddScrollBar();
  sheet->AddScrollBar();
  auto strip = book.GetCharts().Add();
  strip->SetChartType(xlLineMarkers);
  strip->SetHasLegend(false);
  strip->SeriesCollection(1).SetName("=S1!R1C2");
  strip->SeriesCollection(1).SetValues("=S1!CtryAxis");
  strip->SetHasAxis(xlCategory, xlPrimary, false);
  auto placed = strip->Location(xlLocationAsObject, "S1");
  auto histo = book.GetCharts().Add()->Location(xlLocationAsObject, "S1");

  auto& mc = static_cast<MemoryChart&>(*placed);
  EXPECT_TRUE(mc.embedded);
  EXPECT_EQ(mc.shapeName, "Chart 3");
  EXPECT_EQ(static_cast<MemoryChart&>(*histo).shapeName, "Chart 4");
  EXPECT_EQ(mc.SeriesAt(1).values, "=S1!CtryAxis");
  EXPECT_FALSE(mc.AxisAt(xlCategory, xlPrimary).hasAxis);
  EXPECT_TRUE(mc.AxisAt(xlValue, xlPrimary).hasAxis);

  // The shape takes the top of row 12 and the left of column 5 as given; the sheet reports these
  // as 165 and 192 points.
  ws.Shapes("Chart 4").SetTop(ws.Rows(12)->Top());
  ws.Shapes("Chart 4").SetLeft(ws.Columns(5)->Left());
  EXPECT_EQ(sheet->FindShape("Chart 4")->top, 165.0);
  EXPECT_EQ(sheet->FindShape("Chart 4")->left, 192.0);
  // A chart shape has no control format, and an unknown shape name throws instead of giving back
  // an empty shape.
  EXPECT_THROW(ws.Shapes("Chart 4").GetControlFormat(), OfficeError);
  EXPECT_THROW(ws.Shapes("Chart 9"), OfficeError);
}

TEST_F(MemoryWorkbookTest, ChartSheetsTakeTheirNameOnce) {
  auto c = book.GetCharts().Add();
  // A new chart's own name has no space ("Chart1"), unlike the shape names of embedded charts.
  // Moving it to a new sheet makes it a chart sheet under the caller's name. A second chart cannot
  // take that name or a worksheet's name, and a location code other than the two constants throws.
  EXPECT_EQ(c->Name(), "Chart1");
  c->Location(xlLocationAsNewSheet, "S1" + c->Name());
  auto& mc = static_cast<MemoryChart&>(*c);
  EXPECT_FALSE(mc.embedded);
  EXPECT_EQ(mc.place, "S1Chart1");
  auto d = book.GetCharts().Add();
  EXPECT_THROW(d->Location(xlLocationAsNewSheet, "S1Chart1"), OfficeError);
  EXPECT_THROW(d->Location(xlLocationAsNewSheet, "S1"), OfficeError);
  EXPECT_THROW(d->Location(3, "X"), OfficeError);
}

TEST_F(MemoryWorkbookTest, HistogramSeriesAndAxes) {
  auto c = book.GetCharts().Add();
  // A new chart holds one series, so SeriesCollection(2) exists only after NewSeries. The
  // secondary value axis appears only once a series is put on it, and its title text needs
  // HasTitle set first.
  EXPECT_THROW(c->SeriesCollection(2), OfficeError);
  c->NewSeries();
  c->SeriesCollection(2).SetName("Cumulative");
  EXPECT_THROW(c->Axes(xlValue, xlSecondary), OfficeError);  // nothing on it yet
  c->SeriesCollection(2).SetChartType(xlLineMarkers);
  c->SeriesCollection(2).SetAxisGroup(xlSecondary);
  Axis& y2 = c->Axes(xlValue, xlSecondary);
  EXPECT_THROW(y2.SetAxisTitleText("Cumulative%"), OfficeError);  // no title shown yet
  y2.SetHasTitle(true);
  y2.SetAxisTitleText("Cumulative%");
  auto& mc = static_cast<MemoryChart&>(*c);
  EXPECT_EQ(mc.AxisAt(xlValue, xlSecondary).title, "Cumulative%");
  EXPECT_EQ(mc.SeriesAt(2).axisGroup, xlSecondary);
  EXPECT_THROW(c->SetChartType(4), OfficeError);
}

TEST_F(MemoryWorkbookTest, ScrollBarsRecordTheirSettingsInOrder) {
  sheet->AddScrollBar();
  ControlFormat& bar = ws.Shapes("Scroll Bar 1").GetControlFormat();
  bar.SetMax(7);
  bar.SetValue(7);
  bar.SetMin(1);
  bar.SetSmallChange(1);
  bar.SetLargeChange(5);
  bar.SetLinkedCell("$F$6");
  // The shape lookup ignores case. setOrder records each property in the order it was set, which
  // here is Max, Value, Min, SmallChange, LargeChange, LinkedCell. A linked cell that does not
  // parse as an address is refused.
  MemoryShape* s = sheet->FindShape("scroll bar 1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->setOrder, (std::vector<std::string>{"Max", "Value", "Min", "SmallChange",
                                                   "LargeChange", "LinkedCell"}));
  EXPECT_EQ(s->linkedCell, "$F$6");
  EXPECT_THROW(bar.SetLinkedCell("nowhere"), OfficeError);
}

TEST_F(MemoryWorkbookTest, CommandBarsStatusBarAndVersion) {
  // A command bar must be added before it can be looked up. It holds the nine controls it was
  // given, numbered 1 to 9, so 0 and 10 throw. Controls start visible, as control 1 shows.
  EXPECT_THROW(app.CommandBars("Zarnith ZC4100 Tallyway"), OfficeError);
  app.AddCommandBar("Zarnith ZC4100 Tallyway", 9);
  CommandBar& bar = app.CommandBars("Zarnith ZC4100 Tallyway");
  bar.Controls(7).SetOnAction("CTRTimerStart");
  bar.Controls(7).SetToolTipText("START");
  bar.Controls(7).SetEnabled(false);
  bar.Controls(2).SetVisible(false);
  EXPECT_EQ(bar.Controls(7).OnAction(), "CTRTimerStart");
  EXPECT_EQ(bar.Controls(7).ToolTipText(), "START");
  EXPECT_FALSE(bar.Controls(7).Enabled());
  EXPECT_FALSE(bar.Controls(2).Visible());
  EXPECT_TRUE(bar.Controls(1).Visible());
  EXPECT_THROW(bar.Controls(0), OfficeError);
  EXPECT_THROW(bar.Controls(10), OfficeError);

  app.SetStatusBar("Reading...");
  EXPECT_EQ(app.StatusBar(), "Reading...");
  // "12.0" is the version the fixture passed to the application's constructor.
  EXPECT_EQ(app.Version(), "12.0");
}

}  // namespace
}  // namespace zc::logserver
