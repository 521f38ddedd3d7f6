#include "hislip_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace zc::visa::hislip {
namespace {

void PutBig(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    at[i] = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
}

std::uint64_t GetBig(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<std::uint8_t, kHeaderSize> out{};
  out[0] = 'H';
  out[1] = 'S';
  out[2] = header.type;
  out[3] = header.controlCode;
  PutBig(out.data() + 4, header.parameter, 4);
  PutBig(out.data() + 8, header.payloadLength, 8);
  return out;
}

void AppendMessage(std::vector<std::uint8_t>* out, MessageType type, std::uint8_t controlCode,
                   std::uint32_t parameter, std::span<const std::uint8_t> payload) {
  const auto header =
      EncodeHeader({static_cast<std::uint8_t>(type), controlCode, parameter, payload.size()});
  out->insert(out->end(), header.begin(), header.end());
  out->insert(out->end(), payload.begin(), payload.end());
}

void AppendMessage(std::vector<std::uint8_t>* out, MessageType type, std::uint8_t controlCode,
                   std::uint32_t parameter, std::string_view payload) {
  AppendMessage(out, type, controlCode, parameter,
                {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
}

std::optional<Header> DecodeHeader(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() < kHeaderSize) {
    if (error) *error = "a message header is cut short";
    return std::nullopt;
  }
  if (bytes[0] != 'H' || bytes[1] != 'S') {
    if (error) *error = "a message does not start with \"HS\"";
    return std::nullopt;
  }
  Header h;
  h.type = bytes[2];
  h.controlCode = bytes[3];
  h.parameter = static_cast<std::uint32_t>(GetBig(bytes.data() + 4, 4));
  h.payloadLength = GetBig(bytes.data() + 8, 8);
  return h;
}

std::optional<std::uint64_t> DecodeSize(std::span<const std::uint8_t> payload) {
  if (payload.size() != 8) return std::nullopt;
  return GetBig(payload.data(), 8);
}

std::vector<std::uint8_t> EncodeSize(std::uint64_t size) {
  std::vector<std::uint8_t> out(8);
  PutBig(out.data(), size, 8);
  return out;
}

void MessageReader::Feed(std::span<const std::uint8_t> bytes) {
  if (!badReason_.empty()) return;
  // Consumed bytes go once they are the larger part, so a long stream does not grow the buffer.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

MessageReader::Result MessageReader::Next(Message* out, std::string* error) {
  if (!badReason_.empty()) {
    if (error) *error = badReason_;
    return Result::Bad;
  }
  const std::span<const std::uint8_t> held(buffer_.data() + start_, buffer_.size() - start_);
  if (held.size() < kHeaderSize) {
    // A stream that cannot start with "HS" is wrong already; no need to wait for 16 bytes.
    if ((!held.empty() && held[0] != 'H') || (held.size() > 1 && held[1] != 'S')) {
      badReason_ = "a message does not start with \"HS\"";
      if (error) *error = badReason_;
      return Result::Bad;
    }
    return Result::NeedMore;
  }
  std::string why;
  std::optional<Header> h = DecodeHeader(held, &why);
  if (!h) {
    badReason_ = why;
    if (error) *error = badReason_;
    return Result::Bad;
  }
  if (h->payloadLength > maxPayload_) {
    badReason_ = "a message announces " + std::to_string(h->payloadLength) +
                 " bytes of payload, more than the " + std::to_string(maxPayload_) + " allowed";
    if (error) *error = badReason_;
    return Result::Bad;
  }
  if (held.size() - kHeaderSize < h->payloadLength) return Result::NeedMore;
  const std::size_t length = static_cast<std::size_t>(h->payloadLength);
  out->header = *h;
  out->payload.assign(held.begin() + kHeaderSize, held.begin() + kHeaderSize + length);
  start_ += kHeaderSize + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Result::Message;
}

bool IsHislipDevice(std::string_view lanDevice) {
  constexpr std::string_view kWord = "hislip";
  if (lanDevice.size() < kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    if (Lower(lanDevice[i]) != kWord[i]) return false;
  }
  return true;
}

bool ParseHislipDevice(std::string_view lanDevice, std::string* subAddress, std::uint16_t* port) {
  if (!IsHislipDevice(lanDevice)) return false;
  std::string_view rest = lanDevice.substr(6);
  const std::size_t comma = rest.find(',');
  const std::string_view number = rest.substr(0, comma);
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  std::uint16_t p = kDefaultPort;
  if (comma != std::string_view::npos) {
    const std::string_view text = rest.substr(comma + 1);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value == 0 ||
        value > 65535) {
      return false;
    }
    p = static_cast<std::uint16_t>(value);
  }
  if (subAddress) {
    subAddress->assign("hislip");
    subAddress->append(number);
  }
  if (port) *port = p;
  return true;
}

std::string FatalErrorText(std::uint8_t code) {
  switch (static_cast<FatalCode>(code)) {
    case FatalCode::Unidentified:
      return "unidentified error";
    case FatalCode::BadHeader:
      return "poorly formed message header";
    case FatalCode::ChannelsNotEstablished:
      return "connection used without both channels established";
    case FatalCode::InvalidInitialization:
      return "invalid initialization sequence";
    case FatalCode::TooManyClients:
      return "server refused the connection: too many clients";
  }
  return code >= 128 ? "device-defined fatal error " + std::to_string(code)
                     : "fatal error " + std::to_string(code);
}

std::string ErrorText(std::uint8_t code) {
  switch (static_cast<ErrorCode>(code)) {
    case ErrorCode::Unidentified:
      return "unidentified error";
    case ErrorCode::UnrecognizedType:
      return "unrecognized message type";
    case ErrorCode::UnrecognizedControlCode:
      return "unrecognized control code";
    case ErrorCode::UnrecognizedVendorMessage:
      return "unrecognized vendor-defined message";
    case ErrorCode::TooLarge:
      return "message too large";
  }
  return code >= 128 ? "device-defined error " + std::to_string(code)
                     : "error " + std::to_string(code);
}

}  // namespace zc::visa::hislip
