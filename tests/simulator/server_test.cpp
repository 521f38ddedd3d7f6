// The zc4100-sim program itself: started as a process on a free port and talked to over a real
// socket, the way the VISA library's TCP backend and its benchmark reach it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "zc4100_sim.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path ServerBinary() {
  if (const char* dir = std::getenv("ZC_BIN_DIR")) return fs::path(dir) / "zc4100-sim";
  return fs::read_symlink("/proc/self/exe").parent_path() / "zc4100-sim";
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ServerBinary().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
  return rc == 0 ? pid : -1;
}

// Waits for the process; returns its exit code, or -1 when it did not exit normally in time.
int WaitExit(pid_t pid, std::chrono::seconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class Server {
 public:
  explicit Server(std::vector<std::string> extra = {}) {
    static std::atomic<int> serial{0};
    portFile_ = fs::path(::testing::TempDir()) /
                ("zc4100-sim-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove(portFile_);
    std::vector<std::string> args = {"--port", "0", "--port-file", portFile_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = Spawn(args);
    auto end = std::chrono::steady_clock::now() + 10s;
    while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < end) {
      std::ifstream f(portFile_);
      if (!(f >> port_)) std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(port_, 0) << "the server never wrote its port";
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove(portFile_);
  }
  int port() const { return port_; }
  void Signal(int sig) { kill(pid_, sig); }
  int Stop(int sig) {
    kill(pid_, sig);
    int code = WaitExit(pid_);
    pid_ = -1;
    return code;
  }

 private:
  fs::path portFile_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class Client {
 public:
  // Connected once the server's kernel has queued the connection (the server itself need not
  // have accepted it), or failed after `wait`.
  explicit Client(int port, std::chrono::milliseconds wait = 10s) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      EXPECT_EQ(errno, EINPROGRESS);
      pollfd p{fd_, POLLOUT, 0};
      int err = ETIMEDOUT;
      socklen_t len = sizeof err;
      if (poll(&p, 1, static_cast<int>(wait.count())) == 1)
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      EXPECT_EQ(err, 0) << "connect: " << std::strerror(err);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  ~Client() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // False when the connection broke before everything was sent.
  bool TrySend(std::string_view s) {
    return send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // Whether the server has closed or reset the connection, without reading what it sent.
  bool ClosedByServer() {
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
           info.tcpi_state != TCP_ESTABLISHED;
  }
  void ShutdownWrite() { EXPECT_EQ(shutdown(fd_, SHUT_WR), 0); }
  // Reads until the server closes the connection; returns how many bytes came.
  std::size_t ReadToEnd() {
    std::size_t total = buf_.size();
    buf_.clear();
    char chunk[65536];
    for (;;) {
      ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      total += static_cast<std::size_t>(got);
    }
    closed_ = true;
    return total;
  }
  void Send(std::string_view s) {
    EXPECT_EQ(send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
  }
  // One line, or nullopt when none came within `wait` (or the server closed the connection).
  std::optional<std::string> Line(std::chrono::milliseconds wait = 10s) {
    auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (std::size_t lf = buf_.find('\n'); lf != std::string::npos) {
        std::string line = buf_.substr(0, lf + 1);
        buf_.erase(0, lf + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() < 0 || closed_) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) {
        closed_ = true;
      } else {
        buf_.append(chunk, static_cast<std::size_t>(got));
      }
    }
  }
  bool ClosedByPeer(std::chrono::milliseconds wait = 10s) {
    return !Line(wait).has_value() && closed_;
  }
  std::string Ask(std::string_view message) {
    Send(message);
    return Line().value_or("<no reply>");
  }

 private:
  int fd_ = -1;
  std::string buf_;
  bool closed_ = false;
};

const char* const kIdn = "Zarnith,ZC4100,AB12345678,1.03\n";

TEST(SimServer, AnswersQueriesOverTcp) {
  Server server({"--seed", "3"});
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
  EXPECT_TRUE(std::regex_match(c.Ask("fetch?\n"), std::regex(R"([+-]\d\.\d{11}E[+-]\d{3}\n)")));
  // Two messages in one packet, and one message split over two.
  c.Send("FUNC?\n*IDN?\n");
  EXPECT_EQ(c.Line(), "\"FREQ\"\n");
  EXPECT_EQ(c.Line(), kIdn);
  c.Send("*ID");
  c.Send("N?\n");
  EXPECT_EQ(c.Line(), kIdn);
  c.Send(std::string("syst:comm:rlst loc\0\n", 20));
  EXPECT_EQ(c.Ask("SYST:ERR?\n"), "+0,\"No error\"\n");
}

TEST(SimServer, SerialFromTheCommandLine) {
  Server server({"--serial", "QQ777"});
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), "Zarnith,ZC4100,QQ777,1.03\n");
}

TEST(SimServer, SurvivesClientsComingAndGoing) {
  Server server;
  {
    Client first(server.port());
    first.Send("*IDN?\n");  // and leave without reading
  }
  Client second(server.port());
  EXPECT_EQ(second.Ask("*IDN?\n"), kIdn);
  second.Close();
  Client third(server.port());
  EXPECT_EQ(third.Ask("*OPC?\n"), "1\n");
}

TEST(SimServer, Sigusr1IsTheExternalArmingEdge) {
  Server server;
  Client c(server.port());
  c.Send("freq:arm:sour ext\n");
  EXPECT_EQ(c.Ask("freq:arm:sour?\n"), "EXT\n");
  c.Send("init:cont on\ninit:cont off\n*OPC?\n");
  EXPECT_EQ(c.Line(100ms), std::nullopt) << "no edge yet";
  server.Signal(SIGUSR1);
  EXPECT_EQ(c.Line(), "1\n");
}

TEST(SimServer, PendingRepliesAreSentWhenReady) {
  Server server({"--trigger-delay-ms", "30", "--reply-delay-ms", "20"});
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);  // slow reply
  EXPECT_EQ(c.Ask("freq:arm:sour ext\nfreq:arm:sour?\n"), "EXT\n");
  EXPECT_EQ(c.Ask("init:cont on\ninit:cont off\n*OPC?\n"), "1\n");  // after the scheduled edge
}

TEST(SimServer, DisconnectFaultClosesAfterNMessagesPerConnection) {
  Server server({"--disconnect-after", "2"});
  for (int round = 0; round < 2; ++round) {
    Client c(server.port());
    EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
    EXPECT_EQ(c.Ask("FUNC?\n"), "\"FREQ\"\n");
    EXPECT_TRUE(c.ClosedByPeer());
  }
}

TEST(SimServer, SilentFaultAnswersNothing) {
  Server server({"--fault", "silent"});
  Client c(server.port());
  c.Send("*IDN?\n");
  EXPECT_EQ(c.Line(100ms), std::nullopt);
}

// The log shows each message as the counter got it, whatever the packets were, and it is all on
// disk when the server dies without a chance to flush anything.
TEST(SimServer, LogKeepsEveryMessageEvenWhenKilled) {
  const fs::path log =
      fs::path(::testing::TempDir()) / ("zc4100-sim-" + std::to_string(getpid()) + "-received.log");
  fs::remove(log);
  Server server({"--log", log.string()});
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
  c.Send(std::string("syst:comm:rlst loc\0\n", 20));
  c.Send("fet");
  c.Send("ch?\n");
  EXPECT_NE(c.Line(), std::nullopt);
  EXPECT_EQ(server.Stop(SIGKILL), -1);

  std::ifstream f(log, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{R"(*IDN?\n)", R"(syst:comm:rlst loc\0\n)", R"(fetch?\n)"}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(zc::sim::UnescapeLogLine(lines[1]), std::string("syst:comm:rlst loc\0\n", 20));
  fs::remove(log);
}

// Messages a client sent before SIGTERM reach the counter and its log before the server stops,
// even when the signal and the messages are read in the same turn.
TEST(SimServer, StopTakesInWhatClientsAlreadySent) {
  const fs::path log =
      fs::path(::testing::TempDir()) / ("zc4100-sim-" + std::to_string(getpid()) + "-stop.log");
  for (int round = 0; round < 5; ++round) {
    fs::remove(log);
    Server server({"--log", log.string()});
    {
      Client c(server.port());
      EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
      c.Send("INIT:CONT OFF\n");
      c.Send("*CLS\n");
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    std::ifstream f(log, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{R"(*IDN?\n)", R"(INIT:CONT OFF\n)", R"(*CLS\n)"}))
        << "round " << round;
  }
  fs::remove(log);
}

// ---- several clients at once ----

TEST(SimClients, RepliesGoToTheAskerOverOneInstrument) {
  Server server({"--seed", "3"});
  Client a(server.port());
  Client b(server.port());
  // Both ask before either reads: neither message interrupts the other's query.
  a.Send("*IDN?\n");
  b.Send("FUNC?\n");
  EXPECT_EQ(b.Line(), "\"FREQ\"\n");
  EXPECT_EQ(a.Line(), kIdn);
  EXPECT_EQ(a.Ask("SYST:ERR?\n"), "+0,\"No error\"\n");
  // One instrument: settings and the error queue are the same for both.
  a.Send(":FUNC 'PER'\n");
  EXPECT_EQ(b.Ask("FUNC?\n"), "\"PER\"\n");
  b.Send("BOGUS\n");
  EXPECT_EQ(a.Ask("SYST:ERR?\n"), "-113,\"Undefined header\"\n");
}

TEST(SimClients, IdleClientsDoNotHoldUpOthers) {
  Server server;
  Client idle(server.port());
  Client halfLine(server.port());
  halfLine.Send("*ID");
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
  halfLine.Send("N?\n");
  EXPECT_EQ(halfLine.Line(), kIdn);
}

// A client asking for far more than it reads fills only its own buffer, and is dropped once that
// passes its cap; the others are served all along.
TEST(SimClients, ClientThatNeverReadsIsDroppedAndOthersGoOn) {
  const std::string serial(64, 'S');  // the longest *IDN? answer there is
  Server server({"--serial", serial});
  Client other(server.port());
  Client hog(server.port());
  // Lines of 10000 queries, each line about 0.9 MB of answers: 54 MB in all, over the 16 MiB cap.
  std::string line;
  for (int i = 0; i < 10000; ++i) line += "*IDN?;";
  line.back() = '\n';
  std::string flood;
  for (int i = 0; i < 60; ++i) flood += line;
  flood += ":FUNC 'PER'\n";  // tells the other client when all of it has been read
  const bool sentAll = hog.TrySend(flood);
  const std::string idn = "Zarnith,ZC4100," + serial + ",1.03\n";
  EXPECT_EQ(other.Ask("*IDN?\n"), idn);
  // Until the server has closed the hog's connection, or has read all it sent without doing so.
  auto end = std::chrono::steady_clock::now() + 60s;
  while (sentAll && !hog.ClosedByServer() && other.Ask("FUNC?\n") != "\"PER\"\n" &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(hog.ClosedByServer());
  EXPECT_LT(hog.ReadToEnd(), 60 * 10000 * idn.size());
  EXPECT_EQ(other.Ask("*IDN?\n"), idn);
}

// The server is stopped while they connect, so only the listen backlog holds them.
TEST(SimClients, FiftySimultaneousConnectsAreAllServed) {
  Server server;
  server.Signal(SIGSTOP);
  std::vector<std::unique_ptr<Client>> clients;
  // A connect the backlog cannot hold would only complete once the server runs again.
  for (int i = 0; i < 50; ++i) clients.push_back(std::make_unique<Client>(server.port(), 2s));
  server.Signal(SIGCONT);
  for (auto& c : clients) c->Send("*IDN?\n");
  for (std::size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(clients[i]->Line(), kIdn) << i;
}

// Shutting the sending side ends the input, not the conversation: replies still owed, even slow
// ones and the one to a last message without its line feed, come before the server closes.
TEST(SimClients, HalfClosedClientGetsWhatItIsOwed) {
  Server server({"--reply-delay-ms", "50"});
  for (const char* message : {"*IDN?\n", "*IDN?"}) {
    Client c(server.port());
    c.Send(message);
    c.ShutdownWrite();
    EXPECT_EQ(c.Line(), kIdn) << message;
    EXPECT_TRUE(c.ClosedByPeer()) << message;
  }
}

// ---- the input buffer ----

struct LongLineCase {
  std::size_t length;  // of the line without its line feed
  bool accepted;
};
void PrintTo(const LongLineCase& c, std::ostream* os) {
  *os << c.length << " bytes";
}

class SimLongLine : public ::testing::TestWithParam<LongLineCase> {};

// A line the input buffer cannot hold is refused whole, never cut into pieces that run; the line
// after it is read as usual.
TEST_P(SimLongLine, RefusedWholeWithTooMuchData) {
  const LongLineCase& c = GetParam();
  Server server;
  Client client(server.port());
  std::string line = ":FUNC 'PER';*IDN?;";
  while (line.size() + 6 < c.length) line += "*IDN?;";
  line.resize(c.length, ' ');
  client.Send(line + "\nFUNC?\n");
  if (c.accepted) {
    EXPECT_EQ(client.Line()->substr(0, 16), "Zarnith,ZC4100,A");
    EXPECT_EQ(client.Line(), "\"PER\"\n");
    EXPECT_EQ(client.Ask("SYST:ERR?\n"), "+0,\"No error\"\n");
  } else {
    EXPECT_EQ(client.Line(), "\"FREQ\"\n") << "nothing of the long line ran";
    EXPECT_EQ(client.Ask("SYST:ERR?\n"), "-223,\"Too much data\"\n");
    EXPECT_EQ(client.Ask("SYST:ERR?\n"), "+0,\"No error\"\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SimLongLine,
                         ::testing::Values(LongLineCase{64 << 10, true},
                                           LongLineCase{(64 << 10) + 1, false},
                                           LongLineCase{1 << 20, false}));

class SimStopSignal : public ::testing::TestWithParam<int> {};

TEST_P(SimStopSignal, ExitsCleanly) {
  Server server;
  Client c(server.port());
  EXPECT_EQ(c.Ask("*IDN?\n"), kIdn);
  EXPECT_EQ(server.Stop(GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SimStopSignal, ::testing::Values(SIGTERM, SIGINT));

struct ArgsCase {
  std::vector<std::string> args;
  int exitCode;
};
void PrintTo(const ArgsCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class SimCommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(SimCommandLine, ExitCode) {
  pid_t pid = Spawn(GetParam().args);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Arguments, SimCommandLine,
                         ::testing::Values(ArgsCase{{"--help"}, 0}, ArgsCase{{"--bogus", "1"}, 2},
                                           ArgsCase{{"--port"}, 2}, ArgsCase{{"--port", "x"}, 2},
                                           ArgsCase{{"--port", "70000"}, 2},
                                           ArgsCase{{"--fault", "gremlins"}, 2},
                                           ArgsCase{{"--seed", "-3"}, 2},
                                           ArgsCase{{"--max-wait-ms", "soon"}, 2},
                                           ArgsCase{{"--bind", "not-an-address", "--port", "0"}, 2},
                                           ArgsCase{{"stray"}, 2},
                                           ArgsCase{{"--log", "/nonexistent-folder/sim.log"}, 2}));

}  // namespace
