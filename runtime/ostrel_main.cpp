// The runtime program. Until the main form exists it opens the task named
// on the command line through the task model and lists its reports in a
// plain window.
#include "common/system/settings_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/qstring_codec.h"
#include "share/api/report_file_loader.h"
#include "share/api/task.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>

#include <bitset>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// A task folder or its task file; the task is opened whole.
void OpenCommandLineTask(shareapi::TTask &task, const char *arg) {
  std::optional<std::string> path = fs::FromCommandLine(arg);
  if (!path)
    throw rtl::Exception(std::string(shareapi::TaskFileMissingText) + arg);
  if (fs::DirectoryExists(*path))
    task.OpenFolder(*path, true);
  else
    task.Open(*path, true);
  task.SelectDataSet(task.DataSetName);
}

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ostrel"));
  window.resize(1024, 700);
  shareapi::TReportFileLoader loader;
  auto task = std::make_unique<shareapi::TTask>(&loader);
  if (argc > 1) {
    try {
      OpenCommandLineTask(*task, argv[1]);
      window.setWindowTitle(QStringLiteral("Ostrel - ") + gbk::ToQString(task->TaskCaption));
      auto *reports = new QListWidget(&window);
      for (const shareapi::TListedReport &item :
           task->ListReports(std::bitset<8>().set(), shareapi::lrName | shareapi::lrCaption))
        reports->addItem(gbk::ToQString(item.Text));
      window.setCentralWidget(reports);
    } catch (const std::exception &e) {
      QMessageBox::information(nullptr, gbk::ToQString("提示"), gbk::ToQString(e.what()));
    }
  }
  window.show();
  const int result = app.exec();
  // The task goes before the loader whose engine its tables use.
  task.reset();
  // Settings changed during the run go back to system.cfg and option.cfg.
  SaveSettingsFiles();
  return result;
}
