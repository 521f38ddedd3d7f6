// Operations of the standard that do not apply to the message-based instruments this library
// serves: each checks its session and answers with the standard's status, so a program that links
// them runs and learns why.
#include "session_access.h"
#include "visa.h"

using namespace zc::visa;

namespace {

ViStatus NotOffered(ViSession vi) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    return VI_ERROR_NSUP_OPER;
  });
}

}  // namespace

extern "C" {

ViStatus viGpibControlATN(ViSession vi, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viGpibSendIFC(ViSession vi) {
  return NotOffered(vi);
}
ViStatus viGpibCommand(ViSession vi, ViConstBuf, ViUInt32, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  return NotOffered(vi);
}
ViStatus viGpibPassControl(ViSession vi, ViUInt16, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viUsbControlOut(ViSession vi, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViConstBuf) {
  return NotOffered(vi);
}
ViStatus viUsbControlIn(ViSession vi, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViPBuf,
                        ViPUInt16 retCnt) {
  if (retCnt) *retCnt = 0;
  return NotOffered(vi);
}
ViStatus viVxiCommandQuery(ViSession vi, ViUInt16, ViUInt32, ViPUInt32) {
  return NotOffered(vi);
}
ViStatus viAssertUtilSignal(ViSession vi, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viAssertIntrSignal(ViSession vi, ViInt16, ViUInt32) {
  return NotOffered(vi);
}
ViStatus viMapTrigger(ViSession vi, ViInt16, ViInt16, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viUnmapTrigger(ViSession vi, ViInt16, ViInt16) {
  return NotOffered(vi);
}

ViStatus viIn8(ViSession vi, ViUInt16, ViBusAddress, ViPUInt8) {
  return NotOffered(vi);
}
ViStatus viIn16(ViSession vi, ViUInt16, ViBusAddress, ViPUInt16) {
  return NotOffered(vi);
}
ViStatus viIn32(ViSession vi, ViUInt16, ViBusAddress, ViPUInt32) {
  return NotOffered(vi);
}
ViStatus viIn64(ViSession vi, ViUInt16, ViBusAddress, ViPUInt64) {
  return NotOffered(vi);
}
ViStatus viOut8(ViSession vi, ViUInt16, ViBusAddress, ViUInt8) {
  return NotOffered(vi);
}
ViStatus viOut16(ViSession vi, ViUInt16, ViBusAddress, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viOut32(ViSession vi, ViUInt16, ViBusAddress, ViUInt32) {
  return NotOffered(vi);
}
ViStatus viOut64(ViSession vi, ViUInt16, ViBusAddress, ViUInt64) {
  return NotOffered(vi);
}
ViStatus viIn8Ex(ViSession vi, ViUInt16, ViBusAddress64, ViPUInt8) {
  return NotOffered(vi);
}
ViStatus viIn16Ex(ViSession vi, ViUInt16, ViBusAddress64, ViPUInt16) {
  return NotOffered(vi);
}
ViStatus viIn32Ex(ViSession vi, ViUInt16, ViBusAddress64, ViPUInt32) {
  return NotOffered(vi);
}
ViStatus viIn64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViPUInt64) {
  return NotOffered(vi);
}
ViStatus viOut8Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt8) {
  return NotOffered(vi);
}
ViStatus viOut16Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16) {
  return NotOffered(vi);
}
ViStatus viOut32Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt32) {
  return NotOffered(vi);
}
ViStatus viOut64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt64) {
  return NotOffered(vi);
}
ViStatus viMoveIn8(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt8) {
  return NotOffered(vi);
}
ViStatus viMoveIn16(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt16) {
  return NotOffered(vi);
}
ViStatus viMoveIn32(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt32) {
  return NotOffered(vi);
}
ViStatus viMoveIn64(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt64) {
  return NotOffered(vi);
}
ViStatus viMoveOut8(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt8) {
  return NotOffered(vi);
}
ViStatus viMoveOut16(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt16) {
  return NotOffered(vi);
}
ViStatus viMoveOut32(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt32) {
  return NotOffered(vi);
}
ViStatus viMoveOut64(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt64) {
  return NotOffered(vi);
}
ViStatus viMoveIn8Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt8) {
  return NotOffered(vi);
}
ViStatus viMoveIn16Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt16) {
  return NotOffered(vi);
}
ViStatus viMoveIn32Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt32) {
  return NotOffered(vi);
}
ViStatus viMoveIn64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt64) {
  return NotOffered(vi);
}
ViStatus viMoveOut8Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt8) {
  return NotOffered(vi);
}
ViStatus viMoveOut16Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt16) {
  return NotOffered(vi);
}
ViStatus viMoveOut32Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt32) {
  return NotOffered(vi);
}
ViStatus viMoveOut64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt64) {
  return NotOffered(vi);
}
ViStatus viMove(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16,
                ViBusSize) {
  return NotOffered(vi);
}
ViStatus viMoveAsync(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress,
                     ViUInt16, ViBusSize, ViPJobId jobId) {
  if (jobId) *jobId = 0;
  return NotOffered(vi);
}
ViStatus viMoveEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64,
                  ViUInt16, ViBusSize) {
  return NotOffered(vi);
}
ViStatus viMoveAsyncEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64,
                       ViUInt16, ViBusSize, ViPJobId jobId) {
  if (jobId) *jobId = 0;
  return NotOffered(vi);
}
ViStatus viMapAddress(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViBoolean, ViAddr,
                      ViPAddr address) {
  if (address) *address = nullptr;
  return NotOffered(vi);
}
ViStatus viMapAddressEx(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViBoolean, ViAddr,
                        ViPAddr address) {
  if (address) *address = nullptr;
  return NotOffered(vi);
}
ViStatus viUnmapAddress(ViSession vi) {
  return NotOffered(vi);
}
ViStatus viMemAlloc(ViSession vi, ViBusSize, ViPBusAddress offset) {
  if (offset) *offset = 0;
  return NotOffered(vi);
}
ViStatus viMemFree(ViSession vi, ViBusAddress) {
  return NotOffered(vi);
}
ViStatus viMemAllocEx(ViSession vi, ViBusSize, ViPBusAddress64 offset) {
  if (offset) *offset = 0;
  return NotOffered(vi);
}
ViStatus viMemFreeEx(ViSession vi, ViBusAddress64) {
  return NotOffered(vi);
}

// Nothing is ever mapped, so there is no address to touch; the values read are zero.
void viPeek8(ViSession, ViAddr, ViPUInt8 val8) {
  if (val8) *val8 = 0;
}
void viPeek16(ViSession, ViAddr, ViPUInt16 val16) {
  if (val16) *val16 = 0;
}
void viPeek32(ViSession, ViAddr, ViPUInt32 val32) {
  if (val32) *val32 = 0;
}
void viPeek64(ViSession, ViAddr, ViPUInt64 val64) {
  if (val64) *val64 = 0;
}
void viPoke8(ViSession, ViAddr, ViUInt8) {}
void viPoke16(ViSession, ViAddr, ViUInt16) {}
void viPoke32(ViSession, ViAddr, ViUInt32) {}
void viPoke64(ViSession, ViAddr, ViUInt64) {}

}  // extern "C"
