#include "main_thread.h"

#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/awt/XRequestCallback.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <cppuhelper/implbase1.hxx>

#include <unistd.h>

#include <exception>

namespace zc::office {

using css::uno::Reference;

namespace {

// One posted piece of work; the event loop calls notify on the main thread.
class PostedWork : public cppu::WeakImplHelper1<css::awt::XCallback> {
 public:
  explicit PostedWork(std::function<void()> fn) : fn_(std::move(fn)) {}
  void SAL_CALL notify(const css::uno::Any&) override { fn_(); }

 private:
  std::function<void()> fn_;
};

}  // namespace

MainThread& MainThread::Instance() {
  static MainThread instance;
  return instance;
}

void MainThread::Init(const Reference<css::uno::XComponentContext>& context) {
  std::lock_guard lock(mutex_);
  if (!context_.is()) context_ = context;
}

// The office runs its event loop on the process's first thread.
bool MainThread::IsCurrent() const {
  return gettid() == getpid();
}

void MainThread::Post(std::function<void()> fn) {
  Reference<css::awt::XRequestCallback> async;
  {
    std::lock_guard lock(mutex_);
    if (!async_.is()) async_ = css::awt::AsyncCallback::create(context_);
    async = async_;
  }
  async->addCallback(new PostedWork(std::move(fn)), css::uno::Any());

}

void MainThread::Run(const std::function<void()>& fn) {
  if (IsCurrent()) {
    fn();
    return;
  }
  // A caller that holds the office's own lock (a macro run on a thread other than the main one)
  // keeps the main thread from taking the call; rather than wait for ever, the call is
  // withdrawn after a while and refused.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    enum { kQueued, kRunning, kWithdrawn, kFinished } state = kQueued;
    std::exception_ptr error;
  };
  auto shared = std::make_shared<Shared>();
  Post([shared, &fn] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->state != Shared::kQueued) return;
      shared->state = Shared::kRunning;
    }
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(shared->mutex);
    shared->error = error;
    shared->state = Shared::kFinished;
    shared->done.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, kMainThreadWait,
                             [&] { return shared->state != Shared::kQueued; })) {
    shared->state = Shared::kWithdrawn;
    throw css::uno::RuntimeException(
        "The office's main thread did not take the call: it may be waiting for the caller "
        "(a macro that does not run on the main thread).");
  }
  shared->done.wait(lock, [&] { return shared->state == Shared::kFinished; });
  if (shared->error) std::rethrow_exception(shared->error);
}

MainThreadTimers::MainThreadTimers() : thread_([this] { Loop(); }) {}

MainThreadTimers::~MainThreadTimers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    timers_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

zc::logserver::TimerId MainThreadTimers::SetTimer(std::uint32_t elapseMs,
                                                  zc::logserver::TimerCallback callback) {
  std::lock_guard lock(mutex_);
  zc::logserver::TimerId id = ++lastId_;
  if (id <= 0) id = lastId_ = 1;
  const auto period = std::chrono::milliseconds(elapseMs);
  timers_[id] = Entry{period, std::chrono::steady_clock::now() + period,
                      std::make_shared<zc::logserver::TimerCallback>(std::move(callback))};
  changed_.notify_all();
  return id;
}

bool MainThreadTimers::KillTimer(zc::logserver::TimerId id) {
  std::lock_guard lock(mutex_);
  return timers_.erase(id) > 0;
}

void MainThreadTimers::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto next = std::chrono::steady_clock::time_point::max();
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, entry] : timers_) {
      if (entry.posted) continue;
      if (entry.due <= now) {
        entry.posted = true;
        const zc::logserver::TimerId tick = id;
        MainThread::Instance().Post([this, tick] { Tick(tick); });
        continue;
      }
      next = std::min(next, entry.due);
    }
    if (next == std::chrono::steady_clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
  }
}

void MainThreadTimers::Tick(zc::logserver::TimerId id) {
  std::shared_ptr<zc::logserver::TimerCallback> callback;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    callback = it->second.callback;
  }
  try {
    (*callback)(id);
  } catch (...) {
    // A tick's error has no caller to reach; the server reports its own failures.
  }
  std::lock_guard lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // The next tick one period after this one was due, or at once when that has passed: a late
  // tick is not made up for with a burst.
  const auto now = std::chrono::steady_clock::now();
  it->second.due = std::max(it->second.due + it->second.period, now);
  if (it->second.due <= now) {
    // Due at once (a period of 0): queued again from here, without a turn of the timer thread.
    MainThread::Instance().Post([this, id] { Tick(id); });
    return;
  }
  it->second.posted = false;
  changed_.notify_all();
}

}  // namespace zc::office
