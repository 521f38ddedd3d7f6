/*
 * Executes SCPI program messages against the simulated counter and keeps its measurement, arming
 * and status state. Execute splits a message into commands and resolves each header against the
 * command table, first relative to the previous command's path and then from the root. It runs the
 * command, joins query answers into the ExecResult and queues any error code. After every command
 * Reconcile brings the arming state in line with the settings. A wait set up by Initiate or
 * continuous mode is ended by FireDueTrigger or Trigger through CompleteMeasurement, and readings
 * are taken lazily when a query needs one.
 */
#include "device.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "device_commands.h"

namespace zc::sim {

using scpi::Param;

namespace {

// Holds 29 error codes plus one overflow marker: PushError stores codes while fewer than 29 are
// queued and then adds the overflow code as the 30th entry.
constexpr std::size_t kErrorQueueSize = 30;

// A seed given in the options makes the signal model's readings repeatable; otherwise two
// random_device draws are combined into one 64-bit seed.
std::uint64_t SeedFrom(const Options& o) {
  if (o.seed) return *o.seed;
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

}  // namespace

// The signal model is seeded only here; Reset and SelectFunction call ResetTotal on it and do not
// reseed it.
Device::Device(const Options& options) : options_(options), signal_(SeedFrom(options)) {}

// ---------------------------------------------------------------------------------------------

void Device::Execute(std::string_view message, Clock::time_point now, ExecResult* result) {
  // SCPI's header path: a header without a leading ':' continues from the previous command's
  // path. Headers that only make sense from the root still work (we fall back to it).
  std::vector<scpi::Mnemonic> base;
  // Commands run in order, so each one sees the settings and header path that earlier commands of
  // the same message left.
  for (std::string_view text : scpi::SplitCommands(message)) {
    if (scpi::Trim(text).empty()) continue;
    // Any non-empty command puts a local device into remote; a device already in remote or RWLock
    // keeps its state.
    if (remoteState_ == kLocal) remoteState_ = kRemote;
    scpi::Command cmd;
    // A parse error queues its code and skips only this command; the rest of the message still
    // runs.
    if (int err = scpi::ParseCommand(text, &cmd)) {
      PushError(err);
      continue;
    }
    std::string answer;
    std::vector<int> suffix;
    // The handler sees the suffix vector by reference, and FindCommand fills it before the handler
    // runs.
    Call call{*this, now, suffix, cmd.params, &answer, result};
    int err = 0;
    if (cmd.common) {
      err = RunCommonCommand(call, cmd.commonName, cmd.query);
    } else {
      const Entry* e = nullptr;
      std::vector<scpi::Mnemonic> full;
      // Example: after "FREQ:ARM:SOUR EXT", base is FREQ:ARM, so a following "SLOP NEG" is tried
      // first as FREQ:ARM:SLOP.
      if (!cmd.absolute && !base.empty()) {
        full = base;
        full.insert(full.end(), cmd.path.begin(), cmd.path.end());
        e = FindCommand(full, cmd.query, &suffix);
      }
      if (!e) {
        full = cmd.path;
        e = FindCommand(full, cmd.query, &suffix);
      }
      if (!e) {
        err = scpi::kUndefinedHeader;
      } else {
        // full is the path that matched; dropping its leaf leaves the base for the next relative
        // header.
        full.pop_back();
        base = std::move(full);
        err = RunCommand(*e, call, cmd.query);
      }
    }
    // A failed query adds nothing, so the reply holds only the answers of successful queries,
    // joined by ';'.
    if (err) {
      PushError(err);
    } else if (cmd.query) {
      if (result->hasReply) result->reply += ';';
      result->reply += answer;
      result->hasReply = true;
    }
    // Running this after every command lets a change of function, arm source or continuous mode
    // take effect before the next command.
    Reconcile(now);
  }
}

void Device::PushError(int code) {
  // Each SCPI error class sets its own ESR bit: -100s command, -200s execution, -300s device,
  // -400s query. The overflow code is excluded, and codes outside these ranges set no bit.
  if (code <= -100 && code > -200) {
    esr_ |= kEsrCommandError;
  } else if (code <= -200 && code > -300) {
    esr_ |= kEsrExecutionError;
  } else if (code <= -300 && code > -400 && code != scpi::kQueueOverflow) {
    esr_ |= kEsrDeviceError;
  } else if (code <= -400 && code > -500) {
    esr_ |= kEsrQueryError;
  }
  // A full queue keeps its oldest entries and says so in its last one.
  if (errors_.size() + 1 < kErrorQueueSize) {
    errors_.push_back(code);
  } else if (errors_.size() + 1 == kErrorQueueSize) {
    errors_.push_back(scpi::kQueueOverflow);
  }
}

int Device::StatusByte(bool messageAvailable) const {
  // Example: one queued error and an ESR bit that ESE enables give 0x04|0x20 = 0x24; if SRE also
  // enables 0x20, 0x40 is added as well.
  int stb = (errors_.empty() ? 0 : kStbErrorQueue) | (messageAvailable ? kStbMessageAvailable : 0) |
            ((esr_ & ese_) ? kStbEventSummary : 0);
  if (stb & sre_) stb |= kStbRequestService;
  return stb;
}

// ---- arming ----

bool Device::ExternallyArmed() const {
  // Only the group of the present function counts; a function whose group has no arm settings is
  // never externally armed.
  ArmGroup g = GroupOf(settings_.function);
  const ArmSettings* a = ArmFor(settings_, g);
  if (!a) return false;
  // Only frequency and totalize have a stop source; other groups ignore stopSource.
  bool hasStop = g == ArmGroup::Frequency || g == ArmGroup::Totalize;
  return a->startSource == kArmExternal || (hasStop && a->stopSource == kArmExternal);
}

void Device::Reconcile(Clock::time_point now) {
  // Once arming is internal, a pending wait ends without a measurement. Reconcile starts a wait
  // only in continuous mode, and single runs start theirs in Initiate.
  if (!ExternallyArmed()) {
    waiting_ = false;
  } else if (settings_.continuous && !waiting_) {
    waiting_ = true;
    armedAt_ = now;
  }
}

void Device::Initiate(Clock::time_point now) {
  // An INIT while already waiting keeps the earlier armedAt_, so the scheduled edge is not pushed
  // back. Without external arming, the measurement completes at once by marking a reading due.
  if (ExternallyArmed()) {
    if (!waiting_) {
      waiting_ = true;
      armedAt_ = now;
    }
  } else {
    readingDue_ = true;
  }
}

std::optional<Clock::time_point> Device::ScheduledTrigger() const {
  // A negative delay means edges never arrive on their own, and only Trigger ends the wait.
  if (!waiting_ || options_.triggerDelayMs < 0) return std::nullopt;
  return armedAt_ + std::chrono::milliseconds(options_.triggerDelayMs);
}

std::optional<Clock::time_point> Device::FireDueTrigger(Clock::time_point now) {
  std::optional<Clock::time_point> due = ScheduledTrigger();
  if (!due || now < *due) return std::nullopt;
  Clock::time_point when = *due;
  CompleteMeasurement(when);
  if (waiting_) {
    // Continuous mode re-armed: its next edge follows one delay later, and so on until now.
    auto period = std::chrono::milliseconds(options_.triggerDelayMs);
    if (period.count() > 0) {
      // Example: delay 100 ms, edge due at 1000 ms, now 1350 ms: three whole periods give armedAt_
      // 1300, so the next edge is at 1400 ms. Missed edges fold into this one completion.
      armedAt_ = when + ((now - when) / period) * period;
    } else {
      // With no delay, re-arming at now makes the next edge due at the next call instead of at
      // every earlier instant.
      armedAt_ = now;
    }
  }
  return when;
}

bool Device::Trigger(Clock::time_point now) {
  // An edge with nothing waiting is ignored and reports false.
  if (!waiting_) return false;
  CompleteMeasurement(now);
  return true;
}

void Device::CompleteMeasurement(Clock::time_point when) {
  armedAt_ = when;
  readingDue_ = true;
  waiting_ = settings_.continuous;  // continuous mode arms again at once
  // A pending *OPC sets its ESR bit only when the measurement it waited for completes.
  if (opcCommandPending_) {
    opcCommandPending_ = false;
    esr_ |= kEsrOperationComplete;
  }
}

void Device::Reset() {
  // The error queue, ESR, enable masks and remote state survive a reset; *CLS clears the queue and
  // ESR.
  settings_ = Settings{};
  hasReading_ = false;
  readingDue_ = false;
  history_.clear();
  signal_.ResetTotal();
  waiting_ = false;
  opcCommandPending_ = false;
}

void Device::SelectFunction(Function f, int a, int b) {
  settings_.function = f;
  settings_.channelA = a;
  settings_.channelB = b;
  // Readings of the old function mean nothing for the new one.
  hasReading_ = false;
  readingDue_ = false;
  history_.clear();
  signal_.ResetTotal();
}

// ---- readings ----

void Device::TakeBlock() {
  const Settings& s = settings_;
  // With the trigger count tied to the statistics, one run is a whole block of readings.
  int n = (s.triggerCountAuto && s.statState) ? s.statCount : 1;
  if (n > 1) history_.clear();
  for (int i = 0; i < n; ++i) {
    last_ = signal_.Measure(s);
    bool outside = last_ > s.limitUpper || last_ < s.limitLower;
    // With the limit filter and limits on, an out-of-limit reading still becomes last_ but stays
    // out of the statistics.
    if (!(s.limitFilter && s.limitState && outside)) {
      history_.push_back(last_);
      while (history_.size() > static_cast<std::size_t>(s.statCount)) history_.pop_front();
    }
  }
  hasReading_ = true;
  readingDue_ = false;
}

double Device::CurrentReading() {
  // Outside continuous mode the same reading is returned again until a new measurement completes.
  if (settings_.continuous || readingDue_ || !hasReading_) TakeBlock();
  return last_;
}

double Device::NewReading() {
  TakeBlock();
  return last_;
}

double Device::Statistic() {
  if (settings_.continuous || readingDue_ || !hasReading_) TakeBlock();
  // The count may have shrunk since these readings were taken.
  while (history_.size() > static_cast<std::size_t>(settings_.statCount)) history_.pop_front();
  // The history is empty when every reading was filtered out, and the answer is then NaN.
  if (history_.empty()) return std::numeric_limits<double>::quiet_NaN();
  double min = history_.front(), max = history_.front(), sum = 0;
  for (double v : history_) {
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
  }
  double n = static_cast<double>(history_.size());
  double mean = sum / n;
  switch (settings_.statType) {
    case kStatMeasurement:
      return history_.back();
    case kStatMax:
      return max;
    case kStatMin:
      return min;
    case kStatDelta:
      return max - min;
    case kStatSdev: {
      // Sample standard deviation with an n-1 divisor needs two readings, so a single one gives 0.
      // Example: 1, 2, 3 have mean 2 and squares summing to 2, so sqrt(2/2) = 1.
      if (history_.size() < 2) return 0;
      double sq = 0;
      for (double v : history_) sq += (v - mean) * (v - mean);
      return std::sqrt(sq / (n - 1));
    }
    default:
      // MEAN and any unlisted type value answer with the mean.
      return mean;
  }
}

std::string Device::FormatReading(double value) const {
  const Faults& f = options_.faults;
  std::string s = f.nonNumeric ? "no signal" : scpi::FormatE(value);
  if (f.longReplies) {
    // Still a valid number, just one a 64-byte buffer cannot hold whole.
    constexpr std::size_t kLong = 80;
    // Padding goes before the exponent, so extra mantissa zeros leave the value unchanged; a
    // non-numeric reply is padded at its end with '-' up to 80 characters.
    std::size_t at = f.nonNumeric ? s.size() : s.find('E');
    s.insert(at, kLong - s.size(), f.nonNumeric ? '-' : '0');
  }
  // The decimal-comma fault changes every '.', including one in a padded reply.
  if (f.decimalComma) std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

}  // namespace zc::sim
