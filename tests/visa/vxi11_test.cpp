// TCPIP INSTR over VXI-11 against zc4100-sim's own port mapper, core and abort channels.
#include <netinet/in.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config.h"
#include "sim_server.h"
#include "visa_fixture.h"
#include "vxi11_rpc_client.h"
#include "vxi11_transport.h"

namespace zc::visa::testing {
namespace {

constexpr const char* kResource = "TCPIP0::127.0.0.1::INSTR";

class Vxi11Test : public VisaConfigTest {
 protected:
  // Locks on a resource name hold across processes; each case locks in a folder of its own, so
  // cases running at the same time do not meet on the shared name of the loopback device.
  void SetUp() override {
    VisaConfigTest::SetUp();
    lockDir_ = std::filesystem::temp_directory_path() /
               ("zc-vxi11-locks-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(lockDir_);
    setenv("ZC_VISA_LOCK_DIR", lockDir_.c_str(), 1);
  }
  void TearDown() override {
    VisaConfigTest::TearDown();
    server_.reset();
    std::filesystem::remove(portFile_);
    std::filesystem::remove_all(lockDir_);
    unsetenv("ZC_VISA_LOCK_DIR");
  }

  // zc4100-sim with VXI-11 on a free port mapper port, declared in the configuration file for
  // the LAN device names given.
  void StartSim(std::vector<std::string> args = {},
                const std::vector<std::string>& devices = {"inst0"}) {
    portFile_ = std::filesystem::temp_directory_path() /
                ("zc-vxi11-port-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove(portFile_);
    args.insert(args.end(), {"--vxi11-portmap-port", "0", "--vxi11-port-file", portFile_});
    server_ = std::make_unique<SimServer>(args);
    for (int i = 0; i < 500 && portMapper_ == 0; ++i) {
      std::ifstream(portFile_) >> portMapper_;
      if (portMapper_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(portMapper_, 0);
    std::string config;
    for (const std::string& device : devices) {
      config += "[TCPIP0::127.0.0.1::" + device +
                "::INSTR]\nportmapper_port = " + std::to_string(portMapper_) + "\n";
    }
    Configure(config);
  }

  // A second client of the instrument that does not go through this library's lock table, as a
  // program on another host would not.
  std::unique_ptr<Transport> OtherHost() {
    auto t = MakeVxi11Transport({static_cast<std::uint16_t>(portMapper_), 0});
    EXPECT_EQ(t->Open(*ParseResourceName(kResource).name, Soon()), VI_SUCCESS);
    return t;
  }

  static Deadline Soon(int ms = 2000) { return Clock::now() + std::chrono::milliseconds(ms); }

  std::unique_ptr<SimServer> server_;
  std::filesystem::path portFile_;
  std::filesystem::path lockDir_;
  int portMapper_ = 0;
};

TEST_F(Vxi11Test, QueryListAndAttributes) {
  StartSim({"--serial", "VX00000001"});
  ViSession rm = OpenRm();
  ViSession vi = Open(rm, kResource);
  for (const char* query : {"*IDN?\n", "*IDN?"}) {  // END ends the message with or without LF
    ASSERT_EQ(Write(vi, query), VI_SUCCESS);
    ReadResult r = Read(vi, 256);
    EXPECT_EQ(r.status, VI_SUCCESS);
    EXPECT_EQ(r.text, "Zarnith,ZC4100,VX00000001,1.03\n");
  }

  ViFindList list = 0;
  ViUInt32 count = 0;
  ViChar found[VI_FIND_BUFLEN] = {};
  ASSERT_EQ(viFindRsrc(rm, "TCPIP?*INSTR", &list, &count, found), VI_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(found, "TCPIP0::127.0.0.1::inst0::INSTR");

  ViChar text[VI_FIND_BUFLEN] = {};
  ViBoolean hislip = VI_TRUE;
  ViUInt16 port = 0;
  EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_IS_HISLIP, &hislip), VI_SUCCESS);
  EXPECT_EQ(hislip, VI_FALSE);
  EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_DEVICE_NAME, text), VI_SUCCESS);
  EXPECT_STREQ(text, "inst0");
  EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_PORT, &port), VI_ERROR_NSUP_ATTR);
}

// A reply longer than the buffer comes in pieces: VI_SUCCESS_MAX_CNT until the piece that
// carries END. The termination character, when enabled, ends pieces too.
TEST_F(Vxi11Test, LongReplyInPieces) {
  StartSim({"--serial", "VX00000002"});
  ViSession vi = Open(OpenRm(), kResource);
  const std::string expected = "Zarnith,ZC4100,VX00000002,1.03\n";
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  std::string whole;
  for (;;) {
    ReadResult r = Read(vi, 7);
    whole += r.text;
    if (whole.size() < expected.size()) {
      ASSERT_EQ(r.status, VI_SUCCESS_MAX_CNT) << whole;
      continue;
    }
    EXPECT_EQ(r.status, VI_SUCCESS);
    break;
  }
  EXPECT_EQ(whole, expected);

  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  const struct {
    ViUInt32 count;
    ViStatus status;
    const char* text;
  } pieces[] = {{256, VI_SUCCESS_TERM_CHAR, "Zarnith,"},
                {4, VI_SUCCESS_MAX_CNT, "ZC41"},
                {256, VI_SUCCESS_TERM_CHAR, "00,"},
                {256, VI_SUCCESS_TERM_CHAR, "VX00000002,"},
                {256, VI_SUCCESS, "1.03\n"}};
  for (const auto& p : pieces) {
    ReadResult r = Read(vi, p.count);
    EXPECT_EQ(r.status, p.status) << p.text;
    EXPECT_EQ(r.text, p.text);
  }
}

// Without END a write is the start of a message; the instrument runs it once END comes.
TEST_F(Vxi11Test, WritesWithoutEndContinueTheMessage) {
  StartSim({"--serial", "VX00000003"});
  ViSession vi = Open(OpenRm(), kResource);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*ID"), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "N?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "Zarnith,ZC4100,VX00000003,1.03\n");
  // Longer than the device's receive buffer: sent in several calls, END only with the last.
  ASSERT_EQ(Write(vi, "*IDN?" + std::string(9000, ' ')), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "Zarnith,ZC4100,VX00000003,1.03\n");
}

