/*
 * Implements formatted printing and scanning over caller-supplied Arguments, a PrintSink and a
 * ScanSource. Print and Scan first run the whole format through ParseDirective and Validate, so a
 * bad format is refused before any argument is taken or any byte is sent or read. Then Printer or
 * Scanner walks the format again, parsing each directive anew and converting it. Printing expands
 * flags, widths, '*' arguments, comma arrays, '@' notations and binary blocks, ending a message at
 * each line feed of the format, all under the C locale. Scanning reads with one character of
 * look-ahead into caller buffers, reports '#' counts back and counts the directives it assigned.
 */
#include "formatted_io.h"

#include <locale.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace zc::visa::fmt {
namespace {

// Widths and precisions beyond this would only make megabytes of padding: refused.
constexpr long kMaxWidth = 1L << 20;
// Largest literal ",N" array count; also the unlimited count given to suppressed '#' arrays and
// blocks, so any count stored back fits a ViInt32.
constexpr long kMaxCount = std::numeric_limits<ViInt32>::max();
// Digit strings are clamped here while parsed, well above every limit above.
constexpr long kClamp = 1L << 40;

// snprintf follows the thread's LC_NUMERIC; instruments want '.' whatever the user's locale.
class CNumericLocale {
 public:
  CNumericLocale() {
    // Built once and kept for the process; if newlocale fails, nothing is switched and the thread
    // keeps its own locale. uselocale returns the thread's previous locale, which the destructor
    // puts back.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c != static_cast<locale_t>(0)) previous_ = uselocale(c);
  }
  // Restores only when the constructor actually switched, so a failed newlocale leaves the thread
  // untouched.
  ~CNumericLocale() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  // Not copyable, so the previous locale is restored exactly once.
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// C length modifiers plus 'z' (Float) and 'Z' (Double), which select float or double elements for
// arrays and blocks.
enum class Len { None, HH, H, L, LL, BigL, Float, Double };

// One parsed conversion; -1 in width, precision or array means the format gave none.
struct Directive {
  bool minus = false, plus = false, space = false, alt = false, zero = false;
  bool suppress = false;
  long width = -1;
  bool widthArg = false;  // print '*'
  bool widthRef = false;  // scan '#'
  long precision = -1;
  bool precisionArg = false;
  long array = -1;
  bool arrayArg = false;  // print ",*"
  bool arrayRef = false;  // scan ",#"
  char ieee = 0;          // '1' '2' '3' 'H' 'Q' 'B'
  bool little = false;    // "!ol"
  // Set when "!o" is present; little has meaning only then.
  bool byteOrder = false;
  Len len = Len::None;
  char code = 0;
  // A view into the format string, so it is valid only while that format lives.
  std::string_view set;  // %[...] without the brackets
};

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsSpace(int c) {
  // ASCII whitespace only: space and '\t' through '\r', whatever the locale.
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsIntCode(char c) {
  // strchr would find the terminator for a zero character, so the c != 0 test keeps a NUL from
  // passing as a code.
  return std::strchr("diouxX", c) != nullptr && c != 0;
}
bool IsSignedCode(char c) {
  return c == 'd' || c == 'i' || c == 'n';
}
bool IsFloatCode(char c) {
  return c != 0 && std::strchr("eEfFgG", c) != nullptr;
}
bool IsBlockCode(char c) {
  return c == 'b' || c == 'B' || c == 'y';
}

// Reads a run of decimal digits, saturating at kClamp so a long run cannot overflow; e.g.
// "99999999999999" yields kClamp, which then fails the width or count limits. With no digit at *i
// it returns false and leaves *out as it was.
bool Digits(std::string_view f, std::size_t* i, long* out) {
  const std::size_t start = *i;
  long v = 0;
  while (*i < f.size() && IsDigit(f[*i])) {
    v = std::min(kClamp, v * 10 + (f[*i] - '0'));
    ++*i;
  }
  if (*i == start) return false;
  *out = v;
  return true;
}

// Reads one directive after its '%'; *i ends past it.
ViStatus ParseDirective(std::string_view f, std::size_t* pos, bool scanning, Directive* s) {
  // Works on a copy of the position; *pos moves only when the whole directive parsed.
  std::size_t i = *pos;
  auto at = [&]() -> char { return i < f.size() ? f[i] : '\0'; };
  // In a scan '*' means suppression and there are no flags; in a print '*' is a width argument and
  // the flags come first.
  if (scanning) {
    if (at() == '*') {
      s->suppress = true;
      ++i;
    }
  } else {
    for (;; ++i) {
      const char c = at();
      if (c == '-')
        s->minus = true;
      else if (c == '+')
        s->plus = true;
      else if (c == ' ')
        s->space = true;
      else if (c == '#')
        s->alt = true;
      else if (c == '0')
        s->zero = true;
      else
        break;
    }
  }
  // The VISA modifiers may come before the width or after the precision.
  bool sawArray = false, sawIeee = false;
  // Run twice, before the width and after the precision; sawArray and sawIeee span both runs, so
  // each of ',' and '@' may appear once in total, and '!' is guarded by s->byteOrder the same way.
  auto modifiers = [&]() -> ViStatus {
    for (;;) {
      const char c = at();
      if (c == ',') {
        if (sawArray) return VI_ERROR_INV_FMT;
        sawArray = true;
        ++i;
        if (!scanning && at() == '*') {
          s->arrayArg = true;
          ++i;
        } else if (scanning && at() == '#') {
          s->arrayRef = true;
          ++i;
        } else if (!Digits(f, &i, &s->array) || s->array == 0 || s->array > kMaxCount) {
          return VI_ERROR_INV_FMT;
        }
      } else if (c == '@') {
        if (sawIeee) return VI_ERROR_INV_FMT;
        sawIeee = true;
        ++i;
        // The letter after '@' is case-insensitive: "@h" is stored as 'H'.
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(at())));
        if (k == 0 || std::strchr("123HQB", k) == nullptr) return VI_ERROR_INV_FMT;
        s->ieee = k;
        ++i;
      } else if (c == '!') {
        if (s->byteOrder) return VI_ERROR_INV_FMT;
        ++i;
        if (at() != 'o') return VI_ERROR_INV_FMT;
        ++i;
        if (at() != 'l' && at() != 'b') return VI_ERROR_INV_FMT;
        s->byteOrder = true;
        s->little = at() == 'l';
        ++i;
      } else {
        return VI_SUCCESS;
      }
    }
  };
  if (ViStatus st = modifiers(); st != VI_SUCCESS) return st;
  // '*' width only in print formats, '#' only in scan formats, otherwise optional digits. When
  // printing, leading '0's were already taken as the zero flag, so "%010d" has width 10.
  if (!scanning && at() == '*') {
    s->widthArg = true;
    ++i;
  } else if (scanning && at() == '#') {
    s->widthRef = true;
    ++i;
  } else if (Digits(f, &i, &s->width)) {
    // An oversized width is unsupported rather than invalid.
    if (s->width > kMaxWidth) return VI_ERROR_NSUP_FMT;
  }
  // Precision exists only in print formats; a bare '.' means precision 0, as in C.
  if (at() == '.') {
    if (scanning) return VI_ERROR_INV_FMT;
    ++i;
    if (at() == '*') {
      s->precisionArg = true;
      ++i;
    } else if (!Digits(f, &i, &s->precision)) {
      s->precision = 0;
    } else if (s->precision > kMaxWidth) {
      return VI_ERROR_NSUP_FMT;
    }
  }
  if (ViStatus st = modifiers(); st != VI_SUCCESS) return st;
  switch (at()) {
    case 'h':
      ++i;
      s->len = Len::H;
      if (at() == 'h') {
        ++i;
        s->len = Len::HH;
      }
      break;
    case 'l':
      ++i;
      s->len = Len::L;
      if (at() == 'l') {
        ++i;
        s->len = Len::LL;
      }
      break;
    case 'L':
      ++i;
      s->len = Len::BigL;
      break;
    case 'z':
      ++i;
      s->len = Len::Float;
      break;
    case 'Z':
      ++i;
      s->len = Len::Double;
      break;
    default:
      break;
  }
  // A directive that ends before its conversion letter, such as "%-5", is invalid.
  if (i >= f.size()) return VI_ERROR_INV_FMT;
  s->code = f[i++];
  // A '^' first and a ']' right after '[' or '^' belong to the set instead of closing it: "%[]a]"
  // gives set "]a", and set keeps the '^'.
  if (scanning && s->code == '[') {
    const std::size_t start = i;
    if (at() == '^') ++i;
    if (at() == ']') ++i;
    while (i < f.size() && f[i] != ']') ++i;
    if (i >= f.size()) return VI_ERROR_INV_FMT;
    s->set = f.substr(start, i - start);
    ++i;
  }
  *pos = i;
  return VI_SUCCESS;
}

// Whether a block directive says how many elements it has, by width or by array count.
bool HasCount(const Directive& s) {
  return s.width >= 0 || s.widthArg || s.widthRef || s.array >= 0 || s.arrayArg || s.arrayRef;
}

// Which modifiers go with which code, so a format is refused before any of it is sent.
ViStatus Validate(const Directive& s, bool scanning) {
  const char c = s.code;
  const bool isArray = s.array >= 0 || s.arrayArg || s.arrayRef;
  if (c == '%') return VI_SUCCESS;
  // "!o" goes only with the block codes b, B and y.
  if (s.byteOrder && !IsBlockCode(c)) return VI_ERROR_INV_FMT;
  if (IsIntCode(c)) {
    if (s.len == Len::Float || s.len == Len::Double) return VI_ERROR_INV_FMT;
    if (s.widthRef) return VI_ERROR_INV_FMT;
    // In print formats '@' is allowed on integers only with d and i; scan formats accept it on any
    // numeric code, and the Scanner does not read it.
    if (s.ieee && !scanning && c != 'd' && c != 'i') return VI_ERROR_INV_FMT;
    return VI_SUCCESS;
  }
  if (IsFloatCode(c)) {
    if (s.len == Len::HH || s.len == Len::H || s.len == Len::LL) return VI_ERROR_INV_FMT;
    if (s.widthRef) return VI_ERROR_INV_FMT;
    if (s.ieee && !scanning && c != 'f' && c != 'F') return VI_ERROR_INV_FMT;
    return VI_SUCCESS;
  }
  // '@' on any non-numeric code is invalid in print formats.
  if (s.ieee && !scanning) return VI_ERROR_INV_FMT;
  if (IsBlockCode(c)) {
    // The '#0' indefinite form is read by 'b', so 'B' has no scan meaning here.
    if (scanning && c == 'B') return VI_ERROR_NSUP_FMT;
    if (s.precision >= 0 || s.precisionArg) return VI_ERROR_INV_FMT;
    // A block takes its count from either the width or the array count, never both.
    if ((s.width >= 0 || s.widthArg || s.widthRef) && isArray) return VI_ERROR_INV_FMT;
    // Every block needs a count, except a suppressed "%*b" in a scan, which reads and drops a
    // whole block.
    if (!HasCount(s) && !(scanning && s.suppress && c == 'b')) return VI_ERROR_INV_FMT;
    return VI_SUCCESS;
  }
  // Arrays go only with numeric and block codes.
  if (isArray) return VI_ERROR_INV_FMT;
  switch (c) {
    case 'c':
    case 's':
    case '[':
    case 't':
    case 'T':
      if (c == '[' && !scanning) return VI_ERROR_NSUP_FMT;
      if ((c == 't' || c == 'T') && !scanning) return VI_ERROR_NSUP_FMT;
      // 'l' would mean wide characters, which are unsupported; any other length is invalid for
      // text codes.
      if (s.len == Len::L) return VI_ERROR_NSUP_FMT;  // wide characters
      if (s.len != Len::None) return VI_ERROR_INV_FMT;
      return VI_SUCCESS;
    case 'n':
      // %n takes only integer length modifiers.
      if (s.len == Len::Float || s.len == Len::Double || s.len == Len::BigL) {
        return VI_ERROR_INV_FMT;
      }
      return VI_SUCCESS;
    // Recognised C conversions that this formatter does not implement.
    case 'p':
    case 'a':
    case 'A':
    case 'C':
    case 'S':
      return VI_ERROR_NSUP_FMT;
    default:
      return VI_ERROR_INV_FMT;
  }
}

// Checks every directive of a format without touching arguments or I/O.
ViStatus ValidateFormat(std::string_view f, bool scanning) {
  // The same walk Printer and Scanner make; "%%" parses as a directive whose code is '%', which
  // Validate accepts.
  for (std::size_t i = 0; i < f.size();) {
    if (f[i++] != '%') continue;
    Directive s;
    if (ViStatus st = ParseDirective(f, &i, scanning, &s); st != VI_SUCCESS) return st;
    if (ViStatus st = Validate(s, scanning); st != VI_SUCCESS) return st;
  }
  return VI_SUCCESS;
}

// Size in bytes of one element of an integer conversion, as the caller's type has it.
std::size_t IntSize(Len len) {
  switch (len) {
    case Len::HH:
      return 1;
    case Len::H:
      return 2;
    case Len::L:
      return sizeof(long);
    case Len::LL:
    case Len::BigL:
      return sizeof(long long);
    default:
      return sizeof(int);
  }
}

// Size of one element of a binary block: bytes, 16-bit words, 32-bit longwords, 64-bit
// quadwords, floats or doubles, whatever the host's long is.
std::size_t BlockSize(Len len) {
  // 'hh' and no modifier both fall to the default of one byte.
  switch (len) {
    case Len::H:
      return 2;
    case Len::L:
    case Len::Float:
      return 4;
    case Len::LL:
    case Len::BigL:
    case Len::Double:
      return 8;
    default:
      return 1;
  }
}

enum class FloatType { Float, Double, LongDouble };

// With no modifier, printing reads a double, as C promotes float varargs, while scanning stores a
// float, as scanf's %f does; 'l' gives double and 'L' long double either way.
FloatType FloatOf(Len len, bool scanning) {
  if (len == Len::BigL) return FloatType::LongDouble;
  if (len == Len::Float) return FloatType::Float;
  if (len == Len::L || len == Len::Double) return FloatType::Double;
  return scanning ? FloatType::Float : FloatType::Double;
}

std::size_t FloatSize(FloatType t) {
  return t == FloatType::Float    ? sizeof(float)
         : t == FloatType::Double ? sizeof(double)
                                  : sizeof(long double);
}

// memcpy avoids unaligned access; the value is read in host byte order, and any size other than 1,
// 2 or 4 reads 8 bytes.
std::uint64_t LoadUnsigned(const unsigned char* p, std::size_t size) {
  switch (size) {
    case 1:
      return *p;
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
  }
}

// Sign-extends the low `size` bytes.
std::int64_t SignExtend(std::uint64_t v, std::size_t size) {
  // E.g. v 0xFF with size 1 gives -1, with size 2 gives 255.
  switch (size) {
    case 1:
      return static_cast<std::int8_t>(v);
    case 2:
      return static_cast<std::int16_t>(v);
    case 4:
      return static_cast<std::int32_t>(v);
    default:
      return static_cast<std::int64_t>(v);
  }
}

// Writes the low `size` bytes of v in host order; a size other than 1, 2 or 4 writes all 8.
void StoreUnsigned(unsigned char* p, std::size_t size, std::uint64_t v) {
  switch (size) {
    case 1:
      *p = static_cast<std::uint8_t>(v);
      break;
    case 2: {
      const auto w = static_cast<std::uint16_t>(v);
      std::memcpy(p, &w, 2);
      break;
    }
    case 4: {
      const auto w = static_cast<std::uint32_t>(v);
      std::memcpy(p, &w, 4);
      break;
    }
    default:
      std::memcpy(p, &v, 8);
      break;
  }
}

// Reverses an element's bytes when the wire order is not the host's.
void Order(unsigned char* p, std::size_t size, bool little) {
  const bool hostLittle = std::endian::native == std::endian::little;
  // Single bytes are never reversed. Passing little=false on a little-endian host reverses, so
  // without "!ol" elements go big-endian.
  if (size > 1 && little != hostLittle) std::reverse(p, p + size);
}

// ---- Printing ----------------------------------------------------------------------------

std::string Pad(std::string text, const Directive& s) {
  if (s.width > 0 && text.size() < static_cast<std::size_t>(s.width)) {
    const std::size_t n = static_cast<std::size_t>(s.width) - text.size();
    if (s.minus) {
      text.append(n, ' ');
    } else {
      text.insert(0, n, ' ');
    }
  }
  return text;
}

template <class T>
std::string CFormat(const Directive& s, const char* length, char code, T value, long precision,
                    bool alt) {
  std::string pattern = "%";
  if (s.minus) pattern += '-';
  if (s.plus) pattern += '+';
  if (s.space) pattern += ' ';
  if (alt) pattern += '#';
  if (s.zero) pattern += '0';
  if (s.width >= 0) pattern += std::to_string(s.width);
  if (precision >= 0) pattern += '.' + std::to_string(precision);
  pattern += length;
  pattern += code;
  const int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern.c_str(), value);
  return out;
}

