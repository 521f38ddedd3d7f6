#include "automation.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace zc::logserver {

AutomationError::AutomationError(ErrorKind kind, const std::string& detail)
    : std::runtime_error(std::string(Description(kind)) + (detail.empty() ? "" : ": " + detail)),
      kind_(kind) {}

std::uint32_t AutomationError::hresult() const {
  switch (kind_) {
    case ErrorKind::kOverflow:
      return 0x8002000A;  // DISP_E_OVERFLOW
    case ErrorKind::kDivisionByZero:
      return 0x80020012;  // DISP_E_DIVBYZERO
    case ErrorKind::kSubscript:
      return 0x8002000B;  // DISP_E_BADINDEX
    case ErrorKind::kTypeMismatch:
      return 0x80020005;  // DISP_E_TYPEMISMATCH
  }
  return 0x80004005;  // E_FAIL
}

std::string_view AutomationError::Description(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOverflow:
      return "Overflow";
    case ErrorKind::kDivisionByZero:
      return "Division by zero";
    case ErrorKind::kSubscript:
      return "Subscript out of range";
    case ErrorKind::kTypeMismatch:
      return "Type mismatch";
  }
  return "Automation error";
}

namespace {

template <typename T>
T RoundToRange(double value) {
  if (std::isnan(value)) throw AutomationError(ErrorKind::kOverflow, "not a number");
  const double rounded = std::nearbyint(value);  // the default rounding: half to even
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    throw AutomationError(ErrorKind::kOverflow, std::to_string(value) + " does not fit");
  }
  return static_cast<T>(rounded);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes neither a sign nor "inf"/"nan" words here: only digits may start a number.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
    return std::nullopt;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    v = std::numeric_limits<double>::infinity();
  else if (ec != std::errc())
    return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

Integer ToInteger(double value) {
  return RoundToRange<Integer>(value);
}
Long ToLong(double value) {
  return RoundToRange<Long>(value);
}

double TextToNumber(std::string_view text) {
  std::optional<double> v = ParseNumber(text);
  if (!v)
    throw AutomationError(ErrorKind::kTypeMismatch, "'" + std::string(text) + "' is no number");
  return *v;
}

Integer TextToInteger(std::string_view text) {
  return ToInteger(TextToNumber(text));
}
Long TextToLong(std::string_view text) {
  return ToLong(TextToNumber(text));
}

namespace {

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads an unsigned decimal field; false when none is there.
bool ReadField(std::string_view& s, int* out, std::size_t maxDigits = 4) {
  std::size_t n = 0;
  long long v = 0;
  while (n < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[n]))) {
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (n == 0 || (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n])))) return false;
  *out = static_cast<int>(v);
  s.remove_prefix(n);
  return true;
}

// "h:mm[:ss] [AM|PM]" to seconds of the day.
std::optional<double> ParseTime(std::string_view s) {
  int h = 0, m = 0, sec = 0;
  if (!ReadField(s, &h, 2) || s.empty() || s.front() != ':') return std::nullopt;
  s.remove_prefix(1);
  if (!ReadField(s, &m, 2)) return std::nullopt;
  if (!s.empty() && s.front() == ':') {
    s.remove_prefix(1);
    if (!ReadField(s, &sec, 2)) return std::nullopt;
  }
  s = Trim(s);
  if (!s.empty()) {
    if (s.size() != 2 || (s[1] != 'M' && s[1] != 'm')) return std::nullopt;
    const char ap = static_cast<char>(s[0] | 0x20);
    if ((ap != 'a' && ap != 'p') || h < 1 || h > 12) return std::nullopt;
    h = h % 12 + (ap == 'p' ? 12 : 0);
  }
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  return h * 3600.0 + m * 60.0 + sec;
}

}  // namespace

Date TextToDate(std::string_view text) {
  const std::string_view given = text;
  auto mismatch = [&]() {
    return AutomationError(ErrorKind::kTypeMismatch, "'" + std::string(given) + "' is no date");
  };
  text = Trim(text);
  if (std::optional<double> serial = ParseNumber(text)) {
    // Dates run from year 100 to year 9999.
    if (*serial < -657434.0 || *serial >= 2958466.0) throw mismatch();
    return Date{*serial};
  }
  if (std::optional<double> t = ParseTime(text)) return Date{*t / 86400.0};

  int y = 0, m = 0, d = 0;
  std::string_view s = text;
  if (!ReadField(s, &y, 4) || s.empty()) throw mismatch();
  const char sep = s.front();
  if (sep != '/' && sep != '-' && sep != '.') throw mismatch();
  s.remove_prefix(1);
  if (!ReadField(s, &m, 2) || s.empty() || s.front() != sep) throw mismatch();
  s.remove_prefix(1);
  if (!ReadField(s, &d, 2)) throw mismatch();
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) throw mismatch();
  double seconds = 0;
  if (!s.empty()) {
    if (s.front() != ' ' && s.front() != 'T') throw mismatch();
    std::optional<double> t = ParseTime(Trim(s.substr(1)));
    if (!t) throw mismatch();
    seconds = *t;
  }
  return MakeDate(y, m, d, 0, 0, seconds);
}

}  // namespace zc::logserver
