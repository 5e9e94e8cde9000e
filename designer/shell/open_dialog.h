// TOpenForm: the design program's own open and save dialog. It lists one
// folder through Qt's file system model with the rules of
// file_list_rules.h (ordinary folders first, task folders as items that
// are chosen rather than entered, only the offered types), reaches the
// report files of a task folder through the list "从任务选择报表", and
// offers new folder, delete (to the desktop's trash), rename and a small
// properties box. Locations: the root, the home folder, the work folder
// and the mounted volumes. Results are system paths; a task folder ends in
// "\"; cancelling gives an empty text.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "designer/shell/file_list_rules.h"

class QAbstractItemView;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace designer::shell {

class TFileListModel;

class TOpenForm : public QDialog {
public:
  explicit TOpenForm(QWidget *parent = nullptr);
  ~TOpenForm() override;

  // One call's setting; the list starts in the native folder.
  void Setup(std::uint16_t typeSet, bool openMode, const TShowingFile *given,
             const std::string &startFolder);
  // The chosen system path, empty when cancelled.
  const std::string &Result() const { return result_; }

  // The shown folder (native) and the view's items in their order (names).
  std::string Folder() const { return folder_; }
  QStringList ListedNames() const;
  QAbstractItemView *View() const;
  QLineEdit *FileNameBox() const { return fileName_; }
  QPushButton *MainButton() const { return openBtn_; }
  const TDialogSetup &DialogSetup() const { return setup_; }
  // True once the shown folder has been read.
  bool FolderLoaded() const;

  void GoToFolder(const std::string &nativeFolder);
  void GoUp();
  void NewFolder();
  void DeleteSelected();
  void RenameSelected();
  void ShowProperties();
  void SetDetails(bool details);
  // The main button.
  void OpenBtnClick();
  // A double click or Enter on the current item.
  void ItemActivated();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  std::string CurrentPath(bool *isFolder = nullptr) const;
  void SelectionChanged();
  void AfterFolderLoaded(const QString &path);
  void UpdateCaption();
  void Accept(const std::string &nativePath);
  // The report file chosen from a task folder's list, empty when none.
  std::string PickReport(const std::string &taskFolder);
  void FillLocations();

  TDialogSetup setup_;
  bool openMode_ = true;
  std::string result_;
  std::string folder_;
  QFileSystemModel *fileModel_ = nullptr;
  TFileListModel *listModel_ = nullptr;
  QStackedWidget *views_ = nullptr;
  QListView *list_ = nullptr;
  QTreeView *details_ = nullptr;
  QComboBox *driveBox_ = nullptr;
  QLabel *nameLabel_ = nullptr;
  QLineEdit *fileName_ = nullptr;
  QComboBox *typeBox_ = nullptr;
  QPushButton *openBtn_ = nullptr;
  QString pendingEdit_;
};

// Entry operations; each shows the dialog modally (through the dialog
// runner) and gives the chosen system path, empty when cancelled.
std::string ShowOpenDialog(std::uint16_t typeSet);
std::string ShowSaveDialog(std::uint16_t typeSet, const std::string &proposedName);
std::string ShowSaveAsDialog(const TShowingFile &given);
// Where the dialog starts: the design program's work folder.
std::string DialogStartFolder();

} // namespace designer::shell
