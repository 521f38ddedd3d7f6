// Ports that tests step by hand: timers that fire only when told, and a clock that shows the
// time it is set to. Logging tests then need no sleeping and give the same result every run.
#pragma once

#include <map>
#include <vector>

#include "ports.h"

namespace zc::logserver {

class ManualTimers : public TimerPort {
 public:
  TimerId SetTimer(std::uint32_t elapseMs, TimerCallback callback) override;
  bool KillTimer(TimerId id) override;

  // Runs the timer's callback once, as a tick would; false when the timer is not running.
  bool Fire(TimerId id);
  // Fires the only running timer; false when none or more than one runs.
  bool FireOnly();
  bool IsRunning(TimerId id) const { return timers_.count(id) > 0; }
  // 0 when the timer is not running.
  std::uint32_t Period(TimerId id) const;
  std::vector<TimerId> Running() const;
  int setCalls = 0, killCalls = 0;

 private:
  struct Entry {
    std::uint32_t period;
    std::shared_ptr<TimerCallback> callback;
  };
  std::map<TimerId, Entry> timers_;
  TimerId lastId_ = 0;
};

// Starts at 2026-01-01 12:00:00 unless set otherwise.
class ManualClock : public ClockPort {
 public:
  Date Now() const override { return now_; }
  std::chrono::steady_clock::time_point SteadyNow() const override { return steady_; }
  void Set(Date d) { now_ = d; }
  void AdvanceSeconds(double seconds);

 private:
  Date now_{46023.5};
  std::chrono::steady_clock::time_point steady_{};
};

// The machine's local time.
class SystemClock : public ClockPort {
 public:
  Date Now() const override;
  std::chrono::steady_clock::time_point SteadyNow() const override {
    return std::chrono::steady_clock::now();
  }
};


}  // namespace zc::logserver
