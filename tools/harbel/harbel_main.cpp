// Harbel: turns the runtime's ".PAT" packages of a folder into text, in
// its one window.
#include "tools/harbel/harbel_form.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  harbel::TForm1 form;
  form.show();
  return app.exec();
}
