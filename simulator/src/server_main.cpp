// zc4100-sim: serves one simulated counter on TCP to any number of client connections at once,
// the way the instrument's raw SCPI socket does: a message ends at a line feed and each reply
// goes back on the connection that asked. Every connection is its own link to the one instrument
// (its own replies, query bookkeeping and fault count; shared settings, readings and error
// queue). One thread and poll() over non-blocking sockets: a reply that is ready is written
// before the next message is read, so the normal path has no hand-off between threads, and a
// client that stops reading only fills its own output buffer.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hislip_server.h"
#include "vxi11_server.h"
#include "zc4100_sim.h"

namespace {

using zc::sim::Clock;

constexpr const char* kUsage =
    "Usage: zc4100-sim [options]\n"
    "Serves a simulated ZC4100 counter over TCP (SCPI, one message per line).\n"
    "\n"
    "  --bind ADDR             address to listen on (default 127.0.0.1)\n"
    "  --port N                TCP port (default 5025; 0 picks a free one)\n"
    "  --port-file PATH        write the port number there once listening\n"
    "  --serial S              serial number in the *IDN? answer\n"
    "  --seed N                repeatable readings\n"
    "  --trigger-delay-ms N    external arming edge this long after arming (-1 never)\n"
    "  --fault LIST            comma-separated: silent, disconnect, non_numeric, long_reply,\n"
    "                          slow, decimal_comma\n"
    "  --disconnect-after N    close the connection after N messages\n"
    "  --reply-delay-ms N      each reply readable this long after its query\n"
    "  --max-wait-ms N         cap on waits for replies that are not coming\n"
    "  --log FILE              append every message received to FILE, one escaped line each\n"
    "  --hislip-port N         also serve HiSLIP on port N (4880 is its own; 0 picks a free one)\n"
    "  --hislip-port-file PATH write the HiSLIP port number there once listening\n"
    "  --vxi11-portmap-port N  also serve VXI-11, with a port mapper on port N (111 is its own;\n"
    "                          0 picks a free one); core and abort channels on free ports\n"
    "  --vxi11-port-file PATH  write the VXI-11 port mapper's port number there once listening\n"
    "  --help                  this text\n"
    "\n"
    "Clients may connect at the same time; each gets the replies to its own queries. A message\n"
    "longer than 64 KiB (without its line feed) is refused whole with error -223.\n"
    "SIGUSR1 delivers an external arming edge; SIGINT or SIGTERM stop the server.\n";

// The input buffer: a longer line is no command any client would send. It is refused whole
// (error -223) rather than cut into pieces that would each run.
constexpr std::size_t kMaxLine = 64 << 10;
// A client that stops reading while it keeps asking is dropped rather than buffered forever.
constexpr std::size_t kMaxPendingOutput = 16 << 20;
// Reads taken from one client before the others get their turn.
constexpr int kReadsPerTurn = 4;
// When the process runs out of descriptors, accepting pauses this long.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

struct Args {
  std::string bind = "127.0.0.1";
  int port = 5025;
  std::string portFile;
  int hislipPort = -1;  // -1: no HiSLIP service
  std::string hislipPortFile;
  int vxi11PortMapperPort = -1;  // -1: no VXI-11 service
  std::string vxi11PortFile;
  std::vector<std::pair<std::string, std::string>> options;  // handed to Options::FromKeyValues
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "zc4100-sim: %s\nTry 'zc4100-sim --help'.\n", what.c_str());
  return 2;
}

