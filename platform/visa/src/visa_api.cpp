// The C entry points: a thin layer that finds the object behind a handle and hands the work to
// its transport. Every failure is a VISA status; nothing is thrown across this boundary.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "backends.h"
#include "find_attributes.h"
#include "find_expression.h"
#include "object_table.h"
#include "session_access.h"
#include "status_text.h"
#include "visa.h"

using namespace zc::visa;

namespace {

void CloseObjects(std::vector<Object>& objects) {
  // End transfers under way first (a read may be waiting for ever), then close once they let go.
  for (Object& o : objects) {
    if (auto* s = std::get_if<std::shared_ptr<SessionObject>>(&o)) {
      if ((*s)->transport) (*s)->transport->Abort();
    }
  }
  for (Object& o : objects) {
    if (auto* s = std::get_if<std::shared_ptr<SessionObject>>(&o)) {
      std::lock_guard io((*s)->io);
      if ((*s)->transport) (*s)->transport->Close();
      (*s)->transport.reset();
    }
  }
}

}  // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi) {
  return Guarded([&]() -> ViStatus {
    if (vi == nullptr) return VI_ERROR_USER_BUF;
    auto rm = std::make_shared<ResourceManagerObject>();
    rm->config = CurrentConfig();  // read again only when the file changed
    *vi = ObjectTable::Instance().Add(std::move(rm));
    return VI_SUCCESS;
  });
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]) {
  return Guarded([&]() -> ViStatus {
    if (retCnt) *retCnt = 0;
    if (vi) *vi = VI_NULL;
    if (desc) desc[0] = '\0';
    Object o;
    if (!ObjectTable::Instance().Get(sesn, &o)) return VI_ERROR_INV_OBJECT;
    auto* rmp = std::get_if<std::shared_ptr<ResourceManagerObject>>(&o);
    if (!rmp) return VI_ERROR_NSUP_OPER;
    auto& rm = *rmp;
    if (expr == nullptr) return VI_ERROR_INV_EXPR;
    std::string error;
    std::string_view pattern;
    std::optional<std::string_view> attributes;
    if (!SplitFindExpression(expr, &pattern, &attributes, &error)) return VI_ERROR_INV_EXPR;
    auto compiled = FindExpression::Compile(pattern, &error);
    if (!compiled) return VI_ERROR_INV_EXPR;
    std::unique_ptr<AttributeFilter> filter;
    if (attributes) {
      filter = AttributeFilter::Compile(*attributes, &error);
      if (!filter) return VI_ERROR_INV_EXPR;
    }

    auto list = std::make_shared<FindListObject>();
    list->rm = sesn;
    for (std::string& name : ReachableResources(*rm->config)) {
      if (!compiled->Matches(name)) continue;
      if (filter) {
        const ParsedResourceName parsed = ParseResourceName(name);
        if (!parsed.name) continue;
        const ResourceName& n = *parsed.name;
        if (!filter->Matches([&](ViAttr a) { return AttributeFromName(n, a); })) continue;
      }
      list->names.push_back(std::move(name));
    }
    if (list->names.empty()) return VI_ERROR_RSRC_NFOUND;

    if (retCnt) *retCnt = static_cast<ViUInt32>(list->names.size());
    CopyName(desc, list->names.front());
    list->next = 1;
    if (vi) {
      ViObject handle = ObjectTable::Instance().Add(list);
      if (!ObjectTable::Instance().AddChild(sesn, handle)) {  // the manager closed meanwhile
        ObjectTable::Instance().Remove(handle);
        return VI_ERROR_INV_OBJECT;
      }
      *vi = handle;
    }
    return VI_SUCCESS;
  });
}

ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
  return Guarded([&]() -> ViStatus {
    if (desc) desc[0] = '\0';
    Object o;
    if (!ObjectTable::Instance().Get(vi, &o)) return VI_ERROR_INV_OBJECT;
    auto* lp = std::get_if<std::shared_ptr<FindListObject>>(&o);
    if (!lp) return VI_ERROR_NSUP_OPER;
    FindListObject& list = **lp;
    std::lock_guard lock(list.mutex);
    if (list.next >= list.names.size()) return VI_ERROR_RSRC_NFOUND;
    CopyName(desc, list.names[list.next++]);  // a null buffer only moves the walk on
    return VI_SUCCESS;
  });
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi) {
  return Guarded([&]() -> ViStatus {
    if (vi) *vi = VI_NULL;
    Object o;
    if (!ObjectTable::Instance().Get(sesn, &o)) return VI_ERROR_INV_OBJECT;
    auto* rmp = std::get_if<std::shared_ptr<ResourceManagerObject>>(&o);
    if (!rmp) return VI_ERROR_NSUP_OPER;
    auto& rm = *rmp;
    if (vi == nullptr) return VI_ERROR_USER_BUF;
    if (name == nullptr) return VI_ERROR_INV_RSRC_NAME;
    if ((mode & ~(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) != 0 ||
        (mode & VI_EXCLUSIVE_LOCK && mode & VI_SHARED_LOCK)) {
      return VI_ERROR_INV_ACC_MODE;
    }
    ParsedResourceName parsed = ParseResourceName(name);
    if (!parsed.name) return VI_ERROR_INV_RSRC_NAME;
    if (!parsed.name->Served()) return VI_ERROR_RSRC_NFOUND;

    auto session = std::make_shared<SessionObject>();
    session->rm = sesn;
    session->text = name;
    session->name = *parsed.name;
    session->resourceKey = session->name.Canonical();
    ViStatus status = VI_SUCCESS;
    session->transport = MakeTransportFor(session->name, *rm->config, &status);
    if (!session->transport) return status;

    // The handle exists before the lock is asked for, since locks belong to sessions.
    ViObject handle = ObjectTable::Instance().Add(session);
    session->handle = handle;
    auto fail = [&](ViStatus st) {
      LockTable::Instance().ReleaseAll(handle, session->resourceKey);
      auto removed = ObjectTable::Instance().Remove(handle);
      CloseObjects(removed);
      return st;
    };
    std::string openKey;  // the shared lock's key, for the instrument's own lock
    if (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) {
      const ViAccessMode type = (mode & VI_EXCLUSIVE_LOCK) ? VI_EXCLUSIVE_LOCK : VI_SHARED_LOCK;
      ViStatus st = LockTable::Instance().Lock(handle, session->resourceKey, type, timeout, nullptr,
                                               &openKey);
      if (st < VI_SUCCESS) return fail(st);
    }
    // Connecting is bounded apart from I/O: a LAN instrument that is off must not hang a search.
    status = session->transport->Open(session->name, Clock::now() + std::chrono::seconds(5));
    if (status < VI_SUCCESS) return fail(status);
    if (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) {
      const ViAccessMode type = (mode & VI_EXCLUSIVE_LOCK) ? VI_EXCLUSIVE_LOCK : VI_SHARED_LOCK;
      const ViStatus st =
          session->transport->LockDevice(type, timeout, openKey, DeadlineAfter(timeout));
      if (st < VI_SUCCESS) return fail(st);
    }
    if (!ObjectTable::Instance().AddChild(sesn, handle)) return fail(VI_ERROR_INV_OBJECT);
    *vi = handle;
    return (mode & VI_LOAD_CONFIG) ? VI_WARN_CONFIG_NLOADED : VI_SUCCESS;
  });
}

ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                       ViUInt16* intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                       ViChar aliasIfExists[]) {
  return Guarded([&]() -> ViStatus {
    Object o;
    if (!ObjectTable::Instance().Get(rmSesn, &o)) return VI_ERROR_INV_OBJECT;
    if (!std::holds_alternative<std::shared_ptr<ResourceManagerObject>>(o)) {
      return VI_ERROR_NSUP_OPER;
    }
    if (rsrcName == nullptr) return VI_ERROR_INV_RSRC_NAME;
    ParsedResourceName parsed = ParseResourceName(rsrcName);
    if (!parsed.name) return VI_ERROR_INV_RSRC_NAME;
    const ResourceName& n = *parsed.name;
    if (intfType) *intfType = InterfaceTypeCode(n);
    if (intfNum) *intfNum = static_cast<ViUInt16>(std::min<unsigned>(n.board, 0xFFFF));
    CopyName(rsrcClass, std::string(n.ClassWord()));
    CopyName(expandedUnaliasedName, n.Canonical());
    CopyName(aliasIfExists, "");  // this library has no aliases
    return VI_SUCCESS;
  });
}

ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                     ViUInt16* intfNum) {
  return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

ViStatus viClose(ViObject vi) try {
  if (vi == VI_NULL) return VI_WARN_NULL_OBJECT;
  auto removed = ObjectTable::Instance().Remove(vi);
  if (removed.empty()) return VI_ERROR_INV_OBJECT;
  for (Object& o : removed) {
    if (auto* s = std::get_if<std::shared_ptr<SessionObject>>(&o)) {
      LockTable::Instance().ReleaseAll((*s)->handle, (*s)->resourceKey);
      ForgetFormattedState((*s)->handle);
    }
  }
  CloseObjects(removed);
  return VI_SUCCESS;
} catch (...) {
  return VI_ERROR_CLOSING_FAILED;
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  if (buf == nullptr && cnt > 0 && ObjectTable::Instance().GetAs<SessionObject>(vi)) {
    return VI_ERROR_USER_BUF;
  }
  return WithTransport(vi, [&](SessionObject& s) {
    std::size_t written = 0;
    static const ViByte kNothing = 0;
    ViStatus status =
        s.transport->Write(std::span<const std::uint8_t>(buf ? buf : &kNothing, cnt), &written,
                           DeadlineAfter(s.timeoutMs.load()), s.sendEndEnabled.load());
    if (retCnt) *retCnt = static_cast<ViUInt32>(written);
    return status;
  });
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  if (buf == nullptr && cnt > 0 && ObjectTable::Instance().GetAs<SessionObject>(vi)) {
    return VI_ERROR_USER_BUF;
  }
  return WithTransport(vi, [&](SessionObject& s) -> ViStatus {
    if (cnt == 0) return VI_SUCCESS_MAX_CNT;  // nothing fits; the message stays readable
    std::size_t got = 0;
    ViStatus status = s.transport->Read(std::span<std::uint8_t>(buf, cnt), &got,
                                        DeadlineAfter(s.timeoutMs.load()), ReadEndOf(s));
    if (retCnt) *retCnt = static_cast<ViUInt32>(got);
    return status;
  });
}

// Asynchronous transfers are carried out at once; the completion event is queued as the caller
// asked, and the status says it all happened synchronously.
ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId) {
  if (jobId) *jobId = 0;
  ViUInt32 got = 0;
  ViStatus status = viRead(vi, buf, cnt, &got);
  if (status == VI_ERROR_INV_OBJECT || status == VI_ERROR_NSUP_OPER) return status;
  return Guarded([&]() -> ViStatus {
    auto s = ObjectTable::Instance().GetAs<SessionObject>(vi);
    if (!s) return VI_ERROR_INV_OBJECT;
    EventObject event{VI_EVENT_IO_COMPLETION, status, 0, buf, got, "viReadAsync"};
    {
      std::lock_guard lock(s->events);
      event.jobId = s->nextJobId++;
    }
    if (jobId) *jobId = event.jobId;
    QueueEvent(*s, std::move(event));
    return VI_SUCCESS_SYNC;
  });
}

ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId) {
  if (jobId) *jobId = 0;
  ViUInt32 written = 0;
  ViStatus status = viWrite(vi, buf, cnt, &written);
  if (status == VI_ERROR_INV_OBJECT || status == VI_ERROR_NSUP_OPER) return status;
  return Guarded([&]() -> ViStatus {
    auto s = ObjectTable::Instance().GetAs<SessionObject>(vi);
    if (!s) return VI_ERROR_INV_OBJECT;
    EventObject event{VI_EVENT_IO_COMPLETION,   status,  0,
                      const_cast<ViByte*>(buf), written, "viWriteAsync"};
    {
      std::lock_guard lock(s->events);
      event.jobId = s->nextJobId++;
    }
    if (jobId) *jobId = event.jobId;
    QueueEvent(*s, std::move(event));
    return VI_SUCCESS_SYNC;
  });
}

