// The settings file (options, languages, texts), the help file, and the spreadsheet hand-over
// with the add-in's command bar.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "application.h"
#include "profile.h"
#include "toolbar_controls.h"

namespace zc::logserver::cellfeed {

namespace {

inline constexpr const char* kInfoSection = "Information";
inline constexpr const char* kDefaultDataFolder = "/var/lib/zc4100";
inline constexpr const char* kDataFolderEnv = "ZC4100_DATA_DIR";

void ShowCritical(const std::string& text) {
  LoggingState& s = SharedLoggingState();
  if (s.ports.messageBox) {
    s.ports.messageBox->MsgBox(text, s.m_BarName, MsgBoxButtons::OK, MsgBoxIcon::Critical);
  }
}

}  // namespace

std::string CommonDataFolder() {
  const char* env = std::getenv(kDataFolderEnv);
  return env && *env ? std::string(env) : std::string(kDefaultDataFolder);
}

double LeadingNumber(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || ptr == text.data() + i) return 0;
  return negative ? -value : value;
}

std::string Application::GetINI() {
  const std::filesystem::path folder = CommonDataFolder();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) ShowCritical("The folder does not exist");
  // The relative part starts with '/', so it is appended as text, not as a path of its own.
  const std::filesystem::path file = folder.string() + m_IniRelPath;
  if (std::filesystem::is_regular_file(file, ec)) return file.string();
  ShowCritical("Loss of important files, please re-install the application.");
  return {};
}

Variant Application::SaveSetting(const std::string& val1, const std::string& val2) {
  const std::string path = GetINI();
  if (!path.empty()) profile::WriteString(path, kInfoSection, val1, val2);
  return {};
}

std::string Application::LoadSetting(const std::string& val1, const std::string& val2) {
  const std::string path = GetINI();
  if (path.empty()) return {};
  return profile::GetString(path, kInfoSection, val1, val2, profile::kDefaultBufferSize);
}

Long Application::GetLanguageCount() {
  const std::string path = GetINI();
  if (path.empty()) return 0;
  const std::string value = profile::GetString(path, kInfoSection, "Language", kDefaultLanguage,
                                               profile::kDefaultBufferSize);
  LoggingState& s = SharedLoggingState();
  s.m_LangList.clear();
  s.m_LangListLoaded = true;
  // Split keeps every piece, blanks included; an empty value gives no entry at all.
  if (!value.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = value.find(',', start);
      s.m_LangList.push_back(value.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return static_cast<Long>(s.m_LangList.size()) - 1;
}

const std::string& Application::ListEntry(Long index, const char* what) const {
  const LoggingState& s = SharedLoggingState();
  if (!s.m_LangListLoaded) {
    throw AutomationError(ErrorKind::kTypeMismatch,
                          std::string(what) + " before the language list was loaded");
  }
  if (index < 0 || static_cast<std::size_t>(index) >= s.m_LangList.size()) {
    throw AutomationError(ErrorKind::kSubscript, "language " + std::to_string(index));
  }
  return s.m_LangList[static_cast<std::size_t>(index)];
}

std::string Application::GetLanguage(Long m_Index) {
  return ListEntry(m_Index, "GetLanguage");
}

Variant Application::SetLanguage(Long m_Index) {
  SharedLoggingState().m_Language = ListEntry(m_Index, "SetLanguage");
  return {};
}

std::string Application::GetIdText(const std::string& id) {
  const std::string path = GetINI();
  if (path.empty()) return {};
  return profile::GetString(path, SharedLoggingState().m_Language, id, id,
                            profile::kDefaultBufferSize);
}

Variant Application::ShowHelp(const std::string& sPath) {
  LoggingState& s = SharedLoggingState();
  if (s.ports.desktop) s.ports.desktop->Open(sPath);
  return {};
}

Integer Application::GetExlVersion() {
  return SharedLoggingState().m_ExlVersion;
}

void Application::SetApp(std::shared_ptr<zc::logserver::Application> ExcelApp) {
  LoggingState& s = SharedLoggingState();
  s.m_ExcelApp = std::move(ExcelApp);
  SetupToolbar();
  s.m_ExlVersion = ToInteger(std::trunc(LeadingNumber(s.m_ExcelApp->Version())));
  s.m_LastRow = static_cast<Long>(s.m_ExcelApp->LastRow());
  s.m_Row = 2;
}

void Application::SetupToolbar() {
  LoggingState& s = SharedLoggingState();
  if (!s.m_ExcelApp) throw OfficeError("no spreadsheet application was handed over");
  CommandBar& bar = s.m_ExcelApp->CommandBars(s.m_BarName);
  for (int i = 0; i < 9; ++i) bar.Controls(i + 1).SetOnAction(kToolbar[i].onAction);
  for (int i = 0; i < 9; ++i) {
    bar.Controls(i + 1).SetToolTipText(ToolbarToolTip(i, s.m_BarName));
  }
  for (int i = 7; i <= 9; ++i) bar.Controls(i).SetEnabled(false);
}

}  // namespace zc::logserver::cellfeed