// One number to print, from an argument or an array element.
struct Number {
  bool isFloat = false;
  bool isSigned = true;
  std::int64_t i = 0;
  std::uint64_t u = 0;  // the value's bits at its own width, for unsigned and non-decimal codes
  std::size_t size = sizeof(int);
  long double f = 0;
};

// Prefixes "#H", "#Q" or "#B" to the bits in base 16, 8 or 2, uppercased: 255 with 'H' gives
// "#HFF", and -1 as an int gives "#HFFFFFFFF". Eighty bytes hold the 64 binary digits of any
// value.
std::string NonDecimal(std::uint64_t bits, char ieee) {
  const int base = ieee == 'H' ? 16 : ieee == 'Q' ? 8 : 2;
  char digits[80];
  auto r = std::to_chars(digits, digits + sizeof digits, bits, base);
  std::string out = std::string("#") + ieee + std::string(digits, r.ptr);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Integers with no '@' or '@1' use C integer output widened to long long: signed codes print the
// sign-extended value, others the masked bits, so -1 with %x gives "ffffffff". '@2' prints an
// integer in fixed notation with one decimal by default (5 gives "5.0"), '@3' in E notation.
// Floats: '@1' rounds to no decimals, '@2' fixed, '@3' E.
std::string FormatNumber(const Directive& s, const Number& n) {
  const char code = s.code;
  if (!n.isFloat) {
    switch (s.ieee) {
      case 0:
      case '1':
        if (IsSignedCode(code))
          return CFormat(s, "ll", 'd', static_cast<long long>(n.i), s.precision, false);
        return CFormat(s, "ll", code, static_cast<unsigned long long>(n.u), s.precision, s.alt);
      case '2':
        return CFormat(s, "L", 'f', static_cast<long double>(n.i),
                       s.precision >= 0 ? s.precision : 1, s.alt);
      case '3':
        return CFormat(s, "L", 'E', static_cast<long double>(n.i), s.precision, s.alt);
      default:
        return Pad(NonDecimal(n.u, s.ieee), s);
    }
  }
  switch (s.ieee) {
    case 0:
      return CFormat(s, "L", code, n.f, s.precision, s.alt);
    case '1':
      return CFormat(s, "L", 'f', n.f, 0, false);
    case '2':
      return CFormat(s, "L", 'f', n.f, s.precision, s.alt);
    case '3':
      return CFormat(s, "L", 'E', n.f, s.precision, s.alt);
    default: {
      std::int64_t whole = 0;
      const long double r = std::nearbyint(n.f);
      // Only values rounded to below about 9.2e18 in magnitude convert; infinities, NaN and larger
      // values print as zero.
      if (std::isfinite(r) && std::fabs(r) < 9.2e18L) whole = static_cast<std::int64_t>(r);
      return Pad(NonDecimal(static_cast<std::uint64_t>(whole), s.ieee), s);
    }
  }
}

// Walks a validated format, taking arguments in order. count_ holds the bytes sent so far, for %n.
class Printer {
 public:
  Printer(Arguments& args, PrintSink& sink) : args_(args), sink_(sink) {}

  ViStatus Run(std::string_view f) {
    for (std::size_t i = 0; i < f.size();) {
      // A line feed written in the format is sent and then ends the message; line feeds coming
      // from arguments do not.
      if (f[i] == '\n') {
        if (ViStatus st = Emit("\n"); st != VI_SUCCESS) return st;
        if (ViStatus st = sink_.EndMessage(); st != VI_SUCCESS) return st;
        ++i;
        continue;
      }
      if (f[i] != '%') {
        std::size_t j = i;
        while (j < f.size() && f[j] != '%' && f[j] != '\n') ++j;
        if (ViStatus st = Emit(f.substr(i, j - i)); st != VI_SUCCESS) return st;
        i = j;
        continue;
      }
      ++i;
      Directive s;
      // The result is ignored because ValidateFormat already parsed this same text.
      ParseDirective(f, &i, false, &s);  // checked beforehand
      if (ViStatus st = Convert(s); st != VI_SUCCESS) return st;
    }
    return VI_SUCCESS;
  }

 private:
  ViStatus Emit(std::string_view bytes) {
    if (bytes.empty()) return VI_SUCCESS;
    // Counted before Put, whatever Put returns.
    count_ += static_cast<long long>(bytes.size());
    return sink_.Put(bytes);
  }

  // '*' widths and precisions come first, in the order they appear, then the count of an array.
  void TakeStars(Directive* s) {
    if (s->widthArg) {
      const long w = args_.Int();
      // A negative '*' width means left-justify with its magnitude, as in C, clamped to kMaxWidth.
      if (w < 0) s->minus = true;
      s->width = std::min(kMaxWidth, std::labs(w));
    }
    if (s->precisionArg) {
      const long p = args_.Int();
      // A negative '*' precision means none was given.
      s->precision = p < 0 ? -1 : std::min(kMaxWidth, p);
    }
  }

  // Takes one argument by its length modifier and cuts it to the target width: %hhd with 300 keeps
  // 300 & 0xFF = 44, and with 200 gives bits 200 and value -56.
  Number Scalar(const Directive& s) {
    Number n;
    if (IsFloatCode(s.code)) {
      n.isFloat = true;
      n.f = s.len == Len::BigL ? args_.LongDouble() : static_cast<long double>(args_.Double());
      return n;
    }
    n.size = IntSize(s.len);
    std::int64_t v = 0;
    if (s.len == Len::L) {
      v = args_.Long();
    } else if (s.len == Len::LL || s.len == Len::BigL) {
      v = args_.LongLong();
    } else {
      v = args_.Int();
    }
    n.u = static_cast<std::uint64_t>(v);
    // Size 8 is skipped because a 64-bit shift would be undefined.
    if (n.size < 8) n.u &= (std::uint64_t{1} << (8 * n.size)) - 1;
    n.i = SignExtend(n.u, n.size);
    return n;
  }

  // Reads element `index` of a packed array at its own width; floats use printing's default of
  // double, so ",3f" expects doubles and ",3zf" floats.
  Number Element(const Directive& s, const unsigned char* base, std::size_t index) {
    Number n;
    if (IsFloatCode(s.code)) {
      n.isFloat = true;
      const FloatType t = FloatOf(s.len, false);
      const unsigned char* p = base + index * FloatSize(t);
      if (t == FloatType::Float) {
        float v;
        std::memcpy(&v, p, sizeof v);
        n.f = v;
      } else if (t == FloatType::Double) {
        double v;
        std::memcpy(&v, p, sizeof v);
        n.f = v;
      } else {
        std::memcpy(&n.f, p, sizeof n.f);
      }
      return n;
    }
    n.size = IntSize(s.len);
    n.u = LoadUnsigned(base + index * n.size, n.size);
    n.i = SignExtend(n.u, n.size);
    return n;
  }

  ViStatus Convert(Directive& s) {
    TakeStars(&s);
    const char c = s.code;
    if (c == '%') return Emit("%");
    if (IsBlockCode(c)) return Block(s);
    if (IsIntCode(c) || IsFloatCode(c)) {
      if (s.array < 0 && !s.arrayArg) return Emit(FormatNumber(s, Scalar(s)));
      // A ",*" count is the next int argument, taken after any '*' width and precision.
      const long count = s.arrayArg ? args_.Int() : s.array;
      if (count <= 0) return VI_ERROR_INV_FMT;
      const std::size_t size = IsFloatCode(c) ? FloatSize(FloatOf(s.len, false)) : IntSize(s.len);
      // In() hands back count * size bytes of the caller's array; elements are joined by commas.
      const auto* base =
          static_cast<const unsigned char*>(args_.In(static_cast<std::size_t>(count) * size));
      if (base == nullptr) return VI_ERROR_USER_BUF;
      for (long k = 0; k < count; ++k) {
        if (k > 0) {
          if (ViStatus st = Emit(","); st != VI_SUCCESS) return st;
        }
        if (ViStatus st = Emit(FormatNumber(s, Element(s, base, static_cast<std::size_t>(k))));
            st != VI_SUCCESS) {
          return st;
        }
      }
      return VI_SUCCESS;
    }
    switch (c) {
      case 'c':
        // %c takes an int and emits its low byte, padded.
        return Emit(Pad(std::string(1, static_cast<char>(args_.Int())), s));
      case 's': {
        const char* p = args_.String();
        if (p == nullptr) return VI_ERROR_USER_BUF;
        const std::size_t n =
            s.precision >= 0 ? strnlen(p, static_cast<std::size_t>(s.precision)) : std::strlen(p);
        return Emit(Pad(std::string(p, n), s));
      }
      case 'n': {
        const std::size_t size = IntSize(s.len);
        void* p = args_.Out(size);
        if (p == nullptr) return VI_ERROR_USER_BUF;
        // Stores the bytes sent so far, cut to the target's width.
        StoreUnsigned(static_cast<unsigned char*>(p), size, static_cast<std::uint64_t>(count_));
        return VI_SUCCESS;
      }
      default:
        return VI_ERROR_NSUP_FMT;  // Validate let nothing else through
    }
  }

  ViStatus Block(const Directive& s) {
    // The count is the ",N" count, else the width (a '*' width was resolved by TakeStars); ",*"
    // replaces it. E.g. "%5lb" gives 20 bytes and header "#220".
    long count = s.array >= 0 ? s.array : s.width;
    if (s.arrayArg) count = args_.Int();
    if (count < 0) return VI_ERROR_INV_FMT;
    const std::size_t size = BlockSize(s.len);
    const std::size_t bytes = static_cast<std::size_t>(count) * size;
    const auto* data = static_cast<const unsigned char*>(args_.In(bytes));
    if (data == nullptr && bytes > 0) return VI_ERROR_USER_BUF;
    if (s.code == 'b') {
      const std::string length = std::to_string(bytes);
      if (length.size() > 9) return VI_ERROR_NSUP_FMT;  // a header holds nine digits at most
      if (ViStatus st = Emit("#" + std::to_string(length.size()) + length); st != VI_SUCCESS) {
        return st;
      }
    } else if (s.code == 'B') {
      if (ViStatus st = Emit("#0"); st != VI_SUCCESS) return st;
    }
    // Without "!o", little is false, so blocks go big-endian.
    const bool little = s.byteOrder && s.little;
    // Elements are copied, reordered, into a 4096-byte buffer and flushed when the next element
    // would not fit or after the last one, so large blocks need no large copy.
    unsigned char chunk[4096];
    std::size_t used = 0;
    for (std::size_t k = 0; k < bytes; k += size) {
      std::memcpy(chunk + used, data + k, size);
      Order(chunk + used, size, little);
      used += size;
      if (used + size > sizeof chunk || k + size >= bytes) {
        if (ViStatus st = Emit(std::string_view(reinterpret_cast<char*>(chunk), used));
            st != VI_SUCCESS) {
          return st;
        }
        used = 0;
      }
    }
    if (s.code == 'B') {
      // An indefinite-length block lasts until the line feed that ends the message.
      if (ViStatus st = Emit("\n"); st != VI_SUCCESS) return st;
      return sink_.EndMessage();
    }
    return VI_SUCCESS;
  }

  Arguments& args_;
  PrintSink& sink_;
  // Bytes passed to Emit so far, across messages, for %n.
  long long count_ = 0;
};

// ---- Scanning ----------------------------------------------------------------------------

enum class NumberKind { Decimal, Auto, Octal, Hex };

// 'i' lets the prefix choose the base; 'd', 'u' and the float codes read decimal.
NumberKind KindOf(char code) {
  switch (code) {
    case 'i':
      return NumberKind::Auto;
    case 'o':
      return NumberKind::Octal;
    case 'x':
    case 'X':
      return NumberKind::Hex;
    default:
      return NumberKind::Decimal;
  }
}

bool IsDigitOf(int c, int base) {
  if (base == 2) return c == '0' || c == '1';
  if (base == 8) return c >= '0' && c <= '7';
  if (base == 10) return IsDigit(c);
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The letter after '#' is case-insensitive; anything other than H or Q means base 2.
int NonDecimalBase(char letter) {
  switch (letter) {
    case 'H':
    case 'h':
      return 16;
    case 'Q':
    case 'q':
      return 8;
    default:
      return 2;
  }
}

// Whether the token can still grow into a number with c appended; one character of look-ahead,
// as a stream gives.
bool Extends(const std::string& t, int c, NumberKind kind) {
  // A sign or '#' may only start a token; after '#' come one of H, Q, B and then digits of that
  // base.
  if (t.empty() && (c == '+' || c == '-' || c == '#')) return true;
  if (!t.empty() && t[0] == '#') {
    if (t.size() == 1) return c != 0 && std::strchr("HhQqBb", c) != nullptr;
    return IsDigitOf(c, NonDecimalBase(t[1]));
  }
  const std::string_view body = (!t.empty() && (t[0] == '+' || t[0] == '-'))
                                    ? std::string_view(t).substr(1)
                                    : std::string_view(t);
  // Decimal covers %d and %u too, so "1.7e1" is read whole and ToInteger then rounds it to 17.
  switch (kind) {
    case NumberKind::Octal:
      return IsDigitOf(c, 8);
    case NumberKind::Hex:
      if (body == "0" && (c == 'x' || c == 'X')) return true;
      return IsDigitOf(c, 16);
    case NumberKind::Auto:
      if (body.empty()) return IsDigit(c);
      if (body == "0") return c == 'x' || c == 'X' || IsDigitOf(c, 8);
      if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        return IsDigitOf(c, 16);
      }
      // A body of two or more characters starting with '0' continues as octal, e.g. "017".
      return IsDigitOf(c, body[0] == '0' ? 8 : 10);
    case NumberKind::Decimal: {
      const bool hasExp = body.find_first_of("eE") != std::string_view::npos;
      const bool hasDigit = body.find_first_of("0123456789") != std::string_view::npos;
      if (IsDigit(c)) return true;
      if (c == '.') return !hasExp && body.find('.') == std::string_view::npos;
      if (c == 'e' || c == 'E') return hasDigit && !hasExp;
      // A sign inside the token only right after the exponent letter: "1e" then '-' then '5'.
      if (c == '+' || c == '-') return !body.empty() && (body.back() == 'e' || body.back() == 'E');
      return false;
    }
  }
  return false;
}

// A number read from the input: exact integers stay exact, the rest is a long double.
struct Parsed {
  bool isFloat = false;
  long double f = 0;
  bool negative = false;
  std::uint64_t magnitude = 0;

  long double Value() const {
    if (isFloat) return f;
    const long double m = static_cast<long double>(magnitude);
    return negative ? -m : m;
  }
};

bool ParseToken(const std::string& t, NumberKind kind, Parsed* out) {
  if (t.empty()) return false;
  if (t[0] == '#') {
    // A '#' token needs its letter and at least one digit; its magnitude is never negative, and a
    // value past 64 bits fails.
    if (t.size() < 3) return false;
    auto r =
        std::from_chars(t.data() + 2, t.data() + t.size(), out->magnitude, NonDecimalBase(t[1]));
    return r.ptr != t.data() + 2 && r.ec == std::errc();
  }
  std::size_t start = 0;
  if (t[0] == '+' || t[0] == '-') {
    out->negative = t[0] == '-';
    start = 1;
  }
  const char* first = t.data() + start;
  const char* last = t.data() + t.size();
  int base = 10;
  if (kind == NumberKind::Octal) base = 8;
  if (kind == NumberKind::Hex || kind == NumberKind::Auto) {
    if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
      base = 16;
      if (last - first == 2) {  // "0x" and nothing after: the zero alone
        out->magnitude = 0;
        return true;
      }
      first += 2;
    } else if (kind == NumberKind::Hex) {
      base = 16;
    } else if (last - first >= 2 && first[0] == '0') {
      base = 8;
    }
  }
  // Only decimal tokens with '.', 'e' or 'E' are read as floating point.
  if (kind == NumberKind::Decimal &&
      std::string_view(first, static_cast<std::size_t>(last - first)).find_first_of(".eE") !=
          std::string_view::npos) {
    long double v = 0;
    auto r = std::from_chars(first, last, v);
    if (r.ptr == first) return false;  // "." or "e5": no digits
    out->isFloat = true;
    out->f = out->negative ? -v : v;
    return true;
  }
  auto r = std::from_chars(first, last, out->magnitude, base);
  if (r.ptr == first) return false;
  // A decimal integer beyond 64 bits becomes a long double, so a float target still gets it and an
  // integer target fails in ToInteger; octal and hex overflow fails here.
  if (r.ec == std::errc::result_out_of_range) {
    if (base != 10) return false;
    long double v = 0;
    std::from_chars(first, last, v);
    out->isFloat = true;
    out->f = out->negative ? -v : v;
  }
  return true;
}

