// Timed logging into the worksheet: StartTimer and its pause, resume and stop, the three kinds of
// tick, one reading per tick, and the end of a run.
#include "logging.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "application.h"
#include "visa.h"

namespace zc::logserver {

namespace {

inline constexpr const char* kErrorTitle = "Error status description.";
inline constexpr const char* kTriggerTitle = "Waiting for an External Trigger";
inline constexpr const char* kCrLf = "\r\n";
inline constexpr ViUInt32 kLoggingTimeoutMs = 30000;
inline constexpr ViUInt32 kTriggerWaitTimeoutMs = 3000;
inline constexpr ViUInt32 kAfterTriggerTimeoutMs = 10000;
inline constexpr std::uint32_t kWaitingPeriodMs = 1000;
inline constexpr Long kOldLastRow = 65536;

// What a state does to one control.
enum class Ctl { kKeep, kHide, kShow, kEnable, kDisable };

struct BarRow {
  BarState state;
  Ctl controls[9];
};

constexpr Ctl K = Ctl::kKeep, H = Ctl::kHide, S = Ctl::kShow, E = Ctl::kEnable, D = Ctl::kDisable;
constexpr BarRow kBarStates[] = {
    {BarState::kStart, {K, H, H, H, H, H, D, E, E}},
    {BarState::kPause, {K, K, K, K, K, K, E, D, E}},
    {BarState::kResume, {K, K, K, K, K, K, D, E, E}},
    {BarState::kStop, {S, S, S, S, S, S, D, D, D}},
};

Application& App(LoggingState& s) {
  if (!s.m_ExcelApp) throw OfficeError("No spreadsheet application was handed over.");
  return *s.m_ExcelApp;
}

Worksheet& Sheet(LoggingState& s) {
  if (!s.m_ExcelSheet) throw OfficeError("No worksheet was handed over for the readings.");
  return *s.m_ExcelSheet;
}

ViSession AsSession(Long value) {
  return static_cast<ViSession>(value);
}

Date LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

Date Now(const LoggingState& s) {
  return s.ports.clock ? s.ports.clock->Now() : LocalNow();
}

void KillTimer(LoggingState& s) {
  if (s.ports.timers) s.ports.timers->KillTimer(s.m_TimerID);
}

void ShowMessage(const std::string& text, const std::string& title) {
  LoggingState& s = SharedLoggingState();
  if (s.ports.messageBox) {
    s.ports.messageBox->MsgBox(text, title, MsgBoxButtons::OK, MsgBoxIcon::Critical);
  }
}

// Starts the tick; a host that cannot make a timer is said so, as the run would otherwise look
// started and never take a reading.
void StartTicks(LoggingState& s, std::uint32_t periodMs, TimerCallback callback) {
  s.m_TimerID = s.ports.timers ? s.ports.timers->SetTimer(periodMs, std::move(callback)) : 0;
  if (s.m_TimerID == 0) {
    ShowMessage("The logging timer could not be started; press STOP and try again.", s.m_BarName);
  }
}

// "*OPC?" written and read straight on a session, statuses not examined: while the counter waits
// for its arming edge the read simply times out and the buffer keeps what it held. Returns the
// byte count of the last transfer.
Long AskOperationComplete(LoggingState& s, ViSession vi) {
  static const std::string kOpc = "*OPC?";
  ViUInt32 count = 0;
  viWrite(vi, reinterpret_cast<ViConstBuf>(kOpc.data()), static_cast<ViUInt32>(kOpc.size()),
          &count);
  std::vector<ViByte> buffer(kReplyBufferSize);
  ViUInt32 got = 0;
  viRead(vi, buffer.data(), static_cast<ViUInt32>(buffer.size()), &got);
  got = std::min<ViUInt32>(got, static_cast<ViUInt32>(buffer.size()));
  s.m_Reply.replace(0, got, reinterpret_cast<const char*>(buffer.data()), got);
  return static_cast<Long>(got);
}

bool ReplyHasOne(const LoggingState& s) {
  return s.m_Reply.find('1') != std::string::npos;
}

// StopLogging's own spreadsheet failure, thrown once the run is fully stopped.
class StopFailure : public OfficeError {
 public:
  using OfficeError::OfficeError;
};

// A failure inside a tick must not leave the callback (the host's timer thread would end): the
// run stops and the user reads why.
void RunTick(const std::function<void()>& body) {
  try {
    body();
  } catch (const StopFailure& e) {
    ShowMessage(std::string("Logging stopped: ") + e.what(), SharedLoggingState().m_BarName);
  } catch (const std::exception& e) {
    LoggingState& s = SharedLoggingState();
    std::string text = std::string("Logging stopped: ") + e.what();
    if (auto more = StopLoggingSteps()) text += std::string(kCrLf) + *more;
    ShowMessage(text, s.m_BarName);
  }
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string ArmPrefixFor(const std::string& function) {
  static const char* const kFrequencyGroup[] = {
      "PER",   "FREQ",     "FREQ 2",       "PER 2",        "FREQ 3",
      "PER 3", "FREQ:RAT", "FREQ:RAT 2,1", "FREQ:RAT 1,3", "FREQ:RAT 3,1"};
  for (const char* f : kFrequencyGroup) {
    if (function == f) return "freq";
  }
  return function == "PHAS" ? "phas" : "tint";
}

std::string TriggerStopText() {
  const std::string br = kCrLf;
  return "The instrument is locked waiting for an external trigger. "
         "To stop now you must do the following:" +
         br + br + "On the instrument front panel, do step 1 - 4: " + br + br + "1.Press 'LOCAL'" +
         br + "2.Press 'Gate & ExtArm' and change to 'Gate:Time'" + br +
         "3.Double Press 'Stop / Single'" + br + "4.Press 'Yes' on this form. " + br + br +
         "If you wish to continue waiting for the trigger Press 'No' .";
}

}  // namespace

void ApplyBarState(BarState state) {
  LoggingState& s = SharedLoggingState();
  const BarRow* row = nullptr;
  for (const BarRow& r : kBarStates) {
    if (r.state == state) row = &r;
  }
  CommandBar& bar = App(s).CommandBars(s.m_BarName);
  for (int i = 0; i < 9; ++i) {
    switch (row->controls[i]) {
      case Ctl::kKeep:
        break;
      case Ctl::kHide:
        bar.Controls(i + 1).SetVisible(false);
        break;
      case Ctl::kShow:
        bar.Controls(i + 1).SetVisible(true);
        break;
      case Ctl::kEnable:
        bar.Controls(i + 1).SetEnabled(true);
        break;
      case Ctl::kDisable:
        bar.Controls(i + 1).SetEnabled(false);
        break;
    }
  }
}

double ReadingValue(std::string reply) {
  const std::size_t comma = reply.find(',');
  if (comma != std::string::npos) reply[comma] = '.';
  std::size_t i = reply.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  std::string number;
  if (reply[i] == '+' || reply[i] == '-') number += reply[i++];
  auto digits = [&] {
    bool any = false;
    while (i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i]))) {
      number += reply[i++];
      any = true;
    }
    return any;
  };
  bool mantissa = digits();
  if (i < reply.size() && reply[i] == '.') {
    number += reply[i++];
    mantissa = digits() || mantissa;
  }
  if (!mantissa) return 0;
  if (i + 1 < reply.size() && std::string("EeDd").find(reply[i]) != std::string::npos) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (reply[j] == '+' || reply[j] == '-') exponent += reply[j++];
    if (j < reply.size() && std::isdigit(static_cast<unsigned char>(reply[j]))) {
      i = j;
      number += exponent;
      digits();
    }
  }
  const char* first = number.data() + (number[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, number.data() + number.size(), value);
  // Out of range: too small a number is 0, too large a one has no Double.
  const bool tooLarge = number.find("e-") == std::string::npos;
  if (ec == std::errc::result_out_of_range && tooLarge) {
    throw AutomationError(ErrorKind::kOverflow, "the reading \"" + reply + "\" is too large");
  }
  return ec == std::errc() ? value : 0;
}

