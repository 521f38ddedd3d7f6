#include "extension_registry.h"

#include <unistd.h>

#include <com/sun/star/beans/Ambiguous.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/Optional.hpp>
#include <com/sun/star/deployment/ExtensionManager.hpp>
#include <com/sun/star/deployment/XPackage.hpp>

#include "command_environment.h"
#include "office_session.h"

namespace zc::addin {

using css::uno::Reference;
using css::uno::Sequence;
using ::rtl::OUString;

namespace {

constexpr char kUserScope[] = "user";

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

OUString Upper(const OUString& s) {
  return s.toAsciiUpperCase();
}

// Registered means enabled; a package whose state cannot be told is taken as not enabled, so
// that enabling it again is tried.
bool IsActive(const Reference<css::deployment::XPackage>& pkg,
              const Reference<css::ucb::XCommandEnvironment>& env) {
  const css::beans::Optional<css::beans::Ambiguous<sal_Bool>> state =
      pkg->isRegistered(Reference<css::task::XAbortChannel>(), env);
  return state.IsPresent && !state.Value.IsAmbiguous && state.Value.Value;
}

}  // namespace

InstallOutcome EnsureExtensionActive(const Reference<css::uno::XComponentContext>& ctx,
                                     const std::string& oxtPath, const std::string& identifier) {
  const Reference<css::deployment::XExtensionManager> mgr =
      css::deployment::ExtensionManager::get(ctx);
  const Reference<css::ucb::XCommandEnvironment> env(new CCommandEnvironment);
  const OUString wantedName = Upper(FromUtf8(FileNameOf(oxtPath)));
  const OUString wantedId = FromUtf8(identifier);

  for (const Reference<css::deployment::XPackage>& pkg :
       mgr->getDeployedExtensions(kUserScope, Reference<css::task::XAbortChannel>(), env)) {
    if (!pkg.is()) continue;
    const css::beans::Optional<OUString> id = pkg->getIdentifier();
    if (Upper(pkg->getName()) != wantedName && !(id.IsPresent && id.Value == wantedId)) continue;
    if (IsActive(pkg, env)) return InstallOutcome::kAlreadyActive;
    // A running office that enables an extension again does not take its configuration (the
    // toolbar) back until it restarts; adding the file anew gives it at once.
    if (::access(oxtPath.c_str(), R_OK) == 0) {
      const Reference<css::deployment::XPackage> added =
          mgr->addExtension(FileUrl(oxtPath), Sequence<css::beans::NamedValue>(), kUserScope,
                            Reference<css::task::XAbortChannel>(), env);
      if (added.is() && IsActive(added, env)) return InstallOutcome::kEnabled;
    }
    mgr->enableExtension(pkg, Reference<css::task::XAbortChannel>(), env);
    return InstallOutcome::kEnabled;
  }
  mgr->addExtension(FileUrl(oxtPath), Sequence<css::beans::NamedValue>(), kUserScope,
                    Reference<css::task::XAbortChannel>(), env);
  return InstallOutcome::kAdded;
}

int DisableExtensions(const Reference<css::uno::XComponentContext>& ctx,
                      const std::string& upperFileName) {
  const Reference<css::deployment::XExtensionManager> mgr =
      css::deployment::ExtensionManager::get(ctx);
  const Reference<css::ucb::XCommandEnvironment> env(new CCommandEnvironment);
  const OUString wanted = FromUtf8(upperFileName);
  int disabled = 0;
  for (const Reference<css::deployment::XPackage>& pkg :
       mgr->getDeployedExtensions(kUserScope, Reference<css::task::XAbortChannel>(), env)) {
    if (!pkg.is() || Upper(pkg->getName()) != wanted || !IsActive(pkg, env)) continue;
    mgr->disableExtension(pkg, Reference<css::task::XAbortChannel>(), env);
    ++disabled;
  }
  return disabled;
}

}  // namespace zc::addin
