// Whole logging runs started at once or at a set time, against a simulated counter: the cells
// each tick writes, the count cells, the command bar and the state between ticks, and how a run
// ends (by count, by stop time, on request, on a lost instrument, on a spreadsheet failure).
#include <gtest/gtest.h>

#include <cmath>

#include "profile.h"
#include "run_fixture.h"

namespace zc::logserver {
namespace {

using testing::RunTest;

TEST(ReadingValueTest, LeadingNumberWithDecimalCommaAndExponent) {
  struct Case {
    const char* reply;
    double value;
  };
  const Case cases[] = {
      {"1,234E+03", 1234},
      {"+1.00000000012E+007", 10000000.0012},
      {"-5.5e-3 V", -0.0055},
      {"  42", 42},
      {".5", 0.5},
      {"1.5E", 1.5},  // an exponent without digits is no exponent
      {"2D2", 200},   // the other exponent letter
      {"abc", 0},
      {"inf", 0},  // words are no numbers
      {"-", 0},
      {"1,5,7", 1.5},  // only the first comma is a decimal point
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadingValue(c.reply), c.value) << c.reply;
  EXPECT_DOUBLE_EQ(ReadingValue("1E-999"), 0);
  EXPECT_THROW(ReadingValue("1E999"), AutomationError);
}

// Start mode 1 under each termination mode: which ticks write, and when the run ends by itself.
TEST_F(RunTest, ImmediateStartEndsByCountByStopTimeOrOnRequest) {
  struct Case {
    const char* name;
    Long terminating;
    Long readPoints;
    const char* stopSeconds;  // SetStopTime's seconds at 1000 ms a reading
    int readingsBeforeStop;   // 0: runs until StopTimer
  };
  const Case cases[] = {
      {"three readings", 1, 3, "0", 3},
      {"zero readings still takes one", 1, 0, "0", 1},
      {"stop time of two seconds", 2, 999, "2", 2},
      {"on request", 0, 2, "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    server_->SetNumberOfReading(c.readPoints);
    server_->SetBegin(1);
    server_->SetTerimnatingUpon(c.terminating);
    server_->SetStopTime("0", "0", c.stopSeconds, 1000);
    server_->AddChart(0, kFalse);
    server_->StartTimer(1000, 0);
    EXPECT_EQ(Bar(), kRunningBar);
    EXPECT_EQ(Period(), 1000u);
    EXPECT_EQ(State().m_ArmPrefix, "freq");
    EXPECT_EQ(SessionTimeout(), 30000u);
    const int ticks = c.readingsBeforeStop ? c.readingsBeforeStop : 5;
    for (int n = 1; n <= ticks; ++n) {
      clock_.AdvanceSeconds(1);
      ASSERT_TRUE(Tick()) << "tick " << n;
      ASSERT_EQ(Readings().size(), static_cast<std::size_t>(n));
      EXPECT_EQ(sheet_->CellValue(n + 1, 1), Variant(clock_.Now()));
      EXPECT_EQ(sheet_->CellFormat(n + 1, 1), "hh:mm:ss.0");
      EXPECT_NEAR(sheet_->CellValue(n + 1, 2).AsDouble(), 1e7, 1e4);
      EXPECT_EQ(sheet_->CellValue("F4"), Variant(n));
      if (n < c.readingsBeforeStop || !c.readingsBeforeStop) {
        EXPECT_EQ(State().m_Row, n + 2);
        EXPECT_EQ(app_->statusBar, "Reading...");
        EXPECT_EQ(Bar(), kRunningBar);
      }
    }
    if (!c.readingsBeforeStop) server_->StopTimer();
    ExpectIdle();
    EXPECT_EQ(Readings().size(), static_cast<std::size_t>(ticks));
    EXPECT_EQ(profile::GetString(IniPath().string(), "Information", "Terminating", ""),
              std::to_string(c.terminating));
    TearDown();
    SetUp();
  }
}

// StartTimer keeps the run's options in the settings file, each as plain decimal text; the
// points of the charts only when there are any.
TEST_F(RunTest, StartSavesTheOptionsToTheSettingsFile) {
  struct Case {
    Integer addChart;
    Boolean inSheet;
    const char* numPoints;  // "" when the key must stay absent
  };
  const Case cases[] = {{0, kFalse, ""}, {1, kTrue, "50"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addChart);
    Connect();
    sheet_->GetRange("G3")->SetValue(50.0);  // points of the strip chart
    sheet_->GetRange("F8")->SetValue(50.0);
    server_->SetNumberOfReading(7);
    server_->SetBegin(1);
    server_->SetTerimnatingUpon(2);
    server_->SetStopTime("0", "1", "5", 250);
    server_->AddChart(c.addChart, c.inSheet);
    server_->StartTimer(250, 0);
    const std::pair<const char*, std::string> keys[] = {
        {"NumPoints", c.numPoints},
        {"ReadPoints", "7"},
        {"Begin", "1"},
        {"Terminating", "2"},
        {"Add_Chart", std::to_string(c.addChart)},
        {"In_Sheet", c.inSheet ? "True" : "False"},
        {"Interval", "250"},
        {"StopTime_HH", "0"},
        {"StopTime_NN", "1"},
        {"StopTime_SS", "5"},
    };
    for (const auto& [key, value] : keys) {
      EXPECT_EQ(profile::GetString(IniPath().string(), "Information", key, ""), value) << key;
    }
    server_->StopTimer();
    TearDown();
    SetUp();
  }
}

TEST_F(RunTest, CountCellsFollowTheChartKind) {
  struct Case {
    Integer addChart;
    std::vector<const char*> counted;
    std::vector<const char*> untouched;
  };
  const Case cases[] = {
      {0, {"F4"}, {"F6", "G4"}}, {1, {"F4", "F6"}, {"G4"}},   {2, {"G4"}, {"F4", "F6"}},
      {3, {"G4"}, {"F4", "F6"}}, {7, {}, {"F4", "F6", "G4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addChart);
    Connect();
    server_->SetBegin(1);
    server_->AddChart(c.addChart, kFalse);
    server_->StartTimer(500, 0);
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(Tick());
    for (const char* cell : c.counted) EXPECT_EQ(sheet_->CellValue(cell), Variant(2)) << cell;
    for (const char* cell : c.untouched) EXPECT_TRUE(sheet_->CellValue(cell).IsEmpty()) << cell;
    server_->StopTimer();
    TearDown();
    SetUp();
  }
}

// Start mode 2 waits, once a second, for the start time; the tick that finds it reached takes
// the first reading and moves the timer to the logging period.
TEST_F(RunTest, StartAtTimeWaitsThenLogsAtTheInterval) {
  struct Case {
    Integer addChart;
    const char* startCell;
  };
  for (const Case& c : {Case{0, "F1"}, Case{1, "F1"}, Case{2, "G1"}, Case{3, "G1"}}) {
    SCOPED_TRACE(c.startCell);
    Connect();
    clock_.Set(MakeDate(2026, 3, 1, 8, 59, 58));
    server_->SetBegin(2);
    server_->SetAtTime("2026/03/01 09:00:00");
    server_->AddChart(c.addChart, kFalse);
    server_->StartTimer(250, 0);
    EXPECT_EQ(sheet_->CellValue(c.startCell), Variant(MakeDate(2026, 3, 1, 9, 0, 0)));
    EXPECT_EQ(Period(), 1000u);
    EXPECT_EQ(State().m_Waiting, kTrue);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(Tick());
      EXPECT_EQ(app_->statusBar, "Waiting time...");
      EXPECT_TRUE(Readings().empty());
      clock_.AdvanceSeconds(1);
    }
    ASSERT_TRUE(Tick());
    EXPECT_EQ(State().m_Waiting, kFalse);
    EXPECT_EQ(Period(), 250u);
    EXPECT_EQ(Readings().size(), 1u);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Readings().size(), 2u);
    server_->StopTimer();
    ExpectIdle();
    TearDown();
    SetUp();
  }
}

// A pause keeps the timer but its ticks do nothing; a pause while waiting for the start time
// resumes into the wait.
TEST_F(RunTest, PauseAndResume) {
  Connect();
  server_->SetBegin(1);
  server_->StartTimer(100, 0);
  ASSERT_TRUE(Tick());
  server_->PauseTimer();
  EXPECT_EQ(Bar(), kPausedBar);
  EXPECT_EQ(State().m_Running, kFalse);
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Readings().size(), 1u);
  EXPECT_EQ(State().m_Row, 3);
  server_->Stop_Pause();
  EXPECT_EQ(Bar(), kRunningBar);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Readings().size(), 2u);
  server_->PauseTimer();
  server_->StopTimer();  // stopping from a pause
  ExpectIdle();
}

TEST_F(RunTest, PausedWhileWaitingForTheStartTimeResumesWaiting) {
  Connect();
  server_->SetBegin(2);
  server_->SetAtTime("2026/01/01 12:00:05");
  server_->StartTimer(100, 0);
  server_->PauseTimer();
  clock_.AdvanceSeconds(10);
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(Readings().empty());
  server_->Stop_Pause();
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Readings().size(), 1u);
  EXPECT_EQ(Period(), 100u);
  server_->StopTimer();
}

