#include "lock_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace zc::visa {
namespace {

using Clock = std::chrono::steady_clock;

struct ResourceLocks {
  ViSession exclusiveOwner = 0;
  unsigned exclusiveCount = 0;
  std::string sharedKey;
  std::map<ViSession, unsigned> shared;

  // The process's hold on the resource's lock file.
  int fd = -1;
  std::atomic<std::uint32_t>* holderPid = nullptr;  // first word of the mapped file
  enum class Held { None, Shared, Exclusive } held = Held::None;
};

std::mutex gMutex;
std::condition_variable gChanged;
std::map<std::string, ResourceLocks>& Table() {
  static std::map<std::string, ResourceLocks> table;
  return table;
}
std::atomic<unsigned> gKeyCounter{0};

Clock::time_point DeadlineAfter(ViUInt32 timeoutMs) {
  if (timeoutMs == VI_TMO_INFINITE) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

std::string FileNameFor(const std::string& resource) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a: short, stable file names for any text
  for (unsigned char c : resource) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx.lock", static_cast<unsigned long long>(h));
  return buf;
}

// Opens and maps the resource's lock file once per process. Without it (no writable folder)
// locks still work within the process.
void AttachFile(const std::string& resource, ResourceLocks& r) {
  if (r.fd >= 0 || r.holderPid == reinterpret_cast<std::atomic<std::uint32_t>*>(-1)) return;
  const std::string path = LockFolder() + "/" + FileNameFor(resource);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size < 4096) {
    if (::ftruncate(fd, 4096) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  void* page =
      fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (page == MAP_FAILED) {
    if (fd >= 0) ::close(fd);
    r.holderPid = reinterpret_cast<std::atomic<std::uint32_t>*>(-1);  // tried; do not retry
    return;
  }
  r.fd = fd;
  r.holderPid = static_cast<std::atomic<std::uint32_t>*>(page);
}

bool FileAttached(const ResourceLocks& r) {
  return r.fd >= 0;
}

// Another live process holds the resource exclusively.
bool OtherProcessHolds(const ResourceLocks& r) {
  if (!FileAttached(r)) return false;
  const std::uint32_t pid = r.holderPid->load(std::memory_order_acquire);
  if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid())) return false;
  // A holder that died without unlocking leaves its number behind; the kernel let go of its flock.
  return !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Takes the file's flock in the given mode, polling until the deadline. Called without gMutex.
bool TakeFlock(int fd, int operation, Clock::time_point deadline) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Brings the process's flock in line with what its sessions hold now. Under gMutex.
void SettleFlock(ResourceLocks& r) {
  if (!FileAttached(r)) return;
  if (r.exclusiveOwner == 0 && r.held == ResourceLocks::Held::Exclusive) {
    r.holderPid->store(0, std::memory_order_release);
    if (!r.shared.empty()) {
      ::flock(r.fd, LOCK_SH);  // a downgrade never waits: we held it exclusively
      r.held = ResourceLocks::Held::Shared;
    } else {
      ::flock(r.fd, LOCK_UN);
      r.held = ResourceLocks::Held::None;
    }
  } else if (r.exclusiveOwner == 0 && r.shared.empty() && r.held == ResourceLocks::Held::Shared) {
    ::flock(r.fd, LOCK_UN);
    r.held = ResourceLocks::Held::None;
  }
}

bool InProcessAccess(const ResourceLocks& r, ViSession session) {
  if (r.exclusiveOwner != 0) return r.exclusiveOwner == session;
  return r.shared.empty() || r.shared.count(session) != 0;
}

}  // namespace

std::string LockFolder() {
  std::string folder;
  if (const char* env = std::getenv("ZC_VISA_LOCK_DIR"); env && *env) {
    folder = env;
  } else if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    folder = std::string(run) + "/zc4100-visa-locks";
  } else {
    folder = "/tmp/zc4100-visa-locks-" + std::to_string(::getuid());
  }
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

LockTable& LockTable::Instance() {
  static LockTable table;
  return table;
}