TEST_F(Vxi11Test, TimeoutThenDeviceClear) {
  StartSim();
  ViSession vi = Open(OpenRm(), kResource, 300);
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);  // nothing asked, nothing comes
  // A device clear throws away the answer nobody read.
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(viClear(vi), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);
  // And after a reply read only in part: the rest is gone, the next query stands alone.
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 4).status, VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(viClear(vi), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text.substr(0, 8), "Zarnith,");
}

// Serial poll: MAV while a reply (or the rest of one) waits; trigger and remote/local are
// core-channel calls.
TEST_F(Vxi11Test, StatusByteTriggerAndLocal) {
  StartSim();
  ViSession vi = Open(OpenRm(), kResource);
  auto stb = [&] {
    ViUInt16 value = 0xFFFF;
    EXPECT_EQ(viReadSTB(vi, &value), VI_SUCCESS);
    return value;
  };
  EXPECT_EQ(stb() & 0x10, 0);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(stb() & 0x10, 0x10);
  EXPECT_EQ(Read(vi, 5).status, VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(stb() & 0x10, 0x10);
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
  EXPECT_EQ(stb() & 0x10, 0);

  EXPECT_EQ(viAssertTrigger(vi, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
  EXPECT_EQ(viGpibControlREN(vi, VI_GPIB_REN_ASSERT), VI_SUCCESS);
  EXPECT_EQ(viGpibControlREN(vi, VI_GPIB_REN_ADDRESS_GTL), VI_SUCCESS);
  EXPECT_EQ(viGpibControlREN(vi, VI_GPIB_REN_ASSERT_LLO), VI_ERROR_NSUP_MODE);
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
}

// Service requests come on the interrupt channel: the device calls us back when its status byte
// asks for service (here: MAV enabled by *SRE and a reply waiting).
TEST_F(Vxi11Test, ServiceRequestOnTheInterruptChannel) {
  StartSim();
  ViSession vi = Open(OpenRm(), kResource);
  ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
  ViEventType type = 0;
  ViEvent event = 0;
  EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 200, &type, &event), VI_ERROR_TMO);
  ASSERT_EQ(Write(vi, "*SRE 16"), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
  ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, &type, &event), VI_SUCCESS);
  EXPECT_EQ(type, static_cast<ViEventType>(VI_EVENT_SERVICE_REQ));
  viClose(event);
  ViUInt16 stb = 0;
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x50, 0x50);  // RQS and MAV
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
  // One request per time the status byte starts asking.
  EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 200, &type, &event), VI_ERROR_TMO);
}

