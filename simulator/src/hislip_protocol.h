// The counter's HiSLIP server without its sockets: connections are numbers, bytes go in and
// come out. Each session (a synchronous and an asynchronous connection) is its own link to the
// one counter; locks are held across sessions. zc4100-sim runs it over TCP; the fuzz target
// feeds it whatever it likes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zc4100_sim.h"

namespace zc::sim {

class HislipProtocol {
 public:
  // What the server offers: the most it takes in one message, and how many sessions at once.
  static constexpr std::uint64_t kMaxMessageSize = 1 << 20;
  static constexpr std::size_t kMaxSessions = 64;

  explicit HislipProtocol(Counter& counter) : counter_(counter) {}
  ~HislipProtocol();
  HislipProtocol(const HislipProtocol&) = delete;
  HislipProtocol& operator=(const HislipProtocol&) = delete;

  // A new connection; which channel of which session it is, its first message says.
  int Connect();
  // The connection's peer closed it or it failed: its session ends, the other channel with it.
  void Disconnect(int connection);
  // Bytes that arrived on the connection.
  void Receive(int connection, std::string_view bytes, Clock::time_point now);
  // Work that falls due with time: slow replies, lock requests that expire.
  void Tick(Clock::time_point now);
  std::optional<Clock::time_point> NextDue() const;
  // Sends every answer the counter has ready, whatever made it ready.
  void Poll();

  // Bytes owed to the connection; the caller sends what it can and Consume()s that much.
  const std::string& Output(int connection) const;
  void Consume(int connection, std::size_t count);
  // The server is done with the connection: close it once its output is sent.
  bool Closing(int connection) const;
  // Connections that exist, for the socket layer to poll.
  std::vector<int> Connections() const;

 private:
  struct Session;
  struct Connection {
    std::string in;          // received, not yet a whole message
    std::string out;         // to send
    std::uint64_t skip = 0;  // payload of a refused message still to be dropped
    Session* session = nullptr;
    bool isAsync = false;
    bool closing = false;
  };
  struct LockRequest {
    bool exclusive = false;
    std::string key;
    std::optional<Clock::time_point> deadline;  // none: wait for ever
  };
  struct Session {
    std::uint16_t id = 0;
    std::unique_ptr<Counter> link;
    int sync = -1;
    int async = -1;
    std::string message;         // the program message being received
    bool discarding = false;     // inside one too long for the input buffer
    bool clearing = false;       // between AsyncDeviceClear and DeviceClearComplete
    bool overlap = false;        // overlapped mode, as the last device clear asked
    bool requesting = false;     // RQS was on when last looked at
    bool undelivered = false;    // an answer went out and the client has not said it took it
    std::uint32_t answerId = 0;  // message id the next answer carries
    std::optional<Clock::time_point> replyDue;
    std::uint64_t clientMaxMessage = kMaxMessageSize;
    bool exclusive = false;
    bool shared = false;
    std::string sharedKey;
    std::optional<LockRequest> pendingLock;
  };

  struct Header {
    std::uint8_t type;
    std::uint8_t control;
    std::uint32_t parameter;
    std::uint64_t length;
  };

  void Process(int connection, Clock::time_point now);
  bool HandleFirst(int connection, Connection& c, const Header& h, std::string_view payload);
  void HandleSync(Session& s, const Header& h, std::string_view payload);
  void HandleAsync(Session& s, const Header& h, std::string_view payload, Clock::time_point now);
  void TakeData(Session& s, std::string_view data, bool end, std::uint32_t id);
  bool Deliver(Session& s, std::string_view message);  // false: the session ended
  void SendAnswers(Session& s);
  void CheckServiceRequest(Session& s);
  void Lock(Session& s, const Header& h, std::string_view payload, Clock::time_point now);
  bool Grantable(const Session& s, bool exclusive, const std::string& key) const;
  void Grant(Session& s, bool exclusive, const std::string& key);
  void ServePendingLocks(Clock::time_point now);
  bool Blocked(const Session& s) const;
  void Send(int connection, std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
            std::string_view payload = {});
  void Fatal(int connection, std::uint8_t code, std::string_view text);
  void EndSession(Session& s);

  Counter& counter_;
  std::map<int, Connection> connections_;
  std::map<std::uint16_t, std::unique_ptr<Session>> sessions_;
  int nextConnection_ = 1;
  std::uint16_t nextSessionId_ = 1;
};

}  // namespace zc::sim
