// The timer ports: the threaded one keeps system-timer semantics, the manual one fires on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#include "manual_ports.h"
#include "scripted_message_box.h"
#include "thread_timers.h"

namespace zc::logserver {
namespace {

using namespace std::chrono_literals;

// Two timers share one callback. Once each has fired three times, the test checks that every call
// ran on a single thread other than the test's own, and that no two calls overlapped.
TEST(ThreadTimersTest, CallbacksRunOnOneOtherThreadWithTheirId) {
  std::mutex m;
  std::set<std::thread::id> threads;
  std::promise<void> both;
  bool done = false;
  int seenA = 0, seenB = 0;
  TimerId a = 0, b = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto cb = [&](TimerId id) {
    // fetch_add returning nonzero means another call is still inside the callback, so two calls
    // overlap.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::lock_guard lock(m);
    threads.insert(std::this_thread::get_id());
    (id == a ? seenA : seenB)++;
    if (seenA >= 3 && seenB >= 3 && !done) {
      done = true;
      both.set_value();
    }
    inside.fetch_sub(1);
  };
  ThreadTimers timers;  // after what its callbacks use, so it stops first
  {
    // The lock is held while both timers are set. No callback can then compare its id with a
    // before a holds its value.
    std::lock_guard lock(m);
    a = timers.SetTimer(1, cb);
    b = timers.SetTimer(2, cb);
  }
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_NE(a, b);
  // Waits at most ten seconds, so a timer that never fires fails the test instead of hanging it.
  ASSERT_EQ(both.get_future().wait_for(10s), std::future_status::ready);
  timers.KillTimer(a);
  timers.KillTimer(b);
  std::lock_guard lock(m);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(overlapped);
}

// KillTimer called from inside its own callback must return true and stop the timer; runs staying
// at 1 shows that it never fired again.
TEST(ThreadTimersTest, ACallbackCanKillItsOwnTimer) {
  std::atomic<int> runs{0};
  std::promise<void> killed;
  std::promise<void> later;
  std::atomic<int> laterRuns{0};
  ThreadTimers timers;
  timers.SetTimer(1, [&](TimerId id) {
    if (++runs == 1) {
      EXPECT_TRUE(timers.KillTimer(id));
      killed.set_value();
    }
  });
  ASSERT_EQ(killed.get_future().wait_for(10s), std::future_status::ready);
  // A later timer runs several times, so the killed one had every chance to run again.
  TimerId other = timers.SetTimer(1, [&](TimerId) {
    if (++laterRuns == 5) later.set_value();
  });
  ASSERT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
  timers.KillTimer(other);
  EXPECT_EQ(runs, 1);
}

// Once KillTimer returns, no call of the killed timer may still run or start: the flag set right
// after the kill must never be seen inside the callback. A second kill of the same id returns
// false, and so does a kill of id 0.
TEST(ThreadTimersTest, NothingOfAKilledTimerRunsAfterKillTimerReturns) {
  std::atomic<bool> killed{false};
  std::atomic<bool> ranAfterKill{false};
  std::promise<void> started;
  std::atomic<bool> once{false};
  ThreadTimers timers;
  TimerId id = timers.SetTimer(1, [&](TimerId) {
    if (!once.exchange(true)) started.set_value();
    std::this_thread::sleep_for(2ms);  // a slow tick, so KillTimer often lands inside it
    if (killed) ranAfterKill = true;
  });
  started.get_future().wait();
  EXPECT_TRUE(timers.KillTimer(id));
  killed = true;
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ranAfterKill);
  EXPECT_FALSE(timers.KillTimer(id));
  EXPECT_FALSE(timers.KillTimer(0));
}

// FireOnly fires the single running timer. With two running it returns false and fires neither:
// had it fired c, Fire(c) would find c killed, and had it fired a, a would appear twice. The fired
// list is a then b, since c's callback only replaces itself.
TEST(ManualTimersTest, FiresOnlyRunningTimers) {
  ManualTimers timers;
  std::vector<TimerId> fired;
  TimerId a = timers.SetTimer(200, [&](TimerId id) { fired.push_back(id); });
  EXPECT_EQ(timers.Period(a), 200u);
  EXPECT_TRUE(timers.FireOnly());
  // A callback that re-arms itself under a new id, as the server does when its wait ends.
  TimerId b = 0;
  TimerId c = timers.SetTimer(1000, [&](TimerId id) {
    timers.KillTimer(id);
    b = timers.SetTimer(200, [&](TimerId id2) { fired.push_back(id2); });
  });
  EXPECT_FALSE(timers.FireOnly());  // two run
  EXPECT_TRUE(timers.Fire(c));
  EXPECT_FALSE(timers.IsRunning(c));
  EXPECT_TRUE(timers.Fire(b));
  EXPECT_TRUE(timers.KillTimer(a));
  EXPECT_FALSE(timers.Fire(a));
  EXPECT_EQ(fired, (std::vector<TimerId>{a, b}));
}

// MakeDate counts whole days from its day-0 epoch, with .5 for noon. One second added to 23:59:59
// lands on the next whole day, which is checked within 1e-9 to allow for rounding.
TEST(ClockTest, AutomationDates) {
  EXPECT_EQ(MakeDate(1899, 12, 30).days, 0.0);
  EXPECT_EQ(MakeDate(1900, 3, 1).days, 61.0);
  EXPECT_EQ(MakeDate(2026, 1, 1, 12).days, 46023.5);
  ManualClock clock;
  clock.Set(MakeDate(2026, 1, 1, 23, 59, 59));
  clock.AdvanceSeconds(1.0);
  EXPECT_NEAR(clock.Now().days, MakeDate(2026, 1, 2).days, 1e-9);
  SystemClock sys;
  EXPECT_GT(sys.Now().days, MakeDate(2020, 1, 1).days);
}

// Queued answers come first. With the queue empty, the box returns its default button: Button2 of
// YesNo gives No, and an OK box gives OK. The first string is stored as the text and the second as
// the title.
TEST(ScriptedMessageBoxTest, AnswersFromTheQueueThenWithTheDefaultButton) {
  ScriptedMessageBox script;
  MessageBoxPort& box = script;
  script.Answer(MsgBoxResult::Yes);
  EXPECT_EQ(
      box.MsgBox("t", "c", MsgBoxButtons::YesNo, MsgBoxIcon::Information, MsgBoxDefault::Button2),
      MsgBoxResult::Yes);
  EXPECT_EQ(
      box.MsgBox("t", "c", MsgBoxButtons::YesNo, MsgBoxIcon::Information, MsgBoxDefault::Button2),
      MsgBoxResult::No);
  EXPECT_EQ(box.MsgBox("x", "y", MsgBoxButtons::OK, MsgBoxIcon::Critical), MsgBoxResult::OK);
  ASSERT_EQ(script.shown.size(), 3u);
  EXPECT_EQ(script.shown[2].text, "x");
  EXPECT_EQ(script.shown[2].title, "y");
  EXPECT_EQ(script.shown[2].icon, MsgBoxIcon::Critical);
}

}  // namespace
}  // namespace zc::logserver
