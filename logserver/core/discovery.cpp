// The search for counters over VISA: one resource manager per interface, every matching
// instrument's session kept open and entered in the device table.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "application.h"
#include "visa.h"

namespace zc::logserver::cellfeed {

namespace {

inline constexpr ViUInt32 kSearchTimeoutMs = 30000;
inline constexpr std::size_t kIdnFieldSize = 255;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Session numbers travel as Longs through the interface; VISA keeps them unsigned.
ViSession AsSession(Long value) {
  return static_cast<ViSession>(value);
}
Long AsLong(ViSession value) {
  return static_cast<Long>(value);
}

}  // namespace

bool IsRecognizedCounter(const std::string& idnReply, const std::string& maker,
                         const std::string& model) {
  const std::string reply = Lower(idnReply);
  const bool productLine = reply.find(Lower(model)) != std::string::npos &&
                           reply.find(Lower(maker)) != std::string::npos;
  return productLine || reply.find(Lower(kOtherCounterModel)) != std::string::npos;
}

Variant Application::FindDevice() {
  for (auto& row : m_DevList) {
    for (auto& cell : row) cell.clear();
  }
  FindRsrc("GPIB?*", "GPIB?*");
  GPIBRM = dfltRM;
  FindRsrc("TCPIP?*", "TCPIP?*");
  TCPIPRM = dfltRM;
  FindRsrc(m_UsbExpr1, m_UsbExpr2);
  USBRM = dfltRM;
  return {};
}

Variant Application::FindRsrc(const std::string& add0, const std::string& add1) {
  ViChar description[VI_FIND_BUFLEN] = {};
  ViSession rm = 0;
  if (viOpenDefaultRM(&rm) < VI_SUCCESS) return {};
  dfltRM = AsLong(rm);
  ViFindList list = 0;
  ViUInt32 count = 0;
  if (viFindRsrc(rm, add0.c_str(), &list, &count, description) < VI_SUCCESS) {
    if (viFindRsrc(rm, add1.c_str(), &list, &count, description) < VI_SUCCESS) return {};
  }
  fList = AsLong(list);
  GetDevSesn(static_cast<Long>(count), dfltRM, description);
  return {};
}

std::string Application::QueryDevice(const std::string& command) {
  const ViSession vi = AsSession(sesn);
  ViUInt32 count = 0;
  viWrite(vi, reinterpret_cast<ViConstBuf>(command.data()), static_cast<ViUInt32>(command.size()),
          &count);
  retcount = static_cast<Long>(count);
  std::vector<ViByte> field(kIdnFieldSize);
  count = 0;
  viRead(vi, field.data(), static_cast<ViUInt32>(field.size()), &count);
  retcount = static_cast<Long>(count);
  // Only what this read delivered: what an earlier, longer reply left in a shared field must not
  // make a stranger's reply look like a counter's.
  return std::string(reinterpret_cast<const char*>(field.data()),
                     std::min<std::size_t>(count, field.size()));
}

Variant Application::GetDevSesn(Long nList, Long dfltRM, std::string rsrcName) {
  while (nList != 0) {
    ViSession vi = 0;
    stat = viOpen(AsSession(dfltRM), rsrcName.c_str(), VI_NULL, 0, &vi);
    sesn = AsLong(vi);
    stat = viSetAttribute(vi, VI_ATTR_TMO_VALUE, kSearchTimeoutMs);
    if (stat < VI_SUCCESS) {
      viClose(vi);
    } else {
      viClear(vi);
      QueryDevice("*esr?");
      const std::string reply = QueryDevice("*idn?");
      if (IsRecognizedCounter(reply, m_Maker, m_Model)) {
        if (m_DevCount < 0 || m_DevCount >= kDevListRows) {
          throw AutomationError(ErrorKind::kSubscript,
                                "device table row " + std::to_string(m_DevCount));
        }
        auto& row = m_DevList[static_cast<std::size_t>(m_DevCount)];
        row[kColIdn] = reply;
        row[kColRsrc] = rsrcName;
        row[kColSession] = std::to_string(sesn);
        row[kColRM] = std::to_string(dfltRM);
        ++m_DevCount;
      }
    }
    ViChar next[VI_FIND_BUFLEN] = {};
    stat = viFindNext(AsSession(fList), next);
    rsrcName = next;
    --nList;
  }
  return {};
}

void Application::GetIDN(Integer i) {
  if (i < 0 || i >= kDevListRows) {
    throw AutomationError(ErrorKind::kSubscript, "device table row " + std::to_string(i));
  }
  const auto& row = m_DevList[static_cast<std::size_t>(i)];
  m_IDNbuff = row[kColIdn];
  m_IDNAddr = row[kColRsrc];
  m_IDNSesn = TextToLong(row[kColSession]);
}

void Application::RMClose() {
  viClose(AsSession(ToLong(USBRM)));
  viClose(AsSession(ToLong(GPIBRM)));
  viClose(AsSession(ToLong(TCPIPRM)));
}

}  // namespace zc::logserver::cellfeed
