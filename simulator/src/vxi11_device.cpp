#include "vxi11_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zc::sim {
namespace {

using namespace vxi11;

// The raw server's input buffer: a longer message is refused whole (-223), as there.
constexpr std::size_t kMaxLine = 64 << 10;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// inst0, inst1, ...; and gpibN,A as a LAN-to-GPIB gateway would name the counter behind it.
bool KnownDevice(const std::string& name) {
  const std::string n = Lower(name);
  if (n.rfind("inst", 0) == 0) return Digits(std::string_view(n).substr(4));
  if (n.rfind("gpib", 0) == 0) {
    const std::size_t comma = n.find(',');
    if (comma == std::string::npos) return false;
    return Digits(std::string_view(n).substr(4, comma - 4)) &&
           Digits(std::string_view(n).substr(comma + 1));
  }
  return false;
}

Clock::time_point After(std::uint32_t ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

std::shared_ptr<Vxi11Device::Link> Vxi11Device::Find(int connection, std::int32_t lid) {
  std::lock_guard lock(mutex_);
  auto it = links_.find(lid);
  if (it == links_.end() || it->second->connection != connection) return nullptr;
  return it->second;
}

std::int32_t Vxi11Device::Access(std::int32_t lid, std::int32_t flags, std::uint32_t lockTimeout) {
  std::unique_lock lock(mutex_);
  auto mine = [&] { return lockHolder_ == 0 || lockHolder_ == lid || stopping_; };
  if (mine()) return kNoError;
  if ((flags & kFlagWaitLock) == 0) return kDeviceLockedByAnotherLink;
  return lockFreed_.wait_until(lock, After(lockTimeout), mine) ? kNoError
                                                               : kDeviceLockedByAnotherLink;
}

bool Vxi11Device::AcquireLock(std::int32_t lid, bool wait, std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  auto free = [&] { return lockHolder_ == 0 || lockHolder_ == lid || stopping_; };
  const bool got = free() || (wait && lockFreed_.wait_until(lock, After(timeoutMs), free));
  if (got && !stopping_) lockHolder_ = lid;
  return got && !stopping_;
}

std::int32_t Vxi11Device::CreateLink(int connection, const CreateLinkParms& p,
                                     CreateLinkResp* resp) {
  if (!KnownDevice(p.device)) return resp->error = kDeviceNotAccessible;
  auto link = std::make_shared<Link>();
  link->connection = connection;
  link->counter = counter_.NewClient();
  {
    std::lock_guard lock(mutex_);
    // Links are cheap but not free: a client making them in a loop is refused, not fed.
    const auto mine = std::count_if(links_.begin(), links_.end(), [&](const auto& entry) {
      return entry.second->connection == connection;
    });
    if (stopping_ || mine >= kMaxLinksPerConnection) return resp->error = kOutOfResources;
    link->lid = nextLid_++;
    if (nextLid_ <= 0) nextLid_ = 1;
  }
  if (p.lockDevice && !AcquireLock(link->lid, true, p.lockTimeout)) {
    return resp->error = kDeviceLockedByAnotherLink;
  }
  {
    std::lock_guard lock(mutex_);
    links_[link->lid] = link;
  }
  resp->error = kNoError;
  resp->lid = link->lid;
  resp->abortPort = abortPort_;
  resp->maxRecvSize = kMaxRecvSize;
  return kNoError;
}

void Vxi11Device::Deliver(Link& link, std::string_view message) {
  // A new message discards what is left of an answer read only in part.
  link.current.clear();
  link.currentPos = 0;
  link.counter->Receive(message);
  link.counter->ClearReceived();  // that record is for tests in-process; --log is the server's
}

// Messages end at a line feed as on the raw socket, and at END: a write without END is the
// start of a longer message.
std::int32_t Vxi11Device::Write(Link& link, const WriteParms& p, std::uint32_t* size) {
  std::string_view data(reinterpret_cast<const char*>(p.data.data()), p.data.size());
  *size = static_cast<std::uint32_t>(data.size());
  while (!data.empty()) {
    const std::size_t lf = data.find('\n');
    if (link.discarding) {
      if (lf == std::string_view::npos) break;
      link.discarding = false;
      data.remove_prefix(lf + 1);
      continue;
    }
    if (lf == std::string_view::npos) {
      if (link.input.size() + data.size() > kMaxLine) {
        link.input.clear();
        link.counter->RefuseTooLong();
        link.discarding = true;
      } else {
        link.input.append(data);
      }
      break;
    }
    if (link.input.size() + lf > kMaxLine) {
      link.input.clear();
      link.counter->RefuseTooLong();
    } else {
      link.input.append(data.substr(0, lf + 1));
      Deliver(link, link.input);
      link.input.clear();
    }
    data.remove_prefix(lf + 1);
  }
  if (p.flags & kFlagEnd) {
    if (link.discarding) {
      link.discarding = false;
    } else if (!link.input.empty()) {
      Deliver(link, link.input);
      link.input.clear();
    }
  }
  return kNoError;
}

std::int32_t Vxi11Device::Read(Link& link, const ReadParms& p, std::string* data,
                               std::int32_t* reason) {
  *reason = 0;
  if (!stopFlag_) link.abort = false;  // an abort is for the call under way, not the next one
  if (link.currentPos >= link.current.size()) {
    std::string message;
    switch (link.counter->Reply(&message, After(p.ioTimeout), &link.abort)) {
      case ReadStatus::Ok:
        break;
      case ReadStatus::Timeout:
        return kIoTimeout;
      case ReadStatus::Interrupted:
        return kAbort;
      case ReadStatus::Disconnected:
        return kIoError;
    }
    link.current = std::move(message);
    link.currentPos = 0;
  }
  std::size_t n =
      std::min<std::size_t>({p.requestSize, link.current.size() - link.currentPos, kMaxData});
  if (p.flags & kFlagTermCharSet) {
    const std::size_t hit =
        link.current.find(static_cast<char>(p.termChar & 0xFF), link.currentPos);
    if (hit != std::string::npos && hit < link.currentPos + n) {
      n = hit - link.currentPos + 1;
      *reason |= kReasonTermChar;
    }
  }
  data->assign(link.current, link.currentPos, n);
  link.currentPos += n;
  if (n == p.requestSize) *reason |= kReasonRequestCount;
  if (link.currentPos == link.current.size()) {
    *reason |= kReasonEnd;
    link.current.clear();
    link.currentPos = 0;
  }
  return kNoError;
}

void Vxi11Device::HandleCore(int connection, const Call& call, XdrWriter& w) {
  if (call.program != kCoreProgram) return WriteAcceptedReply(w, call.xid, kProgramUnavailable);
  if (call.version != kVxi11Version) return WriteAcceptedReply(w, call.xid, kProgramMismatch);
  XdrReader r(call.arguments);
  auto ok = [&] { WriteAcceptedReply(w, call.xid, kSuccess); };
  auto garbage = [&] { WriteAcceptedReply(w, call.xid, kGarbageArguments); };
  // The procedures that take Device_GenericParms and answer a Device_Error (or the status byte).
  auto generic = [&](auto&& operation) {
    GenericParms p;
    if (!Decode(r, &p)) return garbage();
    std::int32_t error = kInvalidLinkIdentifier;
    std::uint32_t value = 0;
    if (auto link = Find(connection, p.lid)) {
      error = Access(p.lid, p.flags, p.lockTimeout);
      if (error == kNoError) value = operation(*link);
    }
    ok();
    w.I32(error);
    if (call.procedure == kDeviceReadStb) w.U32(value);
  };
  switch (call.procedure) {
    case kNullProcedure:
      return ok();
    case kCreateLink: {
      CreateLinkParms p;
      if (!Decode(r, &p)) return garbage();
      CreateLinkResp resp;
      CreateLink(connection, p, &resp);
      ok();
      return Encode(w, resp);
    }
    case kDeviceWrite: {
      WriteParms p;
      if (!Decode(r, &p, kMaxData)) return garbage();
      WriteResp resp;
      auto link = Find(connection, p.lid);
      resp.error = link ? Access(p.lid, p.flags, p.lockTimeout) : kInvalidLinkIdentifier;
      if (resp.error == kNoError) resp.error = Write(*link, p, &resp.size);
      ok();
      return Encode(w, resp);
    }
    case kDeviceRead: {
      ReadParms p;
      if (!Decode(r, &p)) return garbage();
      std::string data;
      ReadResp resp;
      auto link = Find(connection, p.lid);
      resp.error = link ? Access(p.lid, p.flags, p.lockTimeout) : kInvalidLinkIdentifier;
      if (resp.error == kNoError) resp.error = Read(*link, p, &data, &resp.reason);
      resp.data = {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
      ok();
      return Encode(w, resp);
    }
    case kDeviceReadStb:
      return generic([](Link& l) -> std::uint32_t {
        return l.counter->StatusByte(l.currentPos < l.current.size());
      });
    case kDeviceTrigger:
      return generic([](Link& l) -> std::uint32_t {
        l.counter->Trigger();
        return 0;
      });
    case kDeviceClear:
      return generic([](Link& l) -> std::uint32_t {
        l.counter->DeviceClear();
        l.current.clear();
        l.currentPos = 0;
        l.input.clear();
        l.discarding = false;
        return 0;
      });
    case kDeviceRemote:
      return generic([](Link&) -> std::uint32_t { return 0; });
    case kDeviceLocal:
      return generic([](Link& l) -> std::uint32_t {
        l.counter->GoToLocal();
        return 0;
      });
    case kDeviceLock: {
      LockParms p;
      if (!Decode(r, &p)) return garbage();
      std::int32_t error = kInvalidLinkIdentifier;
      if (Find(connection, p.lid)) {
        error = AcquireLock(p.lid, (p.flags & kFlagWaitLock) != 0, p.lockTimeout)
                    ? kNoError
                    : kDeviceLockedByAnotherLink;
      }
      ok();
      return w.I32(error);
    }
    case kDeviceUnlock: {
      std::int32_t lid = 0;
      if (!r.I32(&lid)) return garbage();
      std::int32_t error = kInvalidLinkIdentifier;
      if (Find(connection, lid)) {
        std::lock_guard lock(mutex_);
        error = lockHolder_ == lid ? kNoError : kNoLockHeldByThisLink;
        if (error == kNoError) lockHolder_ = 0;
      }
      lockFreed_.notify_all();
      ok();
      return w.I32(error);
    }
    case kDeviceEnableSrq: {
      EnableSrqParms p;
      if (!Decode(r, &p)) return garbage();
      std::int32_t error = kInvalidLinkIdentifier;
      if (auto link = Find(connection, p.lid)) {
        std::lock_guard lock(srqMutex_);
        error = kNoError;
        if (p.enable && interrupts_.count(connection) == 0) {
          error = kChannelNotEstablished;
        } else {
          link->srqHandle.assign(p.handle.begin(), p.handle.end());
          link->srqEnabled = p.enable;
          if (p.enable && !watcher_.joinable() && !stopFlag_) {
            watcher_ = std::thread([this] { WatchServiceRequests(); });
          }
        }
      }
      ok();
      return w.I32(error);
    }
    case kDeviceDoCmd:
      ok();
      w.I32(kOperationNotSupported);
      return w.Opaque({});
    case kDestroyLink: {
      std::int32_t lid = 0;
      if (!r.I32(&lid)) return garbage();
      std::int32_t error = kInvalidLinkIdentifier;
      {
        std::lock_guard lock(mutex_);
        auto it = links_.find(lid);
        if (it != links_.end() && it->second->connection == connection) {
          links_.erase(it);
          if (lockHolder_ == lid) lockHolder_ = 0;
          error = kNoError;
        }
      }
      lockFreed_.notify_all();
      ok();
      return w.I32(error);
    }
    case kCreateInterruptChannel: {
      RemoteFunc f;
      if (!Decode(r, &f)) return garbage();
      const std::int32_t error = CreateInterruptChannel(connection, f);
      ok();
      return w.I32(error);
    }
    case kDestroyInterruptChannel: {
      const std::int32_t error = DestroyInterruptChannel(connection);
      ok();
      return w.I32(error);
    }
    default:
      return WriteAcceptedReply(w, call.xid, kProcedureUnavailable);
  }
}

void Vxi11Device::HandleAbort(const Call& call, XdrWriter& w) {
  if (call.program != kAbortProgram) return WriteAcceptedReply(w, call.xid, kProgramUnavailable);
  if (call.version != kVxi11Version) return WriteAcceptedReply(w, call.xid, kProgramMismatch);
  if (call.procedure == kNullProcedure) return WriteAcceptedReply(w, call.xid, kSuccess);
  if (call.procedure != kDeviceAbort) {
    return WriteAcceptedReply(w, call.xid, kProcedureUnavailable);
  }
  XdrReader r(call.arguments);
  std::int32_t lid = 0;
  if (!r.I32(&lid)) return WriteAcceptedReply(w, call.xid, kGarbageArguments);
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(mutex_);
    auto it = links_.find(lid);
    if (it != links_.end()) link = it->second;
  }
  if (link) {
    link->abort = true;
    link->counter->Interrupt();
  }
  WriteAcceptedReply(w, call.xid, kSuccess);
  w.I32(link ? kNoError : kInvalidLinkIdentifier);
}

std::int32_t Vxi11Device::CreateInterruptChannel(int connection, const RemoteFunc& f) {
  if (f.progNum != kInterruptProgram || f.progVers != kVxi11Version || f.progFamily != 0 ||
      f.hostPort == 0) {
    return kOperationNotSupported;  // only the TCP interrupt program is known
  }
  std::lock_guard lock(srqMutex_);
  auto [it, fresh] = interrupts_.try_emplace(connection);
  if (!fresh) return kChannelAlreadyEstablished;
  it->second.address = f.hostAddr;
  it->second.port = static_cast<std::uint16_t>(f.hostPort);
  return kNoError;
}

std::int32_t Vxi11Device::DestroyInterruptChannel(int connection) {
  std::lock_guard lock(srqMutex_);
  auto it = interrupts_.find(connection);
  if (it == interrupts_.end()) return kChannelNotEstablished;
  if (it->second.fd >= 0) ::close(it->second.fd);
  interrupts_.erase(it);
  return kNoError;
}

void Vxi11Device::WatchServiceRequests() {
  // The counter tells nobody when its status byte changes: look often enough that a client
  // waiting for the request hardly notices.
  while (!stopFlag_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::shared_ptr<Link>> watched;
    {
      std::lock_guard lock(mutex_);
      for (auto& [lid, link] : links_) {
        if (link->srqEnabled) watched.push_back(link);
      }
    }
    for (auto& link : watched) {
      const bool requested = (link->counter->StatusByte() & 0x40) != 0;
      if (requested && !link->srqWasRequested) {
        std::string handle;
        {
          std::lock_guard lock(srqMutex_);
          handle = link->srqHandle;
        }
        SendServiceRequest(link->connection, handle);
      }
      link->srqWasRequested = requested;
    }
  }
}

// device_intr_srq as a call whose answer nobody waits for: a client that is slow to take it
// must not hold up the next one.
void Vxi11Device::SendServiceRequest(int connection, const std::string& handle) {
  std::lock_guard lock(srqMutex_);
  auto it = interrupts_.find(connection);
  if (it == interrupts_.end()) return;
  InterruptChannel& channel = it->second;
  if (channel.fd < 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(channel.port);
    to.sin_addr.s_addr = htonl(channel.address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      return;
    }
    channel.fd = fd;
  }
  std::uint8_t answers[512];
  while (::recv(channel.fd, answers, sizeof answers, MSG_DONTWAIT) > 0) {
  }
  RecordBuilder call;
  XdrWriter w = call.Writer();
  WriteCall(w, {nextSrqXid_++, kInterruptProgram, kVxi11Version, kDeviceInterruptSrq});
  w.Opaque({reinterpret_cast<const std::uint8_t*>(handle.data()), handle.size()});
  const auto& bytes = call.Finish();
  if (::send(channel.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    ::close(channel.fd);
    channel.fd = -1;  // connected afresh next time
  }
}

void Vxi11Device::DropConnection(int connection) {
  DestroyInterruptChannel(connection);
  {
    std::lock_guard lock(mutex_);
    for (auto it = links_.begin(); it != links_.end();) {
      if (it->second->connection != connection) {
        ++it;
        continue;
      }
      if (lockHolder_ == it->first) lockHolder_ = 0;
      it = links_.erase(it);
    }
  }
  lockFreed_.notify_all();
}

void Vxi11Device::Shutdown() {
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [lid, link] : links_) links.push_back(link);
  }
  stopFlag_ = true;
  lockFreed_.notify_all();
  for (auto& link : links) {
    link->abort = true;
    link->counter->Interrupt();
  }
  std::thread watcher;
  {
    std::lock_guard lock(srqMutex_);
    watcher = std::move(watcher_);
  }
  if (watcher.joinable()) watcher.join();
  std::lock_guard lock(srqMutex_);
  for (auto& [connection, channel] : interrupts_) {
    if (channel.fd >= 0) ::close(channel.fd);
  }
  interrupts_.clear();
}

}  // namespace zc::sim
