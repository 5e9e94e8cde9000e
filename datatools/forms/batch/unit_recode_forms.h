// The windows that change unit codes in every data set at once
// (unit_recode_sets.h, formula_recode.h): the list window, filled from a
// list file or from the credit codes the unit list holds, and the wizard
// "成批修改报表户代码" that changes codes by formulas over chosen periods.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "datatools/batch/formula_recode.h"
#include "units/codes/batch_unit_recode.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;

namespace calc {
class TTaskCalc;
}

namespace datatools {

// The list of changes with its states, "开始修改数据" and the coloured log;
// with a list file, also "导入清单".
class TfrmEverySetRecode : public QDialog {
public:
  TfrmEverySetRecode(calc::TTaskCalc &calc, bool fromFile, QWidget *parent = nullptr);

  units::TUpdateUserinfos List;
  QTreeWidget *Rows;
  QPushButton *ImportButton, *StartButton;
  QTextEdit *Log;
  // The file chooser of "导入清单"; empty: cancelled.
  std::function<std::string()> AskImportFile;
  // Runs after every run that went ahead (the main window's lists).
  std::function<void()> OnRunDone;

  void RefreshRows();
  // "开始修改数据": raises for an empty list; false when the question was
  // answered no.
  bool StartChanges();
  // True once a run changed a code.
  bool Changed() const { return changed_; }

private:
  void AddLog(const std::string &line, bool failure);

  calc::TTaskCalc &calc_;
  bool changed_ = false;
};

// The wizard's pages: the way, the periods, the formulas, the candidates
// to confirm, the run.
class TfrmUpdateBbhIds : public QDialog {
public:
  enum TPage { First, Periods, Formulas, Confirm, Progress };
  TfrmUpdateBbhIds(calc::TTaskCalc &calc, QWidget *parent = nullptr);

  QStackedWidget *Pages;
  QRadioButton *ManualWay, *FormulaWay;
  QListWidget *PeriodList;
  QLineEdit *Condition, *NewCode;
  QTableWidget *Candidates;
  QLabel *ProblemsLabel;
  QTextEdit *Log;
  QPushButton *BackButton, *NextButton, *StartButton, *DoneButton, *CancelButton;
  // The manual way: the batch replacement dialog of the unit codes.
  std::function<void()> RunManual;

  // "下一步(&N) >" on the current page; refusals raise (the page stays).
  void Next();
  void Back();
  // "开始": the ticked candidates applied, the log filled.
  void Start();
  bool Changed() const { return changed_; }
  TFormulaRecode &Model() { return model_; }

private:
  void ShowPage(TPage page);
  void FillCandidates();
  void TakeTicks();

  calc::TTaskCalc &calc_;
  TFormulaRecode model_;
  bool changed_ = false;
};

// The windows on the open task, shown until closed; true when codes
// changed. Without a list file the list is the current period's credit
// codes (nothing shows, only a message, without base units).
bool RunEverySetRecode(calc::TTaskCalc &calc, bool fromFile, QWidget *owner,
                       const std::function<void()> &refresh);
// `manual` is the way of the first page's "手工拾取方式".
bool RunUpdateBbhIds(calc::TTaskCalc &calc, QWidget *owner, const std::function<void()> &manual);

} // namespace datatools