void TakeReading() {
  LoggingState& s = SharedLoggingState();
  const std::string reply = QueryInstrument("fetch?");
  if (s.m_IOError) {
    StopLogging();
    return;
  }
  if (reply.empty()) return;
  App(s).SetStatusBar("Reading...");
  const double value = ReadingValue(reply);
  Worksheet& sheet = Sheet(s);
  auto stamp = sheet.Cells(s.m_Row, 1);
  stamp->SetNumberFormat("hh:mm:ss.0");
  stamp->SetValue(Now(s));
  sheet.Cells(s.m_Row, 2)->SetValue(value);
  UpdateCountCells();
  ++s.m_Row;
  CheckStopCondition();
}

void UpdateCountCells() {
  LoggingState& s = SharedLoggingState();
  const Variant n = static_cast<Long>(s.m_Row - 1);
  const bool first = s.m_Row == 2;
  switch (s.m_AddChart) {
    case 0:
      Sheet(s).GetRange("F4")->SetValue(n);
      break;
    case 1:
      Sheet(s).GetRange("F4")->SetValue(n);
      Sheet(s).GetRange("F6")->SetValue(n);
      if (first) CreateStripChart();
      break;
    case 2:
      Sheet(s).GetRange("G4")->SetValue(n);
      if (first) CreateHistogramChart();
      break;
    case 3:
      Sheet(s).GetRange("G4")->SetValue(n);
      if (first) {
        CreateStripChart();
        CreateHistogramChart();
      }
      break;
    default:
      break;
  }
}

