// Message boxes of Load and Unhook. When ZC4100_MESSAGE_LOG names a file, each box is appended
// to it as one line (title, icon, text; tab-separated; backslash, tab and line breaks escaped)
// and answered at once instead of waiting for a click: runs nobody watches never hang on one.
#pragma once

#include <QMessageBox>
#include <QString>

namespace zc::addin {

void ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace zc::addin
