// The window of indicator picking ("拾取指标表元"): a top-most window that
// stays open beside the sheets, the message hub's cell-pick handler while
// it is open (the handler it found is put back when it goes). The hub
// names a clicked sheet in the program's own way: the runtime's workbook
// sheet by default, the design program passes its own reading.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "datatools/indicators/indicator_pick.h"
#include "taskmodel/hub/messenger.h"

class QTableWidget;
class QToolBar;

namespace datatools {

// The report of a sheet the hub tells a pick on; nullptr when none.
using THubSheetReport = std::function<taskmodel::TReport *(taskmodel::TRpSheet *sheet)>;
// The runtime's: the workbook sheet's report.
taskmodel::TReport *BookSheetReport(taskmodel::TRpSheet *sheet);

class TPickUpCellsForm : public QDialog {
  Q_OBJECT
public:
  TPickUpCellsForm(calc::TTaskCalc &calc, taskmodel::TReport &report, std::string_view letters,
                   bool withMethod, QWidget *owner);
  TPickUpCellsForm(analysis::IQueryListTask &task, taskmodel::TReport &report,
                   std::string_view letters, bool withMethod, QWidget *owner,
                   THubSheetReport sheetReport = BookSheetReport);
  ~TPickUpCellsForm() override;

  TIndicatorPick &Model() { return model_; }
  QTableWidget *Grid() const { return grid_; }
  QToolBar *Tools() const { return tools_; }
  // A block marked on a sheet (what the hub hands over).
  void Picked(taskmodel::TRpSheet *sheet, taskmodel::TCellRange block);
  // The grid shown again from the model.
  void Refill();
  bool Closed() const { return closed_; }
  void accept() override;
  void done(int result) override;

private:
  void Build(std::string_view letters, bool withMethod);
  void TakeEdit(int row, int col);
  void EditFormula(int row);

  TIndicatorPick model_;
  taskmodel::TReport &report_;
  THubSheetReport sheetReport_;
  taskmodel::TMessenger::TCellsPicked previous_;
  QTableWidget *grid_;
  QToolBar *tools_;
  bool filling_ = false;
  bool closed_ = false;
};

// Runs the window until it closes; true with `lines` replaced by the
// confirmed rows, false leaves them as they were.
bool PickUpCells(calc::TTaskCalc &calc, taskmodel::TReport &report, std::vector<std::string> &lines,
                 std::string_view letters, bool withMethod, QWidget *owner);
// Over the query-list wizard's task, clicks read by `sheetReport`.
bool PickUpCells(analysis::IQueryListTask &task, taskmodel::TReport &report,
                 std::vector<std::string> &lines, std::string_view letters, bool withMethod,
                 QWidget *owner, THubSheetReport sheetReport = BookSheetReport);

} // namespace datatools
