// Unhook's small window. Its first paint starts the removal; the window closes by itself when
// the removal is done, which ends the program.
#pragma once

#include <QDialog>
#include <functional>

#include "addin_remover.h"

namespace zc::addin {

class CUnhookDialog : public QDialog {
  Q_OBJECT
 public:
  using Remover = std::function<RemoveOutcome()>;

  explicit CUnhookDialog(Remover remover, QWidget* parent = nullptr);

  const RemoveOutcome& outcome() const { return outcome_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Closing while the office is at work would cut it off halfway; the window ends by itself.
  void reject() override;

 private:
  void Finish();

  Remover remover_;
  RemoveOutcome outcome_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace zc::addin
