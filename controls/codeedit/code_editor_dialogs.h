// The dialogs of the code group editor: the structure of a group
// ("复合代码设置"), the code file picker ("系统代码") and the column
// captions and level names ("编辑标题"). Their rules are in
// share/api/codes/code_group_editor.h.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "taskmodel/codes/code_group_options.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace controls::codeedit {

class TSettingForm : public QDialog {
public:
  TSettingForm(const std::string &name, const std::string &structure, QWidget *owner = nullptr);

  QLineEdit *NameEdit() const { return name_; }
  QLineEdit *StructureEdit() const { return structure_; }
  QPushButton *OkButton() const { return ok_; }
  QLabel *Help() const { return help_; }
  std::string Name() const;
  const std::vector<int> &Lengths() const { return lengths_; }

  // Reads the structure; a bad one shows its messages and keeps the
  // dialog open.
  void accept() override;

private:
  void UpdateOk();

  QLineEdit *name_;
  QLineEdit *structure_;
  QLabel *help_;
  QPushButton *ok_;
  std::vector<int> lengths_;
};

// The structure dialog; on acceptance name and lengths hold its values.
bool EditStructure(std::string &name, const std::string &structure, std::vector<int> &lengths,
                   QWidget *owner = nullptr);

class Tsysycodeform : public QDialog {
public:
  Tsysycodeform(const std::string &folder, const std::string &title, QWidget *owner = nullptr);

  QListWidget *Files() const { return files_; }
  QPlainTextEdit *Memo() const { return memo_; }
  // The paths of the checked files.
  std::vector<std::string> CheckedPaths() const;
  void CheckAll(bool checked);
  // At least one file must be checked.
  void accept() override;

private:
  void ShowSelected();

  std::string folder_;
  QListWidget *files_;
  QPlainTextEdit *memo_;
};

// The code file picker over a folder; on acceptance the checked files'
// paths are appended.
bool PickCodeFiles(const std::string &folder, std::vector<std::string> &paths,
                   const std::string &title = "系统代码", QWidget *owner = nullptr);

class TFormEditCodeCaption : public QDialog {
public:
  TFormEditCodeCaption(const taskmodel::TCodeOptionsFile &options, QWidget *owner = nullptr);

  QTabWidget *Pages() const { return pages_; }
  QTableWidget *Captions() const { return captions_; }
  QTableWidget *Levels() const { return levels_; }
  // Every caption must hold text.
  void accept() override;
  // The captions and the trimmed level names into the options.
  void Store(taskmodel::TCodeOptionsFile &options) const;

private:
  QTabWidget *pages_;
  QTableWidget *captions_;
  QTableWidget *levels_;
};

// The caption dialog; on acceptance the options hold the new captions and
// level names (its other lines stay).
bool EditCaptions(taskmodel::TCodeOptionsFile &options, QWidget *owner = nullptr);

} // namespace controls::codeedit
