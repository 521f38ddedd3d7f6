// zc4100 log: the logging server without an office. The server object is driven in the order the
// add-in drives it, into the workbook in memory; each reading is printed as it lands in the sheet
// and the workbook is saved as .xlsx at the end and, if asked, every N readings.
//
// Threads: everything the server does once logging starts runs on the timer thread (StartTimer
// and StopTimer are posted there as one-shot timers), so the server's state keeps its single
// thread. The main thread only waits for the end of the run or for Ctrl-C.
#include "log.h"

#include <signal.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "application.h"
#include "automation.h"
#include "logging_state.h"
#include "manual_ports.h"
#include "memory_workbook.h"
#include "thread_timers.h"
#include "visa.h"

namespace zc::tool {
namespace {

namespace ls = zc::logserver;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kSheetName = "Data";

std::atomic<bool> gInterrupt{false};
void OnSignal(int) {
  gInterrupt = true;
}

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zc4100 log [RESOURCE] [--interval MS] [--start now|at TIME|trigger]\n"
      "                  [--count N | --until HH:MM:SS] [--chart none|strip|histogram|both]\n"
      "                  [--in-sheet] [--points N] [--bins N] [--save FILE.xlsx]\n"
      "                  [--save-every N] [--yes | --no]\n"
      "\n"
      "Logs readings into a workbook as the spreadsheet add-in does, printing each one. RESOURCE\n"
      "defaults to the first counter the search finds. Ctrl-C stops the run; the workbook is\n"
      "saved at the end.\n"
      "\n"
      "  --interval MS           time between readings (default 1000)\n"
      "  --start now             start at once (default)\n"
      "  --start at TIME         start at TIME (\"14:30:00\" today, or \"2026/12/24 08:00:00\")\n"
      "  --start trigger         arm the counter for an external start and wait for it\n"
      "  --count N               stop after N readings\n"
      "  --until HH:MM:SS        stop after logging for that long (under 10 hours)\n"
      "                          (neither: log until Ctrl-C)\n"
      "  --chart KIND            none (default), strip, histogram or both\n"
      "  --in-sheet              embed the charts in the data sheet instead of chart sheets\n"
      "  --points N              strip chart window in readings (default 100)\n"
      "  --bins N                histogram bins, 2 to 1000 (default 10)\n"
      "  --save FILE.xlsx        save the workbook to FILE.xlsx at the end\n"
      "  --save-every N          also save after every N readings (needs --save)\n"
      "  --yes, --no             the answer to the question Ctrl-C asks while a trigger is\n"
      "                          awaited (default --yes: stop)\n"
      "\n"
      "Exit codes: 0 done, 1 no counter or the instrument or the file failed, 2 wrong command "
      "line.\n",
      out);
}

struct LogArgs {
  std::string resource;
  long intervalMs = 1000;
  ls::Long begin = 1;
  std::string atTime;
  long count = -1;    // -1: not counting
  std::string until;  // empty: no stop time
  ls::Integer chart = 0;
  bool inSheet = false;
  long points = 100;
  long bins = 10;
  std::string savePath;
  long saveEvery = 0;
  bool answerYes = true;
  bool help = false;
};

