// The wizard "数据库整理" over reorganise_task.h: the page "selectTask"
// names a registered task folder, the page "selectReport" offers its report
// tables per data set and its unit list in a check tree, the page
// "progress" runs the reorganisation in an embedded progress window. The
// wizard opens a task object of its own for the chosen folder.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/maintenance/backup_form.h"
#include "exchange/maintenance/reorganise_task.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace controls {
class TfrmVclProgress2;
}

namespace taskmodel {
class TTask;
}

namespace exchange::maintenance {

inline constexpr const char *PackTaskIntroText =
    "数据库整理将尽可能的恢复被破坏的数据，也可以将零散分散的数据整理集中从而提高数据库的"
    "操作速度，但是请务必在整理之前备份任务。";
inline constexpr const char *PackTaskNotRegisteredText =
    "指定的任务不是活动任务或者不存在该任务，不能进行整理！";
inline constexpr const char *PackTaskInvalidText = "您选择的任务不合法或者不存在！";
inline constexpr const char *PackTaskOldDbText =
    "要整理的数据库版本旧,必须将所有的报表都整理,以转换成新格式!是否选择所有报表并继续?";
inline constexpr const char *PackTaskNoReportText = "请至少选择一个报表！";

// What the wizard needs from the main window: the registered tasks, the
// report loader, the boxes, the open task (closed when it is the one to
// reorganise) and the backup wizard offered before the work.
struct TPackTaskHost : TBackupHost {
  std::function<void()> backup;
};

// The kind label of a report in the tree: "信息表" for the unit report, else
// the name of its kind.
std::string ReportKindLabel(int kind, bool isUnitReport);

class TfrmPackTask : public QDialog {
public:
  explicit TfrmPackTask(TPackTaskHost host, QWidget *parent = nullptr);
  ~TfrmPackTask() override;

  // A folder given by the caller: taken and loaded when it is a registered
  // task's, else the information box.
  void SetTaskFolder(const std::string &folder);
  // "下一步" of the two pages; failures are shown and the page stays.
  void NextTask();
  void NextReport();
  void CheckAll(bool checked);
  void CancelClicked();
  bool IsRegisteredTask(const std::string &folder) const;
  void UpdateDiskSpaceNote();

  QComboBox *cbbTask = nullptr;
  QLineEdit *edtTask = nullptr;
  QLabel *NoteStaticText = nullptr;
  QPushButton *Button3 = nullptr;
  QTreeWidget *CheckTreeViewRpt = nullptr;
  QLabel *Label7 = nullptr;
  QLabel *Label8 = nullptr;
  QPushButton *Button4 = nullptr;
  controls::TfrmVclProgress2 *Progress() { return progress_; }
  int PageIndex() const;
  bool Busy() const { return busy_; }

private:
  void LoadTaskReports();
  std::vector<TReorganiseItem> CheckedItems() const;
  void BrowseTask();

  TPackTaskHost host_;
  std::unique_ptr<taskmodel::TTask> task_;
  std::vector<std::string> taskFolders_;
  bool busy_ = false;
  bool stop_ = false;
  QStackedWidget *Notebook1 = nullptr;
  controls::TfrmVclProgress2 *progress_ = nullptr;
};

// The main window's action: the wizard on a task folder (empty: chosen in
// the wizard).
void RunPackTask(const std::string &taskFolder, TPackTaskHost host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
