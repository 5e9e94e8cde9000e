/*
 * Runs the property sheets for one cell or several. Fill loads rows into the grid and keeps full
 * copies of the font, item list and borders in objects_, which the button dialogs edit. An edit
 * passes through ValueChanged, which may refuse it, marks the sheet modified and renews the locks
 * when a switch row changes. The cells stay untouched until reject asks the user and calls the
 * subclass's Save, which turns the writable rows into a plan and applies it.
 */
#include "sheet/properties/prop_cell_dialogs.h"

#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/codeedit/code_dialogs.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/grids/property_view.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "taskmodel/undo/undo_framework.h"

namespace sheet {

using gbk::FromQString;
using gbk::ToQString;

namespace propcelldlg {

void ShowErrorBox(const std::string &message, QWidget *owner) {
  common::widgets::ShowMessageBox(message, "错误", lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST,
                                  owner);
}

// The size is raised to at least 1 because Qt refuses a point size of zero or less.
QFont QFontOfCell(const taskmodel::TCellFont &font) {
  QFont qfont = gui::MakeFont({font.Name, font.Size, font.Style});
  qfont.setPointSize(std::max(1, font.Size));
  return qfont;
}

// The chosen font back in the cell's form. A family the cell's own name
// maps to keeps that name, so a cell in "宋体" stays in "宋体".
void TakeChosenFont(const QFont &chosen, taskmodel::TCellFont &font) {
  if (chosen.family() != gui::MakeFont({font.Name, font.Size, font.Style}).family())
    font.Name = FromQString(chosen.family());
  // Qt reports a point size of -1 for a font sized in pixels; the cell then keeps its old size.
  if (chosen.pointSize() > 0)
    font.Size = chosen.pointSize();
  font.Style = static_cast<std::uint8_t>((chosen.bold() ? taskmodel::fsBold : 0) |
                                         (chosen.italic() ? taskmodel::fsItalic : 0) |
                                         (chosen.underline() ? taskmodel::fsUnderline : 0) |
                                         (chosen.strikeOut() ? taskmodel::fsStrikeOut : 0));
}

} // namespace propcelldlg

using namespace propcelldlg;

// --- The shared sheet ----------------------------------------------------------------------

TCellPropertySheet::TCellPropertySheet(QWidget *owner)
    : QDialog(owner), grid_(new controls::TPropertyView(this)), status_(new QLabel(this)) {
  setWindowTitle(ToQString(CellPropertyCaption));
  resize(320, 460);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid_, 1);
  status_->setFrameShape(QFrame::Panel);
  status_->setFrameShadow(QFrame::Sunken);
  layout->addWidget(status_);
  grid_->SetCaptionWidth(130);
  grid_->SetOnValueChanged([this](controls::TPropertyView &, const std::string &name,
                                  std::string &value,
                                  bool &canChange) { ValueChanged(name, value, canChange); });
  grid_->OnBtnNotify = [this](QWidget *, const std::string &name) { ButtonPressed(name); };
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) {
            const int row = current.row();
            status_->setText(row >= 0 && row < grid_->PropCount()
                                 ? ToQString(grid_->Rows().Cells(controls::pcCaption, row))
                                 : QString());
          });
  // A key event goes to whichever widget has the focus, so the grid, its viewport and the in-place
  // editor are all watched for Esc.
  for (QObject *watched : {static_cast<QObject *>(grid_), static_cast<QObject *>(grid_->viewport()),
                           static_cast<QObject *>(&grid_->InplaceEditor())})
    watched->installEventFilter(this);
}

// The grid gets upper-cased names while rows_ keeps the original spelling, which is why RowNamed
// compares without case. A read-only row gets the type "ReadOnly" instead of its own. The locks
// run last because they read the switch values back from the rows just added.
void TCellPropertySheet::Fill(std::vector<TCellPropRow> rows, TCellPropObjects objects) {
  rows_ = std::move(rows);
  objects_ = std::move(objects);
  grid_->Clear();
  for (const TCellPropRow &row : rows_)
    grid_->AddProperty(row.DisplayName, gbk::UpperCase(row.Name),
                       row.ReadOnly ? std::string("ReadOnly") : gbk::UpperCase(row.Type), row.Value,
                       row.List);
  if (!rows_.empty())
    RunLocks(std::string(), std::string());
  grid_->SelectCell(1, 0);
}

