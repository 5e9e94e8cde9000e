// The converter's one dialog: shows the state of TPellowTool and forwards
// the user's actions to it; the boxes are the tool's view.
#pragma once

#include "tools/pellow/pellow_core.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pellow {

class TForm1 : public QDialog, public IPellowView {
public:
  explicit TForm1(TOrderFactory order, QWidget *parent = nullptr);
  ~TForm1() override;

  TPellowTool &Tool() { return tool_; }
  QLineEdit *SourceEdit() const { return sourceEdit_; }
  QLineEdit *ResultEdit() const { return resultEdit_; }
  QComboBox *CodeBox() const { return codeBox_; }
  QProgressBar *Gauge() const { return gauge_; }
  QPushButton *ConvertButton() const { return convertButton_; }

  // The actions behind the buttons, once a path has been chosen.
  void SourceChosen(const QString &nativePath);
  void Button1Click();

  // IPellowView: boxes without owner that stay on top.
  void ShowInfoBox(const std::string &text) override;
  bool AskConfirmBox(const std::string &text) override;
  void StateChanged() override;

private:
  void ChooseSource();
  void ChooseResult();
  // The tool's state into the controls.
  void ShowState();
  // What the user typed into the result field, as a system path.
  void TakeResultPath();

  TPellowTool tool_;
  QLineEdit *sourceEdit_ = nullptr;
  QLineEdit *resultEdit_ = nullptr;
  QComboBox *codeBox_ = nullptr;
  QProgressBar *gauge_ = nullptr;
  QPushButton *convertButton_ = nullptr;
  std::vector<std::string> shownCodes_;
  bool showing_ = false;
};

} // namespace pellow