ViStatus LockTable::Lock(ViSession session, const std::string& resource, ViAccessMode type,
                         ViUInt32 timeoutMs, const char* requestedKey, std::string* grantedKey) {
  if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
  const auto deadline = DeadlineAfter(timeoutMs);
  std::unique_lock lock(gMutex);
  ResourceLocks& r = Table()[resource];
  AttachFile(resource, r);

  if (type == VI_EXCLUSIVE_LOCK) {
    if (r.exclusiveOwner == session) {
      ++r.exclusiveCount;
      return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    // Other sessions' shared locks keep it from us unless we share the lock ourselves.
    auto free = [&] {
      return r.exclusiveOwner == 0 && (r.shared.empty() || r.shared.count(session) != 0);
    };
    if (!gChanged.wait_until(lock, deadline, free)) return VI_ERROR_RSRC_LOCKED;
    r.exclusiveOwner = session;
    r.exclusiveCount = 1;
    if (FileAttached(r) && r.held != ResourceLocks::Held::Exclusive) {
      const int fd = r.fd;
      lock.unlock();
      const bool got = TakeFlock(fd, LOCK_EX, deadline);
      lock.lock();
      if (!got) {
        r.exclusiveOwner = 0;
        r.exclusiveCount = 0;
        gChanged.notify_all();
        return VI_ERROR_RSRC_LOCKED;
      }
      r.held = ResourceLocks::Held::Exclusive;
      r.holderPid->store(static_cast<std::uint32_t>(::getpid()), std::memory_order_release);
    }
    if (grantedKey) grantedKey->clear();
    return VI_SUCCESS;
  }

  const std::string wanted = requestedKey ? requestedKey : "";
  if (auto it = r.shared.find(session); it != r.shared.end()) {
    ++it->second;
    if (grantedKey) *grantedKey = r.sharedKey;
    return VI_SUCCESS_NESTED_SHARED;
  }
  auto joinable = [&] {
    if (r.exclusiveOwner != 0 && r.exclusiveOwner != session) return false;
    return r.shared.empty() || (!wanted.empty() && wanted == r.sharedKey);
  };
  if (!gChanged.wait_until(lock, deadline, joinable)) return VI_ERROR_RSRC_LOCKED;
  const bool first = r.shared.empty();
  if (first) {
    r.sharedKey = !wanted.empty() ? wanted
                                  : "zc-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(gKeyCounter.fetch_add(1) + 1);
  }
  r.shared[session] = 1;
  if (FileAttached(r) && r.held == ResourceLocks::Held::None) {
    const int fd = r.fd;
    lock.unlock();
    const bool got = TakeFlock(fd, LOCK_SH, deadline);
    lock.lock();
    if (!got) {
      r.shared.erase(session);
      if (r.shared.empty()) r.sharedKey.clear();
      gChanged.notify_all();
      return VI_ERROR_RSRC_LOCKED;
    }
    if (r.held == ResourceLocks::Held::None) r.held = ResourceLocks::Held::Shared;
  }
  if (grantedKey) *grantedKey = r.sharedKey;
  return VI_SUCCESS;
}

ViStatus LockTable::Unlock(ViSession session, const std::string& resource) {
  std::lock_guard lock(gMutex);
  auto found = Table().find(resource);
  if (found == Table().end()) return VI_ERROR_SESN_NLOCKED;
  ResourceLocks& r = found->second;
  ViStatus status;
  if (r.exclusiveOwner == session) {
    if (--r.exclusiveCount == 0) r.exclusiveOwner = 0;
  } else if (auto it = r.shared.find(session); it != r.shared.end()) {
    if (--it->second == 0) r.shared.erase(it);
    if (r.shared.empty()) r.sharedKey.clear();
  } else {
    return VI_ERROR_SESN_NLOCKED;
  }
  if (r.exclusiveOwner == session) {
    status = VI_SUCCESS_NESTED_EXCLUSIVE;
  } else if (r.shared.count(session)) {
    status = VI_SUCCESS_NESTED_SHARED;
  } else {
    status = VI_SUCCESS;
  }
  SettleFlock(r);
  gChanged.notify_all();
  return status;
}

ViStatus LockTable::CheckAccess(ViSession session, const std::string& resource) {
  std::lock_guard lock(gMutex);
  ResourceLocks& r = Table()[resource];
  AttachFile(resource, r);
  if (!InProcessAccess(r, session)) return VI_ERROR_RSRC_LOCKED;
  if (r.exclusiveOwner == 0 && OtherProcessHolds(r)) return VI_ERROR_RSRC_LOCKED;
  return VI_SUCCESS;
}

ViAccessMode LockTable::State(const std::string& resource) {
  std::lock_guard lock(gMutex);
  ResourceLocks& r = Table()[resource];
  AttachFile(resource, r);
  if (r.exclusiveOwner != 0 || OtherProcessHolds(r)) return VI_EXCLUSIVE_LOCK;
  if (!r.shared.empty()) return VI_SHARED_LOCK;
  return VI_NO_LOCK;
}

void LockTable::ReleaseAll(ViSession session, const std::string& resource) {
  std::lock_guard lock(gMutex);
  auto found = Table().find(resource);
  if (found == Table().end()) return;
  ResourceLocks& r = found->second;
  if (r.exclusiveOwner == session) {
    r.exclusiveOwner = 0;
    r.exclusiveCount = 0;
  }
  r.shared.erase(session);
  if (r.shared.empty()) r.sharedKey.clear();
  SettleFlock(r);
  gChanged.notify_all();
}

}  // namespace zc::visa