const TCellPropRow *TCellPropertySheet::RowNamed(std::string_view name) const {
  for (const TCellPropRow &row : rows_)
    if (gbk::SameText(row.Name, name))
      return &row;
  return nullptr;
}

// Takes the new value of the changed row from the argument instead of the grid's rows, since the
// change is still being checked. When IsMultiSel is being set to "是", its item list is therefore
// unlocked at once. With an empty name, as Fill passes, each value comes from the rows, and a
// missing row reads as empty.
void TCellPropertySheet::RunLocks(const std::string &changed, const std::string &value) {
  // Runs inside the grid's change check, so the rows change without the
  // view reloading its editor; the view refreshes after the check.
  controls::TPropertyRows &rows = grid_->Rows();
  ApplyCellPropertyLocks(
      [&](std::string_view name) {
        if (!changed.empty() && gbk::SameText(name, changed))
          return value;
        return rows.FindRow(name) >= 0 ? rows.GetValue(name) : std::string();
      },
      [&](std::string_view name, bool locked) { rows.SetReadOnly(name, locked); });
  grid_->viewport()->update();
}

// A refused decimals text is also rewritten by CheckDecimalsText, so "-3" comes back as "0" with
// canChange false, and the row is not marked as changed. Otherwise RowChanged receives the row's
// own spelling, because TfrmMultiCellProperty::Save looks names up in that form.
void TCellPropertySheet::ValueChanged(const std::string &name, std::string &value,
                                      bool &canChange) {
  if (gbk::SameText(name, "Dec") && !CheckDecimalsText(value)) {
    ShowErrorBox(DecimalsRangeText(), this);
    canChange = false;
    return;
  }
  if (const TCellPropRow *row = RowNamed(name))
    RowChanged(row->Name);
  if (IsCellPropertySwitch(name))
    RunLocks(name, value);
}

void TCellPropertySheet::RowChanged(const std::string &) {
  modified_ = true;
}

// Edits the values that do not fit in a grid text. The dialog's result goes into objects_, from
// which saving takes it; the text set in the grid is only its display. A cancelled dialog returns
// before RowChanged, so the sheet does not count as modified.
void TCellPropertySheet::ButtonPressed(const std::string &name) {
  const TCellPropRow *row = RowNamed(name);
  if (!row || grid_->IsReadOnly(name))
    return;
  if (row->Name == "Font") {
    QFontDialog dialog(QFontOfCell(objects_.Font), this);
    if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
      return;
    TakeChosenFont(dialog.selectedFont(), objects_.Font);
    grid_->SetValue(name, CellFontText(objects_.Font));
  } else if (row->Name == "IsMultiSel.ItemList") {
    TCellLinesForm form(objects_.ItemList, this);
    if (common::widgets::RunDialog(form) != QDialog::Accepted)
      return;
    objects_.ItemList = form.Lines();
    grid_->SetValue(name, JoinCellPropLines(objects_.ItemList));
  } else if (row->Name == "Borders") {
    if (!EditBorders(objects_.Borders, this))
      return;
  } else {
    return;
  }
  RowChanged(row->Name);
}

// Locked rows are left out, so switching IsMultiSel off does not overwrite the item list stored in
// the cell. The caller's take test narrows the rows further.
std::vector<TCellPropInput>
TCellPropertySheet::SaveInputs(const std::function<bool(const TCellPropRow &)> &take) const {
  std::vector<TCellPropInput> inputs;
  const controls::TPropertyRows &rows = grid_->Rows();
  for (const TCellPropRow &row : rows_) {
    const int at = rows.FindRow(row.Name);
    if (at < 0 || rows.IsReadOnly(row.Name) || !take(row))
      continue;
    inputs.push_back({row.Name, rows.Cells(controls::pcAccepted, at), row.List});
  }
  return inputs;
}

// The open editor is committed first, since that may be the change that sets modified_. Answering
// no closes without saving; a Save that throws an rtl::Exception shows its message and keeps the
// sheet open with the edits still in it.
void TCellPropertySheet::reject() {
  grid_->CommitValue();
  if (modified_ && controls::AskYesNo(CellPropertySaveQuestion, this)) {
    try {
      Save();
    } catch (const rtl::Exception &e) {
      ShowErrorBox(e.Message, this);
      return;
    }
    saved_ = true;
  }
  QDialog::reject();
}

