// A UNO connection to LibreOffice on a private pipe. The office is started with an accept
// request for that pipe; when an office already runs on the same profile, the new process hands
// the request to it and ends, and the connection reaches the running office instead.
#pragma once

#include <sys/types.h>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zc::addin {

namespace css = ::com::sun::star;

// Where the office lives and how to start it. From the environment:
//   ZC4100_OFFICE_PROGRAM_DIR  the office's program folder (default: the one found at build time)
//   ZC4100_OFFICE_PROFILE      the user profile, a file URL or a path (default: the user's own)
//   ZC4100_OFFICE_HEADLESS     1: no windows at all, for tests and machines without a display
struct OfficeOptions {
  std::string programDir;
  std::string profileUrl;
  bool headless = false;
  int startTimeoutMs = 120000;  // a first start on a fresh profile is slow on a busy machine

  static OfficeOptions FromEnvironment();
};

class COfficeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class COfficeSession {
 public:
  ~COfficeSession();
  COfficeSession(const COfficeSession&) = delete;
  COfficeSession& operator=(const COfficeSession&) = delete;

  // Throws COfficeError when the office cannot be started or does not answer in time.
  static std::unique_ptr<COfficeSession> Start(const OfficeOptions& options);

  const css::uno::Reference<css::uno::XComponentContext>& context() const { return context_; }
  css::uno::Reference<css::frame::XDesktop2> desktop() const;

  // Ends the office when this session's own process became the office and it shows no window,
  // so a hidden office does not go on holding the user's profile. An office the user had open
  // is left alone.
  void TerminateIfStartedHere();

  // Connects again on the same pipe after the connection broke mid-call, as it does when an
  // office on a fresh profile restarts itself: the restarted office accepts on that pipe again.
  // False when no office answers there within a while.
  bool Reconnect();

 private:
  COfficeSession() = default;

  void Spawn(std::vector<std::string> args);
  bool ChildRunning();

  pid_t child_ = -1;
  bool childReaped_ = false;
  int childStatus_ = 0;  // once reaped: exit code, or 128 + signal
  css::uno::Reference<css::uno::XComponentContext> local_;
  css::uno::Reference<css::uno::XComponentContext> context_;
  ::rtl::OUString url_;
};

// UNO's text to ours.
std::string ToUtf8(const ::rtl::OUString& text);
::rtl::OUString FromUtf8(const std::string& text);
// An absolute file URL for a path, relative paths taken from the working folder.
::rtl::OUString FileUrl(const std::string& path);

}  // namespace zc::addin
