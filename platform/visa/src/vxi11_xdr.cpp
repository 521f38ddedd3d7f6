#include "vxi11_xdr.h"

#include <algorithm>
#include <cstring>

namespace zc::vxi11 {
namespace {

constexpr std::uint32_t kCallMessage = 0;
constexpr std::uint32_t kReplyMessage = 1;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kMessageAccepted = 0;
constexpr std::uint32_t kMessageDenied = 1;
constexpr std::uint32_t kRpcMismatch = 0;
constexpr std::uint32_t kAuthNone = 0;
// Credentials and verifiers hold at most this many bytes.
constexpr std::size_t kMaxAuthBody = 400;
constexpr std::uint32_t kLastFragment = 0x80000000u;

bool SetWhy(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return false;
}

bool SkipAuth(XdrReader& r) {
  std::uint32_t flavor = 0;
  std::span<const std::uint8_t> body;
  return r.U32(&flavor) && r.Opaque(&body, kMaxAuthBody);
}

void WriteNullAuth(XdrWriter& w) {
  w.U32(kAuthNone);
  w.U32(0);
}

}  // namespace

void XdrWriter::U32(std::uint32_t v) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out_->insert(out_->end(), bytes, bytes + 4);
}

void XdrWriter::Opaque(std::span<const std::uint8_t> data) {
  U32(static_cast<std::uint32_t>(data.size()));
  out_->insert(out_->end(), data.begin(), data.end());
  out_->insert(out_->end(), (4 - data.size() % 4) % 4, 0);
}

