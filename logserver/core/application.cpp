// Creation and destruction, and the logging options the add-in sets before a run.
#include "application.h"

#include <cmath>
#include <limits>

#include "charts.h"

namespace zc::logserver::cellfeed {

Application::Application(HostPorts ports) {
  LoggingState& s = SharedLoggingState();
  s.m_Language = kDefaultLanguage;
  s.m_BarName = kBarName;
  s.m_Running = kFalse;
  s.ports = ports;
  m_Maker = kMaker;
  m_Model = kModel;
  m_UsbExpr1 = kUsbExpr1;
  m_UsbExpr2 = kUsbExpr2;
  m_IniRelPath = kIniRelPath;
}

Application::~Application() {
  LoggingState& s = SharedLoggingState();
  if (s.ports.timers) s.ports.timers->KillTimer(s.m_TimerID);
  try {
    RMClose();
  } catch (const AutomationError&) {
    // A resource manager property the caller set to a value no session can have: nothing of
    // ours to close there, and a destructor must not throw.
  }
}

Variant Application::SetWorkbooksName(const std::string& sName) {
  SharedLoggingState().m_WorkbookName = sName;
  return {};
}

Variant Application::SetSheet(std::shared_ptr<Worksheet> ExcelSheet) {
  SharedLoggingState().m_ExcelSheet = std::move(ExcelSheet);
  return {};
}

Variant Application::SetNumberOfReading(Long m_count) {
  SharedLoggingState().m_ReadPoints = m_count;
  return {};
}

Variant Application::SetBegin(Long iVal) {
  SharedLoggingState().m_Begin = iVal;
  return {};
}

Variant Application::SetTerimnatingUpon(Long iVal) {
  SharedLoggingState().m_Terminating = iVal;
  return {};
}

Variant Application::SetAtTime(const std::string& var) {
  SharedLoggingState().m_AtTime = TextToDate(var);
  return {};
}

namespace {

// 16-bit arithmetic as the interface's Integer type does it: a result out of range overflows.
Integer Checked16(long value) {
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) {
    throw AutomationError(ErrorKind::kOverflow, std::to_string(value) + " does not fit 16 bits");
  }
  return static_cast<Integer>(value);
}

}  // namespace

Variant Application::SetStopTime(const std::string& var_h, const std::string& var_n,
                                 const std::string& var_s, Long m_Interval) {
  LoggingState& s = SharedLoggingState();
  s.m_StopHH = TextToInteger(var_h);
  s.m_StopNN = TextToInteger(var_n);
  s.m_StopSS = TextToInteger(var_s);
  if (s.m_Terminating != 2) return {};
  Integer total = Checked16(long{s.m_StopHH} * 3600);
  total = Checked16(long{total} + Checked16(long{s.m_StopNN} * 60));
  total = Checked16(long{total} + s.m_StopSS);
  const float period = static_cast<float>(m_Interval * 0.001);
  if (period == 0.0f) {
    throw AutomationError(ErrorKind::kDivisionByZero, "the logging interval is 0");
  }
  // m_StopCount keeps its old value when the count does not fit.
  s.m_StopCount = ToInteger(static_cast<double>(total) / static_cast<double>(period));
  return {};
}

Variant Application::AddChart(Integer val1, Boolean val2) {
  LoggingState& s = SharedLoggingState();
  s.m_AddChart = val1;
  s.m_InSheet = val2;
  DefineChartCells(s);
  return {};
}

}  // namespace zc::logserver::cellfeed
