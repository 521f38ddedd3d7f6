#include "load_form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "addin_names.h"

namespace zc::addin {

namespace {

constexpr int kShowMs = 1500;

// The window was laid out in twips (1440 to the inch); the screen's logical resolution turns
// them into the pixels Qt places widgets in.
int Twips(int twips) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

}  // namespace

CLoadForm::CLoadForm(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
  setWindowTitle(QString::fromUtf8(kToolbarName));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  setPalette(white);
  setAutoFillBackground(true);
  setGeometry(Twips(2460), Twips(2505), Twips(4680), Twips(870));

  label_->setObjectName(QStringLiteral("Label2"));
  label_->setText(QStringLiteral("Label2"));
  label_->setPalette(white);
  label_->setAutoFillBackground(true);
  label_->setGeometry(Twips(240), Twips(120), Twips(4215), Twips(495));
}

void CLoadForm::SetOpened(const QString& path) {
  label_->setText(QStringLiteral("Open ") + path);
}

void CLoadForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (ending_) return;
  ending_ = true;
  // Drawn first, then left on the screen for a moment.
  QTimer::singleShot(0, this, [] {
    QCoreApplication::processEvents();
    QTimer::singleShot(kShowMs, qApp, &QCoreApplication::quit);
  });
}

}  // namespace zc::addin
