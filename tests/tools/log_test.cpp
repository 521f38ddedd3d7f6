// zc4100 log as a user runs it: a simulated USB counter found by the server's own search, the
// workbook saved as .xlsx and read back with openpyxl.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;

using zc::testing::Bin;
using zc::testing::Result;
using zc::testing::RunTool;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The values of the reading lines ("     1  12:00:00.0  10000000.123"), in order.
std::vector<double> PrintedReadings(const std::string& out) {
  std::vector<double> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    long n = 0;
    char time[16] = {};
    double v = 0;
    if (std::sscanf(line.c_str(), "%ld %15s %lf", &n, time, &v) == 3 && time[2] == ':' &&
        n == static_cast<long>(values.size()) + 1) {
      values.push_back(v);
    }
  }
  return values;
}

// Column B from row 2 down and the count cell F4 of the saved workbook; nullopt-like empty
// result with ok=false when openpyxl cannot read the file.
struct Saved {
  bool ok = false;
  std::vector<double> readings;
  std::string f4;
  std::string a2Format;
};

Saved ReadBook(const fs::path& book) {
  const fs::path script = book.string() + ".py";
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                           "print('F4', ws['F4'].value)\n"
                           "print('A2', ws['A2'].number_format)\n"
                           "r = 2\n"
                           "while isinstance(ws.cell(r, 2).value, (int, float)):\n"
                           "    print('B', repr(float(ws.cell(r, 2).value)))\n"
                           "    r += 1\n";
  Saved saved;
  FILE* pipe =
      popen(("/usr/bin/python3 " + script.string() + " " + book.string() + " 2>&1").c_str(), "r");
  if (!pipe) return saved;
  char buf[512];
  std::string out;
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  saved.ok = pclose(pipe) == 0;
  std::istringstream in(out);
  for (std::string key, rest; in >> key && std::getline(in, rest);) {
    rest = rest.substr(rest.find_first_not_of(' '));
    if (key == "B") saved.readings.push_back(std::stod(rest));
    if (key == "F4") saved.f4 = rest;
    if (key == "A2") saved.a2Format = rest;
  }
  EXPECT_TRUE(saved.ok) << out;
  return saved;
}

bool Near(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

class LogTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zc-log-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "data/Zarnith/Counter/ZC4100");
    std::ofstream(dir_ / "data/Zarnith/Counter/ZC4100/ZT4100_TOOL.ini") << "[Information]\n";
    setenv("ZC4100_DATA_DIR", (dir_ / "data").c_str(), 1);
    setenv("ZC_VISA_SYSFS_ROOT", "/nonexistent-sysfs", 1);
    Configure("[USB0::0x1A5B::0x1004::AB12345678::INSTR]\nsimulate = zc4100\nseed = 1\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Configure(const std::string& text) {
    std::ofstream(dir_ / "visa.ini") << text;
    setenv("ZC4100_VISA_CONF", (dir_ / "visa.ini").c_str(), 1);
  }
  // zc4100 log with these arguments in the background, its stdout in a file.
  pid_t Start(const std::vector<std::string>& args, const fs::path& out) {
    const pid_t pid = fork();
    if (pid == 0) {
      freopen(out.c_str(), "w", stdout);
      std::vector<const char*> argv = {"zc4100", "log"};
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execv(Bin("zc4100").c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    return pid;
  }
  // Waits until cond holds (up to ten seconds).
  template <class F>
  static bool WaitFor(F cond) {
    for (int i = 0; i < 1000; ++i) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path dir_;
};

TEST_F(LogTool, CountedRunSavesEveryPrintedReading) {
  const fs::path book = dir_ / "run.xlsx";
  Result r = RunTool("log --interval 20 --count 3 --save " + book.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("logging USB0::0x1A5B::0x1004::AB12345678::INSTR: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("3 readings saved to " + book.string()), std::string::npos) << r.out;
  const std::vector<double> printed = PrintedReadings(r.out);
  ASSERT_EQ(printed.size(), 3u) << r.out;

  const Saved saved = ReadBook(book);
  ASSERT_EQ(saved.readings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(Near(saved.readings[i], printed[i])) << i;
  EXPECT_EQ(saved.f4, "3");
  EXPECT_EQ(saved.a2Format, "hh:mm:ss.0");
  EXPECT_FALSE(fs::exists(book.string() + ".partial"));
}

// Killed outright, the run still leaves a whole workbook holding all but the last few readings.
TEST_F(LogTool, SaveEveryLeavesAWorkbookWhileRunning) {
  const fs::path book = dir_ / "live.xlsx";
  const fs::path out = dir_ / "out.txt";
  const pid_t pid = Start({"--interval", "20", "--save", book.string(), "--save-every", "2"}, out);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(book); }));
  ASSERT_TRUE(WaitFor([&] { return PrintedReadings(ReadText(out)).size() >= 5; }));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run should still be going";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  const std::vector<double> printed = PrintedReadings(ReadText(out));
  const Saved saved = ReadBook(book);
  EXPECT_EQ(saved.readings.size() % 2, 0u);
  EXPECT_GE(saved.readings.size() + 2, printed.size());
  ASSERT_LE(saved.readings.size(), printed.size());
  for (std::size_t i = 0; i < saved.readings.size(); ++i) {
    EXPECT_TRUE(Near(saved.readings[i], printed[i])) << i;
  }
}

TEST_F(LogTool, InterruptStopsAndSavesEverything) {
  const fs::path book = dir_ / "stopped.xlsx";
  const fs::path out = dir_ / "out.txt";
  const pid_t pid = Start({"--interval", "20", "--save", book.string()}, out);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return PrintedReadings(ReadText(out)).size() >= 3; }));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string text = ReadText(out);
  const std::vector<double> printed = PrintedReadings(text);
  EXPECT_NE(text.find(std::to_string(printed.size()) + " readings saved to"), std::string::npos)
      << text;
  const Saved saved = ReadBook(book);
  ASSERT_EQ(saved.readings.size(), printed.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    EXPECT_TRUE(Near(saved.readings[i], printed[i])) << i;
  }
  EXPECT_EQ(saved.f4, std::to_string(printed.size()));
}

