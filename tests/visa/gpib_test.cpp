// The GPIB backend: without linux-gpib, and over a stand-in library that plays a bus.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gpib_transport.h"

namespace zc::visa {
namespace {

using namespace std::chrono_literals;

// Status bit every fake call includes in what it reports.
constexpr int kCmpl = 0x100;

// A deadline far enough away that no call here should reach it.
Deadline Soon() {
  return Clock::now() + 5s;
}

// Builds a GPIB resource name for a board and primary address; sad stays -1 unless a secondary
// address is given.
ResourceName GpibName(unsigned board, int pad, int sad = -1) {
  ResourceName name;
  name.interface = InterfaceType::Gpib;
  name.board = board;
  name.primaryAddress = pad;
  name.secondaryAddress = sad;
  return name;
}

TEST(GpibTimeoutCode, PicksTheShortestCodeCoveringTheTimeLeft) {
  struct Case {
    std::chrono::nanoseconds left;
    int code;
  };
  // Boundaries: 10 us takes code 1, but one nanosecond more needs 2. 1 ms takes 5, both 2.5 s and
  // 3 s take 12, and 3001 ms needs 13. Time already past still gets 1, and anything beyond the top
  // code is capped at 17.
  const Case cases[] = {
      {-5s, 1},       {0ns, 1},     {10us, 1}, {10us + 1ns, 2}, {30us, 2},   {999us, 5},  {1ms, 5},
      {1ms + 1ns, 6}, {2500ms, 12}, {3s, 12},  {3001ms, 13},    {1000s, 17}, {5000s, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(GpibTimeoutCode(c.left), c.code) << c.left.count() << " ns";

  // Only Deadline::max maps to code 0; a past deadline, Deadline::min included, gets code 1.
  EXPECT_EQ(GpibTimeoutCodeFor(Deadline::max()), 0);  // waits for ever only when asked to
  EXPECT_EQ(GpibTimeoutCodeFor(Clock::now() - 1s), 1);
  EXPECT_EQ(GpibTimeoutCodeFor(Deadline::min()), 1);
}

TEST(GpibWithoutLinuxGpib, ExplainsAndFindsNothing) {
  // Meaningful only where libgpib.so.0 cannot be loaded.
  if (LoadedGpibLibrary() != nullptr) GTEST_SKIP() << "linux-gpib is installed here";
  EXPECT_NE(GpibUnavailableReason().find("libgpib.so.0"), std::string::npos);
  EXPECT_NE(GpibUnavailableReason().find("not found"), std::string::npos);
  EXPECT_TRUE(MakeGpibEnumerator()->List().empty());
  auto t = MakeGpibTransport();
  EXPECT_EQ(t->Open(GpibName(0, 5), Soon()), VI_ERROR_LIBRARY_NFOUND);
  std::vector<std::uint8_t> buf(8);
  std::size_t got = 0;
  // Reading from a transport whose Open failed returns VI_ERROR_CONN_LOST.
  EXPECT_EQ(t->Read(buf, &got, Soon()), VI_ERROR_CONN_LOST);  // never opened: no crash
}

TEST(GpibWithoutLinuxGpib, NullLibraryBehavesAsMissing) {
  // A null library table is handled the same way as a missing library.
  EXPECT_TRUE(MakeGpibEnumeratorOver(nullptr)->List().empty());
  EXPECT_EQ(MakeGpibTransportOver(nullptr)->Open(GpibName(0, 5), Soon()), VI_ERROR_LIBRARY_NFOUND);
}

// A bus the stand-in library plays: which boards answer, who listens, what the device says.
struct FakeBus {
  std::set<int> boards;
  std::set<std::pair<int, int>> listeners;  // (board, primary address)
  std::string reply;
  std::size_t replyPos = 0;
  int failSta = 0;  // when set, ibrd and ibwrt fail with this status, failErr and failCnt
  int failErr = 0;
  long failCnt = 0;

  // Everything the fake ibwrt accepted, appended across calls.
  std::string written;
  std::vector<int> timeoutCodes;  // ibtmo calls
  std::map<int, int> online;      // ud -> open count
  // Arguments of the last ibdev call; -1 until one happens.
  int ibdevSad = -1, ibdevTimeout = -1, ibdevEoi = -1, ibdevEos = -1;
  // How many times ibclr and ibloc were called.
  int clears = 0, locals = 0;
  std::vector<std::string> calls;  // the optional calls, in order, with their argument
  int eos = 0;
  // The byte the fake ibrsp hands back as the serial poll result.
  char statusByte = 0;
  int waitsBeforeSrq = 0;  // ibwait calls that time out before the request comes

  // Status, error and count of the last call, read back through the three thread status accessors
  // installed in SetUp.
  int sta = 0, err = 0;
  long cnt = 0;
};

// The fakes are plain functions stored in a library table, so they reach the bus through this
// pointer, set in SetUp and cleared in TearDown.
FakeBus* bus = nullptr;

// Records the outcome of a fake call so the status accessors can report it, and returns the status
// as the call's result.
int Done(int sta, int err = 0, long cnt = 0) {
  bus->sta = sta;
  bus->err = err;
  bus->cnt = cnt;
  return sta;
}

// A board not in boards fails with ENEB and returns -1. Otherwise the descriptor comes from board
// and address, e.g. board 2, pad 1 gives 16 + 64 + 1 = 81, and its open count rises.
int FakeIbdev(int board, int pad, int sad, int timeout, int eoi, int eos) {
  if (!bus->boards.count(board)) {
    Done(kGpibErr, kGpibEneb);
    return -1;
  }
  bus->ibdevSad = sad;
  bus->ibdevTimeout = timeout;
  bus->ibdevEoi = eoi;
  bus->ibdevEos = eos;
  const int ud = 16 + board * 32 + pad;
  ++bus->online[ud];
  Done(kCmpl);
  return ud;
}
// Only going offline (on == 0) lowers the count, which balances the rise in ibdev.
int FakeIbonl(int ud, int on) {
  if (on == 0) --bus->online[ud];
  return Done(kCmpl);
}
// With failSta set, the call reports the configured status, error and count and writes nothing.
int FakeIbwrt(int, const void* data, long n) {
  if (bus->failSta != 0) return Done(bus->failSta, bus->failErr, bus->failCnt);
  bus->written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
  return Done(kCmpl, 0, n);
}
// Hands out at most n bytes from replyPos and sets END only on the call that reaches the reply's
// end: a 24-byte reply read 10 at a time ends on the third call, which returns 4 bytes.
int FakeIbrd(int, void* buf, long n) {
  if (bus->failSta != 0) return Done(bus->failSta, bus->failErr, bus->failCnt);
  std::size_t take = std::min(static_cast<std::size_t>(n), bus->reply.size() - bus->replyPos);
  bus->reply.copy(static_cast<char*>(buf), take, bus->replyPos);
  bus->replyPos += take;
  return Done(kCmpl | (bus->replyPos == bus->reply.size() ? kGpibEnd : 0), 0,
              static_cast<long>(take));
}
int FakeIbclr(int) {
  ++bus->clears;
  return Done(kCmpl);
}
int FakeIbloc(int) {
  ++bus->locals;
  return Done(kCmpl);
}
int FakeIbtmo(int, int code) {
  bus->timeoutCodes.push_back(code);
  return Done(kCmpl);
}
// A board that does not answer gives ENEB; otherwise found tells whether (board, pad) is a
// listener.
int FakeIbln(int board, int pad, int, short* found) {
  if (!bus->boards.count(board)) return Done(kGpibErr, kGpibEneb);
  *found = bus->listeners.count({board, pad}) ? 1 : 0;
  return Done(kCmpl);
}
int FakeIbeos(int, int eos) {
  bus->eos = eos;
  bus->calls.push_back("ibeos " + std::to_string(eos));
  return Done(kCmpl);
}
int FakeIbeot(int, int eoi) {
  bus->calls.push_back("ibeot " + std::to_string(eoi));
  return Done(kCmpl);
}
int FakeIbrsp(int, char* stb) {
  *stb = bus->statusByte;
  bus->calls.push_back("ibrsp");
  return Done(kCmpl);
}
int FakeIbtrg(int) {
  bus->calls.push_back("ibtrg");
  return Done(kCmpl);
}
int FakeIbsre(int board, int on) {
  bus->calls.push_back("ibsre " + std::to_string(board) + " " + std::to_string(on));
  return Done(kCmpl);
}
// Waiting for anything but a service request is an error. Otherwise the call times out
// waitsBeforeSrq times and then reports the request.
int FakeIbwait(int, int mask) {
  if ((mask & kGpibRqs) == 0) return Done(kGpibErr, 4);
  if (bus->waitsBeforeSrq-- > 0) return Done(kCmpl | kGpibTimo);
  return Done(kCmpl | kGpibRqs);
}
// A reply with the EOS byte in it: the board stops after that byte and reports END.
int FakeIbrdEos(int, void* buf, long n) {
  const std::size_t left = bus->reply.size() - bus->replyPos;
  std::size_t take = std::min(static_cast<std::size_t>(n), left);
  bool end = bus->replyPos + take == bus->reply.size();
  // The low byte of eos stops the read only when termination is enabled. Reading "+1.5,+2.5\n"
  // with ',' takes 5 bytes and reports END.
  if ((bus->eos & kGpibReos) != 0) {
    const std::size_t at = bus->reply.find(static_cast<char>(bus->eos & 0xFF), bus->replyPos);
    if (at != std::string::npos && at < bus->replyPos + take) {
      take = at - bus->replyPos + 1;
      end = true;
    }
  }
  bus->reply.copy(static_cast<char*>(buf), take, bus->replyPos);
  bus->replyPos += take;
  return Done(kCmpl | (end ? kGpibEnd : 0), 0, static_cast<long>(take));
}
int FakeSta() {
  return bus->sta;
}
int FakeErr() {
  return bus->err;
}
long FakeCnt() {
  return bus->cnt;
}

// SetUp installs only the required calls; tests add the optional ones before they make a
// transport.
class GpibOverFakeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = &bus_;
    lib_.ibdev = FakeIbdev;
    lib_.ibonl = FakeIbonl;
    lib_.ibwrt = FakeIbwrt;
    lib_.ibrd = FakeIbrd;
    lib_.ibclr = FakeIbclr;
    lib_.ibloc = FakeIbloc;
    lib_.ibtmo = FakeIbtmo;
    lib_.ibln = FakeIbln;
    lib_.threadIbsta = FakeSta;
    lib_.threadIberr = FakeErr;
    lib_.threadIbcntl = FakeCnt;
    // Boards 0 and 2 answer. The listener at (1, 7) sits on board 1, which does not, so it never
    // appears in a listing.
    bus_.boards = {0, 2};
    bus_.listeners = {{0, 5}, {0, 22}, {2, 1}, {1, 7}};
  }
  void TearDown() override { bus = nullptr; }

  // Every descriptor we got from ibdev was given back.
  void ExpectAllOffline() {
    for (const auto& [ud, count] : bus_.online) EXPECT_EQ(count, 0) << "ud " << ud;
  }

  FakeBus bus_;
  GpibLibrary lib_;
};

// Termination, END, serial poll, trigger, remote enable and service requests reach linux-gpib's
// calls for them.
TEST_F(GpibOverFakeLibrary, BusFeaturesUseTheirLibraryCalls) {
  // Installs every optional call, and replaces ibrd with the EOS-aware fake so the term-char read
  // can stop early.
  lib_.ibeos = FakeIbeos;
  lib_.ibeot = FakeIbeot;
  lib_.ibrsp = FakeIbrsp;
  lib_.ibtrg = FakeIbtrg;
  lib_.ibsre = FakeIbsre;
  lib_.ibwait = FakeIbwait;
  lib_.ibrd = FakeIbrdEos;
  auto t = MakeGpibTransportOver(&lib_);
  ASSERT_EQ(t->Open(GpibName(2, 1), Soon()), VI_SUCCESS);

  const std::string part = "*ID";
  std::size_t written = 0;
  // The first write asks for no END and the second asks for it; calls records this as ibeot 0 then
  // ibeot 1, while the data still joins into "*IDN?".
  ASSERT_EQ(t->Write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, &written,
                     Soon(), false),
            VI_SUCCESS);
  ASSERT_EQ(t->Write({reinterpret_cast<const std::uint8_t*>("N?"), 2}, &written, Soon(), true),
            VI_SUCCESS);
  EXPECT_EQ(bus_.written, "*IDN?");