// Two's complement bits of the value in an integer of `size` bytes; false when it does not fit.
// Like C, an unsigned target takes a negative number modulo its range.
bool ToInteger(const Parsed& p, std::size_t size, bool isSigned, std::uint64_t* bits) {
  bool negative = p.negative;
  std::uint64_t magnitude = p.magnitude;
  // Floats are rounded to an integer and must be below 2^64 in magnitude.
  if (p.isFloat) {
    const long double r = std::nearbyint(p.f);
    if (!std::isfinite(r) || std::fabs(r) >= 18446744073709551616.0L) return false;
    negative = r < 0;
    magnitude = static_cast<std::uint64_t>(std::fabs(r));
  }
  // "-0" is stored as plain zero.
  if (magnitude == 0) negative = false;
  const std::uint64_t umax = size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  if (isSigned) {
    const std::uint64_t smax = umax >> 1;
    // E.g. one signed byte takes -128..127, so "-129" fails; "-1" into a 4-byte unsigned gives
    // bits 0xFFFFFFFF once stored.
    if (negative ? magnitude > smax + 1 : magnitude > smax) return false;
  } else if (magnitude > umax) {
    return false;
  }
  *bits = negative ? (std::uint64_t{0} - magnitude) : magnitude;
  return true;
}

// Walks a validated format against the source. A mismatch or an unmatched directive ends the scan
// quietly, leaving assigned_ at what was done. consumed_ counts characters taken, for %n.
class Scanner {
 public:
  Scanner(Arguments& args, ScanSource& in) : args_(args), in_(in) {}

