#include "vxi11_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "vxi11_rpc_client.h"
#include "vxi11_xdr.h"

namespace zc::visa {
namespace {

using namespace vxi11;

// The device gets the caller's time left as its io_timeout; we wait this much longer for its
// answer, so a device that keeps its word always has the last say.
constexpr auto kReplyGrace = std::chrono::milliseconds(1000);
// Connecting, and the short calls around a session (destroy_link, the abort channel).
constexpr auto kShortCall = std::chrono::milliseconds(1000);
// Our own bound on one device_read or device_write, whatever the device offers.
constexpr std::uint32_t kMaxChunk = 1u << 20;

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Deadline ReplyDeadline(Deadline deadline) {
  return deadline == Deadline::max() ? deadline : deadline + kReplyGrace;
}

// The time left as the device's io_timeout, in milliseconds; "for ever" is the largest value.
std::uint32_t IoTimeout(Deadline deadline) {
  if (deadline == Deadline::max()) return 0xFFFFFFFFu;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<std::uint32_t>(std::clamp<long long>(left, 0, 0xFFFFFFFEll));
}

ViStatus DeviceStatus(std::int32_t error) {
  switch (error) {
    case kNoError:
      return VI_SUCCESS;
    case kIoTimeout:
      return VI_ERROR_TMO;
    case kDeviceLockedByAnotherLink:
      return VI_ERROR_RSRC_LOCKED;
    case kAbort:
      return VI_ERROR_ABORT;
    case kInvalidLinkIdentifier:
      return VI_ERROR_CONN_LOST;  // the device no longer knows our link
    case kOperationNotSupported:
      return VI_ERROR_NSUP_OPER;
    case kNoLockHeldByThisLink:
      return VI_ERROR_SESN_NLOCKED;
    case kDeviceNotAccessible:
    case kInvalidAddress:
      return VI_ERROR_RSRC_NFOUND;
    case kOutOfResources:
      return VI_ERROR_ALLOC;
    default:
      return VI_ERROR_IO;
  }
}

void SetPort(sockaddr_storage* address, std::uint16_t port) {
  if (address->ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(port);
  }
}

class Vxi11Transport final : public Transport {
 public:
  explicit Vxi11Transport(Vxi11Ports ports) : ports_(ports) {}
  ~Vxi11Transport() override { Close(); }

  ViStatus Open(const ResourceName& name, Deadline deadline) override {
    Close();
    if (name.interface != InterfaceType::Tcpip || name.resourceClass != ResourceClass::Instr) {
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
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
      return VI_ERROR_RSRC_NFOUND;
    }
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
      sockaddr_storage address{};
      std::memcpy(&address, ai->ai_addr, ai->ai_addrlen);
      std::uint16_t corePort = ports_.core;
      if (corePort == 0) {
        status = AskPortMapper(address, ai->ai_addrlen, &corePort, deadline);
        if (status != VI_SUCCESS) continue;
      }
      SetPort(&address, corePort);
      status = core_.Connect(reinterpret_cast<sockaddr*>(&address), ai->ai_addrlen, deadline);
      if (status != VI_SUCCESS) continue;
      address_ = address;
      addressLength_ = ai->ai_addrlen;
      status = CreateLink(name.lanDevice.empty() ? "inst0" : name.lanDevice, deadline);
      if (status != VI_SUCCESS) core_.Close();
      break;  // the device answered: its word holds for every address of the host
    }
    ::freeaddrinfo(list);
    if (status == VI_SUCCESS) peerAddress_ = core_.PeerAddress();
    return status;
  }

