// The logging server's creatable class "Cellfeed.Application": the public fields the add-in reads
// and writes as properties, and the members of its automation interface in interface order.
//
// It lives in namespace cellfeed because the office port already names the spreadsheet's own
// application object zc::logserver::Application.
//
// Errors reach the caller as exceptions: AutomationError for the run-time errors (subscript,
// overflow, division by zero, type mismatch) and OfficeError for a spreadsheet call that failed.
// Bindings turn both into their automation errors; neither ever ends the host.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "automation.h"
#include "logging_state.h"
#include "office_port.h"

namespace zc::logserver::cellfeed {

inline constexpr int kDevListRows = 256;
inline constexpr int kDevListColumns = 4;
using DeviceTable = std::array<std::array<std::string, kDevListColumns>, kDevListRows>;

// Device table columns.
inline constexpr int kColIdn = 0;      // the *idn? reply as read, line end included
inline constexpr int kColRsrc = 1;     // the VISA resource name
inline constexpr int kColSession = 2;  // the session number, decimal
inline constexpr int kColRM = 3;       // the resource manager that found it, decimal

// The product line's words and the other vendor's counter the search accepts.
inline constexpr const char* kMaker = "Zarnith";
inline constexpr const char* kModel = "ZC4100";
inline constexpr const char* kOtherCounterModel = "53132A";
inline constexpr const char* kUsbExpr1 = "USB[0-9]::0x1A5B::0x1004::?*INSTR";
inline constexpr const char* kUsbExpr2 = "USB[0-9]*::6747::4100::?*INSTR";
inline constexpr const char* kIniRelPath = "/Zarnith/Counter/ZC4100/ZT4100_TOOL.ini";

// The machine-wide data folder: $ZC4100_DATA_DIR when set and not empty, else /var/lib/zc4100.
std::string CommonDataFolder();

// True when an identification reply names a counter the search records: the maker and the model
// word both (any letter case), or the other vendor's model alone.
bool IsRecognizedCounter(const std::string& idnReply, const std::string& maker,
                         const std::string& model);

// The leading number of a text as Val reads it (blanks skipped, a point as decimal separator,
// 0 when there is none).
double LeadingNumber(const std::string& text);

class Application {
 public:
  // Creation resets the shared m_Running, m_Language and m_BarName, also for objects already
  // there, and makes these ports the ones the timer callbacks use.
  explicit Application(HostPorts ports);
  // Kills the timer, then closes the resource managers (and every session opened through them).
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Properties: plain fields, a get and a put each with no side effect.
  Long m_wkSesn = 0;
  Integer m_DevCount = 0;
  Long fList = 0;
  Long dfltRM = 0;
  Long stat = 0;
  std::string m_IDNbuff;
  std::string m_IDNAddr;
  Long m_IDNSesn = 0;
  Long sesn = 0;
  Long retcount = 0;
  double USBRM = 0;
  double GPIBRM = 0;
  double TCPIPRM = 0;

  // Write-only property: the spreadsheet application.
  void SetApp(std::shared_ptr<zc::logserver::Application> ExcelApp);

  // Arguments the interface passes by reference are taken by value or const reference: the
  // server never changes them.
  Variant StartTimer(Long m_Interval, Integer m_devid);
  Variant PauseTimer();
  Variant Stop_Pause();
  Variant StopTimer();
  Variant ShowHelp(const std::string& sPath);
  Variant SetWorkbooksName(const std::string& sName);
  Variant SetSheet(std::shared_ptr<Worksheet> ExcelSheet);
  Long GetLanguageCount();
  std::string GetLanguage(Long m_Index);
  Variant SetLanguage(Long m_Index);
  std::string GetIdText(const std::string& id);
  Variant SetNumberOfReading(Long m_count);
  Integer GetExlVersion();
  Variant AddChart(Integer val1, Boolean val2);
  Variant SetAtTime(const std::string& var);
  Variant SetBegin(Long iVal);
  Variant SetTerimnatingUpon(Long iVal);
  Variant SetStopTime(const std::string& var_h, const std::string& var_n, const std::string& var_s,
                      Long m_Interval);
  Variant SaveSetting(const std::string& val1, const std::string& val2);
  std::string LoadSetting(const std::string& val1, const std::string& val2);
  std::string GetINI();
  Variant FindDevice();
  Variant FindRsrc(const std::string& add0, const std::string& add1);
  Variant GetDevSesn(Long nList, Long dfltRM, std::string rsrcName);
  void GetIDN(Integer i);
  void RMClose();

  // Not part of the interface.
  void SetupToolbar();
  const DeviceTable& DevList() const { return m_DevList; }

 private:
  // Writes "*esr?" or "*idn?" on sesn and reads the reply (statuses not examined).
  std::string QueryDevice(const std::string& command);
  const std::string& ListEntry(Long index, const char* what) const;

  DeviceTable m_DevList{};
  std::string m_Maker;
  std::string m_Model;
  std::string m_UsbExpr1;
  std::string m_UsbExpr2;
  std::string m_IniRelPath;
};

}  // namespace zc::logserver::cellfeed