bool ParseNumber(const std::string& text, long min, long max, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseLogArgs(const std::vector<std::string>& argv, LogArgs* a, std::string* error) {
  bool answered = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    std::string v;
    auto value = [&]() {
      if (i + 1 >= argv.size()) {
        *error = arg + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    auto number = [&](long min, long max, long* out) {
      if (!value()) return false;
      if (ParseNumber(v, min, max, out)) return true;
      *error = "bad " + arg + " '" + v + "'";
      return false;
    };
    if (arg == "-h" || arg == "--help") {
      a->help = true;
    } else if (arg == "--interval") {
      if (!number(0, 0x7FFFFFFFL, &a->intervalMs)) return false;
    } else if (arg == "--start") {
      if (!value()) return false;
      if (v == "now") {
        a->begin = 1;
      } else if (v == "trigger") {
        a->begin = 3;
      } else if (v == "at") {
        if (!value()) return false;
        a->begin = 2;
        a->atTime = v;
      } else {
        *error = "--start wants now, at TIME or trigger, not '" + v + "'";
        return false;
      }
    } else if (arg == "--count" || arg == "-n") {
      if (!number(1, 0x7FFFFFFFL, &a->count)) return false;
    } else if (arg == "--until") {
      if (!value()) return false;
      a->until = v;
    } else if (arg == "--chart") {
      if (!value()) return false;
      static const char* const kKinds[] = {"none", "strip", "histogram", "both"};
      a->chart = -1;
      for (int k = 0; k < 4; ++k) {
        if (v == kKinds[k]) a->chart = static_cast<ls::Integer>(k);
      }
      if (a->chart < 0) {
        *error = "--chart wants none, strip, histogram or both, not '" + v + "'";
        return false;
      }
    } else if (arg == "--in-sheet") {
      a->inSheet = true;
    } else if (arg == "--points") {
      if (!number(1, 1048575, &a->points)) return false;
    } else if (arg == "--bins") {
      if (!number(2, 1000, &a->bins)) return false;
    } else if (arg == "--save") {
      if (!value()) return false;
      a->savePath = v;
    } else if (arg == "--save-every") {
      if (!number(1, 0x7FFFFFFFL, &a->saveEvery)) return false;
    } else if (arg == "--yes" || arg == "--no") {
      if (answered && a->answerYes != (arg == "--yes")) {
        *error = "--yes and --no contradict each other";
        return false;
      }
      answered = true;
      a->answerYes = arg == "--yes";
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option '" + arg + "'";
      return false;
    } else if (a->resource.empty()) {
      a->resource = arg;
    } else {
      *error = "more than one resource given";
      return false;
    }
  }
  if (a->count >= 0 && !a->until.empty()) {
    *error = "--count and --until exclude each other";
    return false;
  }
  if (a->saveEvery > 0 && a->savePath.empty()) {
    *error = "--save-every needs --save FILE.xlsx";
    return false;
  }
  return true;
}

// Message boxes on stderr. A Yes/No question is answered as the command line says; a box that
// reports a failure makes the run end with exit code 1.
class TerminalMessageBox : public ls::MessageBoxPort {
 public:
  explicit TerminalMessageBox(bool answerYes) : answerYes_(answerYes) {}

  ls::MsgBoxResult MsgBox(const std::string& text, const std::string& title,
                          ls::MsgBoxButtons buttons, ls::MsgBoxIcon, ls::MsgBoxDefault) override {
    if (muted_.count(text)) return ls::MsgBoxResult::OK;
    std::string shown;
    for (char c : text) {
      if (c != '\r') shown += c;
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), shown.c_str());
    if (buttons == ls::MsgBoxButtons::YesNo || buttons == ls::MsgBoxButtons::YesNoCancel) {
      std::fprintf(stderr, "(answered %s)\n", answerYes_ ? "Yes" : "No");
      return answerYes_ ? ls::MsgBoxResult::Yes : ls::MsgBoxResult::No;
    }
    // Every box with only an OK button reports something that went wrong.
    ++failures;
    return ls::MsgBoxResult::OK;
  }
  // Said once by the tool itself; the server would repeat it for every option it saves.
  void Mute(const std::string& text) { muted_.insert(text); }

  std::atomic<int> failures{0};

 private:
  bool answerYes_;
  std::set<std::string> muted_;
};

// The server's timers, watched: after every tick the tool prints what the tick wrote, and it
// knows the run is over once the server has no timer left.
class WatchedTimers : public ls::TimerPort {
 public:
  ls::TimerId SetTimer(std::uint32_t elapseMs, ls::TimerCallback callback) override {
    const ls::TimerId id =
        inner_.SetTimer(elapseMs, [this, callback = std::move(callback)](ls::TimerId tick) {
          callback(tick);
          if (afterTick) afterTick();
        });
    if (id != 0) live_.insert(id);
    return id;
  }
  bool KillTimer(ls::TimerId id) override {
    live_.erase(id);
    return inner_.KillTimer(id);
  }
  // Runs f once on the timer thread, after what is due before it.
  void Post(std::function<void()> f) {
    inner_.SetTimer(0, [this, f = std::move(f)](ls::TimerId id) {
      inner_.KillTimer(id);
      f();
    });
  }
  // Only on the timer thread, or once the run is over.
  bool Idle() const { return live_.empty(); }

  std::function<void()> afterTick;

 private:
  ls::ThreadTimers inner_;
  std::set<ls::TimerId> live_;
};

// The worksheet as the add-in's template prepares it: headers, the chart settings cells, labels
// beside them, and the two scroll bars of the strip chart.
void PrepareSheet(ls::MemoryWorksheet& sheet, ls::Integer chart, long points, long bins) {
  struct Label {
    const char* cell;
    const char* text;
  };
  auto put = [&](const std::vector<Label>& labels) {
    for (const Label& l : labels) sheet.GetRange(l.cell)->SetValue(ls::Variant(l.text));
  };
  put({{"A1", "Time"}, {"B1", "Reading"}});
  const bool histogram = chart == 2 || chart == 3;
  if (histogram) put({{"C1", "Bin"}, {"D1", "Count"}, {"E1", "Cumulative"}, {"F1", "Start at"}});
  switch (chart) {
    case 0:
      put({{"E1", "Start at"}, {"E4", "Readings"}});
      break;
    case 1:
      put({{"E1", "Start at"}, {"E4", "Readings"}, {"E6", "Window end"}, {"E8", "Window"}});
      sheet.GetRange("F8")->SetValue(ls::Variant(static_cast<double>(points)));
      break;
    case 2:
      put({{"F3", "Points"},
           {"F4", "Readings"},
           {"F6", "Bins"},
           {"F7", "Min"},
           {"F8", "Max"},
           {"F9", "Bin width"},
           {"F10", "Bins used"}});
      sheet.GetRange("G3")->SetValue(ls::Variant(static_cast<double>(points)));
      sheet.GetRange("G6")->SetValue(ls::Variant(static_cast<double>(bins)));
      break;
    case 3:
      put({{"F4", "Readings"},
           {"F6", "Window end"},
           {"F8", "Window"},
           {"F10", "Bins"},
           {"F11", "Min"},
           {"F12", "Max"},
           {"F13", "Bin width"},
           {"F14", "Bins used"}});
      sheet.GetRange("G8")->SetValue(ls::Variant(static_cast<double>(points)));
      sheet.GetRange("G10")->SetValue(ls::Variant(static_cast<double>(bins)));
      break;
    default:
      break;
  }
  sheet.AddScrollBar();
  sheet.AddScrollBar();
}

std::string TimeOfDay(const ls::Variant& v) {
  if (!v.IsDate()) return "--:--:--.-";
  const double day = v.AsDate().days;
  double tenths = std::round((day - std::floor(day)) * 864000.0);
  const long t = static_cast<long>(tenths) % 864000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%ld", t / 36000, t / 600 % 60, t / 10 % 60,
                t % 10);
  return buf;
}

