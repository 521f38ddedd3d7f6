// The HiSLIP backend against the simulated counter's real server, and against a small server of
// our own that misbehaves.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "hislip_message.h"
#include "sim_server.h"
#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

namespace hs = zc::visa::hislip;

// zc4100-sim serving HiSLIP on a free port beside its raw socket.
class HislipSim {
 public:
  explicit HislipSim(std::vector<std::string> args = {})
      : portFile_(std::filesystem::temp_directory_path() /
                  ("zc-hislip-port-" + std::to_string(getpid()) + "-" + std::to_string(++count_))),
        server_(WithHislip(std::move(args), portFile_)) {
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::ifstream in(portFile_);
      in >> port_;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::filesystem::remove(portFile_);
  }

  int port() const { return port_; }
  std::string Resource(int board = 0) const {
    return "TCPIP" + std::to_string(board) + "::127.0.0.1::hislip0," + std::to_string(port_) +
           "::INSTR";
  }
  int Stop() { return server_.Stop(); }
  void Signal(int sig) const { server_.Signal(sig); }

 private:
  static std::vector<std::string> WithHislip(std::vector<std::string> args,
                                             const std::filesystem::path& file) {
    args.insert(args.end(), {"--hislip-port", "0", "--hislip-port-file", file.string()});
    return args;
  }

  static inline int count_ = 0;
  std::filesystem::path portFile_;
  SimServer server_;
  int port_ = 0;
};

using HislipTest = VisaConfigTest;

TEST_F(HislipTest, QueriesAndNegotiatedAttributes) {
  HislipSim sim({"--serial", "HS00000001"});
  ASSERT_GT(sim.port(), 0);
  ViSession vi = Open(OpenRm(), sim.Resource());
  for (const char* query : {"*IDN?\n", "*IDN?"}) {
    ASSERT_EQ(Write(vi, query), VI_SUCCESS);
    ReadResult r = Read(vi, 256);
    EXPECT_EQ(r.status, VI_SUCCESS);
    EXPECT_EQ(r.text, "Zarnith,ZC4100,HS00000001,1.03\n");
  }
  ViVersion version = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_HISLIP_VERSION, &version), VI_SUCCESS);
  EXPECT_EQ(version, 0x00100000u);  // 1.0
  ViBoolean overlap = VI_TRUE;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_HISLIP_OVERLAP_EN, &overlap), VI_SUCCESS);
  EXPECT_EQ(overlap, VI_FALSE);
  EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TCPIP_HISLIP_VERSION, 0x00200000), VI_ERROR_ATTR_READONLY);
  char name[VI_FIND_BUFLEN] = {};
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
  EXPECT_EQ(std::string(name), sim.Resource());
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, name), VI_SUCCESS);
  EXPECT_EQ(std::string(name), "127.0.0.1");
}

// Synchronized mode answers the latest query only: an answer not read before the next query is
// dropped. Overlapped mode, asked for through the attribute (a device clear), keeps every answer
// in order.
TEST_F(HislipTest, SynchronizedAndOverlappedModes) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource(), 300);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);

  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TCPIP_HISLIP_OVERLAP_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text.substr(0, 8), "Zarnith,");
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
  ViBoolean overlap = VI_FALSE;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_HISLIP_OVERLAP_EN, &overlap), VI_SUCCESS);
  EXPECT_EQ(overlap, VI_TRUE);
}

