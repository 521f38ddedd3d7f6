// Typed VISA resource names: parsed from text, printed in their canonical form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc::visa {

// Asrl, Vxi, GpibVxi and Pxi names parse (they are valid names) but no transport serves them.
enum class InterfaceType { Gpib, Tcpip, Usb, Asrl, Vxi, GpibVxi, Pxi };
enum class ResourceClass { Instr, Socket, Intfc, Raw, Memacc, Backplane, Servant };

struct ResourceName {
  InterfaceType interface = InterfaceType::Gpib;
  unsigned board = 0;  // the number after the interface word; 0 when omitted
  ResourceClass resourceClass = ResourceClass::Instr;

  // GPIB: primary address 0-30, secondary 0-30 or -1 for none. Secondary 0 is taken as none,
  // as clients such as pyvisa write "::0" for a device without one.
  int primaryAddress = -1;
  int secondaryAddress = -1;

  // USB: vendor and product as numbers, whichever base the text used; serial as written;
  // USB interface number or -1 when omitted. Omitted means the device's first USBTMC interface,
  // and so does 0: the two spellings name one resource.
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serial;
  int usbInterface = -1;

  // TCPIP: host as written; port for SOCKET; LAN device name for INSTR ("inst0" when omitted).
  std::string host;
  std::uint16_t port = 0;
  std::string lanDevice;

  // Interfaces this library does not serve: the address fields as written (VXI logical address,
  // PXI bus/device/function), so the name still prints and compares.
  std::vector<std::string> otherFields;

  // True when a transport of this library can reach the resource; other valid names are
  // "not found" rather than invalid.
  bool Served() const;
  // The interface word as the standard spells it: "GPIB", "USB", "TCPIP", "ASRL", "VXI",
  // "GPIB-VXI", "PXI"; and the class word: "INSTR", "SOCKET", "INTFC", "RAW", ...
  std::string_view InterfaceWord() const;
  std::string_view ClassWord() const;

  // Canonical text: upper-case interface word, board always written, USB identifiers as 0xXXXX,
  // USB interface 0 and GPIB secondary address 0 left out, host names and LAN device names in lower case, IPv6 addresses in
  // their compressed form, class word in upper case. Two names that denote one resource print
  // alike.
  std::string Canonical() const;
};

struct ParsedResourceName {
  std::optional<ResourceName> name;
  std::string error;  // why the text is not a resource name, when name is empty
};

// Parses a resource name as the VISA standard spells it, case-insensitively.
ParsedResourceName ParseResourceName(std::string_view text);

}  // namespace zc::visa