// A start time without a date means today, as a user at a terminal means it.
bool StartTimeText(const std::string& text, std::string* out, std::string* error) {
  ls::Date when;
  try {
    when = ls::TextToDate(text);
  } catch (const ls::AutomationError&) {
    *error = "--start at wants a time or a date and time, not '" + text + "'";
    return false;
  }
  *out = text;
  if (when.days >= 0 && when.days < 1) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%Y/%m/%d ", &tm);
    *out = date + text;
  }
  return true;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

int Log(const std::vector<std::string>& argv) {
  LogArgs args;
  std::string error;
  if (!ParseLogArgs(argv, &args, &error)) {
    std::fprintf(stderr, "zc4100 log: %s\n", error.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (args.help) {
    PrintUsage(stdout);
    return 0;
  }
  std::setlocale(LC_NUMERIC, "C");
  std::string atTime;
  std::vector<std::string> stopTime;
  if (args.begin == 2 && !StartTimeText(args.atTime, &atTime, &error)) {
    std::fprintf(stderr, "zc4100 log: %s\n", error.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (!args.until.empty()) {
    std::string part;
    for (char c : args.until + ":") {
      if (c != ':') {
        part += c;
        continue;
      }
      long unused = 0;
      if (!ParseNumber(part, 0, 32767, &unused)) break;
      stopTime.push_back(part);
      part.clear();
    }
    if (stopTime.size() != 3 || args.until.back() == ':') {
      std::fprintf(stderr, "zc4100 log: --until wants HH:MM:SS, not '%s'\n", args.until.c_str());
      PrintUsage(stderr);
      return kExitUsage;
    }
  }

  TerminalMessageBox box(args.answerYes);
  WatchedTimers timers;
  ls::SystemClock clock;
  const std::string ini = ls::cellfeed::CommonDataFolder() + ls::cellfeed::kIniRelPath;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ini, ec)) {
    std::fprintf(stderr, "zc4100 log: warning: no settings file %s; the options are not kept\n",
                 ini.c_str());
    box.Mute("The folder does not exist");
    box.Mute("Loss of important files, please re-install the application.");
  }

  auto app = std::make_shared<ls::MemoryApplication>("16.0");
  app->AddCommandBar(ls::kBarName, 9);
  std::shared_ptr<ls::MemoryWorksheet> sheet = app->workbook().AddWorksheet(kSheetName);
  PrepareSheet(*sheet, args.chart, args.points, args.bins);

  auto server =
      std::make_unique<ls::cellfeed::Application>(ls::HostPorts{&box, &timers, &clock, nullptr});
  ViSession directRm = VI_NULL;
  std::string resource, idn;
  try {
    server->SetApp(app);
    server->FindDevice();
    for (ls::Integer i = 0; i < server->m_DevCount; ++i) {
      server->GetIDN(i);
      if (args.resource.empty() ||
          strcasecmp(server->m_IDNAddr.c_str(), args.resource.c_str()) == 0) {
        resource = server->m_IDNAddr;
        idn = Trimmed(server->m_IDNbuff);
        server->m_wkSesn = server->m_IDNSesn;
        break;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zc4100 log: %s\n", e.what());
    return kExitFailed;
  }
  if (resource.empty() && !args.resource.empty()) {
    // A counter the search does not look for (a LAN counter on a raw socket, say).
    ViSession vi = VI_NULL;
    ViStatus st = viOpenDefaultRM(&directRm);
    if (st >= VI_SUCCESS) st = viOpen(directRm, args.resource.c_str(), VI_NO_LOCK, 0, &vi);
    if (st < VI_SUCCESS) {
      char desc[VI_FIND_BUFLEN] = {};
      viStatusDesc(directRm, st, desc);
      std::fprintf(stderr, "zc4100 log: %s: %s\n", args.resource.c_str(), desc);
      if (directRm != VI_NULL) viClose(directRm);
      return kExitFailed;
    }
    resource = args.resource;
    server->m_wkSesn = static_cast<ls::Long>(vi);
  }
  if (resource.empty()) {
    std::fprintf(stderr, "zc4100 log: no counter found\n");
    return kExitFailed;
  }

  const std::string bookName =
      args.savePath.empty() ? "Book1" : std::filesystem::path(args.savePath).filename().string();
  try {
    server->SetSheet(sheet);
    server->SetWorkbooksName(bookName);
    server->SetNumberOfReading(static_cast<ls::Long>(args.count > 0 ? args.count : 0));
    server->SetBegin(args.begin);
    if (args.begin == 2) server->SetAtTime(atTime);
    server->SetTerimnatingUpon(args.count > 0 ? 1 : !stopTime.empty() ? 2 : 0);
    if (!stopTime.empty()) {
      server->SetStopTime(stopTime[0], stopTime[1], stopTime[2],
                          static_cast<ls::Long>(args.intervalMs));
    }
    server->AddChart(args.chart, args.inSheet ? ls::kTrue : ls::kFalse);
  } catch (const ls::AutomationError& e) {
    std::fprintf(stderr, "zc4100 log: the options do not fit together: %s\n", e.what());
    if (directRm != VI_NULL) viClose(directRm);
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zc4100 log: %s\n", e.what());
    if (directRm != VI_NULL) viClose(directRm);
    return kExitFailed;
  }

  std::printf("logging %s%s%s every %ld ms\n", resource.c_str(), idn.empty() ? "" : ": ",
              idn.c_str(), args.intervalMs);
  std::fflush(stdout);

  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  auto finish = [&] {
    std::lock_guard lock(doneMutex);
    done = true;
    doneChanged.notify_all();
  };

  // From here on only on the timer thread until the run is over.
  long printed = 0;
  long savedAt = 0;
  bool saveFailed = false;
  std::string status;
  auto save = [&] {
    try {
      app->workbook().Save(args.savePath);
      savedAt = printed;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zc4100 log: cannot save %s: %s\n", args.savePath.c_str(), e.what());
      saveFailed = true;
    }
  };
  auto afterTick = [&] {
    for (long row = printed + 2; sheet->CellValue(row, 2).IsDouble(); ++row) {
      ++printed;
      std::printf("%6ld  %s  %.12g\n", printed, TimeOfDay(sheet->CellValue(row, 1)).c_str(),
                  sheet->CellValue(row, 2).AsDouble());
    }
    std::fflush(stdout);
    if (app->statusBar != status) {
      status = app->statusBar;
      // The waiting texts tell the user why nothing is printed yet.
      if (status != "Reading..." && status != "Ready" && !status.empty()) {
        std::fprintf(stderr, "%s\n", status.c_str());
      }
    }
    if (args.saveEvery > 0 && printed - savedAt >= args.saveEvery) save();
    if (timers.Idle()) finish();
  };
  timers.afterTick = afterTick;

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  timers.Post([&] {
    server->StartTimer(static_cast<ls::Long>(args.intervalMs), 0);
    // The function query failed: the server's ticks would do nothing until STOP.
    if (ls::SharedLoggingState().m_IOError) server->StopTimer();
    if (timers.Idle()) finish();
  });
  {
    std::unique_lock lock(doneMutex);
    while (!done) {
      doneChanged.wait_for(lock, std::chrono::milliseconds(50));
      if (!done && gInterrupt.exchange(false)) {
        timers.Post([&] {
          try {
            server->StopTimer();
          } catch (const std::exception& e) {
            std::fprintf(stderr, "zc4100 log: %s\n", e.what());
          }
          afterTick();
        });
      }
    }
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  if (!args.savePath.empty()) {
    save();
    if (!saveFailed) std::printf("%ld readings saved to %s\n", printed, args.savePath.c_str());
  }
  std::fflush(stdout);
  server.reset();
  if (directRm != VI_NULL) viClose(directRm);
  return box.failures > 0 || saveFailed ? kExitFailed : 0;
}

}  // namespace zc::tool
