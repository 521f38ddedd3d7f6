#include "office_dialogs.h"

#include <com/sun/star/awt/MessageBoxButtons.hpp>
#include <com/sun/star/awt/MessageBoxResults.hpp>
#include <com/sun/star/awt/MessageBoxType.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XMessageBoxFactory.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/system/SystemShellExecute.hpp>
#include <com/sun/star/system/SystemShellExecuteFlags.hpp>
#include <osl/file.hxx>

#include <cstdio>
#include <cstdlib>

namespace zc::office {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using zc::logserver::MsgBoxButtons;
using zc::logserver::MsgBoxDefault;
using zc::logserver::MsgBoxIcon;
using zc::logserver::MsgBoxResult;

::rtl::OUString ToOUString(const std::string& text) {
  return ::rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const ::rtl::OUString& text) {
  const ::rtl::OString bytes = ::rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
  return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

namespace {

void AppendToMessageLog(const std::string& title, const std::string& text) {
  const char* path = std::getenv("ZC4100_MESSAGE_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string line = title + '\t';
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  line += '\n';
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

MsgBoxResult DefaultAnswer(MsgBoxButtons buttons, MsgBoxDefault defaultButton) {
  const int index = static_cast<int>(defaultButton);
  switch (buttons) {
    case MsgBoxButtons::OK:
      return MsgBoxResult::OK;
    case MsgBoxButtons::OKCancel:
      return index == 0 ? MsgBoxResult::OK : MsgBoxResult::Cancel;
    case MsgBoxButtons::YesNo:
      return index == 0 ? MsgBoxResult::Yes : MsgBoxResult::No;
    case MsgBoxButtons::YesNoCancel:
      return index == 0 ? MsgBoxResult::Yes : index == 1 ? MsgBoxResult::No : MsgBoxResult::Cancel;
  }
  return MsgBoxResult::Cancel;
}

}  // namespace

MsgBoxResult OfficeMessageBox::MsgBox(const std::string& text, const std::string& title,
                                      MsgBoxButtons buttons, MsgBoxIcon icon,
                                      MsgBoxDefault defaultButton) {
  AppendToMessageLog(title, text);
  namespace B = css::awt::MessageBoxButtons;
  sal_Int32 style = B::BUTTONS_OK;
  switch (buttons) {
    case MsgBoxButtons::OK:
      style = B::BUTTONS_OK;
      break;
    case MsgBoxButtons::OKCancel:
      style = B::BUTTONS_OK_CANCEL |
              (defaultButton == MsgBoxDefault::Button1 ? B::DEFAULT_BUTTON_OK
                                                       : B::DEFAULT_BUTTON_CANCEL);
      break;
    case MsgBoxButtons::YesNo:
      style = B::BUTTONS_YES_NO | (defaultButton == MsgBoxDefault::Button1 ? B::DEFAULT_BUTTON_YES
                                                                            : B::DEFAULT_BUTTON_NO);
      break;
    case MsgBoxButtons::YesNoCancel:
      style = B::BUTTONS_YES_NO_CANCEL |
              (defaultButton == MsgBoxDefault::Button1   ? B::DEFAULT_BUTTON_YES
               : defaultButton == MsgBoxDefault::Button2 ? B::DEFAULT_BUTTON_NO
                                                         : B::DEFAULT_BUTTON_CANCEL);
      break;
  }
  css::awt::MessageBoxType type = css::awt::MessageBoxType_MESSAGEBOX;
  switch (icon) {
    case MsgBoxIcon::Critical:
      type = css::awt::MessageBoxType_ERRORBOX;
      break;
    case MsgBoxIcon::Question:
      type = css::awt::MessageBoxType_QUERYBOX;
      break;
    case MsgBoxIcon::Exclamation:
      type = css::awt::MessageBoxType_WARNINGBOX;
      break;
    case MsgBoxIcon::Information:
      type = css::awt::MessageBoxType_INFOBOX;
      break;
    case MsgBoxIcon::None:
      break;
  }
  sal_Int16 answer = css::awt::MessageBoxResults::CANCEL;
  try {
    Reference<css::awt::XWindowPeer> parent;
    Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context_);
    if (Reference<css::frame::XFrame> frame = desktop->getCurrentFrame(); frame.is()) {
      parent.set(frame->getContainerWindow(), UNO_QUERY);
    }
    Reference<css::awt::XMessageBoxFactory> factory(css::awt::Toolkit::create(context_),
                                                     UNO_QUERY);
    Reference<css::awt::XMessageBox> box =
        factory->createMessageBox(parent, type, style, ToOUString(title), ToOUString(text));
    if (box.is()) answer = box->execute();
  } catch (const css::uno::Exception&) {
    // No window to show it in: the line in the message log is all there is.
  }
  namespace R = css::awt::MessageBoxResults;
  switch (answer) {
    case R::OK:
      return MsgBoxResult::OK;
    case R::YES:
      return MsgBoxResult::Yes;
    case R::NO:
      return MsgBoxResult::No;
    case R::CANCEL:
      // Cancel from a box that has a Cancel button is the user's answer; from any other box it
      // means the box was closed without one.
      if (buttons == MsgBoxButtons::OKCancel || buttons == MsgBoxButtons::YesNoCancel) {
        return MsgBoxResult::Cancel;
      }
      return DefaultAnswer(buttons, defaultButton);
    default:
      return DefaultAnswer(buttons, defaultButton);
  }
}

bool OfficeDesktop::Open(const std::string& pathOrUrl) {
  try {
    ::rtl::OUString target = ToOUString(pathOrUrl);
    if (!pathOrUrl.empty() && pathOrUrl[0] == '/') {
      ::rtl::OUString url;
      if (osl::FileBase::getFileURLFromSystemPath(target, url) == osl::FileBase::E_None) {
        target = url;
      }
    }
    css::system::SystemShellExecute::create(context_)->execute(
        target, ::rtl::OUString(), css::system::SystemShellExecuteFlags::URIS_ONLY);
    return true;
  } catch (const css::uno::Exception&) {
    return false;
  }
}

}  // namespace zc::office
