#include "office_session.h"

#include <fcntl.h>
#include <osl/process.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <thread>
#include <vector>

extern char** environ;

namespace zc::addin {

using css::uno::Reference;
using ::rtl::OUString;

namespace {

using Clock = std::chrono::steady_clock;

// After the started process has ended (it handed the request to a running office, or failed),
// the running office gets this long to open the pipe.
constexpr auto kAfterHandOver = std::chrono::seconds(20);
constexpr auto kRetryEvery = std::chrono::milliseconds(200);
constexpr int kStartAttempts = 2;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string PipeName() {
  static int serial = 0;
  const auto now = Clock::now().time_since_epoch().count();
  return "zc4100-addin-" + std::to_string(::getpid()) + "-" + std::to_string(now % 1000000007) +
         "-" + std::to_string(++serial);
}

// The local UNO runtime is the office's own, described by its bootstrap files, as Python-UNO
// finds it; the bridge needs the whole office API's types to carry its calls.
Reference<css::uno::XComponentContext> LocalContext(const std::string& programDir) {
  ::rtl::Bootstrap::set("URE_BOOTSTRAP",
                        FromUtf8("vnd.sun.star.pathname:" + programDir + "/fundamentalrc"));
  try {
    return ::cppu::defaultBootstrap_InitialComponentContext(FileUrl(programDir + "/unorc"));
  } catch (const css::uno::Exception& e) {
    throw COfficeError("the UNO runtime in " + programDir + " cannot start: " + ToUtf8(e.Message));
  }
}

}  // namespace

std::string ToUtf8(const OUString& text) {
  return ::rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

OUString FromUtf8(const std::string& text) {
  return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

OUString FileUrl(const std::string& path) {
  OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(FromUtf8(path), url) != osl::FileBase::E_None) {
    return OUString();
  }
  OUString cwd;
  if (!path.starts_with('/') && osl_getProcessWorkingDir(&cwd.pData) == osl_Process_E_None) {
    OUString absolute;
    if (osl::FileBase::getAbsoluteFileURL(cwd, url, absolute) == osl::FileBase::E_None) {
      return absolute;
    }
  }
  return url;
}

OfficeOptions OfficeOptions::FromEnvironment() {
  OfficeOptions o;
  o.programDir = Env("ZC4100_OFFICE_PROGRAM_DIR");
  if (o.programDir.empty()) o.programDir = ZC_LO_PROGRAM_DIR;
  o.profileUrl = Env("ZC4100_OFFICE_PROFILE");
  if (!o.profileUrl.empty() && o.profileUrl.find(':') == std::string::npos) {
    o.profileUrl = ToUtf8(FileUrl(o.profileUrl));
  }
  o.headless = Env("ZC4100_OFFICE_HEADLESS") == "1";
  return o;
}

COfficeSession::~COfficeSession() {
  // A child that became the office outlives us; one that only handed over is collected here.
  if (child_ > 0 && !childReaped_) ::waitpid(child_, nullptr, WNOHANG);
  context_.clear();
  // Closes the bridge now rather than at exit, when its threads may meet a half-torn process.
  try {
    const Reference<css::lang::XComponent> local(local_, css::uno::UNO_QUERY);
    if (local.is()) local->dispose();
  } catch (const css::uno::Exception&) {
  }
}

bool COfficeSession::ChildRunning() {
  if (child_ <= 0 || childReaped_) return false;
  int status = 0;
  const pid_t r = ::waitpid(child_, &status, WNOHANG);
  if (r == child_) {
    childReaped_ = true;
    childStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else if (r < 0) {
    childReaped_ = true;
  }
  return r == 0;
}

std::unique_ptr<COfficeSession> COfficeSession::Start(const OfficeOptions& options) {
  // The bridge writes to its pipe with plain send(): an office that goes away mid-call would
  // end this process by SIGPIPE. Ignored, the call fails with an exception we report instead.
  ::signal(SIGPIPE, SIG_IGN);
  // The bridge writes to its pipe with plain send(): an office that goes away mid-call would
  // end this process by SIGPIPE. Ignored, the call fails with an exception we can report.
  ::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<COfficeSession> session(new COfficeSession);
  const std::string soffice = options.programDir + "/soffice";
  if (::access(soffice.c_str(), X_OK) != 0) throw COfficeError(soffice + " is missing");
  session->local_ = LocalContext(options.programDir);

  const std::string pipe = PipeName();
  std::vector<std::string> args{soffice, "--accept=pipe,name=" + pipe + ";urp;", "--norestore",
                                "--nologo", "--nodefault"};
  if (!options.profileUrl.empty()) args.push_back("-env:UserInstallation=" + options.profileUrl);
  if (options.headless) args.push_back("--headless");

  const Reference<css::bridge::XUnoUrlResolver> resolver =
      css::bridge::UnoUrlResolver::create(session->local_);
  const OUString url = FromUtf8("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
  session->url_ = url;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.startTimeoutMs);
  for (int attempt = 1;; ++attempt) {
    session->Spawn(args);
    std::optional<Clock::time_point> handedOver;
    for (;;) {
      try {
        session->context_.set(resolver->resolve(url), css::uno::UNO_QUERY_THROW);
        return session;
      } catch (const css::connection::NoConnectException&) {
        // not accepting yet
      } catch (const css::uno::Exception& e) {
        throw COfficeError("the office did not answer: " + ToUtf8(e.Message));
      }
      const auto now = Clock::now();
      if (!handedOver && !session->ChildRunning()) {
        if (session->childStatus_ != 0) break;
        handedOver = now;
      }
      if (now > deadline || (handedOver && now - *handedOver > kAfterHandOver)) {
        throw COfficeError("the office did not open its connection in time");
      }
      std::this_thread::sleep_for(kRetryEvery);
    }
    // The office ended without answering. A first start on a new profile now and then does;
    // the second start finds the profile made.
    if (attempt == kStartAttempts || Clock::now() > deadline) {
      throw COfficeError(soffice + " ended with status " + std::to_string(session->childStatus_) +
                         " before answering");
    }
  }
}

bool COfficeSession::Reconnect() {
  context_.clear();
  const Reference<css::bridge::XUnoUrlResolver> resolver =
      css::bridge::UnoUrlResolver::create(local_);
  const auto deadline = Clock::now() + kAfterHandOver;
  while (Clock::now() < deadline) {
    try {
      context_.set(resolver->resolve(url_), css::uno::UNO_QUERY_THROW);
      return true;
    } catch (const css::connection::NoConnectException&) {
    } catch (const css::uno::Exception&) {
      return false;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
  return false;
}

void COfficeSession::Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its own session and no share in our standard files: the office outlives us, and must
  // neither end with the terminal that started Load nor hold open a pipe a caller reads to end.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw COfficeError(args[0] + " cannot run: " + std::strerror(rc));
  child_ = pid;
  childReaped_ = false;
  childStatus_ = 0;
}

Reference<css::frame::XDesktop2> COfficeSession::desktop() const {
  return css::frame::Desktop::create(context_);
}

void COfficeSession::TerminateIfStartedHere() {
  if (!ChildRunning()) return;
  try {
    const Reference<css::frame::XDesktop2> desk = desktop();
    if (desk->getFrames()->getCount() > 0) return;
    desk->terminate();
  } catch (const css::uno::Exception&) {
    // The bridge goes down with the office; that is the point.
  }
  // Let it write its profile and go, so whoever comes next finds the profile free.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (ChildRunning() && Clock::now() < deadline) std::this_thread::sleep_for(kRetryEvery);
}

}  // namespace zc::addin
