/*
 * Checks the resource-name parser against a table of accepted names and a table of rejected ones.
 * Small builder functions set only the fields a given name should fill, and Fields ties every
 * field into one tuple so a single EXPECT_EQ compares a whole parsed name. Each accepted case
 * checks three things: the parsed fields, the canonical text, and that the canonical text parses
 * back to itself. Each rejected case must yield no name and an error containing a given phrase.
 * Further tests cover the syntax hint and the quoted input in errors, which parsed interfaces are
 * served, and that error text stays printable and short.
 */
#include "resource_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zc::visa {
namespace {

// std::tie yields a tuple of references, so comparing two results compares every field in order,
// and gtest prints both tuples on a mismatch. A field added to ResourceName but not listed here
// goes unchecked by every comparison in this file.
auto Fields(const ResourceName& n) {
  return std::tie(n.interface, n.board, n.resourceClass, n.primaryAddress, n.secondaryAddress,
                  n.vendorId, n.productId, n.serial, n.usbInterface, n.host, n.port, n.lanDevice,
                  n.otherFields);
}

// A secondary address of -1 stands for none. Gpib(0, 22) is expected for "GPIB0::22::INSTR", so
// the default resourceClass must compare equal to whatever the parser sets for INSTR.
ResourceName Gpib(unsigned board, int primary, int secondary = -1) {
  ResourceName n;
  n.interface = InterfaceType::Gpib;
  n.board = board;
  n.primaryAddress = primary;
  n.secondaryAddress = secondary;
  return n;
}

// Leaves both addresses at their defaults, which the parser must also produce for a name such as
// "GPIB0::INTFC" that has no address.
ResourceName GpibIntfc(unsigned board) {
  ResourceName n;
  n.interface = InterfaceType::Gpib;
  n.board = board;
  n.resourceClass = ResourceClass::Intfc;
  return n;
}

// usbInterface -1 means the name gave no interface number. An explicit 0 stays 0 in the fields,
// although the canonical text drops it.
ResourceName Usb(unsigned board, std::uint16_t vendor, std::uint16_t product, std::string serial,
                 int usbInterface = -1) {
  ResourceName n;
  n.interface = InterfaceType::Usb;
  n.board = board;
  n.vendorId = vendor;
  n.productId = product;
  n.serial = std::move(serial);
  n.usbInterface = usbInterface;
  return n;
}

// The port is 16 bits wide, so 65535 is the highest port a case can expect; the rejected table
// checks that 65536 is refused.
ResourceName TcpipSocket(unsigned board, std::string host, std::uint16_t port) {
  ResourceName n;
  n.interface = InterfaceType::Tcpip;
  n.board = board;
  n.resourceClass = ResourceClass::Socket;
  n.host = std::move(host);
  n.port = port;
  return n;
}

// A name of an interface this library parses but does not serve.
ResourceName Other(InterfaceType type, unsigned board, ResourceClass rc,
                   std::vector<std::string> fields = {}) {
  ResourceName n;
  n.interface = type;
  n.board = board;
  n.resourceClass = rc;
  // The address fields of interfaces that are parsed but not served are kept as text. The PXI case
  // shows the parser upper-cases word fields ("chassis1" becomes "CHASSIS1") while "2-12.1" passes
  // through unchanged.
  n.otherFields = std::move(fields);
  return n;
}

// Built on Usb with board 0 and no interface number, so a RAW name differs from the matching INSTR
// name only in its class.
ResourceName UsbRaw(std::uint16_t vendor, std::uint16_t product, std::string serial) {
  ResourceName n = Usb(0, vendor, product, std::move(serial));
  n.resourceClass = ResourceClass::Raw;
  return n;
}

// host and lanDevice hold the text the parser keeps, not the canonical spelling.
// "Bench-Counter.lab.local" and "INST1" stay as typed here, while Canonical lower-cases both.
ResourceName TcpipInstr(unsigned board, std::string host, std::string lanDevice) {
  ResourceName n;
  n.interface = InterfaceType::Tcpip;
  n.board = board;
  n.host = std::move(host);
  n.lanDevice = std::move(lanDevice);
  return n;
}

// text is the input, expected is the full field set the parser must fill, and canonical is the
// exact string Canonical must print.
struct ValidCase {
  std::string text;
  ResourceName expected;
  std::string canonical;
};

// Parsing keeps spellings while Canonical normalises them. "GPIB0::22::0::INSTR" stores secondary
// 0, yet its canonical text omits it. "GPIB0::0::30" reads 30 as the secondary address and adds
// the INSTR class. Leading zeros are accepted, so "GPIB00::022" gives board 0, primary 22.
// "0x0001A5B" and decimal 6747 both become 0x1A5B, printed as four upper-case hex digits. A TCPIP
// name without a LAN device is given "inst0".
const ValidCase kValid[] = {
    {"GPIB0::22::INSTR", Gpib(0, 22), "GPIB0::22::INSTR"},
    {"GPIB::22", Gpib(0, 22), "GPIB0::22::INSTR"},
    {"GPIB0::22::3::INSTR", Gpib(0, 22, 3), "GPIB0::22::3::INSTR"},
    {"GPIB0::22::0::INSTR", Gpib(0, 22, 0), "GPIB0::22::INSTR"},  // pyvisa's spelling
    {"gpib1::5::instr", Gpib(1, 5), "GPIB1::5::INSTR"},
    {"GPIB2::30::INSTR", Gpib(2, 30), "GPIB2::30::INSTR"},
    {"GPIB0::0::30", Gpib(0, 0, 30), "GPIB0::0::30::INSTR"},
    {"GPIB00::022::INSTR", Gpib(0, 22), "GPIB0::22::INSTR"},
    {"GPIB0::INTFC", GpibIntfc(0), "GPIB0::INTFC"},
    {"gpib3::intfc", GpibIntfc(3), "GPIB3::INTFC"},
    // Hexadecimal and decimal identifiers are the same numbers.
    {"USB0::0x1A5B::0x1004::AB12345678::INSTR", Usb(0, 0x1A5B, 0x1004, "AB12345678"),
     "USB0::0x1A5B::0x1004::AB12345678::INSTR"},
    // Interface 0 and no interface number are one resource: the first USBTMC interface.
    {"USB0::6747::4100::AB12345678::0::INSTR", Usb(0, 0x1A5B, 0x1004, "AB12345678", 0),
     "USB0::0x1A5B::0x1004::AB12345678::INSTR"},
    {"USB0::0x1A5B::0x1004::AB12345678::2::INSTR", Usb(0, 0x1A5B, 0x1004, "AB12345678", 2),
     "USB0::0x1A5B::0x1004::AB12345678::2::INSTR"},
    {"USB::0x1A5B::0x1004::AB12345678", Usb(0, 0x1A5B, 0x1004, "AB12345678"),
     "USB0::0x1A5B::0x1004::AB12345678::INSTR"},
    {"usb1::0X1a5b::0x1004::sn-01_A.b::instr", Usb(1, 0x1A5B, 0x1004, "sn-01_A.b"),
     "USB1::0x1A5B::0x1004::sn-01_A.b::INSTR"},
    {"USB0::0xFFFF::0::S::255", Usb(0, 0xFFFF, 0, "S", 255), "USB0::0xFFFF::0x0000::S::255::INSTR"},
    {"USB0::0x0001A5B::65535::7", Usb(0, 0x1A5B, 0xFFFF, "7"), "USB0::0x1A5B::0xFFFF::7::INSTR"},
    // A serial that spells a class word is still a serial once the class word follows.
    {"USB0::1::2::INSTR::INSTR", Usb(0, 1, 2, "INSTR"), "USB0::0x0001::0x0002::INSTR::INSTR"},
    {"TCPIP0::127.0.0.1::5025::SOCKET", TcpipSocket(0, "127.0.0.1", 5025),
     "TCPIP0::127.0.0.1::5025::SOCKET"},
    {"tcpip::h::65535::socket", TcpipSocket(0, "h", 65535), "TCPIP0::h::65535::SOCKET"},
    {"TCPIP::192.168.0.5::INSTR", TcpipInstr(0, "192.168.0.5", "inst0"),
     "TCPIP0::192.168.0.5::inst0::INSTR"},
    {"TCPIP1::Bench-Counter.lab.local::hislip0::instr",
     TcpipInstr(1, "Bench-Counter.lab.local", "hislip0"),
     "TCPIP1::bench-counter.lab.local::hislip0::INSTR"},
    {"TCPIP0::h::INST1", TcpipInstr(0, "h", "INST1"), "TCPIP0::h::inst1::INSTR"},
    {"TCPIP0::localhost::gpib0,5", TcpipInstr(0, "localhost", "gpib0,5"),
     "TCPIP0::localhost::gpib0,5::INSTR"},
    {"TCPIP0::[::1]::INSTR", TcpipInstr(0, "[::1]", "inst0"), "TCPIP0::[::1]::inst0::INSTR"},
    {"TCPIP0::[fe80::1%eth0]::5025::SOCKET", TcpipSocket(0, "[fe80::1%eth0]", 5025),
     "TCPIP0::[fe80::1%eth0]::5025::SOCKET"},
    {"TCPIP0::[::ffff:10.0.0.1]", TcpipInstr(0, "[::ffff:10.0.0.1]", "inst0"),
     "TCPIP0::[::ffff:10.0.0.1]::inst0::INSTR"},
    // One IPv6 address, many spellings: the compressed lower-case form is canonical.
    {"TCPIP0::[0:0:0:0:0:0:0:1]::5025::SOCKET", TcpipSocket(0, "[0:0:0:0:0:0:0:1]", 5025),
     "TCPIP0::[::1]::5025::SOCKET"},
    {"TCPIP0::[FE80:0::00AB%eth0]::5025::SOCKET", TcpipSocket(0, "[FE80:0::00AB%eth0]", 5025),
     "TCPIP0::[fe80::ab%eth0]::5025::SOCKET"},
    // Valid names of interfaces and classes no transport here serves.
    {"ASRL1::INSTR", Other(InterfaceType::Asrl, 1, ResourceClass::Instr), "ASRL1::INSTR"},
    {"asrl2", Other(InterfaceType::Asrl, 2, ResourceClass::Instr), "ASRL2::INSTR"},
    {"VXI0::1::INSTR", Other(InterfaceType::Vxi, 0, ResourceClass::Instr, {"1"}), "VXI0::1::INSTR"},
    {"GPIB-VXI1::8", Other(InterfaceType::GpibVxi, 1, ResourceClass::Instr, {"8"}),
     "GPIB-VXI1::8::INSTR"},
    {"VXI::MEMACC", Other(InterfaceType::Vxi, 0, ResourceClass::Memacc), "VXI0::MEMACC"},
    {"VXI0::BACKPLANE", Other(InterfaceType::Vxi, 0, ResourceClass::Backplane), "VXI0::BACKPLANE"},
    {"VXI0::SERVANT", Other(InterfaceType::Vxi, 0, ResourceClass::Servant), "VXI0::SERVANT"},
    {"PXI0::2-12.1::INSTR", Other(InterfaceType::Pxi, 0, ResourceClass::Instr, {"2-12.1"}),
     "PXI0::2-12.1::INSTR"},
    {"pxi0::chassis1::slot3",
     Other(InterfaceType::Pxi, 0, ResourceClass::Instr, {"CHASSIS1", "SLOT3"}),
     "PXI0::CHASSIS1::SLOT3::INSTR"},
    {"PXI0::MEMACC", Other(InterfaceType::Pxi, 0, ResourceClass::Memacc), "PXI0::MEMACC"},
    {"USB0::1::2::S::RAW", UsbRaw(1, 2, "S"), "USB0::0x0001::0x0002::S::RAW"},
    {"GPIB0::SERVANT", Other(InterfaceType::Gpib, 0, ResourceClass::Servant), "GPIB0::SERVANT"},
    {"TCPIP0::SERVANT", Other(InterfaceType::Tcpip, 0, ResourceClass::Servant), "TCPIP0::SERVANT"},
};

// SCOPED_TRACE tags every failure with the input text. Because ASSERT_TRUE ends the whole test,
// the first case that fails to parse stops all later cases from running.
TEST(ResourceName, ParsesFieldsAndPrintsCanonicalText) {
  for (const ValidCase& c : kValid) {
    SCOPED_TRACE(c.text);
    // The result carries either a name or an error string, and the error is streamed so a failed
    // parse shows its reason.
    const ParsedResourceName parsed = ParseResourceName(c.text);
    ASSERT_TRUE(parsed.name.has_value()) << parsed.error;
    EXPECT_EQ(Fields(*parsed.name), Fields(c.expected));
    // Fields and canonical text are checked separately, because a name can parse to the right
    // fields and still print wrongly, for instance keeping a secondary address of 0.
    EXPECT_EQ(parsed.name->Canonical(), c.canonical);

    // The canonical text is itself a name, and prints as itself.
    const ParsedResourceName again = ParseResourceName(c.canonical);
    // A second parse proves Canonical is a fixed point, so printing a name and parsing it back
    // never changes it.
    ASSERT_TRUE(again.name.has_value()) << again.error;
    EXPECT_EQ(again.name->Canonical(), c.canonical);
  }
}

// errorPart only needs to appear inside the message, so the wording around it can change without
// breaking these cases.
struct InvalidCase {
  std::string text;
  std::string errorPart;  // the error must say this
};

// "GPIB0:22" has a single colon, so "0:22" is read as the board text.
// "GPIB0::99999999999999999999999" must report the 0-30 range rather than a conversion failure.
// The embedded-NUL case uses the length-17 constructor, because a literal alone would stop at the
// NUL. Offsets count from zero: "\n" sits at 16, the length of "GPIB0::22::INSTR". "GPIB0::1" plus
// 600 zeros is 608 characters and is rejected for its length, not its range.
const InvalidCase kInvalid[] = {
    {"", "empty"},
    {"SERIAL1::INSTR", "unknown interface type 'SERIAL'"},
    {"GPIBVXI0::1::INSTR", "unknown interface type 'GPIBVXI'"},
    {"ASRL1::5::INSTR", "an ASRL resource has no address fields"},
    {"VXI0::256::INSTR", "logical address 256 is out of range 0-255"},
    {"GPIB-VXI0::SERVANT", "GPIB-VXI has no SERVANT resource"},
    {"VXI0::3::MEMACC", "MEMACC resource takes no address"},
    {"PXI0::INSTR", "device address is missing"},
    {"PXI0::a/b::INSTR", "may hold only letters, digits"},
    {"::22::INSTR", "interface type is missing"},
    {"GPIB0x::22", "board number '0x' is not a decimal number"},
    {"GPIB0:22", "board number '0:22'"},
    {"GPIB99999999999::22", "board number 99999999999 is too large"},
    // GPIB
    {"GPIB", "primary address is missing"},
    {"GPIB0::INSTR", "primary address is missing"},
    {"GPIB0::31::INSTR", "primary address 31 is out of range 0-30"},
    {"GPIB0::99999999999999999999999::INSTR", "out of range 0-30"},
    {"GPIB0::22::31::INSTR", "secondary address 31 is out of range 0-30"},
    {"GPIB0::2x::INSTR", "primary address '2x' is not a decimal number"},
    {"GPIB0::-1::INSTR", "primary address '-1' is not a decimal number"},
    {"GPIB0::+1::INSTR", "primary address '+1' is not a decimal number"},
    {"GPIB0::22::3::4::INSTR", "too many fields"},
    {"GPIB0::22::SOCKET", "SOCKET is not a GPIB resource class"},
    {"GPIB0::22::INTFC", "INTFC resource takes no address"},
    {"GPIB0::22::", "field 3 is empty"},
    {"GPIB0::::22", "field 2 is empty"},
    // USB
    {"USB0", "manufacturer ID is missing"},
    {"USB0::0x1A5B", "model code is missing"},
    {"USB0::0x1A5B::0x1004::INSTR", "serial number is missing"},
    {"USB0::0x10000::0x1004::S", "manufacturer ID 0x10000 is above 0xFFFF"},
    {"USB0::1::65536::S", "model code 65536 is above 0xFFFF"},
    {"USB0::0x::1::S", "manufacturer ID '0x' is neither a hexadecimal"},
    {"USB0::0x1G5B::1::S", "manufacturer ID '0x1G5B' is neither"},
    {"USB0::1A5B::1::S", "manufacturer ID '1A5B' is neither"},
    {"USB0::1::2::S::256::INSTR", "USB interface number 256 is out of range 0-255"},
    {"USB0::1::2::S::x::INSTR", "USB interface number 'x' is not a decimal number"},
    {"USB0::1::2::S::0::1::INSTR", "too many fields"},
    {"USB0::1::2::S::SOCKET", "SOCKET is not a USB resource class"},
    {"USB0::1::2::a:b::INSTR", "serial number 'a:b' contains ':'"},
    {"USB0::1::2::" + std::string(129, 'S'), "serial number is longer than 128"},
    // TCPIP
    {"TCPIP0", "host address is missing"},
    {"TCPIP0::INSTR", "host address is missing"},
    {"TCPIP0::SOCKET", "host address is missing"},
    {"TCPIP0::h::SOCKET", "SOCKET resource needs a port number"},
    {"TCPIP0::h::0::SOCKET", "port 0 is out of range 1-65535"},
    {"TCPIP0::h::65536::SOCKET", "port 65536 is out of range 1-65535"},
    {"TCPIP0::h::50x::SOCKET", "port '50x' is not a decimal number"},
    {"TCPIP0::h::1::2::SOCKET", "too many fields"},
    {"TCPIP0::h::inst0::x::INSTR", "too many fields"},
    {"TCPIP0::h::INTFC", "INTFC is not a TCPIP resource class"},
    {"TCPIP0::h::SOCKET::INSTR", "SOCKET is a resource class and must come last"},
    {"TCPIP0::256.1.1.1::INSTR", "'256.1.1.1' is not an IPv4 address"},
    {"TCPIP0::1.2.3::INSTR", "'1.2.3' is not an IPv4 address"},
    {"TCPIP0::1.2.3.4.5::INSTR", "is not an IPv4 address"},
    {"TCPIP0::bad!host::INSTR", "'bad!host' is not a host name"},
    {"TCPIP0::-h.lab::INSTR", "is not a host name"},
    {"TCPIP0::h..lab::INSTR", "is not a host name"},
    {"TCPIP0::[fe80::1::INSTR", "has no closing ']'"},
    {"TCPIP0::[fe80:::1]::INSTR", "is not a bracketed IPv6 address"},
    {"TCPIP0::[]::INSTR", "is not a bracketed IPv6 address"},
    {"TCPIP0::[::1]x::INSTR", "is not a bracketed IPv6 address"},
    {"TCPIP0::[10.0.0.1]::INSTR", "is not a bracketed IPv6 address"},
    {"TCPIP0::h::in/st0", "LAN device name 'in/st0' may hold only"},
    {"TCPIP0::" + std::string(256, 'h') + "::INSTR", "host address is longer than 255"},
    // Bytes that have no place in a name
    {std::string("GPIB0::22\0::INSTR", 17), "NUL byte at offset 9"},
    {"GPIB0::22::INSTR\n", "control character at offset 16"},
    {" GPIB0::22::INSTR", "space at offset 0"},
    {"GPIB0::22::INSTR\xC3\xA9", "non-ASCII byte at offset 16"},
    {std::string(100000, 'A'), "100000 characters long"},
    {"GPIB0::1" + std::string(600, '0'), "characters long"},
};

// Each case must fail to parse and produce an error containing its phrase.
TEST(ResourceName, RejectsMalformedNamesSayingWhy) {
  for (const InvalidCase& c : kInvalid) {
    // Only the first 80 characters go into the trace, so the 100000-character case does not flood
    // the log.
    SCOPED_TRACE(c.text.substr(0, 80));
    const ParsedResourceName parsed = ParseResourceName(c.text);
    // gtest evaluates the streamed message only when the expectation fails, which here means a
    // name exists, so the dereference runs only on a valid optional.
    EXPECT_FALSE(parsed.name.has_value()) << parsed.name->Canonical();
    // A bare substring search, so one message may cover several cases; "out of range 0-30" matches
    // both the primary and the secondary messages.
    EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
  }
}

// Each failure must also show the grammar of the interface that was named. A name with an unknown
// interface lists the served interfaces instead.
TEST(ResourceName, ErrorsShowTheExpectedSyntaxOfTheInterface) {
  const struct {
    std::string text;
    std::string syntax;
  } cases[] = {
      {"GPIB0::31::INSTR", "expected GPIB[board]::primary address[::secondary address][::INSTR]"},
      {"USB0::0x1A5B", "expected USB[board]::manufacturer ID::model code::serial number"},
      {"TCPIP0::h::SOCKET", "TCPIP[board]::host address::port::SOCKET"},
      {"FOO0::1::INSTR", "expected GPIB[board]::..., USB[board]::..., TCPIP[board]::..."},
      {"VXI0::256::INSTR", "expected VXI[board]::logical address[::INSTR]"},
  };
  for (const auto& c : cases) {
    const ParsedResourceName parsed = ParseResourceName(c.text);
    // VXI has its own syntax hint even though it is not served, so hints do not depend on Served.
    EXPECT_NE(parsed.error.find(c.syntax), std::string::npos) << parsed.error;
    // The message quotes what was passed so the caller sees which name failed.
    EXPECT_NE(parsed.error.find("'" + c.text + "'"), std::string::npos) << parsed.error;
  }
}

// Served depends on the class as well as the interface: USB RAW and GPIB SERVANT parse but are not
// served, while GPIB INTFC and both TCPIP classes are.
TEST(ResourceName, OnlyInterfacesWithATransportAreServed) {
  const std::pair<const char*, bool> cases[] = {
      {"GPIB0::22::INSTR", true},        {"GPIB0::INTFC", true},     {"USB0::1::2::S::INSTR", true},
      {"TCPIP0::h::5025::SOCKET", true}, {"TCPIP0::h::INSTR", true}, {"USB0::1::2::S::RAW", false},
      {"ASRL1::INSTR", false},           {"VXI0::1::INSTR", false},  {"GPIB-VXI0::1::INSTR", false},
      {"PXI0::2-12::INSTR", false},      {"GPIB0::SERVANT", false},
  };
  // The ASSERT_TRUE makes sure each name is valid, so a false result below means the name parsed
  // but is not served, not that it failed to parse.
  for (const auto& [text, served] : cases) {
    const ParsedResourceName parsed = ParseResourceName(text);
    ASSERT_TRUE(parsed.name.has_value()) << parsed.error;
    EXPECT_EQ(parsed.name->Served(), served) << text;
  }
}

// The input is five bytes and ends in a NUL. The error must spell that byte as \x00 inside the
// quotes and must contain no raw NUL.
TEST(ResourceName, ErrorQuotesUnprintableAndLongInputReadably) {
  const ParsedResourceName withNul = ParseResourceName(std::string("GPIB\0", 5));
  EXPECT_NE(withNul.error.find("'GPIB\\x00'"), std::string::npos) << withNul.error;
  EXPECT_EQ(withNul.error.find('\0'), std::string::npos);

  // 1 << 20 is 1048576 characters, so an error under 300 bytes cannot quote the whole input.
  const ParsedResourceName huge = ParseResourceName(std::string(1 << 20, 'x'));
  EXPECT_LT(huge.error.size(), 300u);
}

}  // namespace
}  // namespace zc::visa
