// Tfrmdatachangelog ("数据修改日志"): the cell changes of the open task's
// change log for one period, one report per tab, optionally for one unit
// code or one changing own unit, and optionally only changes above an
// amount in the window's money unit. It only reads the log; its rules are
// in units/change_log_view.h.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "units/logs/change_log_reader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace runtime {

class TfrmDatachangelog : public QDialog {
public:
  TfrmDatachangelog(taskmodel::TTask &task, int titleMode, QWidget *parent = nullptr);
  ~TfrmDatachangelog() override;

  // Fills the controls and opens the log; raises CannotConnectDatabaseText.
  void Init();
  // The chosen condition's range, then the grid again.
  void Query(const std::string &period, const std::string &unitCode, const std::string &userCode);
  // The query of "查询": the chosen period and the trimmed code.
  void QueryChosen();
  bool Closed() const { return closed_; }
  const std::string &LabelUnit() const { return labelUnit_; }

  QComboBox *PeriodCombo = nullptr;
  QComboBox *ConditionCombo = nullptr;
  QLineEdit *CodeEdit = nullptr;
  QCheckBox *ValueCheck = nullptr;
  QLineEdit *ValueEdit = nullptr;
  QLabel *UnitLabel = nullptr;
  QPushButton *QueryButton = nullptr;
  QTableWidget *Grid = nullptr;
  QTabBar *Tabs = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void done(int result) override;

private:
  void UpdateControls();
  void TabChanged(int index);
  taskmodel::TReport *TabReport(int index) const;

  taskmodel::TTask &task_;
  int titleMode_;
  units::TChangeLogReader reader_;
  std::vector<std::string> periods_;
  std::vector<taskmodel::TReport *> reports_;
  std::string labelUnit_ = "元";
  bool tableOpen_ = false;
  bool closed_ = false;
};

// aViewdatalog: the task's change log must exist (NoDataChangesText); the
// window is shown over the others and the call returns once it is closed.
void ShowChangeLog(taskmodel::TTask &task, int titleMode, QWidget *parent = nullptr);

} // namespace runtime