void XdrWriter::String(std::string_view text) {
  Opaque({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool XdrReader::U32(std::uint32_t* v) {
  if (!ok_ || Left() < 4) return Fail();
  const std::uint8_t* p = data_.data() + pos_;
  *v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
       std::uint32_t{p[3]};
  pos_ += 4;
  return true;
}

bool XdrReader::I32(std::int32_t* v) {
  std::uint32_t u = 0;
  if (!U32(&u)) return false;
  *v = static_cast<std::int32_t>(u);
  return true;
}

bool XdrReader::Bool(bool* v) {
  std::uint32_t u = 0;
  if (!U32(&u)) return false;
  if (u > 1) return Fail();
  *v = u == 1;
  return true;
}

bool XdrReader::Opaque(std::span<const std::uint8_t>* view, std::size_t maxLength) {
  std::uint32_t length = 0;
  if (!U32(&length)) return false;
  const std::size_t padded = (std::size_t{length} + 3) & ~std::size_t{3};
  if (length > maxLength || padded > Left()) return Fail();
  *view = data_.subspan(pos_, length);
  pos_ += padded;
  return true;
}

bool XdrReader::String(std::string* text, std::size_t maxLength) {
  std::span<const std::uint8_t> view;
  if (!Opaque(&view, maxLength)) return false;
  text->assign(view.begin(), view.end());
  return true;
}

const std::vector<std::uint8_t>& RecordBuilder::Finish() {
  const std::uint32_t mark = kLastFragment | static_cast<std::uint32_t>(bytes_.size() - 4);
  bytes_[0] = static_cast<std::uint8_t>(mark >> 24);
  bytes_[1] = static_cast<std::uint8_t>(mark >> 16);
  bytes_[2] = static_cast<std::uint8_t>(mark >> 8);
  bytes_[3] = static_cast<std::uint8_t>(mark);
  return bytes_;
}

std::size_t RecordAssembler::Feed(std::span<const std::uint8_t> data) {
  std::size_t used = 0;
  while (used < data.size() && !ready_ && !failed_) {
    if (!inFragment_) {
      const std::size_t take = std::min(4 - markHave_, data.size() - used);
      std::memcpy(mark_ + markHave_, data.data() + used, take);
      markHave_ += take;
      used += take;
      if (markHave_ < 4) break;
      const std::uint32_t mark = (std::uint32_t{mark_[0]} << 24) | (std::uint32_t{mark_[1]} << 16) |
                                 (std::uint32_t{mark_[2]} << 8) | std::uint32_t{mark_[3]};
      markHave_ = 0;
      lastFragment_ = (mark & kLastFragment) != 0;
      fragmentLeft_ = mark & ~kLastFragment;
      if (fragmentLeft_ > maxRecord_ - std::min(maxRecord_, record_.size())) {
        failed_ = true;
        break;
      }
      inFragment_ = true;
    }
    const std::size_t take = std::min(fragmentLeft_, data.size() - used);
    record_.insert(record_.end(), data.begin() + static_cast<std::ptrdiff_t>(used),
                   data.begin() + static_cast<std::ptrdiff_t>(used + take));
    used += take;
    fragmentLeft_ -= take;
    if (fragmentLeft_ == 0) {
      inFragment_ = false;
      if (lastFragment_) ready_ = true;
    }
  }
  return used;
}

void RecordAssembler::Next() {
  record_.clear();
  ready_ = false;
  lastFragment_ = false;
}

void WriteCall(XdrWriter& w, const CallHeader& call) {
  w.U32(call.xid);
  w.U32(kCallMessage);
  w.U32(kRpcVersion);
  w.U32(call.program);
  w.U32(call.version);
  w.U32(call.procedure);
  WriteNullAuth(w);  // credentials
  WriteNullAuth(w);  // verifier
}

std::optional<Call> DecodeCall(std::span<const std::uint8_t> record, std::string* why) {
  XdrReader r(record);
  Call call;
  std::uint32_t type = 0;
  if (!r.U32(&call.xid) || !r.U32(&type)) {
    SetWhy(why, "the message is shorter than an RPC header");
    return std::nullopt;
  }
  if (type != kCallMessage) {
    SetWhy(why, "the message is not an RPC call");
    return std::nullopt;
  }
  if (!r.U32(&call.rpcVersion) || !r.U32(&call.program) || !r.U32(&call.version) ||
      !r.U32(&call.procedure) || !SkipAuth(r) || !SkipAuth(r)) {
    SetWhy(why, "the RPC call header is cut short or its credentials are too long");
    return std::nullopt;
  }
  call.arguments = r.Rest();
  return call;
}

void WriteAcceptedReply(XdrWriter& w, std::uint32_t xid, AcceptStatus status, std::uint32_t low,
                        std::uint32_t high) {
  w.U32(xid);
  w.U32(kReplyMessage);
  w.U32(kMessageAccepted);
  WriteNullAuth(w);
  w.U32(status);
  if (status == kProgramMismatch) {
    w.U32(low);
    w.U32(high);
  }
}

void WriteRpcMismatchReply(XdrWriter& w, std::uint32_t xid) {
  w.U32(xid);
  w.U32(kReplyMessage);
  w.U32(kMessageDenied);
  w.U32(kRpcMismatch);
  w.U32(kRpcVersion);
  w.U32(kRpcVersion);
}

std::optional<Reply> DecodeReply(std::span<const std::uint8_t> record, std::string* why) {
  XdrReader r(record);
  Reply reply;
  std::uint32_t type = 0, state = 0;
  if (!r.U32(&reply.xid) || !r.U32(&type) || !r.U32(&state)) {
    SetWhy(why, "the message is shorter than an RPC reply header");
    return std::nullopt;
  }
  if (type != kReplyMessage) {
    SetWhy(why, "the message is not an RPC reply");
    return std::nullopt;
  }
  if (state == kMessageDenied) {
    reply.accepted = false;
    return reply;
  }
  if (state != kMessageAccepted) {
    SetWhy(why, "the RPC reply is neither accepted nor denied");
    return std::nullopt;
  }
  reply.accepted = true;
  if (!SkipAuth(r) || !r.U32(&reply.acceptStatus)) {
    SetWhy(why, "the RPC reply header is cut short");
    return std::nullopt;
  }
  if (reply.acceptStatus == kSuccess) reply.results = r.Rest();
  return reply;
}

void Encode(XdrWriter& w, const Mapping& m) {
  w.U32(m.program);
  w.U32(m.version);
  w.U32(m.protocol);
  w.U32(m.port);
}

bool Decode(XdrReader& r, Mapping* m) {
  return r.U32(&m->program) && r.U32(&m->version) && r.U32(&m->protocol) && r.U32(&m->port);
}

void Encode(XdrWriter& w, const CreateLinkParms& m) {
  w.I32(m.clientId);
  w.Bool(m.lockDevice);
  w.U32(m.lockTimeout);
  w.String(m.device);
}

void Encode(XdrWriter& w, const CreateLinkResp& m) {
  w.I32(m.error);
  w.I32(m.lid);
  w.U32(m.abortPort);
  w.U32(m.maxRecvSize);
}

void Encode(XdrWriter& w, const WriteParms& m) {
  w.I32(m.lid);
  w.U32(m.ioTimeout);
  w.U32(m.lockTimeout);
  w.I32(m.flags);
  w.Opaque(m.data);
}

void Encode(XdrWriter& w, const WriteResp& m) {
  w.I32(m.error);
  w.U32(m.size);
}

void Encode(XdrWriter& w, const ReadParms& m) {
  w.I32(m.lid);
  w.U32(m.requestSize);
  w.U32(m.ioTimeout);
  w.U32(m.lockTimeout);
  w.I32(m.flags);
  w.I32(m.termChar);
}

void Encode(XdrWriter& w, const ReadResp& m) {
  w.I32(m.error);
  w.I32(m.reason);
  w.Opaque(m.data);
}

void Encode(XdrWriter& w, const GenericParms& m) {
  w.I32(m.lid);
  w.I32(m.flags);
  w.U32(m.lockTimeout);
  w.U32(m.ioTimeout);
}

void Encode(XdrWriter& w, const ReadStbResp& m) {
  w.I32(m.error);
  w.U32(m.stb);
}

void Encode(XdrWriter& w, const LockParms& m) {
  w.I32(m.lid);
  w.I32(m.flags);
  w.U32(m.lockTimeout);
}

void Encode(XdrWriter& w, const EnableSrqParms& m) {
  w.I32(m.lid);
  w.Bool(m.enable);
  w.Opaque(m.handle);
}

bool Decode(XdrReader& r, CreateLinkParms* m) {
  return r.I32(&m->clientId) && r.Bool(&m->lockDevice) && r.U32(&m->lockTimeout) &&
         r.String(&m->device, kMaxShortOpaque);
}

bool Decode(XdrReader& r, CreateLinkResp* m) {
  return r.I32(&m->error) && r.I32(&m->lid) && r.U32(&m->abortPort) && r.U32(&m->maxRecvSize) &&
         m->abortPort <= 0xFFFF;
}

bool Decode(XdrReader& r, WriteParms* m, std::size_t maxData) {
  return r.I32(&m->lid) && r.U32(&m->ioTimeout) && r.U32(&m->lockTimeout) && r.I32(&m->flags) &&
         r.Opaque(&m->data, maxData);
}

bool Decode(XdrReader& r, WriteResp* m) {
  return r.I32(&m->error) && r.U32(&m->size);
}

bool Decode(XdrReader& r, ReadParms* m) {
  return r.I32(&m->lid) && r.U32(&m->requestSize) && r.U32(&m->ioTimeout) &&
         r.U32(&m->lockTimeout) && r.I32(&m->flags) && r.I32(&m->termChar);
}

bool Decode(XdrReader& r, ReadResp* m, std::size_t maxData) {
  return r.I32(&m->error) && r.I32(&m->reason) && r.Opaque(&m->data, maxData);
}

bool Decode(XdrReader& r, GenericParms* m) {
  return r.I32(&m->lid) && r.I32(&m->flags) && r.U32(&m->lockTimeout) && r.U32(&m->ioTimeout);
}

bool Decode(XdrReader& r, ReadStbResp* m) {
  return r.I32(&m->error) && r.U32(&m->stb);
}

bool Decode(XdrReader& r, LockParms* m) {
  return r.I32(&m->lid) && r.I32(&m->flags) && r.U32(&m->lockTimeout);
}

bool Decode(XdrReader& r, EnableSrqParms* m) {
  return r.I32(&m->lid) && r.Bool(&m->enable) && r.Opaque(&m->handle, 40);
}

void Encode(XdrWriter& w, const RemoteFunc& m) {
  w.U32(m.hostAddr);
  w.U32(m.hostPort);
  w.U32(m.progNum);
  w.U32(m.progVers);
  w.I32(m.progFamily);
}

bool Decode(XdrReader& r, RemoteFunc* m) {
  return r.U32(&m->hostAddr) && r.U32(&m->hostPort) && r.U32(&m->progNum) && r.U32(&m->progVers) &&
         r.I32(&m->progFamily) && m->hostPort <= 0xFFFF;
}

std::string_view DeviceErrorText(std::int32_t error) {
  switch (error) {
    case kNoError:
      return "no error";
    case kSyntaxError:
      return "syntax error";
    case kDeviceNotAccessible:
      return "device not accessible";
    case kInvalidLinkIdentifier:
      return "invalid link identifier";
    case kParameterError:
      return "parameter error";
    case kChannelNotEstablished:
      return "channel not established";
    case kOperationNotSupported:
      return "operation not supported";
    case kOutOfResources:
      return "out of resources";
    case kDeviceLockedByAnotherLink:
      return "device locked by another link";
    case kNoLockHeldByThisLink:
      return "no lock held by this link";
    case kIoTimeout:
      return "I/O timeout";
    case kIoError:
      return "I/O error";
    case kInvalidAddress:
      return "invalid address";
    case kAbort:
      return "abort";
    case kChannelAlreadyEstablished:
      return "channel already established";
    default:
      return "unknown error";
  }
}

}  // namespace zc::vxi11
