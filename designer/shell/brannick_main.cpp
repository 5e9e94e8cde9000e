// The design program: the application object, Qt's Chinese texts, then the
// start-up of designer/shell/designer_start.h until the frame closes.
#include "common/system/qt_translations.h"
#include "common/system/settings_files.h"
#include "common/widgets/file_list_dates.h"
#include "designer/shell/designer_start.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  ::common::system::InstallQtTranslations();
  ::common::widgets::InstallFileListDates();
  const int result = designer::shell::RunDesigner(std::vector<std::string>(argv + 1, argv + argc));
  // Settings changed during the run go back to system.cfg and option.cfg.
  ::common::system::SaveSettingsFiles();
  return result;
}
