// The add-in as an installed extension: the office's extension manager stands where the
// spreadsheet's add-in list stood. "Installed" is an extension that is deployed and enabled.
#pragma once

#include <com/sun/star/uno/XComponentContext.hpp>
#include <string>

namespace zc::addin {

namespace css = ::com::sun::star;

enum class InstallOutcome { kAlreadyActive, kEnabled, kAdded };

// Makes the extension in file oxtPath active for this user: added when no extension of that file
// name or identifier is deployed, enabled when it is there but disabled. Throws
// css::uno::Exception when the office refuses.
InstallOutcome EnsureExtensionActive(const css::uno::Reference<css::uno::XComponentContext>& ctx,
                                     const std::string& oxtPath, const std::string& identifier);

// Disables each of this user's extensions whose file name, upper-cased, is upperFileName and
// that is active; returns how many. The extension stays listed, as an add-in that is no longer
// installed stays in the list.
int DisableExtensions(const css::uno::Reference<css::uno::XComponentContext>& ctx,
                      const std::string& upperFileName);

}  // namespace zc::addin
