// viFindRsrc / viFindNext over declared resources, and the configuration file's error handling.
#include <string>
#include <vector>

#include "config.h"
#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

// Covers GPIB with a secondary address and without one, and USB written once in hexadecimal and
// once in decimal with an interface number. It also has two sockets; the second uses lower case
// and a bracketed IPv6 address with a zero group.
const char* kBench =
    "; the bench: two GPIB counters, one USB counter in each spelling, one LAN instrument\n"
    "[GPIB0::22::INSTR]\n"
    "simulate = zc4100\n"
    "[GPIB0::5::3::INSTR]\n"
    "simulate = zc4100\n"
    "[USB0::0x1A5B::0x1004::AB12345678::INSTR]\n"
    "simulate = zc4100\n"
    "[USB1::6747::4100::CD87654321::0::INSTR]\n"
    "simulate = zc4100\n"
    "[TCPIP0::127.0.0.1::5025::SOCKET]\n"
    "[tcpip0::[0:0::1]::5026::socket]\n";

using FindTest = VisaConfigTest;

// Runs a find and walks the list to its end, returning every name. The count from viFindRsrc must
// equal the number of names walked. When the find fails, it returns no names and leaves the status
// in *status.
std::vector<std::string> FindAll(ViSession rm, const char* expr, ViStatus* status) {
  std::vector<std::string> names;
  ViFindList list = 0;
  ViUInt32 count = 0;
  char name[VI_FIND_BUFLEN];
  *status = viFindRsrc(rm, expr, &list, &count, name);
  if (*status < VI_SUCCESS) return names;
  // viFindRsrc already returned the first match, so only the remaining names come from viFindNext.
  names.push_back(name);
  while (viFindNext(list, name) == VI_SUCCESS) names.push_back(name);
  EXPECT_EQ(names.size(), count) << expr;
  EXPECT_EQ(viClose(list), VI_SUCCESS);
  return names;
}

