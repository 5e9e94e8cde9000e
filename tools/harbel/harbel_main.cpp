// Harbel: turns the runtime's ".PAT" packages of a folder into text, in
// its one window.
#include "common/system/qt_translations.h"
#include "tools/harbel/harbel_form.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  harbel::TForm1 form;
  form.TakeArguments(QApplication::arguments());
  form.show();
  return app.exec();
}
