// The dialog "提取报表户" over unit_extraction.h: the cells for telephone,
// fax and e-mail, whether existing units are overwritten and whether only
// the own unit's direct children are taken; "开始" walks the current
// period's unit records with a progress bar, "取消" or closing stops the
// walk before its next record.
#pragma once

#include <QDialog>

#include <vector>

#include "units/list/unit_extraction.h"
#include "units/list/unit_list_transfer.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace calc {
class TTaskCalc;
}

namespace units::forms {

class TFormzlbbh : public QDialog {
public:
  // `run` does the extraction with the options; it calls `next` before
  // each record.
  using TRun =
      std::function<int(const TExtractOptions &options, const std::function<bool()> &next)>;
  TFormzlbbh(const std::vector<TContactCell> &cells, std::string ownCode, long recordCount,
             TRun run, QWidget *parent = nullptr);

  QStackedWidget *Pages;
  QComboBox *TelBox, *FaxBox, *MailBox;
  QCheckBox *OverwriteCheck, *DirectOnlyCheck;
  QPushButton *StartBtn, *CancelBtn;
  QProgressBar *Progress;

  bool Started() const { return started_; }
  bool Cancelled() const { return cancelled_; }
  int Count() const { return count_; }
  void Start();

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  std::vector<TContactCell> cells_;
  std::string ownCode_;
  long recordCount_;
  TRun run_;
  bool started_ = false, cancelled_ = false;
  int count_ = 0;
};

// Without an open task answers false. Otherwise shows the dialog; true
// when an extraction was started, `count` then the number of units
// written into the list.
bool RunExtractUnitsDialog(QWidget *parent, calc::TTaskCalc *calc, TUserList &list, int &count);
// The editor's "从报表数据中提取报表户": the dialog, then the tidy-up and
// "成功导入" + the units that stayed + "户". True when units were taken.
bool RunExtractUnitsCommand(QWidget *parent, calc::TTaskCalc *calc, TUnitListBulk &bulk);

} // namespace units::forms
