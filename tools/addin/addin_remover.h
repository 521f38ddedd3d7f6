// Unhook's work in the office: the add-in's toolbar deleted and its extension no longer active.
#pragma once

#include <string>

#include "office_session.h"

namespace zc::addin {

struct RemoveOutcome {
  std::string error;        // empty when the office was reached
  int toolbarsRemoved = 0;  // customised toolbars deleted and windows that showed the toolbar
  int extensionsDisabled = 0;
};

// Starts or reaches the office without a window, removes what is there and finds nothing to do
// when nothing is installed. An office started only for this is ended again.
RemoveOutcome RemoveAddIn(const OfficeOptions& options);

inline constexpr char kCannotStartOfficeForRemoval[] = "Couldn't start LibreOffice.";

}  // namespace zc::addin
