// The office's main thread: every call into the logging server and every timer tick runs there,
// so the server's single-threaded state and the document are only ever touched from it. Calls
// that arrive on another thread (a Python macro over a socket bridge, the timer thread) are
// posted to the main thread's event queue and waited for.
#pragma once

#include <com/sun/star/awt/XRequestCallback.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ports.h"

namespace zc::office {

namespace css = ::com::sun::star;

// How long a call from another thread waits for the main thread to take it.
inline constexpr std::chrono::seconds kMainThreadWait{10};

// Runs work on the main thread. Any exception the work throws is thrown again in the caller's thread.
class MainThread {
 public:
  static MainThread& Instance();

  void Init(const css::uno::Reference<css::uno::XComponentContext>& context);
  bool IsCurrent() const;
  // Runs fn on the main thread and returns when it has run.
  void Run(const std::function<void()>& fn);
  // Queues fn for the main thread and returns at once.
  void Post(std::function<void()> fn);

 private:
  MainThread() = default;
  css::uno::Reference<css::uno::XComponentContext> context_;
  css::uno::Reference<css::awt::XRequestCallback> async_;  // made once, used for every post
  std::mutex mutex_;
};

// Thread timers whose callbacks run on the office's main thread. A timer thread keeps the
// schedule and posts one tick at a time per timer: a tick that is still queued or running is
// not posted again, so a slow tick (or a message box open in one) never piles up ticks behind
// it. A killed timer's queued tick does nothing.
class MainThreadTimers : public zc::logserver::TimerPort {
 public:
  MainThreadTimers();
  ~MainThreadTimers() override;
  MainThreadTimers(const MainThreadTimers&) = delete;
  MainThreadTimers& operator=(const MainThreadTimers&) = delete;

  zc::logserver::TimerId SetTimer(std::uint32_t elapseMs,
                                  zc::logserver::TimerCallback callback) override;
  bool KillTimer(zc::logserver::TimerId id) override;

 private:
  struct Entry {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
    std::shared_ptr<zc::logserver::TimerCallback> callback;
    bool posted = false;
  };
  void Loop();
  void Tick(zc::logserver::TimerId id);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<zc::logserver::TimerId, Entry> timers_;
  zc::logserver::TimerId lastId_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zc::office