  ViStatus Run(std::string_view f) {
    for (std::size_t i = 0; i < f.size();) {
      const char c = f[i];
      // A format whitespace skips any run of input whitespace, possibly none.
      if (IsSpace(static_cast<unsigned char>(c))) {
        SkipSpace(false);
        ++i;
        continue;
      }
      // Literal characters and "%%" must appear in the input; for "%%" input whitespace is skipped
      // first.
      if (c != '%' || (i + 1 < f.size() && f[i + 1] == '%')) {
        if (c == '%') {
          SkipSpace(true);
          ++i;
        }
        // Peek results are compared as unsigned bytes; a negative result never matches.
        if (in_.PeekAcross() != static_cast<unsigned char>(c)) break;
        Take();
        ++i;
        continue;
      }
      ++i;
      Directive s;
      ParseDirective(f, &i, true, &s);  // checked beforehand
      bool matched = false;
      if (ViStatus st = Convert(s, &matched); st != VI_SUCCESS) return st;
      // A directive that read nothing ends the scan without error.
      if (!matched) break;
    }
    return in_.Status();
  }

  int assigned() const { return assigned_; }

 private:
  // Every consumed character goes through here, so %n counts them all.
  void Take() {
    in_.Take();
    ++consumed_;
  }

  void SkipSpace(bool across) {
    for (;;) {
      const int c = across ? in_.PeekAcross() : in_.Peek();
      // Stops at the end of input (negative) or the first non-space.
      if (c < 0 || !IsSpace(c)) return;
      Take();
    }
  }