bool TCellPropertySheet::eventFilter(QObject *watched, QEvent *event) {
  // Esc released in the grid drops every change without asking; its press
  // has already put the editor's text back.
  if (event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    QDialog::reject();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// --- One cell ------------------------------------------------------------------------------

TCellPropertyForm::TCellPropertyForm(taskmodel::TMainCell &cell, taskmodel::TTask *task,
                                     QWidget *owner)
    : TCellPropertySheet(owner), cell_(cell) {
  Fill(CellPropertyRows(cell, task), CellPropertyObjects(cell));
}

// The whole plan is built before the cell is written, so a value refused by PlanCellProperties
// leaves the cell as it was.
void TCellPropertyForm::Save() {
  const TCellPropPlan plan =
      PlanCellProperties(SaveInputs([](const TCellPropRow &) { return true; }), objects_);
  ApplyCellProperties(plan, cell_);
}

// --- Several cells -------------------------------------------------------------------------

TfrmMultiCellProperty::TfrmMultiCellProperty(std::vector<taskmodel::TMainCell *> cells,
                                             taskmodel::TTask *task, QWidget *owner)
    : TCellPropertySheet(owner), cells_(std::move(cells)) {
  // The first cell supplies the starting font, item list and borders for the button dialogs; with
  // no cells they start empty.
  Fill(MultiCellPropertyRows(cells_, task),
       cells_.empty() ? TCellPropObjects{} : CellPropertyObjects(*cells_.front()));
}

bool TfrmMultiCellProperty::IsRowChanged(std::string_view name) const {
  return std::any_of(changed_.begin(), changed_.end(),
                     [&](const std::string &n) { return gbk::SameText(n, name); });
}

void TfrmMultiCellProperty::RowChanged(const std::string &name) {
  TCellPropertySheet::RowChanged(name);
  changed_.insert(name);
}

// Writes only the rows the user changed. If three cells have different prefixes and only the
// suffix is edited, each keeps its own prefix.
void TfrmMultiCellProperty::Save() {
  const TCellPropPlan plan = PlanCellProperties(
      SaveInputs([this](const TCellPropRow &row) { return changed_.count(row.Name) > 0; }),
      objects_);
  // An empty plan ends here, before any undo state is recorded.
  if (plan.Settings.empty())
    return;
  // Undo states are recorded for all the cells before the first one is altered.
  for (taskmodel::TMainCell *cell : cells_)
    taskmodel::RecordUndoState(*cell);
  for (taskmodel::TMainCell *cell : cells_)
    ApplyCellProperties(plan, *cell);
}

// --- The list editor -----------------------------------------------------------------------

TCellLinesForm::TCellLinesForm(const std::vector<std::string> &lines, QWidget *owner)
    : QDialog(owner), memo_(new QPlainTextEdit(this)) {
  setWindowTitle(ToQString(EnumItemsCaption));
  QStringList texts;
  for (const std::string &line : lines)
    texts << ToQString(line);
  memo_->setPlainText(texts.join(QLatin1Char('\n')));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  controls::codeedit::AddDialogButtons(*this, *layout, "确定", "取消");
}

// Empty lines at the end are dropped and those in between are kept: "a", "", "b", "" gives three
// items.
std::vector<std::string> TCellLinesForm::Lines() const {
  std::vector<std::string> lines;
  QStringList texts = memo_->toPlainText().split(QLatin1Char('\n'));
  // The box's last line break makes no item.
  while (!texts.isEmpty() && texts.last().isEmpty())
    texts.removeLast();
  for (const QString &text : texts)
    lines.push_back(FromQString(text));
  return lines;
}

// --- Entry points --------------------------------------------------------------------------

bool EditCellProperty(taskmodel::TMainCell &cell, taskmodel::TTask *task, QWidget *owner) {
  // Recorded before the dialog runs, because TCellPropertyForm::Save writes to the cell without
  // recording anything itself. The sheet for several cells records in its own Save.
  taskmodel::RecordUndoState(cell);
  TCellPropertyForm form(cell, task, owner);
  common::widgets::RunDialog(form);
  return form.Saved();
}

bool EditMultiCellProperty(const std::vector<taskmodel::TMainCell *> &cells,
                           taskmodel::TTask *task, QWidget *owner) {
  TfrmMultiCellProperty form(cells, task, owner);
  common::widgets::RunDialog(form);
  return form.Saved();
}

} // namespace sheet
