// Formatted and buffered I/O entry points: each session has a formatted write buffer, sent to
// the device when it overflows, when a line feed in a format ends a message, on viFlush, and
// after every call in flush-on-access mode; and a read buffer that viScanf and viBufRead fill
// from the device one buffer size at a time.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "formatted_io.h"
#include "session_access.h"
#include "visa.h"

using namespace zc::visa;

namespace {

constexpr ViUInt32 kDefaultBufferSize = 4096;

struct FormattedState {
  std::atomic<ViUInt16> writeMode{VI_FLUSH_WHEN_FULL};
  std::atomic<ViUInt16> readMode{VI_FLUSH_DISABLE};
  std::atomic<ViUInt32> writeSize{kDefaultBufferSize};
  std::atomic<ViUInt32> readSize{kDefaultBufferSize};

  // Guarded by the session's io mutex.
  std::string out;  // formatted bytes not yet sent
  std::unique_ptr<std::uint8_t[]> in;
  std::size_t inCapacity = 0;
  std::size_t inPos = 0, inLen = 0;  // the unread bytes are in[inPos, inLen)
  bool messageEnded = true;          // nothing of the device's current message is left unread
  bool endedByTermChar = false;
};

std::mutex gStatesMutex;
std::map<ViSession, std::shared_ptr<FormattedState>>& States() {
  static std::map<ViSession, std::shared_ptr<FormattedState>> states;
  return states;
}

std::shared_ptr<FormattedState> FindState(ViSession vi) {
  std::lock_guard lock(gStatesMutex);
  auto it = States().find(vi);
  return it == States().end() ? nullptr : it->second;
}

std::shared_ptr<FormattedState> StateFor(ViSession vi) {
  std::shared_ptr<FormattedState> state;
  {
    std::lock_guard lock(gStatesMutex);
    auto& slot = States()[vi];
    if (!slot) slot = std::make_shared<FormattedState>();
    state = slot;
  }
  // viClose forgets a session's state after taking it out of the object table; a call that
  // raced with it must not leave state behind for a handle that is gone.
  if (!ObjectTable::Instance().GetAs<SessionObject>(vi)) ForgetFormattedState(vi);
  return state;
}

// ---- Write side ----------------------------------------------------------------------------

ViStatus Send(SessionObject& s, FormattedState& f, std::size_t n, bool end) {
  std::size_t written = 0;
  const ViStatus st = s.transport->Write(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(f.out.data()), n),
      &written, DeadlineAfter(s.timeoutMs.load()), end);
  if (st < VI_SUCCESS) {
    f.out.clear();  // a failed message is not sent again in pieces later
    return st;
  }
  f.out.erase(0, n);
  return VI_SUCCESS;
}

// Sends everything buffered, the END indicator with it as the session asks.
ViStatus FlushWrite(SessionObject& s, FormattedState& f) {
  if (f.out.empty()) return VI_SUCCESS;
  return Send(s, f, f.out.size(), s.sendEndEnabled.load());
}

class DeviceSink final : public fmt::PrintSink {
 public:
  DeviceSink(SessionObject& s, FormattedState& f) : s_(s), f_(f) {}

  // A full buffer goes out only when more arrives, so the last piece of a message always
  // leaves with its END.
  ViStatus Put(std::string_view bytes) override {
    f_.out.append(bytes);
    const std::size_t size = std::max<ViUInt32>(1, f_.writeSize.load());
    while (f_.out.size() > size) {
      if (ViStatus st = Send(s_, f_, size, false); st != VI_SUCCESS) return st;
    }
    return VI_SUCCESS;
  }
  ViStatus EndMessage() override { return FlushWrite(s_, f_); }

 private:
  SessionObject& s_;
  FormattedState& f_;
};

ViStatus AfterWrite(SessionObject& s, FormattedState& f, ViStatus st) {
  if (st == VI_SUCCESS && f.writeMode.load() == VI_FLUSH_ON_ACCESS) st = FlushWrite(s, f);
  return st;
}

// ---- Read side -----------------------------------------------------------------------------