// Returns an exit code when the program should stop now (help, bad arguments).
std::optional<int> ParseArgs(int argc, char** argv, Args* args) {
  static const char* const kModelFlags[] = {
      "serial",           "seed",           "trigger-delay-ms", "fault",
      "disconnect-after", "reply-delay-ms", "max-wait-ms",      "log"};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.substr(0, 2) != "--")
      return UsageError("unexpected argument '" + std::string(arg) + "'");
    std::string name(arg.substr(2));
    std::optional<std::string> value;
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (!value) return UsageError("--" + name + " needs a value");
    if (name == "bind") {
      args->bind = *value;
    } else if (name == "port") {
      int port = -1;
      auto r = std::from_chars(value->data(), value->data() + value->size(), port);
      if (value->empty() || r.ec != std::errc() || r.ptr != value->data() + value->size() ||
          port < 0 || port > 65535)
        return UsageError("--port wants 0 to 65535, not '" + *value + "'");
      args->port = port;
    } else if (name == "port-file") {
      args->portFile = *value;
    } else if (name == "hislip-port") {
      int port = -1;
      auto r = std::from_chars(value->data(), value->data() + value->size(), port);
      if (value->empty() || r.ec != std::errc() || r.ptr != value->data() + value->size() ||
          port < 0 || port > 65535)
        return UsageError("--hislip-port wants 0 to 65535, not '" + *value + "'");
      args->hislipPort = port;
    } else if (name == "hislip-port-file") {
      args->hislipPortFile = *value;
    } else if (name == "vxi11-portmap-port") {
      int port = -1;
      auto r = std::from_chars(value->data(), value->data() + value->size(), port);
      if (value->empty() || r.ec != std::errc() || r.ptr != value->data() + value->size() ||
          port < 0 || port > 65535)
        return UsageError("--vxi11-portmap-port wants 0 to 65535, not '" + *value + "'");
      args->vxi11PortMapperPort = port;
    } else if (name == "vxi11-port-file") {
      args->vxi11PortFile = *value;
    } else {
      bool known = false;
      for (const char* flag : kModelFlags) known = known || name == flag;
      if (!known) return UsageError("unknown option '--" + name + "'");
      args->options.emplace_back(name, *value);
    }
  }
  return std::nullopt;
}

