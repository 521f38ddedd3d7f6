// Saves workbooks as .xlsx and reads them back with openpyxl (Debian python3-openpyxl), checking
// that the file holds what the workbook in memory holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manual_ports.h"
#include "memory_workbook.h"

namespace zc::logserver {
namespace {

namespace fs = std::filesystem;

// Tabs and newlines become spaces. Each expectation line is tab-separated and ends with a newline,
// so a raw one would split a text cell's field or line.
std::string Escape(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return s;
}

// One expectation line per cell, array formula, name and chart of the workbook.
std::string Expectations(const MemoryWorkbook& book) {
  // Seventeen significant digits are enough for any printed double to parse back to the same
  // value.
  std::ostringstream out;
  out.precision(17);
  for (const auto& sheet : book.worksheets()) {
    const std::string n = sheet->Name();
    // Walks the used rectangle row by row. Cells never created, or left empty, produce no line.
    for (long row = 1; row <= sheet->UsedRows(); ++row) {
      for (int col = 1; col <= sheet->UsedColumns(); ++col) {
        const Cell* c = sheet->CellAt(row, col);
        if (!c || c->kind == CellKind::Empty) continue;
        std::string addr = ColumnName(col) + std::to_string(row);
        out << "cell\t" << n << '\t' << addr << '\t';
        switch (c->kind) {
          case CellKind::Number:
          // A date is written as its day-count number, the same way as any other number.
          case CellKind::Date:
            out << "number\t" << c->num;
            break;
          case CellKind::Bool:
            // A bool keeps its value in num and is printed as 1 or 0.
            out << "bool\t" << (c->num != 0.0 ? 1 : 0);
            break;
          case CellKind::Text:
            out << "text\t" << Escape(sheet->StringAt(c->str));
            break;
          case CellKind::Formula:
            // Formulas are expected in A1 form. R1C1ToA1 rewrites R1C1 references and leaves A1
            // ones alone, as the address tests show.
            out << "formula\t" << R1C1ToA1(sheet->StringAt(c->str));
            break;
          case CellKind::Empty:
            break;
        }
        // Each cell line ends with the cell's number format, so formats are checked along with
        // values.
        out << '\t' << sheet->CellFormat(row, col) << '\n';
      }
    }
    for (const auto& a : sheet->arrayFormulas()) {
      // An array line gives the sheet, the block's top-left cell, the whole block and its formula;
      // for D2:D5 these are D2 and D2:D5.
      out << "array\t" << n << '\t' << ColumnName(a.rect.firstCol) << a.rect.firstRow << '\t'
          << FormatA1(a.rect) << '\t' << R1C1ToA1(a.formula) << '\n';
    }
    int embedded = 0;
    // Counts the charts embedded on this sheet; each bool adds as 0 or 1.
    for (const auto& c : book.charts()) embedded += c->embedded && c->place == n;
    out << "charts\t" << n << '\t' << embedded << '\n';
  }
  for (const auto& c : book.charts()) {
    // Chart sheets are listed by the name they were placed under.
    if (!c->embedded) out << "chartsheet\t" << c->place << '\n';
  }
  for (const auto& d : book.names()) {
    out << "name\t" << d.sheet << '\t' << d.name << '\t' << R1C1ToA1(d.refersTo) << '\n';
  }
  return out.str();
}

class XlsxInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the process id and the test name, so tests running at once never
    // share files. TearDown removes the directory with everything in it.
    dir_ = fs::temp_directory_path() /
           ("zc_xlsx_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Saves the book, runs the reader, and returns its complaints (empty when all matched).
  std::string SaveAndRead(const MemoryWorkbook& book) {
    const fs::path xlsx = dir_ / "book.xlsx";
    const fs::path expect = dir_ / "expect.tsv";
    const fs::path report = dir_ / "report.txt";
    book.Save(xlsx.string());
    std::ofstream(expect) << Expectations(book);
    // ctest names the source tree; run by hand, the script lies beside this file.
    const char* src = std::getenv("ZC_SOURCE_DIR");
    fs::path script = src ? fs::path(src) / "tests/logserver/workbook/read_xlsx.py"
                          : fs::path(__FILE__).parent_path() / "read_xlsx.py";
    // The script and the paths are single-quoted for the shell, and both output streams go to the
    // report file.
    std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + xlsx.string() + "' '" +
                      expect.string() + "' > '" + report.string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A reader that fails and prints nothing still yields a non-empty string, so the test fails
    // instead of taking an empty report as success.
    if (rc != 0 && text.empty()) text = "reader failed with status " + std::to_string(rc);
    return text;
  }

  fs::path dir_;
};

// A worksheet after a short logging run with both charts: readings, time stamps, names, the
// histogram formulas with its array formula, and the two charts.
TEST_F(XlsxInteropTest, LoggedSheetWithChartsReadsBackAsHeld) {
  // Rows 2 to 6 get time stamps 0.2 to 0.6 seconds into the minute under the hh:mm:ss.0 format,
  // and readings 1000000.5 to 1000001.5 in steps of 0.25.
  MemoryApplication app;
  MemoryWorkbook& book = app.workbook();
  auto s = book.AddWorksheet("S1");
  s->AddScrollBar();
  s->AddScrollBar();
  s->GetRange("B1")->SetValue("Frequency");
  s->GetRange("D1")->SetValue("Count");
  s->GetRange("G10")->SetValue(4.0);
  for (long row = 2; row <= 6; ++row) {
    s->Cells(row, 1)->SetNumberFormat("hh:mm:ss.0");
    s->Cells(row, 1)->SetValue(MakeDate(2026, 3, 4, 10, 0, row * 0.1));
    s->Cells(row, 2)->SetValue(1.0e6 + row * 0.25);
  }
  s->GetRange("G6")->SetName("S1!CtrCount");
  s->GetNames().Add("S1!CtrisStripChart", "=S1!CtrPoints<=S1!CtrCount");
  s->GetNames().Add("S1!CtryAxis", "=OFFSET(S1!R2C1,0,1,S1!CtrCount,1)");
  s->GetRange("G11")->SetValue("=Min(R2C2:R101C2)");
  s->GetRange("E2")->SetValue("=R2C4/SUM(R2C4:R5C4)");
  s->GetRange("D2:D5")->SetFormulaArray(
      "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B101),0),C2:OFFSET(C1,3,0))");
  s->GetRange("E2:E5")->SetNumberFormat("0.00%");
  s->GetRange("F1")->SetValue(MakeDate(2026, 3, 4, 9, 59, 0));
  s->GetRange("H1")->SetValue(true);

  auto strip = book.GetCharts().Add();
  strip->SetChartType(xlLineMarkers);
  strip->SeriesCollection(1).SetName("=S1!R1C2");
  strip->SeriesCollection(1).SetValues("=S1!CtryAxis");
  strip->Location(xlLocationAsObject, "S1");
  auto histo = book.GetCharts().Add();
  histo->SetChartType(xlColumnClustered);
  histo->NewSeries();
  histo->SeriesCollection(1).SetValues("=S1!$D$2:$D$5");
  histo->SeriesCollection(2).SetValues("=S1!$E$2:$E$5");
  histo->SeriesCollection(2).SetChartType(xlLineMarkers);
  histo->SeriesCollection(2).SetAxisGroup(xlSecondary);
  // The histogram moves to its own chart sheet, named S1 followed by the chart's name. The file
  // then holds one chart embedded on S1 and one chart sheet.
  histo->Location(xlLocationAsNewSheet, "S1" + histo->Name());

  EXPECT_EQ(SaveAndRead(book), "");
}

TEST_F(XlsxInteropTest, SaveToAnUnwritablePlaceFailsAndLeavesNoFile) {
  MemoryApplication app;
  app.workbook().AddWorksheet("S1")->GetRange("A1")->SetValue(1.0);
  // The folder does not exist, so Save must throw OfficeError and leave no file at the target.
  const fs::path target = dir_ / "missing-folder" / "book.xlsx";
  EXPECT_THROW(app.workbook().Save(target.string()), OfficeError);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace zc::logserver
