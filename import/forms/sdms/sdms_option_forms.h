// The SDMS option forms and the cell-script editor: thin windows over
// sdms_settings.h. Each form changes its option only when "确定" passes its
// check; a failed check shows its message and keeps the form open.
#pragma once

#include <QDialog>

#include <functional>

#include "import/sdms/sdms_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace taskmodel {
class TReport;
class TRpSheet;
class TTask;
struct TCellRange;
} // namespace taskmodel
namespace calc {
class TTaskCalc;
}

namespace import {

// "行业代码设置".
class TfrmOption_HYDM : public QDialog {
public:
  TfrmOption_HYDM(taskmodel::TTask &task, THYDMOption &option, QWidget *owner);
  void Confirm();

  QCheckBox *cbNeedTrans = nullptr;
  QComboBox *cbCell = nullptr;
  QPlainTextEdit *mmLines = nullptr;

private:
  void UpdateStates();
  THYDMOption &option_;
  QLabel *cellLabel_ = nullptr;
  QLabel *linesLabel_ = nullptr;
};

// "单位代码设置".
class TfrmBBHOption : public QDialog {
public:
  TfrmBBHOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option, QWidget *owner);
  void Confirm();

  QRadioButton *rbLegalCode = nullptr;
  QRadioButton *rbFormula = nullptr;
  QLineEdit *edFormula = nullptr;

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
  TSdMsOption &option_;
};

// "树型结构设置".
class TfrmupidOption : public QDialog {
public:
  TfrmupidOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                 QWidget *owner);
  void Confirm();

  QRadioButton *rbByFile = nullptr;
  QRadioButton *rbFormula = nullptr;
  QLineEdit *edFormula = nullptr;
  QCheckBox *cbSumToTop = nullptr;
  QComboBox *cbGroup = nullptr;

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
  TSdMsOption &option_;
};

// "SDMS----导数据脚本": the task's "_Resource\SDMS.ini". While it is open
// it takes the cells picked on the sheets: the cell's name goes in at the
// caret (nothing from an analysis sheet); the handler before comes back
// when it closes.
class TfrmEditSDMSScript : public QDialog {
public:
  TfrmEditSDMSScript(taskmodel::TTask &task, QWidget *owner);
  ~TfrmEditSDMSScript() override;
  // "语法检查": true when every line passes; the first fault is shown.
  bool Check();
  // "确定": checked, then written and closed.
  void Confirm();
  // A cell picked on a report's sheet.
  void InsertPickedCell(const taskmodel::TReport &report, const taskmodel::TCellRange &range);

  QPlainTextEdit *mmScript = nullptr;

private:
  taskmodel::TTask &task_;
  std::function<void(taskmodel::TRpSheet *, taskmodel::TCellRange)> previousPick_;
};

// Modal; true when closed by "确定".
bool ShowHydmOption(taskmodel::TTask &task, THYDMOption &option, QWidget *owner);
bool ShowUnitCodeOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                        QWidget *owner);
bool ShowUpperCodeOption(taskmodel::TTask &task, calc::TTaskCalc &calc, TSdMsOption &option,
                         QWidget *owner);
// The script editor beside the workbook (not modal, so cells can be
// picked on the sheets); returns when it closes.
void EditSdmsScript(taskmodel::TTask &task, QWidget *owner);

} // namespace import
