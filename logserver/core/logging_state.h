// The logging server's one module-wide state, shared by every Application object and by the
// timer callbacks, which receive no object. Everything runs on the spreadsheet's thread, so the
// record needs no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation.h"
#include "office_port.h"
#include "ports.h"

namespace zc::logserver {

// The host's services; the newest Application object's host is the one in use, as the timer
// callbacks reach the host only through this record.
struct HostPorts {
  MessageBoxPort* messageBox = nullptr;
  TimerPort* timers = nullptr;
  ClockPort* clock = nullptr;
  DesktopPort* desktop = nullptr;
};

inline constexpr std::size_t kReplyBufferSize = 200;
inline constexpr const char* kDefaultLanguage = "English(U.S)";
inline constexpr const char* kBarName = "Zarnith ZC4100 Tallyway";

struct LoggingState {
  std::shared_ptr<Application> m_ExcelApp;
  std::shared_ptr<Worksheet> m_ExcelSheet;
  Long m_TimerID = 0;
  Long m_Row = 0;
  Boolean m_Running = kFalse;
  std::string m_WorkbookName;
  // m_LangListLoaded tells a list never loaded (a type mismatch for GetLanguage) from a loaded
  // empty one (an empty "Language" value; a subscript error).
  std::vector<std::string> m_LangList;
  bool m_LangListLoaded = false;
  std::string m_Language = kDefaultLanguage;
  std::string m_ArmPrefix;
  Long m_ReadPoints = 0;
  Integer m_ExlVersion = 0;
  // The office's own last row, read with the version; 0 when the office leaves it to the version.
  Long m_LastRow = 0;
  Integer m_AddChart = 0;
  Boolean m_InSheet = kFalse;
  std::shared_ptr<Chart> m_Chart;
  Date m_AtTime{};
  Long m_Begin = 0;
  Integer m_StopHH = 0;
  Integer m_StopNN = 0;
  Integer m_StopSS = 0;
  Boolean m_Triggered = kFalse;
  Long m_Terminating = 0;
  Long m_LogInterval = 0;
  Long m_Elapse = 0;
  Boolean m_Waiting = kFalse;
  Integer m_StopCount = 0;
  Long m_NumPoints = 0;
  std::string m_BarName = kBarName;
  Long m_Session = 0;
  std::string m_Reply = std::string(kReplyBufferSize, ' ');
  Long m_RetCount = 0;
  Boolean m_IOError = kFalse;
  Long m_SavedTimeout = 0;

  HostPorts ports;

  void BlankReply() { m_Reply.assign(kReplyBufferSize, ' '); }
};

// The record itself, alive for the whole library.
LoggingState& SharedLoggingState();

// Puts the record back to its values before first use (for a host that unloads and reloads the
// server, and for tests). Any running timer must have been killed first.
void ResetLoggingState();

// The sheet's last row: the office's own figure, or the one that goes with m_ExlVersion.
Long LastSheetRow(const LoggingState& s);

// The command/reply exchange on the working session m_Session: the reply cleaned of control
// characters, double quotes and outer spaces for a query, empty text for a command or on a
// failure. A failure clears m_Running, shows the VISA status text in a message box, clears the
// session and sets m_IOError, which the next tick acts on by stopping the run.
std::string QueryInstrument(const std::string& command);

// The cleaning steps of a reply, each on its own.
std::string StripControlChars(const std::string& text);  // keeps characters from code 32 up
std::string StripQuotes(const std::string& text);        // removes every '"'
std::string TrimSpaces(const std::string& text);         // spaces at both ends

}  // namespace zc::logserver
