// viGetAttribute, viSetAttribute and viStatusDesc over every kind of object.
#include <cstdio>
#include <string>

#include "session_access.h"
#include "status_text.h"
#include "visa.h"
#include "vxi11_transport.h"

using namespace zc::visa;

namespace {

constexpr ViVersion kImplementationVersion = 0x00100000;  // 1.0.0 of this library
constexpr const char* kManufacturerName = "ZC4100 VISA for Linux";
// Not an assigned manufacturer number: 0x3FFF is the top of the range and reserved for none.
constexpr ViUInt16 kManufacturerId = 0x3FFF;

// Attributes every object answers, whatever its kind.
bool CommonAttribute(ViAttr attr, void* out) {
  switch (attr) {
    case VI_ATTR_RSRC_SPEC_VERSION:
      Put<ViVersion>(out, VI_SPEC_VERSION);
      return true;
    case VI_ATTR_RSRC_IMPL_VERSION:
      Put<ViVersion>(out, kImplementationVersion);
      return true;
    case VI_ATTR_RSRC_MANF_NAME:
      CopyName(static_cast<ViChar*>(out), kManufacturerName);
      return true;
    case VI_ATTR_RSRC_MANF_ID:
      Put<ViUInt16>(out, kManufacturerId);
      return true;
    default:
      return false;
  }
}

std::string InterfaceWord(const ResourceName& n) {
  return std::string(n.InterfaceWord());
}

ViStatus GetSessionAttribute(SessionObject& s, ViAttr attr, void* out) {
  const ResourceName& n = s.name;
  auto putText = [&](const std::string& text) {
    CopyName(static_cast<ViChar*>(out), text);
    return VI_SUCCESS;
  };
  switch (attr) {
    case VI_ATTR_TMO_VALUE:
      Put<ViUInt32>(out, s.timeoutMs.load());
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
      Put<ViUInt8>(out, s.termChar.load());
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
      Put<ViBoolean>(out, s.termCharEnabled.load() ? VI_TRUE : VI_FALSE);
      return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
      Put<ViBoolean>(out, s.sendEndEnabled.load() ? VI_TRUE : VI_FALSE);
      return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN:
      Put<ViBoolean>(out, s.suppressEndEnabled.load() ? VI_TRUE : VI_FALSE);
      return VI_SUCCESS;
    case VI_ATTR_FILE_APPEND_EN:
      Put<ViBoolean>(out, s.fileAppend.load() ? VI_TRUE : VI_FALSE);
      return VI_SUCCESS;
    case VI_ATTR_USER_DATA:
      Put<ViAttrState>(out, s.userData.load());
      return VI_SUCCESS;
    case VI_ATTR_IO_PROT:
      Put<ViUInt16>(out, VI_PROT_NORMAL);
      return VI_SUCCESS;
    case VI_ATTR_DMA_ALLOW_EN:
      Put<ViBoolean>(out, VI_FALSE);
      return VI_SUCCESS;
    case VI_ATTR_MAX_QUEUE_LENGTH: {
      std::lock_guard lock(s.events);
      Put<ViUInt32>(out, s.maxQueueLength);
      return VI_SUCCESS;
    }
    case VI_ATTR_RM_SESSION:
      Put<ViSession>(out, s.rm);
      return VI_SUCCESS;
    case VI_ATTR_RSRC_LOCK_STATE:
      Put<ViAccessMode>(out, LockTable::Instance().State(s.resourceKey));
      return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
      return putText(n.Canonical());
    case VI_ATTR_RSRC_CLASS:
      return putText(std::string(n.ClassWord()));
    case VI_ATTR_INTF_TYPE:
      Put<ViUInt16>(out, InterfaceTypeCode(n));
      return VI_SUCCESS;
    case VI_ATTR_INTF_NUM:
      Put<ViUInt16>(out, static_cast<ViUInt16>(n.board));
      return VI_SUCCESS;
    case VI_ATTR_INTF_INST_NAME:
      return putText(InterfaceWord(n) + std::to_string(n.board));
    default:
      break;
  }
  if (CommonAttribute(attr, out)) return VI_SUCCESS;
  if (n.interface == InterfaceType::Gpib && attr == VI_ATTR_GPIB_PRIMARY_ADDR) {
    Put<ViUInt16>(out, static_cast<ViUInt16>(n.primaryAddress));
    return VI_SUCCESS;
  }
  if (n.interface == InterfaceType::Gpib && attr == VI_ATTR_GPIB_SECONDARY_ADDR) {
    Put<ViUInt16>(out, n.secondaryAddress < 0 ? ViUInt16{VI_NO_SEC_ADDR}
                                              : static_cast<ViUInt16>(n.secondaryAddress));
    return VI_SUCCESS;
  }
  if (n.interface == InterfaceType::Usb) {
    switch (attr) {
      case VI_ATTR_MANF_ID:
        Put<ViUInt16>(out, n.vendorId);
        return VI_SUCCESS;
      case VI_ATTR_MODEL_CODE:
        Put<ViUInt16>(out, n.productId);
        return VI_SUCCESS;
      case VI_ATTR_USB_SERIAL_NUM:
        return putText(n.serial);
      case VI_ATTR_USB_INTFC_NUM:
        Put<ViInt16>(out, static_cast<ViInt16>(n.usbInterface < 0 ? 0 : n.usbInterface));
        return VI_SUCCESS;
      case VI_ATTR_USB_PROTOCOL:
        Put<ViInt16>(out, 1);  // USBTMC USB488
        return VI_SUCCESS;
      case VI_ATTR_4882_COMPLIANT:
        Put<ViBoolean>(out, VI_TRUE);
        return VI_SUCCESS;
      default:
        break;
    }
  }
  if (n.interface == InterfaceType::Tcpip) {
    switch (attr) {
      case VI_ATTR_TCPIP_ADDR:
        // The address the connection went to, where the transport knows it; else as written.
        if (s.transport && s.transport->GetAttribute(attr, out) == VI_SUCCESS) return VI_SUCCESS;
        return putText(n.host);
      case VI_ATTR_TCPIP_HOSTNAME:
        return putText(n.host);
      case VI_ATTR_TCPIP_IS_HISLIP:
        if (n.resourceClass != ResourceClass::Instr) break;
        Put<ViBoolean>(out, IsVxi11Device(n.lanDevice) ? VI_FALSE : VI_TRUE);
        return VI_SUCCESS;
      case VI_ATTR_TCPIP_PORT:
        if (n.resourceClass != ResourceClass::Socket) break;
        Put<ViUInt16>(out, n.port);
        return VI_SUCCESS;
      case VI_ATTR_TCPIP_DEVICE_NAME:
        if (n.resourceClass != ResourceClass::Instr) break;
        return putText(n.lanDevice.empty() ? "inst0" : n.lanDevice);
      case VI_ATTR_TCPIP_NODELAY:
        if (n.resourceClass != ResourceClass::Socket) break;
        Put<ViBoolean>(out, VI_TRUE);  // every socket is opened without Nagle's delay
        return VI_SUCCESS;
      case VI_ATTR_TCPIP_HISLIP_VERSION:
      case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB:
      case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN:
        // Negotiated with the instrument: only the HiSLIP transport knows them.
        return s.transport ? s.transport->GetAttribute(attr, out) : VI_ERROR_NSUP_ATTR;
      default:
        break;
    }
  }
  return VI_ERROR_NSUP_ATTR;
}

ViStatus Boolean(ViAttrState value, std::atomic<bool>* into) {
  if (value != VI_TRUE && value != VI_FALSE) return VI_ERROR_NSUP_ATTR_STATE;
  into->store(value == VI_TRUE);
  return VI_SUCCESS;
}

ViStatus SetSessionAttribute(SessionObject& s, ViAttr attr, ViAttrState value) {
  switch (attr) {
    case VI_ATTR_TMO_VALUE:
      if (value > 0xFFFFFFFFull) return VI_ERROR_NSUP_ATTR_STATE;
      s.timeoutMs.store(static_cast<ViUInt32>(value));
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
      if (value > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
      s.termChar.store(static_cast<ViUInt8>(value));
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
      return Boolean(value, &s.termCharEnabled);
    case VI_ATTR_SEND_END_EN:
      return Boolean(value, &s.sendEndEnabled);
    case VI_ATTR_SUPPRESS_END_EN:
      // A GPIB board always ends a read at EOI; linux-gpib has no way to ignore it.
      if (s.name.interface == InterfaceType::Gpib && value == VI_TRUE) {
        return VI_ERROR_NSUP_ATTR_STATE;
      }
      return Boolean(value, &s.suppressEndEnabled);
    case VI_ATTR_FILE_APPEND_EN:
      return Boolean(value, &s.fileAppend);
    case VI_ATTR_USER_DATA:
      s.userData.store(value);
      return VI_SUCCESS;
    case VI_ATTR_IO_PROT:
      return value == VI_PROT_NORMAL ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_DMA_ALLOW_EN:
      return value == VI_FALSE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_TCPIP_NODELAY:
      if (s.name.interface != InterfaceType::Tcpip ||
          s.name.resourceClass != ResourceClass::Socket) {
        return VI_ERROR_NSUP_ATTR;
      }
      return value == VI_TRUE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB:
    case VI_ATTR_TCPIP_HISLIP_OVERLAP_EN:
      return s.transport ? s.transport->SetAttribute(attr, value) : VI_ERROR_NSUP_ATTR;
    case VI_ATTR_MAX_QUEUE_LENGTH: {
      if (value == 0 || value > 0xFFFFFFFFull) return VI_ERROR_NSUP_ATTR_STATE;
      std::lock_guard lock(s.events);
      // The standard allows the length to change only before events are enabled.
      if (!s.queueEnabled.empty()) return VI_ERROR_ATTR_READONLY;
      s.maxQueueLength = static_cast<ViUInt32>(value);
      return VI_SUCCESS;
    }
    default:
      break;
  }
  // Everything else a session knows is read-only; anything it does not know is not supported.
  alignas(8) ViChar probe[VI_FIND_BUFLEN];
  return GetSessionAttribute(s, attr, probe) == VI_SUCCESS ? VI_ERROR_ATTR_READONLY
                                                           : VI_ERROR_NSUP_ATTR;
}

ViStatus GetEventAttribute(const EventObject& e, ViAttr attr, void* out) {
  switch (attr) {
    case VI_ATTR_EVENT_TYPE:
      Put<ViEventType>(out, e.type);
      return VI_SUCCESS;
    default:
      break;
  }
  if (e.type != VI_EVENT_IO_COMPLETION) return VI_ERROR_NSUP_ATTR;
  switch (attr) {
    case VI_ATTR_STATUS:
      Put<ViStatus>(out, e.status);
      return VI_SUCCESS;
    case VI_ATTR_JOB_ID:
      Put<ViJobId>(out, e.jobId);
      return VI_SUCCESS;
    case VI_ATTR_BUFFER:
      Put<ViAddr>(out, e.buffer);
      return VI_SUCCESS;
    case VI_ATTR_RET_COUNT:
      Put<ViUInt64>(out, e.returnCount);
      return VI_SUCCESS;
    case VI_ATTR_RET_COUNT_32:
      Put<ViUInt32>(out, static_cast<ViUInt32>(e.returnCount));
      return VI_SUCCESS;
    case VI_ATTR_OPER_NAME:
      CopyName(static_cast<ViChar*>(out), e.operation);
      return VI_SUCCESS;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

}  // namespace

extern "C" {

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
  return Guarded([&]() -> ViStatus {
    Object o;
    if (!ObjectTable::Instance().Get(vi, &o)) return VI_ERROR_INV_OBJECT;
    if (auto* sp = std::get_if<std::shared_ptr<SessionObject>>(&o)) {
      ViStatus st = SetFormattedAttribute(vi, attrName, attrValue);
      if (st != VI_ERROR_NSUP_ATTR) return st;
      return SetSessionAttribute(**sp, attrName, attrValue);
    }
    alignas(8) ViChar probe[VI_FIND_BUFLEN];
    return CommonAttribute(attrName, probe) ? VI_ERROR_ATTR_READONLY : VI_ERROR_NSUP_ATTR;
  });
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
  return Guarded([&]() -> ViStatus {
    Object o;
    if (!ObjectTable::Instance().Get(vi, &o)) return VI_ERROR_INV_OBJECT;
    if (attrValue == nullptr) return VI_ERROR_USER_BUF;
    if (auto* sp = std::get_if<std::shared_ptr<SessionObject>>(&o)) {
      ViStatus st = GetFormattedAttribute(vi, attrName, attrValue);
      if (st != VI_ERROR_NSUP_ATTR) return st;
      return GetSessionAttribute(**sp, attrName, attrValue);
    }
    if (auto* ep = std::get_if<std::shared_ptr<EventObject>>(&o)) {
      return GetEventAttribute(**ep, attrName, attrValue);
    }
    if (CommonAttribute(attrName, attrValue)) return VI_SUCCESS;
    if (std::holds_alternative<std::shared_ptr<ResourceManagerObject>>(o)) {
      switch (attrName) {
        case VI_ATTR_RSRC_NAME:
          CopyName(static_cast<ViChar*>(attrValue), "");
          return VI_SUCCESS;
        case VI_ATTR_RSRC_LOCK_STATE:
          Put<ViAccessMode>(attrValue, VI_NO_LOCK);
          return VI_SUCCESS;
        case VI_ATTR_RM_SESSION:
          Put<ViSession>(attrValue, vi);
          return VI_SUCCESS;
        default:
          break;
      }
    }
    return VI_ERROR_NSUP_ATTR;
  });
}

ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
  return Guarded([&]() -> ViStatus {
    (void)vi;  // the description does not depend on the session, which may already be broken
    if (desc == nullptr) return VI_ERROR_USER_BUF;
    std::string text = StatusDescription(status);
    if (text.empty()) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "Unknown status value 0x%08X.", static_cast<unsigned>(status));
      CopyName(desc, buf);
      return VI_WARN_UNKNOWN_STATUS;
    }
    CopyName(desc, text);
    return VI_SUCCESS;
  });
}

}  // extern "C"
