// Readings logged per second into the workbook in memory: the logging server's whole tick (the
// "fetch?" exchange with the in-process simulated counter, the number parsed, the time stamp and
// value cells written, the count cell updated, the stop condition checked) at interval 0. The
// ticks are fired by hand, so the figure is the logging path alone, with no timer wait in it.
// Peak memory is reported beside it, since a long run keeps every reading in the sheet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "application.h"
#include "logging_state.h"
#include "manual_ports.h"
#include "memory_workbook.h"
#include "scripted_message_box.h"

namespace {

namespace ls = zc::logserver;

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct Run {
  ls::ManualTimers timers;
  ls::SystemClock clock;
  ls::ScriptedMessageBox box;
  std::shared_ptr<ls::MemoryApplication> app = std::make_shared<ls::MemoryApplication>("16.0");
  std::shared_ptr<ls::MemoryWorksheet> sheet;
  std::unique_ptr<ls::cellfeed::Application> server;
};

// A run started as the add-in starts one: no termination, no chart, interval 0.
std::unique_ptr<Run> StartRun(ls::Integer chart) {
  const auto dir = std::filesystem::temp_directory_path() / "zc-bench-logging";
  std::filesystem::create_directories(dir / "Zarnith/Counter/ZC4100");
  std::ofstream(dir / "Zarnith/Counter/ZC4100/ZT4100_TOOL.ini") << "[Information]\n";
  std::ofstream(dir / "visa.ini")
      << "[USB0::0x1A5B::0x1004::BENCH00002::INSTR]\nsimulate = zc4100\nseed = 1\n";
  setenv("ZC4100_DATA_DIR", dir.c_str(), 1);
  setenv("ZC4100_VISA_CONF", (dir / "visa.ini").c_str(), 1);
  setenv("ZC_VISA_SYSFS_ROOT", "/nonexistent-sysfs", 1);

  auto run = std::make_unique<Run>();
  run->app->AddCommandBar(ls::kBarName, 9);
  run->sheet = run->app->workbook().AddWorksheet("Data");
  run->sheet->GetRange("F8")->SetValue(ls::Variant(100.0));
  run->sheet->AddScrollBar();
  run->sheet->AddScrollBar();
  run->server = std::make_unique<ls::cellfeed::Application>(
      ls::HostPorts{&run->box, &run->timers, &run->clock, nullptr});
  run->server->SetApp(run->app);
  run->server->FindDevice();
  if (run->server->m_DevCount < 1) return nullptr;
  run->server->GetIDN(0);
  run->server->m_wkSesn = run->server->m_IDNSesn;
  run->server->SetSheet(run->sheet);
  run->server->SetBegin(1);
  run->server->SetTerimnatingUpon(0);
  run->server->AddChart(chart, ls::kFalse);
  run->server->StartTimer(0, 0);
  return run;
}

void BM_LoggedReading(benchmark::State& state) {
  auto run = StartRun(static_cast<ls::Integer>(state.range(0)));
  if (!run || run->timers.Running().size() != 1) {
    state.SkipWithError("the simulated counter was not found or logging did not start");
    return;
  }
  for (auto _ : state) {
    if (!run->timers.FireOnly()) {
      state.SkipWithError("logging stopped");
      break;
    }
  }
  state.counters["readings/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(run->sheet->UsedRows());
  state.counters["peak_MB"] = PeakRssMb();
  run->server->StopTimer();
}
// 0: no chart (F4 counted); 1: strip chart (F4 and F6 counted, the chart made on the first tick).
BENCHMARK(BM_LoggedReading)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
