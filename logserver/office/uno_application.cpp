// The UNO component "Cellfeed.Application": the logging server's object as Basic and Python
// macros create it. A thin binding: it converts the interface's types and errors and hands every
// call to the server on the office's main thread. The component library also registers the
// toolbar's protocol handler.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/zarnith/cellfeed/AutomationError.hpp>
#include <com/zarnith/cellfeed/XApplication.hpp>
#include <cppuhelper/implbase2.hxx>
#include <cppuhelper/implementationentry.hxx>
#include <cppuhelper/supportsservice.hxx>

#include <memory>
#include <optional>
#include <vector>

#include "application.h"
#include "calc_office.h"
#include "main_thread.h"
#include "manual_ports.h"
#include "office_dialogs.h"
#include "tallyway_toolbar.h"

namespace zc::office {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
namespace cf = ::com::zarnith::cellfeed;
namespace core = ::zc::logserver::cellfeed;

constexpr const char* kImplementation = "com.zarnith.cellfeed.Application";
constexpr const char* kServiceName = "Cellfeed.Application";
constexpr const char* kServiceIdlName = "com.zarnith.cellfeed.Application";

// The error the spreadsheet raises for a failed call ("Application-defined or object-defined
// error"), and the dispatch codes for it and for a member that cannot be read.
constexpr sal_Int32 kOfficeErrorNumber = 1004;
constexpr sal_Int32 kOfficeErrorHResult = static_cast<sal_Int32>(0x800A03ECu);
constexpr sal_Int32 kMemberNotFound = static_cast<sal_Int32>(0x80020003u);

cf::AutomationError MakeError(sal_Int32 number, sal_Int32 hresult, const std::string& text,
                              const Reference<css::uno::XInterface>& source) {
  const ::rtl::OUString message = ToOUString(text);
  return cf::AutomationError(message, source, number, hresult, message);
}

// The office's own component context. A caller in another process may hand its proxy of the
// context to the factory; the library keeps using services long after that caller has gone, so
// it always works with the context of the process it lives in.
Reference<css::uno::XComponentContext>& LocalContextSlot() {
  static Reference<css::uno::XComponentContext> context;
  return context;
}
const Reference<css::uno::XComponentContext>& LocalContext() {
  return LocalContextSlot();
}

// The host's services, one set for the whole library as the server's state is.
zc::logserver::HostPorts& Ports(const Reference<css::uno::XComponentContext>& context) {
  static OfficeMessageBox messageBox(context);
  static MainThreadTimers timers;
  static zc::logserver::SystemClock clock;
  static OfficeDesktop desktop(context);
  static zc::logserver::HostPorts ports{&messageBox, &timers, &clock, &desktop};
  return ports;
}

// Each Calc document is one book for as long as the library lives, so the names the server
// defined in it are known on every later call.
std::shared_ptr<CalcBook> BookFor(const Reference<css::uno::XComponentContext>& context,
                                  const Reference<css::sheet::XSpreadsheetDocument>& doc) {
  static std::vector<std::shared_ptr<CalcBook>> books;
  for (const auto& b : books) {
    if (b->Doc() == doc) return b;
  }
  books.push_back(MakeCalcBook(context, doc));
  return books.back();
}

Reference<css::sheet::XSpreadsheetDocument> DocumentOf(const Reference<css::uno::XInterface>& x) {
  Reference<css::sheet::XSpreadsheetDocument> doc(x, UNO_QUERY);
  if (doc.is()) return doc;
  if (Reference<css::frame::XController> controller{x, UNO_QUERY}; controller.is()) {
    return Reference<css::sheet::XSpreadsheetDocument>(controller->getModel(), UNO_QUERY);
  }
  if (Reference<css::frame::XFrame> frame{x, UNO_QUERY}; frame.is()) {
    if (auto controller = frame->getController(); controller.is()) {
      return Reference<css::sheet::XSpreadsheetDocument>(controller->getModel(), UNO_QUERY);
    }
  }
  if (Reference<css::frame::XDesktop> desktop{x, UNO_QUERY}; desktop.is()) {
    return Reference<css::sheet::XSpreadsheetDocument>(desktop->getCurrentComponent(), UNO_QUERY);
  }
  return {};
}

// Calc hands out a new object for a sheet on every request, so a sheet is recognised by its
// position and name in a document rather than by identity.
bool HoldsSheet(const Reference<css::sheet::XSpreadsheetDocument>& doc,
                const Reference<css::sheet::XSpreadsheet>& sheet) {
  Reference<css::sheet::XCellRangeAddressable> address(sheet, UNO_QUERY);
  Reference<css::container::XNamed> named(sheet, UNO_QUERY);
  Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY);
  if (!address.is() || !named.is() || !sheets.is()) return false;
  const sal_Int32 index = address->getRangeAddress().Sheet;
  if (index < 0 || index >= sheets->getCount()) return false;
  Reference<css::container::XNamed> candidate(sheets->getByIndex(index), UNO_QUERY);
  return candidate.is() && candidate->getName() == named->getName();
}

