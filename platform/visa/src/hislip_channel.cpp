#include "hislip_channel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zc::visa {
namespace {

int MillisLeft(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count()) + 1;
}

}  // namespace

ViStatus HislipChannel::Connect(const addrinfo& ai, Deadline deadline) {
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) return VI_ERROR_SYSTEM_ERROR;
  int r = ::connect(fd, ai.ai_addr, ai.ai_addrlen);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&p, 1, MillisLeft(deadline));
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      ::close(fd);
      return VI_ERROR_TMO;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    r = err == 0 ? 0 : -1;
  }
  const int flags = r == 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return VI_ERROR_RSRC_NFOUND;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  return VI_SUCCESS;
}

ViStatus HislipChannel::Send(hislip::MessageType type, std::uint8_t control,
                             std::uint32_t parameter, std::span<const std::uint8_t> payload,
                             Deadline deadline, const std::atomic<bool>& aborted) {
  if (broken_ || fd_ < 0) return VI_ERROR_CONN_LOST;
  const auto header =
      hislip::EncodeHeader({static_cast<std::uint8_t>(type), control, parameter, payload.size()});
  const std::size_t total = header.size() + payload.size();
  std::size_t sent = 0;
  while (sent < total) {
    const int wait = SetTimeout(SO_SNDTIMEO, deadline) ? 0 : MSG_DONTWAIT;
    iovec parts[2];
    int count = 0;
    if (sent < header.size()) {
      parts[count++] = {const_cast<std::uint8_t*>(header.data()) + sent, header.size() - sent};
      if (!payload.empty()) {
        parts[count++] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
      }
    } else {
      const std::size_t off = sent - header.size();
      parts[count++] = {const_cast<std::uint8_t*>(payload.data()) + off, payload.size() - off};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | wait);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (aborted) return VI_ERROR_ABORT;
    if (n < 0 && errno == EINTR) continue;
    // Half a message on the wire leaves the stream unusable.
    if (sent > 0) broken_ = true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return VI_ERROR_TMO;
    broken_ = true;
    return VI_ERROR_CONN_LOST;
  }
  return VI_SUCCESS;
}

ViStatus HislipChannel::Receive(hislip::Message* out, Deadline deadline,
                                const std::atomic<bool>& aborted) {
  for (;;) {
    if (aborted) return VI_ERROR_ABORT;
    std::string error;
    switch (reader_.Next(out, &error)) {
      case hislip::MessageReader::Result::Message:
        return VI_SUCCESS;
      case hislip::MessageReader::Result::Bad:
        broken_ = true;
        return VI_ERROR_IO;
      case hislip::MessageReader::Result::NeedMore:
        break;
    }
    if (broken_ || fd_ < 0) return VI_ERROR_CONN_LOST;
    const int wait = SetTimeout(SO_RCVTIMEO, deadline) ? 0 : MSG_DONTWAIT;
    const ssize_t n = ::recv(fd_, chunk_, sizeof chunk_, wait);
    if (aborted) return VI_ERROR_ABORT;
    if (n > 0) {
      reader_.Feed({chunk_, static_cast<std::size_t>(n)});
      continue;
    }
    if (n == 0) {
      broken_ = true;
      return VI_ERROR_CONN_LOST;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return VI_ERROR_TMO;
    broken_ = true;
    return VI_ERROR_CONN_LOST;
  }
}

void HislipChannel::Shutdown() {
  const int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void HislipChannel::Close() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool HislipChannel::SetTimeout(int option, Deadline deadline) {
  long long ms = 0;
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

}  // namespace zc::visa
