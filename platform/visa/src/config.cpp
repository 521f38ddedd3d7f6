#include "config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "profile.h"
#include "vxi11_transport.h"
#include "zc4100_sim.h"

namespace zc::visa {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Length of the UTF-8 character at s[i] and its code point; 0 when the bytes are not UTF-8.
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  struct Lead {
    unsigned char mask, bits;
    std::size_t len;
    char32_t min;
  };
  static constexpr Lead kLeads[] = {
      {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  for (const Lead& lead : kLeads) {
    if ((b0 & lead.mask) != lead.bits) continue;
    if (i + lead.len > s.size()) return 0;
    c = b0 & static_cast<unsigned char>(~lead.mask);
    for (std::size_t k = 1; k < lead.len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return 0;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < lead.min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return lead.len;
  }
  return 0;
}

// Characters a terminal acts on or shows as nothing (controls, direction overrides, zero-width
// marks): printed as they are they could hide or rewrite the rest of a message.
bool Invisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char buf[16];
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t len = Utf8At(s, i, c);
    if (len == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
      ++i;
      continue;
    }
    if (Invisible(c)) {
      std::snprintf(buf, sizeof buf, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  return out;
}

// A long line is quoted by its start; the message only has to let the reader find it.
std::string Excerpt(std::string_view text) {
  constexpr std::size_t kMax = 60;
  if (text.size() <= kMax) return std::string(text);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

struct Message {
  std::size_t line;
  std::string text;
};

std::string Describe(const profile::Document::Problem& p) {
  using Kind = profile::Document::Problem::Kind;
  const std::string quoted = "'" + Excerpt(p.text) + "'";
  const std::string in = "[" + p.section + "]: ";
  switch (p.kind) {
    case Kind::kOutsideSection:
      return quoted + " is outside any section; ignored";
    case Kind::kUnclosedHeader:
      return quoted + " has no closing ']'; ignored";
    case Kind::kNotKeyValue:
      return in + quoted + " is not key = value; ignored";
    case Kind::kRepeatedSection:
      return in + "the section repeats line " + std::to_string(p.firstLine) +
             "; the first one is used and this one ignored";
    case Kind::kRepeatedKey:
      return in + "key '" + p.key + "' repeats line " + std::to_string(p.firstLine) +
             "; the first value is used";
  }
  return quoted;
}

// What the cache compares: a file rewritten in place keeps its inode but changes size or time.
struct FileState {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};

  static FileState Of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool operator==(const FileState& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// File times come from a clock that ticks in milliseconds (seconds on some filesystems), so a
// second write soon after the first can leave size and time as they were. Until the file's time
// is this far in the past, its content is compared too.
constexpr time_t kTimeGrainSeconds = 3;

bool TimeTooRecent(const timespec& mtime) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - mtime.tv_sec < kTimeGrainSeconds;
}

enum class Read { kOk, kMissing, kError };

Read ReadFile(const std::string& path, std::string& bytes, FileState& state, int& error) {
  bytes.clear();
  state = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return (errno == ENOENT || errno == ENOTDIR) ? Read::kMissing : Read::kError;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = errno;
    ::close(fd);
    return Read::kMissing;  // a folder or a device is no configuration file
  }
  state = FileState::Of(st);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return Read::kError;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Read::kOk;
}

Config FromRead(const std::string& path, Read read, std::string_view bytes, int error) {
  if (read == Read::kOk) return ParseConfig(path, bytes);
  Config config;
  config.path = path;
  config.errors.push_back(Printable(
      path + (read == Read::kMissing
                  ? ": configuration file not found"
                  : ": cannot read the configuration file: " + std::string(std::strerror(error)))));
  return config;
}

}  // namespace

Config ParseConfig(const std::string& path, std::string_view bytes) {
  Config config;
  config.path = path;
  if (profile::LooksLikeUtf16(bytes)) {
    config.errors.push_back(Printable(path +
                                      ":1: the file is UTF-16 text, which is not read; save it "
                                      "as UTF-8 (nothing in it was used)"));
    return config;
  }
  const profile::Document doc = profile::Document::Parse(bytes);

  // Lines the parser passed over, then the sections' own faults; both in file order, merged.
  std::vector<Message> lineMessages;
  for (const profile::Document::Problem& p : doc.Problems()) {
    lineMessages.push_back({p.line, Describe(p)});
  }
  std::vector<Message> sectionMessages;
  // Canonical name -> line of its first declaration: one declaration per resource.
  std::unordered_map<std::string, std::size_t> declared;
  for (const std::string& section : doc.Sections()) {
    const std::size_t line = doc.SectionLine(section);
    auto fail = [&](const std::string& why) {
      sectionMessages.push_back({line, "[" + section + "]: " + why});
    };
    ParsedResourceName parsed = ParseResourceName(section);
    if (!parsed.name) {
      fail(parsed.error);
      continue;
    }
    DeclaredResource res;
    res.text = section;
    res.name = *parsed.name;
    bool usable = true;
    for (auto& [key, value] : doc.Entries(section)) {
      if (EqualsNoCase(key, "simulate")) {
        if (!EqualsNoCase(value, "zc4100")) {
          fail("unknown simulated model '" + Excerpt(value) + "' (only zc4100 is known)");
          usable = false;
          break;
        }
        res.simulated = true;
      } else if (EqualsNoCase(key, "log") && std::filesystem::path(value).is_relative() &&
                 !value.empty()) {
        // Taken from the configuration file's folder, so every program using the file shares it.
        res.options.emplace_back(
            key, (std::filesystem::path(path).parent_path() / value).lexically_normal().string());
      } else {
        res.options.emplace_back(key, value);
      }
    }
    if (!usable) continue;
    if (res.simulated) {
      std::string error;
      std::optional<sim::Options> options = sim::Options::FromKeyValues(res.options, &error);
      // A log that cannot be written would leave the instrument unlogged without a word.
      if (options && !options->logFile.empty()) error = sim::CheckLogFile(options->logFile);
      if (!options || !error.empty()) {
        fail(error);
        continue;
      }
    } else if (!res.options.empty()) {
      // A VXI-11 instrument may name its port mapper's port or its core channel's.
      std::string error = "options are only known for simulated instruments and VXI-11 ones";
      const bool vxi11 = res.name.interface == InterfaceType::Tcpip &&
                         res.name.resourceClass == ResourceClass::Instr &&
                         IsVxi11Device(res.name.lanDevice);
      if (!vxi11 || !Vxi11PortsFrom(res.options, &error)) {
        fail(error);
        continue;
      }
    }
    // The first declaration wins, as a later duplicate is surely a slip.
    const auto [first, isNew] = declared.try_emplace(res.name.Canonical(), line);
    if (!isNew) {
      fail("declared twice (first at line " + std::to_string(first->second) +
           "); the first one is kept");
      continue;
    }
    config.resources.push_back(std::move(res));
  }

  std::vector<Message> all;
  all.reserve(lineMessages.size() + sectionMessages.size());
  std::merge(std::make_move_iterator(lineMessages.begin()),
             std::make_move_iterator(lineMessages.end()),
             std::make_move_iterator(sectionMessages.begin()),
             std::make_move_iterator(sectionMessages.end()), std::back_inserter(all),
             [](const Message& a, const Message& b) { return a.line < b.line; });
  config.errors.reserve(all.size());
  for (const Message& m : all) {
    config.errors.push_back(Printable(path + ":" + std::to_string(m.line) + ": " + m.text));
  }
  return config;
}

Config ReadConfig(const std::string& path) {
  std::string bytes;
  FileState state;
  int error = 0;
  const Read read = ReadFile(path, bytes, state, error);
  return FromRead(path, read, bytes, error);
}

std::shared_ptr<const Config> CurrentConfig() {
  static const auto kNone = std::make_shared<const Config>();
  const char* env = std::getenv(kConfigEnvVar);
  if (env == nullptr || *env == '\0') return kNone;
  const std::string path = env;

  static std::mutex mutex;
  static struct {
    std::string path;
    FileState state;
    std::size_t hash = 0;
    bool compareContent = false;
    std::shared_ptr<const Config> config;
  } cache;

  std::lock_guard lock(mutex);
  struct stat st {};
  FileState now;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) now = FileState::Of(st);
  const bool same = cache.config && cache.path == path && cache.state == now;
  if (same && !cache.compareContent) return cache.config;

  std::string bytes;
  FileState state;
  int error = 0;
  const Read read = ReadFile(path, bytes, state, error);
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  if (same && read == Read::kOk && state == now && hash == cache.hash) {
    cache.compareContent = TimeTooRecent(state.mtime);
    return cache.config;
  }
  cache.path = path;
  cache.state = read == Read::kOk ? state : FileState{};
  cache.hash = hash;
  cache.compareContent = read == Read::kOk && TimeTooRecent(state.mtime);
  cache.config = std::make_shared<const Config>(FromRead(path, read, bytes, error));
  return cache.config;
}

Config LoadConfig() {
  return *CurrentConfig();
}

}  // namespace zc::visa
