// The two wizards of analysis-table packages: "发布分析表" writes a package
// of chosen analysis tables of the open task, "装入分析表" loads chosen
// tables of a package into it. The page rules are the free functions below
// (no display); the windows only show them.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "reports/packages/analysis_package.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace controls {
class TWaitPage;
}
namespace sheet::model {
class TBookModel;
}
namespace taskmodel {
class TTask;
}

namespace reports {

// Caption of a report kind in package descriptions ("固定统计分析表").
std::string ApkKindCaption(int kind);
// The text shown of an opened package: publisher and time, the number of
// tables, the names per kind (five a line, continuation lines indented
// under the first name), and the note.
std::string ApkDescription(const TAPkHeader &header, const std::vector<TApkrpfInfor> &tables);
// Refusals of the pages; empty when the page may be left.
std::string ApkSelectProblem(int tables, int checked);
std::string ApkTargetProblem(const std::string &folder, const std::string &name);
// The folder + the trimmed name with the extension ".APK".
std::string ApkTargetPath(const std::string &folder, const std::string &name);

// A table of the tree: its group and the names it can be shown by.
struct TApkTreeTable {
  std::string Group, Name, Alias, DetailName;
  int Kind = 0;
};
// The analysis tables of the task's report index (not the dynamic ones).
std::vector<TApkTreeTable> PublishableApkTables(taskmodel::TTask &task);

class TfrmPublishAPK : public QDialog {
  Q_OBJECT
public:
  TfrmPublishAPK(taskmodel::TTask &task, QWidget *parent = nullptr);

  QStackedWidget *Pages() const { return pages_; }
  QTreeWidget *Tree() const { return tree_; }
  QPlainTextEdit *NoteEdit() const { return note_; }
  QLineEdit *FolderEdit() const { return folder_; }
  QListWidget *FileList() const { return files_; }
  QLineEdit *NameEdit() const { return name_; }
  QPushButton *NextButton() const { return next_; }
  QPushButton *FinishButton() const { return finish_; }
  // The package the last run wrote; empty before.
  const std::string &Written() const { return written_; }

  void Next();
  void Back();
  void ShowFolder(const std::string &folder);

private:
  void Publish();
  std::vector<std::string> CheckedNames() const;

  taskmodel::TTask &task_;
  QStackedWidget *pages_;
  QTreeWidget *tree_;
  QPlainTextEdit *note_;
  QLineEdit *folder_;
  QListWidget *files_;
  QLineEdit *name_;
  QLabel *done_;
  controls::TWaitPage *progress_;
  QPushButton *back_, *next_, *finish_, *cancel_;
  std::string written_;
};

class TFormLoadAnalysis : public QDialog {
  Q_OBJECT
public:
  TFormLoadAnalysis(sheet::model::TBookModel &book, taskmodel::TTask &task,
                    QWidget *parent = nullptr);

  QStackedWidget *Pages() const { return pages_; }
  QLineEdit *FileEdit() const { return file_; }
  QPlainTextEdit *Memo() const { return memo_; }
  QTreeWidget *Tree() const { return tree_; }
  QPushButton *NextButton() const { return next_; }
  TLoadApk &Loader() { return loader_; }
  controls::TWaitPage *Progress() const { return progress_; }

  // Opens the package and shows its description; raises the loader's
  // message.
  void OpenPackage(const std::string &path);
  void Next();

private:
  void Load();

  sheet::model::TBookModel &book_;
  taskmodel::TTask &task_;
  TLoadApk loader_;
  QStackedWidget *pages_;
  QLineEdit *file_;
  QPushButton *browse_;
  QPlainTextEdit *memo_;
  QTreeWidget *tree_;
  QPlainTextEdit *noteView_;
  controls::TWaitPage *progress_;
  QPushButton *next_, *finish_, *cancel_;
};

// The entries of the main window's commands: true when the wizard closed
// with "完成" after its work.
bool PublishAnalysisPackage(taskmodel::TTask &task, QWidget *parent);
bool LoadAnalysisPackage(sheet::model::TBookModel &book, taskmodel::TTask &task, QWidget *parent);

} // namespace reports
