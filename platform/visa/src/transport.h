// One way of reaching an instrument. The session layer owns one transport per open session.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "resource_name.h"
#include "visa.h"

namespace zc::visa {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// What ends a read besides a full buffer, from the session's attributes.
struct ReadEnd {
  bool termCharEnabled = false;  // VI_ATTR_TERMCHAR_EN: the termination character ends a read
  std::uint8_t termChar = '\n';  // VI_ATTR_TERMCHAR
  bool suppressEnd = false;      // VI_ATTR_SUPPRESS_END_EN: the END indicator does not end a read
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Connects to the resource. No I/O happens before this call.
  virtual ViStatus Open(const ResourceName& name, Deadline deadline) = 0;

  // Sends the bytes; with sendEnd the last byte carries the END indicator (EOI on GPIB, EOM on
  // USB, a line feed on a socket when the bytes do not already end with one). *written gets the
  // count of the caller's bytes sent.
  virtual ViStatus Write(std::span<const std::uint8_t> data, std::size_t* written,
                         Deadline deadline, bool sendEnd = true) = 0;

  // Reads until the END indicator (VI_SUCCESS), the termination character when enabled
  // (VI_SUCCESS_TERM_CHAR, the character stored), or a full buffer (VI_SUCCESS_MAX_CNT; the rest
  // stays readable by the next call). VI_ERROR_TMO at the deadline (bytes read so far are in
  // buf), VI_ERROR_ABORT after Abort, VI_ERROR_CONN_LOST or VI_ERROR_IO when the link failed.
  // *got gets the count stored in buf.
  virtual ViStatus Read(std::span<std::uint8_t> buf, std::size_t* got, Deadline deadline,
                        const ReadEnd& end = ReadEnd{}) = 0;

  // Device clear: discards the instrument's pending input and output and ours.
  virtual ViStatus Clear(Deadline deadline) = 0;

  // Addresses the device and sends it Go To Local (GPIB), or the nearest equivalent.
  virtual ViStatus GoToLocal(Deadline deadline) = 0;

  // viGpibControlREN in all its modes (VI_GPIB_REN_*); the mode is already checked for range.
  // Transports without remote enable answer VI_ERROR_NSUP_OPER.
  virtual ViStatus ControlRen(ViUInt16 mode, Deadline deadline) {
    if (mode == VI_GPIB_REN_ADDRESS_GTL || mode == VI_GPIB_REN_DEASSERT_GTL) {
      return GoToLocal(deadline);
    }
    return VI_ERROR_NSUP_MODE;
  }

  // Serial poll: the device's status byte.
  virtual ViStatus ReadStb(ViUInt16* stb, Deadline deadline) {
    (void)stb;
    (void)deadline;
    return VI_ERROR_NSUP_OPER;
  }

  // A software trigger (GPIB GET, USB488 TRIGGER, "*TRG" on a socket).
  virtual ViStatus AssertTrigger(Deadline deadline) {
    (void)deadline;
    return VI_ERROR_NSUP_OPER;
  }

  // Whether the interface can tell us of service requests at all.
  virtual bool ServiceRequests() const { return false; }

  // Waits until the device requests service: VI_SUCCESS, VI_ERROR_TMO at the deadline,
  // VI_ERROR_ABORT after Abort.
  virtual ViStatus WaitServiceRequest(Deadline deadline) {
    (void)deadline;
    return VI_ERROR_NSUP_OPER;
  }

  // The instrument's own lock, for protocols that carry one: asked for after the library's lock
  // table granted the session's, so clients on other hosts are kept out as well. timeoutMs is
  // how long the instrument may wait for the lock; key is the shared lock's access key ("" for
  // an exclusive lock). VI_ERROR_RSRC_LOCKED when it was not granted in time.
  virtual ViStatus LockDevice(ViAccessMode type, ViUInt32 timeoutMs, const std::string& key,
                              Deadline deadline) {
    (void)type;
    (void)timeoutMs;
    (void)key;
    (void)deadline;
    return VI_SUCCESS;
  }
  // Gives up one level of the instrument's lock, the exclusive one first.
  virtual ViStatus UnlockDevice(Deadline deadline) {
    (void)deadline;
    return VI_SUCCESS;
  }

  // Attributes only this kind of transport knows; VI_ERROR_NSUP_ATTR for the others. Callable
  // while another thread is inside a transfer: a setting takes effect at the next call.
  virtual ViStatus GetAttribute(ViAttr attr, void* out) {
    (void)attr;
    (void)out;
    return VI_ERROR_NSUP_ATTR;
  }
  virtual ViStatus SetAttribute(ViAttr attr, ViAttrState value) {
    (void)attr;
    (void)value;
    return VI_ERROR_NSUP_ATTR;
  }

  // Callable from any thread while another is inside a call of this transport: the call under
  // way returns VI_ERROR_ABORT at once. The session calls it before Close when it is closed.
  virtual void Abort() {}

  virtual void Close() = 0;
};

// Lists the resources one interface can reach now, as resource-name texts.
// Each backend offers one; the session layer asks them all for viFindRsrc.
class Enumerator {
 public:
  virtual ~Enumerator() = default;
  virtual std::vector<std::string> List() = 0;
};

}  // namespace zc::visa
