// "重定位分析区": the new first row and column of an area, its size kept;
// a place the area cannot take keeps the window open with the message.
#pragma once

#include <QDialog>

#include <string>

#include "taskmodel/hub/messenger.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace taskmodel {
class TFXQ;
class TReport;
} // namespace taskmodel

namespace designer::formula::forms {

class TLocateFxqform : public QDialog {
public:
  TLocateFxqform(taskmodel::TReport &sheet, taskmodel::TFXQ &area, QWidget *parent = nullptr);
  ~TLocateFxqform() override;

  // "C5" or "C5:D6" picked on the sheet: its first cell is the new corner;
  // a name of another sheet is ignored.
  void CellPicked(const std::string &name);

  QSpinBox *startrowedit = nullptr, *UpDown1 = nullptr;
  QLineEdit *startcoledit = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  void accept() override;

private:
  taskmodel::TReport &sheet_;
  taskmodel::TFXQ &area_;
  taskmodel::TMessenger::TCellsPicked previousPick_;
};

// True when the area moved.
bool RelocateFxq(taskmodel::TReport &sheet, taskmodel::TFXQ &area, QWidget *parent = nullptr);

} // namespace designer::formula::forms
