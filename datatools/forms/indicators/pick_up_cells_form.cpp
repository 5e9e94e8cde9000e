/*
 * Lets the user build a list of indicators by clicking sheet cells, typing or using the formula
 * editor while the sheets stay usable. The model holds the rows and the grid is a view of it:
 * clicks and edits change the model, and Refill then redraws the grid. The filling_ flag separates
 * redrawing from user input, because both raise the same grid signals. PickUpCells loads the
 * caller's lines, shows the window and waits in a local event loop, and a confirmed window writes
 * the rows back.
 */
#include "datatools/forms/indicators/pick_up_cells_form.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "analysis/lists/query_list_task.h"
#include "calc/forms/formula_windows.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/task/task.h"
#include "totals/forms/calc_item_pickers.h"

namespace datatools {

namespace {

QString PickText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

} // namespace

// Returns nullptr for a sheet that is not a workbook sheet, which makes Picked ignore the click.
taskmodel::TReport *BookSheetReport(taskmodel::TRpSheet *sheet) {
  sheet::model::TBookSheet *shown = sheet::model::BookSheetOf(sheet);
  return shown ? shown->Report : nullptr;
}

TPickUpCellsForm::TPickUpCellsForm(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                   std::string_view letters, bool withMethod, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      model_(calc, report, letters, withMethod), report_(report), sheetReport_(BookSheetReport) {
  Build(letters, withMethod);
}

TPickUpCellsForm::TPickUpCellsForm(analysis::IQueryListTask &task, taskmodel::TReport &report,
                                   std::string_view letters, bool withMethod, QWidget *owner,
                                   THubSheetReport sheetReport)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      model_(task, report, letters, withMethod), report_(report),
      sheetReport_(std::move(sheetReport)) {
  Build(letters, withMethod);
}

// Both constructors end here. The cell-pick handler is set last, after the grid exists and has
// been filled, because a pick leads to Refill.
void TPickUpCellsForm::Build(std::string_view letters, bool withMethod) {
  setWindowTitle(PickText(PickUpCellsCaption));
  setObjectName("TPickUpCellsForm");
  auto *layout = new QVBoxLayout(this);
  tools_ = new QToolBar(this);
  layout->addWidget(tools_);
  // Adds a button whose handler runs the given work on the model and then redraws, so the work
  // itself need not call Refill.
  auto tool = [this](const char *caption, auto work) {
    QAction *action = tools_->addAction(PickText(caption));
    action->setObjectName(caption);
    connect(action, &QAction::triggered, this, [this, work] {
      work();
      Refill();
    });
    return action;
  };
  tool("增加一行", [this] { model_.AddRow(); });
  tool("删除此行", [this] {
    if (controls::AskYesNo(DeleteRowQuestion, this))
      model_.DeleteRow(model_.CurrentRow);
  });
  tool("插入一行", [this] { model_.InsertRow(model_.CurrentRow); });
  tool("清空", [this] {
    if (controls::AskYesNo(ClearRowsQuestion, this))
      model_.Clear();
  });
  // The action is created in both cases and merely hidden when there is no method column.
  tool("去掉小数", [this] { model_.DropDecimals(); })->setVisible(withMethod);
  if (withMethod)
    totals::AddCalcItemsButton(model_.Task().TaskHeader().CalcItems, *tools_, std::string(letters),
                               [this](const std::string &name) {
                                 model_.PutCalcItem(name);
                                 Refill();
                               });
  tools_->addSeparator();
  connect(tools_->addAction(PickText("确定")), &QAction::triggered, this,
          &TPickUpCellsForm::accept);
  connect(tools_->addAction(PickText("取消")), &QAction::triggered, this,
          &TPickUpCellsForm::reject);

  grid_ = new QTableWidget(this);
  // The order of the headings must agree with PickIndicatorCol, PickTitleCol and PickMethodCol, by
  // which Refill and TakeEdit address the columns.
  QStringList heads = {QString(), PickText("序号"), PickText("指标"), PickText("标题")};
  if (withMethod)
    heads << PickText("统计方法");
  grid_->setColumnCount(static_cast<int>(heads.size()));
  grid_->setHorizontalHeaderLabels(heads);
  grid_->verticalHeader()->hide();
  grid_->setColumnWidth(0, 24);
  grid_->setColumnWidth(1, 40);
  grid_->setColumnWidth(PickIndicatorCol, 220);
  grid_->setColumnWidth(PickTitleCol, 160);
  layout->addWidget(grid_, 1);
  // Refill sets the current cell itself, which raises this signal again; without the filling_ test
  // the two would call each other.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    if (filling_)
      return;
    model_.CurrentRow = row;
    model_.CurrentCol = col;
    Refill();
  });
  connect(grid_, &QTableWidget::cellChanged, this, &TPickUpCellsForm::TakeEdit);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    if (col == PickIndicatorCol && model_.Selectable(row, col))
      EditFormula(row);
  });
  resize(withMethod ? 620 : 520, 380);
  Refill();

  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // The handler found here is put back by the destructor. Windows opened one over another must
  // therefore be destroyed in reverse order, or a handler of a dead window could return.
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler(
      [this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) { Picked(sheet, block); });
}

TPickUpCellsForm::~TPickUpCellsForm() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