TEST_F(FindTest, ExpressionsFindWhatAVisaLibraryFinds) {
  Configure(kBench);
  ViSession rm = OpenRm();
  struct Case {
    const char* expr;
    std::vector<std::string> names;
  };
  // The USB1 declaration was written in decimal with an interface number, yet it matches
  // hexadecimal patterns. "usb?*" shows that matching ignores case. The IPv6 socket comes back in
  // upper case with its address shortened to [::1].
  const Case cases[] = {
      {"GPIB[0-9]*::?*INSTR", {"GPIB0::22::INSTR", "GPIB0::5::3::INSTR"}},
      {"USB[0-9]*::0x1A5B::0x1004::?*INSTR",
       {"USB0::0x1A5B::0x1004::AB12345678::INSTR", "USB1::0x1A5B::0x1004::CD87654321::INSTR"}},
      {"USB0::0x1A5B::0x1004::?*INSTR", {"USB0::0x1A5B::0x1004::AB12345678::INSTR"}},
      // Names are listed in one canonical form, whatever the file wrote.
      {"USB1?*", {"USB1::0x1A5B::0x1004::CD87654321::INSTR"}},
      {"GPIB?*", {"GPIB0::22::INSTR", "GPIB0::5::3::INSTR"}},
      {"TCPIP?*", {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::[::1]::5026::SOCKET"}},
      {"usb?*",
       {"USB0::0x1A5B::0x1004::AB12345678::INSTR", "USB1::0x1A5B::0x1004::CD87654321::INSTR"}},
      {"?*SOCKET", {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::[::1]::5026::SOCKET"}},
  };
  for (const Case& c : cases) {
    ViStatus status = 0;
    EXPECT_EQ(FindAll(rm, c.expr, &status), c.names) << c.expr;
    EXPECT_EQ(status, VI_SUCCESS) << c.expr;
  }
}

// A find that matches nothing must still write all three outputs: list 0, count 0 and an empty
// name.
TEST_F(FindTest, NothingFoundAndBadExpressions) {
  Configure(kBench);
  ViSession rm = OpenRm();
  // The values 123, 9 and "junk" are planted so the test can see that each output was overwritten.
  ViFindList list = 123;
  ViUInt32 count = 9;
  char name[VI_FIND_BUFLEN] = "junk";
  EXPECT_EQ(viFindRsrc(rm, "ASRL?*INSTR", &list, &count, name), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, 0u);
  EXPECT_STREQ(name, "");
  // Each pattern is malformed in one way. The faults are an unclosed class or group, a leading *,
  // an empty pattern, an empty or unbalanced attribute block, and an unknown attribute. Others are
  // a comparison with no operator or no operand, a bare 0x, a dangling &&, an unclosed
  // parenthesis, < on a string, text after the block and an unclosed quote.
  for (const char* bad : {"GPIB[0-9", "(USB", "*GPIB", "", "?*{", "?*{}", "?*}",
                          "?*{VI_ATTR_NOPE == 1}", "?*{VI_ATTR_MANF_ID}", "?*{VI_ATTR_MANF_ID == }",
                          "?*{VI_ATTR_MANF_ID == 0x}", "?*{VI_ATTR_MANF_ID == 1 &&}",
                          "?*{(VI_ATTR_MANF_ID == 1}", "?*{VI_ATTR_USB_SERIAL_NUM < \"A\"}",
                          "?*{VI_ATTR_MANF_ID == 1}x", "?*{VI_ATTR_USB_SERIAL_NUM == \"AB}"}) {
    EXPECT_EQ(viFindRsrc(rm, bad, &list, &count, name), VI_ERROR_INV_EXPR) << bad;
  }
  // A null pattern gets the same status as a malformed one.
  EXPECT_EQ(viFindRsrc(rm, nullptr, &list, &count, name), VI_ERROR_INV_EXPR);
}

// Attribute expressions over what a name tells before any session opens; a comparison on an
// attribute a resource does not have is false.
TEST_F(FindTest, AttributeExpressionsFilterTheList) {
  Configure(kBench);
  ViSession rm = OpenRm();
  const std::string usb0 = "USB0::0x1A5B::0x1004::AB12345678::INSTR";
  const std::string usb1 = "USB1::0x1A5B::0x1004::CD87654321::INSTR";
  struct Case {
    const char* expr;
    std::vector<std::string> names;
  };
  // String comparisons ignore case ("ab12345678" matches the upper-case serial) and accept ?*
  // patterns. Numbers may be hexadecimal, and !, &&, || and parentheses combine terms. != on the
  // serial matches only resources that have a serial, so GPIB and socket resources are left out.
  const Case cases[] = {
      {"?*{VI_ATTR_INTF_TYPE == VI_INTF_USB}", {usb0, usb1}},
      {"?*{VI_ATTR_INTF_TYPE == 7 && VI_ATTR_INTF_NUM == 1}", {usb1}},
      {"USB?*{VI_ATTR_MANF_ID == 0x1a5b}", {usb0, usb1}},
      {"?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"ab12345678\"}", {usb0}},
      {"?*{VI_ATTR_USB_SERIAL_NUM == \"CD?*\"}", {usb1}},
      {"?*{VI_ATTR_USB_SERIAL_NUM != \"CD?*\"}", {usb0}},  // only resources with a serial
      {"GPIB?*{VI_ATTR_GPIB_SECONDARY_ADDR >= 0 && VI_ATTR_GPIB_SECONDARY_ADDR <= 30}",
       {"GPIB0::5::3::INSTR"}},
      {"GPIB?*{VI_ATTR_GPIB_SECONDARY_ADDR == VI_NO_SEC_ADDR}", {"GPIB0::22::INSTR"}},
      {"?*{VI_ATTR_GPIB_PRIMARY_ADDR > 5 || VI_ATTR_TCPIP_PORT == 5026}",
       {"GPIB0::22::INSTR", "TCPIP0::[::1]::5026::SOCKET"}},
      {"?*{!(VI_ATTR_INTF_TYPE == VI_INTF_USB || VI_ATTR_INTF_TYPE == VI_INTF_GPIB)}",
       {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::[::1]::5026::SOCKET"}},
      {"?*{VI_ATTR_RSRC_CLASS == \"socket\" && VI_ATTR_TCPIP_ADDR == \"127.0.0.1\"}",
       {"TCPIP0::127.0.0.1::5025::SOCKET"}},
      {"?*{ VI_ATTR_INTF_INST_NAME==\"GPIB0\" }", {"GPIB0::22::INSTR", "GPIB0::5::3::INSTR"}},
  };
  for (const Case& c : cases) {
    ViStatus status = 0;
    EXPECT_EQ(FindAll(rm, c.expr, &status), c.names) << c.expr;
    EXPECT_EQ(status, VI_SUCCESS) << c.expr;
  }
  ViStatus status = 0;
  // An attribute that no declared resource has matches nothing. The find then reports not found,
  // not an invalid expression.
  EXPECT_TRUE(FindAll(rm, "?*{VI_ATTR_ASRL_BAUD == 9600}", &status).empty());
  EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

// Parsing tells the interface, class and canonical name of any valid name, served here or not.
TEST_F(FindTest, ParseRsrcTellsInterfaceClassAndCanonicalName) {
  // The test writes no configuration, so parsing works from the name alone. Names of interfaces
  // that cannot be opened here still parse.
  ViSession rm = OpenRm();
  struct Case {
    const char* name;
    ViUInt16 type;
    ViUInt16 number;
    const char* rsrcClass;
    const char* expanded;
  };
  // Shorthand is expanded: "gpib2::7" gains INSTR and upper case, decimal USB ids become
  // four-digit hexadecimal, and a trailing USB interface number 0 is dropped.
  const Case cases[] = {
      {"USB0::6747::4100::AB12345678::0::INSTR", VI_INTF_USB, 0, "INSTR",
       "USB0::0x1A5B::0x1004::AB12345678::INSTR"},
      {"gpib2::7", VI_INTF_GPIB, 2, "INSTR", "GPIB2::7::INSTR"},
      {"TCPIP3::h::5025::SOCKET", VI_INTF_TCPIP, 3, "SOCKET", "TCPIP3::h::5025::SOCKET"},
      {"ASRL4::INSTR", VI_INTF_ASRL, 4, "INSTR", "ASRL4::INSTR"},
      {"GPIB-VXI1::8::INSTR", VI_INTF_GPIB_VXI, 1, "INSTR", "GPIB-VXI1::8::INSTR"},
      {"VXI0::MEMACC", VI_INTF_VXI, 0, "MEMACC", "VXI0::MEMACC"},
      {"PXI0::2-12::INSTR", VI_INTF_PXI, 0, "INSTR", "PXI0::2-12::INSTR"},
      {"USB0::1::2::S::RAW", VI_INTF_USB, 0, "RAW", "USB0::0x0001::0x0002::S::RAW"},
  };
  for (const Case& c : cases) {
    // The outputs are seeded with 0, 99 and "x" so the test can see that each was written. alias
    // comes back empty.
    ViUInt16 type = 0, number = 99;
    char rsrcClass[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN] = "x";
    ASSERT_EQ(viParseRsrcEx(rm, c.name, &type, &number, rsrcClass, expanded, alias), VI_SUCCESS)
        << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_STREQ(rsrcClass, c.rsrcClass) << c.name;
    EXPECT_STREQ(expanded, c.expanded) << c.name;
    EXPECT_STREQ(alias, "") << c.name;
    type = 0;
    // The short form must report the same interface type as viParseRsrcEx.
    EXPECT_EQ(viParseRsrc(rm, c.name, &type, &number), VI_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  ViUInt16 type = 0, number = 0;
  // Primary address 31 makes the name itself invalid, and a null name gets the same status. A
  // handle that names no manager gets invalid object instead.
  EXPECT_EQ(viParseRsrc(rm, "GPIB0::31::INSTR", &type, &number), VI_ERROR_INV_RSRC_NAME);
  EXPECT_EQ(viParseRsrc(rm, nullptr, &type, &number), VI_ERROR_INV_RSRC_NAME);
  EXPECT_EQ(viParseRsrc(0xDEAD, "GPIB0::1::INSTR", &type, &number), VI_ERROR_INV_OBJECT);
}

// A valid name that no transport here serves is "not found", not an invalid name.
TEST_F(FindTest, ValidNamesOfOtherInterfacesAreNotFound) {
  ViSession rm = OpenRm();
  for (const char* name : {"ASRL1::INSTR", "VXI0::1::INSTR", "GPIB-VXI0::1::INSTR",
                           "PXI0::2-12::INSTR", "USB0::1::2::S::RAW", "GPIB0::SERVANT"}) {
    // Each name is valid, but no transport here serves it. viOpen must report not found and
    // overwrite the planted 77 with VI_NULL.
    ViSession vi = 77;
    EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND) << name;
    EXPECT_EQ(vi, VI_NULL) << name;
  }
  ViSession vi = 0;
  // Secondary address 31 makes this name invalid, not merely not found.
  EXPECT_EQ(viOpen(rm, "GPIB0::22::31::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
}

// With no configuration written, even ?* matches nothing.
TEST_F(FindTest, NoConfigurationFindsNothing) {
  ViSession rm = OpenRm();
  ViStatus status = 0;
  EXPECT_TRUE(FindAll(rm, "?*", &status).empty());
  EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

// There are two TCPIP matches: viFindRsrc returns the first and one viFindNext returns the second.
// Every viFindNext after that stays not found.
TEST_F(FindTest, WalkingPastTheEndIsNotFound) {
  Configure(kBench);
  ViSession rm = OpenRm();
  ViFindList list = 0;
  ViUInt32 count = 0;
  char name[VI_FIND_BUFLEN];
  ASSERT_EQ(viFindRsrc(rm, "TCPIP?*", &list, &count, name), VI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(viFindNext(list, name), VI_SUCCESS);
  EXPECT_EQ(viFindNext(list, name), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(viFindNext(list, name), VI_ERROR_RSRC_NFOUND);
}

// A declaration opens under every spelling of its name (decimal or hexadecimal identifiers,
// with or without interface 0) and is one instrument.
TEST_F(FindTest, EverySpellingReachesOneCounter) {
  Configure(kBench);
  ViSession rm = OpenRm();
  // The spellings are decimal ids with interface 0, hexadecimal ids, and lower case with interface
  // 0 and no class.
  const char* spellings[] = {"USB1::6747::4100::CD87654321::0::INSTR",
                             "USB1::0x1A5B::0x1004::CD87654321::INSTR",
                             "usb1::0x1a5b::0x1004::CD87654321::0"};
  for (const char* name : spellings) {
    ViSession vi = Open(rm, name);
    ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, 100).text, "Zarnith,ZC4100,CD87654321,1.03\n");
  }
  // All three sessions reached the same simulated instrument, which received all three queries.
  EXPECT_EQ(SimulatedInstrument("USB1::6747::4100::CD87654321::0::INSTR")->Received().size(), 3u);
  // And the name pyvisa builds for a listed device opens it too.
  ViSession vi = Open(rm, "USB0::0x1A5B::0x1004::AB12345678::0::INSTR");
  ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
  EXPECT_EQ(Read(vi, 100).text, "Zarnith,ZC4100,AB12345678,1.03\n");
}

// A bad section is reported and skipped; the rest of the file still works.
TEST_F(FindTest, BadSectionsAreReportedAndSkipped) {
  // Five sections each have one problem, and one line is not key = value. Only GPIB0::11::INSTR
  // survives; its short-form repeat is reported and dropped.
  Configure(
      "[NOT::A::NAME]\nsimulate = zc4100\n"
      "[GPIB0::9::INSTR]\nsimulate = hp53132\n"
      "[GPIB0::10::INSTR]\nsimulate = zc4100\nfault = sparks\n"
      "[GPIB0::11::INSTR]\nsimulate = zc4100\n"
      "[GPIB::11]\nsimulate = zc4100\n"
      "garbage line without equals\n"
      "[TCPIP0::127.0.0.2::5025::SOCKET]\nspeed = fast\n");
  Config config = LoadConfig();
  ASSERT_EQ(config.resources.size(), 1u);
  EXPECT_EQ(config.resources[0].text, "GPIB0::11::INSTR");
  EXPECT_EQ(config.errors.size(), 6u);  // five bad sections and the line outside any key
  // Every error message contains the configuration file's path.
  for (const std::string& e : config.errors) EXPECT_NE(e.find(path_.string()), std::string::npos);

  ViSession rm = OpenRm();
  ViStatus status = 0;
  // The manager lists only the section that survived.
  EXPECT_EQ(FindAll(rm, "?*", &status), std::vector<std::string>{"GPIB0::11::INSTR"});
}

// A relative log name is taken from the configuration file's folder; a log that cannot be opened
// makes its section bad, reported as the others are.
TEST_F(FindTest, SimulatedCountersLogWhereTheConfigurationSays) {
  // The log sits beside the configuration file and is named after it. It is removed first so that
  // lines from an earlier run are not counted.
  const std::string logName = path_.stem().string() + ".log";
  const std::filesystem::path log = path_.parent_path() / logName;
  std::filesystem::remove(log);
  auto section = [](const std::string& name, const std::string& logFile) {
    return "[" + name + "]\nsimulate = zc4100\nlog = " + logFile + "\n";
  };
  // The first section uses a relative log name and the second names the same file by absolute
  // path. The third names a folder that does not exist.
  Configure(section("GPIB0::22::INSTR", logName) + section("GPIB0::23::INSTR", log.string()) +
            section("GPIB0::24::INSTR", "/nonexistent-folder/sim.log"));
  Config config = LoadConfig();
  ASSERT_EQ(config.errors.size(), 1u);
  EXPECT_NE(config.errors[0].find("[GPIB0::24::INSTR]: cannot open log file "
                                  "'/nonexistent-folder/sim.log'"),
            std::string::npos)
      << config.errors[0];
  // The log that cannot be opened drops only its own section. The two sections that share the file
  // remain.
  ASSERT_EQ(config.resources.size(), 2u);

  // Both counters share the file, each message on a line of its own.
  ViSession rm = OpenRm();
  ViSession a = Open(rm, "GPIB0::22::INSTR"), b = Open(rm, "GPIB0::23::INSTR");
  ASSERT_EQ(Write(a, "*IDN?\n"), VI_SUCCESS);
  // The explicit length keeps the trailing NUL in the message. The log writes it as \0, as it
  // writes the newline as \n, so each message stays on one line.
  ASSERT_EQ(Write(b, std::string("syst:comm:rlst loc\0", 19)), VI_SUCCESS);
  std::ifstream f(log, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  // The raw strings expect a backslash followed by n or 0, not the control bytes themselves.
  EXPECT_EQ(lines, (std::vector<std::string>{R"(*IDN?\n)", R"(syst:comm:rlst loc\0)"}));
  ViSession bad = 0;
  // The section dropped for its log cannot be opened.
  EXPECT_LT(viOpen(rm, "GPIB0::24::INSTR", VI_NO_LOCK, 0, &bad), VI_SUCCESS);
  std::filesystem::remove(log);
}

TEST_F(FindTest, MissingConfigurationFileIsReported) {
  // The variable names the configuration file. A path that does not exist gives one not-found
  // error and no resources.
  setenv("ZC4100_VISA_CONF", "/nonexistent/visa.ini", 1);
  Config config = LoadConfig();
  EXPECT_TRUE(config.resources.empty());
  ASSERT_EQ(config.errors.size(), 1u);
  EXPECT_NE(config.errors[0].find("not found"), std::string::npos);
}

}  // namespace
}  // namespace zc::visa::testing