// Counted runs stop before the old last row even on a sheet with a million rows; a run without
// a count stays on the last row and overwrites it.
TEST_F(RunTest, LastRowOfTheSheet) {
  struct Case {
    const char* version;
    Long terminating;
    Long startRow;
    int ticks;
    bool stopped;
    Long rowAfter;
  };
  const Case cases[] = {
      {"12.0", 1, 65534, 2, true, 2},  // rows 65534 and 65535 written, then stop
      {"11.0", 1, 65534, 2, true, 2},
      {"11.0", 0, 65536, 3, false, 65536},  // row 65536 written three times
      {"12.0", 0, 65536, 2, false, 65538},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " mode " + std::to_string(c.terminating));
    Connect("", c.version);
    server_->SetBegin(1);
    server_->SetNumberOfReading(1000000);
    server_->SetTerimnatingUpon(c.terminating);
    server_->SetStopTime("3", "0", "0", 1000);
    server_->StartTimer(1000, 0);
    State().m_Row = c.startRow;
    for (int i = 0; i < c.ticks; ++i) ASSERT_TRUE(Tick());
    EXPECT_EQ(timers_.Running().empty(), c.stopped);
    EXPECT_EQ(State().m_Row, c.rowAfter);
    if (!c.stopped) {
      EXPECT_TRUE(sheet_->CellValue(c.rowAfter - (c.rowAfter > 65536 ? 1 : 0), 2).IsDouble());
      EXPECT_FALSE(sheet_->CellValue(c.rowAfter + 1, 2).IsDouble());
      server_->StopTimer();
    }
    TearDown();
    SetUp();
  }
}

