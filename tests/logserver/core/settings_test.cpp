// The settings file in the shared data folder, languages and texts, the help file, and the
// spreadsheet hand-over with the add-in's command bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "application.h"
#include "profile.h"
#include "server_fixture.h"

namespace zc::logserver {
namespace {

using cellfeed::Application;

// Compared byte for byte with what the server shows when the settings file is not found.
constexpr const char* kLoss = "Loss of important files, please re-install the application.";

class SettingsTest : public testing::ServerTest {};

TEST_F(SettingsTest, SettingsFileLocationAndItsMessages) {
  struct Case {
    const char* name;
    bool folder;
    bool file;
    std::vector<std::string> messages;
  };
  // Folder missing gives two messages with the folder message first; file missing gives only
  // kLoss.
  const Case cases[] = {
      {"file present", true, true, {}},
      {"file missing", true, false, {kLoss}},
      {"folder missing", false, false, {"The folder does not exist", kLoss}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop shares one fixture, so each case rebuilds the data folder from nothing.
    std::filesystem::remove_all(root_ / "data");
    if (c.folder) std::filesystem::create_directories(root_ / "data");
    if (c.file) WriteIni("[Information]\n");
    // Cleared so the counts below cover this case alone.
    messages_.shown.clear();
    Application app(Ports());
    const std::string path = app.GetINI();
    EXPECT_EQ(path, c.file ? IniPath().string() : "");
    EXPECT_EQ(MessageTexts(), c.messages);
    for (const auto& m : messages_.shown) {
      EXPECT_EQ(m.title, "Zarnith ZC4100 Tallyway");
      EXPECT_EQ(m.icon, MsgBoxIcon::Critical);
    }
    // No caching: each call looks again and says it again.
    app.GetINI();
    // The second call doubles the count: 2 × 2 = 4 for a missing folder, and 0 when the file is
    // present.
    EXPECT_EQ(messages_.shown.size(), 2 * c.messages.size());
  }
}

// The five calls below give four kLoss messages between them, and GetLanguage throws.
TEST_F(SettingsTest, WithoutTheFileEverythingGoesOnEmpty) {
  Application app(Ports());
  // A missing file gives "", not the default that was passed in.
  EXPECT_EQ(app.LoadSetting("Interval", "1000"), "");  // not the default
  EXPECT_EQ(app.GetIdText("START"), "");
  app.SaveSetting("Interval", "500");
  // SaveSetting does not create a missing file.
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_EQ(app.GetLanguageCount(), 0);
  EXPECT_THROW(app.GetLanguage(0), AutomationError);  // still no list
  EXPECT_EQ(MessageTexts(), std::vector<std::string>(4, kLoss));
}

TEST_F(SettingsTest, OptionsInTheInformationSection) {
  // CRLF line ends and a ';' line; Interval exists only in the language section.
  WriteIni("; kept\r\n[Information]\r\nLanguage=English(U.S)\r\n[English(U.S)]\r\nInterval=9\r\n");
  Application app(Ports());
  // Only the Information section is read, so the default "1000" comes back.
  EXPECT_EQ(app.LoadSetting("Interval", "1000"), "1000");  // another section's key is not read
  app.SaveSetting("Interval", "250");
  app.SaveSetting("In_Sheet", "True");
  // Keys match without regard to letter case: "interval" finds "Interval".
  EXPECT_EQ(app.LoadSetting("interval", "x"), "250");
  EXPECT_EQ(app.LoadSetting("In_Sheet", "x"), "True");
  app.SaveSetting("Long", std::string(300, 'a'));
  // Stored values are cut to 255 characters: 300 'a' saved, 255 read back.
  EXPECT_EQ(app.LoadSetting("Long", ""), std::string(255, 'a'));
  // Writing to Information leaves the language section's Interval at "9".
  EXPECT_EQ(profile::GetString(IniPath(), "English(U.S)", "Interval", ""), "9");
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(SettingsTest, LanguageListAndTexts) {
  // Three comma-separated names give count 2, so the count is the last valid index and not the
  // number of names.
  WriteIni(
      "[Information]\nLanguage=English(U.S),Deutsch, Spaced\n"
      "[English(U.S)]\nSTART=START\n"
      "[Deutsch]\nSTART=Beginnen\n");
  Application app(Ports());
  // Error until GetLanguageCount has loaded the list.
  EXPECT_THROW(app.SetLanguage(0), AutomationError);  // before the list was loaded
  EXPECT_EQ(app.GetLanguageCount(), 2);
  EXPECT_EQ(app.GetLanguage(0), "English(U.S)");
  EXPECT_EQ(app.GetLanguage(2), " Spaced");  // names are not trimmed
  EXPECT_EQ(app.GetIdText("START"), "START");
  // The chosen name goes into the shared logging state, and GetIdText then reads that section.
  app.SetLanguage(1);
  EXPECT_EQ(SharedLoggingState().m_Language, "Deutsch");
  EXPECT_EQ(app.GetIdText("START"), "Beginnen");
  // A key missing from the section comes back as the text itself.
  EXPECT_EQ(app.GetIdText("No such key"), "No such key");
  // 3 is one past the last index and -1 is below the first; both give error number 9.
  for (Long bad : {3, -1}) {
    try {
      app.GetLanguage(bad);
      ADD_FAILURE() << bad;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 9);
    }
  }
  // A new object starts again in English, for every object.
  Application other(Ports());
  // The language lives in shared state, so building another object also resets the existing one.
  EXPECT_EQ(app.GetIdText("START"), "START");
}

TEST_F(SettingsTest, LanguageValueEmptyOrMissing) {
  struct Case {
    const char* ini;
    Long count;
  };
  // "Language=" with no value gives no names and count -1; without the key the list is
  // English(U.S) alone, count 0.
  for (const Case c : {Case{"[Information]\nLanguage=\n", -1}, Case{"[Information]\n", 0}}) {
    WriteIni(c.ini);
    Application app(Ports());
    EXPECT_EQ(app.GetLanguageCount(), c.count) << c.ini;
    if (c.count == 0) {
      EXPECT_EQ(app.GetLanguage(0), "English(U.S)");
    } else {
      EXPECT_THROW(app.GetLanguage(0), AutomationError);
    }
  }
}

TEST_F(SettingsTest, HelpOpensThroughTheDesktop) {
  Application app(Ports());
  // Empty result; the path goes unchanged to the desktop port.
  EXPECT_TRUE(app.ShowHelp("/usr/share/doc/zc4100/help.html").IsEmpty());
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"/usr/share/doc/zc4100/help.html"});
}

// The shipped settings file: every listed language has its section, and each section has the
// same texts.
TEST_F(SettingsTest, ShippedSettingsFile) {
  // Found from this file's own place, so the test needs no variable from the build.
  const std::filesystem::path shipped =
      std::filesystem::path(__FILE__).parent_path() / "../../../logserver/data/ZT4100_TOOL.ini";
  // Stops here if the source tree has no shipped file, since nothing below could run.
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::create_directories(IniPath().parent_path());
  std::filesystem::copy_file(shipped, IniPath());
  // The shipped file loads with no parse problems reported.
  EXPECT_TRUE(profile::Document::Load(IniPath()).Problems().empty());

  Application app(Ports());
  // Count 2 means indexes 0 to 2, so three languages; the loop below checks each one.
  ASSERT_EQ(app.GetLanguageCount(), 2);
  std::set<std::string> englishKeys;
  for (const auto& [k, v] : profile::SectionEntries(IniPath(), "English(U.S)"))
    englishKeys.insert(k);
  EXPECT_TRUE(englishKeys.count("START"));
  EXPECT_TRUE(englishKeys.count("About Zarnith ZC4100 Tallyway"));
  for (Long i = 0; i <= 2; ++i) {
    const std::string lang = app.GetLanguage(i);
    SCOPED_TRACE(lang);
    std::set<std::string> keys;
    // Every language has exactly English's keys, and no text is empty.
    for (const auto& [k, v] : profile::SectionEntries(IniPath(), lang)) {
      keys.insert(k);
      EXPECT_FALSE(v.empty()) << k;
    }
    EXPECT_EQ(keys, englishKeys);
  }
  app.SetLanguage(1);
  // Language index 1 in the shipped file gives this text for STOP.
  EXPECT_EQ(app.GetIdText("STOP"), "停止");
  EXPECT_TRUE(messages_.shown.empty());
}

// The spreadsheet side SetApp touches: its version and the add-in's command bar.
struct FakeControl : CommandBarControl {
  // Plain fields let the test read what SetApp wrote; everything starts visible and enabled, so a
  // false enabled means SetApp disabled the control.
  std::string onAction, toolTip;
  bool visible = true, enabled = true;
  std::string OnAction() const override { return onAction; }
  void SetOnAction(const std::string& m) override { onAction = m; }
  std::string ToolTipText() const override { return toolTip; }
  void SetToolTipText(const std::string& t) override { toolTip = t; }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override { visible = on; }
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
};

struct FakeBar : CommandBar {
  FakeControl controls[9];
  // Numbered from 1; any index outside 1..9 throws OfficeError.
  CommandBarControl& Controls(int index) override {
    if (index < 1 || index > 9) throw OfficeError("no control " + std::to_string(index));
    return controls[index - 1];
  }
};

// CommandBars throws for any bar not added to the map, which SetAppWithoutTheCommandBar relies on.
struct FakeExcel : zc::logserver::Application {
  std::string version = "12.0";
  std::map<std::string, FakeBar> bars;
  std::string status;
  std::string Version() const override { return version; }
  std::string StatusBar() const override { return status; }
  void SetStatusBar(const std::string& text) override { status = text; }
  CommandBar& CommandBars(const std::string& name) override {
    auto it = bars.find(name);
    if (it == bars.end()) throw OfficeError("no command bar " + name);
    return it->second;
  }
  void DoEvents() override {}
};

TEST_F(SettingsTest, SetAppPreparesTheCommandBar) {
  auto excel = std::make_shared<FakeExcel>();
  // operator[] creates the bar under the add-in's name before SetApp looks for it.
  FakeBar& bar = excel->bars["Zarnith ZC4100 Tallyway"];
  Application app(Ports());
  app.SetApp(excel);
  const char* actions[] = {"CTRAbout", "CTRConnect",    "CTRFiles",      "CTRFuncs",    "CTRMeas",
                           "CTRChart", "CTRTimerStart", "CTRTimerPause", "CTRTimerStop"};
  const char* tips[] = {"About Zarnith ZC4100 Tallyway",
                        "Connect to Device",
                        "File Access",
                        "Set up Instrument",
                        "Get Single Reading",
                        "Logging Charts",
                        "START",
                        "PAUSE",
                        "STOP"};
  // Array element i is control i+1. The first six are enabled; the START, PAUSE and STOP controls
  // end up disabled.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(bar.controls[i].onAction, actions[i]);
    EXPECT_EQ(bar.controls[i].toolTip, tips[i]);
    EXPECT_EQ(bar.controls[i].enabled, i < 6) << i;
  }
  EXPECT_EQ(SharedLoggingState().m_ExcelApp, excel);
  // SetApp sets the shared row to 2.
  EXPECT_EQ(SharedLoggingState().m_Row, 2);
  EXPECT_EQ(app.GetExlVersion(), 12);
}

