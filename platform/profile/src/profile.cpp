#include "profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

namespace zc::profile {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII folding only: the names are UTF-8 and other bytes must compare as they are.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A line break never occurs in a section name, so it separates the two halves of a key's index
// entry unambiguously.
std::string KeyId(std::string_view foldedSection, std::string_view key) {
  std::string id(foldedSection);
  id += '\n';
  id += Fold(key);
  return id;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names that would read back as something else (a header, a comment, a different key) or that
// would split the line are refused rather than written.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  // A ']' in a section name reads back, as a header's name ends at its last ']'.
  if (HasLineBreak(section)) return false;
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos) return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  return !HasLineBreak(value);
}

// Cuts to at most max bytes without leaving half of a UTF-8 sequence at the end.
std::string Cut(std::string_view s, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  const std::size_t max = bufferSize - 1;
  if (s.size() <= max) return std::string(s);
  std::size_t cut = max;
  // A character has at most three continuation bytes; a longer run is not UTF-8 anyway.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; ++i) {
    --cut;
  }
  if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) cut = max;
  return std::string(s.substr(0, cut));
}

// A value wholly inside one pair of matching quotes is read without them, so a text can keep
// leading or trailing blanks; a lone or unbalanced quote is part of the text.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A default is read without its trailing blanks, as Windows reads it.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool ReadFd(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

enum class ReadResult { kOk, kMissing, kError };

ReadResult ReadAll(const std::filesystem::path& file, std::string& out) {
  out.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::kMissing : ReadResult::kError;
  }
  const bool ok = ReadFd(fd, out);
  ::close(fd);
  return ok ? ReadResult::kOk : ReadResult::kError;
}

bool WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ErrnoText() {
  return std::strerror(errno);
}

// ---- Encodings ------------------------------------------------------------------------------

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

enum class Encoding { kBytes, kUtf16Le, kUtf16Be, kUtf16WithoutBom };

Encoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, 2) == kUtf16LeBom) return Encoding::kUtf16Le;
  if (bytes.substr(0, 2) == kUtf16BeBom) return Encoding::kUtf16Be;
  return LooksLikeUtf16(bytes) ? Encoding::kUtf16WithoutBom : Encoding::kBytes;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units (no byte-order mark) as UTF-8. Returns false for an odd byte count or an
// unpaired surrogate; those come out as U+FFFD, so a reader still finds the rest.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
  out.clear();
  out.reserve(bytes.size() / 2);
  bool valid = bytes.size() % 2 == 0;
  auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  const std::size_t end = bytes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < end; i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 < end) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      valid = false;
      AppendUtf8(0xFFFD, out);
      continue;
    }
    AppendUtf8(u, out);
  }
  if (end != bytes.size()) AppendUtf8(0xFFFD, out);
  return valid;
}

// The next character of UTF-8 text, or nothing for a stray byte, an overlong form or a surrogate.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) return std::nullopt;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(len);
  return c;
}

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!NextUtf8(s, i)) return false;
  }
  return true;
}

// UTF-8 as UTF-16 code units; false when the text is not UTF-8.
bool EncodeUtf16(std::string_view utf8, bool bigEndian, std::string& out) {
  out.clear();
  out.reserve(utf8.size() * 2);
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> c = NextUtf8(utf8, i);
    if (!c) return false;
    if (*c >= 0x10000) {
      put(0xD800 + ((*c - 0x10000) >> 10));
      put(0xDC00 + ((*c - 0x10000) & 0x3FF));
    } else {
      put(*c);
    }
  }
  return true;
}

// The text of a file as the parser takes it: UTF-16 with a byte-order mark becomes UTF-8.
std::string AsParserText(std::string bytes) {
  const Encoding encoding = DetectEncoding(bytes);
  if (encoding != Encoding::kUtf16Le && encoding != Encoding::kUtf16Be) return bytes;
  std::string text;
  DecodeUtf16(std::string_view(bytes).substr(2), encoding == Encoding::kUtf16Be, text);
  return text;
}

// ---- Replacing the file ---------------------------------------------------------------------

