// The simulated transport's bus operations through the C API: serial poll, trigger, remote
// enable, how reads end, writes without END, and a close that ends a read waiting for ever.
#include <algorithm>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "status_text.h"
#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

using namespace std::chrono_literals;

const char* kGpib = "GPIB0::22::INSTR";
const char* kUsb = "USB0::0x1A5B::0x1004::AB12345678::INSTR";
const char* kCounter =
    "[GPIB0::22::INSTR]\n"
    "simulate = zc4100\n"
    "max_wait_ms = 50\n"
    "[USB0::0x1A5B::0x1004::AB12345678::INSTR]\n"
    "simulate = zc4100\n"
    "max_wait_ms = 50\n";
const char* kIdn = "Zarnith,ZC4100,AB12345678,1.03\n";

class SimTransportTest : public VisaConfigTest {
 protected:
  void SetUp() override {
    VisaConfigTest::SetUp();
    // A parameterised test's name has a '/', which must not make a folder of the file name.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::temp_directory_path() /
            ("zc-visa-" + std::to_string(getpid()) + "-" + name + ".ini");
  }
  ViSession OpenCounter(ViUInt32 timeoutMs = 2000, const char* name = kGpib) {
    Configure(kCounter);
    return Open(OpenRm(), name, timeoutMs);
  }
  static ViUInt16 Stb(ViSession vi) {
    ViUInt16 stb = 0xffff;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    return stb;
  }
};