class ApplicationObject
    : public cppu::WeakImplHelper2<cf::XApplication, css::lang::XServiceInfo> {
 public:
  ApplicationObject() : context_(LocalContext()) {
    MainThread::Instance().Init(context_);
    // Not moved to the main thread: the office may create components while it holds its own
    // lock, and the main thread would wait for that lock. Creation only resets the server's
    // shared flags, as it does on any thread.
    app_ = std::make_unique<core::Application>(Ports(context_));
  }

  ~ApplicationObject() override {
    try {
      MainThread::Instance().Run([this] { app_.reset(); });
    } catch (...) {
      // The office is going away; nothing is left to close.
    }
  }

  // Properties.
  sal_Int32 SAL_CALL getm_wkSesn() override { return Get(&core::Application::m_wkSesn); }
  void SAL_CALL setm_wkSesn(sal_Int32 v) override { Put(&core::Application::m_wkSesn, v); }
  sal_Int16 SAL_CALL getm_DevCount() override { return Get(&core::Application::m_DevCount); }
  void SAL_CALL setm_DevCount(sal_Int16 v) override { Put(&core::Application::m_DevCount, v); }
  sal_Int32 SAL_CALL getfList() override { return Get(&core::Application::fList); }
  void SAL_CALL setfList(sal_Int32 v) override { Put(&core::Application::fList, v); }
  sal_Int32 SAL_CALL getdfltRM() override { return Get(&core::Application::dfltRM); }
  void SAL_CALL setdfltRM(sal_Int32 v) override { Put(&core::Application::dfltRM, v); }
  sal_Int32 SAL_CALL getstat() override { return Get(&core::Application::stat); }
  void SAL_CALL setstat(sal_Int32 v) override { Put(&core::Application::stat, v); }
  ::rtl::OUString SAL_CALL getm_IDNbuff() override {
    return ToOUString(Get(&core::Application::m_IDNbuff));
  }
  void SAL_CALL setm_IDNbuff(const ::rtl::OUString& v) override {
    Put(&core::Application::m_IDNbuff, ToUtf8(v));
  }
  ::rtl::OUString SAL_CALL getm_IDNAddr() override {
    return ToOUString(Get(&core::Application::m_IDNAddr));
  }
  void SAL_CALL setm_IDNAddr(const ::rtl::OUString& v) override {
    Put(&core::Application::m_IDNAddr, ToUtf8(v));
  }
  sal_Int32 SAL_CALL getm_IDNSesn() override { return Get(&core::Application::m_IDNSesn); }
  void SAL_CALL setm_IDNSesn(sal_Int32 v) override { Put(&core::Application::m_IDNSesn, v); }
  sal_Int32 SAL_CALL getsesn() override { return Get(&core::Application::sesn); }
  void SAL_CALL setsesn(sal_Int32 v) override { Put(&core::Application::sesn, v); }
  sal_Int32 SAL_CALL getretcount() override { return Get(&core::Application::retcount); }
  void SAL_CALL setretcount(sal_Int32 v) override { Put(&core::Application::retcount, v); }
  double SAL_CALL getUSBRM() override { return Get(&core::Application::USBRM); }
  void SAL_CALL setUSBRM(double v) override { Put(&core::Application::USBRM, v); }
  double SAL_CALL getGPIBRM() override { return Get(&core::Application::GPIBRM); }
  void SAL_CALL setGPIBRM(double v) override { Put(&core::Application::GPIBRM, v); }
  double SAL_CALL getTCPIPRM() override { return Get(&core::Application::TCPIPRM); }
  void SAL_CALL setTCPIPRM(double v) override { Put(&core::Application::TCPIPRM, v); }

  Reference<css::uno::XInterface> SAL_CALL getSetApp() override {
    throw MakeError(kMemberNotFound, kMemberNotFound, "SetApp can only be assigned, not read",
                    static_cast<cppu::OWeakObject*>(this));
  }
  void SAL_CALL setSetApp(const Reference<css::uno::XInterface>& app) override {
    Call([&] {
      std::shared_ptr<zc::logserver::Application> office;
      if (app.is()) {
        Reference<css::sheet::XSpreadsheetDocument> doc = DocumentOf(app);
        if (!doc.is()) {
          throw zc::logserver::OfficeError(
              "SetApp needs a Calc document, its controller or frame, or the desktop");
        }
        office = std::make_shared<CalcApplication>(BookFor(context_, doc));
        lastDoc_ = doc;
      }
      app_->SetApp(std::move(office));
    });
  }

  Any SAL_CALL StartTimer(sal_Int32 interval, sal_Int16 devid) override {
    return Void([&] { app_->StartTimer(interval, devid); });
  }
  Any SAL_CALL PauseTimer() override {
    return Void([&] { app_->PauseTimer(); });
  }
  Any SAL_CALL Stop_Pause() override {
    return Void([&] { app_->Stop_Pause(); });
  }
  Any SAL_CALL StopTimer() override {
    return Void([&] { app_->StopTimer(); });
  }
  Any SAL_CALL ShowHelp(const ::rtl::OUString& path) override {
    return Void([&] { app_->ShowHelp(ToUtf8(path)); });
  }
  Any SAL_CALL SetWorkbooksName(const ::rtl::OUString& name) override {
    return Void([&] { app_->SetWorkbooksName(ToUtf8(name)); });
  }
  Any SAL_CALL SetSheet(const Reference<css::uno::XInterface>& sheet) override {
    return Void([&] { app_->SetSheet(WorksheetFor(sheet)); });
  }
  sal_Int32 SAL_CALL GetLanguageCount() override {
    return Call([&] { return app_->GetLanguageCount(); });
  }
  ::rtl::OUString SAL_CALL GetLanguage(sal_Int32 index) override {
    return ToOUString(Call([&] { return app_->GetLanguage(index); }));
  }
  Any SAL_CALL SetLanguage(sal_Int32 index) override {
    return Void([&] { app_->SetLanguage(index); });
  }
  ::rtl::OUString SAL_CALL GetIdText(const ::rtl::OUString& id) override {
    return ToOUString(Call([&] { return app_->GetIdText(ToUtf8(id)); }));
  }
  Any SAL_CALL SetNumberOfReading(sal_Int32 count) override {
    return Void([&] { app_->SetNumberOfReading(count); });
  }
  sal_Int16 SAL_CALL GetExlVersion() override {
    return Call([&] { return app_->GetExlVersion(); });
  }
  Any SAL_CALL AddChart(sal_Int16 kind, sal_Bool inSheet) override {
    return Void([&] {
      app_->AddChart(kind, inSheet ? zc::logserver::kTrue : zc::logserver::kFalse);
    });
  }
  Any SAL_CALL SetAtTime(const ::rtl::OUString& text) override {
    return Void([&] { app_->SetAtTime(ToUtf8(text)); });
  }
  Any SAL_CALL SetBegin(sal_Int32 v) override {
    return Void([&] { app_->SetBegin(v); });
  }
  Any SAL_CALL SetTerimnatingUpon(sal_Int32 v) override {
    return Void([&] { app_->SetTerimnatingUpon(v); });
  }
  Any SAL_CALL SetStopTime(const ::rtl::OUString& h, const ::rtl::OUString& n,
                           const ::rtl::OUString& s, sal_Int32 interval) override {
    return Void([&] { app_->SetStopTime(ToUtf8(h), ToUtf8(n), ToUtf8(s), interval); });
  }
  Any SAL_CALL SaveSetting(const ::rtl::OUString& key, const ::rtl::OUString& value) override {
    return Void([&] { app_->SaveSetting(ToUtf8(key), ToUtf8(value)); });
  }
  ::rtl::OUString SAL_CALL LoadSetting(const ::rtl::OUString& key,
                                       const ::rtl::OUString& fallback) override {
    return ToOUString(Call([&] { return app_->LoadSetting(ToUtf8(key), ToUtf8(fallback)); }));
  }
  ::rtl::OUString SAL_CALL GetINI() override {
    return ToOUString(Call([&] { return app_->GetINI(); }));
  }
  Any SAL_CALL FindDevice() override {
    return Void([&] { app_->FindDevice(); });
  }
  Any SAL_CALL FindRsrc(const ::rtl::OUString& a0, const ::rtl::OUString& a1) override {
    return Void([&] { app_->FindRsrc(ToUtf8(a0), ToUtf8(a1)); });
  }
  Any SAL_CALL GetDevSesn(sal_Int32 list, sal_Int32 rm, const ::rtl::OUString& name) override {
    return Void([&] { app_->GetDevSesn(list, rm, ToUtf8(name)); });
  }
  void SAL_CALL GetIDN(sal_Int16 i) override {
    Call([&] { app_->GetIDN(i); });
  }
  void SAL_CALL RMClose() override {
    Call([&] { app_->RMClose(); });
  }

  ::rtl::OUString SAL_CALL getImplementationName() override {
    return ::rtl::OUString::createFromAscii(kImplementation);
  }
  sal_Bool SAL_CALL supportsService(const ::rtl::OUString& name) override {
    return cppu::supportsService(this, name);
  }
  Sequence<::rtl::OUString> SAL_CALL getSupportedServiceNames() override {
    return SequenceOf(::rtl::OUString::createFromAscii(kServiceName),
                      ::rtl::OUString::createFromAscii(kServiceIdlName));
  }

 private:
  // Runs fn on the main thread and turns the server's errors into the interface's.
  template <typename Fn>
  auto Call(Fn&& fn) -> decltype(fn()) {
    using Result = decltype(fn());
    try {
      if constexpr (std::is_void_v<Result>) {
        MainThread::Instance().Run([&] { fn(); });
      } else {
        std::optional<Result> result;
        MainThread::Instance().Run([&] { result.emplace(fn()); });
        return std::move(*result);
      }
    } catch (const zc::logserver::AutomationError& e) {
      throw MakeError(e.number(), static_cast<sal_Int32>(e.hresult()), e.what(),
                      static_cast<cppu::OWeakObject*>(this));
    } catch (const zc::logserver::OfficeError& e) {
      throw MakeError(kOfficeErrorNumber, kOfficeErrorHResult, e.what(),
                      static_cast<cppu::OWeakObject*>(this));
    } catch (const cf::AutomationError&) {
      throw;
    } catch (const css::uno::Exception& e) {
      throw MakeError(kOfficeErrorNumber, kOfficeErrorHResult, DescribeUnoException(e),
                      static_cast<cppu::OWeakObject*>(this));
    } catch (const std::exception& e) {
      throw css::uno::RuntimeException(ToOUString(e.what()),
                                       static_cast<cppu::OWeakObject*>(this));
    }
  }
  template <typename Fn>
  Any Void(Fn&& fn) {
    Call(std::forward<Fn>(fn));
    return Any();
  }
  template <typename T>
  T Get(T core::Application::*field) {
    return Call([&] { return (*app_).*field; });
  }
  template <typename T, typename V>
  void Put(T core::Application::*field, V value) {
    Call([&] { (*app_).*field = static_cast<T>(value); });
  }

  std::shared_ptr<zc::logserver::Worksheet> WorksheetFor(const Reference<css::uno::XInterface>& x) {
    if (!x.is()) return nullptr;
    Reference<css::sheet::XSpreadsheet> sheet(x, UNO_QUERY);
    if (!sheet.is()) throw zc::logserver::OfficeError("SetSheet needs a sheet of a Calc document");
    // The sheet's document: the one handed to SetApp when it holds the sheet, else whichever
    // open document does.
    if (lastDoc_.is() && HoldsSheet(lastDoc_, sheet)) {
      return BookFor(context_, lastDoc_)->Worksheet(sheet);
    }
    Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context_);
    Reference<css::container::XEnumeration> docs = desktop->getComponents()->createEnumeration();
    while (docs->hasMoreElements()) {
      Reference<css::sheet::XSpreadsheetDocument> doc(docs->nextElement(), UNO_QUERY);
      if (doc.is() && HoldsSheet(doc, sheet)) return BookFor(context_, doc)->Worksheet(sheet);
    }
    throw zc::logserver::OfficeError("The sheet belongs to no open Calc document");
  }

  Reference<css::uno::XComponentContext> context_;
  Reference<css::sheet::XSpreadsheetDocument> lastDoc_;  // the document handed to SetApp
  std::unique_ptr<core::Application> app_;
};

