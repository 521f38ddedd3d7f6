// What every entry point does first: find the object behind a handle, keep exceptions from
// crossing the C boundary, respect locks and the session's timeout.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "find_attributes.h"
#include "lock_table.h"
#include "object_table.h"
#include "visa.h"

namespace zc::visa {

inline Deadline DeadlineAfter(ViUInt32 timeoutMs) {
  if (timeoutMs == VI_TMO_INFINITE) return Deadline::max();
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Copies a text into a caller's VI_FIND_BUFLEN buffer (null: nothing to do).
inline void CopyName(ViChar desc[], const std::string& name) {
  if (desc == nullptr) return;
  const std::size_t n = std::min<std::size_t>(name.size(), VI_FIND_BUFLEN - 1);
  std::memcpy(desc, name.data(), n);
  desc[n] = '\0';
}

template <class T>
void Put(void* out, T value) {
  std::memcpy(out, &value, sizeof value);
}

// The session behind a handle: VI_ERROR_INV_OBJECT for no object, VI_ERROR_NSUP_OPER for an
// object of another kind (a resource manager, find list or event does no I/O).
inline ViStatus SessionStatus(ViObject handle, std::shared_ptr<SessionObject>* out) {
  Object o;
  if (!ObjectTable::Instance().Get(handle, &o)) return VI_ERROR_INV_OBJECT;
  auto* s = std::get_if<std::shared_ptr<SessionObject>>(&o);
  if (!s) return VI_ERROR_NSUP_OPER;
  *out = *s;
  return VI_SUCCESS;
}

// Nothing thrown inside an entry point gets past the C boundary: it becomes a status.
template <class F>
ViStatus Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VI_ERROR_ALLOC;
  } catch (...) {
    return VI_ERROR_SYSTEM_ERROR;
  }
}

// Runs an operation on a session's transport: one transfer at a time per session, refused while
// another session holds the resource locked.
template <class F>
ViStatus WithTransport(ViSession vi, F&& operation) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (ViStatus st = LockTable::Instance().CheckAccess(vi, s->resourceKey); st != VI_SUCCESS) {
      return st;
    }
    std::lock_guard io(s->io);
    if (!s->transport) return VI_ERROR_INV_OBJECT;  // closed while we waited
    return operation(*s);
  });
}

inline ReadEnd ReadEndOf(const SessionObject& s) {
  ReadEnd end;
  end.termCharEnabled = s.termCharEnabled.load();
  end.termChar = s.termChar.load();
  end.suppressEnd = s.suppressEndEnabled.load();
  return end;
}

// The formatted I/O buffers' part of a session (formatted_io).
void ForgetFormattedState(ViSession vi);
ViStatus GetFormattedAttribute(ViSession vi, ViAttr attr, void* value);
ViStatus SetFormattedAttribute(ViSession vi, ViAttr attr, ViAttrState value);

// Queues an event on the session when its type is enabled for the queue.
void QueueEvent(SessionObject& s, EventObject event);

}  // namespace zc::visa
