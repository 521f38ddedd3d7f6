// The command environment given to the extension manager. Nobody watches Load at work, so the
// questions it may ask (a licence to accept, an older or newer copy to replace) are answered
// yes, and anything else is declined, which makes the call fail with its error.
#pragma once

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/ucb/XCommandEnvironment.hpp>
#include <com/sun/star/ucb/XProgressHandler.hpp>
#include <cppuhelper/implbase3.hxx>

namespace zc::addin {

namespace css = ::com::sun::star;

class CCommandEnvironment
    : public ::cppu::WeakImplHelper3<css::ucb::XCommandEnvironment, css::task::XInteractionHandler,
                                     css::ucb::XProgressHandler> {
 public:
  css::uno::Reference<css::task::XInteractionHandler> SAL_CALL getInteractionHandler() override {
    return this;
  }
  css::uno::Reference<css::ucb::XProgressHandler> SAL_CALL getProgressHandler() override {
    return this;
  }

  void SAL_CALL handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;

  void SAL_CALL push(const css::uno::Any&) override {}
  void SAL_CALL update(const css::uno::Any&) override {}
  void SAL_CALL pop() override {}
};

}  // namespace zc::addin