// Every job has finished by the time its call returns, so there is none left to end.
ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId) {
  (void)jobId;
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (degree != VI_NULL) return VI_ERROR_INV_DEGREE;
    return VI_ERROR_INV_JOB_ID;
  });
}

ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (filename == nullptr) return VI_ERROR_FILE_ACCESS;
    std::FILE* f = std::fopen(filename, s->fileAppend.load() ? "ab" : "wb");
    if (!f) return VI_ERROR_FILE_ACCESS;
    std::vector<ViByte> buf(std::min<ViUInt32>(cnt, 64 * 1024));
    ViUInt32 total = 0;
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (total < cnt && status == VI_SUCCESS_MAX_CNT) {
      ViUInt32 got = 0;
      const ViUInt32 want = std::min<ViUInt32>(cnt - total, static_cast<ViUInt32>(buf.size()));
      status = viRead(vi, buf.data(), want, &got);
      if (got > 0 && std::fwrite(buf.data(), 1, got, f) != got) status = VI_ERROR_FILE_IO;
      total += got;
      if (status == VI_SUCCESS_MAX_CNT && total == cnt) break;
    }
    if (std::fclose(f) != 0 && status >= VI_SUCCESS) status = VI_ERROR_FILE_IO;
    if (retCnt) *retCnt = total;
    return status;
  });
}

ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt) {
  if (retCnt) *retCnt = 0;
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    if (filename == nullptr) return VI_ERROR_FILE_ACCESS;
    std::FILE* f = std::fopen(filename, "rb");
    if (!f) return VI_ERROR_FILE_ACCESS;
    std::vector<ViByte> data;
    ViByte chunk[65536];
    while (data.size() < cnt) {
      const std::size_t n =
          std::fread(chunk, 1, std::min<std::size_t>(sizeof chunk, cnt - data.size()), f);
      data.insert(data.end(), chunk, chunk + n);
      if (n == 0) break;
    }
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return VI_ERROR_FILE_IO;
    return viWrite(vi, data.data(), static_cast<ViUInt32>(data.size()), retCnt);
  });
}

