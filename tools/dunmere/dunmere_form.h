// The splitter's one dialog: shows the state of TDunmereTool and forwards
// the user's actions to it; the boxes are the tool's view.
#pragma once

#include "tools/dunmere/dunmere_core.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace dunmere {

class TForm1 : public QDialog, public IDunmereView {
public:
  // settingsPath: the program's settings file, a system path.
  explicit TForm1(std::string settingsPath, QWidget *parent = nullptr);
  ~TForm1() override;

  TDunmereTool &Tool() { return tool_; }
  QLineEdit *FileEdit() const { return fileEdit_; }
  QLineEdit *UnitEdit() const { return unitEdit_; }
  QComboBox *FieldBox() const { return fieldBox_; }
  QLineEdit *FolderEdit() const { return folderEdit_; }
  QPushButton *SplitButton() const { return splitButton_; }

  // The actions behind the buttons, once a path has been chosen.
  void SourceChosen(const QString &nativePath);
  void SplitClick();

  // IDunmereView: the error box owned by the dialog and the information box,
  // both on top.
  void ShowError(const std::string &text) override;
  void ShowInfo(const std::string &text) override;

private:
  void ChooseSource();
  void ChooseFolder();

  TDunmereTool tool_;
  QLineEdit *fileEdit_ = nullptr;
  QLineEdit *unitEdit_ = nullptr;
  QComboBox *fieldBox_ = nullptr;
  QLineEdit *folderEdit_ = nullptr;
  QPushButton *splitButton_ = nullptr;
};

} // namespace dunmere
