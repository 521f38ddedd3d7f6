#include "tcp_socket_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace zc::visa {
namespace {

int MillisLeft(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
}

// Waits for the socket to become ready; false at the deadline.
bool WaitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, MillisLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

class TcpSocketTransport final : public Transport {
 public:
  ~TcpSocketTransport() override { Close(); }

  ViStatus Open(const ResourceName& name, Deadline deadline) override {
    if (name.resourceClass != ResourceClass::Socket) return VI_ERROR_NSUP_OPER;
    std::string host = name.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(name.port);
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) {
      return VI_ERROR_RSRC_NFOUND;
    }
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      int fd =
          ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
      if (fd < 0) continue;
      int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
      if (r != 0 && errno == EINPROGRESS) {
        if (!WaitFor(fd, POLLOUT, deadline)) {
          ::close(fd);
          status = VI_ERROR_TMO;
          continue;
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
      }
      if (r != 0) {
        ::close(fd);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Blocking from here on, with the session's timeout as the socket's: a reply then costs
      // one recv() instead of a failed non-blocking recv, a poll() and a second recv().
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        status = VI_ERROR_SYSTEM_ERROR;
        continue;
      }
      fd_ = fd;
      status = VI_SUCCESS;
      break;
    }
    ::freeaddrinfo(list);
    return status;
  }

  ViStatus Write(std::span<const std::uint8_t> data, std::size_t* written, Deadline deadline,
                 bool sendEnd) override {
    *written = 0;
    if (aborted_) return VI_ERROR_ABORT;
    if (fd_ < 0 || peerClosed_) return VI_ERROR_CONN_LOST;
    // A line feed is the END of a message on a socket: with END asked for, a message that does
    // not already end with one gets it. Both parts go in one call, so in one segment.
    static const std::uint8_t kLineFeed = '\n';
    const bool addLineFeed = sendEnd && (data.empty() || data.back() != '\n');
    iovec parts[2] = {{const_cast<std::uint8_t*>(data.data()), data.size()},
                      {const_cast<std::uint8_t*>(&kLineFeed), 1}};
    const std::size_t total = data.size() + (addLineFeed ? 1 : 0);
    std::size_t sent = 0;
    while (sent < total) {
      // Past the deadline: one try that does not wait (a zero timeout still sends what fits).
      const int wait = SetTimeout(SO_SNDTIMEO, deadline) ? 0 : MSG_DONTWAIT;
      msghdr msg{};
      iovec rest[2];
      int count = 0;
      if (sent < data.size()) rest[count++] = {parts[0].iov_base, data.size()};
      if (addLineFeed) rest[count++] = parts[1];
      if (sent < data.size()) {
        rest[0].iov_base = static_cast<std::uint8_t*>(rest[0].iov_base) + sent;
        rest[0].iov_len -= sent;
      }
      msg.msg_iov = rest;
      msg.msg_iovlen = static_cast<std::size_t>(count);
      ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | wait);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (aborted_) return VI_ERROR_ABORT;
      if (n < 0 && errno == EINTR) continue;
      *written = std::min(sent, data.size());
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return VI_ERROR_TMO;
      return (errno == EPIPE || errno == ECONNRESET) ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
    *written = data.size();
    return VI_SUCCESS;
  }

  ViStatus Read(std::span<std::uint8_t> buf, std::size_t* got, Deadline deadline,
                const ReadEnd& end) override {
    *got = 0;
    std::size_t scanned = 0;  // bytes after start_ already known to hold no end
    for (;;) {
      const std::size_t available = in_.size() - start_;
      const std::size_t limit = std::min(available, buf.size());
      for (; scanned < limit; ++scanned) {
        const std::uint8_t c = in_[start_ + scanned];
        if (end.termCharEnabled && c == end.termChar) {
          return Hand(buf, got, scanned + 1, VI_SUCCESS_TERM_CHAR);
        }
        if (!end.suppressEnd && c == '\n') return Hand(buf, got, scanned + 1, VI_SUCCESS);
      }
      if (available >= buf.size()) return Hand(buf, got, buf.size(), VI_SUCCESS_MAX_CNT);
      if (aborted_) return Hand(buf, got, available, VI_ERROR_ABORT);
      if (fd_ < 0 || peerClosed_) return Hand(buf, got, available, VI_ERROR_CONN_LOST);

      ViStatus status = Fill(deadline);
      if (status != VI_SUCCESS) {
        // What arrived before the failure is the caller's, with the failure's status.
        return Hand(buf, got, std::min(in_.size() - start_, buf.size()), status);
      }
    }
  }

