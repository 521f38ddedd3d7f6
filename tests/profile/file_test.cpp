// The file functions: defaults for missing files, whole-file results of writes, writes that
// fail without touching what is already on disk, writers in other processes, and files in other
// encodings and line ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "profile.h"

namespace zc::profile {
namespace {

namespace fs = std::filesystem;

class ProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("zc_profile_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "zc4100.ini";
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  void Put(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string Content() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
  fs::path file_;
};

// A missing file, a missing folder on the way to it and a folder in its place all give the
// default. A default longer than 255 characters comes back cut to its first 255.
TEST_F(ProfileFile, MissingFileGivesDefaultsAndNothingToList) {
  EXPECT_EQ(GetString(file_, "Main", "Rate", "dflt"), "dflt");
  EXPECT_EQ(GetString(file_, "Main", "Rate", std::string(300, 'd')), std::string(255, 'd'));
  EXPECT_TRUE(SectionNames(file_).empty());
  EXPECT_TRUE(SectionEntries(file_, "Main").empty());
  EXPECT_EQ(GetString(dir_ / "no" / "such.ini", "Main", "Rate", "dflt"), "dflt");
  EXPECT_EQ(GetString(dir_, "Main", "Rate", "dflt"), "dflt");  // a folder, not a file
}

TEST_F(ProfileFile, ReadsThroughTheFreeFunctions) {
  // The bytes start with a UTF-8 byte-order mark and use CR LF line ends. The value has spaces
  // around it, so the reads below show that section and key names match in any letter case and
  // that the value comes back trimmed.
  Put("\xEF\xBB\xBF[Main]\r\nRate = 10 \r\n[Other]\r\nA=1\r\n");
  EXPECT_EQ(GetString(file_, "main", "RATE", ""), "10");
  // With a fifth argument of 2, the test expects "10" to come back cut to its first character.
  EXPECT_EQ(GetString(file_, "Main", "Rate", "", 2), "1");
  EXPECT_EQ(SectionNames(file_), (std::vector<std::string>{"Main", "Other"}));
  EXPECT_EQ(SectionEntries(file_, "OTHER"),
            (std::vector<std::pair<std::string, std::string>>{{"A", "1"}}));
}

TEST_F(ProfileFile, WriteCreatesMissingFile) {
  ASSERT_TRUE(WriteString(file_, "Main", "Rate", "10"));
  // A file made from nothing gets bare LF line ends and no byte-order mark.
  EXPECT_EQ(Content(), "[Main]\nRate=10\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"zc4100.ini"});  // no temporary left
}

// The hand-written file keeps its mark, comments, junk line, spacing around '=' and CR LF ends. A
// new key goes after the section's last entry and before its blank line. A new section goes at the
// end, after a blank line.
TEST_F(ProfileFile, WritesChangeOnlyTheirOwnBytes) {
  const std::string before =
      "\xEF\xBB\xBF; settings written by hand\r\n"
      "[Main]\r\n"
      "Rate = 10\r\n"
      "  ; indented comment\r\n"
      "junk line\r\n"
      "Name=\"Zarnith, counter\"\r\n"
      "\r\n"
      "[Gate]\r\n"
      "Time=1s\r\n";
  Put(before);
  ASSERT_TRUE(WriteString(file_, "MAIN", "rate", "20"));
  ASSERT_TRUE(WriteString(file_, "Main", "Mode", "Period"));
  ASSERT_TRUE(WriteString(file_, "Input", "Coupling", "AC"));
  EXPECT_EQ(Content(),
            "\xEF\xBB\xBF; settings written by hand\r\n"
            "[Main]\r\n"
            "Rate = 20\r\n"
            "  ; indented comment\r\n"
            "junk line\r\n"
            "Name=\"Zarnith, counter\"\r\n"
            "Mode=Period\r\n"
            "\r\n"
            "[Gate]\r\n"
            "Time=1s\r\n"
            "\r\n"
            "[Input]\r\n"
            "Coupling=AC\r\n");
  // The quotes stay in the file; a read gives the text inside them.
  EXPECT_EQ(GetString(file_, "Main", "Name", ""), "Zarnith, counter");
}

// Every case puts CR or LF in some part, leaves the key empty, or gives a key that starts with or
// holds '=' or is wrapped in brackets. Any of these could not be read back as the same entry.
TEST_F(ProfileFile, RefusedNamesAndValuesLeaveTheFileAlone) {
  const std::string before = "[Main]\nRate=10\n";
  Put(before);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Ma\nin", "Rate", "1"}, {"Main", "=Rate", "1"},   {"Main", "Ra\rte", "1"},
      {"Main", "Ra=te", "1"},  {"Main", "", "1"},        {"Main", "[Rate]", "1"},
      {"Main", "Rate", "1\n"}, {"Main", "Rate", "1\r2"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WriteString(file_, c.section, c.key, c.value)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(Content(), before);
  // A refused write to a missing file must not create it.
  EXPECT_FALSE(WriteString(dir_ / "fresh.ini", "Main", "A\nB", "1"));
  EXPECT_FALSE(fs::exists(dir_ / "fresh.ini"));
}

// The missing parent folder is not created, and a folder standing at the file's path stays a
// folder.
TEST_F(ProfileFile, UnwritablePlacesReturnFalse) {
  EXPECT_FALSE(WriteString(dir_ / "missing" / "zc4100.ini", "Main", "Rate", "1"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  fs::create_directory(dir_ / "folder.ini");
  EXPECT_FALSE(WriteString(dir_ / "folder.ini", "Main", "Rate", "1"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
}

TEST_F(ProfileFile, ReadOnlyFolderKeepsExistingFile) {
  // The superuser can create files in a folder without write rights, so the refusal below would
  // not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "folder rights do not bind the superuser";
  const std::string before = "[Main]\nRate=10\n";
  Put(before);
  // Only read and search rights are left on the folder. The file itself stays writable, but no new
  // entry can be made beside it, so the write must fail with the old bytes and no stray file left.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(WriteString(file_, "Main", "Rate", "20"));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Content(), before);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"zc4100.ini"});
}

TEST_F(ProfileFile, WriteThroughSymlinkUpdatesTargetAndKeepsLink) {
  Put("[Main]\nRate=10\n");
  const fs::path link = dir_ / "link.ini";
  // The target is relative, so the link resolves inside dir_ to file_.
  fs::create_symlink(file_.filename(), link);
  ASSERT_TRUE(WriteString(link, "Main", "Rate", "20"));
  // Replacing the link with a plain file would fail this check, and Content() would then still
  // show Rate=10.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Content(), "[Main]\nRate=20\n");
}

TEST_F(ProfileFile, WriteKeepsFileRights) {
  Put("[Main]\nRate=10\n");
  // These rights differ from what a new file would usually get, so the check below shows the
  // rewritten file takes the old file's rights.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteString(file_, "Main", "Rate", "20"));
  EXPECT_EQ(fs::status(file_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Each of the 4 threads writes 25 keys into its own section. Because every write rewrites the
// whole file, a write built on a stale read would drop another thread's keys and leave a section
// short of 25.
TEST_F(ProfileFile, ConcurrentWritersLoseNoKeys) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        WriteString(file_, "S" + std::to_string(t), "K" + std::to_string(k), std::to_string(k));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(SectionEntries(file_, "S" + std::to_string(t)).size(), std::size_t{kKeys});
  }
}

// Each child process writes its own keys; with no lock between read and rename, one child's
// rename throws away the keys the other wrote meanwhile.
TEST_F(ProfileFile, WritersInOtherProcessesLoseNoKeys) {
  constexpr int kKeys = 200;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    // A failed fork stops this test before any child exists.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        // WriteString comes before ok in the condition, so a failure earlier on does not skip the
        // later writes by short-circuit.
        ok = WriteString(file_, "Main", "P" + std::to_string(child) + "K" + std::to_string(k),
                         std::to_string(k)) &&
             ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported failure";
  }
  for (int child = 0; child < 2; ++child) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "P" + std::to_string(child) + "K" + std::to_string(k);
      EXPECT_EQ(GetString(file_, "Main", key, "<lost>"), std::to_string(k)) << key;
    }
  }
  // After 400 writes from two processes, no temporary may remain beside the file.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"zc4100.ini"});
}

// A writer killed between naming its temporary and renaming it leaves the temporary behind; the
// next write removes it, but not one whose writer is still running.
TEST_F(ProfileFile, NextWriteRemovesTemporariesOfDeadWriters) {
  // The child exits at once and is reaped, so its pid names a writer that is no longer running.
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  Put("[Main]\nRate=10\n");
  const fs::path stale = dir_ / (".zc4100.ini.tmp." + std::to_string(dead) + ".0");
  // The parent of the test process is still running while the test runs, so this name stands for a
  // live writer.
  const fs::path live = dir_ / (".zc4100.ini.tmp." + std::to_string(::getppid()) + ".0");
  const fs::path otherFile = dir_ / (".other.ini.tmp." + std::to_string(dead) + ".0");
  // Each temporary holds a cut-off file body, as a writer killed mid-write might leave.
  for (const fs::path& p : {stale, live, otherFile}) std::ofstream(p) << "[Main]\nRate=";

  ASSERT_TRUE(WriteString(file_, "Main", "Rate", "20"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(otherFile));  // another file's temporaries are its own writers' business
  EXPECT_EQ(Content(), "[Main]\nRate=20\n");
}

// UTF-16 text with zero bytes between the characters, as a test can write it in ASCII.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}
std::string Utf16Le(std::string_view ascii) {
  return Utf16(ascii, false);
}
std::string Utf16Be(std::string_view ascii) {
  return Utf16(ascii, true);
}

struct EncodingCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;  // the whole file after the write; unused when the write is refused
  std::string error;  // part of the reason for a refused write; empty when it must succeed
};
// Google Test calls this to name a failing parameter, so the output shows the case name rather
// than raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class ProfileEncoding : public ProfileFile, public testing::WithParamInterface<EncodingCase> {};

TEST_P(ProfileEncoding, WritesInTheFilesOwnEncodingAndLineEndsOrRefuses) {
  const EncodingCase& c = GetParam();
  Put(c.before);
  std::string error;
  // The error text is read only when the case expects a refusal. It must then hold c.error and the
  // file's path.
  const bool written = WriteString(file_, c.section, c.key, c.value, &error);
  if (c.error.empty()) {
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(Content(), c.after);
    // Reading back through the same file gives the UTF-8 value, so writes convert both ways.
    EXPECT_EQ(GetString(file_, c.section, c.key, "<def>"), c.value);
  } else {
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(file_.string()), std::string::npos) << error;
    EXPECT_EQ(Content(), c.before);
  }
  // This holds on success and on refusal alike: no temporary is left.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"zc4100.ini"});
}

// The lambda turns each case's name into the test's name suffix. Successful cases keep CR-only, CR
// LF or LF ends and the byte order of the file. A file holding only a byte-order mark gets LF
// ends. The beyond-ASCII value goes in as UTF-16 units, low byte first. The refused cases are a
// file with no mark, a file of odd length, a high surrogate followed by a newline, and a value
// byte that is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileEncoding,
    testing::Values(
        EncodingCase{"cr_only_replace", "[M]\rA=1\rB=2\r", "M", "A", "9", "[M]\rA=9\rB=2\r", ""},
        EncodingCase{"cr_only_add_key", "[M]\rA=1\r", "M", "B", "2", "[M]\rA=1\rB=2\r", ""},
        EncodingCase{"cr_only_add_section", "[M]\rA=1\r", "N", "B", "2", "[M]\rA=1\r\r[N]\rB=2\r",
                     ""},
        EncodingCase{"utf16le_replace", Utf16Le("[M]\r\nA=1\r\n"), "M", "A", "22",
                     Utf16Le("[M]\r\nA=22\r\n"), ""},
        EncodingCase{"utf16be_add_section", Utf16Be("[M]\nA=1\n"), "N", "B", "2",
                     Utf16Be("[M]\nA=1\n\n[N]\nB=2\n"), ""},
        EncodingCase{"utf16le_bom_only", Utf16Le(""), "M", "A", "1", Utf16Le("[M]\nA=1\n"), ""},
        // "ü€😀": one, two and a pair of UTF-16 units.
        EncodingCase{"utf16le_beyond_ascii", Utf16Le("[M]\n"), "M", "A",
                     "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80",
                     Utf16Le("[M]\nA=") + std::string("\xFC\0\xAC\x20\x3D\xD8\x00\xDE", 8) +
                         std::string("\n\0", 2),
                     ""},
        EncodingCase{"utf16_without_bom", Utf16Le("[M]\nA=1\n").substr(2), "M", "A", "2", "",
                     "UTF-16"},
        EncodingCase{"utf16_odd_length", Utf16Le("[M]\nA=1\n") + "x", "M", "A", "2", "",
                     "not valid UTF-16"},
        EncodingCase{"utf16_unpaired_surrogate",
                     Utf16Le("[M]\nA=") + std::string("\x00\xD8", 2) + Utf16Le("\n").substr(2), "M",
                     "A", "2", "", "not valid UTF-16"},
        EncodingCase{"not_utf8_into_utf16", Utf16Le("[M]\nA=1\n"), "M", "A", "\xFF", "",
                     "not UTF-8"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Reads are more lenient than writes: a stray last byte is ignored here, though the same file
// refuses a write. A UTF-16 body without its mark is not read as UTF-16, so the lookup finds
// nothing and gives the default.
TEST_F(ProfileFile, ReadsCrOnlyAndUtf16Files) {
  const struct {
    std::string text;
    std::string expected;  // of Main/Rate
  } cases[] = {
      {"[Other]\rRate=1\r[Main]\rRate=10\r", "10"},
      {Utf16Le("[Main]\r\nRate=10\r\n"), "10"},
      {Utf16Be("[Main]\nRate = 10"), "10"},
      {Utf16Le("[Main]\nRate=10\n") + "x", "10"},  // a stray last byte loses nothing before it
      {Utf16Le("[Main]\nRate=10\n").substr(2), "<def>"},  // no byte-order mark: not UTF-16
  };
  for (const auto& c : cases) {
    Put(c.text);
    EXPECT_EQ(GetString(file_, "Main", "Rate", "<def>"), c.expected)
        << testing::PrintToString(c.text);
  }
}

// Either byte-order mark, or zeros in every other byte with no mark, count as UTF-16. A single
// zero inside a value, an empty string and a UTF-8 mark do not.
TEST(ProfileEncodingGuess, Utf16IsToldFromUtf8) {
  EXPECT_TRUE(LooksLikeUtf16("\xFF\xFE"));
  EXPECT_TRUE(LooksLikeUtf16("\xFE\xFF[\0"));
  EXPECT_TRUE(LooksLikeUtf16(std::string("[\0M\0]\0", 6)));
  EXPECT_TRUE(LooksLikeUtf16(std::string("\0[\0M\0]", 6)));
  EXPECT_FALSE(LooksLikeUtf16(""));
  EXPECT_FALSE(LooksLikeUtf16("[M]\nA=1\n"));
  EXPECT_FALSE(LooksLikeUtf16(std::string("[M]\nA=x\0y\n", 10)));  // one zero in a value
  EXPECT_FALSE(LooksLikeUtf16("\xEF\xBB\xBF[M]"));
}

}  // namespace
}  // namespace zc::profile