// A counter that drops off the bus ends the run with the library's status text; every reading
// taken before stays on the sheet.
TEST_F(RunTest, InstrumentLostDuringLoggingStopsAndKeepsReadings) {
  // StartTimer sends "func?" and "init:cont on"; two "fetch?" follow, then the link drops.
  Connect("fault = disconnect\ndisconnect_after = 4\n");
  server_->SetBegin(1);
  server_->StartTimer(100, 0);
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(Tick());
  const std::vector<double> before = Readings();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(Tick());
  ASSERT_FALSE(box_.shown.empty());
  EXPECT_EQ(box_.shown.front().title, "Error status description.");
  EXPECT_FALSE(box_.shown.front().text.empty());
  EXPECT_EQ(Readings(), before);
  EXPECT_TRUE(timers_.Running().empty());
  EXPECT_EQ(Bar(), kIdleBar);
  EXPECT_EQ(State().m_Running, kFalse);
  EXPECT_EQ(State().m_IOError, kFalse);
}

// A counter that does not answer at start: the run's ticks do nothing until resumed, and the
// first reading attempt then ends the run.
TEST_F(RunTest, SilentCounterAtStartEndsAtTheFirstReadingAfterResume) {
  Connect("fault = silent\nmax_wait_ms = 20\n");
  server_->SetBegin(1);
  server_->StartTimer(100, 0);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].title, "Error status description.");
  EXPECT_EQ(State().m_IOError, kTrue);
  EXPECT_EQ(State().m_ArmPrefix, "tint");
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Bar(), kRunningBar);
  server_->Stop_Pause();
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(timers_.Running().empty());
  EXPECT_EQ(Bar(), kIdleBar);
  EXPECT_TRUE(Readings().empty());
}

// The spreadsheet failing under a tick: the run stops and says why; the host goes on.
TEST_F(RunTest, SpreadsheetFailureInATickStopsWithAMessage) {
  struct Case {
    const char* name;
    void (*breakIt)(MemoryApplication&, MemoryWorksheet&);
  };
  const Case cases[] = {
      {"sheet deleted",
       [](MemoryApplication& a, MemoryWorksheet&) { a.workbook().RemoveWorksheet("Data"); }},
      {"reading cell protected", [](MemoryApplication&, MemoryWorksheet& s) { s.Protect("B3"); }},
      {"count cell protected", [](MemoryApplication&, MemoryWorksheet& s) { s.Protect("F4"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    server_->SetBegin(1);
    server_->StartTimer(100, 0);
    ASSERT_TRUE(Tick());
    c.breakIt(*app_, *sheet_);
    ASSERT_TRUE(Tick());
    ASSERT_EQ(box_.shown.size(), 1u) << box_.shown.back().text;
    EXPECT_EQ(box_.shown[0].title, kBarName);
    EXPECT_NE(box_.shown[0].text.find("Logging stopped"), std::string::npos);
    EXPECT_TRUE(timers_.Running().empty());
    EXPECT_EQ(Bar(), kIdleBar);
    EXPECT_EQ(State().m_Running, kFalse);
    EXPECT_EQ(State().m_Row, 2);
    if (!sheet_->removed()) {
      EXPECT_TRUE(sheet_->CellValue(2, 2).IsDouble());
    }
    TearDown();
    SetUp();
  }
}

TEST_F(RunTest, DecimalCommaReadingsAreStoredWhole) {
  Connect("fault = decimal_comma\n");
  server_->SetBegin(1);
  server_->StartTimer(100, 0);
  ASSERT_TRUE(Tick());
  ASSERT_EQ(Readings().size(), 1u);
  EXPECT_NEAR(Readings()[0], 1e7, 1e4);
  server_->StopTimer();
}

TEST_F(RunTest, UnknownStartModeSetsTheBarButStartsNoTimer) {
  Connect();
  server_->SetBegin(0);
  server_->StartTimer(100, 0);
  EXPECT_EQ(Bar(), kRunningBar);
  EXPECT_TRUE(timers_.Running().empty());
  server_->StopTimer();
  ExpectIdle();
}

}  // namespace
}  // namespace zc::logserver
