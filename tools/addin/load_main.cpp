// Load: opens the Tallyway add-in in LibreOffice. Its command line is the path of the add-in
// file: a spreadsheet add-in (*.xla, *.ots) opens in Calc and its extension is made active, a
// text document model (*.dot, *.ott) opens as a new Writer document with the add-in's toolbar. The
// office stays open for the user; Load shows which file it opened for a moment and ends.
//
// Exit codes: 0 done, 1 the office or the file failed, 2 not an add-in file.
#include <QApplication>
#include <QStringList>

#include "addin_file.h"
#include "addin_loader.h"
#include "addin_names.h"
#include "load_form.h"
#include "message_box.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  using namespace zc::addin;

  // The whole command line is one path, blanks and all, as a shortcut hands it over.
  QStringList words = QCoreApplication::arguments();
  words.removeFirst();
  const QString path = words.join(u' ');
  const QString title = QString::fromUtf8(kMessageTitle);

  const AddInKind kind = ClassifyAddInFile(path.toStdString());
  if (kind == AddInKind::kNone) {
    ShowMessage(QMessageBox::Critical, title, QStringLiteral("Open File Use *.dot *.xla"));
    return 2;
  }

  CLoadForm form;
  try {
    LoadAddIn(path.toStdString(), kind, OfficeOptions::FromEnvironment());
  } catch (const CLoadError& e) {
    ShowMessage(QMessageBox::Critical, title, QString::fromStdString(e.what()));
    return 1;
  }
  form.SetOpened(path);
  form.show();
  return app.exec();
}
