// The design program. Its frame window opens empty until the designer's
// document model exists.
#include "common/system/qt_translations.h"
#include "common/system/settings_files.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Brannick"));
  window.resize(1024, 700);
  window.show();
  const int result = app.exec();
  // Settings changed during the run go back to system.cfg and option.cfg.
  common::system::SaveSettingsFiles();
  return result;
}