// Temporaries are named ".<file>.tmp.<pid>.<n>", so the next writer can tell whose they are.
std::string TempPrefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".tmp.";
}

std::filesystem::path Folder(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  return dir.empty() ? "." : dir;
}

std::filesystem::path NextTempName(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  return Folder(file) / (TempPrefix(file) + std::to_string(::getpid()) + "." +
                         std::to_string(counter.fetch_add(1)));
}

// A writer killed between naming its temporary and renaming it leaves the temporary behind;
// whoever writes the file next removes those of processes that no longer exist.
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  const std::string prefix = TempPrefix(file);
  DIR* dir = ::opendir(Folder(file).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '.') continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool FillTemp(int fd, std::string_view data, mode_t mode) {
  if (!WriteAllFd(fd, data)) return false;
  ::fchmod(fd, mode);  // best effort: keep the old rights
  return ::fsync(fd) == 0;
}

// Writes data to a temporary in the file's folder and returns its name. The temporary is made
// nameless (O_TMPFILE) and named only once complete, so a writer killed while writing leaves
// nothing behind; where the filesystem cannot do that, it is named from the start.
bool WriteTemp(const std::filesystem::path& file, std::string_view data, mode_t mode,
               std::filesystem::path& tmp, std::string& why) {
  int fd = ::open(Folder(file).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    why = "cannot create a temporary file beside it: " + ErrnoText();
    return false;
  }
  if (fd >= 0) {
    if (!FillTemp(fd, data, mode)) {
      why = "cannot write a temporary file beside it: " + ErrnoText();
      ::close(fd);
      return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      tmp = NextTempName(file);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return true;
      }
      if (errno != EEXIST) break;
    }
    ::close(fd);  // no /proc to name it through: write a named one instead
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = NextTempName(file);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "cannot create a temporary file beside it: " + ErrnoText();
    return false;
  }
  bool ok = FillTemp(fd, data, mode);
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    why = "cannot write a temporary file beside it: " + ErrnoText();
    ::unlink(tmp.c_str());
  }
  return ok;
}

// Renames a complete temporary over the target, so readers and crashes only ever see the old or
// the new file, never a half-written one.
bool ReplaceFile(const std::filesystem::path& file, std::string_view data, mode_t mode,
                 std::string& why) {
  std::filesystem::path tmp;
  if (!WriteTemp(file, data, mode, tmp, why)) return false;
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    why = "cannot replace it: " + ErrnoText();
    ::unlink(tmp.c_str());
    return false;
  }
  // Best effort: make the rename itself survive a power cut.
  const int dirFd = ::open(Folder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// An exclusive flock on the file a path names, from reading it to renaming its successor over
// it. A writer that was waiting on a file that has since been replaced holds a lock on a file
// nobody reads any more, so it locks again until its lock is on the file the path names. A
// missing file is created empty to have something to lock; Release removes it again if the
// write fails.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Acquire(const std::filesystem::path& file, std::string& why) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      created_ = false;
      fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EEXIST) continue;  // another writer made it first
        created_ = fd_ >= 0;
      }
      if (fd_ < 0) {
        why = (errno == ENOENT ? "its folder does not exist: " : "cannot open it: ") + ErrnoText();
        return false;
      }
      int rc;
      while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
      }
      // Filesystems without locks still get a write, as before locking existed.
      const bool locked = rc == 0;
      struct stat held {
      }, named{};
      if (::fstat(fd_, &held) != 0) {
        why = "cannot examine it: " + ErrnoText();
        return false;
      }
      if (!S_ISREG(held.st_mode)) {
        why = "it is not a regular file";
        return false;
      }
      if (!locked || (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                      named.st_ino == held.st_ino)) {
        mode_ = held.st_mode & 07777;
        return true;
      }
      ::close(fd_);
      fd_ = -1;
    }
    why = "it keeps being replaced by other writers";
    return false;
  }

  // After a failed write: a file this lock created holds nothing and should not stay.
  void DiscardCreated(const std::filesystem::path& file) {
    if (created_) ::unlink(file.c_str());
    created_ = false;
  }

  int fd() const { return fd_; }
  mode_t mode() const { return mode_; }

 private:
  int fd_ = -1;
  bool created_ = false;
  mode_t mode_ = 0666;
};

