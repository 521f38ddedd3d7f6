#include "hislip_protocol.h"

#include <algorithm>

namespace zc::sim {
namespace {

// Message types of HiSLIP 1.0.
enum : std::uint8_t {
  kInitialize = 0,
  kInitializeResponse = 1,
  kFatalError = 2,
  kError = 3,
  kAsyncLock = 4,
  kAsyncLockResponse = 5,
  kData = 6,
  kDataEnd = 7,
  kDeviceClearComplete = 8,
  kDeviceClearAcknowledge = 9,
  kAsyncRemoteLocalControl = 10,
  kAsyncRemoteLocalResponse = 11,
  kTrigger = 12,
  kAsyncMaximumMessageSize = 15,
  kAsyncMaximumMessageSizeResponse = 16,
  kAsyncInitialize = 17,
  kAsyncInitializeResponse = 18,
  kAsyncDeviceClear = 19,
  kAsyncServiceRequest = 20,
  kAsyncStatusQuery = 21,
  kAsyncStatusResponse = 22,
  kAsyncDeviceClearAcknowledge = 23,
  kAsyncLockInfo = 24,
  kAsyncLockInfoResponse = 25,
};

// FatalError codes.
enum : std::uint8_t {
  kFatalUnidentified = 0,
  kFatalBadHeader = 1,
  kFatalNotEstablished = 2,
  kFatalInvalidInit = 3,
  kFatalTooManyClients = 4,
};
// Error codes.
enum : std::uint8_t {
  kErrorUnrecognizedType = 1,
  kErrorUnrecognizedControl = 2,
  kErrorVendorMessage = 3,
  kErrorTooLarge = 4,
};

constexpr std::size_t kHeaderSize = 16;
constexpr std::uint16_t kServerVersion = 0x0100;
constexpr std::uint16_t kVendorId = ('Z' << 8) | 'C';
constexpr std::uint8_t kRmtDelivered = 0x01;
constexpr std::uint8_t kOverlapMode = 0x01;
constexpr std::uint8_t kRequestService = 0x40;
// The input buffer of a program message, as on the raw socket.
constexpr std::size_t kMaxProgramMessage = 64 << 10;
// Remote/local requests that send the counter back to its front panel.
constexpr std::uint8_t kRenDeassert = 0;
constexpr std::uint8_t kRenDeassertGtl = 2;
constexpr std::uint8_t kRenAddressGtl = 6;
constexpr std::uint8_t kRenLast = 6;

std::uint64_t Big(std::string_view bytes) {
  std::uint64_t v = 0;
  for (char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

void PutBig(std::string* out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

HislipProtocol::~HislipProtocol() = default;

int HislipProtocol::Connect() {
  const int id = nextConnection_++;
  connections_[id];
  return id;
}

void HislipProtocol::Disconnect(int connection) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  if (Session* s = it->second.session) EndSession(*s);
  connections_.erase(connection);
}

void HislipProtocol::EndSession(Session& s) {
  // A session lives only with both its channels; its locks go with it.
  for (int id : {s.sync, s.async}) {
    auto it = connections_.find(id);
    if (it == connections_.end()) continue;
    it->second.session = nullptr;
    it->second.closing = true;
  }
  const bool heldLock = s.exclusive || s.shared;
  sessions_.erase(s.id);
  if (heldLock) ServePendingLocks(Clock::now());
}

const std::string& HislipProtocol::Output(int connection) const {
  static const std::string kNone;
  auto it = connections_.find(connection);
  return it == connections_.end() ? kNone : it->second.out;
}

void HislipProtocol::Consume(int connection, std::size_t count) {
  auto it = connections_.find(connection);
  if (it != connections_.end()) it->second.out.erase(0, count);
}

bool HislipProtocol::Closing(int connection) const {
  auto it = connections_.find(connection);
  return it == connections_.end() || it->second.closing;
}

std::vector<int> HislipProtocol::Connections() const {
  std::vector<int> ids;
  for (const auto& [id, c] : connections_) ids.push_back(id);
  return ids;
}

void HislipProtocol::Receive(int connection, std::string_view bytes, Clock::time_point now) {
  auto it = connections_.find(connection);
  if (it == connections_.end() || it->second.closing) return;
  Connection& c = it->second;
  if (c.skip > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(c.skip, bytes.size()));
    c.skip -= n;
    bytes.remove_prefix(n);
  }
  c.in.append(bytes);
  Process(connection, now);
}

void HislipProtocol::Process(int connection, Clock::time_point now) {
  for (;;) {
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    if (c.closing || c.skip > 0) return;
    // A session another holds the lock against waits with its data until the lock is free.
    if (c.session && !c.isAsync && Blocked(*c.session)) return;
    if ((!c.in.empty() && c.in[0] != 'H') || (c.in.size() > 1 && c.in[1] != 'S')) {
      Fatal(connection, kFatalBadHeader, "a message does not start with \"HS\"");
      return;
    }
    if (c.in.size() < kHeaderSize) return;
    const Header h{static_cast<std::uint8_t>(c.in[2]), static_cast<std::uint8_t>(c.in[3]),
                   static_cast<std::uint32_t>(Big(std::string_view(c.in).substr(4, 4))),
                   Big(std::string_view(c.in).substr(8, 8))};
    if (h.length > kMaxMessageSize) {
      // Dropped whole, the connection carries on with the next message.
      const std::uint64_t held = c.in.size() - kHeaderSize;
      c.skip = held >= h.length ? 0 : h.length - held;
      c.in.erase(0,
                 kHeaderSize + static_cast<std::size_t>(std::min<std::uint64_t>(held, h.length)));
      Send(connection, kError, kErrorTooLarge, 0, "message too large");
      if (c.session && !c.isAsync && (h.type == kData || h.type == kDataEnd)) {
        c.session->link->RefuseTooLong();
        c.session->message.clear();
        c.session->discarding = h.type == kData;
      }
      continue;
    }
    if (c.in.size() - kHeaderSize < h.length) return;
    const std::string payload = c.in.substr(kHeaderSize, static_cast<std::size_t>(h.length));
    c.in.erase(0, kHeaderSize + static_cast<std::size_t>(h.length));

    if (h.type == kFatalError) {  // the client gives up on the connection
      if (c.session) {
        EndSession(*c.session);
      } else {
        c.closing = true;
      }
      return;
    }
    if (!c.session) {
      if (!HandleFirst(connection, c, h, payload)) return;
      continue;
    }
    Session& s = *c.session;
    if (s.async < 0 || s.sync < 0) {
      Fatal(connection, kFatalNotEstablished, "both channels must be open first");
      return;
    }
    if (c.isAsync) {
      HandleAsync(s, h, payload, now);
    } else {
      HandleSync(s, h, payload);
    }
  }
}

bool HislipProtocol::HandleFirst(int connection, Connection& c, const Header& h,
                                 std::string_view payload) {
  if (h.type == kInitialize) {
    if (!payload.empty() && !EqualsNoCase(payload, "hislip0")) {
      Fatal(connection, kFatalUnidentified, "no such sub-address; this counter is hislip0");
      return false;
    }
    if (sessions_.size() >= kMaxSessions) {
      Fatal(connection, kFatalTooManyClients, "too many clients");
      return false;
    }
    std::uint16_t id = nextSessionId_;
    while (id == 0 || sessions_.count(id)) ++id;
    nextSessionId_ = static_cast<std::uint16_t>(id + 1);
    auto s = std::make_unique<Session>();
    s->id = id;
    s->link = counter_.NewClient();
    s->sync = connection;
    c.session = s.get();
    sessions_[id] = std::move(s);
    const std::uint16_t version =
        std::min<std::uint16_t>(static_cast<std::uint16_t>(h.parameter >> 16), kServerVersion);
    // Sessions start in synchronized mode; a device clear may switch them.
    Send(connection, kInitializeResponse, 0, (std::uint32_t{version} << 16) | id);
    return true;
  }
  if (h.type == kAsyncInitialize) {
    auto it = sessions_.find(static_cast<std::uint16_t>(h.parameter & 0xffff));
    if (it == sessions_.end() || it->second->async >= 0) {
      Fatal(connection, kFatalInvalidInit, "no session waits for this asynchronous channel");
      return false;
    }
    it->second->async = connection;
    c.session = it->second.get();
    c.isAsync = true;
    Send(connection, kAsyncInitializeResponse, 0, kVendorId);
    return true;
  }
  Fatal(connection, kFatalInvalidInit, "a connection starts with Initialize or AsyncInitialize");
  return false;
}

void HislipProtocol::HandleSync(Session& s, const Header& h, std::string_view payload) {
  switch (h.type) {
    case kData:
    case kDataEnd:
    case kTrigger:
      if (h.control & kRmtDelivered) s.undelivered = false;
      if (s.clearing) return;  // what was under way when the clear began is dropped
      if (h.type == kTrigger) {
        s.link->Trigger();
        SendAnswers(s);  // a measurement that waited for the edge may have its answer now
        return;
      }
      TakeData(s, payload, h.type == kDataEnd, h.parameter);
      return;
    case kDeviceClearComplete:
      s.clearing = false;
      s.message.clear();
      s.discarding = false;
      // The client picks the mode here; both are served.
      s.overlap = (h.control & kOverlapMode) != 0;
      Send(s.sync, kDeviceClearAcknowledge, s.overlap ? kOverlapMode : 0, 0);
      return;
    default:
      Send(s.sync, kError, h.type >= 128 ? kErrorVendorMessage : kErrorUnrecognizedType, 0,
           "not a message for the synchronous channel");
      return;
  }
}

void HislipProtocol::HandleAsync(Session& s, const Header& h, std::string_view payload,
                                 Clock::time_point now) {
  switch (h.type) {
    case kAsyncMaximumMessageSize: {
      if (payload.size() == 8) s.clientMaxMessage = std::max<std::uint64_t>(Big(payload), 1);
      std::string size;
      PutBig(&size, kMaxMessageSize, 8);
      Send(s.async, kAsyncMaximumMessageSizeResponse, 0, 0, size);
      return;
    }
    case kAsyncDeviceClear:
      s.link->DeviceClear();
      s.message.clear();
      s.discarding = false;
      s.undelivered = false;
      s.replyDue.reset();
      s.clearing = true;
      Send(s.async, kAsyncDeviceClearAcknowledge, 0, 0);
      return;
    case kAsyncStatusQuery: {
      if (h.control & kRmtDelivered) s.undelivered = false;
      SendAnswers(s);  // a reply that fell due counts as waiting
      // Overlapped mode has no delivery reports: an answer that went out is no longer ours.
      Send(s.async, kAsyncStatusResponse, s.link->StatusByte(s.undelivered && !s.overlap), 0);
      return;
    }
    case kAsyncRemoteLocalControl:
      if (h.control > kRenLast) {
        Send(s.async, kError, kErrorUnrecognizedControl, 0, "no such remote/local request");
        return;
      }
      if (h.control == kRenDeassert || h.control == kRenDeassertGtl ||
          h.control == kRenAddressGtl) {
        s.link->GoToLocal();
      }
      Send(s.async, kAsyncRemoteLocalResponse, 0, 0);
      return;
    case kAsyncLock:
      Lock(s, h, payload, now);
      return;
    case kAsyncLockInfo: {
      std::uint32_t holders = 0;
      bool exclusive = false;
      for (const auto& [id, other] : sessions_) {
        holders += (other->exclusive || other->shared) ? 1 : 0;
        exclusive = exclusive || other->exclusive;
      }
      Send(s.async, kAsyncLockInfoResponse, exclusive ? 1 : 0, holders);
      return;
    }
    default:
      Send(s.async, kError, h.type >= 128 ? kErrorVendorMessage : kErrorUnrecognizedType, 0,
           "not a message for the asynchronous channel");
      return;
  }
}

// A program message ends at a line feed or at END, as on the bus.
void HislipProtocol::TakeData(Session& s, std::string_view data, bool end, std::uint32_t id) {
  while (!data.empty()) {
    const std::size_t lf = data.find('\n');
    const std::string_view part = data.substr(0, lf == std::string_view::npos ? lf : lf + 1);
    data.remove_prefix(part.size());
    if (!s.discarding) {
      if (s.message.size() + part.size() > kMaxProgramMessage + 1) {
        s.link->RefuseTooLong();
        s.message.clear();
        s.discarding = true;
      } else {
        s.message.append(part);
      }
    }
    if (lf != std::string_view::npos) {
      if (!s.discarding) {
        s.answerId = id;
        const std::string message = std::move(s.message);
        s.message.clear();
        if (!Deliver(s, message)) return;
      }
      s.message.clear();
      s.discarding = false;
    }
  }
  if (end) {
    if (!s.discarding && !s.message.empty()) {
      s.answerId = id;
      const std::string message = std::move(s.message);
      s.message.clear();
      if (!Deliver(s, message)) return;
    }
    s.message.clear();
    s.discarding = false;
  }
}

bool HislipProtocol::Deliver(Session& s, std::string_view message) {
  if (!s.link->Receive(message)) {
    EndSession(s);  // the disconnect fault: the link is down, and the session with it
    return false;
  }
  s.link->ClearReceived();  // that record is for tests in-process; --log is the server's
  SendAnswers(s);
  if (s.link->Disconnected()) {  // its last answer still goes out before the channels close
    EndSession(s);
    return false;
  }
  return true;
}

// Each reply the counter has ready goes out as Data messages the client's size allows, the
// last one DataEnd, under the id of the message that asked.
void HislipProtocol::SendAnswers(Session& s) {
  std::string reply;
  s.replyDue.reset();
  while (s.link->TryReply(&reply, &s.replyDue)) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(s.clientMaxMessage, kMaxMessageSize));
    std::string_view rest = reply;
    do {
      const std::string_view piece = rest.substr(0, chunk);
      rest.remove_prefix(piece.size());
      Send(s.sync, rest.empty() ? kDataEnd : kData, 0, s.answerId, piece);
    } while (!rest.empty());
    s.undelivered = true;
  }
  CheckServiceRequest(s);
}

void HislipProtocol::Lock(Session& s, const Header& h, std::string_view payload,
                          Clock::time_point now) {
  if (h.control == 0) {  // release: the exclusive lock first
    std::uint8_t answer = 3;
    if (s.exclusive) {
      s.exclusive = false;
      answer = 1;
    } else if (s.shared) {
      s.shared = false;
      s.sharedKey.clear();
      answer = 2;
    }
    Send(s.async, kAsyncLockResponse, answer, 0);
    if (answer != 3) ServePendingLocks(now);
    return;
  }
  if (h.control != 1 || s.pendingLock) {
    Send(s.async, kAsyncLockResponse, 3, 0);
    return;
  }
  const bool exclusive = payload.empty();
  const std::string key(payload);
  if (Grantable(s, exclusive, key)) {
    Grant(s, exclusive, key);
    Send(s.async, kAsyncLockResponse, 1, 0);
    return;
  }
  if (h.parameter == 0) {
    Send(s.async, kAsyncLockResponse, 0, 0);
    return;
  }
  LockRequest request{exclusive, key, std::nullopt};
  if (h.parameter != 0xFFFFFFFFu) request.deadline = now + std::chrono::milliseconds(h.parameter);
  s.pendingLock = request;
}

bool HislipProtocol::Grantable(const Session& s, bool exclusive, const std::string& key) const {
  for (const auto& [id, other] : sessions_) {
    if (other.get() == &s) continue;
    if (other->exclusive) return false;
    if (other->shared && (exclusive || other->sharedKey != key)) return false;
  }
  return true;
}

void HislipProtocol::Grant(Session& s, bool exclusive, const std::string& key) {
  if (exclusive) {
    s.exclusive = true;
  } else {
    s.shared = true;
    s.sharedKey = key;
  }
}

// Answers lock requests that can be granted now or have run out of time, oldest session first,
// then lets sessions that waited for the lock go on with their data.
void HislipProtocol::ServePendingLocks(Clock::time_point now) {
  for (auto& [id, s] : sessions_) {
    if (!s->pendingLock) continue;
    const LockRequest& r = *s->pendingLock;
    if (Grantable(*s, r.exclusive, r.key)) {
      Grant(*s, r.exclusive, r.key);
      s->pendingLock.reset();
      Send(s->async, kAsyncLockResponse, 1, 0);
    } else if (r.deadline && now >= *r.deadline) {
      s->pendingLock.reset();
      Send(s->async, kAsyncLockResponse, 0, 0);
    }
  }
  std::vector<int> waiting;
  for (auto& [id, s] : sessions_) {
    if (!Blocked(*s)) waiting.push_back(s->sync);
  }
  for (int connection : waiting) Process(connection, now);
}

bool HislipProtocol::Blocked(const Session& s) const {
  for (const auto& [id, other] : sessions_) {
    if (other.get() == &s) continue;
    if (other->exclusive) return true;
    if (other->shared && !(s.shared && s.sharedKey == other->sharedKey)) return true;
  }
  return false;
}

void HislipProtocol::Tick(Clock::time_point now) {
  std::vector<std::uint16_t> due;
  for (auto& [id, s] : sessions_) {
    if (s->replyDue && now >= *s->replyDue) due.push_back(id);
  }
  for (std::uint16_t id : due) {
    auto it = sessions_.find(id);
    if (it != sessions_.end()) SendAnswers(*it->second);
  }
  ServePendingLocks(now);
}

void HislipProtocol::Poll() {
  for (auto& [id, s] : sessions_) SendAnswers(*s);
}

// The counter requests service when RQS comes on: the client learns of it on the
// asynchronous channel, once per rising edge.
void HislipProtocol::CheckServiceRequest(Session& s) {
  const std::uint8_t stb = s.link->StatusByte(s.undelivered && !s.overlap);
  const bool rqs = (stb & kRequestService) != 0;
  if (rqs && !s.requesting) Send(s.async, kAsyncServiceRequest, stb, 0);
  s.requesting = rqs;
}

std::optional<Clock::time_point> HislipProtocol::NextDue() const {
  std::optional<Clock::time_point> next;
  auto consider = [&](const std::optional<Clock::time_point>& t) {
    if (t && (!next || *t < *next)) next = t;
  };
  for (const auto& [id, s] : sessions_) {
    consider(s->replyDue);
    if (s->pendingLock) consider(s->pendingLock->deadline);
  }
  return next;
}

void HislipProtocol::Send(int connection, std::uint8_t type, std::uint8_t control,
                          std::uint32_t parameter, std::string_view payload) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  std::string& out = it->second.out;
  out.push_back('H');
  out.push_back('S');
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(control));
  PutBig(&out, parameter, 4);
  PutBig(&out, payload.size(), 8);
  out.append(payload);
}

void HislipProtocol::Fatal(int connection, std::uint8_t code, std::string_view text) {
  Send(connection, kFatalError, code, 0, text);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  it->second.in.clear();
  if (Session* s = it->second.session) {
    EndSession(*s);
  } else {
    it->second.closing = true;
  }
}

}  // namespace zc::sim
