#include "hislip_transport.h"

#include <netdb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hislip_channel.h"
#include "hislip_message.h"

namespace zc::visa {
namespace {

using hislip::Message;
using hislip::MessageType;

// What this client accepts from the server by default (VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB).
constexpr ViUInt32 kDefaultMaxMessageKb = 1024;
// A server's own lock wait is bounded by the caller's timeout; its answer gets this much more.
constexpr auto kLockAnswerMargin = std::chrono::seconds(5);

class HislipTransport final : public Transport {
 public:
  ~HislipTransport() override { Close(); }

  ViStatus Open(const ResourceName& name, Deadline deadline) override {
    std::string subAddress;
    std::uint16_t port = 0;
    if (name.resourceClass != ResourceClass::Instr ||
        !hislip::ParseHislipDevice(name.lanDevice, &subAddress, &port)) {
      return VI_ERROR_RSRC_NFOUND;
    }
    std::string host = name.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 ||
        list == nullptr) {
      return VI_ERROR_RSRC_NFOUND;
    }
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      status = sync_.Connect(*ai, deadline);
      if (status != VI_SUCCESS) continue;
      status = async_.Connect(*ai, deadline);
      if (status == VI_SUCCESS) {
        char text[NI_MAXHOST] = {};
        if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0) {
          peerAddress_ = text;
        }
        break;
      }
      sync_.Close();
    }
    ::freeaddrinfo(list);
    if (status != VI_SUCCESS) return status;
    status = Initialize(subAddress, deadline);
    if (status != VI_SUCCESS) Close();
    return status;
  }

  ViStatus Write(std::span<const std::uint8_t> data, std::size_t* written, Deadline deadline,
                 bool sendEnd) override {
    *written = 0;
    if (ViStatus st = Ready(deadline); st != VI_SUCCESS) return st;
    if (data.empty() && !sendEnd) return VI_SUCCESS;
    // A new message makes an unread answer stale in synchronized mode: it will not be read.
    if (!overlap_ && sendEnd) {
      in_.clear();
      start_ = 0;
      endAtBack_ = false;
    }
    const std::size_t chunk =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(serverMaxMessage_, 1, 1u << 20));
    std::size_t done = 0;
    do {
      const std::size_t n = std::min(chunk, data.size() - done);
      const bool last = done + n == data.size();
      const MessageType type = last && sendEnd ? MessageType::DataEnd : MessageType::Data;
      ViStatus st = SendSync(type, data.subspan(done, n), deadline);
      if (st != VI_SUCCESS) return st;
      done += n;
      *written = done;
    } while (done < data.size());
    if (sendEnd) newWindow_ = true;  // the next message starts a new query
    return VI_SUCCESS;
  }

  ViStatus Read(std::span<std::uint8_t> buf, std::size_t* got, Deadline deadline,
                const ReadEnd& end) override {
    *got = 0;
    if (ViStatus st = Ready(deadline); st != VI_SUCCESS) return st;
    std::size_t scanned = 0;
    for (;;) {
      const std::size_t available = in_.size() - start_;
      const std::size_t limit = std::min(available, buf.size());
      if (end.termCharEnabled) {
        for (; scanned < limit; ++scanned) {
          if (in_[start_ + scanned] == end.termChar) {
            const bool whole = endAtBack_ && scanned + 1 == available;
            ViStatus st = Hand(buf, got, scanned + 1, VI_SUCCESS_TERM_CHAR);
            if (whole) Delivered();
            return st;
          }
        }
      }
      if (endAtBack_ && !end.suppressEnd && available <= buf.size()) {
        Delivered();
        return Hand(buf, got, available, VI_SUCCESS);
      }
      if (available >= buf.size()) return Hand(buf, got, buf.size(), VI_SUCCESS_MAX_CNT);
      endAtBack_ = false;  // the END is ignored: the read goes on into the next message
      ViStatus st = ReceiveData(deadline);
      if (st != VI_SUCCESS) return Hand(buf, got, std::min(in_.size() - start_, buf.size()), st);
    }
  }

  ViStatus Clear(Deadline deadline) override {
    if (aborted_) return VI_ERROR_ABORT;
    if (sync_.Broken() || async_.Broken()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(asyncMutex_);
    Message reply;
    ViStatus st = AsyncExchange(MessageType::AsyncDeviceClear, 0, 0, {},
                                MessageType::AsyncDeviceClearAcknowledge, &reply, deadline);
    if (st != VI_SUCCESS) return st;
    const std::uint8_t features = overlapWanted_ ? hislip::kOverlapMode : 0;
    st = sync_.Send(MessageType::DeviceClearComplete, features, 0, {}, deadline, aborted_);
    if (st != VI_SUCCESS) return st;
    // Whatever the server sent before the clear goes unread, up to its acknowledgement.
    for (;;) {
      st = sync_.Receive(&reply, deadline, aborted_);
      if (st != VI_SUCCESS) return st;
      if (reply.Type() == MessageType::DeviceClearAcknowledge) break;
      if (reply.Type() == MessageType::FatalError) return Fatal();
    }
    overlap_ = (reply.header.controlCode & hislip::kOverlapMode) != 0;
    overlapWanted_ = overlap_;
    messageId_ = hislip::kFirstMessageId;
    expectFrom_ = std::nullopt;
    newWindow_ = false;
    anySent_ = false;
    in_.clear();
    start_ = 0;
    endAtBack_ = false;
    rmtDelivered_ = false;
    return VI_SUCCESS;
  }

  ViStatus GoToLocal(Deadline deadline) override {
    return ControlRen(VI_GPIB_REN_ADDRESS_GTL, deadline);
  }

  // The remote/local requests have the same numbers as viGpibControlREN's modes.
  ViStatus ControlRen(ViUInt16 mode, Deadline deadline) override {
    if (ViStatus st = Ready(deadline); st != VI_SUCCESS) return st;
    std::lock_guard lock(asyncMutex_);
    Message reply;
    return AsyncExchange(MessageType::AsyncRemoteLocalControl, static_cast<std::uint8_t>(mode),
                         LastMessageId(), {}, MessageType::AsyncRemoteLocalResponse, &reply,
                         deadline);
  }

  ViStatus ReadStb(ViUInt16* stb, Deadline deadline) override {
    if (ViStatus st = Ready(deadline); st != VI_SUCCESS) return st;
    std::lock_guard lock(asyncMutex_);
    Message reply;
    const std::uint8_t control = rmtDelivered_ ? hislip::kRmtDelivered : 0;
    ViStatus st = AsyncExchange(MessageType::AsyncStatusQuery, control, LastMessageId(), {},
                                MessageType::AsyncStatusResponse, &reply, deadline);
    if (st != VI_SUCCESS) return st;
    rmtDelivered_ = false;  // the server knows now
    *stb = reply.header.controlCode;
    return VI_SUCCESS;
  }

  bool ServiceRequests() const override { return true; }

  ViStatus WaitServiceRequest(Deadline deadline) override {
    if (aborted_) return VI_ERROR_ABORT;
    if (async_.Broken()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(asyncMutex_);
    for (;;) {
      if (serviceRequests_ > 0) {
        --serviceRequests_;
        return VI_SUCCESS;
      }
      Message m;
      ViStatus st = async_.Receive(&m, deadline, aborted_);
      if (st != VI_SUCCESS) return st;
      if (m.Type() == MessageType::FatalError) return Fatal();
      Notice(m);  // anything else here is stray and skipped
    }
  }

  ViStatus AssertTrigger(Deadline deadline) override {
    if (ViStatus st = Ready(deadline); st != VI_SUCCESS) return st;
    return SendSync(MessageType::Trigger, {}, deadline);
  }

  ViStatus LockDevice(ViAccessMode type, ViUInt32 timeoutMs, const std::string& key,
                      Deadline deadline) override {
    if (aborted_) return VI_ERROR_ABORT;
    if (async_.Broken()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(asyncMutex_);
    const std::string_view name = type == VI_EXCLUSIVE_LOCK ? std::string_view() : key;
    Message reply;
    const Deadline answerBy = deadline == Deadline::max() ? deadline : deadline + kLockAnswerMargin;
    ViStatus st = AsyncExchange(MessageType::AsyncLock, hislip::kLockRequest, timeoutMs,
                                {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()},
                                MessageType::AsyncLockResponse, &reply, answerBy);
    if (st != VI_SUCCESS) return st;
    return reply.header.controlCode == hislip::kLockSuccess ? VI_SUCCESS : VI_ERROR_RSRC_LOCKED;
  }

  ViStatus UnlockDevice(Deadline deadline) override {
    if (aborted_) return VI_ERROR_ABORT;
    if (async_.Broken()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(asyncMutex_);
    Message reply;
    ViStatus st = AsyncExchange(MessageType::AsyncLock, hislip::kLockRelease, LastMessageId(), {},
                                MessageType::AsyncLockResponse, &reply, deadline);
    if (st != VI_SUCCESS) return st;
    return reply.header.controlCode == hislip::kLockError ? VI_ERROR_SESN_NLOCKED : VI_SUCCESS;
  }

  ViStatus GetAttribute(ViAttr attr, void* out) override {
    switch (attr) {
      case VI_ATTR_TCPIP_ADDR: {
        // The address the connection went to, as a host name resolves to one.
        if (peerAddress_.empty()) return VI_ERROR_NSUP_ATTR;
        const std::size_t n = std::min<std::size_t>(peerAddress_.size(), VI_FIND_BUFLEN - 1);
        std::memcpy(out, peerAddress_.data(), n);
        static_cast<char*>(out)[n] = '\0';
        return VI_SUCCESS;
      }
      case VI_ATTR_TCPIP_HISLIP_VERSION: {
        // ViVersion: major in bits 20 and up, minor in bits 8 to 19.
        const ViVersion v = (static_cast<ViVersion>(version_ >> 8) << 20) |
                            (static_cast<ViVersion>(version_ & 0xff) << 8);
        std::memcpy(out, &v, sizeof v);
        return VI_SUCCESS;
      }
      case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB: {
        const ViUInt32 kb = maxMessageKb_.load();
        std::memcpy(out, &kb, sizeof kb);
        return VI_SUCCESS;
      }
      case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN: {
        const ViBoolean on = overlapWanted_.load() ? VI_TRUE : VI_FALSE;
        std::memcpy(out, &on, sizeof on);
        return VI_SUCCESS;
      }
      default:
        return VI_ERROR_NSUP_ATTR;
    }
  }

  ViStatus SetAttribute(ViAttr attr, ViAttrState value) override {
    switch (attr) {
      case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB:
        if (value == 0 || value > 0x3FFFFF) return VI_ERROR_NSUP_ATTR_STATE;
        maxMessageKb_.store(static_cast<ViUInt32>(value));
        return VI_SUCCESS;
      case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN:
        if (value != VI_TRUE && value != VI_FALSE) return VI_ERROR_NSUP_ATTR_STATE;
        overlapWanted_.store(value == VI_TRUE);
        return VI_SUCCESS;
      default:
        return VI_ERROR_NSUP_ATTR;
    }
  }

  void Abort() override {
    aborted_ = true;
    sync_.Shutdown();
    async_.Shutdown();
  }

  void Close() override {
    sync_.Close();
    async_.Close();
    in_.clear();
    start_ = 0;
  }

 private:
  ViStatus Initialize(const std::string& subAddress, Deadline deadline) {
    const std::uint32_t parameter =
        (static_cast<std::uint32_t>(hislip::kProtocolVersion) << 16) | hislip::kVendorId;
    ViStatus st =
        sync_.Send(MessageType::Initialize, 0, parameter,
                   {reinterpret_cast<const std::uint8_t*>(subAddress.data()), subAddress.size()},
                   deadline, aborted_);
    if (st != VI_SUCCESS) return st;
    Message reply;
    st = sync_.Receive(&reply, deadline, aborted_);
    if (st != VI_SUCCESS) return st;
    if (reply.Type() != MessageType::InitializeResponse) return VI_ERROR_RSRC_NFOUND;
    version_ = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(reply.header.parameter >> 16, hislip::kProtocolVersion));
    const std::uint16_t sessionId = static_cast<std::uint16_t>(reply.header.parameter & 0xffff);
    overlap_ = (reply.header.controlCode & hislip::kOverlapMode) != 0;
    overlapWanted_ = overlap_;

    st = AsyncExchange(MessageType::AsyncInitialize, 0, sessionId, {},
                       MessageType::AsyncInitializeResponse, &reply, deadline);
    if (st != VI_SUCCESS) return st == VI_ERROR_IO ? VI_ERROR_RSRC_NFOUND : st;
    return SendMaximumMessageSize(deadline);
  }

  // Tells the server how much we take in one message; learns how much it does.
  ViStatus SendMaximumMessageSize(Deadline deadline) {
    const ViUInt32 kb = maxMessageKb_.load();
    const std::vector<std::uint8_t> size = hislip::EncodeSize(std::uint64_t{kb} * 1024);
    Message reply;
    ViStatus st = AsyncExchange(MessageType::AsyncMaximumMessageSize, 0, 0, size,
                                MessageType::AsyncMaximumMessageSizeResponse, &reply, deadline);
    if (st != VI_SUCCESS) return st;
    std::optional<std::uint64_t> server = hislip::DecodeSize(reply.payload);
    if (!server || *server == 0) return Fatal();
    serverMaxMessage_ = *server;
    appliedMaxKb_ = kb;
    return VI_SUCCESS;
  }

  // Before every transfer: the link is usable, and settings changed since take effect.
  ViStatus Ready(Deadline deadline) {
    if (aborted_) return VI_ERROR_ABORT;
    if (sync_.Broken() || async_.Broken()) return VI_ERROR_CONN_LOST;
    if (maxMessageKb_.load() != appliedMaxKb_) {
      std::lock_guard lock(asyncMutex_);
      if (ViStatus st = SendMaximumMessageSize(deadline); st != VI_SUCCESS) return st;
    }
    // The mode changes only through a device clear, which asks for it.
    if (overlapWanted_.load() != overlap_) {
      const bool wanted = overlapWanted_.load();
      if (ViStatus st = Clear(deadline); st != VI_SUCCESS) return st;
      if (overlap_ != wanted) {
        overlapWanted_ = overlap_;  // the server keeps its own mode
        return VI_ERROR_NSUP_ATTR_STATE;
      }
    }
    return VI_SUCCESS;
  }

  ViStatus SendSync(MessageType type, std::span<const std::uint8_t> payload, Deadline deadline) {
    const std::uint8_t control = rmtDelivered_ ? hislip::kRmtDelivered : 0;
    const std::uint32_t id = messageId_;
    ViStatus st = sync_.Send(type, control, id, payload, deadline, aborted_);
    if (st != VI_SUCCESS) return st;
    rmtDelivered_ = false;
    messageId_ += 2;
    anySent_ = true;
    // A trigger asks nothing: the answer awaited is still that of the last query.
    if (type != MessageType::Trigger && (newWindow_ || !expectFrom_)) {
      expectFrom_ = id;
      newWindow_ = false;
    }
    return VI_SUCCESS;
  }

  std::uint32_t LastMessageId() const { return messageId_ - 2; }

  // Takes the next Data or DataEnd that answers our latest message into in_.
  ViStatus ReceiveData(Deadline deadline) {
    for (;;) {
      Message m;
      ViStatus st = sync_.Receive(&m, deadline, aborted_);
      if (st != VI_SUCCESS) return st;
      switch (m.Type()) {
        case MessageType::Data:
        case MessageType::DataEnd:
          if (!overlap_ && !Current(m.header.parameter)) continue;  // answers an older query
          if (start_ > 0 && start_ * 2 >= in_.size()) {
            in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
          }
          in_.insert(in_.end(), m.payload.begin(), m.payload.end());
          endAtBack_ = m.Type() == MessageType::DataEnd;
          if (!m.payload.empty() || endAtBack_) return VI_SUCCESS;
          continue;
        case MessageType::Interrupted:
          // The answer under way was cut off by our next message: what came of it goes.
          in_.clear();
          start_ = 0;
          endAtBack_ = false;
          continue;
        case MessageType::FatalError:
          return Fatal();
        case MessageType::Error:
          return VI_ERROR_IO;
        default:
          continue;  // nothing else belongs on this channel now; a stray one is skipped
      }
    }
  }

  // In synchronized mode an answer carries the id of the message that completed the query: one
  // of those sent since our last END.
  bool Current(std::uint32_t id) const {
    if (!anySent_ || !expectFrom_) return true;
    return static_cast<std::uint32_t>(LastMessageId() - id) <=
           static_cast<std::uint32_t>(LastMessageId() - *expectFrom_);
  }

  // Sends a request on the asynchronous channel and waits for its answer; service requests
  // and other notices that arrive meanwhile are skipped. Caller holds asyncMutex_.
  ViStatus AsyncExchange(MessageType type, std::uint8_t control, std::uint32_t parameter,
                         std::span<const std::uint8_t> payload, MessageType answer, Message* reply,
                         Deadline deadline) {
    ViStatus st = async_.Send(type, control, parameter, payload, deadline, aborted_);
    if (st != VI_SUCCESS) return st;
    for (;;) {
      st = async_.Receive(reply, deadline, aborted_);
      if (st == VI_ERROR_TMO) {
        // Its answer may still come: answers come in order, so it is the next of its kind.
        ++late_[static_cast<std::uint8_t>(answer)];
        return st;
      }
      if (st != VI_SUCCESS) return st;
      if (Notice(*reply)) continue;
      if (reply->Type() == answer) return VI_SUCCESS;
      if (reply->Type() == MessageType::FatalError) return Fatal();
      if (reply->Type() == MessageType::Error) return VI_ERROR_IO;
    }
  }

  // Takes what the asynchronous channel carries besides answers: service requests, and
  // answers to requests that timed out. True when the message was one of those.
  bool Notice(const Message& m) {
    if (m.Type() == MessageType::AsyncServiceRequest) {
      ++serviceRequests_;
      return true;
    }
    std::uint32_t& late = late_[m.header.type];
    if (late == 0) return false;
    --late;
    return true;
  }

  // The server gave up on the connection: nothing more can go over it.
  ViStatus Fatal() {
    sync_.Break();
    async_.Break();
    return VI_ERROR_IO;
  }

  void Delivered() { rmtDelivered_ = true; }

  ViStatus Hand(std::span<std::uint8_t> buf, std::size_t* got, std::size_t n, ViStatus status) {
    if (n > 0) std::memcpy(buf.data(), in_.data() + start_, n);
    start_ += n;
    if (start_ == in_.size()) {
      in_.clear();
      start_ = 0;
      endAtBack_ = false;  // handed out with its last byte, or never came
    }
    *got = n;
    return status;
  }

  HislipChannel sync_;
  HislipChannel async_;
  std::mutex asyncMutex_;                  // one request at a time on the asynchronous channel
  std::array<std::uint32_t, 256> late_{};  // answers still owed to requests that timed out
  std::uint32_t serviceRequests_ = 0;      // come while waiting for something else
  std::atomic<bool> aborted_{false};

  std::string peerAddress_;  // numeric, of the server we reached
  std::uint16_t version_ = hislip::kProtocolVersion;
  bool overlap_ = false;
  std::atomic<bool> overlapWanted_{false};
  std::atomic<ViUInt32> maxMessageKb_{kDefaultMaxMessageKb};
  ViUInt32 appliedMaxKb_ = 0;
  std::uint64_t serverMaxMessage_ = 1u << 20;

  std::uint32_t messageId_ = hislip::kFirstMessageId;
  std::optional<std::uint32_t> expectFrom_;  // first message id since our last END
  bool newWindow_ = false;                   // an END went: the next message opens a query
  bool anySent_ = false;
  bool rmtDelivered_ = false;  // a whole answer reached the caller since our last message

  std::vector<std::uint8_t> in_;  // answer bytes not yet handed out, from start_ on
  std::size_t start_ = 0;
  bool endAtBack_ = false;  // the last byte of in_ carries END
};

}  // namespace

std::unique_ptr<Transport> MakeHislipTransport() {
  return std::make_unique<HislipTransport>();
}

bool IsHislipDevice(std::string_view lanDevice) {
  return hislip::IsHislipDevice(lanDevice);
}

}  // namespace zc::visa
