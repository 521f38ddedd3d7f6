#include "vxi11_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "vxi11_device.h"
#include "vxi11_xdr.h"

namespace zc::sim {
namespace {

using namespace vxi11;

constexpr std::size_t kMaxRecord = Vxi11Device::kMaxData + 4096;
constexpr std::uint32_t kPortMapperListCall = 4;  // PMAPPROC_DUMP

int BoundPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  return ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                  : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

// A socket bound to the address and port; listening when it is a stream.
int Bind(const std::string& bind, int port, int type, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(bind.c_str(), service.c_str(), &hints, &res); rc != 0) {
    *why = "bad bind address '" + bind + "': " + ::gai_strerror(rc);
    return -1;
  }
  int fd = -1, err = 0;
  for (addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, SOMAXCONN) != 0)) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  if (fd < 0) {
    *why = "cannot listen on " + bind + " port " + std::to_string(port) + ": " + std::strerror(err);
  }
  return fd;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

enum class Channel { PortMapper, Core, Abort };

}  // namespace

struct Vxi11Server::Impl {
  explicit Impl(Counter& c) : counter(c), device(c, 0) {}

  struct Connection {
    int id = 0;
    int fd = -1;
    Channel channel = Channel::Core;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  Counter& counter;
  Vxi11Device device;
  int mapperTcp = -1, mapperUdp = -1, core = -1, abort = -1;
  int stopFd = -1;
  int mapperPort = -1, corePort = -1, abortPort = -1;
  bool registered = false;  // with a system rpcbind
  std::thread acceptor;
  std::mutex mutex;  // connections
  std::list<Connection> connections;
  int nextId = 1;
  bool stopped = false;

  // ---- the port mapper ----

  void PortMapper(const Call& call, XdrWriter& w) {
    if (call.program != kPortMapperProgram) {
      return WriteAcceptedReply(w, call.xid, kProgramUnavailable);
    }
    if (call.version != kPortMapperVersion) {
      return WriteAcceptedReply(w, call.xid, kProgramMismatch, kPortMapperVersion,
                                kPortMapperVersion);
    }
    XdrReader r(call.arguments);
    Mapping m;
    switch (call.procedure) {
      case kPortMapperNull:
        return WriteAcceptedReply(w, call.xid, kSuccess);
      case kPortMapperGetPort: {
        if (!Decode(r, &m)) return WriteAcceptedReply(w, call.xid, kGarbageArguments);
        std::uint32_t port = 0;
        if (m.version == kVxi11Version && m.protocol == kProtocolTcp) {
          if (m.program == kCoreProgram) port = static_cast<std::uint32_t>(corePort);
          if (m.program == kAbortProgram) port = static_cast<std::uint32_t>(abortPort);
        }
        WriteAcceptedReply(w, call.xid, kSuccess);
        return w.U32(port);
      }
      case kPortMapperSet:
      case kPortMapperUnset:
        if (!Decode(r, &m)) return WriteAcceptedReply(w, call.xid, kGarbageArguments);
        WriteAcceptedReply(w, call.xid, kSuccess);
        return w.Bool(false);  // this port mapper serves the counter only
      case kPortMapperListCall:
        WriteAcceptedReply(w, call.xid, kSuccess);
        for (const Mapping& entry : {Mapping{kPortMapperProgram, kPortMapperVersion, kProtocolTcp,
                                             static_cast<std::uint32_t>(mapperPort)},
                                     Mapping{kCoreProgram, kVxi11Version, kProtocolTcp,
                                             static_cast<std::uint32_t>(corePort)},
                                     Mapping{kAbortProgram, kVxi11Version, kProtocolTcp,
                                             static_cast<std::uint32_t>(abortPort)}}) {
          w.Bool(true);
          Encode(w, entry);
        }
        return w.Bool(false);
      default:
        return WriteAcceptedReply(w, call.xid, kProcedureUnavailable);
    }
  }

