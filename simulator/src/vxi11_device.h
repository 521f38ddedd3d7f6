// The counter as a VXI-11 device: links made by create_link, each a link to the one counter,
// the device lock, and the core and abort channels' procedures. The server hands it decoded
// calls and sends back what it writes; it knows nothing of sockets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "vxi11_xdr.h"
#include "zc4100_sim.h"

namespace zc::sim {

class Vxi11Device {
 public:
  Vxi11Device(Counter& counter, std::uint16_t abortPort)
      : counter_(counter), abortPort_(abortPort) {}
  ~Vxi11Device() { Shutdown(); }
  Vxi11Device(const Vxi11Device&) = delete;
  Vxi11Device& operator=(const Vxi11Device&) = delete;

  // One core-channel call of the connection `connection`; the results (after an accepted reply
  // header, or the error reply) go to w.
  void HandleCore(int connection, const vxi11::Call& call, vxi11::XdrWriter& w);
  // One abort-channel call.
  void HandleAbort(const vxi11::Call& call, vxi11::XdrWriter& w);
  // The connection is gone: its links go too, and the lock one of them held.
  void DropConnection(int connection);
  // Wakes every read and lock wait, for good: the server is stopping.
  void Shutdown();

  void set_abort_port(std::uint16_t port) { abortPort_ = port; }

  // What the device announces as its receive buffer (maxRecvSize).
  static constexpr std::uint32_t kMaxRecvSize = 4096;
  // The largest write accepted in one call, whatever was announced; the largest read answered.
  static constexpr std::size_t kMaxData = 1u << 20;
  static constexpr long kMaxLinksPerConnection = 64;

 private:
  struct Link {
    std::int32_t lid = 0;
    int connection = 0;
    std::unique_ptr<Counter> counter;
    std::string input;  // the start of a message whose line feed or END has not come
    bool discarding = false;
    std::string current;  // a reply being read in pieces, from currentPos on
    std::size_t currentPos = 0;
    std::atomic<bool> abort{false};
    // Service requests: enabled by device_enable_srq, sent on the connection's interrupt channel.
    std::atomic<bool> srqEnabled{false};
    std::string srqHandle;         // under srqMutex_
    bool srqWasRequested = false;  // the watcher's own
  };
  // Where a connection's client takes device_intr_srq calls.
  struct InterruptChannel {
    std::uint32_t address = 0;  // IPv4, host byte order
    std::uint16_t port = 0;
    int fd = -1;  // connected on the first service request
  };

  std::shared_ptr<Link> Find(int connection, std::int32_t lid);
  // VXI-11's lock rule for every operation: free, ours, or wait for it when flags ask to.
  std::int32_t Access(std::int32_t lid, std::int32_t flags, std::uint32_t lockTimeout);
  bool AcquireLock(std::int32_t lid, bool wait, std::uint32_t timeoutMs);

  std::int32_t CreateLink(int connection, const vxi11::CreateLinkParms& p,
                          vxi11::CreateLinkResp* resp);
  std::int32_t Write(Link& link, const vxi11::WriteParms& p, std::uint32_t* size);
  std::int32_t Read(Link& link, const vxi11::ReadParms& p, std::string* data, std::int32_t* reason);
  void Deliver(Link& link, std::string_view message);
  std::int32_t CreateInterruptChannel(int connection, const vxi11::RemoteFunc& f);
  std::int32_t DestroyInterruptChannel(int connection);
  // The watcher: a service request goes out when a link's status byte starts asking for one.
  void WatchServiceRequests();
  void SendServiceRequest(int connection, const std::string& handle);

  Counter& counter_;
  std::uint16_t abortPort_;
  std::mutex mutex_;  // links_, nextLid_, lockHolder_, stopping_
  std::condition_variable lockFreed_;
  std::map<std::int32_t, std::shared_ptr<Link>> links_;
  std::int32_t nextLid_ = 1;
  std::int32_t lockHolder_ = 0;  // 0: nobody holds the device lock
  bool stopping_ = false;
  std::atomic<bool> stopFlag_{false};
  std::mutex srqMutex_;  // interrupts_, each link's srqHandle, watcher_
  std::map<int, InterruptChannel> interrupts_;
  std::thread watcher_;
  std::uint32_t nextSrqXid_ = 1;
};

}  // namespace zc::sim
