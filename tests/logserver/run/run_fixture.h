// A whole logging run under test: one simulated counter declared through the VISA
// configuration, the in-memory spreadsheet with the add-in's command bar and a data sheet, and
// hand-stepped timers, clock and message boxes, so a run advances one tick at a time.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../core/server_fixture.h"
#include "application.h"
#include "logging.h"
#include "manual_ports.h"
#include "memory_workbook.h"
#include "scripted_message_box.h"
#include "visa.h"

namespace zc::logserver::testing {

class RunTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    WriteIni("[Information]\n");
  }
  void TearDown() override {
    server_.reset();
    if (rm_) viClose(rm_);
    ServerTest::TearDown();
  }

  // Declares a simulated counter with these extra configuration lines, opens the working
  // session to it and hands the server the spreadsheet and the sheet. Each test gets its own
  // resource so a counter of an earlier test in the same process never answers.
  // sheetShapes: the sheet brings the add-in's two scroll bars and bin counts.
  // socket: instead of the in-process counter, this TCPIP socket resource (a zc4100-sim).
  void Connect(const std::string& options = "", const std::string& version = "16.0",
               bool sheetShapes = true, const std::string& socket = "") {
    static int address = 0;
    box_.shown.clear();
    box_.answers.clear();
    box_.whileOpen = nullptr;
    if (socket.empty()) {
      resource_ = "GPIB0::" + std::to_string(++address % 30 + 1) + "::INSTR";
      ConfigureVisa("[" + resource_ + "]\nsimulate = zc4100\nseed = 7\nlog = " +
                    (root_ / "counter.log").string() + "\n" + options);
    } else {
      resource_ = socket;
      ConfigureVisa("[" + resource_ + "]\n");
    }
    ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm_, resource_.c_str(), VI_NO_LOCK, 0, &vi_), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi_, VI_ATTR_TMO_VALUE, kSessionTimeout), VI_SUCCESS);
    app_ = std::make_shared<MemoryApplication>(version);
    app_->AddCommandBar(kBarName, 9);
    sheet_ = app_->workbook().AddWorksheet("Data");
    // What the add-in's sheet brings along: two scroll bars under the charts and the
    // histogram's bin counts.
    if (sheetShapes) {
      sheet_->AddScrollBar();
      sheet_->AddScrollBar();
      sheet_->GetRange("G6")->SetValue(10.0);
      sheet_->GetRange("G10")->SetValue(10.0);
    }
    server_ =
        std::make_unique<cellfeed::Application>(HostPorts{&box_, &timers_, &clock_, &desktop_});
    server_->SetApp(app_);
    server_->m_wkSesn = static_cast<Long>(vi_);
    server_->SetSheet(sheet_);
  }

  static LoggingState& State() { return SharedLoggingState(); }

  // The one running timer, or 0.
  TimerId Timer() const {
    auto ids = timers_.Running();
    return ids.size() == 1 ? ids[0] : 0;
  }
  std::uint32_t Period() const { return timers_.Period(Timer()); }
  bool Tick() { return timers_.FireOnly(); }

  // The command bar, one letter a control: h hidden, E shown and enabled, d shown and disabled.
  std::string Bar() {
    std::string out;
    CommandBar& bar = app_->CommandBars(kBarName);
    for (int i = 1; i <= 9; ++i) {
      CommandBarControl& c = bar.Controls(i);
      out += !c.Visible() ? 'h' : c.Enabled() ? 'E' : 'd';
    }
    return out;
  }
  static constexpr const char* kIdleBar = "EEEEEEddd";
  static constexpr const char* kRunningBar = "EhhhhhdEE";
  static constexpr const char* kPausedBar = "EhhhhhEdE";

  // Readings written so far: column B from row 2 down to the first empty cell.
  std::vector<double> Readings() const {
    std::vector<double> out;
    for (long row = 2; sheet_->CellValue(row, 2).IsDouble(); ++row) {
      out.push_back(sheet_->CellValue(row, 2).AsDouble());
    }
    return out;
  }

  ViUInt32 SessionTimeout() const {
    ViUInt32 t = 0;
    viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &t);
    return t;
  }

  // Every message the counter received, in order.
  std::vector<std::string> CounterLog() const {
    std::vector<std::string> lines;
    std::ifstream in(root_ / "counter.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The run is over: no timer, the command bar back, the status bar says so, the state reset
  // and the session's own timeout back.
  void ExpectIdle() {
    EXPECT_TRUE(timers_.Running().empty());
    EXPECT_EQ(Bar(), kIdleBar);
    EXPECT_EQ(app_->statusBar, "Ready");
    EXPECT_EQ(State().m_Running, kFalse);
    EXPECT_EQ(State().m_Row, 2);
    EXPECT_EQ(State().m_IOError, kFalse);
    EXPECT_EQ(State().m_Triggered, kFalse);
    EXPECT_EQ(State().m_ExcelSheet, nullptr);
    EXPECT_EQ(SessionTimeout(), kSessionTimeout);
  }

  static constexpr ViUInt32 kSessionTimeout = 2000;
  std::string resource_;
  ViSession rm_ = 0;
  ViSession vi_ = 0;
  ManualTimers timers_;
  ManualClock clock_;
  ScriptedMessageBox box_;
  std::shared_ptr<MemoryApplication> app_;
  std::shared_ptr<MemoryWorksheet> sheet_;
  std::unique_ptr<cellfeed::Application> server_;
};

}  // namespace zc::logserver::testing
