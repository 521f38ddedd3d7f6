// Unhook: takes the Tallyway add-in out of LibreOffice again. The add-in's toolbar is deleted
// and its extension disabled; with nothing installed nothing changes. It shows a small window
// while it works and ends by itself.
//
// Exit codes: 0 done (also when there was nothing to remove), 1 the office could not be reached.
#include <QApplication>

#include "addin_remover.h"
#include "unhook_dialog.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  using namespace zc::addin;

  const OfficeOptions options = OfficeOptions::FromEnvironment();
  CUnhookDialog dialog([options] { return RemoveAddIn(options); });
  dialog.exec();
  return dialog.outcome().error.empty() ? 0 : 1;
}
