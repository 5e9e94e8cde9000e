// The dialog "导出任务" over task_export_folder.h: the kind of the copy
// (derived or new task), its caption, the folder it goes to and whether it
// keeps its kinship with the open task.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace taskmodel {
class TTask;
}

namespace exchange::maintenance {

// The boxes of the export: "提示" information and a failure's message.
struct TTaskExportBoxes {
  std::function<void(const std::string &text)> inform;
  std::function<void(const std::string &text)> error;
};

class TFmTaskExportOption : public QDialog {
public:
  TFmTaskExportOption(const std::string &caption, TTaskExportBoxes boxes,
                      QWidget *parent = nullptr);

  // "确定": an existing target is refused and the dialog stays; otherwise
  // the folder is made and the dialog closes.
  void Confirm();
  bool Derived() const;
  std::string NewCaption() const;
  std::string TargetFolder() const;
  bool KeepKinship() const;
  // "清除任务注册信息", which counts only for a new task.
  bool ClearRegistration() const;

  QRadioButton *Derive = nullptr;
  QRadioButton *NewTask = nullptr;
  QLineEdit *Edit1 = nullptr;
  QLineEdit *Edit2 = nullptr;
  QCheckBox *CheckBox_KeepParentInfo = nullptr;
  QCheckBox *CheckBox1 = nullptr;
  QPushButton *BitBtn1 = nullptr;

private:
  void UpdateStates();
  TTaskExportBoxes boxes_;
};

// The main window's action "导出任务" on the open task: true when the user
// confirmed; the export's failure goes to the error box.
bool RunTaskExport(taskmodel::TTask &task, QWidget *owner = nullptr, TTaskExportBoxes boxes = {});

} // namespace exchange::maintenance