  ViStatus Clear(Deadline) override {
    in_.clear();
    start_ = 0;
    if (fd_ < 0 || peerClosed_) return VI_ERROR_CONN_LOST;
    // A socket has no device clear: drop whatever the instrument already sent.
    std::uint8_t scratch[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    return VI_SUCCESS;
  }

  ViStatus GoToLocal(Deadline) override { return VI_ERROR_NSUP_OPER; }

  // A socket has no serial poll; the instrument's own status byte query stands in for it.
  // Replies already received stay readable in front of it.
  ViStatus ReadStb(ViUInt16* stb, Deadline deadline) override {
    static constexpr char kQuery[] = "*STB?\n";
    // Replies that already arrived come first: take them in before asking.
    if (fd_ >= 0 && !peerClosed_) {
      std::uint8_t chunk[4096];
      for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
          in_.insert(in_.end(), chunk, chunk + n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
    std::size_t written = 0;
    ViStatus st = Write({reinterpret_cast<const std::uint8_t*>(kQuery), sizeof kQuery - 1},
                        &written, deadline, true);
    if (st < VI_SUCCESS) return st;
    // The answer is the first line after the complete lines already buffered.
    std::size_t from = start_;
    for (;;) {
      auto lf = std::find(in_.begin() + static_cast<std::ptrdiff_t>(from), in_.end(), '\n');
      if (lf == in_.end()) break;
      from = static_cast<std::size_t>(lf - in_.begin()) + 1;
    }
    const std::size_t offset = from - start_;
    for (;;) {
      auto lf =
          std::find(in_.begin() + static_cast<std::ptrdiff_t>(start_ + offset), in_.end(), '\n');
      if (lf != in_.end()) {
        const auto first = in_.begin() + static_cast<std::ptrdiff_t>(start_ + offset);
        std::string line(first, lf);
        in_.erase(first, lf + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        unsigned value = 0;
        const char* b = line.data();
        if (!line.empty() && line[0] == '+') ++b;
        auto [ptr, ec] = std::from_chars(b, line.data() + line.size(), value);
        if (ec != std::errc() || ptr != line.data() + line.size() || value > 255) {
          return VI_ERROR_IO;  // not a status byte
        }
        *stb = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
      }
      if (aborted_) return VI_ERROR_ABORT;
      if (fd_ < 0 || peerClosed_) return VI_ERROR_CONN_LOST;
      if (ViStatus fill = Fill(deadline); fill != VI_SUCCESS) return fill;
    }
  }

  ViStatus AssertTrigger(Deadline deadline) override {
    static constexpr char kTrigger[] = "*TRG\n";
    std::size_t written = 0;
    return Write({reinterpret_cast<const std::uint8_t*>(kTrigger), sizeof kTrigger - 1}, &written,
                 deadline, true);
  }

  void Abort() override {
    aborted_ = true;
    const int fd = fd_.load();
    // Wakes a recv() or send() blocked on the socket; the descriptor stays open until Close.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

  void Close() override {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
    in_.clear();
    start_ = 0;
    peerClosed_ = false;
  }

 private:
  ViStatus Hand(std::span<std::uint8_t> buf, std::size_t* got, std::size_t n, ViStatus status) {
    if (n > 0) std::memcpy(buf.data(), in_.data() + start_, n);
    start_ += n;
    if (start_ == in_.size()) {
      in_.clear();
      start_ = 0;
    }
    *got = n;
    return status;
  }

  // Gives the socket the time left to the deadline as its send or receive timeout; a system call
  // only when that differs from what the socket has (a session's reads mostly share one timeout).
  // False when the deadline has passed.
  bool SetTimeout(int option, Deadline deadline) {
    long long ms = 0;  // 0: no timeout
    if (deadline != Deadline::max()) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    }
    long long& current = option == SO_RCVTIMEO ? receiveTimeoutMs_ : sendTimeoutMs_;
    if (ms == current) return true;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, option, &tv, sizeof tv) == 0) current = ms;
    return true;
  }

  // Appends what the socket holds, waiting up to the deadline for the first byte.
  ViStatus Fill(Deadline deadline) {
    if (start_ > 0 && start_ * 2 > in_.size()) {
      in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(start_));
      start_ = 0;
    }
    std::uint8_t chunk[16384];
    for (;;) {
      // Past the deadline: one try that does not wait, so a zero timeout still reads what is
      // there.
      const int wait = SetTimeout(SO_RCVTIMEO, deadline) ? 0 : MSG_DONTWAIT;
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, wait);
      if (aborted_) return VI_ERROR_ABORT;
      if (n > 0) {
        in_.insert(in_.end(), chunk, chunk + n);
        return VI_SUCCESS;
      }
      if (n == 0) {
        peerClosed_ = true;
        return VI_ERROR_CONN_LOST;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return VI_ERROR_TMO;
      return errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
  }

  std::atomic<int> fd_{-1};
  std::atomic<bool> aborted_{false};
  bool peerClosed_ = false;
  long long receiveTimeoutMs_ = 0;  // what the socket has; 0 none (a new socket)
  long long sendTimeoutMs_ = 0;
  std::vector<std::uint8_t> in_;  // received bytes not yet handed out, from start_ on
  std::size_t start_ = 0;
};

}  // namespace

std::unique_ptr<Transport> MakeTcpSocketTransport() {
  return std::make_unique<TcpSocketTransport>();
}

}  // namespace zc::visa