void CheckStopCondition() {
  LoggingState& s = SharedLoggingState();
  const Long limit = LastSheetRow(s);
  if (s.m_Row > limit) s.m_Row = limit;
  Long wanted = 0;
  if (s.m_Terminating == 1) {
    wanted = s.m_ReadPoints;
  } else if (s.m_Terminating == 2) {
    wanted = s.m_StopCount;
  } else {
    return;
  }
  // Both counted modes stop before the old last row even where the sheet has more rows.
  if (s.m_Row - 1 > wanted || s.m_Row == kOldLastRow || s.m_Row == limit) StopLogging();
}

std::optional<std::string> StopLoggingSteps() {
  LoggingState& s = SharedLoggingState();
  std::optional<std::string> failure;
  auto office = [&](auto step) {
    try {
      step();
    } catch (const std::exception& e) {
      if (!failure) failure = e.what();
    }
  };
  s.m_Running = kFalse;
  KillTimer(s);
  office([] { ApplyBarState(BarState::kStop); });
  if (s.m_AddChart == 1 || s.m_AddChart == 3) office([&] { SetupScrollBars(s.m_Row); });
  const ViSession vi = AsSession(s.m_Session);
  viSetAttribute(vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(s.m_SavedTimeout));
  viClear(vi);
  QueryInstrument("*esr?");
  office([&] { App(s).SetStatusBar("Ready"); });
  s.m_Row = 2;
  s.m_Triggered = kFalse;
  s.m_InSheet = kFalse;
  s.m_IOError = kFalse;
  s.m_ExcelSheet.reset();
  s.m_Chart.reset();
  return failure;
}

void StopLogging() {
  if (auto failure = StopLoggingSteps()) throw StopFailure(*failure);
}

void RearmTimer(const TimerCallback& callback) {
  LoggingState& s = SharedLoggingState();
  KillTimer(s);
  s.m_Running = kTrue;
  StartTicks(s, static_cast<std::uint32_t>(s.m_Elapse), callback);
}

void OnTickImmediate(TimerId) {
  RunTick([] {
    if (SharedLoggingState().m_Running) TakeReading();
  });
}

void OnTickAtTime(TimerId) {
  RunTick([] {
    LoggingState& s = SharedLoggingState();
    if (!s.m_Running) return;
    if (s.m_Waiting) {
      if (Now(s).days < s.m_AtTime.days) {
        App(s).SetStatusBar("Waiting time...");
        return;
      }
      RearmTimer(OnTickAtTime);
      s.m_Waiting = kFalse;
    }
    TakeReading();
  });
}

void OnTickExtTrigger(TimerId) {
  RunTick([] {
    LoggingState& s = SharedLoggingState();
    if (!s.m_Running) return;
    if (s.m_Waiting) {
      App(s).SetStatusBar("Waiting for External Trigger...");
      if (!s.m_Triggered) {
        s.m_RetCount = AskOperationComplete(s, AsSession(s.m_Session));
        if (!ReplyHasOne(s)) return;
        s.m_Triggered = kTrue;
        for (int i = 0; i < 3; ++i) QueryInstrument("syst:err?");
        QueryInstrument("*esr?");
        QueryInstrument(s.m_ArmPrefix + ":arm:sour imm");
        QueryInstrument("init:cont on");
        viSetAttribute(AsSession(s.m_Session), VI_ATTR_TMO_VALUE, kAfterTriggerTimeoutMs);
        s.m_Waiting = kFalse;
        RearmTimer(OnTickExtTrigger);
      }
    }
    TakeReading();
  });
}

}  // namespace zc::logserver