  ViStatus Write(std::span<const std::uint8_t> data, std::size_t* written, Deadline deadline,
                 bool sendEnd) override {
    *written = 0;
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    if (data.empty() && !sendEnd) return VI_SUCCESS;
    std::size_t offset = 0;
    do {
      const std::size_t n = std::min<std::size_t>(maxRecvSize_, data.size() - offset);
      const bool last = offset + n == data.size();
      WriteParms parms{lid_, IoTimeout(deadline), 0, last && sendEnd ? kFlagEnd : 0,
                       data.subspan(offset, n)};
      std::span<const std::uint8_t> results;
      ViStatus st = CallCore(
          kDeviceWrite, [&](XdrWriter& w) { Encode(w, parms); }, &results, deadline);
      if (st != VI_SUCCESS) return st;
      XdrReader r(results);
      WriteResp resp;
      if (!Decode(r, &resp) || resp.size > n) return VI_ERROR_IO;
      offset += resp.size;
      *written = offset;
      if (resp.error != kNoError) return DeviceStatus(resp.error);
      // A device that takes nothing and says all is well would keep us here for ever.
      if (resp.size == 0 && n > 0) return VI_ERROR_IO;
    } while (offset < data.size());
    return VI_SUCCESS;
  }

  ViStatus Read(std::span<std::uint8_t> buf, std::size_t* got, Deadline deadline,
                const ReadEnd& end) override {
    *got = 0;
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    for (;;) {
      const auto request =
          static_cast<std::uint32_t>(std::min<std::size_t>(buf.size() - *got, kMaxChunk));
      ReadParms parms{lid_,
                      request,
                      IoTimeout(deadline),
                      0,
                      end.termCharEnabled ? kFlagTermCharSet : 0,
                      static_cast<std::int32_t>(end.termChar)};
      std::span<const std::uint8_t> results;
      ViStatus st = CallCore(
          kDeviceRead, [&](XdrWriter& w) { Encode(w, parms); }, &results, deadline);
      if (st != VI_SUCCESS) return st;
      XdrReader r(results);
      ReadResp resp;
      if (!Decode(r, &resp, request)) return VI_ERROR_IO;
      if (!resp.data.empty()) std::memcpy(buf.data() + *got, resp.data.data(), resp.data.size());
      *got += resp.data.size();
      if (resp.error != kNoError) return DeviceStatus(resp.error);
      if (end.termCharEnabled && (resp.reason & kReasonTermChar) && !resp.data.empty() &&
          resp.data.back() == end.termChar) {
        return VI_SUCCESS_TERM_CHAR;
      }
      if ((resp.reason & kReasonEnd) && !end.suppressEnd) return VI_SUCCESS;
      if (*got == buf.size()) return VI_SUCCESS_MAX_CNT;
      // Less than asked and no reason: the device had only that much for now; ask again while
      // there is time.
      if (resp.data.empty() && Clock::now() >= deadline) return VI_ERROR_TMO;
    }
  }

  ViStatus Clear(Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    // A call of ours that timed out may still keep the device busy: the abort channel ends it,
    // so the clear is not stuck behind it.
    if (core_.Outstanding()) SendAbort();
    return Generic(kDeviceClear, deadline, nullptr);
  }

  ViStatus GoToLocal(Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    return Generic(kDeviceLocal, deadline, nullptr);
  }

  ViStatus ControlRen(ViUInt16 mode, Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    switch (mode) {
      case VI_GPIB_REN_DEASSERT:
      case VI_GPIB_REN_DEASSERT_GTL:
      case VI_GPIB_REN_ADDRESS_GTL:
        return Generic(kDeviceLocal, deadline, nullptr);
      case VI_GPIB_REN_ASSERT:
      case VI_GPIB_REN_ASSERT_ADDRESS:
        return Generic(kDeviceRemote, deadline, nullptr);
      default:
        return VI_ERROR_NSUP_MODE;  // local lockout has no core-channel call
    }
  }

  ViStatus ReadStb(ViUInt16* stb, Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    std::uint32_t value = 0;
    ViStatus st = Generic(kDeviceReadStb, deadline, &value);
    if (st == VI_SUCCESS) *stb = static_cast<ViUInt16>(value & 0xFF);
    return st;
  }