Reference<css::uno::XInterface> SAL_CALL
CreateApplication(const Reference<css::uno::XComponentContext>&) {
  return static_cast<cppu::OWeakObject*>(new ApplicationObject());
}

Sequence<::rtl::OUString> SAL_CALL ApplicationServices() {
  return SequenceOf(::rtl::OUString::createFromAscii(kServiceName),
                    ::rtl::OUString::createFromAscii(kServiceIdlName));
}
::rtl::OUString SAL_CALL ApplicationImplementation() {
  return ::rtl::OUString::createFromAscii(kImplementation);
}
Sequence<::rtl::OUString> SAL_CALL HandlerServices() {
  return SequenceOf(::rtl::OUString::createFromAscii(kHandlerService));
}
::rtl::OUString SAL_CALL HandlerImplementation() {
  return ::rtl::OUString::createFromAscii(kHandlerImplementation);
}

const cppu::ImplementationEntry kEntries[] = {
    {CreateApplication, ApplicationImplementation, ApplicationServices,
     cppu::createSingleComponentFactory, nullptr, 0},
    {[](const Reference<css::uno::XComponentContext>& context) {
       return CreateTallywayHandler(LocalContext().is() ? LocalContext() : context);
     },
     HandlerImplementation, HandlerServices,
     cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};

}  // namespace
}  // namespace zc::office

extern "C" SAL_DLLPUBLIC_EXPORT void* component_getFactory(const char* implementation,
                                                           void* serviceManager,
                                                           void* registryKey) {
  using namespace zc::office;
  if (!LocalContextSlot().is() && serviceManager != nullptr) {
    Reference<css::beans::XPropertySet> props(
        static_cast<css::lang::XMultiServiceFactory*>(serviceManager), UNO_QUERY);
    if (props.is()) props->getPropertyValue("DefaultContext") >>= LocalContextSlot();
  }
  return cppu::component_getFactoryHelper(implementation, serviceManager, registryKey,
                                          zc::office::kEntries);
}
