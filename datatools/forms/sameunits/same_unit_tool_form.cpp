/*
 * Shows the units a TSameUnitTool has read, lets the user tick which to delete, and runs the
 * deletion or a new read behind a wait window. The tool holds the data and the ticks; the form
 * draws them and sends tick changes back, so Reload must follow each run that alters the tool's
 * rows. loading_ marks changes the form itself makes to the grid, which would otherwise come back
 * through cellChanged as if the user had made them.
 */
#include "datatools/forms/sameunits/same_unit_tool_form.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/sameunits/same_unit_tool.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace datatools {

TSameUnitToolForm::TSameUnitToolForm(TSameUnitTool &tool, QWidget *parent)
    : QDialog(parent), tool_(tool) {
  setWindowTitle(gbk::ToQString(SameUnitToolCaption));
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QToolBar(this);
  delete_ = bar->addAction(gbk::ToQString("执行删除"), this, [this] { DeleteTicked(); });
  refill_ = bar->addAction(gbk::ToQString("刷新数据"), this, [this] { Refill(); });
  bar->addAction(gbk::ToQString("退  出"), this, [this] { accept(); });
  layout->addWidget(bar);
  grid_ = new QTableWidget(this);
  grid_->verticalHeader()->hide();
  layout->addWidget(grid_);
  connect(grid_, &QTableWidget::cellChanged, this,
          [this](int row, int column) { OnItemChanged(row, column); });
  resize(720, 420);
  Reload();
}

// Grid row r is tool row r, but value c lands in column c + 1 because column 0 holds the tick:
// four tool columns make a grid of five.
void TSameUnitToolForm::Reload() {
  loading_ = true;
  const auto &columns = tool_.Columns();
  const auto &rows = tool_.Rows();
  grid_->clear();
  grid_->setColumnCount(static_cast<int>(columns.size()) + 1);
  grid_->setRowCount(static_cast<int>(rows.size()));
  QStringList captions{gbk::ToQString(DeleteTickCaption)};
  for (const TSameUnitToolColumn &column : columns)
    captions << gbk::ToQString(column.Caption);
  grid_->setHorizontalHeaderLabels(captions);
  grid_->setColumnWidth(0, 80);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    auto *tick = new QTableWidgetItem;
    tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    tick->setCheckState(rows[static_cast<std::size_t>(r)].Ticked ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(r, 0, tick);
    const auto &values = rows[static_cast<std::size_t>(r)].Values;
    for (int c = 0; c < static_cast<int>(values.size()); ++c) {
      auto *item = new QTableWidgetItem(gbk::ToQString(values[static_cast<std::size_t>(c)]));
      // Leaving out ItemIsEditable keeps the values read-only; the tick is the one thing to
      // change.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      grid_->setItem(r, c + 1, item);
    }
    PaintRow(r);
  }
  loading_ = false;
}

// Setting a background raises cellChanged too, so callers hold loading_ while this runs.
void TSameUnitToolForm::PaintRow(int row) {
  // A row about to go is painted red.
  const bool ticked = tool_.Rows()[static_cast<std::size_t>(row)].Ticked;
  for (int c = 0; c < grid_->columnCount(); ++c)
    if (QTableWidgetItem *item = grid_->item(row, c))
      item->setBackground(ticked ? QBrush(QColor(255, 0, 0)) : QBrush());
}

void TSameUnitToolForm::OnItemChanged(int row, int column) {
  if (loading_ || column != 0)
    return;
  tool_.SetTicked(static_cast<std::size_t>(row), grid_->item(row, 0)->checkState() == Qt::Checked);
  loading_ = true;
  PaintRow(row);
  loading_ = false;
}

void TSameUnitToolForm::DeleteTicked() {
  if (!controls::AskYesNo(DeleteTickedQuestion, this))
    return;
  try {
    // Both objects end with the try block, so the wait is over before a failure is shown. The
    // Reload at the end runs after success, stop and failure alike, since some units may be gone
    // in each case.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SameUnitToolCaption);
    tool_.DeleteTicked(&wait);
  } catch (const rtl::ECancelException &) {
    // Units removed before the stop stay removed; the list shows the rest.
  } catch (const std::exception &error) {
    controls::ShowError(error.what(), this);
  }
  Reload();
}

void TSameUnitToolForm::Refill() {
  if (!controls::AskYesNo(RefillToolQuestion, this))
    return;
  try {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SameUnitToolCaption);
    tool_.Fill(&wait);
  } catch (const rtl::ECancelException &) {
  }
  Reload();
}

void RunSameUnitToolCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  sheet::model::TBookModel &book = host.Session().Book();
  taskmodel::TReport *report = book.CurrentReport();
  if (!report || !CanUseSameUnitTool(task, *report))
    return;
  // Comes before the table is opened below, so changes still pending in the window are posted
  // before the tool reads the file.
  host.PostChanges();
  // The list query's rows of the current set, read through a handle of
  // the tool's own.
  const std::string path = task.Paths().DataSetPath() + report->Name + ".Dbf";
  if (!fs::FileExists(path))
    return;
  taskmodel::TRpDataset table(*task.DataSets().TableEngine());
  table.OpenFile(path);
  // table, tool and window are declared in the order they build on each other and end in reverse.
  // The fill must come before the window is built, whose constructor reads the rows through
  // Reload.
  TSameUnitTool tool(task, *report, table);
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, SameUnitToolCaption);
    tool.Fill(&wait);
  }
  TSameUnitToolForm window(tool, host.Owner());
  window.exec();
  // Removed units leave the unit list.
  host.RefreshUnitList();
  host.UpdateActionStates();
}

} // namespace datatools
