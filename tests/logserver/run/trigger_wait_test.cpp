// Start mode 3: the counter armed for an external start, the once-a-second "*OPC?" while it
// waits, the switch to logging on the tick that sees the trigger, and the stop dialog that
// releases a counter still waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "../../visa/sim_server.h"
#include "run_fixture.h"

namespace zc::logserver {
namespace {

using testing::RunTest;

// The simulated counter's unanswered "*OPC?" gives up after a few milliseconds (still a
// timeout for the server), so waiting ticks cost no seconds.
constexpr const char* kQuickTimeouts = "max_wait_ms = 20\n";

class TriggerTest : public RunTest {
 protected:
  void StartWaiting() {
    Connect(kQuickTimeouts);
    server_->SetBegin(3);
    server_->SetTerimnatingUpon(0);
    server_->StartTimer(200, 0);
  }
  void Trigger() { ASSERT_EQ(viAssertTrigger(vi_, VI_TRIG_PROT_DEFAULT), VI_SUCCESS); }

  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(TriggerTest, ArmsWaitsAndLogsFromTheTickThatSeesTheTrigger) {
  StartWaiting();
  const auto armed = CounterLog();
  const std::vector<std::string> arming = {"freq:arm:sour ext", "freq:arm:sour?", "init:cont on",
                                           "init:cont off"};
  ASSERT_TRUE(std::search(armed.begin(), armed.end(), arming.begin(), arming.end()) != armed.end());
  EXPECT_EQ(Period(), 1000u);
  EXPECT_EQ(SessionTimeout(), 3000u);
  EXPECT_EQ(Bar(), kRunningBar);

  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Tick());
    EXPECT_EQ(app_->statusBar, "Waiting for External Trigger...");
    EXPECT_EQ(State().m_Triggered, kFalse);
    EXPECT_EQ(State().m_Waiting, kTrue);
    EXPECT_TRUE(Readings().empty());
  }
  Trigger();
  ASSERT_TRUE(Tick());
  EXPECT_EQ(State().m_Triggered, kTrue);
  EXPECT_EQ(State().m_Waiting, kFalse);
  EXPECT_EQ(Period(), 200u);
  EXPECT_EQ(SessionTimeout(), 10000u);
  EXPECT_EQ(Readings().size(), 1u);
  EXPECT_TRUE(Contains(CounterLog(), "freq:arm:sour imm"));
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Readings().size(), 2u);
  EXPECT_EQ(app_->statusBar, "Reading...");

  // Once triggered, STOP asks nothing.
  server_->StopTimer();
  EXPECT_TRUE(box_.shown.empty());
  ExpectIdle();
  EXPECT_TRUE(box_.shown.empty());
}

// The edge comes from the counter's own arming input: the simulator's trigger_delay_ms sends it
// a while after arming, with no call of ours.
TEST_F(TriggerTest, EdgeFromTheCountersArmingInputStartsTheLogging) {
  Connect(std::string(kQuickTimeouts) + "trigger_delay_ms = 150\n");
  server_->SetBegin(3);
  server_->SetTerimnatingUpon(0);
  server_->StartTimer(200, 0);
  // Ticks poll "*OPC?" until the edge has come; bounded, so a lost edge fails instead of hanging.
  for (int i = 0; i < 500 && State().m_Triggered != kTrue; ++i) {
    ASSERT_TRUE(Tick());
    if (State().m_Triggered != kTrue) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(State().m_Triggered, kTrue);
  EXPECT_EQ(Readings().size(), 1u);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Readings().size(), 2u);
  server_->StopTimer();
  ExpectIdle();
}

// A LAN counter (zc4100-sim) waits for its arming edge until the server program gets SIGUSR1,
// as its rear-panel input would deliver it.
TEST_F(TriggerTest, EdgeDeliveredToTheServerProgramBySignal) {
  visa::testing::SimServer sim({"--max-wait-ms", "20", "--seed", "7"});
  ASSERT_NE(sim.port(), 0);
  Connect("", "16.0", true, sim.Resource());
  server_->SetBegin(3);
  server_->SetTerimnatingUpon(0);
  server_->StartTimer(200, 0);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(State().m_Triggered, kFalse);
  EXPECT_TRUE(Readings().empty());
  sim.Signal(SIGUSR1);
  for (int i = 0; i < 500 && State().m_Triggered != kTrue; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Tick());
  }
  ASSERT_EQ(State().m_Triggered, kTrue);
  EXPECT_EQ(Readings().size(), 1u);
  server_->StopTimer();
  ExpectIdle();
}

