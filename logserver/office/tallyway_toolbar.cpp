#include "tallyway_toolbar.h"

#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/status/Visibility.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/supportsservice.hxx>

#include <algorithm>

#include "office_dialogs.h"
#include "toolbar_controls.h"

namespace zc::office {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;

void TallywayControl::SetToolTipText(const std::string& text) {
  toolTip_ = text;
  if (bar_) bar_->Notify(index_);
}

void TallywayControl::SetVisible(bool on) {
  visible_ = on;
  if (bar_) bar_->Notify(index_);
}

void TallywayControl::SetEnabled(bool on) {
  enabled_ = on;
  if (bar_) bar_->Notify(index_);
}

TallywayToolbar& TallywayToolbar::Instance() {
  static TallywayToolbar bar;
  return bar;
}

TallywayToolbar::TallywayToolbar() {
  for (int i = 0; i < kControls; ++i) {
    controls_[i].bar_ = this;
    controls_[i].index_ = i + 1;
    // As the add-in left its bar: the buttons work before any server has been created.
    controls_[i].onAction_ = zc::logserver::kToolbar[i].onAction;
    controls_[i].toolTip_ = zc::logserver::ToolbarToolTip(i, kName);
  }
}

zc::logserver::CommandBarControl& TallywayToolbar::Controls(int index) {
  if (index < 1 || index > kControls) {
    throw zc::logserver::OfficeError("The command bar \"" + std::string(kName) +
                                     "\" has no control " + std::to_string(index));
  }
  return controls_[index - 1];
}

void TallywayToolbar::AddListener(int index, const Reference<css::frame::XStatusListener>& l) {
  if (index < 1 || index > kControls || !l.is()) return;
  listeners_[index - 1].push_back(l);
}

void TallywayToolbar::RemoveListener(int index, const Reference<css::frame::XStatusListener>& l) {
  if (index < 1 || index > kControls) return;
  auto& list = listeners_[index - 1];
  list.erase(std::remove(list.begin(), list.end(), l), list.end());
}

void TallywayToolbar::Notify(int index) {
  if (index < 1 || index > kControls) return;
  const TallywayControl& c = controls_[index - 1];
  css::frame::FeatureStateEvent event;
  event.FeatureURL.Complete = ToOUString(std::string(kProtocol) + std::to_string(index));
  event.FeatureURL.Protocol = ToOUString(kProtocol);
  event.FeatureURL.Path = ToOUString(std::to_string(index));
  event.IsEnabled = c.Enabled();
  event.Requery = false;
  // A text state gives the button its text and tooltip; the visibility state then shows or hides
  // it. The button keeps the text through the second event.
  css::frame::FeatureStateEvent tip = event;
  tip.State <<= ToOUString(c.ToolTipText());
  event.State <<= css::frame::status::Visibility(c.Visible());
  // A copy: a listener may remove itself while it is told.
  const auto listeners = listeners_[index - 1];
  for (const auto& l : listeners) {
    try {
      l->statusChanged(tip);
      l->statusChanged(event);
    } catch (const css::uno::Exception&) {
      RemoveListener(index, l);  // a button that went away
    }
  }
}

bool TallywayToolbar::Run(int index, const Reference<css::uno::XComponentContext>& context) {
  if (index < 1 || index > kControls) return false;
  const TallywayControl& c = controls_[index - 1];
  if (!c.Enabled() || c.OnAction().empty()) return false;
  try {
    Reference<css::script::provider::XScriptProvider> provider =
        css::script::provider::theMasterScriptProviderFactory::get(context)->createScriptProvider(
            Any(::rtl::OUString()));
    const std::string url = "vnd.sun.star.script:Tallyway.Toolbar." + c.OnAction() +
                            "?language=Basic&location=application";
    Reference<css::script::provider::XScript> script = provider->getScript(ToOUString(url));
    Sequence<sal_Int16> outIndex;
    Sequence<Any> out;
    script->invoke(Sequence<Any>(), outIndex, out);
    return true;
  } catch (const css::uno::Exception& e) {
    // The button did nothing: the user is told why rather than left guessing.
    OfficeMessageBox(context).MsgBox("The macro " + c.OnAction() + " could not run.\n" +
                                         ToUtf8(e.Message),
                                     kName, zc::logserver::MsgBoxButtons::OK,
                                     zc::logserver::MsgBoxIcon::Critical,
                                     zc::logserver::MsgBoxDefault::Button1);
    return false;
  }
}

namespace {

class TallywayDispatch : public cppu::WeakImplHelper1<css::frame::XDispatch> {
 public:
  TallywayDispatch(Reference<css::uno::XComponentContext> context, int index)
      : context_(std::move(context)), index_(index) {}

