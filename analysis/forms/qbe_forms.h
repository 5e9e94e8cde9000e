// The windows of query by example: the floating settings window
// ("示例查询设置") shown while query input lasts, and the confirmation
// ("是否开始查询?") before a query runs. Their rules live in
// analysis/filters/qbe_settings.h; these only show them and forward.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

#include "analysis/filters/qbe_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace runtime {
class ICommandHost;
}

namespace analysis::forms {

class TfrmQBEOption : public QDialog {
  Q_OBJECT
public:
  TfrmQBEOption(runtime::ICommandHost &host, QWidget *parent = nullptr);

  // The rules on the open task, holding the boxes as they stand.
  TQbeSettings &Model();
  QLineEdit *ExpEdit = nullptr;
  QToolButton *FormulaButton = nullptr;
  QRadioButton *AndRadioButton = nullptr, *OrRadioButton = nullptr;
  QCheckBox *uncliedHzCheckBox = nullptr;
  QToolButton *SpeedButton1 = nullptr; // 执行查询
  QToolButton *SpeedButton2 = nullptr; // 退出查询状态
  QToolButton *sBtnFilter = nullptr;   // 插入过滤条件
  // Set while the query was left or never run: its condition is not used.
  bool Idle = true;

  // "执行查询": the main window is told that query input has finished.
  void Execute();
  // "退出查询状态": the condition goes and every record is shown again.
  void Leave();
  // What finishing the query asks of the window: the boxes checked and
  // stored (false: refused with its error box, the query does not run).
  bool StoreSettings();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void ShowModel();
  void TakeBoxes();
  void EditCondition();
  void InsertFilter();

  runtime::ICommandHost &host_;
  std::unique_ptr<TQbeSettings> model_;
};

class Tfrmconfirmquerry : public QDialog {
  Q_OBJECT
public:
  Tfrmconfirmquerry(TQbeConfirmation &model, QWidget *parent = nullptr);

  QTableWidget *ListView1 = nullptr;
  QCheckBox *includehzcheckbox = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

  // The rows shown again from the model.
  void ShowRows();
  // A double-click on a cell: 是否执行, AND or OR switch.
  void CellDoubleClicked(int row, int column);
  // "开始".
  void accept() override;

private:
  TQbeConfirmation &model_;
};

// The one settings window, made on first use; nullptr when none is open.
TfrmQBEOption *QbeOptionForm();
// True at once when the task has no query items; else the confirmation,
// true when it closed with "开始".
bool ConfirmQbeQuery(taskmodel::TTask &task, QWidget *parent = nullptr);
// Gives the main window's query input its windows.
void InstallQueryByExampleWindows();

} // namespace analysis::forms
