// The runtime program. Until the task model and the main form exist it
// opens its main window empty.
#include "common/system/settings_files.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ostrel"));
  window.resize(1024, 700);
  window.show();
  const int result = app.exec();
  // Settings changed during the run go back to system.cfg and option.cfg.
  SaveSettingsFiles();
  return result;
}
