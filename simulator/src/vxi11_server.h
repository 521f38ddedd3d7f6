// zc4100-sim's VXI-11 service beside the raw socket: a port mapper of its own (TCP and UDP), the
// core channel and the abort channel, each connection on a thread of its own, every link a link
// to the same counter. When a system rpcbind runs, the core channel is also registered there.
#pragma once

#include <memory>
#include <string>

#include "zc4100_sim.h"

namespace zc::sim {

class Vxi11Server {
 public:
  explicit Vxi11Server(Counter& counter);
  ~Vxi11Server();  // stops
  Vxi11Server(const Vxi11Server&) = delete;
  Vxi11Server& operator=(const Vxi11Server&) = delete;

  // Listens: the port mapper on portMapperPort (111 is its own; 0 picks a free one), the core
  // and abort channels on free ports. "" when it does, else why not.
  std::string Listen(const std::string& bind, int portMapperPort);
  int PortMapperPort() const;
  int CorePort() const;

  void Start();
  // Ends every thread: reads under way end as aborted, links and locks go.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zc::sim
