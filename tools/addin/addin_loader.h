// Load's work in the office: open the add-in file in Calc or Writer, make the add-in active
// there and show the window. Plain C++, so the program's window stays out of it.
#pragma once

#include <stdexcept>
#include <string>

#include "addin_file.h"
#include "office_session.h"

namespace zc::addin {

// A failure to tell the user: the office does not start, the file does not open, the add-in
// cannot be installed.
class CLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadOutcome {
  bool extensionChanged = false;  // added or enabled by this run
  bool toolbarShown = false;      // text documents only
};

// Throws CLoadError.
LoadOutcome LoadAddIn(const std::string& path, AddInKind kind, const OfficeOptions& options);

// The text every failure to reach the office starts with.
inline constexpr char kCannotStartOffice[] = "Couldn't start LibreOffice.";

}  // namespace zc::addin
