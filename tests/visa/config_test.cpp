// The configuration file's checks (every problem named by file and line, safe to print) and its
// cache (read again when, and only when, the file changes).
#include "config.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

// One case: a configuration text, the errors expected from it in order, and the section names
// expected to survive.
struct ProblemCase {
  const char* name;
  std::string text;
  // The test prefixes each expected error with the real file path and a colon.
  std::vector<std::string> errors;     // each after "<file>:"
  std::vector<std::string> resources;  // the sections that were used
};
// Lets gtest print a case by its name instead of dumping the whole struct.
void PrintTo(const ProblemCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigProblems : public VisaConfigTest, public ::testing::WithParamInterface<ProblemCase> {
 protected:
  void SetUp() override {
    VisaConfigTest::SetUp();
    // The fixture names the file after the test, whose name here holds a '/'.
    path_ = std::filesystem::temp_directory_path() /
            ("zc-visa-" + std::to_string(getpid()) + "-config-" + GetParam().name + ".ini");
  }
};

// Loads the file directly, then compares the full, ordered error list and the names of the
// resources kept.
TEST_P(ConfigProblems, AreReportedByFileAndLine) {
  const ProblemCase& c = GetParam();
  Configure(c.text);
  const Config config = LoadConfig();
  std::vector<std::string> expected;
  for (const std::string& e : c.errors) expected.push_back(path_.string() + ":" + e);
  EXPECT_EQ(config.errors, expected);
  std::vector<std::string> used;
  for (const DeclaredResource& r : config.resources) used.push_back(r.text);
  EXPECT_EQ(used, c.resources);
}

// A small valid configuration with CRLF line ends, which Utf16 encodes.
const std::string kUtf16Text = "[GPIB0::1::INSTR]\r\nsimulate=zc4100\r\n";
// Widens each byte to two, with the zero byte after it for little-endian or before it for
// big-endian. For example, '[' becomes "[\0" in little-endian. A byte-order mark is added in front
// only when bom is set.
std::string Utf16(bool bigEndian, bool bom) {
  std::string out = !bom ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : kUtf16Text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}
const std::vector<std::string> kUtf16Error = {
    "1: the file is UTF-16 text, which is not read; save it as UTF-8 (nothing in it was used)"};

// The last argument names each generated test after its case, so a case name may contain only
// characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Config, ConfigProblems,
    ::testing::Values(
        ProblemCase{"clean_file_has_none",
                    "; bench\n[GPIB0::1::INSTR]\nsimulate = zc4100\n\n[TCPIP0::h::5025::SOCKET]\n",
                    {},
                    {"GPIB0::1::INSTR", "TCPIP0::h::5025::SOCKET"}},
        ProblemCase{"repeated_section_first_wins",
                    "[GPIB0::1::INSTR]\nsimulate = zc4100\n[gpib0::1::instr]\nsimulate = hp\n",
                    {"3: [gpib0::1::instr]: the section repeats line 1; the first one is used and "
                     "this one ignored"},
                    {"GPIB0::1::INSTR"}},
        ProblemCase{"same_resource_spelled_twice",
                    "[GPIB0::11::INSTR]\n[GPIB::11]\n",
                    {"2: [GPIB::11]: declared twice (first at line 1); the first one is kept"},
                    {"GPIB0::11::INSTR"}},
        ProblemCase{"repeated_key_first_wins",
                    "[GPIB0::1::INSTR]\nsimulate = zc4100\nsimulate = hp53132\n",
                    {"3: [GPIB0::1::INSTR]: key 'simulate' repeats line 2; the first value is "
                     "used"},
                    {"GPIB0::1::INSTR"}},
        ProblemCase{"text_outside_sections_and_malformed_lines",
                    "simulate = zc4100\n[GPIB0::1::INSTR]\nsimulate zc4100\n[GPIB0::2::INSTR\n",
                    {"1: 'simulate = zc4100' is outside any section; ignored",
                     "3: [GPIB0::1::INSTR]: 'simulate zc4100' is not key = value; ignored",
                     "4: '[GPIB0::2::INSTR' has no closing ']'; ignored"},
                    {"GPIB0::1::INSTR"}},
        ProblemCase{"lines_and_sections_in_file_order",
                    "[NOT::A::NAME]\n[GPIB0::3::INSTR]\nsimulate = hp\n[GPIB0::4::INSTR]\nbad\n",
                    {"1: [NOT::A::NAME]: " + ParseResourceName("NOT::A::NAME").error,
                     "2: [GPIB0::3::INSTR]: unknown simulated model 'hp' (only zc4100 is known)",
                     "5: [GPIB0::4::INSTR]: 'bad' is not key = value; ignored"},
                    {"GPIB0::4::INSTR"}},
        ProblemCase{"cr_only_line_ends",
                    "[GPIB0::1::INSTR]\rsimulate = zc4100\rjunk\r",
                    {"3: [GPIB0::1::INSTR]: 'junk' is not key = value; ignored"},
                    {"GPIB0::1::INSTR"}},
        ProblemCase{"utf16_le", Utf16(false, true), kUtf16Error, {}},
        ProblemCase{"utf16_be", Utf16(true, true), kUtf16Error, {}},
        ProblemCase{"utf16_without_bom", Utf16(false, false), kUtf16Error, {}},
        // Terminal controls, invisible characters and stray bytes are shown, not obeyed.
        ProblemCase{"controls_escaped",
                    "\x1b]0;owned\x07\n[GPIB0::1::INSTR]\nsimulate = zc4100\n"
                    "\xe2\x80\xae evil \xc2\x9b\xff \xc3\xa9\n",
                    {"1: '\\x1b]0;owned\\x07' is outside any section; ignored",
                     "4: [GPIB0::1::INSTR]: '\\u202e evil \\u009b\\xff \xc3\xa9' is not key = "
                     "value; ignored"},
                    {"GPIB0::1::INSTR"}},
        ProblemCase{
            "long_line_quoted_by_its_start",
            "[GPIB0::1::INSTR]\nsimulate = zc4100\n" + std::string(59, 'x') + "\xc3\xa9" +
                std::string(100, 'y') + "\n",
            {"3: [GPIB0::1::INSTR]: '" + std::string(59, 'x') + "...' is not key = value; ignored"},
            {"GPIB0::1::INSTR"}}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return std::string(info.param.name); });

