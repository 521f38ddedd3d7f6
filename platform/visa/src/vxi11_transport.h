// LAN instruments over VXI-11: TCPIP[board]::host[::device]::INSTR, where the LAN device name
// is not a HiSLIP one ("inst0" by default, "gpib0,22" behind a LAN-to-GPIB gateway).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "transport.h"

namespace zc::visa {

// Where the instrument's RPC services are found. A configuration-file section may move the port
// mapper off port 111 or name the core channel's port outright (then no port mapper is asked).
struct Vxi11Ports {
  std::uint16_t portMapper = 111;
  std::uint16_t core = 0;  // 0: ask the port mapper
};

// From a declared resource's keys "portmapper_port" and "core_port" ('-' may stand for '_');
// nullopt with *error saying why for any other key or a value that is not a port.
std::optional<Vxi11Ports> Vxi11PortsFrom(
    const std::vector<std::pair<std::string, std::string>>& options, std::string* error);

// Whether a TCPIP INSTR name's LAN device is reached over VXI-11 (every name but hislipN).
bool IsVxi11Device(const std::string& lanDevice);

// The ports a configuration file gives a declared VXI-11 resource; the defaults otherwise.
Vxi11Ports Vxi11PortsFor(const ResourceName& name, const Config& config);

std::unique_ptr<Transport> MakeVxi11Transport(Vxi11Ports ports = {});

}  // namespace zc::visa