// Reads the next piece of the device's message into the (empty) read buffer.
ViStatus Refill(SessionObject& s, FormattedState& f) {
  const std::size_t size = std::max<ViUInt32>(1, f.readSize.load());
  if (f.inCapacity < size) {
    f.in.reset(new std::uint8_t[size]);
    f.inCapacity = size;
  }
  std::size_t got = 0;
  const ViStatus st = s.transport->Read(std::span<std::uint8_t>(f.in.get(), size), &got,
                                        DeadlineAfter(s.timeoutMs.load()), ReadEndOf(s));
  f.inPos = 0;
  f.inLen = got;
  // Only "more to come" leaves the message open; an error ends what can be read of it, and a
  // transfer that brought nothing cannot be waited on again without end.
  f.messageEnded = st != VI_SUCCESS_MAX_CNT || got == 0;
  f.endedByTermChar = st == VI_SUCCESS_TERM_CHAR;
  return st < VI_SUCCESS ? st : VI_SUCCESS;
}

class DeviceSource final : public fmt::ScanSource {
 public:
  DeviceSource(SessionObject& s, FormattedState& f) : s_(s), f_(f) {}

  int Peek() override { return Next(false); }
  int PeekAcross() override { return Next(true); }
  void Take() override {
    if (f_.inPos < f_.inLen) ++f_.inPos;
  }
  ViStatus Status() const override { return status_; }

 private:
  int Next(bool across) {
    if (f_.inPos < f_.inLen) return f_.in[f_.inPos];
    if (status_ != VI_SUCCESS) return -1;
    if (f_.messageEnded && !across) return -1;
    status_ = Refill(s_, f_);
    if (f_.inPos < f_.inLen) return f_.in[f_.inPos];
    return -1;
  }

  SessionObject& s_;
  FormattedState& f_;
  ViStatus status_ = VI_SUCCESS;
};

// Drops what is buffered; when the device's message is not over, reads and drops the rest.
ViStatus DiscardRead(SessionObject& s, FormattedState& f, bool drain) {
  f.inPos = f.inLen = 0;
  if (!drain) {
    f.messageEnded = true;
    return VI_SUCCESS;
  }
  while (!f.messageEnded) {
    if (ViStatus st = Refill(s, f); st != VI_SUCCESS) {
      f.inPos = f.inLen = 0;
      f.messageEnded = true;
      return st;
    }
    f.inPos = f.inLen = 0;
  }
  return VI_SUCCESS;
}

ViStatus AfterRead(SessionObject& s, FormattedState& f, ViStatus st) {
  if (f.readMode.load() == VI_FLUSH_ON_ACCESS) {
    const ViStatus flushed = DiscardRead(s, f, st >= VI_SUCCESS);
    if (st >= VI_SUCCESS) st = flushed;
  }
  return st;
}

// Runs one formatted operation on the session's device with its buffers.
template <class F>
ViStatus WithBuffers(ViSession vi, F&& operation) {
  return WithTransport(vi, [&](SessionObject& s) -> ViStatus {
    auto state = StateFor(vi);
    return operation(s, *state);
  });
}

ViStatus ScanDevice(SessionObject& s, FormattedState& f, ViConstString readFmt,
                    fmt::Arguments& args) {
  DeviceSource source(s, f);
  return AfterRead(s, f, fmt::Scan(readFmt, args, source));
}

}  // namespace

