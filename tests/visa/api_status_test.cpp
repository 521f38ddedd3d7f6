// The statuses the standard gives for calls on the wrong kind of object, for operations a
// message-based library does not offer, for events and asynchronous transfers, and for
// attributes.
#include <functional>
#include <string>
#include <vector>

#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

const char* kGpib = "GPIB0::12::INSTR";

// SetUp writes a configuration that declares kGpib as a simulated counter. It then opens a
// resource manager, a session on kGpib and a find list over every declared resource, so each test
// has one object of each kind to call on.
class ApiStatusTest : public VisaConfigTest {
 protected:
  void SetUp() override {
    VisaConfigTest::SetUp();
    Configure(std::string("[") + kGpib + "]\nsimulate = zc4100\n");
    rm_ = OpenRm();
    vi_ = Open(rm_, kGpib, 500);
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN];
    // list_ stays open. With one resource declared, this call already returns the only name, so a
    // later viFindNext on list_ has nothing left to give.
    ASSERT_EQ(viFindRsrc(rm_, "?*", &list_, &count, name), VI_SUCCESS);
  }
  ViSession rm_ = 0, vi_ = 0;
  ViFindList list_ = 0;
};

// Pairs a label for failure messages with a call that takes any object handle, so one table can be
// run against sessions, managers, find lists and a handle that names nothing.
struct Call {
  const char* what;
  std::function<ViStatus(ViObject)> call;
};

std::vector<Call> IoCalls() {
  // The lambdas capture nothing, so their buffers are static and outlive the returned vector. No
  // test reads what the calls leave in them.
  static ViByte buf[16];
  static ViUInt32 n;
  static ViUInt16 stb;
  return {
      {"viWrite", [](ViObject o) { return viWrite(o, buf, 1, &n); }},
      {"viRead", [](ViObject o) { return viRead(o, buf, sizeof buf, &n); }},
      {"viClear", [](ViObject o) { return viClear(o); }},
      {"viReadSTB", [](ViObject o) { return viReadSTB(o, &stb); }},
      {"viAssertTrigger", [](ViObject o) { return viAssertTrigger(o, VI_TRIG_PROT_DEFAULT); }},
      {"viGpibControlREN", [](ViObject o) { return viGpibControlREN(o, VI_GPIB_REN_ASSERT); }},
      {"viLock", [](ViObject o) { return viLock(o, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr); }},
      {"viFlush", [](ViObject o) { return viFlush(o, VI_WRITE_BUF); }},
      {"viPrintf", [](ViObject o) { return viPrintf(o, "*CLS\n"); }},
      {"viEnableEvent",
       [](ViObject o) { return viEnableEvent(o, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL); }},
  };
}

// A resource manager, a find list and an event do no I/O; a handle that names nothing is invalid.
TEST_F(ApiStatusTest, IoOnTheWrongObjectIsNotSupportedAndOnNoObjectInvalid) {
  // Each call is made on two real objects of the wrong kind and on one bogus handle. The expected
  // statuses tell the two cases apart: not supported for a real object, invalid object for a
  // handle that names nothing.
  for (const Call& c : IoCalls()) {
    EXPECT_EQ(c.call(rm_), VI_ERROR_NSUP_OPER) << c.what << " on a resource manager";
    EXPECT_EQ(c.call(list_), VI_ERROR_NSUP_OPER) << c.what << " on a find list";
    EXPECT_EQ(c.call(0xDEADBEEF), VI_ERROR_INV_OBJECT) << c.what << " on no object";
  }
  // The check also runs the other way: a manager call on a find list and a find-list call on a
  // manager are refused as not supported.
  ViSession out = 0;
  EXPECT_EQ(viOpen(list_, kGpib, VI_NO_LOCK, 0, &out), VI_ERROR_NSUP_OPER);
  char name[VI_FIND_BUFLEN];
  EXPECT_EQ(viFindNext(rm_, name), VI_ERROR_NSUP_OPER);
}

