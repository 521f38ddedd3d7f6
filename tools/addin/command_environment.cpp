#include "command_environment.h"

#include <com/sun/star/deployment/InstallException.hpp>
#include <com/sun/star/deployment/LicenseException.hpp>
#include <com/sun/star/deployment/VersionException.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

namespace zc::addin {

using css::uno::Reference;
using css::uno::UNO_QUERY;

void CCommandEnvironment::handle(const Reference<css::task::XInteractionRequest>& request) {
  if (!request.is()) return;
  const css::uno::Any what = request->getRequest();
  const bool agree =
      what.isExtractableTo(cppu::UnoType<css::deployment::LicenseException>::get()) ||
      what.isExtractableTo(cppu::UnoType<css::deployment::VersionException>::get()) ||
      what.isExtractableTo(cppu::UnoType<css::deployment::InstallException>::get());
  for (const Reference<css::task::XInteractionContinuation>& c : request->getContinuations()) {
    if (agree) {
      if (Reference<css::task::XInteractionApprove> ok{c, UNO_QUERY}; ok.is()) {
        ok->select();
        return;
      }
    } else if (Reference<css::task::XInteractionAbort> no{c, UNO_QUERY}; no.is()) {
      no->select();
      return;
    }
  }
}

}  // namespace zc::addin
