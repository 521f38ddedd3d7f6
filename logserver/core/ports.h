// What the logging server needs from its host besides the spreadsheet: message boxes, thread
// timers, the clock, and the desktop's "open" verb. The office binding, the terminal tool and the
// tests each implement these; no office or Qt header belongs here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "office_port.h"

namespace zc::logserver {

enum class MsgBoxButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class MsgBoxIcon { None, Critical, Question, Exclamation, Information };
// Which button has the focus when the box opens (first, second or third from the left).
enum class MsgBoxDefault { Button1, Button2, Button3 };
enum class MsgBoxResult { OK, Cancel, Yes, No };

// A modal message box. The host may run its message loop meanwhile, so timer callbacks can arrive
// while a box is open; the server guards them with its running flag.
class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual MsgBoxResult MsgBox(const std::string& text, const std::string& title,
                              MsgBoxButtons buttons, MsgBoxIcon icon,
                              MsgBoxDefault defaultButton = MsgBoxDefault::Button1) = 0;
};

// Thread timers without a window: SetTimer returns a new non-zero id, and every period the
// callback runs with that id until KillTimer. All callbacks of one port run on one thread, never
// two at once, so the server's state needs no lock. KillTimer may be called from inside a
// callback; once it returns, that timer's callback does not start again.
using TimerId = std::int32_t;
using TimerCallback = std::function<void(TimerId)>;

class TimerPort {
 public:
  virtual ~TimerPort() = default;
  // Returns 0 when no timer could be made.
  virtual TimerId SetTimer(std::uint32_t elapseMs, TimerCallback callback) = 0;
  // False when id names no running timer (0 included); harmless then.
  virtual bool KillTimer(TimerId id) = 0;
};

class ClockPort {
 public:
  virtual ~ClockPort() = default;
  // The local date and time now, as an automation date.
  virtual Date Now() const = 0;
  // For measuring intervals; unaffected by changes of the wall clock.
  virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
};

// Opens a file or URL with the program the desktop chooses for it (the help file, for one).
class DesktopPort {
 public:
  virtual ~DesktopPort() = default;
  // False when nothing could be started; the server does not report it.
  virtual bool Open(const std::string& pathOrUrl) = 0;
};

}  // namespace zc::logserver
