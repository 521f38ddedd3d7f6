// Exclusive and shared locks on resources, held by sessions.
//
// Within the process every session of the library takes part. Across processes an exclusive lock
// is an advisory lock (flock) on a small file per resource, whose first bytes also name the
// holding process, so that I/O from a process without the lock is refused without a system call
// of its own; a shared lock takes the file's shared flock, which keeps other processes from
// locking the resource exclusively (access keys are not compared across processes).
#pragma once

#include <cstdint>
#include <string>

#include "visa.h"

namespace zc::visa {

class LockTable {
 public:
  static LockTable& Instance();

  // viLock: waits up to timeoutMs. For a shared lock, requestedKey (may be null or empty) names the
  // key to join; *grantedKey gets the key in force. VI_SUCCESS, VI_SUCCESS_NESTED_EXCLUSIVE,
  // VI_SUCCESS_NESTED_SHARED, VI_ERROR_RSRC_LOCKED at the timeout, VI_ERROR_INV_LOCK_TYPE.
  ViStatus Lock(ViSession session, const std::string& resource, ViAccessMode type,
                ViUInt32 timeoutMs, const char* requestedKey, std::string* grantedKey);

  // viUnlock: gives up one lock, the exclusive one first. VI_ERROR_SESN_NLOCKED when none held;
  // VI_SUCCESS_NESTED_* when the session still holds a lock of that kind.
  ViStatus Unlock(ViSession session, const std::string& resource);

  // May the session use the resource now? VI_SUCCESS or VI_ERROR_RSRC_LOCKED.
  ViStatus CheckAccess(ViSession session, const std::string& resource);

  // The resource's lock state as VI_ATTR_RSRC_LOCK_STATE reports it.
  ViAccessMode State(const std::string& resource);

  // Every lock of the session goes (its close).
  void ReleaseAll(ViSession session, const std::string& resource);

 private:
  LockTable() = default;
};

// The folder of the per-resource lock files (ZC_VISA_LOCK_DIR, else the runtime folder).
std::string LockFolder();

}  // namespace zc::visa