  // One call, whatever the channel; false when the record is no call and the stream must go.
  bool Answer(const Connection& c, std::span<const std::uint8_t> record, XdrWriter& w) {
    std::optional<Call> call = DecodeCall(record);
    if (!call) return false;
    if (call->rpcVersion != 2) {
      WriteRpcMismatchReply(w, call->xid);
      return true;
    }
    switch (c.channel) {
      case Channel::PortMapper:
        PortMapper(*call, w);
        break;
      case Channel::Core:
        device.HandleCore(c.id, *call, w);
        break;
      case Channel::Abort:
        device.HandleAbort(*call, w);
        break;
    }
    return true;
  }

  void Serve(Connection& c) {
    RecordAssembler assembler(kMaxRecord);
    RecordBuilder reply;
    std::vector<std::uint8_t> buffer(65536);
    bool stopping = false;
    while (!stopping) {
      pollfd p[2] = {{c.fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Stopping: what the client already sent is still answered, then the connection goes.
      stopping = (p[1].revents & POLLIN) != 0;
      const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), stopping ? MSG_DONTWAIT : 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::span<const std::uint8_t> data(buffer.data(), static_cast<std::size_t>(n));
      bool broken = false;
      while (!data.empty() && !broken) {
        data = data.subspan(assembler.Feed(data));
        if (assembler.Failed()) {
          broken = true;
          break;
        }
        if (!assembler.Ready()) continue;
        reply.Reset();
        XdrWriter w = reply.Writer();
        broken = !Answer(c, assembler.Record(), w) || !SendAll(c.fd, reply.Finish());
        assembler.Next();
      }
      if (broken) break;
    }
    if (c.channel == Channel::Core) device.DropConnection(c.id);
    ::shutdown(c.fd, SHUT_RDWR);
    c.done = true;
  }

  void AnswerDatagram() {
    std::uint8_t buffer[9000];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(mapperUdp, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) return;
    std::optional<Call> call = DecodeCall({buffer, static_cast<std::size_t>(n)});
    if (!call) return;
    std::vector<std::uint8_t> out;
    XdrWriter w(&out);
    if (call->rpcVersion != 2) {
      WriteRpcMismatchReply(w, call->xid);
    } else {
      PortMapper(*call, w);
    }
    ::sendto(mapperUdp, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
             fromLength);
  }

  void Accept(int listenFd, Channel channel) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A client that stops reading its answers cannot hold a thread (and the stop) for ever.
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::lock_guard lock(mutex);
    if (stopped) {
      ::close(fd);
      return;
    }
    Connection& c = connections.emplace_back();
    c.id = nextId++;
    c.fd = fd;
    c.channel = channel;
    c.thread = std::thread([this, &c] { Serve(c); });
  }

  // Joins the threads of connections that ended.
  void Reap() {
    std::lock_guard lock(mutex);
    for (auto it = connections.begin(); it != connections.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      ::close(it->fd);
      it = connections.erase(it);
    }
  }

  void AcceptLoop() {
    for (;;) {
      pollfd p[5] = {{stopFd, POLLIN, 0},
                     {mapperTcp, POLLIN, 0},
                     {mapperUdp, POLLIN, 0},
                     {core, POLLIN, 0},
                     {abort, POLLIN, 0}};
      // Now and then, so finished connections do not pile up.
      const int n = ::poll(p, 5, 1000);
      if (n < 0 && errno != EINTR) return;
      if (p[0].revents & POLLIN) return;
      if (p[1].revents & POLLIN) Accept(mapperTcp, Channel::PortMapper);
      if (p[2].revents & POLLIN) AnswerDatagram();
      if (p[3].revents & POLLIN) Accept(core, Channel::Core);
      if (p[4].revents & POLLIN) Accept(abort, Channel::Abort);
      Reap();
    }
  }

