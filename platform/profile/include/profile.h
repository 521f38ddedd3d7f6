// Private-profile (INI) files with the Windows rules: sections and keys compared without letter
// case, values read as written except that one pair of matching quotes around the whole value is
// dropped, missing file, section or key give the caller's default without its trailing blanks,
// and a write replaces one key (stored exactly as given) while keeping the rest of the file.
//
// Lines end in LF, CR LF or a lone CR; added lines take the file's first line end. Files are
// UTF-8 (or ASCII), with or without a byte-order mark, or UTF-16 with a byte-order mark, which is
// read and written as UTF-16 of the same byte order. Writers in different processes take turns:
// each write holds an advisory lock (flock) on the file from reading it to replacing it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zc::profile {

// Room for 255 characters and the terminating zero, as the Windows callers size their buffers.
inline constexpr std::size_t kDefaultBufferSize = 256;

// Reads key in section; returns def, its trailing blanks dropped, when the file, section or key
// is missing. A value whose first and last characters are the same quote (" or ') comes back
// without those two; any other value as written. The result is then cut to bufferSize - 1
// characters (bufferSize 0 gives the empty text).
std::string GetString(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view def,
                      std::size_t bufferSize = kDefaultBufferSize);

// Writes value under key in section, creating the file or the section when missing. Everything
// else in the file stays as it was. Returns false, leaving the file untouched and saying why in
// *error when given, when the file cannot be written or when the write could not keep the file's
// own encoding (UTF-16 without a byte-order mark, broken UTF-16, or text that is not UTF-8 for a
// UTF-16 file). A temporary file left by a writer that was killed is removed by the next write.
bool WriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value, std::string* error = nullptr);

// True for bytes that start with a UTF-16 byte-order mark, or whose start has a zero byte in
// every other place as ASCII text in UTF-16 has.
bool LooksLikeUtf16(std::string_view bytes);

// The section names in file order; empty for a missing file.
std::vector<std::string> SectionNames(const std::filesystem::path& file);

// The key/value pairs of a section in file order, values read as GetString reads them; empty when
// the file or section is missing.
std::vector<std::pair<std::string, std::string>> SectionEntries(const std::filesystem::path& file,
                                                                std::string_view section);

// A file parsed once, for callers that look up many keys (the front panel's texts).
class Document {
 public:
  Document() = default;
  // Text in UTF-8 or any other byte encoding; Serialize gives the same bytes back.
  static Document Parse(std::string_view text);
  // Empty document when missing; UTF-16 files (with a byte-order mark) are read as UTF-8.
  static Document Load(const std::filesystem::path& file);

  std::string Get(std::string_view section, std::string_view key, std::string_view def,
                  std::size_t bufferSize = kDefaultBufferSize) const;
  bool HasSection(std::string_view section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  // The line (numbered from 1) of the section's header that counts; 0 when there is none.
  std::size_t SectionLine(std::string_view section) const;

  // Lines a lookup passes over, for callers that warn about them; in line order. Blank lines and
  // comments are never problems.
  struct Problem {
    enum class Kind {
      kOutsideSection,   // text before the first section header
      kUnclosedHeader,   // '[' without ']'
      kNotKeyValue,      // no '=' or nothing before it
      kRepeatedSection,  // a later header of a section: its whole block is ignored
      kRepeatedKey,      // a later key of a section: the first one's value counts
    };
    Kind kind;
    std::size_t line;       // numbered from 1
    std::size_t firstLine;  // for repeats, the line that counts; otherwise 0
    std::string text;       // the line, trimmed
    std::string section;    // the section the line is in ("" before the first header)
    std::string key;        // for repeated keys
  };
  std::vector<Problem> Problems() const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Serialize() const;  // the lines as read, changed only where Set touched them

 private:
  struct Line {
    std::string text;     // the line as it stands in the file, without its line end
    std::string section;  // the section the line belongs to ("" before the first header)
    std::string key;      // for key=value lines, the trimmed key; empty otherwise
    std::string value;    // for key=value lines, the trimmed value, quotes still on
    bool isHeader = false;
    std::string end;  // the line's own line end; empty only for a last line without one
  };

  void Reindex();
  const Line* FindKey(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  std::string lineEnd_ = "\n";  // for added lines: the file's first line end
  bool bom_ = false;            // the file started with a UTF-8 byte-order mark
  // First occurrences only, so lookups in large files need not scan every line.
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> header line
  std::unordered_map<std::string, std::size_t> keyIndex_;      // folded "section]key" -> line
};

}  // namespace zc::profile
