// The raw-socket backend against the simulated counter's real server.
#include <chrono>
#include <thread>

#include "sim_server.h"
#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

using TcpTest = VisaConfigTest;

TEST_F(TcpTest, QueriesOverLoopback) {
  SimServer server({"--serial", "TC00000001"});
  ASSERT_GT(server.port(), 0);
  ViSession vi = Open(OpenRm(), server.Resource());
  // With and without the caller's own line feed: the message ends at one line feed either way.
  for (const char* query : {"*IDN?\n", "*IDN?"}) {
    ASSERT_EQ(Write(vi, query), VI_SUCCESS);
    ReadResult r = Read(vi, 256);
    EXPECT_EQ(r.status, VI_SUCCESS);
    EXPECT_EQ(r.text, "Zarnith,ZC4100,TC00000001,1.03\n");
  }
  ASSERT_EQ(Write(vi, "SYST:ERR?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
}

TEST_F(TcpTest, SplitReplyAndTimeout) {
  SimServer server;
  ViSession vi = Open(OpenRm(), server.Resource(), 200);
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  ReadResult head = Read(vi, 7);
  EXPECT_EQ(head.status, VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(head.text, "Zarnith");
  ReadResult tail = Read(vi, 256);
  EXPECT_EQ(tail.status, VI_SUCCESS);
  EXPECT_EQ(tail.text.front(), ',');
  // Nothing asked, nothing comes.
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);
}

// On a socket the line feed is the END indicator; the termination character, when enabled, ends a
// read too and says so; with END suppressed only the termination character or a full buffer does.
TEST_F(TcpTest, TerminationCharacterAndEnd) {
  SimServer server({"--serial", "TC00000002"});
  ViSession vi = Open(OpenRm(), server.Resource(), 500);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  const struct {
    ViStatus status;
    const char* text;
  } expected[] = {{VI_SUCCESS_TERM_CHAR, "Zarnith,"},
                  {VI_SUCCESS_TERM_CHAR, "ZC4100,"},
                  {VI_SUCCESS_TERM_CHAR, "TC00000002,"},
                  {VI_SUCCESS, "1.03\n"}};
  for (const auto& e : expected) {
    ReadResult r = Read(vi, 256);
    EXPECT_EQ(r.status, e.status) << e.text;
    EXPECT_EQ(r.text, e.text);
  }
  // END suppressed: the line feed no longer ends the read, the termination character still does.
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SUPPRESS_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, '"'), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "SYST:ERR?\n*IDN?\n"), VI_SUCCESS);
  ReadResult r = Read(vi, 256);
  EXPECT_EQ(r.status, VI_SUCCESS_TERM_CHAR);
  EXPECT_EQ(r.text, "+0,\"");
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
  r = Read(vi, 256);
  EXPECT_EQ(r.status, VI_ERROR_TMO);  // neither ends it: all that came, then the timeout
  EXPECT_EQ(r.text.substr(0, 10), "No error\"\n");
}

// A write without END is part of a message: no line feed goes with it, so the instrument waits
// for the rest.
TEST_F(TcpTest, WritesWithoutEndContinueTheMessage) {
  SimServer server({"--serial", "TC00000003"});
  ViSession vi = Open(OpenRm(), server.Resource(), 2000);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*ID"), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "N?"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "Zarnith,ZC4100,TC00000003,1.03\n");
}

// A socket has no serial poll or bus trigger; the instrument's *STB? and *TRG stand in, and a
// reply already received stays readable.
TEST_F(TcpTest, StatusByteAndTriggerThroughCommonCommands) {
  SimServer server;
  ViSession vi = Open(OpenRm(), server.Resource(), 2000);
  ASSERT_EQ(Write(vi, "*ESE 1;*OPC;*IDN?\n"), VI_SUCCESS);
  ViUInt16 stb = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reply is in our buffer
  ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x20, 0x20);  // ESB: operation complete is enabled and set
  EXPECT_EQ(Read(vi, 256).text.substr(0, 8), "Zarnith,");
  EXPECT_EQ(viAssertTrigger(vi, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "SYST:ERR?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).text, "+0,\"No error\"\n");
}

TEST_F(TcpTest, ServerGoneIsALostConnection) {
  SimServer server;
  ViSession vi = Open(OpenRm(), server.Resource(), 2000);
  EXPECT_EQ(server.Stop(), 0);
  Write(vi, "*IDN?\n");  // may still reach the socket buffer
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_CONN_LOST);
}

TEST_F(TcpTest, DisconnectFaultDropsTheLink) {
  SimServer server({"--fault", "disconnect", "--disconnect-after", "1"});
  ViSession vi = Open(OpenRm(), server.Resource(), 2000);
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 256).status, VI_SUCCESS);
  Write(vi, "*IDN?\n");
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_CONN_LOST);
}

TEST_F(TcpTest, NobodyListening) {
  SimServer server;
  const std::string resource = server.Resource();
  server.Stop();
  ViSession vi = 0;
  EXPECT_EQ(viOpen(OpenRm(), resource.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

TEST_F(TcpTest, SocketsHaveNoRemoteEnable) {
  SimServer server;
  ViSession vi = Open(OpenRm(), server.Resource());
  EXPECT_EQ(viGpibControlREN(vi, VI_GPIB_REN_ADDRESS_GTL), VI_ERROR_NSUP_OPER);
}

}  // namespace
}  // namespace zc::visa::testing
