// VXI-11 on the wire: XDR encoding, ONC RPC calls and replies, TCP record marking and the port
// mapper, as pure functions over bytes. The library's client and zc4100-sim's server share them,
// and a fuzzer drives every decoder: nothing here trusts a length it has not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zc::vxi11 {

inline constexpr std::uint32_t kPortMapperProgram = 100000;
inline constexpr std::uint32_t kPortMapperVersion = 2;
inline constexpr std::uint16_t kPortMapperPort = 111;
inline constexpr std::uint32_t kPortMapperNull = 0;
inline constexpr std::uint32_t kPortMapperSet = 1;
inline constexpr std::uint32_t kPortMapperUnset = 2;
inline constexpr std::uint32_t kPortMapperGetPort = 3;
inline constexpr std::uint32_t kProtocolTcp = 6;
inline constexpr std::uint32_t kProtocolUdp = 17;

inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAbortProgram = 0x0607B0;
inline constexpr std::uint32_t kInterruptProgram = 0x0607B1;
inline constexpr std::uint32_t kVxi11Version = 1;

enum Procedure : std::uint32_t {
  kNullProcedure = 0,
  kDeviceAbort = 1,  // on the abort channel
  kCreateLink = 10,
  kDeviceWrite = 11,
  kDeviceRead = 12,
  kDeviceReadStb = 13,
  kDeviceTrigger = 14,
  kDeviceClear = 15,
  kDeviceRemote = 16,
  kDeviceLocal = 17,
  kDeviceLock = 18,
  kDeviceUnlock = 19,
  kDeviceEnableSrq = 20,
  kDeviceDoCmd = 22,
  kDestroyLink = 23,
  kCreateInterruptChannel = 25,
  kDestroyInterruptChannel = 26,
};

// Device_Flags bits.
inline constexpr std::int32_t kFlagWaitLock = 0x01;
inline constexpr std::int32_t kFlagEnd = 0x08;
inline constexpr std::int32_t kFlagTermCharSet = 0x80;

// Why a device_read ended (bits of its reason).
inline constexpr std::int32_t kReasonRequestCount = 0x01;
inline constexpr std::int32_t kReasonTermChar = 0x02;
inline constexpr std::int32_t kReasonEnd = 0x04;

// Device_ErrorCode values.
enum DeviceError : std::int32_t {
  kNoError = 0,
  kSyntaxError = 1,
  kDeviceNotAccessible = 3,
  kInvalidLinkIdentifier = 4,
  kParameterError = 5,
  kChannelNotEstablished = 6,
  kOperationNotSupported = 8,
  kOutOfResources = 9,
  kDeviceLockedByAnotherLink = 11,
  kNoLockHeldByThisLink = 12,
  kIoTimeout = 15,
  kIoError = 17,
  kInvalidAddress = 21,
  kAbort = 23,
  kChannelAlreadyEstablished = 29,
};

// The smallest maxRecvSize a device may announce; a smaller one is taken as this.
inline constexpr std::uint32_t kMinMaxRecvSize = 1024;
// A device name, a credential or a handle is never longer than this in practice; a longer one is
// a broken or hostile message.
inline constexpr std::size_t kMaxShortOpaque = 1024;

// ---- XDR ----

class XdrWriter {
 public:
  explicit XdrWriter(std::vector<std::uint8_t>* out) : out_(out) {}
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void Bool(bool v) { U32(v ? 1 : 0); }
  // Variable-length opaque data and strings: length, bytes, zero padding to four.
  void Opaque(std::span<const std::uint8_t> data);
  void String(std::string_view text);

 private:
  std::vector<std::uint8_t>* out_;
};

// Every read checks the bytes left; after the first failure every further read fails too, so a
// decoder may read a whole structure and look at Ok() once.
class XdrReader {
 public:
  explicit XdrReader(std::span<const std::uint8_t> data) : data_(data) {}
  bool U32(std::uint32_t* v);
  bool I32(std::int32_t* v);
  bool Bool(bool* v);  // only 0 and 1 are booleans
  // The bytes stay in the input: the view is valid while it is.
  bool Opaque(std::span<const std::uint8_t>* view, std::size_t maxLength);
  bool String(std::string* text, std::size_t maxLength);
  bool Ok() const { return ok_; }
  std::size_t Left() const { return data_.size() - pos_; }
  std::span<const std::uint8_t> Rest() const { return data_.subspan(pos_); }