// Register, memory and bus operations belong to other kinds of resource: a status, never a
// missing symbol.
TEST_F(ApiStatusTest, RegisterAndBusOperationsAnswerNotSupported) {
  // The outputs live in the test body and the lambdas capture them by reference, so, unlike in
  // IoCalls, no statics are needed.
  ViUInt8 v8 = 0;
  ViUInt16 v16 = 0;
  ViUInt32 v32 = 0;
  ViAddr addr = nullptr;
  ViBusAddress offset = 0;
  ViByte data[4] = {};
  ViUInt16 got = 0;
  const Call calls[] = {
      {"viIn8", [&](ViObject o) { return viIn8(o, VI_A16_SPACE, 0, &v8); }},
      {"viOut16", [&](ViObject o) { return viOut16(o, VI_A16_SPACE, 0, 1); }},
      {"viMoveIn32", [&](ViObject o) { return viMoveIn32(o, VI_A16_SPACE, 0, 1, &v32); }},
      {"viMapAddress",
       [&](ViObject o) { return viMapAddress(o, VI_A16_SPACE, 0, 2, VI_FALSE, nullptr, &addr); }},
      {"viMemAlloc", [&](ViObject o) { return viMemAlloc(o, 16, &offset); }},
      {"viGpibCommand", [&](ViObject o) { return viGpibCommand(o, data, 1, &v32); }},
      {"viGpibSendIFC", [&](ViObject o) { return viGpibSendIFC(o); }},
      {"viUsbControlIn",
       [&](ViObject o) { return viUsbControlIn(o, 0xC0, 0, 0, 0, 4, data, &got); }},
      {"viVxiCommandQuery", [&](ViObject o) { return viVxiCommandQuery(o, 0, 0, &v32); }},
      {"viMapTrigger",
       [&](ViObject o) { return viMapTrigger(o, VI_TRIG_TTL0, VI_TRIG_TTL1, VI_NULL); }},
  };
  // The same table runs on the real session and on a bogus handle. For the bogus handle, invalid
  // object is expected rather than not supported.
  for (const Call& c : calls) {
    EXPECT_EQ(c.call(vi_), VI_ERROR_NSUP_OPER) << c.what;
    EXPECT_EQ(c.call(0xDEADBEEF), VI_ERROR_INV_OBJECT) << c.what;
  }
  (void)v16;
}

// Each call has exactly one bad argument and must return the status for that kind of argument. 7
// is refused as a REN mode, SYNC as a trigger protocol, 12345 as a job id no transfer returned,
// 0x8000 as a flush mask, and a null status-byte pointer as a user buffer.
TEST_F(ApiStatusTest, BadArgumentsGetTheirOwnStatus) {
  EXPECT_EQ(viGpibControlREN(vi_, 7), VI_ERROR_INV_MODE);
  EXPECT_EQ(viAssertTrigger(vi_, VI_TRIG_PROT_SYNC), VI_ERROR_INV_PROT);
  EXPECT_EQ(viTerminate(vi_, VI_NULL, 12345), VI_ERROR_INV_JOB_ID);
  EXPECT_EQ(viFlush(vi_, 0x8000), VI_ERROR_INV_MASK);
  EXPECT_EQ(viReadSTB(vi_, nullptr), VI_ERROR_USER_BUF);
  // Walking a find list with no buffer still advances it.
  EXPECT_EQ(viFindNext(list_, nullptr), VI_ERROR_RSRC_NFOUND);  // one resource: already given
}

