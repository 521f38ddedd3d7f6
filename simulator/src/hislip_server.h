// zc4100-sim's HiSLIP service: a thread of its own serving HiSLIP sessions on TCP beside the raw
// socket, each session a link to the same counter.
#pragma once

#include <memory>
#include <string>

#include "zc4100_sim.h"

namespace zc::sim {

class HislipServer {
 public:
  explicit HislipServer(Counter& counter);
  ~HislipServer();  // stops
  HislipServer(const HislipServer&) = delete;
  HislipServer& operator=(const HislipServer&) = delete;

  // Listens on the address and port (0: a free one): "" when it does, else why not.
  std::string Listen(const std::string& bind, int port);
  int Port() const;

  void Start();
  // Ends the thread; what clients had already sent reaches the counter first.
  void Stop();
  // Makes the thread look for answers again: something outside it (an arming edge) may have
  // completed one. Callable from any thread.
  void Wake();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zc::sim