namespace zc::visa {

void ForgetFormattedState(ViSession vi) {
  std::shared_ptr<FormattedState> gone;  // freed outside the lock
  std::lock_guard lock(gStatesMutex);
  auto it = States().find(vi);
  if (it == States().end()) return;
  gone = std::move(it->second);
  States().erase(it);
}

ViStatus GetFormattedAttribute(ViSession vi, ViAttr attr, void* value) {
  auto state = FindState(vi);
  switch (attr) {
    case VI_ATTR_WR_BUF_OPER_MODE:
      Put<ViUInt16>(value, state ? state->writeMode.load() : ViUInt16{VI_FLUSH_WHEN_FULL});
      return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE:
      Put<ViUInt16>(value, state ? state->readMode.load() : ViUInt16{VI_FLUSH_DISABLE});
      return VI_SUCCESS;
    case VI_ATTR_WR_BUF_SIZE:
      Put<ViUInt32>(value, state ? state->writeSize.load() : kDefaultBufferSize);
      return VI_SUCCESS;
    case VI_ATTR_RD_BUF_SIZE:
      Put<ViUInt32>(value, state ? state->readSize.load() : kDefaultBufferSize);
      return VI_SUCCESS;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

ViStatus SetFormattedAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
  switch (attr) {
    case VI_ATTR_WR_BUF_OPER_MODE:
      if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL) {
        return VI_ERROR_NSUP_ATTR_STATE;
      }
      StateFor(vi)->writeMode.store(static_cast<ViUInt16>(value));
      return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE:
      if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_DISABLE) {
        return VI_ERROR_NSUP_ATTR_STATE;
      }
      StateFor(vi)->readMode.store(static_cast<ViUInt16>(value));
      return VI_SUCCESS;
    case VI_ATTR_WR_BUF_SIZE:
    case VI_ATTR_RD_BUF_SIZE:
      return VI_ERROR_ATTR_READONLY;  // viSetBuf sets them
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

}  // namespace zc::visa

extern "C" {

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    if (writeFmt == nullptr) return VI_ERROR_USER_BUF;
    fmt::VaArguments args(params);
    DeviceSink sink(s, f);
    return AfterWrite(s, f, fmt::Print(writeFmt, args, sink));
  });
}

ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
  va_list ap;
  va_start(ap, writeFmt);
  const ViStatus st = Guarded([&] { return viVPrintf(vi, writeFmt, ap); });
  va_end(ap);
  return st;
}

ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (buf == nullptr || writeFmt == nullptr) return VI_ERROR_USER_BUF;
    fmt::VaArguments args(params);
    fmt::StringSink sink;
    const ViStatus st = fmt::Print(writeFmt, args, sink);
    if (st < VI_SUCCESS) sink.text.clear();
    std::memcpy(buf, sink.text.data(), sink.text.size());
    buf[sink.text.size()] = '\0';
    return st;
  });
}

ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...) {
  va_list ap;
  va_start(ap, writeFmt);
  const ViStatus st = Guarded([&] { return viVSPrintf(vi, buf, writeFmt, ap); });
  va_end(ap);
  return st;
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    if (readFmt == nullptr) return VI_ERROR_USER_BUF;
    fmt::VaArguments args(params);
    return ScanDevice(s, f, readFmt, args);
  });
}

ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
  va_list ap;
  va_start(ap, readFmt);
  const ViStatus st = Guarded([&] { return viVScanf(vi, readFmt, ap); });
  va_end(ap);
  return st;
}

ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (buf == nullptr || readFmt == nullptr) return VI_ERROR_USER_BUF;
    fmt::VaArguments args(params);
    fmt::StringSource source(reinterpret_cast<const char*>(buf));
    return fmt::Scan(readFmt, args, source);
  });
}

ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...) {
  va_list ap;
  va_start(ap, readFmt);
  const ViStatus st = Guarded([&] { return viVSScanf(vi, buf, readFmt, ap); });
  va_end(ap);
  return st;
}