  // A plain dispatch is a press of the button. With arguments it sets the control's properties
  // instead, as a macro sets them on its command bar: Enabled, Visible (booleans), OnAction,
  // ToolTipText (texts).
  void SAL_CALL dispatch(const css::util::URL&,
                         const Sequence<css::beans::PropertyValue>& args) override {
    TallywayToolbar& bar = TallywayToolbar::Instance();
    // The button itself sends arguments of its own (KeyModifier); only these names set.
    const auto sets = [](const css::beans::PropertyValue& arg) {
      return arg.Name == "Enabled" || arg.Name == "Visible" || arg.Name == "OnAction" ||
             arg.Name == "ToolTipText";
    };
    if (std::none_of(args.begin(), args.end(), sets)) {
      bar.Run(index_, context_);
      return;
    }
    zc::logserver::CommandBarControl& control = bar.Controls(index_);
    for (const css::beans::PropertyValue& arg : args) {
      bool flag = false;
      ::rtl::OUString text;
      if (arg.Name == "Enabled" && (arg.Value >>= flag)) {
        control.SetEnabled(flag);
      } else if (arg.Name == "Visible" && (arg.Value >>= flag)) {
        control.SetVisible(flag);
      } else if (arg.Name == "OnAction" && (arg.Value >>= text)) {
        control.SetOnAction(ToUtf8(text));
      } else if (arg.Name == "ToolTipText" && (arg.Value >>= text)) {
        control.SetToolTipText(ToUtf8(text));
      }
    }
  }
  void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>& listener,
                                  const css::util::URL&) override {
    TallywayToolbar::Instance().AddListener(index_, listener);
    TallywayToolbar::Instance().Notify(index_);
  }
  void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>& listener,
                                     const css::util::URL&) override {
    TallywayToolbar::Instance().RemoveListener(index_, listener);
  }

 private:
  Reference<css::uno::XComponentContext> context_;
  int index_;
};

class TallywayHandler
    : public cppu::WeakImplHelper3<css::frame::XDispatchProvider, css::lang::XInitialization,
                                  css::lang::XServiceInfo> {
 public:
  explicit TallywayHandler(Reference<css::uno::XComponentContext> context)
      : context_(std::move(context)) {}

  Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url,
                                                          const ::rtl::OUString&,
                                                          sal_Int32) override {
    const std::string complete = ToUtf8(url.Complete);
    const std::string protocol = TallywayToolbar::kProtocol;
    if (complete.rfind(protocol, 0) != 0) return {};
    const std::string path = complete.substr(protocol.size());
    if (path.size() != 1 || path[0] < '1' || path[0] > '9') return {};
    return new TallywayDispatch(context_, path[0] - '0');
  }
  Sequence<Reference<css::frame::XDispatch>> SAL_CALL
  queryDispatches(const Sequence<css::frame::DispatchDescriptor>& requests) override {
    Sequence<Reference<css::frame::XDispatch>> result(requests.getLength());
    auto* out = result.getArray();
    for (sal_Int32 i = 0; i < requests.getLength(); ++i) {
      out[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName,
                             requests[i].SearchFlags);
    }
    return result;
  }
  void SAL_CALL initialize(const Sequence<Any>&) override {}
  ::rtl::OUString SAL_CALL getImplementationName() override {
    return ::rtl::OUString::createFromAscii(kHandlerImplementation);
  }
  sal_Bool SAL_CALL supportsService(const ::rtl::OUString& name) override {
    return cppu::supportsService(this, name);
  }
  Sequence<::rtl::OUString> SAL_CALL getSupportedServiceNames() override {
    Sequence<::rtl::OUString> names(1);
    names.getArray()[0] = ::rtl::OUString::createFromAscii(kHandlerService);
    return names;
  }

 private:
  Reference<css::uno::XComponentContext> context_;
};

}  // namespace

Reference<css::uno::XInterface> CreateTallywayHandler(
    const Reference<css::uno::XComponentContext>& context) {
  return static_cast<cppu::OWeakObject*>(new TallywayHandler(context));
}

}  // namespace zc::office
