// The formatted I/O engine behind viPrintf and viScanf: format strings, conversions, IEEE 488.2
// numbers and blocks. Pure functions over three small interfaces (where the arguments come from,
// where output goes, where input comes from), so they run without a session.
//
// Print directives: %[flags][width][.precision][modifiers][length]code
//   flags '-' '+' ' ' '#' '0'; width and precision as digits or '*' (from an int argument);
//   modifiers: ",N" or ",*" an array of N elements written comma-separated (codes d i o u x X
//   e E f F g G), "@1" NR1, "@2" NR2, "@3" NR3, "@H" "@Q" "@B" hex, octal and binary
//   non-decimal numbers (codes d i f), "!ob" / "!ol" big or little endian block data;
//   length: hh h l ll L, and z (float) / Z (double) for blocks and float arrays;
//   codes: d i o u x X e E f F g G c s % n, b (definite-length block "#<n><len><data>"),
//   B (indefinite-length block "#0<data>" and the line feed that ends it), y (raw binary).
//   Blocks take their element count from the width, '*' or ",N" / ",*".
//   A line feed in the format (not in an argument) ends the message.
// Scan directives: %[*][width|#][modifiers][length]code
//   '*' suppresses assignment; '#' takes the width (the capacity of a string, counting its NUL,
//   or the element count of %c and blocks) from an int* argument that gets the count stored;
//   ",N" / ",#" comma-separated arrays (",#": int* count in, count stored out); "!ob" / "!ol";
//   codes: d i o u x X (numbers in NRf or #H/#Q/#B form), e E f F g G, c s [set] n,
//   t (the rest of the message), T (up to and including a line feed), b (IEEE 488.2 definite or
//   indefinite block), y (raw binary). A digit width on a string is its capacity too, so a
//   buffer of that size never overflows.
//   Whitespace in the format skips whitespace of the current message; a literal that does not
//   match, or a conversion that finds no data for it, ends the scan. Floating-point scans default
//   to float as in C ('l' or 'Z' for double, 'L' for long double).
// Numbers are written and read with '.' whatever the process's locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "visa.h"

namespace zc::visa::fmt {

// Where conversions take their arguments from. A real call walks a va_list; a fuzz target or a
// test can hand out bounded buffers instead.
class Arguments {
 public:
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

  virtual ~Arguments() = default;
  virtual int Int() = 0;
  virtual long Long() = 0;
  virtual long long LongLong() = 0;
  virtual double Double() = 0;
  virtual long double LongDouble() = 0;
  // A NUL-terminated string to print (null: the caller passed none).
  virtual const char* String() = 0;
  // A pointer the conversion reads `bytes` bytes from.
  virtual const void* In(std::size_t bytes) = 0;
  // A pointer the conversion writes at most `bytes` bytes to (kUnknownSize when the format does
  // not say how large the buffer is).
  virtual void* Out(std::size_t bytes) = 0;
};

class VaArguments final : public Arguments {
 public:
  explicit VaArguments(va_list ap) { va_copy(ap_, ap); }
  ~VaArguments() override { va_end(ap_); }
  VaArguments(const VaArguments&) = delete;
  VaArguments& operator=(const VaArguments&) = delete;

  int Int() override { return va_arg(ap_, int); }
  long Long() override { return va_arg(ap_, long); }
  long long LongLong() override { return va_arg(ap_, long long); }
  double Double() override { return va_arg(ap_, double); }
  long double LongDouble() override { return va_arg(ap_, long double); }
  const char* String() override { return va_arg(ap_, const char*); }
  const void* In(std::size_t) override { return va_arg(ap_, const void*); }
  void* Out(std::size_t) override { return va_arg(ap_, void*); }

 private:
  va_list ap_;
};

// Where printed bytes go.
class PrintSink {
 public:
  virtual ~PrintSink() = default;
  virtual ViStatus Put(std::string_view bytes) = 0;
  // The format's line feed (already Put) ends a message here.
  virtual ViStatus EndMessage() = 0;
};

class StringSink final : public PrintSink {
 public:
  ViStatus Put(std::string_view bytes) override {
    text.append(bytes);
    return VI_SUCCESS;
  }
  ViStatus EndMessage() override { return VI_SUCCESS; }
  std::string text;
};

// What a scan reads: bytes of the current message, and further messages on demand.
class ScanSource {
 public:
  virtual ~ScanSource() = default;
  // The next byte without taking it; -1 at the end of the current message or on an I/O error.
  virtual int Peek() = 0;
  // Like Peek, but at the end of a message waits for the next one. A conversion that still
  // needs data does this; a token never continues across the end of a message.
  virtual int PeekAcross() = 0;
  // Takes the byte the last Peek returned.
  virtual void Take() = 0;
  // The I/O error that ended the input, or VI_SUCCESS.
  virtual ViStatus Status() const = 0;
};

// A text that is one whole message (viSScanf).
class StringSource final : public ScanSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  int Peek() override { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  int PeekAcross() override { return Peek(); }
  void Take() override {
    if (pos_ < text_.size()) ++pos_;
  }
  ViStatus Status() const override { return VI_SUCCESS; }
  std::size_t Consumed() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Formats the arguments into the sink. VI_SUCCESS, VI_ERROR_INV_FMT (malformed directive),
// VI_ERROR_NSUP_FMT (a directive this library does not offer), VI_ERROR_USER_BUF (a null
// string or array), or the sink's error. Output before the error has been put.
ViStatus Print(std::string_view format, Arguments& args, PrintSink& sink);

// Scans the source into the arguments. VI_SUCCESS also when the input stopped matching early
// (*assigned, when given, counts the conversions stored); VI_ERROR_INV_FMT, VI_ERROR_NSUP_FMT,
// VI_ERROR_USER_BUF, or the source's I/O error.
ViStatus Scan(std::string_view format, Arguments& args, ScanSource& in, int* assigned = nullptr);

}  // namespace zc::visa::fmt
