/*
 * Answers each box with the next queued answer, or with its default button's answer when the queue
 * is empty, records it in shown, then calls whileOpen before returning.
 */
#include "scripted_message_box.h"

namespace zc::logserver {
namespace {

MsgBoxResult DefaultAnswer(MsgBoxButtons buttons, MsgBoxDefault d) {
  // Button1 gives index 0, Button2 index 1, any other default index 2; for example YesNo with
  // Button2 answers No.
  int i = d == MsgBoxDefault::Button1 ? 0 : d == MsgBoxDefault::Button2 ? 1 : 2;
  switch (buttons) {
    case MsgBoxButtons::OK:
      return MsgBoxResult::OK;
    case MsgBoxButtons::OKCancel:
      return i == 0 ? MsgBoxResult::OK : MsgBoxResult::Cancel;
    case MsgBoxButtons::YesNo:
      return i == 0 ? MsgBoxResult::Yes : MsgBoxResult::No;
    case MsgBoxButtons::YesNoCancel:
      return i == 0 ? MsgBoxResult::Yes : i == 1 ? MsgBoxResult::No : MsgBoxResult::Cancel;
  }
  return MsgBoxResult::OK;
}

}  // namespace

MsgBoxResult ScriptedMessageBox::MsgBox(const std::string& text, const std::string& title,
                                        MsgBoxButtons buttons, MsgBoxIcon icon,
                                        MsgBoxDefault defaultButton) {
  MsgBoxResult answer = DefaultAnswer(buttons, defaultButton);
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  shown.push_back({text, title, buttons, icon, defaultButton, answer});
  // The record already holds the answer.
  if (whileOpen) whileOpen(shown.back());
  return answer;
}

}  // namespace zc::logserver
