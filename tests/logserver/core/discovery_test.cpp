// The search over the VISA library with simulated counters (GPIB, USB), the simulated counter's
// TCP server, and loopback instruments of other makers; and the exchange on the working session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../../visa/sim_server.h"
#include "application.h"
#include "scripted_instrument.h"
#include "server_fixture.h"
#include "visa.h"

namespace zc::logserver {
namespace {

using cellfeed::Application;
using cellfeed::kColIdn;
using cellfeed::kColRM;
using cellfeed::kColRsrc;
using cellfeed::kColSession;
using testing::ScriptedInstrument;
using zc::visa::testing::SimServer;

constexpr const char* kHpIdn = "HEWLETT-PACKARD,53132A,0,3944\n";

TEST(RecognitionTest, MakerAndModelOrTheOtherVendorsModel) {
  struct Case {
    const char* reply;
    bool recorded;
  };
  const Case cases[] = {
      {"Zarnith,ZC4100,AB12345678,1.00\n", true},
      {"ZARNITH TECHNOLOGIES,zc4100,1,2", true},
      {"zc4100 by zarnith", true},                  // order of the words does not matter
      {"Acme,ZC4100,1,1\n", false},                 // the model word alone
      {"Zarnith,ZC4200,1,1\n", false},              // the maker word alone
      {"HEWLETT-PACKARD,53132A,0,3944\n", true},    // whatever its maker
      {"Agilent Technologies,53132a,0,1\n", true},  // in any letter case
      {"Keysight,53131A,0,1\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cellfeed::IsRecognizedCounter(c.reply, cellfeed::kMaker, cellfeed::kModel),
              c.recorded)
        << c.reply;
  }
}

class DiscoveryTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    const char* binDir = std::getenv("ZC_BIN_DIR");
    ASSERT_TRUE(binDir && std::filesystem::exists(std::string(binDir) + "/zc4100-sim"))
        << "these tests need the zc4100-sim program built beside them";
  }

  static std::string Ask(Long session, const std::string& query) {
    const ViSession vi = static_cast<ViSession>(session);
    ViUInt32 n = 0;
    if (viWrite(vi, reinterpret_cast<ViConstBuf>(query.data()), static_cast<ViUInt32>(query.size()),
                &n) < VI_SUCCESS) {
      return "<write failed>";
    }
    char buf[256] = {};
    if (viRead(vi, reinterpret_cast<ViBuf>(buf), sizeof buf - 1, &n) < VI_SUCCESS) {
      return "<read failed>";
    }
    return std::string(buf, n);
  }
};

// GPIB first, then TCP/IP, then USB; a stranger's reply is passed over, the other vendor's
// counter is taken; each row names a live session and the manager of its interface.
TEST_F(DiscoveryTest, FillsTheTableInterfaceByInterface) {
  SimServer server;
  ASSERT_NE(server.port(), 0);
  ScriptedInstrument stranger({{"*idn?", "Acme,ZC4100,1,1\n"}, {"*esr?", "0\n"}});
  ScriptedInstrument hp({{"*idn?", kHpIdn}, {"*esr?", "+0\n"}});
  ConfigureVisa(
      "[USB0::0x1A5B::0x1004::USB0000001::INSTR]\nsimulate = zc4100\n"
      "[" +
      server.Resource() +
      "]\n"
      "[" +
      stranger.Resource() +
      "]\n"
      "[" +
      hp.Resource() +
      "]\n"
      "[GPIB0::22::INSTR]\nsimulate = zc4100\nserial = GP00000022\n");

  Application app(Ports());
  app.FindDevice();

  struct Row {
    std::string resource;
    std::string idnStart;
    const double* rm;
  };
  const Row rows[] = {
      {"GPIB0::22::INSTR", "Zarnith,ZC4100,GP00000022,", &app.GPIBRM},
      {server.Resource(), "Zarnith,ZC4100,AB12345678,", &app.TCPIPRM},
      {hp.Resource(), kHpIdn, &app.TCPIPRM},
      {"USB0::0x1A5B::0x1004::USB0000001::INSTR", "Zarnith,ZC4100,USB0000001,", &app.USBRM},
  };
  ASSERT_EQ(app.m_DevCount, 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(rows[i].resource);
    const auto& row = app.DevList()[static_cast<std::size_t>(i)];
    EXPECT_EQ(row[kColRsrc], rows[i].resource);
    EXPECT_EQ(row[kColIdn].rfind(rows[i].idnStart, 0), 0u) << row[kColIdn];
    EXPECT_EQ(row[kColIdn].back(), '\n');  // kept as read
    EXPECT_EQ(row[kColRM], std::to_string(static_cast<Long>(*rows[i].rm)));
    app.GetIDN(static_cast<Integer>(i));
    EXPECT_EQ(app.m_IDNbuff, row[kColIdn]);
    EXPECT_EQ(app.m_IDNAddr, rows[i].resource);
    EXPECT_EQ(std::to_string(app.m_IDNSesn), row[kColSession]);
    // The session stays open and is the one the add-in logs on.
    EXPECT_EQ(Ask(app.m_IDNSesn, "*idn?").rfind(rows[i].idnStart, 0), 0u);
  }
  EXPECT_TRUE(app.DevList()[4][kColIdn].empty());
  // The stranger was asked and left alone.
  EXPECT_EQ(stranger.Received(), (std::vector<std::string>{"*esr?", "*idn?"}));
}

