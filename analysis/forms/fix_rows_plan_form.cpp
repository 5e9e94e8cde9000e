/*
 * Lets the user tick columns, type rows of values and set options for a plan, keeping the table
 * widget and TFixRowsEditModel in step. The grid is rebuilt rather than patched: a handler that
 * must keep typed text calls StoreModel, changes the model and then has ShowGrid draw everything
 * afresh. Grid row 0 and column 0 are taken by the check boxes and the row numbers, so model row r
 * and column c sit at grid cell (r + 1, c + 1). While ShowGrid runs, loading_ keeps its own item
 * changes from being taken for the user's.
 */
#include "analysis/forms/fix_rows_plan_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/forms/init_plan_list_form.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"

namespace analysis::forms {

namespace {

QString FixRowsText(const std::string &text) {
  return gbk::ToQString(text);
}

bool AskFixRows(const char *question, QWidget *owner) {
  return common::widgets::ShowMessageBox(question, "", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                         owner) == lib::IDYES;
}

} // namespace

Tfrmeditinitpla_fixrows::Tfrmeditinitpla_fixrows(TFixRowsEditModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(FixRowsText(FixRowsEditorCaption));
  resize(640, 420);
  Pages = new QTabWidget(this);

  auto *gridPage = new QWidget(Pages);
  Grid = new QTableWidget(gridPage);
  Grid->verticalHeader()->hide();
  AddRowButton = new QPushButton(FixRowsText("增加行"), gridPage);
  DeleteRowButton = new QPushButton(FixRowsText("删除行"), gridPage);
  ClearButton = new QPushButton(FixRowsText("清空"), gridPage);
  auto *gridButtons = new QHBoxLayout;
  for (QPushButton *button : {AddRowButton, DeleteRowButton, ClearButton})
    gridButtons->addWidget(button);
  gridButtons->addStretch();
  auto *gridLayout = new QVBoxLayout(gridPage);
  gridLayout->addWidget(Grid);
  gridLayout->addLayout(gridButtons);
  Pages->addTab(gridPage, FixRowsText("自定义列表"));

  auto *optionPage = new QWidget(Pages);
  Options = std::make_unique<TPlanOptionControls>(optionPage, "选项2");
  auto *optionLayout = new QVBoxLayout(optionPage);
  optionLayout->addWidget(Options->OccasionBox);
  optionLayout->addWidget(Options->UnitBox);
  optionLayout->addStretch();
  Pages->addTab(optionPage, FixRowsText("选项"));

  // Creates both buttons and gives the dialog its layout; until this call OkButton and
  // CancelButton are null.
  PlacePlanEditorButtons(*this, Pages, OkButton, CancelButton);

  Options->Show(model_.Occasions);
  ShowGrid();

  // The signal also comes for typed values, but those stay in the grid until the next StoreModel.
  // Only row 0 acts at once, because a tick changes the colour of a whole column and the state of
  // the box in column 0.
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (!loading_ && item->row() == 0)
      ColumnToggled(item->column());
  });
  // Typed cells are stored first, since ShowGrid would otherwise overwrite them with the model's
  // older text. The new row gets one empty string per model column, ticked or not.
  connect(AddRowButton, &QPushButton::clicked, this, [this] {
    StoreModel();
    model_.Rows.emplace_back(model_.Columns.size());
    ShowGrid();
  });
  connect(DeleteRowButton, &QPushButton::clicked, this, &Tfrmeditinitpla_fixrows::DeleteRow);
  connect(ClearButton, &QPushButton::clicked, this, &Tfrmeditinitpla_fixrows::ClearRows);
}

