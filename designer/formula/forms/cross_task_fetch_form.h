// Tselecttaskcell ("跨任务取数"): choose a related task, pick its cells in
// a second copy of the design program started in cell-pick mode, and give
// the sheet's numeric cells TC formulas fetching them. Its rules are
// designer/formula/cross_task_fetch.h; the hand-shake's texts
// designer/common/pick_handshake.h. The dialog is modal and stays on top;
// while a picker runs the main window is hidden.
#pragma once

#include <QDialog>
#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/common/pick_handshake.h"
#include "designer/formula/cross_task_fetch.h"

class QPushButton;
class QTreeWidget;
class QWidget;

namespace designer::formula::forms {

class Tselecttaskcell : public QDialog {
public:
  // `tasks`: the task rows (FetchTaskRows); `unitCaption`: the task's
  // caption of the unit code ("单位代码" by default).
  Tselecttaskcell(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                  std::vector<TFetchTaskRow> tasks, std::vector<TFetchCellRow> rows,
                  const std::string &ownFolder, const std::string &unitCaption,
                  QWidget *parent = nullptr);
  ~Tselecttaskcell() override;

  // The program the picker runs (the running one by default), the time
  // its ready text may take, and the window hidden while it runs.
  std::string PickerProgram;
  int WaitMs = PickerWaitMs;
  QWidget *MainWindow = nullptr;
  // The caller's channel gives its texts to the dialog while it lives:
  // called with a receiver, and with nullptr when the dialog goes.
  std::function<void(std::function<void(const std::string &)>)> Listen;

  QTreeWidget *TaskList = nullptr;
  QTreeWidget *CellList = nullptr;
  QPushButton *StartButton = nullptr;  // "开始定义"
  QPushButton *ReturnButton = nullptr; // "返回"
  QPushButton *PeriodButton = nullptr; // "填充报表期"
  QPushButton *UnitButton = nullptr;   // "填充" + unit caption

  // "开始定义": checks, then starts the picker and waits for it.
  void StartDefining();
  bool Defining() const { return defining_; }
  bool Connected() const { return handshake_.Connected(); }
  // A text that came over the channel.
  void TakeChannelText(const std::string &text);
  // "返回" (and before closing): the picker is told to close.
  void Disconnect();
  // Delete on the cell list.
  void ClearCurrentRow();
  // A double click on a row: its formula in the formula wizard.
  void EditRowFormula(int row);
  // The fill buttons: a value for the whole column.
  void FillColumn(bool period);
  std::vector<TFetchCellRow> &Rows() { return rows_; }
  // The last picker started (nullptr before).
  QProcess *Picker() const { return picker_.get(); }
  void accept() override;
  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void RefreshRow(int row);
  void BackToChoosing();
  bool StartPicker(const TFetchTaskRow &task);

  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  std::vector<TFetchTaskRow> tasks_;
  std::vector<TFetchCellRow> rows_;
  std::string ownFolder_;
  std::string alias_;
  bool defining_ = false;
  designer::common::TPickHandshake handshake_;
  std::unique_ptr<QProcess> picker_;
  QWidget *taskPanel_ = nullptr;
};

// The dialog over the sheet's cells; true when confirmed (the formulas
// stored, each cell recorded for undo).
bool ShowCrossTaskFetch(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        const std::vector<taskmodel::TMainCell *> &cells,
                        std::vector<TFetchTaskRow> tasks, const std::string &ownFolder,
                        const std::string &unitCaption, QWidget *mainWindow,
                        std::function<void(std::function<void(const std::string &)>)> listen);

} // namespace designer::formula::forms
