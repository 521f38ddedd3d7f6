#include "vxi11_rpc_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace zc::visa {
namespace {

int MillisLeft(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
}

}  // namespace

ViStatus Vxi11RpcClient::Connect(const sockaddr* address, socklen_t length, Deadline deadline) {
  Close();
  int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return VI_ERROR_SYSTEM_ERROR;
  int r = ::connect(fd, address, length);
  if (r != 0 && errno == EINPROGRESS) {
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, MillisLeft(deadline));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        ::close(fd);
        return VI_ERROR_TMO;
      }
      break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    r = err == 0 ? 0 : -1;
  }
  if (r != 0) {
    ::close(fd);
    return VI_ERROR_RSRC_NFOUND;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Blocking from here on with the time left as the socket's timeout: a reply then costs one
  // recv() rather than a poll() and a recv().
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return VI_ERROR_SYSTEM_ERROR;
  }
  fd_ = fd;
  shut_ = false;
  broken_ = false;
  outstanding_ = false;
  receiveTimeoutMs_ = 0;
  nextXid_ = std::random_device{}();
  return VI_SUCCESS;
}

ViStatus Vxi11RpcClient::Call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                              const std::function<void(vxi11::XdrWriter&)>& arguments,
                              std::span<const std::uint8_t>* results, Deadline deadline) {
  if (shut_) return VI_ERROR_ABORT;
  if (fd_ < 0 || broken_) return VI_ERROR_CONN_LOST;
  const std::uint32_t xid = ++nextXid_;
  call_.Reset();
  vxi11::XdrWriter w = call_.Writer();
  vxi11::WriteCall(w, {xid, program, version, procedure});
  if (arguments) arguments(w);
  if (ViStatus st = Send(call_.Finish(), deadline); st != VI_SUCCESS) return st;
  outstanding_ = true;
  for (;;) {
    if (ViStatus st = ReceiveRecord(deadline); st != VI_SUCCESS) return st;
    std::optional<vxi11::Reply> reply = vxi11::DecodeReply(assembler_.Record());
    if (!reply) {
      broken_ = true;  // not RPC: nothing after it can be trusted
      return VI_ERROR_IO;
    }
    // The late answer to a call that gave up waiting: it has come at last, so skip it.
    if (reply->xid != xid) continue;
    outstanding_ = false;
    if (!reply->accepted) return VI_ERROR_IO;
    switch (reply->acceptStatus) {
      case vxi11::kSuccess:
        *results = reply->results;
        return VI_SUCCESS;
      case vxi11::kProgramUnavailable:
      case vxi11::kProgramMismatch:
      case vxi11::kProcedureUnavailable:
        return VI_ERROR_NSUP_OPER;
      default:
        return VI_ERROR_IO;
    }
  }
}

ViStatus Vxi11RpcClient::Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent,
                       MSG_NOSIGNAL | (sent > 0 && Clock::now() >= deadline ? MSG_DONTWAIT : 0));
    if (shut_) return VI_ERROR_ABORT;
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A half-sent call leaves the stream unusable.
      broken_ = sent > 0;
      return VI_ERROR_TMO;
    }
    broken_ = true;
    return (errno == EPIPE || errno == ECONNRESET) ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
  }
  return VI_SUCCESS;
}

bool Vxi11RpcClient::SetReceiveTimeout(Deadline deadline) {
  long long ms = 0;  // 0: no timeout
  if (deadline != Deadline::max()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  }
  if (ms == receiveTimeoutMs_) return true;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) receiveTimeoutMs_ = ms;
  return true;
}

ViStatus Vxi11RpcClient::ReceiveRecord(Deadline deadline) {
  if (assembler_.Ready()) assembler_.Next();
  for (;;) {
    if (inputStart_ < input_.size()) {
      inputStart_ += assembler_.Feed(std::span<const std::uint8_t>(input_).subspan(inputStart_));
      if (inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
      }
      if (assembler_.Failed()) {
        broken_ = true;
        return VI_ERROR_IO;
      }
      if (assembler_.Ready()) return VI_SUCCESS;
    }
    std::uint8_t chunk[65536];
    // Past the deadline: one try that does not wait, so what is already there still counts.
    const int wait = SetReceiveTimeout(deadline) ? 0 : MSG_DONTWAIT;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, wait);
    if (shut_) return VI_ERROR_ABORT;
    if (n > 0) {
      input_.insert(input_.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) {
      broken_ = true;
      return VI_ERROR_CONN_LOST;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return VI_ERROR_TMO;
    broken_ = true;
    return errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
  }
}

std::string Vxi11RpcClient::PeerAddress() const {
  if (fd_ < 0) return "";
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return "";
  }
  return host;
}

bool Vxi11RpcClient::LocalAddress(sockaddr_storage* address, socklen_t* length) const {
  *length = sizeof *address;
  return fd_ >= 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(address), length) == 0;
}

void Vxi11RpcClient::Shutdown() {
  shut_ = true;
  const int fd = fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Vxi11RpcClient::Close() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  input_.clear();
  inputStart_ = 0;
  assembler_.Next();
  assembler_ = vxi11::RecordAssembler(kMaxRecord);
  outstanding_ = false;
  broken_ = false;
}

}  // namespace zc::visa
