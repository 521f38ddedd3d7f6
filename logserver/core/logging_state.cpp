#include "logging_state.h"

#include <cstdio>
#include <vector>

#include "visa.h"

namespace zc::logserver {

LoggingState& SharedLoggingState() {
  static LoggingState state;
  return state;
}

void ResetLoggingState() {
  SharedLoggingState() = LoggingState{};
}

Long LastSheetRow(const LoggingState& s) {
  if (s.m_LastRow > 0) return s.m_LastRow;
  return s.m_ExlVersion > 11 ? 1048576 : 65536;
}

std::string StripControlChars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 32) out.push_back(c);
  }
  return out;
}

std::string StripQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

std::string TrimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

std::string QueryFailed(LoggingState& s, ViStatus status) {
  s.m_Running = kFalse;
  ViChar desc[VI_FIND_BUFLEN] = {};
  if (viStatusDesc(static_cast<ViSession>(s.m_Session), status, desc) < VI_SUCCESS || !desc[0]) {
    // A library that cannot describe the status still leaves the user its number.
    std::snprintf(desc, sizeof desc, "VISA status %d", static_cast<int>(status));
  }
  if (s.ports.messageBox) {
    s.ports.messageBox->MsgBox(desc, "Error status description.", MsgBoxButtons::OK,
                               MsgBoxIcon::None);
  }
  s.BlankReply();
  viClear(static_cast<ViSession>(s.m_Session));
  s.m_IOError = kTrue;
  return {};
}

}  // namespace

std::string QueryInstrument(const std::string& command) {
  LoggingState& s = SharedLoggingState();
  const ViSession vi = static_cast<ViSession>(s.m_Session);
  ViUInt32 count = 0;
  ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>(command.data()),
                            static_cast<ViUInt32>(command.size()), &count);
  s.m_RetCount = static_cast<Long>(count);
  if (status < VI_SUCCESS) return QueryFailed(s, status);
  if (command.find('?') == std::string::npos) {
    s.BlankReply();
    return {};
  }
  std::vector<ViByte> buffer(kReplyBufferSize);
  count = 0;
  status = viRead(vi, buffer.data(), static_cast<ViUInt32>(buffer.size()), &count);
  s.m_RetCount = static_cast<Long>(count);
  if (status < VI_SUCCESS) return QueryFailed(s, status);
  if (count > buffer.size()) count = static_cast<ViUInt32>(buffer.size());
  // The reply fills the fixed buffer from its start; the rest stays blank.
  s.BlankReply();
  s.m_Reply.replace(0, count, reinterpret_cast<const char*>(buffer.data()), count);
  std::string cleaned = TrimSpaces(StripQuotes(StripControlChars(s.m_Reply)));
  s.BlankReply();
  return cleaned;
}

}  // namespace zc::logserver