  ViStatus AssertTrigger(Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    return Generic(kDeviceTrigger, deadline, nullptr);
  }

  // The device's lock is exclusive only: a shared lock stays this library's own.
  ViStatus LockDevice(ViAccessMode type, ViUInt32 timeoutMs, const std::string&,
                      Deadline) override {
    if (type != VI_EXCLUSIVE_LOCK || deviceLocked_) return VI_SUCCESS;
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    const Deadline wait = timeoutMs == VI_TMO_INFINITE
                              ? Deadline::max()
                              : Clock::now() + std::chrono::milliseconds(timeoutMs);
    LockParms parms{lid_, kFlagWaitLock, timeoutMs};
    std::span<const std::uint8_t> results;
    ViStatus st = CallCore(
        kDeviceLock, [&](XdrWriter& w) { Encode(w, parms); }, &results, wait);
    if (st != VI_SUCCESS) return st == VI_ERROR_TMO ? VI_ERROR_RSRC_LOCKED : st;
    st = ErrorResult(results);
    if (st == VI_ERROR_TMO) st = VI_ERROR_RSRC_LOCKED;
    if (st == VI_SUCCESS) deviceLocked_ = true;
    return st;
  }

  ViStatus UnlockDevice(Deadline deadline) override {
    if (!deviceLocked_) return VI_SUCCESS;
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    deviceLocked_ = false;
    std::span<const std::uint8_t> results;
    ViStatus st = CallCore(
        kDeviceUnlock, [&](XdrWriter& w) { w.I32(lid_); }, &results, deadline);
    if (st != VI_SUCCESS) return st;
    st = ErrorResult(results);
    return st == VI_ERROR_SESN_NLOCKED ? VI_SUCCESS : st;
  }

  // Whether the device offers an interrupt channel is learnt at the first wait.
  bool ServiceRequests() const override { return linked_; }

