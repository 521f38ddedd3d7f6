// The simulator's HiSLIP server without its sockets: what it answers to clients that break the
// protocol, and lock requests that wait, on a clock the test moves.
#include "hislip_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zc4100_sim.h"

namespace {

using zc::sim::Clock;
using zc::sim::HislipProtocol;

enum : std::uint8_t {
  kInitialize = 0,
  kInitializeResponse = 1,
  kFatalError = 2,
  kError = 3,
  kAsyncLock = 4,
  kAsyncLockResponse = 5,
  kDataEnd = 7,
  kAsyncRemoteLocalControl = 10,
  kAsyncInitialize = 17,
};

std::string Message(std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
                    const std::string& payload = "") {
  const std::uint64_t length = payload.size();
  std::string out = {'H', 'S', static_cast<char>(type), static_cast<char>(control)};
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((parameter >> (8 * i)) & 0xff));
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  return out + payload;
}

struct Reply {
  std::uint8_t type;
  std::uint8_t control;
  std::uint32_t parameter;
  std::string payload;
};

// Everything the server owes the connection, as messages; takes it.
std::vector<Reply> Take(HislipProtocol& server, int connection) {
  const std::string out = server.Output(connection);
  server.Consume(connection, out.size());
  std::vector<Reply> replies;
  std::size_t at = 0;
  while (at + 16 <= out.size()) {
    EXPECT_EQ(out.substr(at, 2), "HS");
    Reply r{static_cast<std::uint8_t>(out[at + 2]), static_cast<std::uint8_t>(out[at + 3]), 0, ""};
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i)
      r.parameter = (r.parameter << 8) | static_cast<std::uint8_t>(out[at + 4 + i]);
    for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<std::uint8_t>(out[at + 8 + i]);
    r.payload = out.substr(at + 16, static_cast<std::size_t>(length));
    at += 16 + static_cast<std::size_t>(length);
    replies.push_back(r);
  }
  EXPECT_EQ(at, out.size()) << "half a message";
  return replies;
}

class HislipProtocolTest : public ::testing::Test {
 protected:
  HislipProtocolTest() : counter_(Options()), server_(counter_) {}

  static zc::sim::Options Options() {
    zc::sim::Options o;
    o.seed = 1;
    return o;
  }

  struct Session {
    int sync;
    int async;
  };
  Session Open() {
    Session s{server_.Connect(), server_.Connect()};
    server_.Receive(s.sync, Message(kInitialize, 0, 0x01005A43, "hislip0"), now_);
    const auto init = Take(server_, s.sync);
    EXPECT_EQ(init.size(), 1u);
    EXPECT_EQ(init.at(0).type, kInitializeResponse);
    EXPECT_EQ(init.at(0).parameter >> 16, 0x0100u);
    server_.Receive(s.async, Message(kAsyncInitialize, 0, init.at(0).parameter & 0xffff), now_);
    EXPECT_EQ(Take(server_, s.async).size(), 1u);
    return s;
  }

  zc::sim::Counter counter_;
  HislipProtocol server_;
  Clock::time_point now_ = Clock::now();
};