ViStatus viClear(ViSession vi) {
  return WithTransport(
      vi, [](SessionObject& s) { return s.transport->Clear(DeadlineAfter(s.timeoutMs.load())); });
}

ViStatus viReadSTB(ViSession vi, ViPUInt16 status) {
  if (status == nullptr) return VI_ERROR_USER_BUF;
  return WithTransport(vi, [status](SessionObject& s) {
    ViUInt16 stb = 0;
    ViStatus st = s.transport->ReadStb(&stb, DeadlineAfter(s.timeoutMs.load()));
    if (st >= VI_SUCCESS) *status = stb;
    return st;
  });
}

ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol) {
  return WithTransport(vi, [protocol](SessionObject& s) -> ViStatus {
    // Message-based instruments know only the default trigger of their interface.
    if (protocol != VI_TRIG_PROT_DEFAULT) return VI_ERROR_INV_PROT;
    return s.transport->AssertTrigger(DeadlineAfter(s.timeoutMs.load()));
  });
}

ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode) {
  return WithTransport(vi, [mode](SessionObject& s) -> ViStatus {
    if (mode > VI_GPIB_REN_ADDRESS_GTL) return VI_ERROR_INV_MODE;
    return s.transport->ControlRen(mode, DeadlineAfter(s.timeoutMs.load()));
  });
}

ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                ViChar accessKey[]) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    std::string key;
    const Deadline deadline = DeadlineAfter(timeout);
    ViStatus st =
        LockTable::Instance().Lock(vi, s->resourceKey, lockType, timeout, requestedKey, &key);
    if (st == VI_SUCCESS) {
      // A new lock (not a nested one): the instrument's own lock too, where it has one, in the
      // time the wait for ours left.
      std::lock_guard io(s->io);
      ViUInt32 left = timeout;
      if (timeout != VI_TMO_INFINITE) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        left = static_cast<ViUInt32>(std::clamp<long long>(ms.count(), 0, timeout));
      }
      const ViStatus device =
          s->transport ? s->transport->LockDevice(lockType, left, key, deadline) : VI_SUCCESS;
      if (device < VI_SUCCESS) {
        LockTable::Instance().Unlock(vi, s->resourceKey);
        return device;
      }
    }
    if (st >= VI_SUCCESS && lockType == VI_SHARED_LOCK) CopyName(accessKey, key);
    return st;
  });
}

ViStatus viUnlock(ViSession vi) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<SessionObject> s;
    if (ViStatus st = SessionStatus(vi, &s); st != VI_SUCCESS) return st;
    const ViStatus st = LockTable::Instance().Unlock(vi, s->resourceKey);
    if (st == VI_SUCCESS) {
      std::lock_guard io(s->io);
      if (s->transport) s->transport->UnlockDevice(DeadlineAfter(s->timeoutMs.load()));
    }
    return st;
  });
}

}  // extern "C"