// The stop dialog while the counter waits: No keeps waiting; Yes stops once the counter answers
// "*OPC?", and asks again while it does not.
TEST_F(TriggerTest, StopDialogWhileWaiting) {
  const std::string text =
      "The instrument is locked waiting for an external trigger. To stop now you must do the "
      "following:\r\n\r\nOn the instrument front panel, do step 1 - 4: \r\n\r\n1.Press "
      "'LOCAL'\r\n2.Press 'Gate & ExtArm' and change to 'Gate:Time'\r\n3.Double Press 'Stop / "
      "Single'\r\n4.Press 'Yes' on this form. \r\n\r\nIf you wish to continue waiting for the "
      "trigger Press 'No' .";
  struct Case {
    const char* name;
    std::vector<MsgBoxResult> answers;
    bool releaseOnSecondBox;  // the user did the front-panel steps before the second Yes
    std::size_t boxes;
    bool stopped;
  };
  const Case cases[] = {
      {"No keeps waiting", {MsgBoxResult::No}, false, 1, false},
      {"Yes too early, then No", {MsgBoxResult::Yes, MsgBoxResult::No}, false, 2, false},
      {"Yes too early, then Yes after release",
       {MsgBoxResult::Yes, MsgBoxResult::Yes},
       true,
       2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWaiting();
    ASSERT_TRUE(Tick());
    for (MsgBoxResult a : c.answers) box_.Answer(a);
    int ticksWhileOpen = 0;
    box_.whileOpen = [&](const ShownBox&) {
      // Ticks arriving while the box is open do nothing.
      if (Tick()) ++ticksWhileOpen;
      if (c.releaseOnSecondBox && box_.shown.size() == 2) Trigger();
    };
    server_->StopTimer();
    box_.whileOpen = nullptr;
    ASSERT_EQ(box_.shown.size(), c.boxes);
    for (const ShownBox& b : box_.shown) {
      EXPECT_EQ(b.title, "Waiting for an External Trigger");
      EXPECT_EQ(b.text, text);
      EXPECT_EQ(b.buttons, MsgBoxButtons::YesNo);
      EXPECT_EQ(b.icon, MsgBoxIcon::Information);
      EXPECT_EQ(b.defaultButton, MsgBoxDefault::Button2);
    }
    EXPECT_TRUE(Readings().empty());
    if (c.stopped) {
      ExpectIdle();
      EXPECT_TRUE(Contains(CounterLog(), "freq:arm:sour imm"));
    } else {
      EXPECT_EQ(ticksWhileOpen, static_cast<int>(c.boxes));
      EXPECT_EQ(State().m_Running, kTrue);
      EXPECT_EQ(Bar(), kRunningBar);
      app_->statusBar.clear();
      ASSERT_TRUE(Tick());
      EXPECT_EQ(app_->statusBar, "Waiting for External Trigger...");
      // Still waiting: the trigger still starts the logging.
      Trigger();
      ASSERT_TRUE(Tick());
      EXPECT_EQ(Readings().size(), 1u);
      server_->StopTimer();
      ExpectIdle();
    }
    TearDown();
    SetUp();
  }
}

// The counter dropping off the bus as the trigger arrives: the exchanges of the switch to
// logging fail, and the run ends at its first reading with nothing written.
TEST_F(TriggerTest, CounterLostAtTheTriggerEndsTheRun) {
  // "func?", four arming messages and one waiting "*OPC?"; the second "*OPC?" is the last
  // message the link takes.
  Connect(std::string(kQuickTimeouts) + "fault = disconnect\ndisconnect_after = 7\n");
  server_->SetBegin(3);
  server_->StartTimer(200, 0);
  ASSERT_TRUE(Tick());
  Trigger();
  ASSERT_TRUE(Tick());
  ASSERT_FALSE(box_.shown.empty());
  EXPECT_EQ(box_.shown.front().title, "Error status description.");
  EXPECT_TRUE(Readings().empty());
  EXPECT_TRUE(timers_.Running().empty());
  EXPECT_EQ(Bar(), kIdleBar);
  EXPECT_EQ(State().m_IOError, kFalse);
}

}  // namespace
}  // namespace zc::logserver
