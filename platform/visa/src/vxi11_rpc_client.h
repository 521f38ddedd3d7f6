// One ONC RPC connection over TCP, as the VXI-11 transport uses three of them (port mapper, core
// channel, abort channel). Blocking calls bounded by a deadline and ended at once by Shutdown
// from another thread; a reply that comes after its call gave up is recognised and skipped.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "transport.h"
#include "vxi11_xdr.h"

namespace zc::visa {

class Vxi11RpcClient {
 public:
  Vxi11RpcClient() = default;
  ~Vxi11RpcClient() { Close(); }
  Vxi11RpcClient(const Vxi11RpcClient&) = delete;
  Vxi11RpcClient& operator=(const Vxi11RpcClient&) = delete;

  // VI_SUCCESS, VI_ERROR_RSRC_NFOUND (refused, unreachable), VI_ERROR_TMO, VI_ERROR_ABORT.
  ViStatus Connect(const sockaddr* address, socklen_t length, Deadline deadline);
  bool Connected() const { return fd_ >= 0 && !broken_; }

  // Sends the call and waits for its reply until the deadline. On VI_SUCCESS *results views the
  // procedure's results, valid until the next call. VI_ERROR_TMO at the deadline (the call stays
  // outstanding: see Outstanding), VI_ERROR_ABORT after Shutdown, VI_ERROR_CONN_LOST when the
  // peer closed, VI_ERROR_NSUP_OPER when the peer has no such program, version or procedure,
  // VI_ERROR_IO for a reply that makes no sense.
  ViStatus Call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                const std::function<void(vxi11::XdrWriter&)>& arguments,
                std::span<const std::uint8_t>* results, Deadline deadline);

  // A call timed out and its reply has not come yet: the peer may still be busy with it.
  bool Outstanding() const { return outstanding_; }

  // The numeric address of the peer ("" when not connected).
  std::string PeerAddress() const;
  // Our end of the connection, as the peer sees it: where it can call us back.
  bool LocalAddress(sockaddr_storage* address, socklen_t* length) const;

  // From any thread: the call under way returns VI_ERROR_ABORT; the descriptor stays until Close.
  void Shutdown();
  void Close();

 private:
  ViStatus Send(const std::vector<std::uint8_t>& bytes, Deadline deadline);
  ViStatus ReceiveRecord(Deadline deadline);
  bool SetReceiveTimeout(Deadline deadline);

  std::atomic<int> fd_{-1};
  std::atomic<bool> shut_{false};
  bool broken_ = false;
  bool outstanding_ = false;
  std::uint32_t nextXid_ = 0;
  long long receiveTimeoutMs_ = 0;
  vxi11::RecordBuilder call_;
  vxi11::RecordAssembler assembler_{kMaxRecord};
  std::vector<std::uint8_t> input_;  // received bytes not yet fed to the assembler
  std::size_t inputStart_ = 0;

 public:
  // A reply larger than this is not one we asked for.
  static constexpr std::size_t kMaxRecord = (16u << 20) + 4096;
};

}  // namespace zc::visa