  bus_.reply = "+1.5,+2.5\n";
  std::vector<std::uint8_t> buf(64);
  std::size_t got = 0;
  // ReadEnd with ',' turns on termination for this read only: it stops after "+1.5," with
  // VI_SUCCESS_TERM_CHAR, and calls shows ibeos being set and then reset to 0.
  EXPECT_EQ(t->Read(buf, &got, Soon(), ReadEnd{true, ',', false}), VI_SUCCESS_TERM_CHAR);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(got)), "+1.5,");
  EXPECT_EQ(t->Read(buf, &got, Soon()), VI_SUCCESS);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(got)), "+2.5\n");

  bus_.statusByte = 0x50;
  ViUInt16 stb = 0;
  EXPECT_EQ(t->ReadStb(&stb, Soon()), VI_SUCCESS);
  EXPECT_EQ(stb, 0x50);
  EXPECT_EQ(t->AssertTrigger(Soon()), VI_SUCCESS);
  // Both lockout modes are unsupported; the two GTL modes are consistent with locals ending at 2.
  const std::pair<ViUInt16, ViStatus> modes[] = {
      {VI_GPIB_REN_DEASSERT, VI_SUCCESS},
      {VI_GPIB_REN_ASSERT, VI_SUCCESS},
      {VI_GPIB_REN_DEASSERT_GTL, VI_SUCCESS},
      {VI_GPIB_REN_ASSERT_ADDRESS, VI_SUCCESS},
      {VI_GPIB_REN_ASSERT_LLO, VI_ERROR_NSUP_MODE},
      {VI_GPIB_REN_ASSERT_ADDRESS_LLO, VI_ERROR_NSUP_MODE},
      {VI_GPIB_REN_ADDRESS_GTL, VI_SUCCESS},
  };
  for (const auto& [mode, status] : modes) EXPECT_EQ(t->ControlRen(mode, Soon()), status) << mode;
  EXPECT_EQ(bus_.locals, 2);

  ASSERT_TRUE(t->ServiceRequests());
  // Two ibwait timeouts come before the request, and WaitServiceRequest keeps waiting until it
  // arrives.
  bus_.waitsBeforeSrq = 2;
  EXPECT_EQ(t->WaitServiceRequest(Soon()), VI_SUCCESS);
  EXPECT_EQ(bus_.calls, (std::vector<std::string>{"ibeot 0", "ibeot 1", "ibeos 1068", "ibeos 0",
                                                  "ibrsp", "ibtrg", "ibsre 2 0", "ibsre 2 1",
                                                  "ibsre 2 0", "ibsre 2 1"}));
  // Close must take every descriptor offline again.
  t->Close();
  ExpectAllOffline();
}