namespace zc::logserver::cellfeed {

Variant Application::StartTimer(Long m_Interval, Integer /*m_devid: not used*/) {
  LoggingState& s = SharedLoggingState();
  s.m_Running = kTrue;
  ApplyBarState(BarState::kStart);
  s.m_Session = m_wkSesn;
  const std::string function = Upper(QueryInstrument("func?"));
  // From here on a failure ends the start without an error to the caller; the user is told
  // what failed, and STOP puts the command bar back.
  try {
    s.m_ArmPrefix = ArmPrefixFor(function);
    s.m_LogInterval = m_Interval;
    s.m_Elapse = m_Interval;
    s.m_Waiting = kTrue;
    KillTimer(s);
    if (s.m_NumPoints != 0) SaveSetting("NumPoints", std::to_string(s.m_NumPoints));
    SaveSetting("ReadPoints", std::to_string(s.m_ReadPoints));
    SaveSetting("Begin", std::to_string(s.m_Begin));
    SaveSetting("Terminating", std::to_string(s.m_Terminating));
    SaveSetting("Add_Chart", std::to_string(s.m_AddChart));
    SaveSetting("In_Sheet", s.m_InSheet ? "True" : "False");
    SaveSetting("Interval", std::to_string(s.m_LogInterval));
    SaveSetting("StopTime_HH", std::to_string(s.m_StopHH));
    SaveSetting("StopTime_NN", std::to_string(s.m_StopNN));
    SaveSetting("StopTime_SS", std::to_string(s.m_StopSS));
    const ViSession vi = AsSession(s.m_Session);
    ViUInt32 saved = 0;
    viGetAttribute(vi, VI_ATTR_TMO_VALUE, &saved);
    s.m_SavedTimeout = static_cast<Long>(saved);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, kLoggingTimeoutMs);
    switch (s.m_Begin) {
      case 1:
        QueryInstrument("init:cont on");
        StartTicks(s, static_cast<std::uint32_t>(s.m_Elapse), OnTickImmediate);
        break;
      case 2:
        Sheet(s)
            .GetRange(s.m_AddChart == 0 || s.m_AddChart == 1 ? "F1" : "G1")
            ->SetValue(s.m_AtTime);
        QueryInstrument("init:cont on");
        StartTicks(s, kWaitingPeriodMs, OnTickAtTime);
        break;
      case 3:
        QueryInstrument(s.m_ArmPrefix + ":arm:sour ext");
        QueryInstrument(s.m_ArmPrefix + ":arm:sour?");
        QueryInstrument("init:cont on");
        QueryInstrument("init:cont off");
        viSetAttribute(AsSession(m_wkSesn), VI_ATTR_TMO_VALUE, kTriggerWaitTimeoutMs);
        StartTicks(s, kWaitingPeriodMs, OnTickExtTrigger);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string("Logging could not start: ") + e.what(), s.m_BarName);
  }
  return {};
}

Variant Application::PauseTimer() {
  // The state first: a command bar that fails must not leave the ticks running.
  SharedLoggingState().m_Running = kFalse;
  ApplyBarState(BarState::kPause);
  return {};
}

Variant Application::Stop_Pause() {
  SharedLoggingState().m_Running = kTrue;
  ApplyBarState(BarState::kResume);
  return {};
}

Variant Application::StopTimer() {
  LoggingState& s = SharedLoggingState();
  s.m_Running = kFalse;
  if (s.m_Begin == 3 && s.m_Waiting) {
    // A counter waiting for its arming edge ignores the bus until released from its front panel.
    for (;;) {
      const MsgBoxResult answer =
          s.ports.messageBox
              ? s.ports.messageBox->MsgBox(TriggerStopText(), kTriggerTitle, MsgBoxButtons::YesNo,
                                           MsgBoxIcon::Information, MsgBoxDefault::Button2)
              : MsgBoxResult::No;
      if (answer != MsgBoxResult::Yes) {
        s.m_Running = kTrue;
        return {};
      }
      retcount = AskOperationComplete(s, AsSession(s.m_Session));
      if (ReplyHasOne(s)) break;
    }
    QueryInstrument("syst:err?");
    QueryInstrument("syst:err?");
    QueryInstrument("*esr?");
    QueryInstrument(s.m_ArmPrefix + ":arm:sour imm");
    viSetAttribute(AsSession(m_wkSesn), VI_ATTR_TMO_VALUE, kAfterTriggerTimeoutMs);
  }
  StopLogging();
  return {};
}

}  // namespace zc::logserver::cellfeed
