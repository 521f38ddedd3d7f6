// A logging server under test: fresh shared state, a data folder of its own, a VISA
// configuration of simulated or loopback instruments, and host ports that record what the server
// showed and opened.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application.h"
#include "logging_state.h"
#include "ports.h"

namespace zc::logserver::testing {

// One dialog the server showed; the default-button argument of MsgBox is not kept.
struct ShownMessage {
  std::string text;
  std::string title;
  MsgBoxButtons buttons;
  MsgBoxIcon icon;
};

class RecordingMessageBox : public MessageBoxPort {
 public:
  // Records the dialog and always answers OK, so code that asks the user goes on as if the user
  // confirmed.
  MsgBoxResult MsgBox(const std::string& text, const std::string& title, MsgBoxButtons buttons,
                      MsgBoxIcon icon, MsgBoxDefault) override {
    shown.push_back({text, title, buttons, icon});
    return MsgBoxResult::OK;
  }
  std::vector<ShownMessage> shown;
};

class RecordingDesktop : public DesktopPort {
 public:
  // Records the path or link and reports success without opening anything.
  bool Open(const std::string& pathOrUrl) override {
    opened.push_back(pathOrUrl);
    return true;
  }
  std::vector<std::string> opened;
};

class ServerTest : public ::testing::Test {
 protected:
  // Shared state is reset first, so no value is left over from an earlier test. The folder name
  // joins the process id and the test name with every non-alphanumeric character made '_'.
  // remove_all clears what an earlier run with the same name left.
  void SetUp() override {
    ResetLoggingState();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    for (char c : test) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    root_ = std::filesystem::temp_directory_path() /
            ("zc-logserver-" + std::to_string(getpid()) + "-" + safe);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data");
    setenv("ZC4100_DATA_DIR", (root_ / "data").c_str(), 1);
    setenv("ZC_VISA_SYSFS_ROOT", "/nonexistent-sysfs", 1);
    // Without this a VISA configuration from the caller's environment would be read; only
    // ConfigureVisa sets it.
    unsetenv("ZC4100_VISA_CONF");
  }
  void TearDown() override {
    unsetenv("ZC4100_VISA_CONF");
    unsetenv("ZC4100_DATA_DIR");
    std::filesystem::remove_all(root_);
  }

  // Only the message box and the desktop are recorded; the two middle ports stay null.
  HostPorts Ports() { return {&messages_, nullptr, nullptr, &desktop_}; }

  void ConfigureVisa(const std::string& text) {
    const auto path = root_ / "visa.ini";
    std::ofstream(path) << text;
    // Each call rewrites the same file, so the last text given wins.
    setenv("ZC4100_VISA_CONF", path.c_str(), 1);
  }

  std::filesystem::path IniPath() const {
    return root_ / "data" / "Zarnith" / "Counter" / "ZC4100" / "ZT4100_TOOL.ini";
  }
  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(IniPath().parent_path());
    // Binary mode keeps "\r\n" and other bytes exactly as the test wrote them.
    std::ofstream(IniPath(), std::ios::binary) << text;
  }

  // Texts in the order they were shown, for whole-vector comparison.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages_.shown) out.push_back(m.text);
    return out;
  }

  std::filesystem::path root_;
  RecordingMessageBox messages_;
  RecordingDesktop desktop_;
};

}  // namespace zc::logserver::testing
