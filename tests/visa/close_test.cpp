// Closing a session, or its resource manager, while another thread is blocked in a transfer on it;
// attributes set while transfers run. Run under the thread sanitizer as well.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sim_server.h"
#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

using CloseTest = VisaConfigTest;
using namespace std::chrono_literals;

// A read that would wait for ever ends at once with a status when its session goes.
TEST_F(CloseTest, ClosingEndsAnInfiniteReadOnEveryTransport) {
  SimServer server;
  Configure("[USB0::0x1A5B::0x1004::CL00000001::INSTR]\nsimulate = zc4100\n");
  for (const bool closeManager : {false, true}) {
    for (const std::string& name :
         {server.Resource(), std::string("USB0::0x1A5B::0x1004::CL00000001::INSTR")}) {
      SCOPED_TRACE(name + (closeManager ? " (manager closed)" : " (session closed)"));
      ViSession rm = OpenRm();
      ViSession vi = Open(rm, name);
      ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
      auto read = std::async(std::launch::async, [vi] { return Read(vi, 256).status; });
      EXPECT_EQ(read.wait_for(100ms), std::future_status::timeout);  // blocked: nothing asked
      auto close = std::async(std::launch::async, [&] { return viClose(closeManager ? rm : vi); });
      ASSERT_EQ(close.wait_for(5s), std::future_status::ready) << "close waited for the read";
      EXPECT_EQ(close.get(), VI_SUCCESS);
      ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
      EXPECT_LT(read.get(), VI_SUCCESS);
      EXPECT_EQ(Write(vi, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    }
  }
}

// The timeout, termination and END attributes change while another thread reads and writes.
TEST_F(CloseTest, AttributesChangeWhileTransfersRun) {
  Configure("[GPIB0::4::INSTR]\nsimulate = zc4100\n");
  ViSession vi = Open(OpenRm(), "GPIB0::4::INSTR");
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (ViUInt32 i = 0; !done; ++i) {
      viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1000 + i % 7);
      viSetAttribute(vi, VI_ATTR_TERMCHAR, '\n');
      viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE);
      ViUInt32 tmo = 0;
      viGetAttribute(vi, VI_ATTR_TMO_VALUE, &tmo);
    }
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    ASSERT_EQ(Read(vi, 256).status, VI_SUCCESS);
  }
  done = true;
  setter.join();
}

}  // namespace
}  // namespace zc::visa::testing
