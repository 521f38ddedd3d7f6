// VXI-11 devices that misbehave: whatever comes back, the library answers with a clear status in
// bounded time, and a call the device never answers is ended through the abort channel.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "visa_fixture.h"
#include "vxi11_xdr.h"

namespace zc::visa::testing {
namespace {

using namespace vxi11;
using Bytes = std::vector<std::uint8_t>;

int ListenLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0) return -1;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

Bytes Accepted(std::uint32_t xid, const std::function<void(XdrWriter&)>& results) {
  RecordBuilder b;
  XdrWriter w = b.Writer();
  WriteAcceptedReply(w, xid, kSuccess);
  results(w);
  return b.Finish();
}

// Answers create_link, device_write, device_clear and destroy_link as a device should, and each
// device_read with what `read` makes of the call (nothing at all: no answer until an abort comes
// on the abort channel, which the held read then answers with error 23).
class BadDevice {
 public:
  using ReadAnswer = std::function<Bytes(const Call&, const ReadParms&)>;
  explicit BadDevice(ReadAnswer read) : read_(std::move(read)) {
    core_ = ListenLoopback(&corePort_);
    abort_ = ListenLoopback(&abortPort_);
    threads_.emplace_back([this] { Serve(core_, false); });
    threads_.emplace_back([this] { Serve(abort_, true); });
  }
  ~BadDevice() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    ::close(core_);
    ::close(abort_);
  }
  int corePort() const { return corePort_; }
  int aborts() const { return aborts_; }

 private:
  void Serve(int listenFd, bool abortChannel) {
    int fd = -1;
    RecordAssembler assembler(1 << 20);
    std::optional<std::uint32_t> heldRead;
    while (!stop_) {
      pollfd p{fd >= 0 ? fd : listenFd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) {
        if (heldRead && aborts_ > 0) {
          Send(fd, Accepted(*heldRead, [](XdrWriter& w) { Encode(w, ReadResp{kAbort, 0, {}}); }));
          heldRead.reset();
        }
        continue;
      }
      if (fd < 0) {
        fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      std::uint8_t buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(fd);
        fd = -1;
        continue;
      }
      std::span<const std::uint8_t> data(buf, static_cast<std::size_t>(n));
      while (!data.empty()) {
        data = data.subspan(assembler.Feed(data));
        if (!assembler.Ready()) continue;
        std::optional<Call> call = DecodeCall(assembler.Record());
        if (call) Answer(fd, *call, abortChannel, &heldRead);
        assembler.Next();
      }
    }
    if (fd >= 0) ::close(fd);
  }

  void Answer(int fd, const Call& call, bool abortChannel, std::optional<std::uint32_t>* heldRead) {
    XdrReader r(call.arguments);
    if (abortChannel) {
      ++aborts_;
      return Send(fd, Accepted(call.xid, [](XdrWriter& w) { w.I32(kNoError); }));
    }
    switch (call.procedure) {
      case kCreateLink:
        return Send(
            fd, Accepted(call.xid, [&](XdrWriter& w) {
              Encode(w, CreateLinkResp{kNoError, 1, static_cast<std::uint32_t>(abortPort_), 4096});
            }));
      case kDeviceWrite: {
        WriteParms p;
        Decode(r, &p, 1 << 20);
        const auto size = static_cast<std::uint32_t>(p.data.size());
        return Send(fd, Accepted(call.xid, [&](XdrWriter& w) {
                      Encode(w, WriteResp{kNoError, size});
                    }));
      }
      case kDeviceRead: {
        ReadParms p;
        Decode(r, &p);
        Bytes answer = read_(call, p);
        if (answer.empty()) {
          *heldRead = call.xid;
          return;
        }
        return Send(fd, answer);
      }
      default:  // device_clear, destroy_link
        return Send(fd, Accepted(call.xid, [](XdrWriter& w) { w.I32(kNoError); }));
    }
  }

  static void Send(int fd, const Bytes& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  ReadAnswer read_;
  int core_ = -1, abort_ = -1;
  int corePort_ = 0, abortPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> aborts_{0};
  std::vector<std::thread> threads_;
};

class Vxi11BadDeviceTest : public VisaConfigTest {
 protected:
  // A session to the device through its core port, as the configuration file can give it.
  ViSession OpenOn(const BadDevice& device, ViUInt32 timeoutMs) {
    Configure("[TCPIP0::127.0.0.1::inst0::INSTR]\ncore_port = " +
              std::to_string(device.corePort()) + "\n");
    return Open(OpenRm(), "TCPIP0::127.0.0.1::INSTR", timeoutMs);
  }
};

TEST_F(Vxi11BadDeviceTest, BadRepliesGiveAClearStatus) {
  const struct {
    const char* what;
    std::function<Bytes(const Call&, const ReadParms&)> answer;
    ViStatus status;
  } cases[] = {
      {"a record that is no RPC reply",
       [](const Call&, const ReadParms&) {
         RecordBuilder b;
         b.Writer().String("hello, world");
         return b.Finish();
       },
       VI_ERROR_IO},
      {"a fragment far larger than any reply",
       [](const Call&, const ReadParms&) { return Bytes{0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}; },
       VI_ERROR_IO},
      {"results cut short",
       [](const Call& c, const ReadParms&) {
         return Accepted(c.xid, [](XdrWriter& w) { w.I32(kNoError); });
       },
       VI_ERROR_IO},
      {"more data than asked for",
       [](const Call& c, const ReadParms& p) {
         const Bytes data(p.requestSize + 1, 'x');
         return Accepted(c.xid, [&](XdrWriter& w) {
           Encode(w, ReadResp{kNoError, kReasonEnd, data});
         });
       },
       VI_ERROR_IO},
      {"an answer to another call only",
       [](const Call& c, const ReadParms&) {
         return Accepted(c.xid + 1000, [](XdrWriter& w) { Encode(w, ReadResp{}); });
       },
       VI_ERROR_TMO},
      {"an RPC error",
       [](const Call& c, const ReadParms&) {
         RecordBuilder b;
         XdrWriter w = b.Writer();
         WriteAcceptedReply(w, c.xid, kSystemError);
         return b.Finish();
       },
       VI_ERROR_IO},
      {"a device error",
       [](const Call& c, const ReadParms&) {
         return Accepted(c.xid, [](XdrWriter& w) { Encode(w, ReadResp{kIoError, 0, {}}); });
       },
       VI_ERROR_IO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BadDevice device(c.answer);
    ViSession vi = OpenOn(device, 200);
    EXPECT_EQ(Read(vi, 256).status, c.status);
    viClose(vi);
  }
}

// A read the device never answers times out on our side; the device clear that follows ends it
// on the device's side through the abort channel, and the session goes on.
TEST_F(Vxi11BadDeviceTest, UnansweredCallIsAbortedByTheClear) {
  BadDevice device([](const Call&, const ReadParms&) { return Bytes{}; });
  ViSession vi = OpenOn(device, 200);
  EXPECT_EQ(Read(vi, 256).status, VI_ERROR_TMO);
  EXPECT_EQ(device.aborts(), 0);
  EXPECT_EQ(viClear(vi), VI_SUCCESS);
  EXPECT_EQ(device.aborts(), 1);
  EXPECT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
}

}  // namespace
}  // namespace zc::visa::testing
