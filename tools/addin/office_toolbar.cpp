#include "office_toolbar.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/ui/UIElementType.hpp>
#include <com/sun/star/ui/XUIConfigurationManager.hpp>
#include <com/sun/star/ui/XUIConfigurationPersistence.hpp>
#include <com/sun/star/ui/theModuleUIConfigurationManagerSupplier.hpp>

#include "office_session.h"

namespace zc::addin {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using ::rtl::OUString;

namespace {

// The applications whose toolbars the add-in may have reached.
constexpr const char* kModules[] = {"com.sun.star.sheet.SpreadsheetDocument",
                                    "com.sun.star.text.TextDocument"};

Reference<css::frame::XLayoutManager> LayoutManagerOf(const Reference<css::frame::XFrame>& frame) {
  Reference<css::beans::XPropertySet> props(frame, UNO_QUERY_THROW);
  Reference<css::frame::XLayoutManager> lm;
  props->getPropertyValue("LayoutManager") >>= lm;
  return lm;
}

OUString PropertyText(const Sequence<css::beans::PropertyValue>& props, const char* name) {
  OUString v;
  for (const css::beans::PropertyValue& p : props) {
    if (p.Name.equalsAscii(name)) p.Value >>= v;
  }
  return v;
}

}  // namespace

void ShowToolbar(const Reference<css::frame::XFrame>& frame, const std::string& resource) {
  const Reference<css::frame::XLayoutManager> lm = LayoutManagerOf(frame);
  if (!lm.is()) return;
  const OUString url = FromUtf8(resource);
  // An add-on toolbar is only made when the window sets itself up; a window that was open
  // before the extension came is set up again.
  if (!lm->getElement(url).is()) lm->reset();
  lm->showElement(url);
}

int RemoveToolbarFromWindows(const Reference<css::frame::XDesktop2>& desktop,
                             const std::string& resource) {
  const OUString url = FromUtf8(resource);
  const Reference<css::container::XIndexAccess> frames(desktop->getFrames(), UNO_QUERY_THROW);
  int removed = 0;
  for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
    try {
      Reference<css::frame::XFrame> frame;
      frames->getByIndex(i) >>= frame;
      if (!frame.is()) continue;
      const Reference<css::frame::XLayoutManager> lm = LayoutManagerOf(frame);
      if (!lm.is() || !lm->getElement(url).is()) continue;
      // For an add-on toolbar this hides it; the office drops it when it next starts.
      lm->destroyElement(url);
      ++removed;
    } catch (const css::uno::Exception&) {
      // a window closing meanwhile has nothing left to remove
    }
  }
  return removed;
}

int DeleteCustomToolbars(const Reference<css::uno::XComponentContext>& ctx,
                         const std::string& uiName, const std::string& resource) {
  const Reference<css::ui::XModuleUIConfigurationManagerSupplier> supplier =
      css::ui::theModuleUIConfigurationManagerSupplier::get(ctx);
  const OUString wantedName = FromUtf8(uiName).toAsciiUpperCase();
  const OUString wantedUrl = FromUtf8(resource);
  int deleted = 0;
  for (const char* module : kModules) {
    const Reference<css::ui::XUIConfigurationManager> mgr =
        supplier->getUIConfigurationManager(OUString::createFromAscii(module));
    bool changed = false;
    for (const Sequence<css::beans::PropertyValue>& info :
         mgr->getUIElementsInfo(css::ui::UIElementType::TOOLBAR)) {
      const OUString url = PropertyText(info, "ResourceURL");
      const bool match =
          url == wantedUrl || PropertyText(info, "UIName").toAsciiUpperCase() == wantedName;
      if (!match || !mgr->hasSettings(url)) continue;
      try {
        mgr->removeSettings(url);
        changed = true;
        ++deleted;
      } catch (const css::uno::Exception&) {
        // a toolbar the office ships itself: nothing of the user's to take away
      }
    }
    if (changed) {
      Reference<css::ui::XUIConfigurationPersistence> store(mgr, UNO_QUERY);
      if (store.is()) store->store();
    }
  }
  return deleted;
}

}  // namespace zc::addin