bool WritePortFile(const std::string& path, int port) {
  // Written whole under another name first, so a test polling for it never reads half a number.
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << port << '\n';
    if (!f.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

int Listen(const Args& args, int* boundPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  std::string port = std::to_string(args.port);
  if (int rc = getaddrinfo(args.bind.c_str(), port.c_str(), &hints, &res); rc != 0) {
    std::fprintf(stderr, "zc4100-sim: bad --bind address '%s': %s\n", args.bind.c_str(),
                 gai_strerror(rc));
    return -2;
  }
  int fd = -1;
  int err = 0;
  for (addrinfo* ai = res; ai && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      err = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  if (fd < 0) {
    std::fprintf(stderr, "zc4100-sim: cannot listen on %s port %d: %s\n", args.bind.c_str(),
                 args.port, std::strerror(err));
    return -1;
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  *boundPort = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

struct Client {
  int fd = -1;
  std::unique_ptr<zc::sim::Counter> link;
  std::string in;                        // the start of a line whose line feed has not come yet
  std::string out;                       // replies not yet taken by the socket
  std::optional<Clock::time_point> due;  // when a reply not yet readable will be
  bool discarding = false;               // inside a refused line: dropped up to its line feed
  bool readClosed = false;  // the client shut its side: send what it is owed, then close
  bool gone = false;        // closed; removed after this turn
};

class Server {
 public:
  Server(zc::sim::Counter& counter, int listenFd, int signalFd)
      : counter_(counter), listenFd_(listenFd), signalFd_(signalFd) {}

  void Run() {
    std::vector<pollfd> fds;
    std::vector<Client*> polled;
    for (;;) {
      std::optional<Clock::time_point> wake;
      for (auto& c : clients_) {
        Drain(*c);
        Flush(*c);
        if (c->gone) continue;
        if (c->out.empty()) {
          // The disconnect fault: the link drops once the last answer is out. A half-closed
          // client goes once nothing more is coming for it.
          if (c->link->Disconnected() || (c->readClosed && !c->due)) Close(*c);
        }
        if (!c->gone && c->due) wake = wake ? std::min(*wake, *c->due) : *c->due;
      }
      std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->gone; });

      fds.clear();
      polled.clear();
      fds.push_back({signalFd_, POLLIN, 0});
      const bool accepting = !acceptPausedUntil_ || Clock::now() >= *acceptPausedUntil_;
      if (accepting) {
        acceptPausedUntil_.reset();
        fds.push_back({listenFd_, POLLIN, 0});
      } else {
        wake = wake ? std::min(*wake, *acceptPausedUntil_) : *acceptPausedUntil_;
      }
      const std::size_t firstClient = fds.size();
      for (auto& c : clients_) {
        short ev = c->readClosed ? 0 : POLLIN;
        if (!c->out.empty()) ev |= POLLOUT;
        fds.push_back({c->fd, ev, 0});
        polled.push_back(c.get());
      }
      int rc = poll(fds.data(), fds.size(), TimeoutMs(wake));
      if (rc < 0) {
        if (errno == EINTR) continue;
        std::perror("zc4100-sim: poll");
        return;
      }
      const bool stopping = (fds[0].revents & POLLIN) && !HandleSignal();
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Client& c = *polled[i];
        const short re = fds[firstClient + i].revents;
        if (!c.readClosed && (re & (POLLIN | POLLHUP | POLLERR))) Read(c);
        if (!c.gone && (re & POLLOUT)) Flush(c);
        // Half-closed with nothing left to send, and the peer is gone altogether.
        if (!c.gone && c.readClosed && c.out.empty() && (re & (POLLHUP | POLLERR))) Close(c);
      }
      if (stopping) {
        // What a client sent before the stop still reaches the counter (and its log), even when
        // the signal and the message became readable in the same turn.
        for (auto& c : clients_) {
          if (!c->gone && !c->readClosed) Read(*c);
        }
        return;
      }
      if (accepting && (fds[1].revents & POLLIN)) Accept();
    }
  }

  // Called after each arming edge that arrives as SIGUSR1.
  void AfterTrigger(std::function<void()> tell) { afterTrigger_.push_back(std::move(tell)); }

  ~Server() {
    for (auto& c : clients_) Close(*c);
  }

 private:
  static int TimeoutMs(std::optional<Clock::time_point> due) {
    if (!due) return -1;
    auto left = *due - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

  // Returns false when the server should stop.
  bool HandleSignal() {
    signalfd_siginfo info{};
    while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGUSR1) {
        counter_.Trigger();
        for (auto& tell : afterTrigger_) tell();
      } else {
        return false;
      }
    }
    return true;
  }

  // Takes every connection waiting, so a burst of connects is served in one turn.
  void Accept() {
    for (;;) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors: the connection stays queued; try again once some may be free,
        // rather than spin on a listening socket that stays readable.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          acceptPausedUntil_ = Clock::now() + kAcceptRetry;
        return;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Client>();
      c->fd = fd;
      c->link = counter_.NewClient();  // a new connection starts clean, counted afresh
      clients_.push_back(std::move(c));
    }
  }

  void Read(Client& c) {
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
      ssize_t got = recv(c.fd, buffer_, sizeof buffer_, 0);
      if (got == 0) {
        EndOfInput(c);
        return;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Close(c);
        return;
      }
      Take(c, std::string_view(buffer_, static_cast<std::size_t>(got)));
      Flush(c);
      if (c.gone || static_cast<std::size_t>(got) < sizeof buffer_) return;
    }
  }

  // Splits the bytes into messages at line feeds; a line longer than kMaxLine never runs.
  void Take(Client& c, std::string_view data) {
    while (!data.empty() && !c.gone) {
      const std::size_t lf = data.find('\n');
      if (c.discarding) {
        if (lf == std::string_view::npos) return;  // all of it still belongs to the refused line
        c.discarding = false;
        data.remove_prefix(lf + 1);
        continue;
      }
      if (lf == std::string_view::npos) {
        if (c.in.size() + data.size() > kMaxLine) {
          Refuse(c);
          c.discarding = true;
        } else {
          c.in.append(data);
        }
        return;
      }
      if (c.in.size() + lf > kMaxLine) {
        Refuse(c);
      } else if (c.in.empty()) {
        Deliver(c, data.substr(0, lf + 1));
      } else {
        c.in.append(data.substr(0, lf + 1));
        Deliver(c, c.in);
        c.in.clear();
      }
      data.remove_prefix(lf + 1);
    }
  }

  void Refuse(Client& c) {
    c.in.clear();
    c.in.shrink_to_fit();
    c.link->RefuseTooLong();
    Drain(c);
  }

  // The client will send no more: what it sent last is a message even without its line feed.
  void EndOfInput(Client& c) {
    c.readClosed = true;
    if (!c.discarding && !c.in.empty()) Deliver(c, c.in);
    c.in.clear();
    c.discarding = false;
    Flush(c);
  }

  void Deliver(Client& c, std::string_view message) {
    if (!c.link->Receive(message)) return;  // the link is down; the rest goes nowhere
    c.link->ClearReceived();  // that record is for tests in-process; --log is the server's
    // Collect the answer before the next message, which would otherwise interrupt it.
    Drain(c);
  }

  void Drain(Client& c) {
    if (c.gone) return;
    std::string reply;
    c.due.reset();
    while (c.link->TryReply(&reply, &c.due)) c.out += reply;
  }

  void Flush(Client& c) {
    if (c.gone) return;
    while (!c.out.empty()) {
      ssize_t sent = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Close(c);
        break;
      }
      c.out.erase(0, static_cast<std::size_t>(sent));
    }
    if (c.out.size() > kMaxPendingOutput) Close(c);
  }

  void Close(Client& c) {
    if (c.gone) return;
    close(c.fd);
    c.fd = -1;
    c.gone = true;
    c.in.clear();
    c.out.clear();
    c.due.reset();
    acceptPausedUntil_.reset();  // a descriptor is free again
  }

  zc::sim::Counter& counter_;
  int listenFd_;
  int signalFd_;
  std::vector<std::function<void()>> afterTrigger_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::optional<Clock::time_point> acceptPausedUntil_;
  char buffer_[65536];
};

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (std::optional<int> exitCode = ParseArgs(argc, argv, &args)) return *exitCode;
  std::string error;
  std::optional<zc::sim::Options> options = zc::sim::Options::FromKeyValues(args.options, &error);
  if (!options) return UsageError(error);
  // Made first, so a log file that cannot be opened stops the server before it listens.
  zc::sim::Counter counter(std::move(*options));
  if (std::string why = counter.LogError(); !why.empty()) {
    std::fprintf(stderr, "zc4100-sim: %s\n", why.c_str());
    return 2;
  }

  // Signals arrive through a descriptor, so the loop handles them like any other event.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGUSR1);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  int signalFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0) {
    std::perror("zc4100-sim: signalfd");
    return 1;
  }

  int port = 0;
  int listenFd = Listen(args, &port);
  if (listenFd == -2) return 2;
  if (listenFd < 0) return 1;
  if (!args.portFile.empty() && !WritePortFile(args.portFile, port)) {
    std::fprintf(stderr, "zc4100-sim: cannot write %s\n", args.portFile.c_str());
    return 1;
  }
  std::printf("zc4100-sim: listening on %s port %d\n", args.bind.c_str(), port);
  // HiSLIP beside the raw socket, on its own thread, from the same counter.
  std::unique_ptr<zc::sim::HislipServer> hislip;
  if (args.hislipPort >= 0) {
    hislip = std::make_unique<zc::sim::HislipServer>(counter);
    if (std::string why = hislip->Listen(args.bind, args.hislipPort); !why.empty()) {
      std::fprintf(stderr, "zc4100-sim: %s\n", why.c_str());
      return 1;
    }
    if (!args.hislipPortFile.empty() && !WritePortFile(args.hislipPortFile, hislip->Port())) {
      std::fprintf(stderr, "zc4100-sim: cannot write %s\n", args.hislipPortFile.c_str());
      return 1;
    }
    std::printf("zc4100-sim: HiSLIP on %s port %d\n", args.bind.c_str(), hislip->Port());
    hislip->Start();
  }
  // VXI-11 likewise, with its own port mapper.
  std::unique_ptr<zc::sim::Vxi11Server> vxi11;
  if (args.vxi11PortMapperPort >= 0) {
    vxi11 = std::make_unique<zc::sim::Vxi11Server>(counter);
    if (std::string why = vxi11->Listen(args.bind, args.vxi11PortMapperPort); !why.empty()) {
      std::fprintf(stderr, "zc4100-sim: %s\n", why.c_str());
      return 1;
    }
    if (!args.vxi11PortFile.empty() &&
        !WritePortFile(args.vxi11PortFile, vxi11->PortMapperPort())) {
      std::fprintf(stderr, "zc4100-sim: cannot write %s\n", args.vxi11PortFile.c_str());
      return 1;
    }
    std::printf("zc4100-sim: VXI-11 port mapper on %s port %d, core channel port %d\n",
                args.bind.c_str(), vxi11->PortMapperPort(), vxi11->CorePort());
    vxi11->Start();
  }
  std::fflush(stdout);

  {
    Server server(counter, listenFd, signalFd);
    // Services on threads of their own learn of an arming edge here: answers it completes.
    if (hislip) server.AfterTrigger([&hislip] { hislip->Wake(); });
    server.Run();
  }
  if (hislip) hislip->Stop();
  if (vxi11) vxi11->Stop();
  close(listenFd);
  close(signalFd);
  return 0;
}
