// zc4100 pick as a user drives it: a real X server (Xvfb on a display it chooses itself), three
// simulated counters, keys and clicks sent through the X test extension (xdotool).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ctr_list_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace zc::listcontrol;

constexpr int kDpi = 96;    // forced on the program, so the test knows where things are
constexpr int kMargin = 8;  // the pick window's margin around the control
constexpr auto kPatience = std::chrono::seconds(60);  // a bound for a broken run, not a pace

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Waits for a child; -1 when it does not end in time (it is then killed).
int WaitExit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("Xvfb") || !Have("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh)";
    dir_ = fs::temp_directory_path() / ("zc-pick-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "visa.ini")
        << "[GPIB0::22::INSTR]\nsimulate = zc4100\nserial = GP00000022\n"
           "[USB0::0x1A5B::0x1004::AB12345678::INSTR]\nsimulate = zc4100\n"
           "[USB0::0x1A5B::0x1004::AB12345679::INSTR]\nsimulate = zc4100\n";
    StartX();
    setenv("ZC4100_VISA_CONF", (dir_ / "visa.ini").c_str(), 1);
    setenv("ZC_VISA_SYSFS_ROOT", "/nonexistent-sysfs", 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("QT_FONT_DPI", std::to_string(kDpi).c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    // The session bus library that Qt loads on X keeps a buffer until exit; only its reports are
    // silenced, the program's own leaks still fail the run.
    std::ofstream(dir_ / "lsan.supp") << "leak:libdbus-1.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + (dir_ / "lsan.supp").string()).c_str(), 1);
  }
  void TearDown() override {
    if (pick_ > 0 && waitpid(pick_, nullptr, WNOHANG) == 0) {
      kill(pick_, SIGKILL);
      waitpid(pick_, nullptr, 0);
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Xvfb picks a free display and writes its number to the pipe.
  void StartX() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);
  }

  // Starts zc4100 pick and waits for its window; returns the window's id.
  std::string StartPick() {
    const fs::path out = dir_ / "out.txt";
    pick_ = fork();
    if (pick_ == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      const std::string bin = std::string(std::getenv("ZC_BIN_DIR")) + "/zc4100";
      execl(bin.c_str(), "zc4100", "pick", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string window = Shell(
        "timeout 60 xdotool search --sync --onlyvisible --name '^Choose a counter$' | head -n 1");
    // Keys go where the input focus is; give it to the window and wait until it has it.
    if (!window.empty()) Shell("timeout 60 xdotool windowfocus --sync " + window);
    return window;
  }

  struct Outcome {
    int code;
    std::string out;
  };
  Outcome FinishPick() {
    const int code = WaitExit(pick_);
    pick_ = 0;
    return {code, ReadFile(dir_ / "out.txt")};
  }

  // A point inside a child of the control, in the window's coordinates.
  static std::string Centre(const ChildPlacement& p) {
    const int x = kMargin + TwipsToPixels(kFrame1.left + p.left + p.width / 2, kDpi);
    const int y = kMargin + TwipsToPixels(kFrame1.top + p.top + p.height / 2, kDpi);
    return std::to_string(x) + " " + std::to_string(y);
  }

  fs::path dir_;
  pid_t xvfb_ = 0;
  pid_t pick_ = 0;
};

TEST_F(PickTest, ConnectOkThenTheRememberedCounterThenCancel) {
  const std::string chosen =
      "USB0::0x1A5B::0x1004::AB12345678::INSTR\n";  // row 2: GPIB lists first

  std::string window = StartPick();
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "err.txt");
  Shell("xdotool key Home Down");
  Shell("xdotool mousemove --window " + window + " " + Centre(kConnectButton) + " click 1");
  Shell("xdotool key Return");
  Outcome first = FinishPick();
  EXPECT_EQ(first.code, 0) << ReadFile(dir_ / "err.txt");
  EXPECT_EQ(first.out, chosen);
  EXPECT_NE(ReadFile(dir_ / "config/zc4100/pick.ini").find(chosen), std::string::npos);

  // The next time the remembered counter is connected already: OK takes it.
  window = StartPick();
  ASSERT_FALSE(window.empty());
  Shell("xdotool key Return");
  Outcome again = FinishPick();
  EXPECT_EQ(again.code, 0) << ReadFile(dir_ / "err.txt");
  EXPECT_EQ(again.out, chosen);

  window = StartPick();
  ASSERT_FALSE(window.empty());
  Shell("xdotool key Escape");
  Outcome cancelled = FinishPick();
  EXPECT_EQ(cancelled.code, 1);
  EXPECT_EQ(cancelled.out, "");
}

// Without a window to show, or with a wrong command line, pick says why and a script sees no
// counter.
TEST(PickCommandLineTest, RefusesWhatItCannotDo) {
  struct Case {
    const char* env;
    const char* args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "", 1, "no display"},
      {"env", "--timeout soon", 2, "bad --timeout value 'soon'"},
      {"env", "--timeout", 2, "--timeout needs a value"},
      {"env", "USB0::0x1A5B::0x1004::AB12345678::INSTR", 2, "unexpected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string command =
        std::string(c.env) + " " + std::getenv("ZC_BIN_DIR") + "/zc4100 pick " + c.args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    const int status = pclose(pipe);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
