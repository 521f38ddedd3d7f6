// One TCP connection of a HiSLIP session, carrying whole messages each way.
#pragma once

#include <netdb.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "hislip_message.h"
#include "transport.h"

namespace zc::visa {

// One TCP connection carrying HiSLIP messages, blocking with the time left as the socket's
// timeout: a reply then costs one recv().
class HislipChannel {
 public:
  // Never a single message larger than this, whatever the server announces.
  static constexpr std::uint64_t kMaxMessage = 64ull << 20;

  HislipChannel() = default;
  ~HislipChannel() { Close(); }
  HislipChannel(const HislipChannel&) = delete;
  HislipChannel& operator=(const HislipChannel&) = delete;

  ViStatus Connect(const addrinfo& ai, Deadline deadline);

  // Sends one message: header and payload in one call, so in one segment when they fit.
  ViStatus Send(hislip::MessageType type, std::uint8_t control, std::uint32_t parameter,
                std::span<const std::uint8_t> payload, Deadline deadline,
                const std::atomic<bool>& aborted);

  // The next whole message, waiting up to the deadline. A stream that is not HiSLIP is
  // VI_ERROR_IO from then on.
  ViStatus Receive(hislip::Message* out, Deadline deadline, const std::atomic<bool>& aborted);

  // Wakes a call blocked on the socket from another thread; the descriptor stays open until
  // Close, so it cannot be reused under that call.
  void Shutdown();
  void Close();

  // Nothing more can go over the connection (a fatal error, a stream out of step).
  void Break() { broken_ = true; }
  bool Broken() const { return broken_; }

 private:
  // The time left as the socket's timeout, set only when it changed; false past the deadline.
  bool SetTimeout(int option, Deadline deadline);

  std::atomic<int> fd_{-1};
  bool broken_ = false;
  long long receiveTimeoutMs_ = 0;
  long long sendTimeoutMs_ = 0;
  hislip::MessageReader reader_{kMaxMessage};
  std::uint8_t chunk_[16384];
};

}  // namespace zc::visa
