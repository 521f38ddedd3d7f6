// The simulated ZC4100 counter: an SCPI model of the instrument. Used in-process by the VISA
// library's simulated backend and served on TCP by zc4100-sim.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zc::sim {

using Clock = std::chrono::steady_clock;

// Faults a test can ask for.
struct Faults {
  bool silent = false;        // never answers: every read times out
  int disconnectAfter = 0;    // > 0: the link drops after this many messages
  bool nonNumeric = false;    // reading queries answer with text that is not a number
  bool longReplies = false;   // reading queries answer with more than 64 bytes
  int replyDelayMs = 0;       // every reply becomes readable this long after its query
  bool decimalComma = false;  // readings written with a decimal comma
  int maxWaitMs = 0;          // > 0: a wait for a reply that is not coming ends after this long
                              // (still a timeout for the caller), so tests need not wait 15 s
};

struct Options {
  std::string serial = "AB12345678";
  std::optional<std::uint64_t> seed;  // set: readings repeat run after run
  int triggerDelayMs = -1;            // external arming: trigger this long after arming; -1 never
  Faults faults;
  std::string logFile;  // "" none; otherwise every received message is appended there as a line

  // Options from configuration key/value pairs (keys case-insensitive):
  //   serial, seed, trigger_delay_ms, fault (comma-separated: silent, disconnect, non_numeric,
  //   long_reply, slow, decimal_comma), disconnect_after, reply_delay_ms, max_wait_ms, log.
  // Keys may be spelled with '-' for '_'. A fault named without its number takes a default:
  // disconnect after 1 message, slow replies 1000 ms late. The log file is only named here; the
  // counter opens it.
  // Unknown keys or bad values: returns nullopt and explains in *error (which may be null).
  static std::optional<Options> FromKeyValues(
      const std::vector<std::pair<std::string, std::string>>& entries, std::string* error);
};

// Interrupted: the caller's stop flag was set (see Counter::Interrupt).
enum class ReadStatus { Ok, Timeout, Disconnected, Interrupted };

// The received-message log: one line per message, the backslash and every byte outside printable
// ASCII written as an escape, so a line holds exactly one message and reads back byte for byte:
//   backslash \\, line feed \n, carriage return \r, tab \t, NUL \0, any other byte below 0x20,
//   0x7F and every byte from 0x80 as \xHH (two lower-case hex digits).
std::string EscapeLogLine(std::string_view message);
// The message a log line (without its line feed) stands for; nullopt when the line is not one
// EscapeLogLine writes (an unknown or cut-off escape, a raw control or non-ASCII byte).
// Hex digits may be of either case.
std::optional<std::string> UnescapeLogLine(std::string_view line);
// Opens the file for appending, creating it if need be, and closes it again: "" when that works,
// otherwise a sentence saying why not ("cannot open log file 'PATH': reason").
std::string CheckLogFile(const std::string& path);

// One link to an instrument: the host's side of the bus. Thread-safe: a server thread may
// trigger while another waits for a reply.
//
// The instrument behind it (settings, readings, the error queue, the status registers, external
// arming, the log) is shared by every link NewClient makes from it. Each link has its own reply
// queue, its own "query interrupted/unterminated" bookkeeping, its own count for the disconnect
// fault and its own record of received messages: a reply goes to the link whose query made it.
class Counter {
 public:
  explicit Counter(Options options);
  ~Counter();
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  // A further link to the same instrument, as a second connection to it is. It may outlive this
  // one.
  std::unique_ptr<Counter> NewClient();

  // One message from the host: one or more commands separated by ';', optional trailing line
  // feed or NUL. Queries queue their answers as one reply message ending in a line feed.
  // Returns false when the link is down (disconnect fault).
  bool Receive(std::string_view message);

  // A program message too long for the input buffer came and was thrown away whole: none of it
  // runs, and -223 "Too much data" is queued. Like Receive it interrupts an unread answer.
  // Returns false when the link is down.
  bool RefuseTooLong();

  // Waits until the next reply message is readable or the deadline passes. This is a read on
  // the bus: timing out with nothing asked queues -420 "Query UNTERMINATED".
  // With a stop flag, the wait ends with Interrupted once the flag is set and Interrupt() is
  // called (a set flag is also seen on entry), without touching the reply queue.
  ReadStatus Reply(std::string* message, Clock::time_point deadline,
                   const std::atomic<bool>* stop = nullptr);

  // Wakes every Reply waiting on this link so it looks at its stop flag again.
  void Interrupt();

  // Takes the next reply if it is readable now, without waiting. Unlike Reply this is not a
  // read on the bus (a server peeking after each message raises no "Query UNTERMINATED").
  // *nextDue, when given, gets the time a reply not yet readable is due without any further
  // call (a slow reply, a scheduled arming edge), or nullopt.
  bool TryReply(std::string* message, std::optional<Clock::time_point>* nextDue = nullptr);

  // The status byte as a serial poll reads it, leaving the reply queue alone: the bits *STB?
  // reports (0x04 error queue not empty, 0x20 event summary), 0x10 MAV when a reply is readable
  // on this link, and 0x40 when a bit *SRE enables is set. partlyRead: the host holds the rest
  // of a reply it has only read in part, which still counts as a message waiting.
  std::uint8_t StatusByte(bool partlyRead = false);

  void DeviceClear();  // discards this link's pending input and output, as a bus device clear
  void GoToLocal();    // back to front-panel control
  void Trigger();      // an external arming edge arrives now (also a bus trigger)
  void Reconnect();    // the link is up again: a new connection, counted afresh for the faults

  bool Remote() const;
  bool Disconnected() const;  // this link's disconnect fault has dropped it

  // "" when the options name no log file or it is open; otherwise why it could not be opened
  // (as CheckLogFile says). A counter without its log still works, unlogged.
  std::string LogError() const;

  // Every message this link received, byte for byte and in order (trailing NULs included).
  std::vector<std::string> Received() const;
  void ClearReceived();

 private:
  struct State;
  explicit Counter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zc::sim
