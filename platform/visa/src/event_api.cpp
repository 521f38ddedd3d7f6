// Events: service requests from instruments that can send them and the completions of
// asynchronous transfers, through the queue. Handlers (callbacks) are not offered.
#include <algorithm>
#include <optional>

#include "session_access.h"
#include "visa.h"

using namespace zc::visa;

namespace zc::visa {

// The event is queued only if its type is enabled for the queue. Everything is done under
// s.events, the mutex that also guards queueEnabled, queue and queueOverflowed. When the queue
// already holds maxQueueLength events, the new one is dropped and the flag is set. viWaitOnEvent
// reports that flag once, as VI_WARN_QUEUE_OVERFLOW on the next event it delivers. With
// maxQueueLength 0, every enabled event is dropped.
void QueueEvent(SessionObject& s, EventObject event) {
  std::lock_guard lock(s.events);
  if (!s.queueEnabled.count(event.type)) return;
  if (s.queue.size() >= s.maxQueueLength) {
    s.queueOverflowed = true;  // the newest is lost, as the standard lets a full queue do
    return;
  }
  s.queue.push_back(std::move(event));
}

}  // namespace zc::visa

namespace {

// True for every event type the standard names, whether or not this library can deliver it.
// viDiscardEvents and viUninstallHandler check only this, so they accept types that Supported
// rejects.
bool KnownEvent(ViEventType type) {
  switch (type) {
    case VI_EVENT_IO_COMPLETION:
    case VI_EVENT_TRIG:
    case VI_EVENT_SERVICE_REQ:
    case VI_EVENT_CLEAR:
    case VI_EVENT_EXCEPTION:
    case VI_EVENT_GPIB_CIC:
    case VI_EVENT_GPIB_TALK:
    case VI_EVENT_GPIB_LISTEN:
    case VI_EVENT_VXI_VME_SYSFAIL:
    case VI_EVENT_VXI_VME_SYSRESET:
    case VI_EVENT_VXI_SIGP:
    case VI_EVENT_VXI_VME_INTR:
    case VI_EVENT_PXI_INTR:
    case VI_EVENT_TCPIP_CONNECT:
    case VI_EVENT_USB_INTR:
      return true;
    default:
      return false;
  }
}

// The events this session can deliver.
bool Supported(SessionObject& s, ViEventType type) {
  // Completions are possible on every session. Service requests need a transport that reports
  // ServiceRequests(). Every other known type is refused with VI_ERROR_INV_EVENT by the callers.
  if (type == VI_EVENT_IO_COMPLETION) return true;
  if (type == VI_EVENT_SERVICE_REQ) return s.transport && s.transport->ServiceRequests();
  return false;
}

// Registers the event in the global ObjectTable; the returned handle is what viWaitOnEvent hands
// back as the event context.
ViObject AddEvent(EventObject event) {
  return ObjectTable::Instance().Add(std::make_shared<EventObject>(std::move(event)));
}

}  // namespace

