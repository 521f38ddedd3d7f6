// Load's one-line window: white, captioned with the toolbar's name, telling which file was
// opened. It stays a moment once shown, then ends the program.
#pragma once

#include <QLabel>
#include <QWidget>

namespace zc::addin {

class CLoadForm : public QWidget {
  Q_OBJECT
 public:
  explicit CLoadForm(QWidget* parent = nullptr);

  void SetOpened(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* label_;
  bool ending_ = false;
};

}  // namespace zc::addin