using ConfigCache = VisaConfigTest;

// Nothing changed: the same configuration object, not a second read of the file.
TEST_F(ConfigCache, UnchangedFileIsReadOnce) {
  Configure("[GPIB0::1::INSTR]\nsimulate = zc4100\n");
  // CurrentConfig returns a shared handle, so comparing two calls shows whether the second reused
  // the same object.
  const auto first = CurrentConfig();
  EXPECT_EQ(CurrentConfig(), first);
  // Also once its time is long past, when only the file's status is compared.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
  // afterTouch is not compared with first, so one re-read after the touch is allowed. The call
  // after it must reuse that result.
  const auto afterTouch = CurrentConfig();
  EXPECT_EQ(CurrentConfig(), afterTouch);
  ASSERT_EQ(afterTouch->resources.size(), 1u);
}

// Each change is seen: a rewrite in place of the same size (within one tick of the file clock),
// a new file renamed over it, its removal, and another file named by the variable.
TEST_F(ConfigCache, EveryKindOfChangeIsSeen) {
  // Lists the resource names as the cached configuration holds them at the moment of each call.
  auto names = [] {
    std::vector<std::string> out;
    for (const DeclaredResource& r : CurrentConfig()->resources) out.push_back(r.text);
    return out;
  };
  Configure("[GPIB0::1::INSTR]\nsimulate = zc4100\n");
  EXPECT_EQ(names(), std::vector<std::string>{"GPIB0::1::INSTR"});
  // The new text has the same length, with one digit changed, so the file's size alone cannot show
  // the change.
  std::ofstream(path_) << "[GPIB0::2::INSTR]\nsimulate = zc4100\n";
  EXPECT_EQ(names(), std::vector<std::string>{"GPIB0::2::INSTR"});

  // Writes a sibling file and renames it over the original, so the path now names a different
  // file.
  const std::filesystem::path next = path_.string() + ".next";
  std::ofstream(next) << "[GPIB0::3::INSTR]\nsimulate = zc4100\n";
  std::filesystem::rename(next, path_);
  EXPECT_EQ(names(), std::vector<std::string>{"GPIB0::3::INSTR"});

  // A removed file gives a configuration with no resources and one error that names the path.
  std::filesystem::remove(path_);
  const auto missing = CurrentConfig();
  EXPECT_TRUE(missing->resources.empty());
  ASSERT_EQ(missing->errors.size(), 1u);
  EXPECT_EQ(missing->errors[0], path_.string() + ": configuration file not found");

  Configure("[GPIB0::4::INSTR]\nsimulate = zc4100\n");
  EXPECT_EQ(names(), std::vector<std::string>{"GPIB0::4::INSTR"});
  // With the variable unset, no file is configured at all. The result has no resources and no
  // errors, unlike a named file that is missing.
  unsetenv("ZC4100_VISA_CONF");
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(CurrentConfig()->errors.empty());
}

// A resource manager opened after a change lists what the file now declares.
TEST_F(ConfigCache, ResourceManagersSeeTheFileAsItIsWhenOpened) {
  auto first = [this](ViSession rm) {
    ViFindList list = 0;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN] = {};
    if (viFindRsrc(rm, "?*", &list, &count, name) < VI_SUCCESS) return std::string("<none>");
    viClose(list);
    return std::string(name);
  };
  Configure("[GPIB0::5::INSTR]\nsimulate = zc4100\n");
  const ViSession before = OpenRm();
  Configure("[GPIB0::6::INSTR]\nsimulate = zc4100\n");
  const ViSession after = OpenRm();
  // The first manager is searched only after the file has changed, so its result shows that a
  // manager keeps the configuration it had when it was opened.
  EXPECT_EQ(first(before), "GPIB0::5::INSTR");
  EXPECT_EQ(first(after), "GPIB0::6::INSTR");
}

}  // namespace
}  // namespace zc::visa::testing
