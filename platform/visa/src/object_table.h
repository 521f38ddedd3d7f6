// The library's objects (resource managers, sessions, find lists) behind 32-bit handles.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "config.h"
#include "transport.h"
#include "visa.h"

namespace zc::visa {

struct ResourceManagerObject {
  std::shared_ptr<const Config> config;  // shared by every manager opened on one file version
  std::set<ViObject> children;  // sessions and find lists opened through this manager
};

// An event taken from a session's queue: its own object until viClose.
struct EventObject {
  ViEventType type = 0;
  ViStatus status = VI_SUCCESS;  // of the operation an I/O completion reports
  ViJobId jobId = 0;
  ViAddr buffer = nullptr;
  ViUInt64 returnCount = 0;
  std::string operation;  // "viReadAsync" or "viWriteAsync"
};

struct SessionObject {
  ViObject handle = 0;
  ViObject rm = 0;
  std::string text;  // the name as the caller gave it
  ResourceName name;
  std::string resourceKey;  // canonical name: what locks are held on
  std::mutex io;            // one transfer at a time on a session
  std::unique_ptr<Transport> transport;

  // Attributes a transfer reads while another thread may set them.
  std::atomic<ViUInt32> timeoutMs{2000};  // the standard's default I/O timeout
  std::atomic<ViUInt8> termChar{'\n'};
  std::atomic<bool> termCharEnabled{false};
  std::atomic<bool> sendEndEnabled{true};
  std::atomic<bool> suppressEndEnabled{false};
  std::atomic<ViAttrState> userData{0};
  std::atomic<bool> fileAppend{false};

  // Events: what is enabled for the queue, and the queue itself.
  std::mutex events;
  std::set<ViEventType> queueEnabled;
  std::deque<EventObject> queue;
  ViUInt32 maxQueueLength = 50;
  bool queueOverflowed = false;
  ViJobId nextJobId = 1;
};

struct FindListObject {
  ViObject rm = 0;
  std::mutex mutex;  // a walk may be shared between threads
  std::vector<std::string> names;
  std::size_t next = 0;
};

using Object = std::variant<std::shared_ptr<ResourceManagerObject>, std::shared_ptr<SessionObject>,
                            std::shared_ptr<FindListObject>, std::shared_ptr<EventObject>>;

// Thread-safe table. Handles are never reused while the process runs, so a stale handle is
// always an invalid object and never someone else's session.
class ObjectTable {
 public:
  static ObjectTable& Instance();

  ViObject Add(Object object);
  bool Get(ViObject handle, Object* out) const;
  template <class T>
  std::shared_ptr<T> GetAs(ViObject handle) const {
    Object o;
    if (!Get(handle, &o)) return nullptr;
    auto* p = std::get_if<std::shared_ptr<T>>(&o);
    return p ? *p : nullptr;
  }
  // Removes the handle; a resource manager takes its children with it. Returns what was removed
  // (the manager's children included) so the caller can close them outside the table's lock.
  std::vector<Object> Remove(ViObject handle);
  // Records a child under its resource manager; false when the manager is gone.
  bool AddChild(ViObject rm, ViObject child);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<ViObject, Object>> objects_;  // sorted by handle
  ViObject nextHandle_ = 0x00100001;
};

}  // namespace zc::visa