  // The count a '#' points at (in) and where the count stored goes (out).
  ViStatus CountRef(ViInt32** ref, long* count) {
    *ref = static_cast<ViInt32*>(args_.Out(sizeof(ViInt32)));
    if (*ref == nullptr) return VI_ERROR_USER_BUF;
    *count = **ref;
    return VI_SUCCESS;
  }

  // Reads a number token of at most `width` characters after whitespace.
  bool ReadNumber(NumberKind kind, long width, bool across, Parsed* out) {
    SkipSpace(across);
    std::string token;
    for (;;) {
      if (width >= 0 && static_cast<long>(token.size()) >= width) break;
      const int c = in_.Peek();
      if (c < 0 || !Extends(token, c, kind)) break;
      token += static_cast<char>(c);
      Take();
    }
    return ParseToken(token, kind, out);
  }

  ViStatus Convert(Directive& s, bool* matched) {
    const char c = s.code;
    if (IsIntCode(c) || IsFloatCode(c)) return Numbers(s, matched);
    // 'b' reads both definite and indefinite blocks, telling them apart by the header digit; 'y'
    // reads raw bytes.
    if (IsBlockCode(c)) return c == 'b' ? DefiniteOrIndefinite(s, matched) : Raw(s, matched);
    // %n always matches and is not counted as an assignment.
    if (c == 'n') {
      *matched = true;
      if (s.suppress) return VI_SUCCESS;
      const std::size_t size = IntSize(s.len);
      void* p = args_.Out(size);
      if (p == nullptr) return VI_ERROR_USER_BUF;
      StoreUnsigned(static_cast<unsigned char*>(p), size, static_cast<std::uint64_t>(consumed_));
      return VI_SUCCESS;
    }
    if (c == 'c') return Chars(s, matched);
    return Text(s, matched);
  }