TEST_F(SimTransportTest, SerialPollShowsAWaitingReplyWithoutTakingIt) {
  ViSession vi = OpenCounter();
  EXPECT_EQ(Stb(vi), 0);
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  EXPECT_EQ(Stb(vi), 0x10);
  EXPECT_EQ(Read(vi, 5).status, VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(Stb(vi), 0x10) << "the rest of the reply is still waiting";
  EXPECT_EQ(Read(vi, 100).text, "th,ZC4100,AB12345678,1.03\n");
  EXPECT_EQ(Stb(vi), 0);
  ASSERT_EQ(Write(vi, "*SRE 4;BOGUS\n"), VI_SUCCESS);
  EXPECT_EQ(Stb(vi), 0x04 | 0x40);
}

TEST_F(SimTransportTest, TriggerCompletesAnExternallyArmedMeasurement) {
  ViSession vi = OpenCounter();
  ASSERT_EQ(Write(vi, "freq:arm:sour ext;:init:cont on;:init:cont off;*OPC?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).status, VI_ERROR_TMO) << "no edge yet";
  EXPECT_EQ(viAssertTrigger(vi, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
  ReadResult r = Read(vi, 100);
  EXPECT_EQ(r.status, VI_SUCCESS);
  EXPECT_EQ(r.text, "1\n");
}

TEST_F(SimTransportTest, RemoteEnableModes) {
  struct Case {
    ViUInt16 mode;
    bool remote;  // afterwards, for a counter that was remote
  };
  const Case cases[] = {{VI_GPIB_REN_DEASSERT, false},     {VI_GPIB_REN_ASSERT, true},
                        {VI_GPIB_REN_DEASSERT_GTL, false}, {VI_GPIB_REN_ASSERT_ADDRESS, true},
                        {VI_GPIB_REN_ASSERT_LLO, true},    {VI_GPIB_REN_ASSERT_ADDRESS_LLO, true},
                        {VI_GPIB_REN_ADDRESS_GTL, false}};
  ViSession vi = OpenCounter();
  auto counter = SimulatedInstrument(kGpib);
  ASSERT_TRUE(counter);
  for (const Case& c : cases) {
    ASSERT_EQ(Write(vi, "*CLS\n"), VI_SUCCESS);
    ASSERT_TRUE(counter->Remote());
    EXPECT_EQ(viGpibControlREN(vi, c.mode), VI_SUCCESS) << c.mode;
    EXPECT_EQ(counter->Remote(), c.remote) << c.mode;
  }
}

// ---- how a read ends ----

struct ReadEndCase {
  const char* name;
  bool termCharEnabled;
  char termChar;
  bool suppressEnd;
  ViUInt32 count;
  std::vector<std::pair<ViStatus, std::string>> reads;  // after one *IDN?
};
void PrintTo(const ReadEndCase& c, std::ostream* os) {
  *os << c.name;
}

class SimReadEnd : public SimTransportTest, public ::testing::WithParamInterface<ReadEndCase> {};

// Over USB: a GPIB board cannot read on past EOI, so there END cannot be suppressed.
TEST_P(SimReadEnd, StatusAndBytes) {
  const ReadEndCase& c = GetParam();
  ViSession vi = OpenCounter(2000, kUsb);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, c.termCharEnabled ? VI_TRUE : VI_FALSE),
            VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, static_cast<unsigned char>(c.termChar)),
            VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SUPPRESS_END_EN, c.suppressEnd ? VI_TRUE : VI_FALSE),
            VI_SUCCESS);
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  for (const auto& [status, text] : c.reads) {
    ReadResult r = Read(vi, c.count);
    EXPECT_EQ(r.status, status) << StatusText(r.status);
    EXPECT_EQ(r.text, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimReadEnd,
    ::testing::Values(
        ReadEndCase{"TermCharOff", false, ',', false, 100, {{VI_SUCCESS, kIdn}}},
        ReadEndCase{"StopsAfterTheTermChar",
                    true,
                    ',',
                    false,
                    100,
                    {{VI_SUCCESS_TERM_CHAR, "Zarnith,"},
                     {VI_SUCCESS_TERM_CHAR, "ZC4100,"},
                     {VI_SUCCESS_TERM_CHAR, "AB12345678,"},
                     {VI_SUCCESS, "1.03\n"}}},
        ReadEndCase{
            "LineFeedTermCharAtTheEnd", true, '\n', false, 100, {{VI_SUCCESS_TERM_CHAR, kIdn}}},
        ReadEndCase{"FullBufferBeforeTheTermChar",
                    true,
                    ',',
                    false,
                    5,
                    {{VI_SUCCESS_MAX_CNT, "Zarni"}, {VI_SUCCESS_TERM_CHAR, "th,"}}},
        ReadEndCase{"TermCharThatFillsTheBuffer",
                    true,
                    ',',
                    false,
                    8,
                    {{VI_SUCCESS_TERM_CHAR, "Zarnith,"}}},
        // END does not end the read: it waits on for more until the timeout.
        ReadEndCase{"SuppressedEnd", false, '\n', true, 100, {{VI_ERROR_TMO, kIdn}}},
        ReadEndCase{
            "SuppressedEndWithTermChar", true, '\n', true, 100, {{VI_SUCCESS_TERM_CHAR, kIdn}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- writes without END ----

TEST_F(SimTransportTest, MessageWrittenInPiecesRunsOnlyWhenComplete) {
  ViSession vi = OpenCounter();
  auto counter = SimulatedInstrument(kGpib);
  ASSERT_TRUE(counter);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, ":FUNC 'PER';"), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "FUNC?"), VI_SUCCESS);
  EXPECT_TRUE(counter->Received().empty()) << "half a message must not run";
  EXPECT_EQ(Stb(vi), 0);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "\n"), VI_SUCCESS);
  EXPECT_EQ(counter->Received(), std::vector<std::string>{":FUNC 'PER';FUNC?\n"});
  EXPECT_EQ(Read(vi, 100).text, "\"PER\"\n");
}

TEST_F(SimTransportTest, DeviceClearDropsAnUnfinishedMessage) {
  ViSession vi = OpenCounter();
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, ":FUNC 'PER';"), VI_SUCCESS);
  ASSERT_EQ(viClear(vi), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
  ASSERT_EQ(Write(vi, "FUNC?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).text, "\"FREQ\"\n");
}

// ---- close during a read ----

// A read with no timeout and nothing coming ends when another thread closes the session, so the
// close never waits for it.
TEST_F(SimTransportTest, CloseEndsAReadWaitingForEver) {
  Configure("[GPIB0::22::INSTR]\nsimulate = zc4100\n");  // no cap on waits for nothing
  ViSession vi = Open(OpenRm(), kGpib, VI_TMO_INFINITE);
  std::promise<ViStatus> done;
  std::future<ViStatus> status = done.get_future();
  std::thread reader([vi, &done] {
    ViByte buf[100];
    ViUInt32 n = 0;
    done.set_value(viRead(vi, buf, sizeof buf, &n));
  });
  std::this_thread::sleep_for(50ms);  // let the read start waiting (a close first is fine too)
  EXPECT_EQ(viClose(vi), VI_SUCCESS);
  if (status.wait_for(10s) != std::future_status::ready) {
    reader.detach();  // stuck for good: fail rather than hang
    FAIL() << "the read did not end";
  }
  reader.join();
  const ViStatus st = status.get();
  EXPECT_LT(st, VI_SUCCESS) << StatusText(st);
}

}  // namespace
}  // namespace zc::visa::testing