  ViStatus WaitServiceRequest(Deadline deadline) override {
    if (ViStatus st = Usable(); st != VI_SUCCESS) return st;
    if (ViStatus st = EnableInterrupts(deadline); st != VI_SUCCESS) return st;
    for (;;) {
      // A record already here: the device's device_intr_srq (or something we refuse).
      if (TakeInterruptCall()) return VI_SUCCESS;
      if (aborted_) return VI_ERROR_ABORT;
      const int fd = intrConn_ >= 0 ? intrConn_ : intrListen_;
      // In slices, so an abort is seen while the caller waits for ever.
      const auto left =
          deadline == Deadline::max()
              ? 100
              : std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return VI_ERROR_TMO;
      pollfd p{fd, POLLIN, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (n <= 0) continue;
      if (intrConn_ < 0) {
        intrConn_ = ::accept4(intrListen_, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      std::uint8_t chunk[4096];
      const ssize_t got = ::recv(intrConn_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got > 0) {
        intrInput_.insert(intrInput_.end(), chunk, chunk + got);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The device went; it connects again for its next request.
        ::close(intrConn_);
        intrConn_ = -1;
        intrInput_.clear();
        intrRecords_ = RecordAssembler(kMaxInterruptRecord);
      }
    }
  }

  ViStatus GetAttribute(ViAttr attr, void* out) override {
    if (attr == VI_ATTR_TCPIP_ADDR && !peerAddress_.empty()) {
      const std::size_t n = std::min<std::size_t>(peerAddress_.size(), VI_FIND_BUFLEN - 1);
      std::memcpy(out, peerAddress_.data(), n);
      static_cast<char*>(out)[n] = '\0';
      return VI_SUCCESS;
    }
    return VI_ERROR_NSUP_ATTR;
  }

  void Abort() override {
    aborted_ = true;
    core_.Shutdown();
  }

  void Close() override {
    if (linked_ && !aborted_ && core_.Connected()) {
      // Frees the device's side (and its lock) now rather than when it notices the socket.
      std::span<const std::uint8_t> results;
      CallCore(
          kDestroyLink, [&](XdrWriter& w) { w.I32(lid_); }, &results, Clock::now() + kShortCall);
    }
    linked_ = false;
    deviceLocked_ = false;
    for (int* fd : {&intrConn_, &intrListen_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    intrEnabled_ = false;
    intrInput_.clear();
    intrRecords_ = RecordAssembler(kMaxInterruptRecord);
    core_.Close();
    abort_.Close();
    peerAddress_.clear();
  }

 private:
  ViStatus Usable() const {
    if (aborted_) return VI_ERROR_ABORT;
    if (!linked_ || !core_.Connected()) return VI_ERROR_CONN_LOST;
    return VI_SUCCESS;
  }

  ViStatus CallCore(std::uint32_t procedure, const std::function<void(XdrWriter&)>& arguments,
                    std::span<const std::uint8_t>* results, Deadline deadline) {
    ViStatus st = core_.Call(kCoreProgram, kVxi11Version, procedure, arguments, results,
                             ReplyDeadline(deadline));
    return aborted_ ? VI_ERROR_ABORT : st;
  }

  static ViStatus ErrorResult(std::span<const std::uint8_t> results) {
    XdrReader r(results);
    std::int32_t error = 0;
    if (!r.I32(&error)) return VI_ERROR_IO;
    return DeviceStatus(error);
  }

  // device_readstb, _trigger, _clear, _remote, _local; *stb gets the status byte of readstb.
  ViStatus Generic(std::uint32_t procedure, Deadline deadline, std::uint32_t* stb) {
    GenericParms parms{lid_, 0, 0, IoTimeout(deadline)};
    std::span<const std::uint8_t> results;
    ViStatus st = CallCore(
        procedure, [&](XdrWriter& w) { Encode(w, parms); }, &results, deadline);
    if (st != VI_SUCCESS) return st;
    if (stb == nullptr) return ErrorResult(results);
    XdrReader r(results);
    ReadStbResp resp;
    if (!Decode(r, &resp)) return VI_ERROR_IO;
    *stb = resp.stb;
    return DeviceStatus(resp.error);
  }

  ViStatus AskPortMapper(sockaddr_storage address, socklen_t length, std::uint16_t* port,
                         Deadline deadline) {
    SetPort(&address, ports_.portMapper);
    Vxi11RpcClient mapper;
    if (ViStatus st = mapper.Connect(reinterpret_cast<sockaddr*>(&address), length, deadline);
        st != VI_SUCCESS) {
      return st;
    }
    std::span<const std::uint8_t> results;
    const Mapping wanted{kCoreProgram, kVxi11Version, kProtocolTcp, 0};
    ViStatus st = mapper.Call(
        kPortMapperProgram, kPortMapperVersion, kPortMapperGetPort,
        [&](XdrWriter& w) { Encode(w, wanted); }, &results, deadline);
    if (st != VI_SUCCESS) return st == VI_ERROR_NSUP_OPER ? VI_ERROR_RSRC_NFOUND : st;
    XdrReader r(results);
    std::uint32_t value = 0;
    if (!r.U32(&value) || value > 0xFFFF) return VI_ERROR_IO;
    if (value == 0) return VI_ERROR_RSRC_NFOUND;  // no VXI-11 server registered there
    *port = static_cast<std::uint16_t>(value);
    return VI_SUCCESS;
  }

  ViStatus CreateLink(const std::string& device, Deadline deadline) {
    CreateLinkParms parms{static_cast<std::int32_t>(::getpid()), false, 0, device};
    std::span<const std::uint8_t> results;
    ViStatus st = core_.Call(
        kCoreProgram, kVxi11Version, kCreateLink, [&](XdrWriter& w) { Encode(w, parms); }, &results,
        deadline);
    if (st != VI_SUCCESS) return st == VI_ERROR_NSUP_OPER ? VI_ERROR_RSRC_NFOUND : st;
    XdrReader r(results);
    CreateLinkResp resp;
    if (!Decode(r, &resp)) return VI_ERROR_IO;
    if (resp.error != kNoError) return DeviceStatus(resp.error);
    lid_ = resp.lid;
    abortPort_ = static_cast<std::uint16_t>(resp.abortPort);
    maxRecvSize_ = std::clamp(resp.maxRecvSize, kMinMaxRecvSize, kMaxChunk);
    linked_ = true;
    return VI_SUCCESS;
  }

  // Listens for the device's calls and tells it where: create_intr_chan, then
  // device_enable_srq. VI_ERROR_NSUP_OPER when the device (or an IPv6 link) has no interrupts.
  ViStatus EnableInterrupts(Deadline deadline) {
    if (intrEnabled_) return VI_SUCCESS;
    sockaddr_storage local{};
    socklen_t length = 0;
    if (!core_.LocalAddress(&local, &length) || local.ss_family != AF_INET) {
      return VI_ERROR_NSUP_OPER;
    }
    auto* in = reinterpret_cast<sockaddr_in*>(&local);
    in->sin_port = 0;
    if (intrListen_ < 0) {
      intrListen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (intrListen_ < 0) return VI_ERROR_SYSTEM_ERROR;
      if (::bind(intrListen_, reinterpret_cast<sockaddr*>(in), sizeof *in) != 0 ||
          ::listen(intrListen_, 2) != 0 ||
          ::getsockname(intrListen_, reinterpret_cast<sockaddr*>(in), &length) != 0) {
        return VI_ERROR_SYSTEM_ERROR;
      }
    }
    const RemoteFunc where{ntohl(in->sin_addr.s_addr), ntohs(in->sin_port)};
    std::span<const std::uint8_t> results;
    ViStatus st = CallCore(
        kCreateInterruptChannel, [&](XdrWriter& w) { Encode(w, where); }, &results, deadline);
    if (st == VI_SUCCESS) st = ErrorResult(results);
    // Already there (made by an earlier wait that gave up): ours all the same.
    if (st != VI_SUCCESS && !(st == VI_ERROR_IO && AlreadyEstablished(results))) {
      return st == VI_ERROR_ABORT || st == VI_ERROR_CONN_LOST ? st : VI_ERROR_NSUP_OPER;
    }
    static constexpr std::uint8_t kHandle[] = {'z', 'c', '4', '1', '0', '0'};
    const EnableSrqParms enable{lid_, true, kHandle};
    st = CallCore(
        kDeviceEnableSrq, [&](XdrWriter& w) { Encode(w, enable); }, &results, deadline);
    if (st == VI_SUCCESS) st = ErrorResult(results);
    if (st != VI_SUCCESS) {
      return st == VI_ERROR_ABORT || st == VI_ERROR_CONN_LOST ? st : VI_ERROR_NSUP_OPER;
    }
    intrEnabled_ = true;
    return VI_SUCCESS;
  }

  static bool AlreadyEstablished(std::span<const std::uint8_t> results) {
    XdrReader r(results);
    std::int32_t error = 0;
    return r.I32(&error) && error == kChannelAlreadyEstablished;
  }

  // Takes one record from what the interrupt connection brought; true when it was a service
  // request. Every call gets its (empty) answer, as RPC has it.
  bool TakeInterruptCall() {
    while (!intrInput_.empty()) {
      const std::size_t used = intrRecords_.Feed(intrInput_);
      intrInput_.erase(intrInput_.begin(), intrInput_.begin() + static_cast<std::ptrdiff_t>(used));
      if (intrRecords_.Failed()) {
        ::close(intrConn_);
        intrConn_ = -1;
        intrInput_.clear();
        intrRecords_ = RecordAssembler(kMaxInterruptRecord);
        return false;
      }
      if (!intrRecords_.Ready()) continue;
      std::optional<Call> call = DecodeCall(intrRecords_.Record());
      intrRecords_.Next();
      if (!call) continue;
      const bool srq = call->program == kInterruptProgram && call->version == kVxi11Version &&
                       call->procedure == kDeviceInterruptSrq;
      RecordBuilder reply;
      XdrWriter w = reply.Writer();
      WriteAcceptedReply(w, call->xid, srq ? kSuccess : kProcedureUnavailable);
      const auto& bytes = reply.Finish();
      [[maybe_unused]] ssize_t n =
          ::send(intrConn_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (srq) return true;
    }
    return false;
  }

  // device_abort on the abort channel, connected on first use; best effort, briefly.
  void SendAbort() {
    if (abortPort_ == 0) return;
    const Deadline deadline = Clock::now() + kShortCall;
    if (!abort_.Connected()) {
      sockaddr_storage address = address_;
      SetPort(&address, abortPort_);
      if (abort_.Connect(reinterpret_cast<sockaddr*>(&address), addressLength_, deadline) !=
          VI_SUCCESS) {
        return;
      }
    }
    std::span<const std::uint8_t> results;
    abort_.Call(
        kAbortProgram, kVxi11Version, kDeviceAbort, [&](XdrWriter& w) { w.I32(lid_); }, &results,
        deadline);
  }

  Vxi11Ports ports_;
  Vxi11RpcClient core_;
  Vxi11RpcClient abort_;
  sockaddr_storage address_{};
  socklen_t addressLength_ = 0;
  std::string peerAddress_;
  std::int32_t lid_ = 0;
  std::atomic<bool> linked_{false};  // read by ServiceRequests from any thread
  bool deviceLocked_ = false;
  std::uint16_t abortPort_ = 0;
  std::uint32_t maxRecvSize_ = kMinMaxRecvSize;
  std::atomic<bool> aborted_{false};
  // The interrupt channel: we listen, the device connects and calls device_intr_srq.
  static constexpr std::size_t kMaxInterruptRecord = 4096;
  int intrListen_ = -1;
  int intrConn_ = -1;
  bool intrEnabled_ = false;
  std::vector<std::uint8_t> intrInput_;
  RecordAssembler intrRecords_{kMaxInterruptRecord};
};

bool ParsePort(const std::string& text, std::uint16_t* port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 65535) {
    return false;
  }
  *port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::optional<Vxi11Ports> Vxi11PortsFrom(
    const std::vector<std::pair<std::string, std::string>>& options, std::string* error) {
  Vxi11Ports ports;
  for (const auto& [rawKey, value] : options) {
    std::string key = LowerCopy(rawKey);
    std::replace(key.begin(), key.end(), '-', '_');
    std::uint16_t* target = key == "portmapper_port" ? &ports.portMapper
                            : key == "core_port"     ? &ports.core
                                                     : nullptr;
    if (target == nullptr) {
      if (error) {
        *error = "unknown key '" + rawKey +
                 "' for a VXI-11 instrument (known: portmapper_port, core_port)";
      }
      return std::nullopt;
    }
    if (!ParsePort(value, target)) {
      if (error) *error = rawKey + " wants a port number from 1 to 65535, not '" + value + "'";
      return std::nullopt;
    }
  }
  return ports;
}

bool IsVxi11Device(const std::string& lanDevice) {
  return LowerCopy(lanDevice).rfind("hislip", 0) != 0;
}

Vxi11Ports Vxi11PortsFor(const ResourceName& name, const Config& config) {
  const std::string canonical = name.Canonical();
  for (const DeclaredResource& res : config.resources) {
    if (res.simulated || res.name.Canonical() != canonical) continue;
    // The configuration was checked when it was read: a bad section never gets this far.
    if (auto ports = Vxi11PortsFrom(res.options, nullptr)) return *ports;
  }
  return {};
}

std::unique_ptr<Transport> MakeVxi11Transport(Vxi11Ports ports) {
  return std::make_unique<Vxi11Transport>(ports);
}

}  // namespace zc::visa