// viLock takes the instrument's own lock: a client that is not this library (another host)
// meets VI_ERROR_RSRC_LOCKED until it is given up, and so does its own lock request.
TEST_F(Vxi11Test, LockContentionBetweenClients) {
  StartSim();
  ViSession rm = OpenRm();
  ViSession holder = Open(rm, kResource);
  ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);

  auto other = OtherHost();
  std::size_t n = 0;
  const std::string query = "*IDN?";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(query.data()),
                                            query.size());
  EXPECT_EQ(other->Write(bytes, &n, Soon()), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(other->LockDevice(VI_EXCLUSIVE_LOCK, 200, "", Soon()), VI_ERROR_RSRC_LOCKED);
  // Within this library the lock table answers first, for a second session alike.
  ViSession second = Open(rm, kResource);
  EXPECT_EQ(Write(second, "*IDN?"), VI_ERROR_RSRC_LOCKED);
  // The holder works on.
  ASSERT_EQ(Write(holder, "*IDN?"), VI_SUCCESS);
  EXPECT_EQ(Read(holder, 256).status, VI_SUCCESS);

  ASSERT_EQ(viUnlock(holder), VI_SUCCESS);
  EXPECT_EQ(other->Write(bytes, &n, Soon()), VI_SUCCESS);
  // Now the other client holds it: opening with an exclusive lock waits out the open timeout.
  ASSERT_EQ(other->LockDevice(VI_EXCLUSIVE_LOCK, 200, "", Soon()), VI_SUCCESS);
  ViSession locked = 0;
  EXPECT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 200, &locked), VI_ERROR_RSRC_LOCKED);
  // A lock waited for is granted once the holder lets go (here: its link goes).
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other->Close();
  });
  EXPECT_EQ(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 5000, &locked), VI_SUCCESS);
  release.join();
  EXPECT_EQ(Write(locked, "*IDN?"), VI_SUCCESS);
}

TEST_F(Vxi11Test, ServerGoneMidReadIsALostConnection) {
  StartSim();
  ViSession vi = Open(OpenRm(), kResource, 10000);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server_->Signal(SIGKILL);
  });
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_CONN_LOST);  // nothing asked: the read waits
  killer.join();
  EXPECT_EQ(Write(vi, "*IDN?"), VI_ERROR_CONN_LOST);
}