extern "C" {

ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                       ViEventFilter context) {
  // Checks run in a fixed order: session, context (must be VI_NULL), mechanism, then event type.
  // Only a known, supported type with VI_HNDLR or VI_SUSPEND_HNDLR reaches VI_ERROR_NSUP_MECH; an
  // unsupported type fails earlier with VI_ERROR_INV_EVENT.
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (context != VI_NULL) return VI_ERROR_INV_CONTEXT;
    if (mechanism != VI_QUEUE && mechanism != VI_HNDLR && mechanism != VI_SUSPEND_HNDLR) {
      return VI_ERROR_INV_MECH;
    }
    std::vector<ViEventType> types;
    if (eventType == VI_ALL_ENABLED_EVENTS) {
      return VI_ERROR_INV_EVENT;  // enabling names one type; "all" only for disabling
    }
    if (!KnownEvent(eventType) || !Supported(*s, eventType)) return VI_ERROR_INV_EVENT;
    if (mechanism != VI_QUEUE) return VI_ERROR_NSUP_MECH;
    std::lock_guard lock(s->events);
    // Enabling a type that is already enabled changes nothing and returns VI_SUCCESS_EVENT_EN.
    return s->queueEnabled.insert(eventType).second ? VI_SUCCESS : VI_SUCCESS_EVENT_EN;
  });
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    // The mechanism must be a nonzero mix of the queue and handler bits, or VI_ALL_MECH.
    if (mechanism == 0 || (mechanism & ~(VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR)) != 0) {
      if (mechanism != VI_ALL_MECH) return VI_ERROR_INV_MECH;
    }
    if (eventType != VI_ALL_ENABLED_EVENTS && !KnownEvent(eventType)) return VI_ERROR_INV_EVENT;
    if (eventType != VI_ALL_ENABLED_EVENTS && !Supported(*s, eventType)) {
      return VI_ERROR_INV_EVENT;
    }
    std::lock_guard lock(s->events);
    if (!(mechanism & VI_QUEUE)) return VI_SUCCESS_EVENT_DIS;  // handlers are never enabled
    // VI_SUCCESS only if something was enabled before the set was cleared; otherwise
    // VI_SUCCESS_EVENT_DIS.
    if (eventType == VI_ALL_ENABLED_EVENTS) {
      const bool any = !s->queueEnabled.empty();
      s->queueEnabled.clear();
      return any ? VI_SUCCESS : VI_SUCCESS_EVENT_DIS;
    }
    return s->queueEnabled.erase(eventType) ? VI_SUCCESS : VI_SUCCESS_EVENT_DIS;
  });
}

ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
  // Removes queued events of one type, or all of them, while leaving queueEnabled and the overflow
  // flag untouched. Types that can never be queued still pass and report VI_SUCCESS_QUEUE_EMPTY.
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (mechanism == 0 || ((mechanism & ~(VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR)) != 0 &&
                           mechanism != VI_ALL_MECH)) {
      return VI_ERROR_INV_MECH;
    }
    if (eventType != VI_ALL_ENABLED_EVENTS && !KnownEvent(eventType)) return VI_ERROR_INV_EVENT;
    std::lock_guard lock(s->events);
    if (!(mechanism & VI_QUEUE)) return VI_SUCCESS_QUEUE_EMPTY;
    const std::size_t before = s->queue.size();
    std::erase_if(s->queue, [&](const EventObject& e) {
      return eventType == VI_ALL_ENABLED_EVENTS || e.type == eventType;
    });
    return s->queue.size() == before ? VI_SUCCESS_QUEUE_EMPTY : VI_SUCCESS;
  });
}

ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                       ViPEventType outEventType, ViPEvent outContext) {
  // The outputs are cleared before Guarded runs, so every failure, session errors included, leaves
  // them zeroed.
  if (outEventType) *outEventType = 0;
  if (outContext) *outContext = VI_NULL;
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    const bool any = inEventType == VI_ALL_ENABLED_EVENTS;
    if (!any && !KnownEvent(inEventType)) return VI_ERROR_INV_EVENT;
    // The event is registered and its type stored first; the status is chosen afterwards under the
    // lock. Overflow takes priority. After a drop, the next delivered event returns
    // VI_WARN_QUEUE_OVERFLOW even if more remain, and the one after returns
    // VI_SUCCESS_QUEUE_NEMPTY or VI_SUCCESS.
    auto deliver = [&](EventObject event) -> ViStatus {
      const ViEventType type = event.type;
      if (outEventType) *outEventType = type;
      if (outContext) *outContext = AddEvent(std::move(event));
      std::lock_guard lock(s->events);
      if (s->queueOverflowed) {
        s->queueOverflowed = false;
        return VI_WARN_QUEUE_OVERFLOW;
      }
      return s->queue.empty() ? VI_SUCCESS : VI_SUCCESS_QUEUE_NEMPTY;
    };
    std::optional<EventObject> taken;
    bool waitForSrq = false;
    {
      std::lock_guard lock(s->events);
      if (any ? s->queueEnabled.empty() : !s->queueEnabled.count(inEventType)) {
        return VI_ERROR_NENABLED;
      }
      // Takes the oldest matching event. A queued match returns at once, whatever the timeout.
      auto it = std::find_if(s->queue.begin(), s->queue.end(),
                             [&](const EventObject& e) { return any || e.type == inEventType; });
      if (it != s->queue.end()) {
        taken = std::move(*it);
        s->queue.erase(it);
      } else {
        // Only a service request can be waited for, and only when it is enabled and was asked for,
        // either by name or through VI_ALL_ENABLED_EVENTS.
        waitForSrq = s->queueEnabled.count(VI_EVENT_SERVICE_REQ) &&
                     (any || inEventType == VI_EVENT_SERVICE_REQ);
      }
    }
    if (taken) return deliver(std::move(*taken));
    if (!waitForSrq) {
      // Completions are queued when their call returns, so none can arrive while we wait here.
      return VI_ERROR_TMO;
    }
    // A lock held on the resource by another session fails the wait here, before anything blocks.
    if (ViStatus st = LockTable::Instance().CheckAccess(vi, s->resourceKey); st != VI_SUCCESS) {
      return st;
    }
    ViStatus st;
    {
      // io stays held for the whole wait, so other I/O on this session waits until the service
      // request arrives or the deadline passes.
      std::lock_guard io(s->io);
      if (!s->transport) return VI_ERROR_INV_OBJECT;
      st = s->transport->WaitServiceRequest(DeadlineAfter(timeout));
    }
    if (st != VI_SUCCESS) return st;
    // A service request seen by the transport skips the queue. It is delivered directly as a new
    // event that carries only its type.
    EventObject event;
    event.type = VI_EVENT_SERVICE_REQ;
    return deliver(std::move(event));
  });
}

// Callbacks would need a thread of ours calling into the program; the queue serves instead.
ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle) {
  (void)userHandle;
  // After validating the session, the type and the handler pointer, the call always refuses with
  // VI_ERROR_NSUP_MECH.
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (!KnownEvent(eventType) || !Supported(*s, eventType)) return VI_ERROR_INV_EVENT;
    if (handler == nullptr) return VI_ERROR_INV_HNDLR_REF;
    return VI_ERROR_NSUP_MECH;
  });
}

ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                            ViAddr userHandle) {
  (void)handler;
  (void)userHandle;
  // No handler can have been installed, so every known type gives VI_ERROR_HNDLR_NINSTALLED.
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (!KnownEvent(eventType)) return VI_ERROR_INV_EVENT;
    return VI_ERROR_HNDLR_NINSTALLED;
  });
}

}  // extern "C"
