#include "addin_loader.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <memory>

#include "addin_names.h"
#include "extension_registry.h"
#include "office_toolbar.h"

namespace zc::addin {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using ::rtl::OUString;

namespace {

Reference<css::lang::XComponent> Open(const Reference<css::frame::XDesktop2>& desktop,
                                      const OUString& url, bool asNew) {
  const css::beans::PropertyValue fresh("AsTemplate", 0, Any(true),
                                        css::beans::PropertyState_DIRECT_VALUE);
  const Sequence<css::beans::PropertyValue> props(&fresh, asNew ? 1 : 0);
  return desktop->loadComponentFromURL(url, "_blank", 0, props);
}

Reference<css::frame::XFrame> FrameOf(const Reference<css::lang::XComponent>& doc) {
  const Reference<css::frame::XModel> model(doc, UNO_QUERY);
  if (!model.is()) return {};
  const Reference<css::frame::XController> ctl = model->getCurrentController();
  return ctl.is() ? ctl->getFrame() : Reference<css::frame::XFrame>();
}

bool HasDocumentOf(const Reference<css::frame::XDesktop2>& desktop, const char* service) {
  const Reference<css::container::XEnumeration> all = desktop->getComponents()->createEnumeration();
  while (all->hasMoreElements()) {
    const Reference<css::lang::XServiceInfo> info(all->nextElement(), UNO_QUERY);
    if (info.is() && info->supportsService(OUString::createFromAscii(service))) return true;
  }
  return false;
}

void ShowWindow(const Reference<css::frame::XFrame>& frame) {
  if (!frame.is()) return;
  const Reference<css::awt::XWindow> window = frame->getContainerWindow();
  if (!window.is()) return;
  window->setVisible(true);
  if (Reference<css::awt::XTopWindow> top{window, UNO_QUERY}; top.is()) top->toFront();
}

std::string Detail(const css::uno::Exception& e) {
  const std::string text = ToUtf8(e.Message);
  return text.empty() ? std::string() : "\n\n" + text;
}

// Calc: the add-in file, a document to work in, and the extension active.
Reference<css::frame::XFrame> LoadSpreadsheet(COfficeSession& office, const std::string& path,
                                              LoadOutcome& outcome) {
  const Reference<css::frame::XDesktop2> desktop = office.desktop();
  Reference<css::lang::XComponent> doc;
  try {
    doc = Open(desktop, FileUrl(path), false);
  } catch (const css::uno::Exception& e) {
    throw CLoadError("Couldn't open " + path + "." + Detail(e));
  }
  if (!doc.is()) throw CLoadError("Couldn't open " + path + ".");
  if (!HasDocumentOf(desktop, "com.sun.star.sheet.SpreadsheetDocument")) {
    doc = Open(desktop, "private:factory/scalc", false);
  }

  const std::string oxt = SiblingExtensionPath(path);
  try {
    outcome.extensionChanged = EnsureExtensionActive(office.context(), oxt, kExtensionIdentifier) !=
                               InstallOutcome::kAlreadyActive;
  } catch (const css::uno::Exception& e) {
    throw CLoadError("Couldn't install the add-in " + oxt + "." + Detail(e));
  }
  // The window opened before the extension came: its toolbar is brought in as a courtesy,
  // the add-in works without it being shown here.
  const Reference<css::frame::XFrame> frame = FrameOf(doc);
  try {
    if (frame.is()) ShowToolbar(frame, kToolbarResource);
  } catch (const css::uno::Exception&) {
  }
  return frame;
}

// Writer: a new document made from the .dot or .ott file, with the add-in's toolbar shown.
// Every LibreOffice version has toolbars, so the set-up always runs. The toolbar travels in the
// extension, so one lying beside the file is made active first. Every step of the toolbar's
// set-up may fail without stopping the next; the buttons' macros and tips are the extension's
// own. Nothing is saved: the new document is untitled, and saving it would ask the user for a
// name.
Reference<css::frame::XFrame> LoadText(COfficeSession& office, const std::string& path,
                                       LoadOutcome& outcome) {
  const Reference<css::frame::XDesktop2> desktop = office.desktop();
  Reference<css::lang::XComponent> doc;
  try {
    doc = Open(desktop, FileUrl(path), true);
  } catch (const css::uno::Exception& e) {
    throw CLoadError("Couldn't open " + path + "." + Detail(e));
  }
  if (!doc.is()) throw CLoadError("Couldn't open " + path + ".");
  const Reference<css::frame::XFrame> frame = FrameOf(doc);
  try {
    outcome.extensionChanged =
        EnsureExtensionActive(office.context(), SiblingExtensionPath(path), kExtensionIdentifier) !=
        InstallOutcome::kAlreadyActive;
  } catch (const css::uno::Exception&) {
  }
  try {
    if (frame.is()) {
      ShowToolbar(frame, kToolbarResource);
      outcome.toolbarShown = true;
    }
  } catch (const css::uno::Exception&) {
  }
  return frame;
}

}  // namespace

LoadOutcome LoadAddIn(const std::string& path, AddInKind kind, const OfficeOptions& options) {
  std::unique_ptr<COfficeSession> office;
  try {
    office = COfficeSession::Start(options);
  } catch (const COfficeError& e) {
    throw CLoadError(std::string(kCannotStartOffice) + "\n\n" + e.what());
  }
  for (bool retried = false;; retried = true) {
    LoadOutcome outcome;
    try {
      const Reference<css::frame::XFrame> frame = kind == AddInKind::kText
                                                      ? LoadText(*office, path, outcome)
                                                      : LoadSpreadsheet(*office, path, outcome);
      ShowWindow(frame);
      return outcome;
    } catch (const CLoadError&) {
      // An office started for nothing would stay behind without a window.
      office->TerminateIfStartedHere();
      throw;
    } catch (const css::lang::DisposedException& e) {
      // The connection broke under the call: an office that restarted itself comes back on
      // the same pipe, with nothing of ours opened yet, so the whole load is done once more.
      if (retried || !office->Reconnect()) {
        throw CLoadError("LibreOffice stopped answering." + Detail(e));
      }
    } catch (const css::uno::Exception& e) {
      throw CLoadError("LibreOffice stopped answering." + Detail(e));
    }
  }
}

}  // namespace zc::addin
