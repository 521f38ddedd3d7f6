// An instrument on a loopback socket whose answers a test chooses: for counters of other makers
// and for replies the simulated counter never gives. Each line received is answered from the
// table (keys compared without letter case); lines not in the table get no answer, so a read
// times out as with a silent instrument.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zc::logserver::testing {

class ScriptedInstrument {
 public:
  explicit ScriptedInstrument(std::map<std::string, std::string> answers)
      : answers_(Lowered(std::move(answers))) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedInstrument() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  std::string Resource() const {
    return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
  }

  // Every line received so far, without its line feed.
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  static std::map<std::string, std::string> Lowered(std::map<std::string, std::string> in) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : in) out[Lower(k)] = v;
    return out;
  }
  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  }

  void Serve() {
    std::vector<int> clients;
    std::map<int, std::string> pending;
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (int c : clients) fds.push_back({c, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) clients.push_back(::accept(listen_, nullptr, nullptr));
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const int fd = fds[i].fd;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(fd);
          clients.erase(std::find(clients.begin(), clients.end(), fd));
          continue;
        }
        std::string& in = pending[fd];
        in.append(buf, static_cast<std::size_t>(n));
        for (std::size_t lf; (lf = in.find('\n')) != std::string::npos; in.erase(0, lf + 1)) {
          const std::string line = in.substr(0, lf);
          {
            std::lock_guard lock(mutex_);
            received_.push_back(line);
          }
          auto it = answers_.find(Lower(line));
          if (it != answers_.end()) {
            ssize_t ignored = ::write(fd, it->second.data(), it->second.size());
            (void)ignored;
          }
        }
      }
    }
    for (int c : clients) ::close(c);
  }

  std::map<std::string, std::string> answers_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

}  // namespace zc::logserver::testing