// A reply read in pieces: VI_SUCCESS_MAX_CNT while more is to come, VI_SUCCESS with the END
// of the last; with a 1 KiB message size the server also cuts it into several messages.
TEST_F(HislipTest, LongReplyInPieces) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource());
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB, 1), VI_SUCCESS);
  std::string query = "*IDN?";
  for (int i = 0; i < 59; ++i) query += ";*IDN?";
  ASSERT_EQ(Write(vi, query), VI_SUCCESS);
  std::string whole;
  ReadResult r{};
  int pieces = 0;
  do {
    r = Read(vi, 500);
    whole += r.text;
    ++pieces;
    if (r.status == VI_SUCCESS_MAX_CNT) {
      EXPECT_EQ(r.text.size(), 500u);
    }
  } while (r.status == VI_SUCCESS_MAX_CNT && pieces < 100);
  EXPECT_EQ(r.status, VI_SUCCESS);
  EXPECT_GT(whole.size(), 1024u);
  EXPECT_EQ(pieces, static_cast<int>((whole.size() + 499) / 500));
  EXPECT_EQ(whole.back(), '\n');
  EXPECT_EQ(whole.find("Zarnith,ZC4100,AB12345678,1.03;Zarnith"), 0u);
}

// The termination character ends a read and says so; END still ends the last piece, unless
// suppressed, when only the termination character or a full buffer does.
TEST_F(HislipTest, TerminationCharacterAndEnd) {
  HislipSim sim({"--serial", "HS00000002"});
  ViSession vi = Open(OpenRm(), sim.Resource(), 300);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  const struct {
    ViStatus status;
    const char* text;
  } expected[] = {{VI_SUCCESS_TERM_CHAR, "Zarnith,"},
                  {VI_SUCCESS_TERM_CHAR, "ZC4100,"},
                  {VI_SUCCESS_TERM_CHAR, "HS00000002,"},
                  {VI_SUCCESS, "1.03\n"}};
  for (const auto& e : expected) {
    ReadResult r = Read(vi, 256);
    EXPECT_EQ(r.status, e.status) << e.text;
    EXPECT_EQ(r.text, e.text);
  }
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SUPPRESS_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  ReadResult r = Read(vi, 256);
  EXPECT_EQ(r.status, VI_ERROR_TMO);  // END ignored: all that came, then the timeout
  EXPECT_EQ(r.text, "+0,\"No error\"\n");
}

TEST_F(HislipTest, TimeoutThenTheSessionGoesOn) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource(), 200);
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);  // nothing asked
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
}

// A clear drops the unread answer and starts the message ids afresh; the session carries on.
TEST_F(HislipTest, DeviceClearDropsTheAnswer) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource(), 300);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  ASSERT_EQ(viClear(vi), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
}

// Two sessions named apart (boards 0 and 1) meet only at the server, which holds the lock.
TEST_F(HislipTest, LockContentionBetweenSessions) {
  HislipSim sim;
  ViSession rm = OpenRm();
  ViSession a = Open(rm, sim.Resource(0), 300);
  ViSession b = Open(rm, sim.Resource(1), 300);
  ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 200, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
  char key[VI_FIND_BUFLEN] = {};
  EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 0, "k", key), VI_ERROR_RSRC_LOCKED);
  // B's query waits at the server while A holds the lock, and is answered once A lets go.
  ASSERT_EQ(Write(b, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(b, 256).status, VI_ERROR_TMO);
  ASSERT_EQ(Write(a, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(a, 256).status, VI_SUCCESS);
  ASSERT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(Read(b, 256).status, VI_SUCCESS);

  // Shared locks with one key go together; an exclusive one then waits for both to go.
  ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS);
  ASSERT_EQ(viLock(b, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS);
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
  ASSERT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 0, "bench", key), VI_ERROR_RSRC_LOCKED);
  // Closing the session gives its locks up.
  ASSERT_EQ(viClose(b), VI_SUCCESS);
  EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 2000, nullptr, nullptr), VI_SUCCESS);
}

TEST_F(HislipTest, LockWaitedForIsGrantedWhenReleased) {
  HislipSim sim;
  ViSession rm = OpenRm();
  ViSession a = Open(rm, sim.Resource(0));
  ViSession b = Open(rm, sim.Resource(1));
  ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  std::atomic<ViStatus> got{VI_ERROR_SYSTEM_ERROR};
  std::thread waiter([&] { got = viLock(b, VI_EXCLUSIVE_LOCK, 20000, nullptr, nullptr); });
  // Whether B's request reaches the server before or after A lets go, B gets the lock.
  ASSERT_EQ(viUnlock(a), VI_SUCCESS);
  waiter.join();
  EXPECT_EQ(got.load(), VI_SUCCESS);
}

