// Loading the VISA configuration file of 8,000 and 100,000 sections (half simulated counters,
// half LAN instruments): a full read and check, and the cached answer when nothing changed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "config.h"

namespace {

namespace fs = std::filesystem;

// One file per size, written once and removed at exit.
const std::string& ConfigFile(int sections) {
  static std::map<int, std::string> files;
  auto [it, isNew] = files.try_emplace(sections);
  if (!isNew) return it->second;
  const fs::path path = fs::temp_directory_path() / ("zc-bench-config-" + std::to_string(getpid()) +
                                                     "-" + std::to_string(sections) + ".ini");
  std::ofstream out(path);
  char name[96];
  for (int i = 0; i < sections; ++i) {
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "[USB0::0x1A5B::0x1004::SN%08d::INSTR]\nsimulate = zc4100\n",
                    i);
    } else {
      std::snprintf(name, sizeof name, "[TCPIP0::10.%d.%d.%d::5025::SOCKET]\n", (i >> 16) & 255,
                    (i >> 8) & 255, i & 255);
    }
    out << name << "\n";
  }
  it->second = path.string();
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& [n, p] : files) fs::remove(p);
    });
    return true;
  }();
  (void)cleanup;
  return it->second;
}

void BM_ReadConfig(benchmark::State& state) {
  const std::string& path = ConfigFile(static_cast<int>(state.range(0)));
  std::size_t resources = 0;
  for (auto _ : state) {
    const zc::visa::Config config = zc::visa::ReadConfig(path);
    resources = config.resources.size();
    benchmark::DoNotOptimize(resources);
  }
  state.counters["resources"] = static_cast<double>(resources);
}
BENCHMARK(BM_ReadConfig)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What every viOpenDefaultRM pays once the file has been read: a stat of the file.
void BM_CurrentConfigUnchanged(benchmark::State& state) {
  const std::string& path = ConfigFile(static_cast<int>(state.range(0)));
  // A file time long past, so the cache trusts the file's status alone.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
  setenv(zc::visa::kConfigEnvVar, path.c_str(), 1);
  zc::visa::CurrentConfig();
  for (auto _ : state) benchmark::DoNotOptimize(zc::visa::CurrentConfig());
  unsetenv(zc::visa::kConfigEnvVar);
}
BENCHMARK(BM_CurrentConfigUnchanged)->Arg(8000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