// Writing through a symbolic link updates the file it points to and keeps the link.
std::filesystem::path WriteTarget(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return file;
  auto target = std::filesystem::weakly_canonical(file, ec);
  return ec ? file : target;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Document Document::Parse(std::string_view text) {
  Document doc;
  if (text.substr(0, kBom.size()) == kBom) {
    doc.bom_ = true;
    text.remove_prefix(kBom.size());
  }

  bool lineEndSeen = false;
  bool inSection = false;
  std::string section;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    // A lone CR ends a line too (old Mac files), or their keys would hide inside one long line.
    const std::size_t nl = text.find_first_of("\r\n", pos);
    std::string_view raw;
    if (nl == std::string_view::npos) {
      raw = text.substr(pos);
      pos = text.size();
    } else {
      raw = text.substr(pos, nl - pos);
      if (text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') {
        line.end = "\r\n";
      } else {
        line.end = std::string(1, text[nl]);
      }
      pos = nl + line.end.size();
      if (!lineEndSeen) {
        doc.lineEnd_ = line.end;
        lineEndSeen = true;
      }
    }
    line.text = std::string(raw);

    const std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      // The name ends at the line's last ']', as Windows reads it: names such as
      // "TCPIP0::[::1]::5025::SOCKET" hold brackets of their own.
      const std::size_t close = t.rfind(']');
      if (close != std::string_view::npos) {
        section = std::string(Trim(t.substr(1, close - 1)));
        inSection = true;
        line.isHeader = true;
      }
      // A '[' without ']' is neither header nor key: skipped like any other malformed line.
    } else if (inSection && !t.empty() && t.front() != ';' && t.front() != '#') {
      const std::size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        line.key = std::string(Trim(t.substr(0, eq)));
        if (!line.key.empty()) line.value = std::string(Trim(t.substr(eq + 1)));
      }
    }
    line.section = section;
    doc.lines_.push_back(std::move(line));
  }
  doc.Reindex();
  return doc;
}

Document Document::Load(const std::filesystem::path& file) {
  std::string bytes;
  if (ReadAll(file, bytes) != ReadResult::kOk) return {};
  return Parse(AsParserText(std::move(bytes)));
}

void Document::Reindex() {
  sectionIndex_.clear();
  keyIndex_.clear();
  std::string folded;
  bool firstOccurrence = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.isHeader) {
      folded = Fold(line.section);
      firstOccurrence = sectionIndex_.try_emplace(folded, i).second;
    } else if (firstOccurrence && !line.key.empty()) {
      // Only the first block of a repeated section counts, and only the first of a repeated key.
      keyIndex_.try_emplace(KeyId(folded, line.key), i);
    }
  }
}

const Document::Line* Document::FindKey(std::string_view section, std::string_view key) const {
  const auto it = keyIndex_.find(KeyId(Fold(Trim(section)), Trim(key)));
  return it == keyIndex_.end() ? nullptr : &lines_[it->second];
}

std::string Document::Get(std::string_view section, std::string_view key, std::string_view def,
                          std::size_t bufferSize) const {
  const Line* line = FindKey(section, key);
  // Unquoted first, then cut to the buffer; the default goes through the same buffer.
  return Cut(line ? Unquote(line->value) : TrimEnd(def), bufferSize);
}

bool Document::HasSection(std::string_view section) const {
  return sectionIndex_.count(Fold(Trim(section))) != 0;
}

std::size_t Document::SectionLine(std::string_view section) const {
  const auto it = sectionIndex_.find(Fold(Trim(section)));
  return it == sectionIndex_.end() ? 0 : it->second + 1;
}

