// Harbel: turns the runtime's ".PAT" packages of a folder into text, in
// its one window.
#include "common/system/qt_translations.h"
#include "common/widgets/file_list_dates.h"
#include "tools/harbel/harbel_form.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  common::widgets::InstallFileListDates();
  harbel::TForm1 form;
  form.TakeArguments(QApplication::arguments());
  form.show();
  return app.exec();
}
