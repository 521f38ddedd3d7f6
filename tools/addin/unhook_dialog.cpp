#include "unhook_dialog.h"

#include <QFontMetrics>
#include <QThread>

#include "message_box.h"

namespace zc::addin {

namespace {

constexpr int kWidthDu = 243;
constexpr int kHeightDu = 82;

// Dialog units from the dialog font, so the window keeps its proportions whatever font the
// system puts in Arial's place.
QSize DialogUnits(const QFont& font, int w, int h) {
  const QFontMetrics fm(font);
  const int average = (fm.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
  return QSize((w * average + 2) / 4, (h * fm.height() + 4) / 8);
}

}  // namespace

CUnhookDialog::CUnhookDialog(Remover remover, QWidget* parent)
    : QDialog(parent), remover_(std::move(remover)) {
  setWindowTitle(QStringLiteral("Zarnith Tallyway additionals remove"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  setFont(font);
  setFixedSize(DialogUnits(font, kWidthDu, kHeightDu));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
}

void CUnhookDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The first paint starts the one removal; the office is slow, so it works on another thread
  // while this window keeps painting.
  if (started_) return;
  started_ = true;
  QThread* worker = QThread::create([this] { outcome_ = remover_(); });
  connect(worker, &QThread::finished, this, &CUnhookDialog::Finish);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

void CUnhookDialog::reject() {
  if (finished_ || !started_) QDialog::reject();
}

void CUnhookDialog::Finish() {
  finished_ = true;
  if (!outcome_.error.empty()) {
    ShowMessage(QMessageBox::Warning, windowTitle(), QString::fromStdString(outcome_.error));
  }
  accept();
}

}  // namespace zc::addin
