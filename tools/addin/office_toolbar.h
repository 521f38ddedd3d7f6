// The add-in's toolbar in the office's windows and in its saved toolbars.
#pragma once

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <string>

namespace zc::addin {

namespace css = ::com::sun::star;

// Shows the toolbar resource in one window. Throws css::uno::Exception.
void ShowToolbar(const css::uno::Reference<css::frame::XFrame>& frame, const std::string& resource);

// Takes the toolbar resource out of every open window (an add-on toolbar is hidden there);
// returns how many had it.
int RemoveToolbarFromWindows(const css::uno::Reference<css::frame::XDesktop2>& desktop,
                             const std::string& resource);

// Deletes the toolbars the user made or changed in Calc and Writer whose name, upper-cased, is
// the upper-cased uiName, or whose resource is the given one; returns how many.
int DeleteCustomToolbars(const css::uno::Reference<css::uno::XComponentContext>& ctx,
                         const std::string& uiName, const std::string& resource);

}  // namespace zc::addin
