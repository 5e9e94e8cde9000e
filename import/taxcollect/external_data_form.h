// "导入外部数据": the user picks a folder of tax-collection tables, ticks
// the files and imports them into the open task with progress. The model
// checks the folder and lists its tables; the dialog shows and forwards.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace controls {
class TfrmVclProgress2;
}
namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskReportTables;
}

namespace import {

inline constexpr const char *CsvDataPathKey = "CsvDataPath";
inline constexpr const char *ExternalCancelQuestion = "正在导数据,是否取消?";

struct TExternalDataModel {
  // The folder last used (system.cfg's CsvDataPath).
  static std::string KeptFolder();
  // The .txt and .dbf files of the folder sorted by name; raises when the
  // folder is not given, does not exist or holds none.
  static std::vector<std::string> CheckedFiles(const std::string &folder);
};

class TfrmImportData : public QDialog {
  Q_OBJECT
public:
  TfrmImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);
  QLineEdit *FolderEdit() const { return folder_; }
  QListWidget *FileList() const { return files_; }
  QPushButton *StartButton() const { return start_; }
  controls::TfrmVclProgress2 *Progress() const { return progress_; }
  // The folder's tables listed, all ticked; a fault is shown.
  void ListFiles();
  // Imports the ticked files; the dialog then offers "完成".
  void Start();
  bool Busy() const { return busy_; }

private:
  void Cancel();
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
  QLineEdit *folder_ = nullptr;
  QListWidget *files_ = nullptr;
  QPushButton *start_ = nullptr, *cancel_ = nullptr;
  controls::TfrmVclProgress2 *progress_ = nullptr;
  std::string listed_;
  bool busy_ = false, finished_ = false;
};

} // namespace import
