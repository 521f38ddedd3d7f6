// Thread timers for the terminal tool and tests: every callback runs on one thread of the
// timer object, one at a time.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ports.h"

namespace zc::logserver {

class ThreadTimers : public TimerPort {
 public:
  ThreadTimers();
  // Stops the thread after the callback that runs, if any; no callback starts afterwards.
  ~ThreadTimers() override;
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;

  TimerId SetTimer(std::uint32_t elapseMs, TimerCallback callback) override;
  // Called from another thread while this timer's callback runs, waits for it to end: the
  // caller must not hold a lock that the callback takes.
  bool KillTimer(TimerId id) override;

 private:
  struct Entry {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
    std::shared_ptr<TimerCallback> callback;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable finished_;
  TimerId runningId_ = 0;
  std::map<TimerId, Entry> timers_;
  TimerId lastId_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace zc::logserver
