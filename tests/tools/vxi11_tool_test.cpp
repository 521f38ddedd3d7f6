// The tool reaches a LAN counter over VXI-11 as over its raw socket: zc4100-sim serving both from
// one counter, with one received-message log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using zc::testing::Bin;
using zc::testing::Result;
using zc::testing::RunTool;

std::string WaitForPort(const fs::path& file) {
  std::string port;
  for (int i = 0; i < 200 && port.empty(); ++i) {
    std::ifstream(file) >> port;
    if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return port;
}

TEST(Vxi11Tool, QueryOverVxi11BesideTheRawSocket) {
  const fs::path dir = fs::temp_directory_path() / ("zc-vxi11-tool-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path rawPortFile = dir / "port";
  const fs::path vxi11PortFile = dir / "vxi11-port";
  const fs::path simLog = dir / "sim.log";
  const pid_t sim = fork();
  if (sim == 0) {
    execl(Bin("zc4100-sim").c_str(), "zc4100-sim", "--port", "0", "--port-file",
          rawPortFile.c_str(), "--vxi11-portmap-port", "0", "--vxi11-port-file",
          vxi11PortFile.c_str(), "--log", simLog.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(sim, 0);
  const std::string portMapper = WaitForPort(vxi11PortFile);
  const std::string rawPort = WaitForPort(rawPortFile);
  // The port mapper is not on port 111 here: the configuration file says where it is.
  const fs::path conf = dir / "visa.ini";
  std::ofstream(conf) << "[TCPIP0::127.0.0.1::inst0::INSTR]\nportmapper_port = " << portMapper
                      << "\n";
  setenv("ZC4100_VISA_CONF", conf.c_str(), 1);
  Result query = RunTool("query 'TCPIP0::127.0.0.1::inst0::INSTR' '*IDN?'");
  Result raw = RunTool("query TCPIP0::127.0.0.1::" + rawPort + "::SOCKET 'SYST:ERR?'");
  Result find = RunTool("find 'TCPIP?*'");
  // The front panel's session layer and Run Start, as the window runs them.
  Result measure = RunTool("measure 'TCPIP0::127.0.0.1::INSTR' -f Freq -c CH1 -n 2");
  unsetenv("ZC4100_VISA_CONF");
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);

  EXPECT_EQ(query.code, 0) << query.out;
  EXPECT_EQ(query.out.rfind("Zarnith,ZC4100,", 0), 0u) << query.out;
  EXPECT_EQ(raw.code, 0) << raw.out;
  EXPECT_NE(raw.out.find("+0,\"No error\""), std::string::npos) << raw.out;
  EXPECT_EQ(find.code, 0) << find.out;
  EXPECT_NE(find.out.find("TCPIP0::127.0.0.1::inst0::INSTR"), std::string::npos) << find.out;
  EXPECT_EQ(measure.code, 0) << measure.out;
  EXPECT_NE(measure.out.find("Hz"), std::string::npos) << measure.out;

  // One log for both services, in the order the messages came.
  std::vector<std::string> lines;
  std::ifstream in(simLog);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("*IDN?", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("SYST:ERR?", 0), 0u) << lines[1];
  EXPECT_NE(std::find(lines.begin(), lines.end(), "fetch?\\n"), lines.end());
  fs::remove_all(dir);
}

}  // namespace
