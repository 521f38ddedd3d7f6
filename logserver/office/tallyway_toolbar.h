// The add-in's toolbar "Zarnith ZC4100 Tallyway". The extension declares its nine buttons, each
// with the command "vnd.zarnith.tallyway:<n>"; this protocol handler answers those commands. It
// keeps each control's macro name, tooltip, visibility and enabled state as the server sets them
// (its command bar), reports visibility and enabled state to the buttons, and runs the control's
// macro from the extension's Basic library when a button is pressed. A dispatch of a button's
// command with arguments (Enabled, Visible, OnAction, ToolTipText) sets those instead: that is how
// the add-in's macros reach their command bar.
#pragma once

#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <array>
#include <string>
#include <vector>

#include "office_port.h"

namespace zc::office {

namespace css = ::com::sun::star;

class TallywayToolbar;

class TallywayControl : public zc::logserver::CommandBarControl {
 public:
  std::string OnAction() const override { return onAction_; }
  void SetOnAction(const std::string& macro) override { onAction_ = macro; }
  std::string ToolTipText() const override { return toolTip_; }
  void SetToolTipText(const std::string& text) override;
  bool Visible() const override { return visible_; }
  void SetVisible(bool on) override;
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool on) override;

 private:
  friend class TallywayToolbar;
  TallywayToolbar* bar_ = nullptr;
  int index_ = 0;
  std::string onAction_;
  std::string toolTip_;
  bool visible_ = true;
  bool enabled_ = true;
};

class TallywayToolbar : public zc::logserver::CommandBar {
 public:
  static constexpr const char* kName = "Zarnith ZC4100 Tallyway";
  static constexpr const char* kProtocol = "vnd.zarnith.tallyway:";
  static constexpr int kControls = 9;

  static TallywayToolbar& Instance();

  zc::logserver::CommandBarControl& Controls(int index) override;

  // The buttons' listeners, by control (1-based).
  void AddListener(int index, const css::uno::Reference<css::frame::XStatusListener>& listener);
  void RemoveListener(int index, const css::uno::Reference<css::frame::XStatusListener>& listener);
  void Notify(int index);
  // Runs the control's macro; false when it has none or it could not run.
  bool Run(int index, const css::uno::Reference<css::uno::XComponentContext>& context);

 private:
  TallywayToolbar();
  std::array<TallywayControl, kControls> controls_;
  std::array<std::vector<css::uno::Reference<css::frame::XStatusListener>>, kControls> listeners_;
};

// Registration of the protocol handler.
css::uno::Reference<css::uno::XInterface> CreateTallywayHandler(
    const css::uno::Reference<css::uno::XComponentContext>& context);
inline constexpr const char* kHandlerImplementation = "com.zarnith.cellfeed.TallywayHandler";
inline constexpr const char* kHandlerService = "com.sun.star.frame.ProtocolHandler";

}  // namespace zc::office
