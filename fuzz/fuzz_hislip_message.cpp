// Arbitrary bytes into both ends of HiSLIP: the client's message reader (what a server sends
// the library) and the counter's server (what a client sends zc4100-sim). Neither may crash or
// hang, and everything the server answers must itself be well-formed HiSLIP.
//
// Input: first byte = options (bit 0: open a valid session first, so the bytes reach the data
// path; bit 1: also a second session, so locks meet). Then records of [length byte][channel
// byte][bytes], each delivered to one connection.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hislip_message.h"
#include "hislip_protocol.h"
#include "zc4100_sim.h"

namespace {

namespace hs = zc::visa::hislip;

std::string Message(hs::MessageType type, std::uint8_t control, std::uint32_t parameter,
                    std::string_view payload = {}) {
  std::vector<std::uint8_t> out;
  hs::AppendMessage(&out, type, control, parameter, payload);
  return std::string(out.begin(), out.end());
}

// Everything the server sent must cut cleanly into messages.
void CheckOutput(zc::sim::HislipProtocol& server, int connection) {
  const std::string& out = server.Output(connection);
  hs::MessageReader reader(zc::sim::HislipProtocol::kMaxMessageSize + 64);
  reader.Feed({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
  hs::Message m;
  for (;;) {
    auto r = reader.Next(&m, nullptr);
    if (r == hs::MessageReader::Result::Bad) __builtin_trap();
    if (r == hs::MessageReader::Result::NeedMore) break;
  }
  if (reader.Pending() != 0) __builtin_trap();  // never half a message
  server.Consume(connection, out.size());
}

void FuzzClientReader(std::span<const std::uint8_t> data) {
  // Fed in uneven pieces, as a socket delivers them.
  hs::MessageReader reader(1 << 16);
  hs::Message m;
  std::size_t at = 0;
  std::size_t step = 1;
  while (at < data.size()) {
    const std::size_t n = std::min(step, data.size() - at);
    reader.Feed(data.subspan(at, n));
    at += n;
    step = step * 3 % 17 + 1;
    std::string error;
    for (;;) {
      auto r = reader.Next(&m, &error);
      if (r != hs::MessageReader::Result::Message) break;
      (void)hs::DecodeSize(m.payload);
      (void)hs::FatalErrorText(m.header.controlCode);
      (void)hs::ErrorText(m.header.controlCode);
    }
  }
  std::string sub;
  std::uint16_t port = 0;
  (void)hs::ParseHislipDevice(std::string_view(reinterpret_cast<const char*>(data.data()),
                                               std::min<std::size_t>(data.size(), 24)),
                              &sub, &port);
}

void FuzzServer(const std::uint8_t* data, std::size_t size) {
  zc::sim::Options options;
  options.seed = 1;
  zc::sim::Counter counter(options);
  zc::sim::HislipProtocol server(counter);
  auto now = zc::sim::Clock::now();
  std::vector<int> connections;
  const std::uint8_t flags = data[0];
  const int sessions = (flags & 1) ? ((flags & 2) ? 2 : 1) : 0;
  for (int s = 0; s < sessions; ++s) {
    const int sync = server.Connect();
    server.Receive(
        sync, Message(hs::MessageType::Initialize, 0, 0x01000000 | hs::kVendorId, "hislip0"), now);
    const std::string& out = server.Output(sync);
    const std::uint16_t id =
        out.size() >= 8 ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(out[6]) << 8) |
                                                     static_cast<std::uint8_t>(out[7]))
                        : 0;
    const int async = server.Connect();
    server.Receive(async, Message(hs::MessageType::AsyncInitialize, 0, id), now);
    connections.push_back(sync);
    connections.push_back(async);
  }
  connections.push_back(server.Connect());  // one that starts from nothing
  std::size_t at = 1;
  while (at + 2 <= size) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 2);
    const int connection = connections[data[at + 1] % connections.size()];
    server.Receive(connection,
                   std::string_view(reinterpret_cast<const char*>(data + at + 2), length), now);
    at += 2 + length;
    now += std::chrono::milliseconds(data[at - 1 - length]);
    server.Tick(now);
    for (int c : server.Connections()) CheckOutput(server, c);
  }
  for (int c : connections) server.Disconnect(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzClientReader({data + 1, size - 1});
  FuzzServer(data, size);
  return 0;
}