// Without writing 0 to m_DevCount a second search appends after the first one's rows, and those
// rows are cleared.
TEST_F(DiscoveryTest, SecondSearchContinuesFromTheCount) {
  ConfigureVisa("[GPIB0::5::INSTR]\nsimulate = zc4100\n");
  Application app(Ports());
  app.FindDevice();
  ASSERT_EQ(app.m_DevCount, 1);
  app.FindDevice();
  EXPECT_EQ(app.m_DevCount, 2);
  EXPECT_TRUE(app.DevList()[0][kColRsrc].empty());
  EXPECT_EQ(app.DevList()[1][kColRsrc], "GPIB0::5::INSTR");
  EXPECT_THROW(app.GetIDN(0), AutomationError);

  app.m_DevCount = 0;
  app.FindDevice();
  EXPECT_EQ(app.m_DevCount, 1);
  EXPECT_EQ(app.DevList()[0][kColRsrc], "GPIB0::5::INSTR");
}

// A count outside the table fails with a subscript error that reaches the caller, the count
// unchanged.
TEST_F(DiscoveryTest, FullTableIsASubscriptError) {
  ConfigureVisa("[GPIB0::6::INSTR]\nsimulate = zc4100\n");
  for (Integer count : {Integer{256}, Integer{-1}}) {
    Application app(Ports());
    app.m_DevCount = count;
    try {
      app.FindDevice();
      ADD_FAILURE() << "no error for count " << count;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 9);
    }
    EXPECT_EQ(app.m_DevCount, count);
  }
}

// Each reply is judged alone: a short reply after a long stranger's does not borrow its words.
TEST_F(DiscoveryTest, ShortReplyAfterALongOneIsJudgedAlone) {
  ScriptedInstrument longer(std::map<std::string, std::string>{
      {"*idn?", "Acme Instruments,clone of the ZC4100,SN000000000001,1.0\n"}, {"*esr?", "0\n"}});
  ScriptedInstrument shorter(
      std::map<std::string, std::string>{{"*idn?", "Zarnith\n"}, {"*esr?", "0\n"}});
  ConfigureVisa("[" + longer.Resource() + "]\n[" + shorter.Resource() + "]\n");
  Application app(Ports());
  app.FindDevice();
  EXPECT_EQ(app.m_DevCount, 0);
  EXPECT_EQ(shorter.Received(), (std::vector<std::string>{"*esr?", "*idn?"}));
}

TEST_F(DiscoveryTest, NothingFoundLeavesTheTableEmpty) {
  ConfigureVisa("");
  Application app(Ports());
  app.FindDevice();
  EXPECT_EQ(app.m_DevCount, 0);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(DiscoveryTest, GetIdnOutsideTheTableOrOnAnEmptyRow) {
  Application app(Ports());
  struct Case {
    Integer row;
    int error;
  };
  for (const Case c : {Case{256, 9}, Case{-1, 9}, Case{0, 13}, Case{255, 13}}) {
    app.m_IDNbuff = "old";
    app.m_IDNAddr = "old";
    try {
      app.GetIDN(c.row);
      ADD_FAILURE() << "no error for row " << c.row;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), c.error) << c.row;
    }
    if (c.error == 13) {
      EXPECT_EQ(app.m_IDNbuff, "");
      EXPECT_EQ(app.m_IDNAddr, "");
    }
  }
}

// RMClose, and so destruction, closes the sessions found through the managers.
TEST_F(DiscoveryTest, ClosingTheManagersClosesTheSessions) {
  ConfigureVisa("[GPIB0::7::INSTR]\nsimulate = zc4100\n");
  Long session = 0;
  {
    Application app(Ports());
    app.FindDevice();
    app.GetIDN(0);
    session = app.m_IDNSesn;
    ASSERT_NE(Ask(session, "*idn?"), "<write failed>");
    app.RMClose();
    EXPECT_EQ(Ask(session, "*idn?"), "<write failed>");
    app.RMClose();  // again, as destruction will: harmless
  }
}

TEST_F(DiscoveryTest, DestroyingWithoutASearch) {
  EXPECT_NO_THROW({ Application app(Ports()); });
  Application app(Ports());
  app.USBRM = 1e12;  // no session has such a number
  EXPECT_THROW(app.RMClose(), AutomationError);
}