// A query starts afresh: what is left of an earlier reply is dropped before the command goes
// out, and the command is sent in full before its answer is read.
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params) {
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    if (writeFmt == nullptr || readFmt == nullptr) return VI_ERROR_USER_BUF;
    fmt::VaArguments args(params);
    if (ViStatus st = DiscardRead(s, f, true); st < VI_SUCCESS) return st;
    DeviceSink sink(s, f);
    ViStatus st = fmt::Print(writeFmt, args, sink);
    if (st == VI_SUCCESS) st = FlushWrite(s, f);
    if (st != VI_SUCCESS) return st;
    return ScanDevice(s, f, readFmt, args);
  });
}

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
  va_list ap;
  va_start(ap, readFmt);
  const ViStatus st = Guarded([&] { return viVQueryf(vi, writeFmt, readFmt, ap); });
  va_end(ap);
  return st;
}

ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
    if (cnt == 0) return AfterWrite(s, f, VI_SUCCESS);
    DeviceSink sink(s, f);
    ViStatus st = sink.Put(std::string_view(reinterpret_cast<const char*>(buf), cnt));
    st = AfterWrite(s, f, st);
    if (st >= VI_SUCCESS && retCnt) *retCnt = cnt;
    return st;
  });
}

ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
    if (cnt == 0) return VI_SUCCESS_MAX_CNT;
    ViUInt32 n = 0;
    ViStatus st = VI_SUCCESS;
    for (;;) {
      if (f.inPos == f.inLen) {
        // Empty at the start of a message: this call reads it. Empty within one: the rest.
        st = Refill(s, f);
        if (st != VI_SUCCESS || f.inLen == 0) break;
      }
      const std::size_t k = std::min<std::size_t>(cnt - n, f.inLen - f.inPos);
      std::memcpy(buf + n, f.in.get() + f.inPos, k);
      f.inPos += k;
      n += static_cast<ViUInt32>(k);
      if (f.inPos == f.inLen && f.messageEnded) {
        st = f.endedByTermChar ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
        break;
      }
      if (n == cnt) {
        st = VI_SUCCESS_MAX_CNT;
        break;
      }
    }
    if (retCnt) *retCnt = n;
    return st;
  });
}

ViStatus viFlush(ViSession vi, ViUInt16 mask) {
  return WithBuffers(vi, [&](SessionObject& s, FormattedState& f) -> ViStatus {
    constexpr ViUInt16 kKnown = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD |
                                VI_WRITE_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_OUT_BUF |
                                VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
    auto both = [mask](ViUInt16 a, ViUInt16 b) { return (mask & a) && (mask & b); };
    if (mask == 0 || (mask & ~kKnown) != 0 || both(VI_READ_BUF, VI_READ_BUF_DISCARD) ||
        both(VI_WRITE_BUF, VI_WRITE_BUF_DISCARD) || both(VI_IO_IN_BUF, VI_IO_IN_BUF_DISCARD) ||
        both(VI_IO_OUT_BUF, VI_IO_OUT_BUF_DISCARD)) {
      return VI_ERROR_INV_MASK;
    }
    ViStatus st = VI_SUCCESS;
    if (mask & VI_WRITE_BUF) st = FlushWrite(s, f);
    if (mask & VI_WRITE_BUF_DISCARD) f.out.clear();
    if (mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) {
      const ViStatus rd = DiscardRead(s, f, (mask & VI_READ_BUF) != 0);
      if (st == VI_SUCCESS) st = rd;
    }
    // The transports keep no buffers of their own between calls: nothing to do for the
    // low-level ones.
    return st;
  });
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size) {
  return WithBuffers(vi, [&](SessionObject&, FormattedState& f) -> ViStatus {
    constexpr ViUInt16 kKnown = VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF;
    if (mask == 0 || (mask & ~kKnown) != 0) return VI_ERROR_INV_MASK;
    if ((mask & (VI_READ_BUF | VI_WRITE_BUF)) && size == 0) return VI_ERROR_ALLOC;
    if (mask & VI_READ_BUF) {
      // The unread rest of a message moves into the new buffer, which may have to be larger.
      const std::size_t unread = f.inLen - f.inPos;
      const std::size_t capacity = std::max<std::size_t>(size, unread);
      std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[capacity]);
      if (!fresh) return VI_ERROR_ALLOC;
      if (unread > 0) std::memcpy(fresh.get(), f.in.get() + f.inPos, unread);
      f.in = std::move(fresh);
      f.inCapacity = capacity;
      f.inPos = 0;
      f.inLen = unread;
      f.readSize.store(size);
    }
    if (mask & VI_WRITE_BUF) f.writeSize.store(size);
    // The interfaces have no low-level buffers to size.
    if (mask & (VI_IO_IN_BUF | VI_IO_OUT_BUF)) return VI_WARN_NSUP_BUF;
    return VI_SUCCESS;
  });
}

}  // extern "C"