  // Reads one number or a comma-separated array; a suppressed '#' array reads up to kMaxCount
  // elements. The first element that fails to parse or to fit ends the array uncounted, and the
  // directive matches when at least one element was read.
  ViStatus Numbers(const Directive& s, bool* matched) {
    const bool isFloat = IsFloatCode(s.code);
    const bool isArray = s.array >= 0 || s.arrayRef;
    long count = isArray ? s.array : 1;
    ViInt32* countRef = nullptr;
    if (s.arrayRef) {
      if (s.suppress) {
        count = kMaxCount;
      } else if (ViStatus st = CountRef(&countRef, &count); st != VI_SUCCESS) {
        return st;
      }
    }
    const FloatType ft = FloatOf(s.len, true);
    const std::size_t size = isFloat ? FloatSize(ft) : IntSize(s.len);
    unsigned char* dest = nullptr;
    // No buffer is requested when suppressed or when a '#' count is zero or less; then nothing is
    // read either.
    if (!s.suppress && count > 0) {
      dest = static_cast<unsigned char*>(args_.Out(static_cast<std::size_t>(count) * size));
      if (dest == nullptr) return VI_ERROR_USER_BUF;
    }
    long stored = 0;
    for (long k = 0; k < count; ++k) {
      if (k > 0) {
        SkipSpace(false);
        if (in_.Peek() != ',') break;
        Take();
      }
      Parsed p;
      // Only the first element looks with PeekAcross; later ones must follow a comma, which may be
      // preceded by whitespace.
      if (!ReadNumber(isFloat ? NumberKind::Decimal : KindOf(s.code), s.width, k == 0, &p)) break;
      if (dest != nullptr) {
        unsigned char* at = dest + static_cast<std::size_t>(k) * size;
        if (isFloat) {
          // Float targets also take integer tokens, e.g. "#HFF" stores 255.0.
          const long double v = p.Value();
          if (ft == FloatType::Float) {
            const float x = static_cast<float>(v);
            std::memcpy(at, &x, sizeof x);
          } else if (ft == FloatType::Double) {
            const double x = static_cast<double>(v);
            std::memcpy(at, &x, sizeof x);
          } else {
            std::memcpy(at, &v, sizeof v);
          }
        } else {
          std::uint64_t bits = 0;
          if (!ToInteger(p, size, IsSignedCode(s.code), &bits)) break;
          StoreUnsigned(at, size, bits);
        }
      }
      ++stored;
    }
    if (countRef != nullptr) *countRef = static_cast<ViInt32>(stored);
    *matched = stored > 0;
    if (*matched && !s.suppress) ++assigned_;
    return VI_SUCCESS;
  }