class QueryInstrumentTest : public DiscoveryTest {
 protected:
  // A session to the instrument on the working session, with a short timeout.
  void UseSession(const std::string& resource) {
    ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
    ViSession vi = 0;
    ASSERT_EQ(viOpen(rm_, resource.c_str(), VI_NULL, 0, &vi), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300);
    SharedLoggingState().m_Session = static_cast<Long>(vi);
  }
  void TearDown() override {
    if (rm_) viClose(rm_);
    DiscoveryTest::TearDown();
  }
  ViSession rm_ = 0;
};

TEST_F(QueryInstrumentTest, RepliesAreCleaned) {
  ScriptedInstrument inst(
      {{"func?", "\"FREQ 2\"\n"}, {"ctrl?", "\x01 +1.5E+06\t\r\n"}, {"quotes?", "  \"\"  \n"}});
  Application app(Ports());
  UseSession(inst.Resource());
  struct Case {
    const char* command;
    const char* reply;
  };
  for (const Case c : {Case{"func?", "FREQ 2"}, Case{"ctrl?", "+1.5E+06"}, Case{"quotes?", ""}}) {
    EXPECT_EQ(QueryInstrument(c.command), c.reply) << c.command;
    EXPECT_EQ(SharedLoggingState().m_Reply, std::string(200, ' '));
  }
  EXPECT_EQ(SharedLoggingState().m_IOError, kFalse);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(QueryInstrumentTest, CommandWithoutQuestionMarkReadsNothing) {
  ScriptedInstrument inst(std::map<std::string, std::string>{{"init:cont on", "unexpected\n"}});
  Application app(Ports());
  UseSession(inst.Resource());
  EXPECT_EQ(QueryInstrument("init:cont on"), "");
  EXPECT_EQ(SharedLoggingState().m_RetCount, 12);
  // The answer the instrument gave stays unread: the next query sees it first.
  EXPECT_EQ(QueryInstrument("other?"), "unexpected");
}

// A failed exchange stops the ticks' work, tells the user the VISA status text, and leaves the
// flag the next tick stops the run on.
TEST_F(QueryInstrumentTest, FailureIsShownAndFlagged) {
  ScriptedInstrument silent(std::map<std::string, std::string>{});
  struct Case {
    const char* name;
    bool validSession;
  };
  for (const Case c : {Case{"read times out", true}, Case{"session closed", false}}) {
    SCOPED_TRACE(c.name);
    messages_.shown.clear();
    Application app(Ports());
    UseSession(silent.Resource());
    if (!c.validSession) viClose(static_cast<ViSession>(SharedLoggingState().m_Session));
    SharedLoggingState().m_Running = kTrue;
    EXPECT_EQ(QueryInstrument("fetch?"), "");
    const LoggingState& s = SharedLoggingState();
    EXPECT_EQ(s.m_Running, kFalse);
    EXPECT_EQ(s.m_IOError, kTrue);
    EXPECT_EQ(s.m_Reply, std::string(200, ' '));
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].title, "Error status description.");
    EXPECT_EQ(messages_.shown[0].buttons, MsgBoxButtons::OK);
    EXPECT_FALSE(messages_.shown[0].text.empty());
    viClose(rm_);
    rm_ = 0;
    SharedLoggingState().m_IOError = kFalse;
  }
}

// The TCP/IP search lists the LAN counters the configuration file declares, of every kind: one
// zc4100-sim on its raw socket, over VXI-11 and over HiSLIP, each found and identified.
TEST_F(DiscoveryTest, LanCountersOfEveryKind) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zc-lan-find-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  SimServer server({"--vxi11-portmap-port", "0", "--vxi11-port-file", (dir / "vxi11").string(),
                    "--hislip-port", "0", "--hislip-port-file", (dir / "hislip").string()});
  ASSERT_NE(server.port(), 0);
  auto portIn = [](const std::filesystem::path& file) {
    int port = 0;
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::ifstream(file) >> port;
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::to_string(port);
  };
  const std::string vxi11 = "TCPIP0::127.0.0.1::inst0::INSTR";
  const std::string hislip = "TCPIP0::127.0.0.1::hislip0," + portIn(dir / "hislip") + "::INSTR";
  ConfigureVisa("[" + server.Resource() + "]\n[" + vxi11 +
                "]\nportmapper_port = " + portIn(dir / "vxi11") + "\n[" + hislip + "]\n");

  Application app(Ports());
  app.FindDevice();
  const std::string expected[] = {server.Resource(), vxi11, hislip};
  ASSERT_EQ(app.m_DevCount, 3);
  for (int i = 0; i < 3; ++i) {
    const auto& row = app.DevList()[static_cast<std::size_t>(i)];
    EXPECT_EQ(row[kColRsrc], expected[i]);
    EXPECT_EQ(row[kColIdn].rfind("Zarnith,ZC4100,AB12345678,", 0), 0u) << row[kColIdn];
    EXPECT_EQ(row[kColRM], std::to_string(static_cast<Long>(app.TCPIPRM)));
    EXPECT_EQ(Ask(std::stol(row[kColSession]), "*idn?").rfind("Zarnith,", 0), 0u) << expected[i];
  }
  app.RMClose();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zc::logserver