// Without the optional calls (an old linux-gpib), the operations say "not supported".
TEST_F(GpibOverFakeLibrary, MissingOptionalCallsAreNotSupported) {
  auto t = MakeGpibTransportOver(&lib_);
  ASSERT_EQ(t->Open(GpibName(0, 5), Soon()), VI_SUCCESS);
  ViUInt16 stb = 0;
  EXPECT_EQ(t->ReadStb(&stb, Soon()), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(t->AssertTrigger(Soon()), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(t->ControlRen(VI_GPIB_REN_ASSERT, Soon()), VI_ERROR_NSUP_OPER);
  EXPECT_FALSE(t->ServiceRequests());
  std::size_t written = 0;
  // A write without END needs ibeot, and a read that ends on a term char needs ibeos, so both are
  // refused when those calls are absent.
  EXPECT_EQ(t->Write({reinterpret_cast<const std::uint8_t*>("x"), 1}, &written, Soon(), false),
            VI_ERROR_NSUP_OPER);
  std::vector<std::uint8_t> buf(8);
  EXPECT_EQ(t->Read(buf, &written, Soon(), ReadEnd{true, '\n', false}), VI_ERROR_NSUP_OPER);
}

TEST_F(GpibOverFakeLibrary, ListsListenersOnBoardsThatAnswer) {
  // GPIB1::7 is missing because board 1 does not answer.
  EXPECT_EQ(MakeGpibEnumeratorOver(&lib_)->List(),
            (std::vector<std::string>{"GPIB0::5::INSTR", "GPIB0::22::INSTR", "GPIB2::1::INSTR"}));
}

TEST_F(GpibOverFakeLibrary, ExchangesMessagesWithTheDevice) {
  auto t = MakeGpibTransportOver(&lib_);
  // With 2.5 s left and secondary address 3, ibdev receives timeout code 12 and secondary address
  // 0x63.
  ASSERT_EQ(t->Open(GpibName(0, 5, 3), Clock::now() + 2500ms), VI_SUCCESS);
  EXPECT_EQ(bus_.ibdevSad, 0x63);
  EXPECT_EQ(bus_.ibdevTimeout, 12);  // T3s covers 2.5 s
  EXPECT_EQ(bus_.ibdevEoi, 1);
  EXPECT_EQ(bus_.ibdevEos, 0);

  const std::string cmd = "*IDN?\n";
  std::size_t written = 0;
  ASSERT_EQ(t->Write({reinterpret_cast<const std::uint8_t*>(cmd.data()), cmd.size()}, &written,
                     Deadline::max()),
            VI_SUCCESS);
  EXPECT_EQ(written, cmd.size());
  EXPECT_EQ(bus_.written, cmd);
  EXPECT_EQ(bus_.timeoutCodes, std::vector<int>{0});  // no deadline: TNONE

  bus_.reply = "ZARNITH,ZC4100,1234,1.0\n";  // 24 bytes
  std::string all;
  std::vector<std::uint8_t> buf(10);
  std::size_t got = 0;
  for (ViStatus expected : {VI_SUCCESS_MAX_CNT, VI_SUCCESS_MAX_CNT, VI_SUCCESS}) {
    // The 24-byte reply through a 10-byte buffer comes as 10 and 10 bytes with VI_SUCCESS_MAX_CNT,
    // then 4 bytes ending at END with VI_SUCCESS.
    ASSERT_EQ(t->Read(buf, &got, Clock::now() + 50ms), expected);
    all.append(reinterpret_cast<const char*>(buf.data()), got);
  }
  EXPECT_EQ(all, bus_.reply);
  EXPECT_EQ(bus_.timeoutCodes.back(), 9);  // T30ms is too short for 50 ms; T100ms it is

  EXPECT_EQ(t->Clear(Soon()), VI_SUCCESS);
  EXPECT_EQ(t->GoToLocal(Soon()), VI_SUCCESS);
  EXPECT_EQ(bus_.clears, 1);
  EXPECT_EQ(bus_.locals, 1);
  t->Close();
  ExpectAllOffline();
}

TEST_F(GpibOverFakeLibrary, OpenRefusesWhatIsNotThere) {
  struct Case {
    const char* what;
    ResourceName name;
    ViStatus status;
  };
  ResourceName intfc = GpibName(0, 5);
  intfc.resourceClass = ResourceClass::Intfc;
  // Addresses out of range are a bad name, while a missing listener, a missing or far-out board,
  // and the interface class are not found. None of them may leave a descriptor online.
  const Case cases[] = {
      {"nobody listens", GpibName(0, 6), VI_ERROR_RSRC_NFOUND},
      {"board missing", GpibName(1, 7), VI_ERROR_RSRC_NFOUND},
      {"board far out of range", GpibName(4000000000u, 7), VI_ERROR_RSRC_NFOUND},
      {"primary address too high", GpibName(0, 31), VI_ERROR_INV_RSRC_NAME},
      {"secondary address too high", GpibName(0, 5, 31), VI_ERROR_INV_RSRC_NAME},
      {"interface class", intfc, VI_ERROR_RSRC_NFOUND},
  };
  for (const Case& c : cases) {
    auto t = MakeGpibTransportOver(&lib_);
    EXPECT_EQ(t->Open(c.name, Soon()), c.status) << c.what;
  }
  ExpectAllOffline();
}

// One failure the fake library reports for both read and write, with the VISA status and byte
// count the transport must return for it.
struct Failure {
  const char* what;
  int sta, err;
  long cnt;
  ViStatus status;
  std::size_t got;
};
// Lets gtest print a failing parameter by its description.
std::ostream& operator<<(std::ostream& os, const Failure& f) {
  return os << f.what;
}

class GpibFailures : public GpibOverFakeLibrary, public ::testing::WithParamInterface<Failure> {};

TEST_P(GpibFailures, MapToVisaStatuses) {
  const Failure& f = GetParam();
  auto t = MakeGpibTransportOver(&lib_);
  ASSERT_EQ(t->Open(GpibName(0, 5), Soon()), VI_SUCCESS);
  bus_.failSta = f.sta;
  bus_.failErr = f.err;
  bus_.failCnt = f.cnt;

  std::vector<std::uint8_t> buf(16);
  // Starts at 99 so the check proves the count was written, even where it must become 0.
  std::size_t got = 99;
  EXPECT_EQ(t->Read(buf, &got, Soon()), f.status) << f.what;
  EXPECT_EQ(got, f.got) << f.what;
  std::size_t written = 99;
  EXPECT_EQ(t->Write(buf, &written, Soon()), f.status) << f.what;
  EXPECT_EQ(written, f.got) << f.what;
}

// A count beyond the 16-byte buffer is clamped to 16 and a negative one to 0; after a timeout the
// 3 bytes already moved are kept.
INSTANTIATE_TEST_SUITE_P(
    Gpib, GpibFailures,
    ::testing::Values(
        Failure{"timeout after some bytes", kGpibErr | kGpibTimo, kGpibEabo, 3, VI_ERROR_TMO, 3},
        Failure{"no listeners", kGpibErr, kGpibEnol, 0, VI_ERROR_NLISTENERS, 0},
        Failure{"not controller in charge", kGpibErr, kGpibEcic, 0, VI_ERROR_NCIC, 0},
        // After a system error the count is errno, not bytes.
        Failure{"adapter unplugged", kGpibErr, kGpibEdvr, ENODEV, VI_ERROR_CONN_LOST, 0},
        Failure{"other system error", kGpibErr, kGpibEdvr, EIO, VI_ERROR_IO, 0},
        Failure{"count beyond the buffer", kGpibErr, 14, 1000000, VI_ERROR_IO, 16},
        Failure{"negative count", kGpibErr, 14, -5, VI_ERROR_IO, 0}));

}  // namespace
}  // namespace zc::visa
