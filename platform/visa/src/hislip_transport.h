// HiSLIP: TCPIP[board]::host::hislipN[,port]::INSTR. Two connections to the instrument, a
// synchronous one for data and an asynchronous one for clear, lock, status and remote/local.
#pragma once

#include <memory>
#include <string_view>

#include "transport.h"

namespace zc::visa {

std::unique_ptr<Transport> MakeHislipTransport();

// Whether a TCPIP INSTR resource's LAN device name asks for HiSLIP ("hislip0", "hislip0,4881").
bool IsHislipDevice(std::string_view lanDevice);

}  // namespace zc::visa