TEST_F(LogTool, MistakesOnTheCommandLine) {
  struct Case {
    std::string args;
    std::string says;
    bool usage;  // the usage text follows
  };
  const Case cases[] = {
      {"log --bogus", "unknown option '--bogus'", true},
      {"log --count 0", "bad --count '0'", true},
      {"log --interval -5", "bad --interval '-5'", true},
      {"log --count 3 --until 00:00:05", "--count and --until exclude each other", true},
      {"log --chart pie", "--chart wants none, strip, histogram or both", true},
      {"log --save-every 5", "--save-every needs --save", true},
      {"log --start soon", "--start wants now, at TIME or trigger", true},
      {"log --start at teatime", "--start at wants a time", true},
      {"log --until 5:00", "--until wants HH:MM:SS", true},
      {"log --bins 1", "bad --bins '1'", true},
      {"log --yes --no", "contradict", true},
      // Fit only once the server works them out: more readings than it can count, no interval.
      {"log --until 10:00:00", "do not fit together", false},
      {"log --interval 0 --until 00:00:05", "do not fit together", false},
  };
  for (const Case& c : cases) {
    Result r = RunTool(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("usage: zc4100 log") != std::string::npos, c.usage) << c.args;
  }
}

TEST_F(LogTool, NoCounterIsAFailure) {
  Result wrong = RunTool("log USB0::0x1A5B::0x1004::NOPE::INSTR --count 1");
  EXPECT_EQ(wrong.code, 1) << wrong.out;
  EXPECT_NE(wrong.out.find("USB0::0x1A5B::0x1004::NOPE::INSTR: "), std::string::npos) << wrong.out;
  Configure("");
  Result none = RunTool("log --count 1");
  EXPECT_EQ(none.code, 1) << none.out;
  EXPECT_NE(none.out.find("no counter found"), std::string::npos) << none.out;
}

// A counter that drops off the bus ends the run as a failure; what was read is still saved.
TEST_F(LogTool, LostCounterEndsTheRunAndKeepsTheReadings) {
  Configure(
      "[USB0::0x1A5B::0x1004::AB12345678::INSTR]\nsimulate = zc4100\nseed = 1\n"
      "disconnect_after = 7\nmax_wait_ms = 20\n");
  const fs::path book = dir_ / "lost.xlsx";
  Result r = RunTool("log --interval 20 --count 50 --save " + book.string());
  EXPECT_EQ(r.code, 1) << r.out;
  const std::vector<double> printed = PrintedReadings(r.out);
  EXPECT_GE(printed.size(), 1u) << r.out;
  EXPECT_LT(printed.size(), 50u) << r.out;
  EXPECT_EQ(ReadBook(book).readings.size(), printed.size());
}

}  // namespace