std::vector<Document::Problem> Document::Problems() const {
  std::vector<Problem> problems;
  bool headerSeen = false;
  bool blockCounts = false;  // the current block is its section's first one
  std::string folded;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    const std::string_view t = Trim(line.text);
    auto add = [&](Problem::Kind kind, std::size_t firstLine = 0) {
      problems.push_back({kind, i + 1, firstLine, std::string(t), line.section, line.key});
    };
    if (line.isHeader) {
      headerSeen = true;
      folded = Fold(line.section);
      const auto it = sectionIndex_.find(folded);
      const std::size_t first = it == sectionIndex_.end() ? i : it->second;
      blockCounts = first == i;
      if (!blockCounts) add(Problem::Kind::kRepeatedSection, first + 1);
      continue;
    }
    if (t.empty() || t.front() == ';' || t.front() == '#') continue;
    if (t.front() == '[') {
      add(Problem::Kind::kUnclosedHeader);
    } else if (!headerSeen) {
      add(Problem::Kind::kOutsideSection);
    } else if (line.key.empty()) {
      add(Problem::Kind::kNotKeyValue);
    } else if (blockCounts) {
      const auto it = keyIndex_.find(KeyId(folded, line.key));
      if (it != keyIndex_.end() && it->second != i) {
        add(Problem::Kind::kRepeatedKey, it->second + 1);
      }
    }
  }
  return problems;
}

std::vector<std::string> Document::Sections() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].isHeader) continue;
    const auto it = sectionIndex_.find(Fold(lines_[i].section));
    if (it != sectionIndex_.end() && it->second == i) names.push_back(lines_[i].section);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> Document::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string folded = Fold(Trim(section));
  const auto it = sectionIndex_.find(folded);
  if (it == sectionIndex_.end()) return entries;
  for (std::size_t i = it->second + 1; i < lines_.size() && !lines_[i].isHeader; ++i) {
    const Line& line = lines_[i];
    if (line.key.empty()) continue;
    const auto k = keyIndex_.find(KeyId(folded, line.key));
    if (k != keyIndex_.end() && k->second == i) {
      entries.emplace_back(line.key, std::string(Unquote(line.value)));
    }
  }
  return entries;
}

void Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (!Writable(section, key, value)) return;
  const std::string folded = Fold(section);

  if (const auto k = keyIndex_.find(KeyId(folded, key)); k != keyIndex_.end()) {
    // Keep the key as spelled and the spacing around '='; only the value itself changes.
    Line& line = lines_[k->second];
    std::size_t start = line.text.find('=') + 1;
    while (start < line.text.size() && IsBlank(line.text[start])) ++start;
    line.text.replace(start, std::string::npos, value);
    line.value = std::string(Trim(value));
    return;
  }

  Line added;
  added.text = std::string(key) + "=" + std::string(value);
  added.key = std::string(key);
  added.value = std::string(Trim(value));
  added.end = lineEnd_;

  if (const auto s = sectionIndex_.find(folded); s != sectionIndex_.end()) {
    // After the section's last key, so comments and blank lines that lead into the next section
    // stay in front of it.
    std::size_t last = s->second;
    for (std::size_t i = last + 1; i < lines_.size() && !lines_[i].isHeader; ++i) {
      if (!lines_[i].key.empty()) last = i;
    }
    if (lines_[last].end.empty()) lines_[last].end = lineEnd_;
    added.section = lines_[s->second].section;
    const std::size_t at = last + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    // Shifting the indices is much cheaper than rebuilding them when many keys are added.
    for (auto* index : {&sectionIndex_, &keyIndex_}) {
      for (auto& [name, line] : *index) {
        if (line >= at) ++line;
      }
    }
    keyIndex_.emplace(KeyId(folded, key), at);
    return;
  }

  if (!lines_.empty()) {
    if (lines_.back().end.empty()) lines_.back().end = lineEnd_;
    if (!Trim(lines_.back().text).empty()) {
      Line blank;
      blank.section = lines_.back().section;
      blank.end = lineEnd_;
      lines_.push_back(std::move(blank));
    }
  }
  Line header;
  header.text = "[" + std::string(section) + "]";
  header.section = std::string(section);
  header.isHeader = true;
  header.end = lineEnd_;
  lines_.push_back(std::move(header));
  added.section = std::string(section);
  sectionIndex_.emplace(folded, lines_.size() - 1);
  keyIndex_.emplace(KeyId(folded, key), lines_.size());
  lines_.push_back(std::move(added));
}

