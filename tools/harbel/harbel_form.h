// Harbel's one window: a folder, a progress bar, the button "解压" and the
// log of packages that could not be unpacked.
#pragma once

#include "tools/harbel/harbel_core.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace harbel {

class TForm1 : public QWidget, public IHarbelView {
public:
  explicit TForm1(QWidget *parent = nullptr);

  QLineEdit *FolderEdit() const { return folderEdit_; }
  QPushButton *UnpackButton() const { return unpackButton_; }
  QProgressBar *Progress() const { return progress_; }
  QPlainTextEdit *Log() const { return log_; }

  void UnpackClick();
  // The folder named on the command line (the program's arguments after
  // its own name), relative to the current folder, goes into the field.
  void TakeArguments(const QStringList &arguments);

  // IHarbelView: message boxes owned by the window.
  void ShowMessage(const std::string &text) override;
  void AddLog(const std::string &text) override;
  void SetProgressRange(std::int64_t min, std::int64_t max) override;
  void SetProgress(std::int64_t position) override;
  void ProcessMessages() override;

private:
  void ChooseFolder();

  QLineEdit *folderEdit_ = nullptr;
  QProgressBar *progress_ = nullptr;
  QPushButton *unpackButton_ = nullptr;
  QPlainTextEdit *log_ = nullptr;
  // Bar positions are ints: a large package is shown in kilobytes.
  int shift_ = 0;
};

} // namespace harbel
