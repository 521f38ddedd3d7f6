/*
 * Implements the hand-stepped timer and clock ports and the real clock. ManualTimers keeps its
 * running timers in a map by id and runs a callback only through Fire. ManualClock moves its
 * calendar time and steady time together. SystemClock reads the local time.
 */
#include "manual_ports.h"

#include <ctime>

namespace zc::logserver {

TimerId ManualTimers::SetTimer(std::uint32_t elapseMs, TimerCallback callback) {
  ++setCalls;
  // The call is counted even when the callback is empty, which yields id 0 and no timer; ids count
  // up from 1 and are not reused.
  if (!callback) return 0;
  timers_[++lastId_] = Entry{elapseMs, std::make_shared<TimerCallback>(std::move(callback))};
  return lastId_;
}

bool ManualTimers::KillTimer(TimerId id) {
  ++killCalls;
  return timers_.erase(id) > 0;
}

bool ManualTimers::Fire(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  auto callback = it->second.callback;  // the callback may kill or set timers
  (*callback)(id);
  return true;
}

bool ManualTimers::FireOnly() {
  if (timers_.size() != 1) return false;
  return Fire(timers_.begin()->first);
}

std::uint32_t ManualTimers::Period(TimerId id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second.period;
}

std::vector<TimerId> ManualTimers::Running() const {
  std::vector<TimerId> ids;
  for (const auto& [id, entry] : timers_) ids.push_back(id);
  return ids;
}

void ManualClock::AdvanceSeconds(double seconds) {
  // Calendar time is in days, so advancing 3600 seconds adds 3600 / 86400 ≈ 0.0417.
  now_.days += seconds / 86400.0;
  steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
Date SystemClock::Now() const {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  double fraction = std::chrono::duration<double>(sinceSecond).count();
  // Keeps the sub-second remainder from going negative.
  if (fraction < 0) fraction = 0;
  return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec + fraction);
}

}  // namespace zc::logserver