  // %c reads exactly the width in characters (one by default), skips no whitespace and adds no
  // NUL; fewer arrive only when the input ends.
  ViStatus Chars(const Directive& s, bool* matched) {
    long count = s.width >= 0 ? s.width : 1;
    ViInt32* countRef = nullptr;
    if (s.widthRef && !s.suppress) {
      if (ViStatus st = CountRef(&countRef, &count); st != VI_SUCCESS) return st;
    }
    // A '#' capacity below one leaves no room for a character.
    if (count < 1) return VI_ERROR_USER_BUF;
    char* dest = nullptr;
    if (!s.suppress) {
      dest = static_cast<char*>(args_.Out(static_cast<std::size_t>(count)));
      if (dest == nullptr) return VI_ERROR_USER_BUF;
    }
    long n = 0;
    // The first character is looked at with PeekAcross, the rest with Peek.
    for (int c = in_.PeekAcross(); c >= 0 && n < count; c = in_.Peek()) {
      if (dest) dest[n] = static_cast<char>(c);
      ++n;
      Take();
    }
    if (countRef != nullptr) *countRef = static_cast<ViInt32>(n);
    *matched = n > 0;
    if (*matched && !s.suppress) ++assigned_;
    return VI_SUCCESS;
  }

  // A leading '^' negates; "a-z" is an inclusive byte range; a '-' first or last is itself. E.g.
  // "^0-9" matches any non-digit.
  static bool InSet(std::string_view set, int c) {
    bool negate = false;
    if (!set.empty() && set[0] == '^') {
      negate = true;
      set.remove_prefix(1);
    }
    bool found = false;
    for (std::size_t i = 0; i < set.size() && !found; ++i) {
      const auto lo = static_cast<unsigned char>(set[i]);
      if (i + 2 < set.size() && set[i + 1] == '-') {  // a range; a '-' at the end is itself
        found = c >= lo && c <= static_cast<unsigned char>(set[i + 2]);
        i += 2;
      } else {
        found = c == lo;
      }
    }
    return found != negate;
  }

  // %s, %[...], %t, %T: text up to a delimiter, NUL-terminated within the capacity.
  ViStatus Text(const Directive& s, bool* matched) {
    // The width is the buffer's size including the NUL, so "%6s" on "abcdefgh" stores "abcde".
    // Without one the buffer size is unknown. %s skips leading whitespace and stops at whitespace,
    // %[ stops outside its set, %t reads to the end of input, %T stops after storing a line feed.
    long capacity = s.width;
    ViInt32* countRef = nullptr;
    if (s.widthRef && !s.suppress) {
      if (ViStatus st = CountRef(&countRef, &capacity); st != VI_SUCCESS) return st;
    }
    const bool bounded = s.width >= 0 || countRef != nullptr;
    if (bounded && capacity < 1) return VI_ERROR_USER_BUF;  // not even room for the NUL
    char* dest = nullptr;
    if (!s.suppress) {
      dest = static_cast<char*>(
          args_.Out(bounded ? static_cast<std::size_t>(capacity) : Arguments::kUnknownSize));
      if (dest == nullptr) return VI_ERROR_USER_BUF;
    }
    const long maxChars = bounded ? capacity - 1 : std::numeric_limits<long>::max();
    const char c = s.code;
    if (c == 's') SkipSpace(true);
    long n = 0;
    bool first = true;
    while (n < maxChars) {
      const int b = first && c != 's' ? in_.PeekAcross() : in_.Peek();
      first = false;
      if (b < 0) break;
      if (c == 's' && IsSpace(b)) break;
      if (c == '[' && !InSet(s.set, b)) break;
      if (dest) dest[n] = static_cast<char>(b);
      ++n;
      Take();
      if (c == 'T' && b == '\n') break;
    }
    if (dest) dest[n] = '\0';
    if (countRef != nullptr) *countRef = static_cast<ViInt32>(n);
    // A source error is returned before deciding whether anything matched.
    if (in_.Status() != VI_SUCCESS) return in_.Status();
    // The rest of a message may be empty; a word or a set needs one character at least.
    *matched = n > 0 || c == 't' || c == 'T' || maxChars == 0;
    if (*matched && !s.suppress) ++assigned_;
    return VI_SUCCESS;
  }