// A connection that does not start the protocol right gets a fatal error and is closed.
TEST_F(HislipProtocolTest, BadStartsAreFatal) {
  const struct {
    const char* what;
    std::string bytes;
    std::uint8_t code;
  } cases[] = {
      {"not HiSLIP", "GET / HTTP/1.1\r\n\r\n", 1},
      {"data first", Message(kDataEnd, 0, 0xffffff00, "*IDN?"), 3},
      {"unknown session", Message(kAsyncInitialize, 0, 4242), 3},
      {"unknown sub-address", Message(kInitialize, 0, 0x01005A43, "hislip7"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int connection = server_.Connect();
    server_.Receive(connection, c.bytes, now_);
    const auto replies = Take(server_, connection);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, kFatalError);
    EXPECT_EQ(replies[0].control, c.code);
    EXPECT_FALSE(replies[0].payload.empty());  // says why
    EXPECT_TRUE(server_.Closing(connection));
    server_.Disconnect(connection);
  }
}

// Within a session, a message the server cannot take gets an error and the session goes on;
// a stream that is no longer HiSLIP ends the session, both channels.
TEST_F(HislipProtocolTest, BadMessagesInASession) {
  const struct {
    const char* what;
    bool onAsync;
    std::string bytes;
    std::uint8_t type;  // of the first reply
    std::uint8_t code;
    bool ends;
  } cases[] = {
      {"unknown type", false, Message(99, 0, 0), kError, 1, false},
      {"vendor type", true, Message(200, 0, 0, "x"), kError, 3, false},
      {"too large", false, Message(kDataEnd, 0, 0, std::string(2u << 20, 'x')), kError, 4, false},
      {"bad remote/local request", true, Message(kAsyncRemoteLocalControl, 9, 0), kError, 2, false},
      {"garbage", false, "XXXXXXXXXXXXXXXXXXXX", kFatalError, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Session s = Open();
    const int on = c.onAsync ? s.async : s.sync;
    server_.Receive(on, c.bytes, now_);
    const auto replies = Take(server_, on);
    ASSERT_GE(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, c.type);
    EXPECT_EQ(replies[0].control, c.code);
    EXPECT_EQ(server_.Closing(s.sync), c.ends);
    EXPECT_EQ(server_.Closing(s.async), c.ends);
    if (!c.ends) {
      // Still answering (the oversized message was dropped without eating what follows).
      server_.Receive(s.sync, Message(kDataEnd, 0, 0xffffff00, "*IDN?"), now_);
      const auto answer = Take(server_, s.sync);
      ASSERT_FALSE(answer.empty());
      EXPECT_EQ(answer.back().type, kDataEnd);
      EXPECT_EQ(answer.back().payload.substr(0, 8), "Zarnith,");
    }
    server_.Disconnect(s.sync);
    server_.Disconnect(s.async);
  }
}

// A lock request waits up to its timeout: failure when it runs out, success as soon as the
// holder lets go; meanwhile the other session's data waits too.
TEST_F(HislipProtocolTest, LockRequestsWaitOnTheClock) {
  const Session a = Open();
  const Session b = Open();
  server_.Receive(a.async, Message(kAsyncLock, 1, 0), now_);
  EXPECT_EQ(Take(server_, a.async).at(0).control, 1);

  server_.Receive(b.async, Message(kAsyncLock, 1, 100), now_);
  EXPECT_TRUE(Take(server_, b.async).empty());
  EXPECT_EQ(server_.NextDue(), now_ + std::chrono::milliseconds(100));
  server_.Tick(now_ + std::chrono::milliseconds(99));
  EXPECT_TRUE(Take(server_, b.async).empty());
  server_.Tick(now_ + std::chrono::milliseconds(100));
  EXPECT_EQ(Take(server_, b.async).at(0).control, 0);  // not granted in time

  server_.Receive(b.sync, Message(kDataEnd, 0, 0xffffff00, "*IDN?"), now_);
  server_.Receive(b.async, Message(kAsyncLock, 1, 0xFFFFFFFF), now_);  // waits for ever
  EXPECT_TRUE(Take(server_, b.sync).empty());
  server_.Receive(a.async, Message(kAsyncLock, 0, 0), now_);  // A lets go
  EXPECT_EQ(Take(server_, a.async).at(0).control, 1);
  EXPECT_EQ(Take(server_, b.async).at(0).control, 1);
  EXPECT_EQ(Take(server_, b.sync).back().payload.substr(0, 8), "Zarnith,");

  // A release without a lock is an error; a session's end gives its lock up.
  server_.Receive(a.async, Message(kAsyncLock, 0, 0), now_);
  EXPECT_EQ(Take(server_, a.async).at(0).control, 3);
  server_.Receive(a.async, Message(kAsyncLock, 1, 0), now_);
  EXPECT_EQ(Take(server_, a.async).at(0).control, 0);
  server_.Disconnect(b.sync);
  server_.Receive(a.async, Message(kAsyncLock, 1, 0), now_);
  EXPECT_EQ(Take(server_, a.async).at(0).control, 1);
}

}  // namespace
