// Dunmere: splits a data table into the tables the runtime's import reads,
// in its one dialog.
#include "common/files/file_paths.h"
#include "common/system/qt_translations.h"
#include "common/widgets/file_list_dates.h"
#include "platform/fs/path.h"
#include "tools/dunmere/dunmere_form.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  common::widgets::InstallFileListDates();
  // The settings file is named like the program, beside it.
  const std::string program = fs::FromNative(QCoreApplication::applicationFilePath().toStdString());
  dunmere::TForm1 form(common::ChangeFileExt(program, ".ini"));
  form.show();
  return app.exec();
}
