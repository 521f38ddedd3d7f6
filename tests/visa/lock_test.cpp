// Exclusive and shared locks between sessions of this process and of another process.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

const char* kCounter = "GPIB0::9::INSTR";

class LockTest : public VisaConfigTest {
 protected:
  void SetUp() override {
    VisaConfigTest::SetUp();
    lockDir_ = std::filesystem::temp_directory_path() /
               ("zc-visa-locks-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(lockDir_);
    setenv("ZC_VISA_LOCK_DIR", lockDir_.c_str(), 1);
    Configure(std::string("[") + kCounter + "]\nsimulate = zc4100\n");
    rm_ = OpenRm();
  }
  void TearDown() override {
    VisaConfigTest::TearDown();
    std::filesystem::remove_all(lockDir_);
    unsetenv("ZC_VISA_LOCK_DIR");
  }

  static ViStatus Lock(ViSession vi, ViAccessMode type, ViUInt32 timeoutMs,
                       const char* key = nullptr, std::string* granted = nullptr) {
    char accessKey[VI_FIND_BUFLEN] = "";
    ViStatus st = viLock(vi, type, timeoutMs, key, accessKey);
    if (granted) *granted = accessKey;
    return st;
  }
  static ViAccessMode LockState(ViSession vi) {
    ViAccessMode state = 99;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    return state;
  }

  std::filesystem::path lockDir_;
  ViSession rm_ = 0;
};

TEST_F(LockTest, ExclusiveLockNestsAndKeepsOthersOut) {
  ViSession a = Open(rm_, kCounter), b = Open(rm_, kCounter, 300);
  EXPECT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
  EXPECT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS_NESTED_EXCLUSIVE);
  EXPECT_EQ(LockState(b), static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
  // The holder does I/O; anyone else is refused at once, and cannot lock within its timeout.
  EXPECT_EQ(Write(a, "*IDN?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(a, 100).status, VI_SUCCESS);
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(Read(b, 100).status, VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viClear(b), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(Lock(b, VI_EXCLUSIVE_LOCK, 50), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(Lock(b, VI_SHARED_LOCK, 50), VI_ERROR_RSRC_LOCKED);
  // Attributes stay readable while locked out.
  ViUInt32 tmo = 0;
  EXPECT_EQ(viGetAttribute(b, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);

  // Each lock is given up once; the last one frees the resource.
  EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_EXCLUSIVE);
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(viUnlock(a), VI_ERROR_SESN_NLOCKED);
  EXPECT_EQ(LockState(b), static_cast<ViAccessMode>(VI_NO_LOCK));
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_SUCCESS);
}

TEST_F(LockTest, SharedLockAdmitsOnlyHoldersOfItsKey) {
  ViSession a = Open(rm_, kCounter), b = Open(rm_, kCounter), c = Open(rm_, kCounter, 300);
  std::string key;
  EXPECT_EQ(Lock(a, VI_SHARED_LOCK, 0, "bench-7", &key), VI_SUCCESS);
  EXPECT_EQ(key, "bench-7");
  EXPECT_EQ(Lock(b, VI_SHARED_LOCK, 0, "bench-7", &key), VI_SUCCESS);
  EXPECT_EQ(LockState(c), static_cast<ViAccessMode>(VI_SHARED_LOCK));
  EXPECT_EQ(Lock(c, VI_SHARED_LOCK, 50, "other", &key), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(Lock(c, VI_EXCLUSIVE_LOCK, 50), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(Write(a, "*CLS\n"), VI_SUCCESS);
  EXPECT_EQ(Write(b, "*CLS\n"), VI_SUCCESS);
  EXPECT_EQ(Write(c, "*CLS\n"), VI_ERROR_RSRC_LOCKED);
  // A holder of the shared lock may take the exclusive one on top of it.
  EXPECT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
  EXPECT_EQ(Write(b, "*CLS\n"), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);
  EXPECT_EQ(Write(b, "*CLS\n"), VI_SUCCESS);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(viUnlock(b), VI_SUCCESS);
  EXPECT_EQ(Write(c, "*CLS\n"), VI_SUCCESS);

  // Without a requested key the library makes one up, and it is usable by others.
  EXPECT_EQ(Lock(a, VI_SHARED_LOCK, 0, nullptr, &key), VI_SUCCESS);
  EXPECT_FALSE(key.empty());
  std::string joined;
  EXPECT_EQ(Lock(c, VI_SHARED_LOCK, 0, key.c_str(), &joined), VI_SUCCESS);
  EXPECT_EQ(joined, key);
}

TEST_F(LockTest, BadLockRequestsAreRefused) {
  ViSession a = Open(rm_, kCounter);
  EXPECT_EQ(Lock(a, VI_NO_LOCK, 0), VI_ERROR_INV_LOCK_TYPE);
  EXPECT_EQ(Lock(a, 12345, 0), VI_ERROR_INV_LOCK_TYPE);
  EXPECT_EQ(Lock(rm_, VI_EXCLUSIVE_LOCK, 0), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(viUnlock(rm_), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(Lock(0xDEAD, VI_EXCLUSIVE_LOCK, 0), VI_ERROR_INV_OBJECT);
}

// Closing a session gives up its locks; a waiting request gets the lock once it is free.
TEST_F(LockTest, LocksGoWithTheSessionAndWaitersGetThem) {
  ViSession a = Open(rm_, kCounter), b = Open(rm_, kCounter);
  ASSERT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
  ASSERT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS_NESTED_EXCLUSIVE);
  ViStatus waited = 0;
  std::thread waiter([&] { waited = Lock(b, VI_EXCLUSIVE_LOCK, 10000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(viClose(a), VI_SUCCESS);
  waiter.join();
  EXPECT_EQ(waited, VI_SUCCESS);
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_SUCCESS);

  // An exclusive open waits for the lock the same way, and gives up at its open timeout.
  ViSession c = 0;
  EXPECT_EQ(viOpen(rm_, kCounter, VI_EXCLUSIVE_LOCK, 50, &c), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(c, VI_NULL);
  ASSERT_EQ(viUnlock(b), VI_SUCCESS);
  EXPECT_EQ(viOpen(rm_, kCounter, VI_EXCLUSIVE_LOCK, 50, &c), VI_SUCCESS);
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viClose(c), VI_SUCCESS);
  EXPECT_EQ(Write(b, "*IDN?\n"), VI_SUCCESS);
}

// Another process sees the lock: it can neither lock nor do I/O until the holder lets go.
TEST_F(LockTest, LockHoldsAcrossProcesses) {
  ViSession a = Open(rm_, kCounter);
  ASSERT_EQ(Lock(a, VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
  const auto child = [](bool expectLocked) {
    pid_t pid = fork();
    if (pid == 0) {
      ViSession rm = 0, vi = 0;
      if (viOpenDefaultRM(&rm) != VI_SUCCESS) _exit(10);
      if (viOpen(rm, kCounter, VI_NO_LOCK, 0, &vi) != VI_SUCCESS) _exit(11);
      ViUInt32 n = 0;
      const ViStatus io = viWrite(vi, reinterpret_cast<ViConstBuf>("*CLS\n"), 5, &n);
      const ViStatus lock = viLock(vi, VI_EXCLUSIVE_LOCK, 50, nullptr, nullptr);
      if (expectLocked) _exit(io == VI_ERROR_RSRC_LOCKED && lock == VI_ERROR_RSRC_LOCKED ? 0 : 12);
      _exit(io == VI_SUCCESS && lock == VI_SUCCESS ? 0 : 13);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(child(true), 0);
  ASSERT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(child(false), 0);
}

}  // namespace
}  // namespace zc::visa::testing
