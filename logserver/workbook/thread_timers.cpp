#include "thread_timers.h"

namespace zc::logserver {

ThreadTimers::ThreadTimers() : thread_([this] { Run(); }) {}

ThreadTimers::~ThreadTimers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    timers_.clear();
  }
  changed_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // destroyed from a callback: the thread ends on its own
  } else {
    thread_.join();
  }
}

TimerId ThreadTimers::SetTimer(std::uint32_t elapseMs, TimerCallback callback) {
  if (!callback) return 0;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    // Ids are positive and never reused while the port lives (until the 32-bit range wraps).
    do {
      lastId_ = lastId_ == INT32_MAX ? 1 : lastId_ + 1;
    } while (timers_.count(lastId_));
    id = lastId_;
    // As with system timers, a period of 0 still waits a little rather than spinning.
    auto period = std::chrono::milliseconds(std::max<std::uint32_t>(elapseMs, 1));
    timers_[id] = Entry{period, std::chrono::steady_clock::now() + period,
                        std::make_shared<TimerCallback>(std::move(callback))};
  }
  changed_.notify_all();
  return id;
}

bool ThreadTimers::KillTimer(TimerId id) {
  bool found;
  {
    std::unique_lock lock(mutex_);
    found = timers_.erase(id) > 0;
    // From another thread, wait until a callback of this timer that already began is over, so
    // that nothing of the timer runs once KillTimer has returned. From the timer thread itself
    // (a callback killing a timer) there is nothing to wait for.
    if (id != 0 && std::this_thread::get_id() != thread_.get_id()) {
      finished_.wait(lock, [&] { return runningId_ != id; });
    }
  }
  changed_.notify_all();
  return found;
}

void ThreadTimers::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (timers_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto next = timers_.begin();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due < next->second.due) next = it;
    }
    auto now = std::chrono::steady_clock::now();
    if (next->second.due > now) {
      // A copy: KillTimer may erase the entry while the wait has the lock released, and
      // wait_until reads its deadline again on waking.
      const auto due = next->second.due;
      changed_.wait_until(lock, due);
      continue;  // the set of timers may have changed meanwhile
    }
    TimerId id = next->first;
    auto callback = next->second.callback;
    // A tick that ran late is not repeated to catch up: the next one comes one period from now.
    next->second.due = now + next->second.period;
    runningId_ = id;
    lock.unlock();
    (*callback)(id);
    lock.lock();
    runningId_ = 0;
    finished_.notify_all();
  }
}

}  // namespace zc::logserver