// Draws the whole table from the model. Text that was typed but not yet stored is lost here, so
// callers that need it run StoreModel before.
void Tfrmeditinitpla_fixrows::ShowGrid() {
  loading_ = true;
  const int columns = static_cast<int>(model_.Columns.size()) + 1;
  Grid->clear();
  Grid->setColumnCount(columns);
  Grid->setRowCount(static_cast<int>(model_.Rows.size()) + 1);
  QStringList headers{FixRowsText("行号")};
  for (const TFixRowsEditModel::TColumn &column : model_.Columns)
    headers << FixRowsText(column.Cell + "(" + column.Caption + ")");
  Grid->setHorizontalHeaderLabels(headers);
  auto *all = new QTableWidgetItem(FixRowsText("全选"));
  // With a user tristate item a click leads from unchecked to mixed, from mixed to checked and
  // from checked to unchecked. ColumnToggled counts mixed as on, so one click on the empty box
  // ticks all columns.
  all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
  Grid->setItem(0, 0, all);
  int ticked = 0;
  for (int c = 1; c < columns; ++c) {
    auto *box = new QTableWidgetItem(FixRowsText("添加此列"));
    box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    const bool on = model_.Columns[static_cast<std::size_t>(c - 1)].Ticked;
    ticked += on ? 1 : 0;
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    Grid->setItem(0, c, box);
  }
  // With three model columns, columns is 4: no ticks give unchecked, three give checked, one or
  // two give mixed. Without any columns the first test wins and the box is unchecked.
  all->setCheckState(ticked == 0             ? Qt::Unchecked
                     : ticked == columns - 1 ? Qt::Checked
                                             : Qt::PartiallyChecked);
  for (int r = 0; r < static_cast<int>(model_.Rows.size()); ++r) {
    auto *number = new QTableWidgetItem(QString::number(r + 1));
    number->setFlags(Qt::ItemIsEnabled);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    Grid->setItem(r + 1, 0, number);
    for (int c = 1; c < columns; ++c) {
      auto *value = new QTableWidgetItem(
          FixRowsText(model_.Rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)]));
      // An unticked column keeps its values, only greyed; they can still be edited and are stored
      // like the others.
      if (!model_.Columns[static_cast<std::size_t>(c - 1)].Ticked)
        value->setForeground(Qt::gray);
      Grid->setItem(r + 1, c, value);
    }
  }
  loading_ = false;
}

// Reads cell texts and options back into the model, but not the ticks, which ColumnToggled writes.
// A cell without an item leaves the model's value as it was.
void Tfrmeditinitpla_fixrows::StoreModel() {
  for (std::size_t r = 0; r < model_.Rows.size(); ++r)
    for (std::size_t c = 0; c < model_.Columns.size(); ++c)
      if (QTableWidgetItem *item = Grid->item(static_cast<int>(r) + 1, static_cast<int>(c) + 1))
        model_.Rows[r][c] = gbk::FromQString(item->text());
  Options->Store(model_.Occasions);
}

void Tfrmeditinitpla_fixrows::ColumnToggled(int column) {
  StoreModel();
  if (column == 0) {
    // Mixed turns into all ticked.
    const bool on = Grid->item(0, 0)->checkState() != Qt::Unchecked;
    for (TFixRowsEditModel::TColumn &c : model_.Columns)
      c.Ticked = on;
  } else {
    // The number column shifts the index by one: a tick in grid column 3 goes to Columns[2].
    model_.Columns[static_cast<std::size_t>(column - 1)].Ticked =
        Grid->item(0, column)->checkState() == Qt::Checked;
  }
  ShowGrid();
}

// The current row is -1 when there is none and 0 on the check boxes; both return before the
// question is asked. Grid row 4 erases Rows[3].
void Tfrmeditinitpla_fixrows::DeleteRow() {
  const int row = Grid->currentRow();
  if (row < 1 || !AskFixRows("你确定要删除此行?", this))
    return;
  StoreModel();
  model_.Rows.erase(model_.Rows.begin() + (row - 1));
  // The last data row is emptied rather than removed.
  if (model_.Rows.empty())
    model_.Rows.emplace_back(model_.Columns.size());
  ShowGrid();
}

// Empties the texts but keeps the number of rows and the ticks. StoreModel is not needed, as
// unsaved cell text is to vanish anyway and the options stay in their own controls.
void Tfrmeditinitpla_fixrows::ClearRows() {
  if (!AskFixRows("你确定要清空全部?", this))
    return;
  for (std::vector<std::string> &row : model_.Rows)
    std::fill(row.begin(), row.end(), std::string());
  ShowGrid();
}

// The checks look at the model, so the boxes must be stored first. After a failed check the model
// already holds the new input while the dialog stays open.
void Tfrmeditinitpla_fixrows::accept() {
  StoreModel();
  if (PlanChecksPass(model_.CheckInput(), this))
    QDialog::accept();
}

void InstallFixRowsPlanEditor() {
  RegisterPlanEditor<TinitplaDataPlan_FixRows, TFixRowsEditModel, Tfrmeditinitpla_fixrows>(
      "_fixrows", [](taskmodel::TReport &report, const TinitplaDataPlan_FixRows *plan) {
        return std::make_unique<TFixRowsEditModel>(report, plan);
      });
}

} // namespace analysis::forms
