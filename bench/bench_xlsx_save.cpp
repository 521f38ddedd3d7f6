// Saving a log of a million readings: through the workbook in memory (filled as logging fills
// it, then saved) beside a bare libxlsxwriter loop writing the same cells. Each runs in its own
// child process so that its peak memory is its own. Figures only; nothing is asserted.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "memory_workbook.h"

namespace {

using Clock = std::chrono::steady_clock;
using zc::logserver::Date;

constexpr long kRows = 1000000;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Reading(long row) {
  return 10.0e6 + (row % 1000) * 0.001;
}
Date Stamp(long row) {
  return Date{46023.5 + row * 0.1 / 86400.0};
}

int RunWorkbook(const std::string& path) {
  auto start = Clock::now();
  zc::logserver::MemoryApplication app;
  auto sheet = app.workbook().AddWorksheet("Log");
  zc::logserver::Worksheet& ws = *sheet;
  ws.GetRange("A1")->SetValue("Time");
  ws.GetRange("B1")->SetValue("Frequency");
  for (long row = 2; row <= kRows + 1; ++row) {
    ws.Cells(row, 1)->SetNumberFormat("hh:mm:ss.0");
    ws.Cells(row, 1)->SetValue(Stamp(row));
    ws.Cells(row, 2)->SetValue(Reading(row));
  }
  double fill = Seconds(start);
  auto saveStart = Clock::now();
  app.workbook().Save(path);
  std::printf("workbook: fill %.2f s, save %.2f s, total %.2f s\n", fill, Seconds(saveStart),
              Seconds(start));
  return 0;
}

int RunBare(const std::string& path) {
  auto start = Clock::now();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Log");
  lxw_format* time = workbook_add_format(wb);
  format_set_num_format(time, "hh:mm:ss.0");
  worksheet_write_string(ws, 0, 0, "Time", nullptr);
  worksheet_write_string(ws, 0, 1, "Frequency", nullptr);
  for (long row = 2; row <= kRows + 1; ++row) {
    auto r = static_cast<lxw_row_t>(row - 1);
    worksheet_write_number(ws, r, 0, Stamp(row).days, time);
    worksheet_write_number(ws, r, 1, Reading(row), nullptr);
  }
  lxw_error e = workbook_close(wb);
  std::printf("bare libxlsxwriter: total %.2f s%s\n", Seconds(start), e ? " (error)" : "");
  return e ? 1 : 0;
}

// Runs one mode in a child and reports the child's peak resident memory.
void Child(const char* mode, int (*run)(const std::string&)) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("bench_xlsx_" + std::to_string(::getpid()) + "_" + mode + ".xlsx"))
                         .string();
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = run(path);
    std::fflush(stdout);
    ::_exit(rc);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::printf("%s: peak memory %.1f MB, file %.1f MB\n", mode, usage.ru_maxrss / 1024.0,
              ec ? 0.0 : size / 1048576.0);
  std::filesystem::remove(path, ec);
}

}  // namespace

int main() {
  std::printf("%ld rows of (time stamp, reading)\n", kRows);
  Child("bare", RunBare);
  Child("workbook", RunWorkbook);
  return 0;
}