TEST_F(HislipTest, StatusByteTellsOfAnUnreadAnswer) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource());
  ViUInt16 stb = 0xFF;
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x10, 0);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x10, 0x10);  // MAV until the answer is read
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x10, 0);
  ASSERT_EQ(Write(vi, "*SRE 4;BOGUS"), VI_SUCCESS);
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb, 0x04 | 0x40);
}

// RQS coming on is a service request the server sends on its own; it waits for the caller even
// when a status query took it in first.
TEST_F(HislipTest, ServiceRequests) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource());
  ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
  ViEventType type = 0;
  ViEvent event = 0;
  EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 50, &type, &event), VI_ERROR_TMO);
  ASSERT_EQ(Write(vi, "*SRE 4;BOGUS"), VI_SUCCESS);  // an error: bit 2, enabled
  ViUInt16 stb = 0;
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x40, 0x40);
  ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, &type, &event), VI_SUCCESS);
  EXPECT_EQ(type, static_cast<ViEventType>(VI_EVENT_SERVICE_REQ));
  viClose(event);
  EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 50, &type, &event), VI_ERROR_TMO);
}

TEST_F(HislipTest, TriggerCompletesAnExternallyArmedMeasurement) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource(), 200);
  ASSERT_EQ(Write(vi, "freq:arm:sour ext;:init:cont on;:init:cont off;*OPC?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).status, VI_ERROR_TMO) << "no edge yet";
  EXPECT_EQ(viAssertTrigger(vi, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
  ReadResult r = Read(vi, 100);
  EXPECT_EQ(r.status, VI_SUCCESS);
  EXPECT_EQ(r.text, "1\n");
}

// An arming edge from outside (SIGUSR1 to the server) completes the measurement as well.
TEST_F(HislipTest, ArmingEdgeFromTheServerSignal) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource(), 200);
  ASSERT_EQ(Write(vi, "freq:arm:sour ext;:init:cont on;:init:cont off;*OPC?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).status, VI_ERROR_TMO) << "no edge yet";
  sim.Signal(SIGUSR1);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).text, "1\n");
}

TEST_F(HislipTest, RemoteLocalControl) {
  HislipSim sim;
  ViSession vi = Open(OpenRm(), sim.Resource());
  for (ViUInt16 mode = VI_GPIB_REN_DEASSERT; mode <= VI_GPIB_REN_ADDRESS_GTL; ++mode) {
    EXPECT_EQ(viGpibControlREN(vi, mode), VI_SUCCESS) << mode;
  }
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
}

TEST_F(HislipTest, ServerGoneMidRead) {
  HislipSim sim({"--reply-delay-ms", "30000"});
  ViSession vi = Open(OpenRm(), sim.Resource(), 20000);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  std::atomic<ViStatus> status{VI_SUCCESS};
  std::thread reader([&] { status = Read(vi, 256).status; });
  EXPECT_EQ(sim.Stop(), 0);
  reader.join();
  EXPECT_EQ(status.load(), VI_ERROR_CONN_LOST);
  EXPECT_EQ(Write(vi, "*IDN?"), VI_ERROR_CONN_LOST);
}

TEST_F(HislipTest, DisconnectFaultEndsTheSession) {
  HislipSim sim({"--fault", "disconnect", "--disconnect-after", "1"});
  ViSession vi = Open(OpenRm(), sim.Resource());
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
  Write(vi, "*IDN?");
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_CONN_LOST);
}