std::string Document::Serialize() const {
  std::size_t size = bom_ ? kBom.size() : 0;
  for (const Line& line : lines_) size += line.text.size() + line.end.size();
  std::string out;
  out.reserve(size);
  if (bom_) out += kBom;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.end;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

bool LooksLikeUtf16(std::string_view bytes) {
  if (bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom) return true;
  // Text in UTF-16 is mostly ASCII, each character a zero byte beside its code; UTF-8 text has
  // no zero bytes at all. A look at the start is enough.
  const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
  std::size_t zeroSecond = 0, zeroFirst = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const bool firstZero = bytes[2 * i] == '\0', secondZero = bytes[2 * i + 1] == '\0';
    if (secondZero && !firstZero) ++zeroSecond;
    if (firstZero && !secondZero) ++zeroFirst;
  }
  return pairs > 0 && (2 * zeroSecond >= pairs || 2 * zeroFirst >= pairs);
}

std::string GetString(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view def, std::size_t bufferSize) {
  return Document::Load(file).Get(section, key, def, bufferSize);
}

bool WriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value, std::string* error) {
  auto fail = [&](std::string_view why) {
    if (error) *error = file.string() + ": " + std::string(why);
    return false;
  };
  if (!Writable(Trim(section), Trim(key), value)) {
    return fail(
        "a section, key or value with a line break, or a key with '=' or "
        "starting with '[', ';' or '#' would not read back as written");
  }

  // Threads take turns here; processes take turns through the file lock below.
  static std::mutex writeMutex;
  std::lock_guard threads(writeMutex);

  const std::filesystem::path target = WriteTarget(file);
  FileLock lock;
  std::string why;
  if (!lock.Acquire(target, why)) return fail(why);
  auto failAndDiscard = [&](std::string_view reason) {
    lock.DiscardCreated(target);
    return fail(reason);
  };
  std::string bytes;
  // A file that exists but cannot be read must not be replaced by one holding only this key.
  if (!ReadFd(lock.fd(), bytes)) return failAndDiscard("cannot read it: " + ErrnoText());
  RemoveStaleTemporaries(target);

  std::string out;
  const Encoding encoding = DetectEncoding(bytes);
  if (encoding == Encoding::kUtf16WithoutBom) {
    return fail(
        "it looks like UTF-16 text without a byte-order mark, which cannot be written "
        "back the same way; save it as UTF-8 or as UTF-16 with a byte-order mark");
  }
  if (encoding == Encoding::kBytes) {
    Document doc = Document::Parse(bytes);
    doc.Set(section, key, value);
    out = doc.Serialize();
  } else {
    const bool bigEndian = encoding == Encoding::kUtf16Be;
    std::string text;
    if (!DecodeUtf16(std::string_view(bytes).substr(2), bigEndian, text)) {
      return fail("it is not valid UTF-16, so it cannot be written back the same way");
    }
    if (!IsUtf8(section) || !IsUtf8(key) || !IsUtf8(value)) {
      return fail(
          "the section, key or value is not UTF-8 text, so it cannot go into a UTF-16 "
          "file");
    }
    Document doc = Document::Parse(text);
    doc.Set(section, key, value);
    out = bytes.substr(0, 2);
    std::string encoded;
    EncodeUtf16(doc.Serialize(), bigEndian, encoded);
    out += encoded;
  }
  if (!ReplaceFile(target, out, lock.mode(), why)) return failAndDiscard(why);
  return true;
}

std::vector<std::string> SectionNames(const std::filesystem::path& file) {
  return Document::Load(file).Sections();
}

std::vector<std::pair<std::string, std::string>> SectionEntries(const std::filesystem::path& file,
                                                                std::string_view section) {
  return Document::Load(file).Entries(section);
}

}  // namespace zc::profile
