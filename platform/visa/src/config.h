// The library's configuration file: simulated instruments and LAN resources, one section each.
//
//   [USB0::0x1A5B::0x1004::AB12345678::INSTR]
//   simulate = zc4100
//   seed = 7
//
//   [TCPIP0::127.0.0.1::5025::SOCKET]
//
// A section named by a resource declares it; "simulate = zc4100" makes it a simulated counter
// (the other keys are the simulator's options), otherwise the resource is real and viFindRsrc
// lists it, as VISA libraries list configured LAN instruments.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resource_name.h"

namespace zc::visa {

inline constexpr const char* kConfigEnvVar = "ZC4100_VISA_CONF";

struct DeclaredResource {
  std::string text;  // the section name as written: what viFindRsrc lists
  ResourceName name;
  bool simulated = false;
  std::vector<std::pair<std::string, std::string>> options;  // simulator options
};

struct Config {
  std::string path;  // "" when no file is configured
  std::vector<DeclaredResource> resources;
  // One line per problem, in file order, each starting "<file>:<line>: " (just "<file>: " for a
  // file that cannot be read). Bytes of the file that a terminal would act on or not show are
  // written as \xNN or \uNNNN, so the lines are safe to print as they are.
  std::vector<std::string> errors;
};

// The configuration in the file named by ZC4100_VISA_CONF (nothing when unset). Bad sections,
// repeated sections or keys (the first one counts), lines that are not key = value, text outside
// any section are skipped and explained in errors; they never stop the rest from loading. A UTF-16
// file is reported and not used. The file is read again only when its name, device, inode, size
// or modification time changes (or, within seconds of a write, its content), so callers may ask
// as often as they like; safe from any thread.
std::shared_ptr<const Config> CurrentConfig();

// A copy of CurrentConfig().
Config LoadConfig();

// Reads and checks the file at path now, without the cache.
Config ReadConfig(const std::string& path);

// Checks configuration file content; path is for the messages and for relative log files.
Config ParseConfig(const std::string& path, std::string_view bytes);

}  // namespace zc::visa