TEST_F(SettingsTest, SetAppReadsTheVersion) {
  struct Case {
    const char* version;
    Integer stored;
  };
  // The stored number comes from the leading digits: "16.0.4266" gives 16 and " 11" gives 11. Text
  // with no leading number, including "", gives 0.
  for (const Case c : {Case{"9.0", 9}, Case{"12.0", 12}, Case{"16.0.4266", 16}, Case{" 11", 11},
                       Case{"", 0}, Case{"LibreOffice", 0}}) {
    auto excel = std::make_shared<FakeExcel>();
    excel->version = c.version;
    // Creating the bar keeps SetApp from throwing, so only the version is tested.
    excel->bars["Zarnith ZC4100 Tallyway"];
    Application app(Ports());
    app.SetApp(excel);
    EXPECT_EQ(app.GetExlVersion(), c.stored) << c.version;
  }
}

// Without the add-in's command bar the error reaches the caller; the application object is kept,
// the version and the row are not touched.
TEST_F(SettingsTest, SetAppWithoutTheCommandBar) {
  auto excel = std::make_shared<FakeExcel>();
  Application app(Ports());
  // A value SetApp would change, to show that the failure leaves it.
  SharedLoggingState().m_Row = 40;
  EXPECT_THROW(app.SetApp(excel), OfficeError);
  // The application is already stored when the missing bar throws.
  EXPECT_EQ(SharedLoggingState().m_ExcelApp, excel);
  EXPECT_EQ(SharedLoggingState().m_Row, 40);
  EXPECT_EQ(app.GetExlVersion(), 0);
  // A null application also ends in OfficeError.
  EXPECT_THROW(app.SetApp(nullptr), OfficeError);
}

}  // namespace
}  // namespace zc::logserver
