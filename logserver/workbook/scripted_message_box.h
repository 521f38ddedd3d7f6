// A message box that shows nothing: it records each box and answers from a queue that a test
// fills beforehand. With the queue empty it answers with the box's default button.
#pragma once

#include <deque>
#include <vector>

#include "ports.h"

namespace zc::logserver {

struct ShownBox {
  std::string text;
  std::string title;
  MsgBoxButtons buttons;
  MsgBoxIcon icon;
  MsgBoxDefault defaultButton;
  MsgBoxResult answer;
};

class ScriptedMessageBox : public MessageBoxPort {
 public:
  MsgBoxResult MsgBox(const std::string& text, const std::string& title, MsgBoxButtons buttons,
                      MsgBoxIcon icon, MsgBoxDefault defaultButton) override;
  void Answer(MsgBoxResult result) { answers.push_back(result); }
  // Called while the box is "open", before it answers; a test can fire timers there.
  std::function<void(const ShownBox&)> whileOpen;
  std::deque<MsgBoxResult> answers;
  std::vector<ShownBox> shown;
};

}  // namespace zc::logserver