TEST_F(ApiStatusTest, AttributesAnswerTheStandardsStatuses) {
  ViUInt32 u32 = 0;
  ViVersion version = 0;
  char text[VI_FIND_BUFLEN];
  EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_RSRC_SPEC_VERSION, &version), VI_SUCCESS);
  // The session reports the header's VI_SPEC_VERSION, and the resource manager answers the same
  // attribute too.
  EXPECT_EQ(version, static_cast<ViVersion>(VI_SPEC_VERSION));
  EXPECT_EQ(viGetAttribute(rm_, VI_ATTR_RSRC_SPEC_VERSION, &version), VI_SUCCESS);
  EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_INTF_INST_NAME, text), VI_SUCCESS);
  // The interface instance name and the class are the first and last parts of "GPIB0::12::INSTR".
  EXPECT_STREQ(text, "GPIB0");
  EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
  EXPECT_STREQ(text, "INSTR");
  // Each row sets one attribute and gives the expected status. Rows cover a good value, an
  // unsupported value (TERMCHAR_EN 2, TERMCHAR 0x100, buffer mode 77), a read-only attribute and
  // an attribute id the library does not know.
  const struct {
    ViAttr attribute;
    ViAttrState value;
    ViStatus status;
  } sets[] = {
      {VI_ATTR_TMO_VALUE, 1234, VI_SUCCESS},
      {VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_TERMCHAR, 0x100, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_GPIB_PRIMARY_ADDR, 3, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_IO_PROT, VI_PROT_NORMAL, VI_SUCCESS},
      {VI_ATTR_SUPPRESS_END_EN, VI_TRUE, VI_ERROR_NSUP_ATTR_STATE},  // EOI always ends a read
      {VI_ATTR_SUPPRESS_END_EN, VI_FALSE, VI_SUCCESS},
      {VI_ATTR_WR_BUF_OPER_MODE, 77, VI_ERROR_NSUP_ATTR_STATE},
      {0x3FFF7777, 1, VI_ERROR_NSUP_ATTR},
  };
  for (const auto& s : sets) {
    // The attribute is printed in hex, so a failing row can be identified.
    EXPECT_EQ(viSetAttribute(vi_, s.attribute, s.value), s.status) << std::hex << s.attribute;
  }
  // The timeout row was the only one that changed a readable value. 1234 must still read back
  // after the later, failed sets.
  EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &u32), VI_SUCCESS);
  EXPECT_EQ(u32, 1234u);
  EXPECT_EQ(viGetAttribute(vi_, 0x3FFF7777, &u32), VI_ERROR_NSUP_ATTR);
  // A null output pointer is a user-buffer error, even for an attribute that is known.
  EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
}