// The abort channel ends a device_read the device is still waiting in.
TEST_F(Vxi11Test, AbortChannelEndsAReadUnderWay) {
  StartSim();
  auto resolve = [](int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  };
  using namespace vxi11;
  Vxi11RpcClient mapper, core, abort;
  sockaddr_in a = resolve(portMapper_);
  ASSERT_EQ(mapper.Connect(reinterpret_cast<sockaddr*>(&a), sizeof a, Soon()), VI_SUCCESS);
  std::span<const std::uint8_t> results;
  ASSERT_EQ(mapper.Call(
                kPortMapperProgram, kPortMapperVersion, kPortMapperGetPort,
                [](XdrWriter& w) {
                  Encode(w, Mapping{kCoreProgram, 1, kProtocolTcp, 0});
                },
                &results, Soon()),
            VI_SUCCESS);
  XdrReader pr(results);
  std::uint32_t corePort = 0;
  ASSERT_TRUE(pr.U32(&corePort));
  a = resolve(static_cast<int>(corePort));
  ASSERT_EQ(core.Connect(reinterpret_cast<sockaddr*>(&a), sizeof a, Soon()), VI_SUCCESS);
  ASSERT_EQ(core.Call(
                kCoreProgram, 1, kCreateLink,
                [](XdrWriter& w) {
                  Encode(w, CreateLinkParms{1, false, 0, "inst0"});
                },
                &results, Soon()),
            VI_SUCCESS);
  XdrReader lr(results);
  CreateLinkResp link;
  ASSERT_TRUE(Decode(lr, &link));
  ASSERT_EQ(link.error, kNoError);

  // Again and again until the read ends: an abort that comes before the read is for no call.
  std::atomic<bool> readDone{false};
  std::thread aborter([&] {
    sockaddr_in b = resolve(static_cast<int>(link.abortPort));
    std::span<const std::uint8_t> out;
    EXPECT_EQ(abort.Connect(reinterpret_cast<sockaddr*>(&b), sizeof b, Soon()), VI_SUCCESS);
    while (!readDone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(
          abort.Call(
              kAbortProgram, 1, kDeviceAbort, [&](XdrWriter& w) { w.I32(link.lid); }, &out, Soon()),
          VI_SUCCESS);
    }
  });
  const ViStatus called = core.Call(
      kCoreProgram, 1, kDeviceRead,
      [&](XdrWriter& w) {
        Encode(w, ReadParms{link.lid, 256, 60000, 0, 0, 0});
      },
      &results, Soon(30000));
  readDone = true;
  aborter.join();
  ASSERT_EQ(called, VI_SUCCESS);
  XdrReader rr(results);
  ReadResp read;
  ASSERT_TRUE(Decode(rr, &read, 256));
  EXPECT_EQ(read.error, kAbort);
}

// LAN device names: inst0 by default, a gateway's gpib0,22; a name the device does not know is
// "not found".
TEST_F(Vxi11Test, DeviceNames) {
  StartSim({}, {"inst0", "gpib0,22", "com9"});
  ViSession rm = OpenRm();
  for (const char* name : {"TCPIP::127.0.0.1::INSTR", "TCPIP0::127.0.0.1::INST0::INSTR",
                           "TCPIP0::127.0.0.1::gpib0,22::INSTR"}) {
    ViSession vi = Open(rm, name);
    ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS) << name;
    EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS) << name;
  }
  ViSession vi = 0;
  EXPECT_EQ(viOpen(rm, "TCPIP0::127.0.0.1::com9::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

// Nobody serving VXI-11 at the port mapper's address: not found, at once.
TEST_F(Vxi11Test, NoPortMapper) {
  StartSim();
  server_->Stop();
  ViSession vi = 0;
  EXPECT_EQ(viOpen(OpenRm(), kResource, VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

// Only VXI-11 instruments take port keys, and only as port numbers.
TEST(Vxi11Config, PortKeys) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"[TCPIP0::10.0.0.5::inst0::INSTR]\nportmapper_port = 40111\ncore-port = 40112\n", true},
      {"[TCPIP0::10.0.0.5::INSTR]\nPORTMAPPER_PORT = 0\n", false},
      {"[TCPIP0::10.0.0.5::INSTR]\nportmapper_port = 70000\n", false},
      {"[TCPIP0::10.0.0.5::INSTR]\nportmapper_port = 11x\n", false},
      {"[TCPIP0::10.0.0.5::INSTR]\nabort_port = 1\n", false},
      {"[TCPIP0::10.0.0.5::hislip0::INSTR]\nportmapper_port = 111\n", false},
      {"[TCPIP0::10.0.0.5::5025::SOCKET]\ncore_port = 111\n", false},
  };
  for (const auto& c : cases) {
    Config config = ParseConfig("test.ini", c.text);
    EXPECT_EQ(config.resources.size(), c.accepted ? 1u : 0u) << c.text;
    EXPECT_EQ(config.errors.empty(), c.accepted) << c.text;
  }
  Config config = ParseConfig("test.ini", cases[0].text);
  ASSERT_EQ(config.resources.size(), 1u);
  const Vxi11Ports ports = Vxi11PortsFor(config.resources[0].name, config);
  EXPECT_EQ(ports.portMapper, 40111);
  EXPECT_EQ(ports.core, 40112);
}

}  // namespace
}  // namespace zc::visa::testing
