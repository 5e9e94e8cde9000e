// TFormEditCode: the code group editor ("代码组编辑"). It shows one group of
// a folder at a time as a grid, a plain text or a read-only tree, and
// forwards every change to the editor's rules
// (share/api/codes/code_group_editor.h), which hold the working lines, check
// them and write the files.
//
// Edits of a view are applied when the view, the group or the editor is
// left and when the group is saved; a view whose edits break the rules
// keeps the user where the fault is.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/codes/code_group_editor.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QTreeWidget;

namespace controls::codeedit {

// Picks another task's folder for "从任务导入"; the exchange side registers
// its task picker at start-up, else a folder is asked for.
using TCodeTaskPicker = std::function<bool(QWidget *owner, std::string &taskFolder)>;
void SetCodeTaskPicker(TCodeTaskPicker picker);

class TFormEditCode : public QDialog {
public:
  enum TPage { pgGrid = 0, pgText = 1, pgTree = 2 };

  TFormEditCode(const std::string &taskFolder, QWidget *owner = nullptr);
  ~TFormEditCode() override;

  void OpenFolder(const std::string &folder);
  taskmodel::TCodeGroupEditorRules &Rules() { return rules_; }

  QListWidget *GroupList() const { return groups_; }
  QTabWidget *Pages() const { return pages_; }
  QTableWidget *Grid() const { return grid_; }
  QPlainTextEdit *Memo() const { return memo_; }
  QTreeWidget *Tree() const { return tree_; }
  QToolBar *GridBar() const { return gridBar_; }
  QLabel *Status(int panel) const { return status_[panel]; }
  // The tool bar's command of that caption.
  QAction *Command(const std::string &caption) const;
  bool HasUnappliedEdits() const { return gridChanged_ || textChanged_; }

  // The commands (tool bar buttons).
  void AddGroup();
  void DeleteGroup();
  void ChangeStructure();
  void LocateCode();
  // Locates a code by an entry on the current page; false (with the
  // message) when none matches.
  bool LocateEntry(const std::string &entry);
  bool Save();
  void ImportFromTask();
  void ImportFromText();
  void ExportToText();
  void SaveToLibrary();
  void ImportFromLibrary();
  void EditCaptions();
  void AddRow();
  void DeleteRow();
  void ClearCodes();

  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QAction *AddCommand(QToolBar *bar, const char *caption, void (TFormEditCode::*command)());
  void FillGroupList();
  // The current group shown again (after a change of group, page or lines).
  bool Refresh(bool fromImport);
  bool ApplyEdits(bool check);
  void FillGrid();
  void FillMemo();
  void FillTree();
  void ShowStatus(bool saved);
  std::vector<taskmodel::TCodeGroupEditorRules::TRow> GridRows() const;
  std::string GridCode(int row) const;
  std::vector<std::string> MemoLines() const;
  std::string KeptCode() const;
  void SelectKeptCode();
  void GroupChanged();
  void PageChanged(int page);
  void CellChanged(int row, int col);
  void CurrentCellChanged(int row, int col, int oldRow, int oldCol);
  void ApplyEditedRow();
  // Asks about unapplied edits of the current group: false when the user
  // cancels or the edits cannot be applied.
  bool AskKeepEdits();
  void ShowInfo(const std::string &message);
  // Imports the files and shows the last one.
  void ImportFiles(const std::vector<std::string> &paths);

  taskmodel::TCodeGroupEditorRules rules_;
  std::string taskFolder_;
  QListWidget *groups_;
  QToolBar *bar_;
  QToolBar *gridBar_;
  QTabWidget *pages_;
  QTableWidget *grid_;
  QPlainTextEdit *memo_;
  QTreeWidget *tree_;
  QLabel *status_[3] = {};
  bool loading_ = false;
  bool suppress_ = false;
  bool gridChanged_ = false;
  bool textChanged_ = false;
  int editedRow_ = -1;
  int editedCol_ = -1;
  std::string editedOldCode_;
  int errorRow_ = -1;
  std::string pendingCodeError_;
  std::string pendingRowError_;
  std::string keptCode_;
  int lastPage_ = pgGrid;
};

// Opens the editor on the folder when it exists.
void EditCodeGroups(const std::string &codeFolder, const std::string &taskFolder,
                    QWidget *owner = nullptr);

} // namespace controls::codeedit