  // A call to the system's port mapper on this host, if one answers soon; false otherwise.
  bool SystemPortMapper(std::uint32_t procedure, const Mapping& m) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval tv{0, 300000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPortMapperPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool done = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      RecordBuilder call;
      XdrWriter w = call.Writer();
      WriteCall(w, {0x5A43u, kPortMapperProgram, kPortMapperVersion, procedure});
      Encode(w, m);
      RecordAssembler assembler(4096);
      std::uint8_t buffer[512];
      if (SendAll(fd, call.Finish())) {
        while (!assembler.Ready() && !assembler.Failed()) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          assembler.Feed({buffer, static_cast<std::size_t>(n)});
        }
      }
      if (assembler.Ready()) {
        auto reply = DecodeReply(assembler.Record());
        XdrReader r(reply ? reply->results : std::span<const std::uint8_t>{});
        bool ok = false;
        done = reply && reply->accepted && reply->acceptStatus == kSuccess && r.Bool(&ok) && ok;
      }
    }
    ::close(fd);
    return done;
  }

  Mapping CoreMapping() const {
    return {kCoreProgram, kVxi11Version, kProtocolTcp, static_cast<std::uint32_t>(corePort)};
  }
};

Vxi11Server::Vxi11Server(Counter& counter) : impl_(std::make_unique<Impl>(counter)) {}

Vxi11Server::~Vxi11Server() {
  Stop();
}

std::string Vxi11Server::Listen(const std::string& bind, int portMapperPort) {
  Impl& m = *impl_;
  std::string why;
  m.mapperTcp = Bind(bind, portMapperPort, SOCK_STREAM, &why);
  if (m.mapperTcp < 0) return "VXI-11 port mapper: " + why;
  m.mapperPort = BoundPort(m.mapperTcp);
  // The datagram port mapper shares the number; a client asking over UDP finds us too.
  m.mapperUdp = Bind(bind, m.mapperPort, SOCK_DGRAM, &why);
  if (m.mapperUdp < 0) return "VXI-11 port mapper (UDP): " + why;
  m.core = Bind(bind, 0, SOCK_STREAM, &why);
  if (m.core < 0) return "VXI-11 core channel: " + why;
  m.abort = Bind(bind, 0, SOCK_STREAM, &why);
  if (m.abort < 0) return "VXI-11 abort channel: " + why;
  m.corePort = BoundPort(m.core);
  m.abortPort = BoundPort(m.abort);
  m.device.set_abort_port(static_cast<std::uint16_t>(m.abortPort));
  m.stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m.stopFd < 0) return std::string("eventfd: ") + std::strerror(errno);
  return "";
}

int Vxi11Server::PortMapperPort() const {
  return impl_->mapperPort;
}

int Vxi11Server::CorePort() const {
  return impl_->corePort;
}

void Vxi11Server::Start() {
  Impl& m = *impl_;
  if (m.stopFd < 0 || m.acceptor.joinable()) return;
  // Where the machine runs its own port mapper, clients asking it find the counter as well.
  if (m.mapperPort != kPortMapperPort) {
    m.registered = m.SystemPortMapper(kPortMapperSet, m.CoreMapping());
  }
  m.acceptor = std::thread([&m] { m.AcceptLoop(); });
}

void Vxi11Server::Stop() {
  Impl& m = *impl_;
  if (m.stopFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m.stopFd, &one, sizeof one);
  }
  m.device.Shutdown();
  if (m.acceptor.joinable()) m.acceptor.join();
  {
    std::lock_guard lock(m.mutex);
    m.stopped = true;
  }
  for (Impl::Connection& c : m.connections) {
    if (c.thread.joinable()) c.thread.join();
    ::close(c.fd);
  }
  m.connections.clear();
  if (m.registered) m.SystemPortMapper(kPortMapperUnset, m.CoreMapping());
  m.registered = false;
  for (int* fd : {&m.mapperTcp, &m.mapperUdp, &m.core, &m.abort, &m.stopFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace zc::sim
