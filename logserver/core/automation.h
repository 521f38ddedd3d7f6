// The automation types the logging server's interface speaks, and the one error type its callers
// receive. Bindings (the UNO component, the zc4100 tool) convert these at their own boundary.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "office_port.h"

namespace zc::logserver {

// Date and Variant are the office port's: one automation date type across the server.
using Long = std::int32_t;     // automation Long
using Integer = std::int16_t;  // automation Integer
using Boolean = std::int16_t;  // automation Boolean: True is -1, False 0

inline constexpr Boolean kTrue = -1;
inline constexpr Boolean kFalse = 0;

// The run-time errors that reach the caller, by their run-time error numbers.
enum class ErrorKind : int {
  kOverflow = 6,
  kDivisionByZero = 11,
  kSubscript = 9,
  kTypeMismatch = 13,
};

// Thrown by an operation and handed to the caller as the automation error; the server's state
// stays as far as the operation got.
class AutomationError : public std::runtime_error {
 public:
  AutomationError(ErrorKind kind, const std::string& detail);

  ErrorKind kind() const { return kind_; }
  int number() const { return static_cast<int>(kind_); }  // 6, 9, 11 or 13
  // The dispatch error code a binding reports (DISP_E_OVERFLOW and its kin).
  std::uint32_t hresult() const;
  // "Subscript out of range" and the like, the texts users know these errors by.
  static std::string_view Description(ErrorKind kind);

 private:
  ErrorKind kind_;
};

// Conversions with the automation rules: whole numbers round half to even; a value out of the
// target's range is an overflow error; text that is no number is a type mismatch.
Integer ToInteger(double value);
Long ToLong(double value);
double TextToNumber(std::string_view text);
Integer TextToInteger(std::string_view text);
Long TextToLong(std::string_view text);

// Text that names a date and time (year/month/day with '/', '-' or '.', an optional time
// h:mm[:ss] with optional AM/PM, or a time alone, or a serial number) as a Date; a type mismatch
// error for anything else.
Date TextToDate(std::string_view text);

}  // namespace zc::logserver
