// HiSLIP messages as they travel on both channels: a 16-byte header ("HS", message type, control
// code, 32-bit message parameter, 64-bit payload length, big-endian) and its payload. Pure
// functions over bytes, kept apart from the sockets so they can be fuzzed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zc::visa::hislip {

constexpr std::uint16_t kDefaultPort = 4880;
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint16_t kProtocolVersion = 0x0100;  // 1.0: major in the high byte
constexpr std::uint32_t kFirstMessageId = 0xffffff00;
constexpr std::uint16_t kVendorId = ('Z' << 8) | 'C';

enum class MessageType : std::uint8_t {
  Initialize = 0,
  InitializeResponse = 1,
  FatalError = 2,
  Error = 3,
  AsyncLock = 4,
  AsyncLockResponse = 5,
  Data = 6,
  DataEnd = 7,
  DeviceClearComplete = 8,
  DeviceClearAcknowledge = 9,
  AsyncRemoteLocalControl = 10,
  AsyncRemoteLocalResponse = 11,
  Trigger = 12,
  Interrupted = 13,
  AsyncInterrupted = 14,
  AsyncMaximumMessageSize = 15,
  AsyncMaximumMessageSizeResponse = 16,
  AsyncInitialize = 17,
  AsyncInitializeResponse = 18,
  AsyncDeviceClear = 19,
  AsyncServiceRequest = 20,
  AsyncStatusQuery = 21,
  AsyncStatusResponse = 22,
  AsyncDeviceClearAcknowledge = 23,
  AsyncLockInfo = 24,
  AsyncLockInfoResponse = 25,
};
// The highest type of HiSLIP 1.0; 128 and up are vendor-specific.
constexpr std::uint8_t kLastKnownType = 25;

// Control codes with a meaning of their own.
constexpr std::uint8_t kRmtDelivered = 0x01;  // Data, DataEnd, Trigger, AsyncStatusQuery
constexpr std::uint8_t kOverlapMode = 0x01;   // InitializeResponse and the clear's features
constexpr std::uint8_t kLockRelease = 0;      // AsyncLock
constexpr std::uint8_t kLockRequest = 1;
constexpr std::uint8_t kLockFailure = 0;  // AsyncLockResponse
constexpr std::uint8_t kLockSuccess = 1;
constexpr std::uint8_t kLockSuccessShared = 2;  // a release that gave up a shared lock
constexpr std::uint8_t kLockError = 3;

// FatalError and Error codes.
enum class FatalCode : std::uint8_t {
  Unidentified = 0,
  BadHeader = 1,
  ChannelsNotEstablished = 2,
  InvalidInitialization = 3,
  TooManyClients = 4,
};
enum class ErrorCode : std::uint8_t {
  Unidentified = 0,
  UnrecognizedType = 1,
  UnrecognizedControlCode = 2,
  UnrecognizedVendorMessage = 3,
  TooLarge = 4,
};

struct Header {
  std::uint8_t type = 0;  // a MessageType, or any byte a peer sent
  std::uint8_t controlCode = 0;
  std::uint32_t parameter = 0;
  std::uint64_t payloadLength = 0;
};

struct Message {
  Header header;
  std::vector<std::uint8_t> payload;

  MessageType Type() const { return static_cast<MessageType>(header.type); }
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
  }
};

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const Header& header);

// Appends one whole message to out.
void AppendMessage(std::vector<std::uint8_t>* out, MessageType type, std::uint8_t controlCode,
                   std::uint32_t parameter, std::span<const std::uint8_t> payload = {});
void AppendMessage(std::vector<std::uint8_t>* out, MessageType type, std::uint8_t controlCode,
                   std::uint32_t parameter, std::string_view payload);

// The header at the start of bytes (at least kHeaderSize of them); nullopt with *error saying
// why when they do not start with "HS".
std::optional<Header> DecodeHeader(std::span<const std::uint8_t> bytes, std::string* error);

// A 64-bit big-endian number, as AsyncMaximumMessageSize and its response carry; nullopt for a
// payload of another length.
std::optional<std::uint64_t> DecodeSize(std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> EncodeSize(std::uint64_t size);

// Cuts a byte stream into messages. Feed it what a channel delivers; Next hands out each
// complete message. A header that is not HiSLIP, or a payload longer than maxPayload, is an
// error that stays (the stream can no longer be trusted).
class MessageReader {
 public:
  explicit MessageReader(std::uint64_t maxPayload) : maxPayload_(maxPayload) {}

  enum class Result { Message, NeedMore, Bad };

  void Feed(std::span<const std::uint8_t> bytes);
  Result Next(Message* out, std::string* error);
  // Bytes held that do not yet make a whole message.
  std::size_t Pending() const { return buffer_.size() - start_; }
  void SetMaxPayload(std::uint64_t maxPayload) { maxPayload_ = maxPayload; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::uint64_t maxPayload_;
  std::string badReason_;  // set once the stream went wrong
};

// A LAN device name that names a HiSLIP server: "hislip" and a number, optionally ",port".
bool IsHislipDevice(std::string_view lanDevice);
// Splits "hislip0,4881" into its sub-address ("hislip0", lower case) and port (4880 when
// omitted); false when the name is not of that form or the port is not 1 to 65535.
bool ParseHislipDevice(std::string_view lanDevice, std::string* subAddress, std::uint16_t* port);

// Text for a FatalError or Error code, for messages to the user.
std::string FatalErrorText(std::uint8_t code);
std::string ErrorText(std::uint8_t code);

}  // namespace zc::visa::hislip