// Redraws the whole grid from the model. Items are replaced, while method boxes are kept and given
// new values.
void TPickUpCellsForm::Refill() {
  filling_ = true;
  const std::vector<TPickRow> &rows = model_.Rows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TPickRow &row = rows[static_cast<std::size_t>(r)];
    auto put = [this, r](int col, const QString &text, bool editable) {
      auto *item = new QTableWidgetItem(text);
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (editable && model_.Selectable(r, col))
        flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      grid_->setItem(r, col, item);
    };
    put(0, r == model_.CurrentRow ? QString(QChar(0x25B6)) : QString(), false);
    // The number is the row's position, not a count of filled rows: with rows A, blank, B the
    // column shows 1, nothing, 3.
    put(1, row.Indicator.empty() ? QString() : QString::number(r + 1), false);
    put(PickIndicatorCol, PickText(row.Indicator), true);
    put(PickTitleCol, PickText(row.Title), true);
    if (model_.WithMethod()) {
      // Each row keeps its list; one made again would leave the old one
      // on screen until the next turn of the event loop.
      auto *methods = qobject_cast<QComboBox *>(grid_->cellWidget(r, PickMethodCol));
      if (!methods) {
        methods = new QComboBox(grid_);
        methods->addItem(QString());
        for (const char *method : StatisticMethods)
          methods->addItem(PickText(method));
        // The box belongs to grid position r, not to the data. After a row is deleted the same box
        // shows the method of the row that moved up, so the captured index stays right.
        connect(methods, &QComboBox::currentTextChanged, this, [this, r](const QString &text) {
          if (!filling_)
            model_.SetCell(r, PickMethodCol, gbk::FromQString(text));
        });
        grid_->setCellWidget(r, PickMethodCol, methods);
      }
      methods->setCurrentText(PickText(row.Method));
      methods->setEnabled(model_.Selectable(r, PickMethodCol));
    }
  }
  // This must happen while filling_ is still true, since it can raise currentCellChanged.
  grid_->setCurrentCell(model_.CurrentRow, model_.CurrentCol);
  filling_ = false;
}

void TPickUpCellsForm::TakeEdit(int row, int col) {
  if (filling_ || !grid_->item(row, col))
    return;
  model_.SetCell(row, col, gbk::FromQString(grid_->item(row, col)->text()));
  // Once the last blank row has been filled, an empty one is added so there is room for a further
  // entry.
  if (model_.FirstBlankRow() < 0)
    model_.Add({}, {}, {});
  // The redraw is queued because this runs inside the change signal of an item, and Refill would
  // delete that very item through setItem.
  QMetaObject::invokeMethod(
      this, [this] { Refill(); }, Qt::QueuedConnection);
}

void TPickUpCellsForm::EditFormula(int row) {
  calc::forms::TFormulaEditRequest request;
  request.Report = &report_;
  request.Caption = "指标";
  std::string formula = model_.CellText(row, PickIndicatorCol);
  // Hiding the window does not emit finished, so the loop in RunPicker goes on waiting while the
  // formula editor is open.
  hide();
  if (calc::forms::ShowFormulaEditor(request, formula))
    model_.SetCell(row, PickIndicatorCol, formula);
  show();
  Refill();
}

void TPickUpCellsForm::Picked(taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
  taskmodel::TReport *clicked = sheetReport_ ? sheetReport_(sheet) : nullptr;
  if (!clicked)
    return;
  // An empty refusal means the model took the block; otherwise the text is shown and the grid is
  // not redrawn.
  const std::string refusal = model_.Pick(*clicked, block);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  Refill();
}

void TPickUpCellsForm::accept() {
  std::vector<std::string> lines;
  // Confirm serves here as a check and its lines are dropped; RunPicker calls it again for the
  // result. A refusal keeps the window open with the rows as they are.
  const std::string refusal = model_.Confirm(lines);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  QDialog::accept();
}

void TPickUpCellsForm::done(int result) {
  // Accepting and rejecting both pass through done, so this flag covers each way of closing. It is
  // set before the base call, which emits finished.
  closed_ = true;
  QDialog::done(result);
}

namespace {

bool RunPicker(TPickUpCellsForm &form, std::vector<std::string> &lines) {
  form.Model().Load(lines);
  form.Refill();
  form.show();
  QEventLoop loop;
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  // If the window closed before the loop started, finished has already been emitted and nothing
  // would end the loop.
  if (!form.Closed())
    loop.exec();
  if (form.result() != QDialog::Accepted)
    return false;
  form.Model().Confirm(lines);
  return true;
}

} // namespace

bool PickUpCells(calc::TTaskCalc &calc, taskmodel::TReport &report, std::vector<std::string> &lines,
                 std::string_view letters, bool withMethod, QWidget *owner) {
  TPickUpCellsForm form(calc, report, letters, withMethod, owner);
  return RunPicker(form, lines);
}

bool PickUpCells(analysis::IQueryListTask &task, taskmodel::TReport &report,
                 std::vector<std::string> &lines, std::string_view letters, bool withMethod,
                 QWidget *owner, THubSheetReport sheetReport) {
  TPickUpCellsForm form(task, report, letters, withMethod, owner, std::move(sheetReport));
  return RunPicker(form, lines);
}

} // namespace datatools
