#include "addin_remover.h"

#include <memory>

#include "addin_names.h"
#include "extension_registry.h"
#include "office_toolbar.h"

namespace zc::addin {

RemoveOutcome RemoveAddIn(const OfficeOptions& options) {
  RemoveOutcome outcome;
  OfficeOptions hidden = options;
  hidden.headless = true;
  std::unique_ptr<COfficeSession> office;
  try {
    office = COfficeSession::Start(hidden);
  } catch (const COfficeError& e) {
    outcome.error = std::string(kCannotStartOfficeForRemoval) + "\n\n" + e.what();
    return outcome;
  }
  try {
    outcome.toolbarsRemoved =
        DeleteCustomToolbars(office->context(), kToolbarName, kToolbarResource);
    outcome.extensionsDisabled = DisableExtensions(office->context(), kExtensionFileName);
    // Open windows rebuild their add-on toolbars when an extension changes, so they are
    // cleared once it is disabled.
    outcome.toolbarsRemoved += RemoveToolbarFromWindows(office->desktop(), kToolbarResource);
  } catch (const css::uno::Exception& e) {
    outcome.error = "LibreOffice stopped answering.\n\n" + ToUtf8(e.Message);
  }
  office->TerminateIfStartedHere();
  return outcome;
}

}  // namespace zc::addin
