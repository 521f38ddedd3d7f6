#include "message_box.h"

#include <QFile>

namespace zc::addin {

namespace {

QString Escaped(const QString& s) {
  QString out;
  for (const QChar c : s) {
    if (c == u'\\') {
      out += QStringLiteral("\\\\");
    } else if (c == u'\t') {
      out += QStringLiteral("\\t");
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (c == u'\r') {
      out += QStringLiteral("\\r");
    } else {
      out += c;
    }
  }
  return out;
}

QString IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical:
      return QStringLiteral("critical");
    case QMessageBox::Warning:
      return QStringLiteral("warning");
    case QMessageBox::Question:
      return QStringLiteral("question");
    case QMessageBox::Information:
      return QStringLiteral("information");
    default:
      return QStringLiteral("none");
  }
}

}  // namespace

void ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
  const QString log = qEnvironmentVariable("ZC4100_MESSAGE_LOG");
  if (!log.isEmpty()) {
    QFile f(log);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
      // One write per line, so boxes of programs sharing the file never mix.
      f.write((Escaped(title) + u'\t' + IconName(icon) + u'\t' + Escaped(text) + u'\n').toUtf8());
    }
    return;
  }
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

}  // namespace zc::addin
