// The windows that make tasks. TNewProForm ("新建报表任务", "另存报表任务")
// takes the task name, title, period type and parent folder beside a
// folder tree that marks task folders (".QRP") and fills both fields when
// one is chosen; TRpwizardform ("新建") offers "空表" and the sheet
// templates of a folder with their previews; TGetDirForm chooses a
// working folder and refuses a task folder.
//
// The design program's commands call the functions at the end: the task
// object of RunNewTaskWizard is the main window's new, empty task.
#pragma once

#include <string>

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace designer::model {
class TRpProject;
}

namespace designer::model::forms {

inline constexpr const char *PeriodTypeNames[] = {"年报", "月报", "季报", "半年报",     "半月报",
                                                  "旬报", "周报", "日报", "任意时间报", "五日报"};
inline constexpr const char *BlankSheetEntry = "空表";
inline constexpr const char *FolderMissingText = "指定的目录不存在\r\n是否创建？";
inline constexpr const char *FolderMissingCaption = "要创建新目录吗？";
inline constexpr const char *TaskFolderRefusedText = "不能访问Tab_rix 指定的系统目录！";
inline constexpr const char *UnsavedTaskText = "新建的任务必须保存后才可以另存任务！";
inline constexpr const char *UnsavedTaskCaption = "另存任务";

// The folder the wizard and the folder chooser open on (a system path
// ending with a backslash); the task folder default until set.
std::string WorkFolder();
void SetWorkFolder(const std::string &folder);

enum class TWizardMode { New, Import, Export };

class TNewProForm : public QDialog {
public:
  TNewProForm(TWizardMode mode, QWidget *parent = nullptr);

  // The fields as typed; the parent folder as a system path (typed in
  // either form).
  std::string TaskName() const;
  std::string TaskTitle() const;
  std::string ParentFolder() const;
  int PeriodType() const;
  void SetFields(const std::string &name, const std::string &title, int periodType);
  // Selects the folder in the tree, as a click there does.
  void SelectFolder(const std::string &systemPath);
  // The task folder made on OK.
  const std::string &Target() const { return target_; }
  // The folder of the open task: a target in it is refused.
  std::string OpenTaskFolder;

  QLineEdit *ProName;
  QLineEdit *Edit1;
  QLineEdit *DirName;
  QComboBox *BBQcombo;
  QPushButton *Finish;
  QTreeView *Tree;

public:
  void accept() override;

private:
  void UpdateFinish();
  void TreeSelectionChanged();

  TWizardMode mode_;
  QFileSystemModel *folders_;
  std::string target_;
};

class TRpwizardform : public QDialog {
public:
  // `userFolder`: the user's own templates, listed after the installed.
  TRpwizardform(const std::string &folder, QWidget *parent = nullptr,
                const std::string &userFolder = std::string());
  // "<folder><name>.RPF" of the chosen entry, empty for "空表".
  std::string ChosenFile() const;

  QListWidget *List;
  QLabel *Preview;

private:
  void ShowPreview();
  std::string folder_;
};

class TGetDirForm : public QDialog {
public:
  TGetDirForm(const std::string &caption, QWidget *parent = nullptr);
  const std::string &Chosen() const { return chosen_; }

  QLineEdit *DirName;
  QPushButton *Ok;
  QTreeView *Tree;

public:
  void accept() override;

private:
  std::string chosen_;
};

// "新建报表任务(&W)" (newMode) and "读入整个Book成报表任务": true when the task
// object now holds the new task (not yet saved). The workbook is asked
// for when `workbook` is empty.
bool RunNewTaskWizard(QWidget *parent, model::TRpProject &task, bool newMode,
                      const std::string &workbook = std::string());
// "任务另存为": the open task copied under a new name.
bool ExportTaskAs(QWidget *parent, const model::TRpProject &open);
// The template of a new sheet (index 0 the folder, 1 its "xxb\"), from the
// installed library and the user's: false when cancelled; `file` empty for
// a blank sheet.
bool ChooseSheetTemplate(QWidget *parent, const std::string &folder, int subfolder,
                         std::string &file, const std::string &userFolder = std::string());
// "设置工作目录": the chosen folder with a backslash, empty when cancelled.
std::string ChooseFolder(QWidget *parent, const std::string &caption);

} // namespace designer::model::forms