  // Where block bytes go: whole elements into the caller's array in host order, the excess
  // beyond its capacity read and dropped.
  struct BlockWriter {
    unsigned char* dest;
    std::size_t size;
    long capacity;
    bool little;
    long stored = 0;
    unsigned char element[8] = {};
    std::size_t have = 0;

    // Gathers bytes into one element; a whole element is reordered and stored while below
    // capacity, later ones are dropped, and a trailing partial element is never stored. stored
    // counts even with no destination.
    void Put(unsigned char b) {
      element[have++] = b;
      if (have < size) return;
      have = 0;
      if (stored >= capacity) return;
      if (dest) {
        Order(element, size, little);
        std::memcpy(dest + static_cast<std::size_t>(stored) * size, element, size);
      }
      ++stored;
    }
  };

  // The count comes from ",N", the width, or a '#' reference; suppression gives kMaxCount with no
  // destination, and a negative count becomes 0, so the block is read and dropped.
  ViStatus BlockTarget(const Directive& s, ViInt32** countRef, BlockWriter* w) {
    long count = s.array >= 0 ? s.array : s.width;
    if ((s.widthRef || s.arrayRef) && !s.suppress) {
      if (ViStatus st = CountRef(countRef, &count); st != VI_SUCCESS) return st;
    }
    if (s.suppress || count < 0) count = s.suppress ? kMaxCount : 0;
    w->size = BlockSize(s.len);
    w->capacity = count;
    w->little = s.byteOrder && s.little;
    w->dest = nullptr;
    if (!s.suppress && count > 0) {
      w->dest = static_cast<unsigned char*>(args_.Out(static_cast<std::size_t>(count) * w->size));
      if (w->dest == nullptr) return VI_ERROR_USER_BUF;
    }
    return VI_SUCCESS;
  }

  // Expects '#' and a digit d: "#0" starts an indefinite block, otherwise d digits give the
  // length, e.g. "#15hello" has 5 bytes. A missing '#' or digit returns the source status
  // unmatched, ending the scan.
  ViStatus DefiniteOrIndefinite(const Directive& s, bool* matched) {
    ViInt32* countRef = nullptr;
    BlockWriter w{};
    if (ViStatus st = BlockTarget(s, &countRef, &w); st != VI_SUCCESS) return st;
    SkipSpace(true);
    if (in_.PeekAcross() != '#') return in_.Status();
    Take();
    const int digits = in_.Peek();
    if (digits < 0 || !IsDigit(digits)) return in_.Status();
    Take();
    if (digits == '0') {
      // Indefinite length: everything up to the end of the message but its final line feed.
      int held = -1;
      for (int b = in_.Peek(); b >= 0; b = in_.Peek()) {
        if (held >= 0) w.Put(static_cast<unsigned char>(held));
        held = b;
        Take();
      }
      if (held >= 0 && held != '\n') w.Put(static_cast<unsigned char>(held));
    } else {
      std::uint64_t length = 0;
      for (int k = 0; k < digits - '0'; ++k) {
        const int d = in_.Peek();
        if (d < 0 || !IsDigit(d)) return in_.Status();
        length = length * 10 + static_cast<std::uint64_t>(d - '0');
        Take();
      }
      // Stops early if input ends; the block still matches with what arrived.
      for (std::uint64_t k = 0; k < length; ++k) {
        const int b = in_.Peek();
        if (b < 0) break;
        w.Put(static_cast<unsigned char>(b));
        Take();
      }
    }
    if (countRef != nullptr) *countRef = static_cast<ViInt32>(w.stored);
    *matched = true;
    if (!s.suppress) ++assigned_;
    return in_.Status();
  }

  // Reads the element count times the element size in raw bytes with no header; a suppressed %*y
  // reads until input ends.
  ViStatus Raw(const Directive& s, bool* matched) {
    ViInt32* countRef = nullptr;
    BlockWriter w{};
    if (ViStatus st = BlockTarget(s, &countRef, &w); st != VI_SUCCESS) return st;
    const std::uint64_t bytes = static_cast<std::uint64_t>(w.capacity) * w.size;
    // With a capacity of zero nothing is read and it counts as matched but not as assigned.
    if (bytes == 0) {  // nothing asked for: no need to wait for data
      if (countRef != nullptr) *countRef = 0;
      *matched = true;
      return VI_SUCCESS;
    }
    std::uint64_t n = 0;
    for (int b = in_.PeekAcross(); b >= 0 && n < bytes; b = in_.Peek()) {
      w.Put(static_cast<unsigned char>(b));
      ++n;
      Take();
    }
    if (countRef != nullptr) *countRef = static_cast<ViInt32>(w.stored);
    *matched = n > 0;
    if (*matched && !s.suppress) ++assigned_;
    return in_.Status();
  }

  Arguments& args_;
  ScanSource& in_;
  long long consumed_ = 0;
  int assigned_ = 0;
};

}  // namespace

ViStatus Print(std::string_view format, Arguments& args, PrintSink& sink) {
  // Validation comes first, so nothing is sent for a bad format; the C locale holds only for this
  // call.
  if (ViStatus st = ValidateFormat(format, false); st != VI_SUCCESS) return st;
  CNumericLocale c;
  Printer printer(args, sink);
  return printer.Run(format);
}

ViStatus Scan(std::string_view format, Arguments& args, ScanSource& in, int* assigned) {
  // Cleared first so a refused format reports no assignments; assigned may be null.
  if (assigned) *assigned = 0;
  if (ViStatus st = ValidateFormat(format, true); st != VI_SUCCESS) return st;
  Scanner scanner(args, in);
  const ViStatus st = scanner.Run(format);
  if (assigned) *assigned = scanner.assigned();
  return st;
}

}  // namespace zc::visa::fmt