 private:
  bool Fail() { return ok_ = false; }
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// ---- Record marking (RPC over TCP) ----

// A message being built: room for the record mark first, so the bytes go out in one send.
class RecordBuilder {
 public:
  RecordBuilder() { bytes_.assign(4, 0); }
  XdrWriter Writer() { return XdrWriter(&bytes_); }
  // Sets the mark (one fragment, the last) and hands out the whole record.
  const std::vector<std::uint8_t>& Finish();
  void Reset() { bytes_.assign(4, 0); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Joins the fragments of one record from a byte stream fed in pieces of any size.
class RecordAssembler {
 public:
  explicit RecordAssembler(std::size_t maxRecord) : maxRecord_(maxRecord) {}
  // Takes bytes up to the end of the current record and returns how many it took. Once Ready(),
  // it takes nothing more until Next().
  std::size_t Feed(std::span<const std::uint8_t> data);
  bool Ready() const { return ready_; }
  // The record would pass maxRecord: the stream cannot be trusted any further.
  bool Failed() const { return failed_; }
  std::span<const std::uint8_t> Record() const { return record_; }
  void Next();

 private:
  std::size_t maxRecord_;
  std::vector<std::uint8_t> record_;
  std::uint8_t mark_[4] = {};
  std::size_t markHave_ = 0;
  std::size_t fragmentLeft_ = 0;
  bool lastFragment_ = false;
  bool inFragment_ = false;
  bool ready_ = false;
  bool failed_ = false;
};

// ---- ONC RPC messages ----

enum AcceptStatus : std::uint32_t {
  kSuccess = 0,
  kProgramUnavailable = 1,
  kProgramMismatch = 2,
  kProcedureUnavailable = 3,
  kGarbageArguments = 4,
  kSystemError = 5,
};

struct CallHeader {
  std::uint32_t xid = 0;
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t procedure = 0;
};

// A call with null credentials; the arguments follow.
void WriteCall(XdrWriter& w, const CallHeader& call);

struct Call {
  std::uint32_t xid = 0;
  std::uint32_t rpcVersion = 0;
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t procedure = 0;
  std::span<const std::uint8_t> arguments;  // a view into the record
};
// nullopt when the record is not a call (or is cut short); *why says what was wrong.
std::optional<Call> DecodeCall(std::span<const std::uint8_t> record, std::string* why = nullptr);

// An accepted reply; for kProgramMismatch the supported versions low to high follow, for
// kSuccess the caller writes the results.
void WriteAcceptedReply(XdrWriter& w, std::uint32_t xid, AcceptStatus status,
                        std::uint32_t low = kVxi11Version, std::uint32_t high = kVxi11Version);
// The answer to a call of an RPC version other than 2.
void WriteRpcMismatchReply(XdrWriter& w, std::uint32_t xid);

struct Reply {
  std::uint32_t xid = 0;
  bool accepted = false;                  // false: the call was denied
  std::uint32_t acceptStatus = kSuccess;  // when accepted
  std::span<const std::uint8_t> results;  // when accepted with kSuccess
};
std::optional<Reply> DecodeReply(std::span<const std::uint8_t> record, std::string* why = nullptr);

// ---- Port mapper ----

struct Mapping {
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t protocol = kProtocolTcp;
  std::uint32_t port = 0;
};
void Encode(XdrWriter& w, const Mapping& m);
bool Decode(XdrReader& r, Mapping* m);

// ---- VXI-11 core and abort channels ----

struct CreateLinkParms {
  std::int32_t clientId = 0;
  bool lockDevice = false;
  std::uint32_t lockTimeout = 0;
  std::string device;
};
struct CreateLinkResp {
  std::int32_t error = kNoError;
  std::int32_t lid = 0;
  std::uint32_t abortPort = 0;
  std::uint32_t maxRecvSize = 0;
};
struct WriteParms {
  std::int32_t lid = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  std::span<const std::uint8_t> data;
};
struct WriteResp {
  std::int32_t error = kNoError;
  std::uint32_t size = 0;
};
struct ReadParms {
  std::int32_t lid = 0;
  std::uint32_t requestSize = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  std::int32_t termChar = 0;
};
struct ReadResp {
  std::int32_t error = kNoError;
  std::int32_t reason = 0;
  std::span<const std::uint8_t> data;
};
// device_readstb, _trigger, _clear, _remote, _local.
struct GenericParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
  std::uint32_t ioTimeout = 0;
};
struct ReadStbResp {
  std::int32_t error = kNoError;
  std::uint32_t stb = 0;
};
struct LockParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
};
struct EnableSrqParms {
  std::int32_t lid = 0;
  bool enable = false;
  std::span<const std::uint8_t> handle;
};
// create_intr_chan: where the device calls back with device_intr_srq (IPv4 only, as the
// protocol has it).
struct RemoteFunc {
  std::uint32_t hostAddr = 0;  // host byte order
  std::uint32_t hostPort = 0;
  std::uint32_t progNum = kInterruptProgram;
  std::uint32_t progVers = kVxi11Version;
  std::int32_t progFamily = 0;  // 0: TCP
};
inline constexpr std::uint32_t kDeviceInterruptSrq = 30;

void Encode(XdrWriter& w, const CreateLinkParms& m);
void Encode(XdrWriter& w, const CreateLinkResp& m);
void Encode(XdrWriter& w, const WriteParms& m);
void Encode(XdrWriter& w, const WriteResp& m);
void Encode(XdrWriter& w, const ReadParms& m);
void Encode(XdrWriter& w, const ReadResp& m);
void Encode(XdrWriter& w, const GenericParms& m);
void Encode(XdrWriter& w, const ReadStbResp& m);
void Encode(XdrWriter& w, const LockParms& m);
void Encode(XdrWriter& w, const EnableSrqParms& m);
void Encode(XdrWriter& w, const RemoteFunc& m);

// Each decoder reads the whole structure and fails on anything cut short or out of range.
// Views (data, handle) point into the reader's input.
bool Decode(XdrReader& r, CreateLinkParms* m);
bool Decode(XdrReader& r, CreateLinkResp* m);
bool Decode(XdrReader& r, WriteParms* m, std::size_t maxData);
bool Decode(XdrReader& r, WriteResp* m);
bool Decode(XdrReader& r, ReadParms* m);
bool Decode(XdrReader& r, ReadResp* m, std::size_t maxData);
bool Decode(XdrReader& r, GenericParms* m);
bool Decode(XdrReader& r, ReadStbResp* m);
bool Decode(XdrReader& r, LockParms* m);
bool Decode(XdrReader& r, EnableSrqParms* m);
bool Decode(XdrReader& r, RemoteFunc* m);

// A device's error code in words, for messages.
std::string_view DeviceErrorText(std::int32_t error);

}  // namespace zc::vxi11