// Asynchronous transfers happen at once and queue their completion as an event object.
TEST_F(ApiStatusTest, AsyncTransfersCompleteAtOnceAndQueueTheirEvent) {
  // The first enable succeeds. Enabling the same event with the same mechanism again is not an
  // error; it returns the distinct success VI_SUCCESS_EVENT_EN.
  ASSERT_EQ(viEnableEvent(vi_, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL), VI_SUCCESS);
  EXPECT_EQ(viEnableEvent(vi_, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
  ViJobId job = 0;
  static const char kQuery[] = "*IDN?\n";
  // VI_SUCCESS_SYNC means the transfer finished inside the call. The length 6 covers the query
  // without its terminating NUL.
  EXPECT_EQ(viWriteAsync(vi_, reinterpret_cast<ViConstBuf>(kQuery), 6, &job), VI_SUCCESS_SYNC);
  ViByte reply[64] = {};
  ViJobId readJob = 0;
  EXPECT_EQ(viReadAsync(vi_, reply, sizeof reply, &readJob), VI_SUCCESS_SYNC);
  // Each transfer gets its own job id, which is how the two completion events are told apart
  // below.
  EXPECT_NE(job, readJob);

  ViEventType type = 0;
  ViEvent event = 0;
  // Two completion events are queued, so taking the first reports that the queue is not yet empty.
  // This first event belongs to the write, as its job id shows.
  EXPECT_EQ(viWaitOnEvent(vi_, VI_EVENT_IO_COMPLETION, 0, &type, &event), VI_SUCCESS_QUEUE_NEMPTY);
  EXPECT_EQ(type, static_cast<ViEventType>(VI_EVENT_IO_COMPLETION));
  ViJobId eventJob = 0;
  ViStatus eventStatus = -1;
  EXPECT_EQ(viGetAttribute(event, VI_ATTR_JOB_ID, &eventJob), VI_SUCCESS);
  EXPECT_EQ(eventJob, job);
  EXPECT_EQ(viGetAttribute(event, VI_ATTR_STATUS, &eventStatus), VI_SUCCESS);
  EXPECT_EQ(eventStatus, VI_SUCCESS);
  EXPECT_EQ(viClose(event), VI_SUCCESS);

  // VI_ALL_ENABLED_EVENTS takes the next event of any enabled type. Here that is the read's event,
  // and because it empties the queue the status is plain success.
  ASSERT_EQ(viWaitOnEvent(vi_, VI_ALL_ENABLED_EVENTS, 0, &type, &event), VI_SUCCESS);
  ViUInt32 count = 0;
  // The number of bytes read comes from the event, because viReadAsync gave back only a job id.
  EXPECT_EQ(viGetAttribute(event, VI_ATTR_RET_COUNT_32, &count), VI_SUCCESS);
  const std::string text(reinterpret_cast<char*>(reply), count);
  EXPECT_EQ(text.substr(0, 15), "Zarnith,ZC4100,");
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(viClose(event), VI_SUCCESS);
  // Both events have been taken and closed, so a wait with zero timeout times out at once.
  EXPECT_EQ(viWaitOnEvent(vi_, VI_EVENT_IO_COMPLETION, 0, &type, &event), VI_ERROR_TMO);
  // Discarding from an empty queue reports QUEUE_EMPTY. Once the events are disabled, waiting is
  // refused as not enabled instead of timing out.
  EXPECT_EQ(viDiscardEvents(vi_, VI_ALL_ENABLED_EVENTS, VI_QUEUE), VI_SUCCESS_QUEUE_EMPTY);
  EXPECT_EQ(viDisableEvent(vi_, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS);
  EXPECT_EQ(viWaitOnEvent(vi_, VI_EVENT_IO_COMPLETION, 0, &type, &event), VI_ERROR_NENABLED);
}

// A simulated counter requests service when a bit *SRE enables is set: here, a reply waiting.
TEST_F(ApiStatusTest, ServiceRequestsArriveAsEvents) {
  ASSERT_EQ(viEnableEvent(vi_, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
  ViEventType type = 0;
  ViEvent event = 0;
  // No request arrives before the instrument has been asked for anything.
  EXPECT_EQ(viWaitOnEvent(vi_, VI_EVENT_SERVICE_REQ, 50, &type, &event), VI_ERROR_TMO);
  // *SRE 16 enables the request bit. The *IDN? in the same message then leaves a reply waiting,
  // which raises the request.
  ASSERT_EQ(Write(vi_, "*SRE 16;*IDN?\n"), VI_SUCCESS);
  ASSERT_EQ(viWaitOnEvent(vi_, VI_EVENT_SERVICE_REQ, 2000, &type, &event), VI_SUCCESS);
  EXPECT_EQ(type, static_cast<ViEventType>(VI_EVENT_SERVICE_REQ));
  EXPECT_EQ(viClose(event), VI_SUCCESS);
  ViUInt16 stb = 0;
  // The reply is still unread when the status byte is read, so its bit is still set.
  ASSERT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
  EXPECT_EQ(stb & 0x50, 0x50);  // MAV, and the request for service it raised
  // Reading the reply afterwards shows that reading the status byte did not consume it.
  EXPECT_EQ(Read(vi_, 256).text.substr(0, 8), "Zarnith,");

  // Handlers would need a thread of ours calling into the program: not offered.
  const ViHndlr handler = [](ViSession, ViEventType, ViEvent, ViAddr) -> ViStatus {
    return VI_SUCCESS;
  };
  // Both ways of using a handler are refused with NSUP_MECH: installing one, and enabling the
  // handler mechanism. Queuing remains the only mechanism offered.
  EXPECT_EQ(viInstallHandler(vi_, VI_EVENT_SERVICE_REQ, handler, nullptr), VI_ERROR_NSUP_MECH);
  EXPECT_EQ(viEnableEvent(vi_, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_ERROR_NSUP_MECH);
  // Trigger events are not offered on this session, so enabling one is an invalid event rather
  // than an unsupported mechanism.
  EXPECT_EQ(viEnableEvent(vi_, VI_EVENT_TRIG, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT);
}

}  // namespace
}  // namespace zc::visa::testing