TEST_F(HislipTest, NoSuchSubAddressAndNobodyListening) {
  HislipSim sim;
  ViSession vi = 0;
  const std::string other = "TCPIP0::127.0.0.1::hislip3," + std::to_string(sim.port()) + "::INSTR";
  EXPECT_EQ(viOpen(OpenRm(), other.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
  const std::string resource = sim.Resource();
  sim.Stop();
  EXPECT_EQ(viOpen(OpenRm(), resource.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

// A server of our own on a free port: it completes the handshake (unless told otherwise), then
// answers the client's first message with the bytes given and closes its side.
class MisbehavingServer {
 public:
  enum class Stage { Initialize, AfterHandshake };

  MisbehavingServer(Stage stage, std::string bytes) : stage_(stage), bytes_(std::move(bytes)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~MisbehavingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    for (int fd : {sync_.load(), async_.load()}) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    thread_.join();
    for (int fd : {fd_, sync_.load(), async_.load()}) {
      if (fd >= 0) ::close(fd);
    }
  }
  std::string Resource() const {
    return "TCPIP0::127.0.0.1::hislip0," + std::to_string(port_) + "::INSTR";
  }

 private:
  // One message from the peer; false when the connection ended.
  static bool ReadMessage(int fd) {
    std::uint8_t header[hs::kHeaderSize];
    if (!ReadAll(fd, header, sizeof header)) return false;
    auto h = hs::DecodeHeader(header, nullptr);
    if (!h) return false;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(h->payloadLength));
    return ReadAll(fd, payload.data(), payload.size());
  }
  static bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  static void SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  void Serve() {
    sync_ = ::accept(fd_, nullptr, nullptr);
    if (sync_ < 0 || !ReadMessage(sync_)) return;
    std::vector<std::uint8_t> out;
    if (stage_ == Stage::Initialize) {
      out.assign(bytes_.begin(), bytes_.end());
      SendAll(sync_, out);
      ::shutdown(sync_, SHUT_WR);
      Drain(sync_);
      return;
    }
    hs::AppendMessage(&out, hs::MessageType::InitializeResponse, 0, (0x0100u << 16) | 7u);
    SendAll(sync_, out);
    async_ = ::accept(fd_, nullptr, nullptr);
    if (async_ < 0 || !ReadMessage(async_)) return;
    out.clear();
    hs::AppendMessage(&out, hs::MessageType::AsyncInitializeResponse, 0, hs::kVendorId);
    SendAll(async_, out);
    if (!ReadMessage(async_)) return;  // the maximum message size
    out.clear();
    hs::AppendMessage(&out, hs::MessageType::AsyncMaximumMessageSizeResponse, 0, 0,
                      hs::EncodeSize(1 << 20));
    SendAll(async_, out);
    if (!ReadMessage(sync_)) return;
    out.assign(bytes_.begin(), bytes_.end());
    SendAll(sync_, out);
    ::shutdown(sync_, SHUT_WR);  // what was sent is all there is
    Drain(sync_);
  }
  // Waits for the client to close its side.
  static void Drain(int fd) {
    std::uint8_t scratch[256];
    while (::recv(fd, scratch, sizeof scratch, 0) > 0) {
    }
  }

  Stage stage_;
  std::string bytes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> sync_{-1};
  std::atomic<int> async_{-1};
  std::thread thread_;
};

std::string Bytes(hs::MessageType type, std::uint8_t control, std::uint32_t parameter,
                  std::string_view payload = {}, std::uint64_t announced = ~0ull) {
  std::vector<std::uint8_t> out;
  hs::AppendMessage(&out, type, control, parameter, payload);
  if (announced != ~0ull) {
    const auto header =
        hs::EncodeHeader({static_cast<std::uint8_t>(type), control, parameter, announced});
    std::copy(header.begin(), header.end(), out.begin());
  }
  return std::string(out.begin(), out.end());
}

// Whatever the server sends, the client answers with a clear status, at once, and never
// crashes or waits out its timeout.
TEST_F(HislipTest, MisbehavingServerGivesAClearStatus) {
  using Stage = MisbehavingServer::Stage;
  using T = hs::MessageType;
  struct Case {
    const char* what;
    Stage stage;
    std::string bytes;
    ViStatus open;
    ViStatus read;  // when open succeeded
  };
  const Case cases[] = {
      {"not HiSLIP at all", Stage::Initialize, "HTTP/1.1 400 Bad Request\r\n\r\n", VI_ERROR_IO, 0},
      {"a fatal error for Initialize", Stage::Initialize, Bytes(T::FatalError, 3, 0, "go away"),
       VI_ERROR_RSRC_NFOUND, 0},
      {"closed after Initialize", Stage::Initialize, "", VI_ERROR_CONN_LOST, 0},
      {"garbage for an answer", Stage::AfterHandshake, std::string(64, '\xff'), VI_SUCCESS,
       VI_ERROR_IO},
      {"a payload of 2^63 bytes", Stage::AfterHandshake, Bytes(T::DataEnd, 0, 0, "", 1ull << 63),
       VI_SUCCESS, VI_ERROR_IO},
      {"a fatal error mid-session", Stage::AfterHandshake,
       Bytes(T::FatalError, 0, 0, "internal error"), VI_SUCCESS, VI_ERROR_IO},
      {"an error message", Stage::AfterHandshake, Bytes(T::Error, 1, 0), VI_SUCCESS, VI_ERROR_IO},
      {"a header cut short, then closed", Stage::AfterHandshake, "HS\x07", VI_SUCCESS,
       VI_ERROR_CONN_LOST},
      {"unknown types skipped, then the answer", Stage::AfterHandshake,
       Bytes(static_cast<T>(200), 0, 0, "vendor") + Bytes(T::AsyncLock, 0, 0) +
           Bytes(T::DataEnd, 0, hs::kFirstMessageId, "ok\n"),
       VI_SUCCESS, VI_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MisbehavingServer server(c.stage, c.bytes);
    ViSession vi = 0;
    ViStatus st = viOpen(OpenRm(), server.Resource().c_str(), VI_NO_LOCK, 0, &vi);
    EXPECT_EQ(st, c.open);
    if (st != VI_SUCCESS) continue;
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 256).status, c.read);
    viClose(vi);
  }
}

TEST_F(HislipTest, ResourceNamesParseAndPrintCanonically) {
  const struct {
    const char* text;
    const char* canonical;  // nullptr: not a resource name
  } cases[] = {
      {"TCPIP::10.0.0.5::hislip0::INSTR", "TCPIP0::10.0.0.5::hislip0::INSTR"},
      {"tcpip0::10.0.0.5::HISLIP0,4880::instr", "TCPIP0::10.0.0.5::hislip0::INSTR"},
      {"TCPIP0::10.0.0.5::hislip1,4881", "TCPIP0::10.0.0.5::hislip1,4881::INSTR"},
      {"TCPIP0::10.0.0.5::hislip0,0::INSTR", nullptr},
      {"TCPIP0::10.0.0.5::hislip0,65536::INSTR", nullptr},
      {"TCPIP0::10.0.0.5::hislip0,x::INSTR", nullptr},
      {"TCPIP0::10.0.0.5::hislipA::INSTR", nullptr},
  };
  ViSession rm = OpenRm();
  for (const auto& c : cases) {
    char expanded[VI_FIND_BUFLEN] = {};
    ViStatus st = viParseRsrcEx(rm, c.text, nullptr, nullptr, nullptr, expanded, nullptr);
    if (c.canonical == nullptr) {
      EXPECT_EQ(st, VI_ERROR_INV_RSRC_NAME) << c.text;
    } else {
      EXPECT_EQ(st, VI_SUCCESS) << c.text;
      EXPECT_EQ(std::string(expanded), c.canonical);
    }
  }
}

}  // namespace
}  // namespace zc::visa::testing
