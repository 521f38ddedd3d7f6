// Message boxes of the office's toolkit and the desktop's "open", for the logging server.
#pragma once

#include <com/sun/star/uno/XComponentContext.hpp>

#include "ports.h"

namespace zc::office {

namespace css = ::com::sun::star;

// Shown over the office's active window. When ZC4100_MESSAGE_LOG names a file, every box is also
// appended there as one line, "title<TAB>text", with line breaks written as \n: a record of what
// the user was told, also where no one watches the screen. A box closed without an answer (as
// a headless office closes every box) counts as its default button.
class OfficeMessageBox : public zc::logserver::MessageBoxPort {
 public:
  explicit OfficeMessageBox(css::uno::Reference<css::uno::XComponentContext> context)
      : context_(std::move(context)) {}
  zc::logserver::MsgBoxResult MsgBox(const std::string& text, const std::string& title,
                                     zc::logserver::MsgBoxButtons buttons,
                                     zc::logserver::MsgBoxIcon icon,
                                     zc::logserver::MsgBoxDefault defaultButton) override;

 private:
  css::uno::Reference<css::uno::XComponentContext> context_;
};

// Opens files and URLs with the desktop's program for them.
class OfficeDesktop : public zc::logserver::DesktopPort {
 public:
  explicit OfficeDesktop(css::uno::Reference<css::uno::XComponentContext> context)
      : context_(std::move(context)) {}
  bool Open(const std::string& pathOrUrl) override;

 private:
  css::uno::Reference<css::uno::XComponentContext> context_;
};

// UTF-8 to and from the office's strings.
::rtl::OUString ToOUString(const std::string& text);
std::string ToUtf8(const ::rtl::OUString& text);

}  // namespace zc::office
