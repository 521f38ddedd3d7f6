#include "hislip_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "hislip_protocol.h"

namespace zc::sim {
namespace {

// A client that stops reading while it keeps asking is dropped rather than buffered forever.
constexpr std::size_t kMaxPendingOutput = 16 << 20;

int TimeoutMs(std::optional<Clock::time_point> due) {
  if (!due) return -1;
  const auto left = *due - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

struct HislipServer::Impl {
  explicit Impl(Counter& counter) : protocol(counter) {}

  HislipProtocol protocol;
  int listenFd = -1;
  int wakeFd = -1;
  int port = 0;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::map<int, int> fds;  // connection -> socket
  char buffer[65536];

  void Run() {
    std::vector<pollfd> polled;
    std::vector<int> ids;
    for (;;) {
      polled.clear();
      ids.clear();
      polled.push_back({wakeFd, POLLIN, 0});
      polled.push_back({listenFd, POLLIN, 0});
      for (const auto& [id, fd] : fds) {
        short ev = POLLIN;
        if (!protocol.Output(id).empty()) ev |= POLLOUT;
        polled.push_back({fd, ev, 0});
        ids.push_back(id);
      }
      const int rc = ::poll(polled.data(), polled.size(), TimeoutMs(protocol.NextDue()));
      if (rc < 0 && errno != EINTR) return;
      const bool woken = polled[0].revents & POLLIN;
      if (woken) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
      }
      const bool stop = stopping.load();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const short re = polled[i + 2].revents;
        if (re & (POLLIN | POLLHUP | POLLERR)) Read(ids[i]);
      }
      protocol.Tick(Clock::now());
      if (woken) protocol.Poll();  // answers completed from outside, by an arming edge
      FlushAll();
      if (stop) return;
      if (polled[1].revents & POLLIN) Accept();
    }
  }

  void Accept() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fds[protocol.Connect()] = fd;
    }
  }

  void Read(int id) {
    auto it = fds.find(id);
    if (it == fds.end()) return;
    for (int turn = 0; turn < 4; ++turn) {
      const ssize_t got = ::recv(it->second, buffer, sizeof buffer, 0);
      if (got == 0) {
        Close(id);
        return;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Close(id);
        return;
      }
      protocol.Receive(id, std::string_view(buffer, static_cast<std::size_t>(got)), Clock::now());
      Flush(id);
      if (static_cast<std::size_t>(got) < sizeof buffer || fds.count(id) == 0) return;
    }
  }

  void Flush(int id) {
    auto it = fds.find(id);
    if (it == fds.end()) return;
    for (;;) {
      const std::string& out = protocol.Output(id);
      if (out.empty()) break;
      const ssize_t sent = ::send(it->second, out.data(), out.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          Close(id);
          return;
        }
        break;
      }
      protocol.Consume(id, static_cast<std::size_t>(sent));
    }
    if (protocol.Output(id).size() > kMaxPendingOutput ||
        (protocol.Closing(id) && protocol.Output(id).empty())) {
      Close(id);
    }
  }

  void FlushAll() {
    std::vector<int> ids;
    for (const auto& [id, fd] : fds) ids.push_back(id);
    for (int id : ids) Flush(id);
  }

  void Close(int id) {
    auto it = fds.find(id);
    if (it == fds.end()) return;
    ::close(it->second);
    fds.erase(it);
    protocol.Disconnect(id);
  }
};

HislipServer::HislipServer(Counter& counter) : impl_(std::make_unique<Impl>(counter)) {}

HislipServer::~HislipServer() {
  Stop();
  for (const auto& [id, fd] : impl_->fds) ::close(fd);
  if (impl_->listenFd >= 0) ::close(impl_->listenFd);
  if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
}

std::string HislipServer::Listen(const std::string& bind, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(bind.c_str(), std::to_string(port).c_str(), &hints, &res); rc != 0) {
    return "bad --bind address '" + bind + "': " + ::gai_strerror(rc);
  }
  int fd = -1;
  int err = 0;
  for (addrinfo* ai = res; ai && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  if (fd < 0) {
    return "cannot listen for HiSLIP on " + bind + " port " + std::to_string(port) + ": " +
           std::strerror(err);
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  impl_->port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  impl_->listenFd = fd;
  return "";
}

int HislipServer::Port() const {
  return impl_->port;
}

void HislipServer::Start() {
  if (impl_->listenFd < 0 || impl_->thread.joinable()) return;
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wakeFd < 0) return;  // without it the thread could not be stopped
  impl_->thread = std::thread([this] { impl_->Run(); });
}

void HislipServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  Wake();
  impl_->thread.join();
}

void HislipServer::Wake() {
  if (impl_->wakeFd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(impl_->wakeFd, &one, sizeof one);
}

}  // namespace zc::sim
