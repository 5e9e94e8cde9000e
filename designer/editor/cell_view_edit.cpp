/*
 * Edits one property of a grid cell in place and provides the dialog that sets a cell's data type.
 * Attach ties the editor to a row, a column and the display mode of that moment, StoreText writes
 * the text back through the rules in designer/surface, and ButtonClicked runs a dialog for the
 * cell. The cell is looked up by row and column at each use instead of being held as a pointer, so
 * the methods have to cope with nullptr. The data type dialog works differently: it checks and
 * writes the cell itself while closing.
 */
#include "designer/editor/cell_view_edit.h"

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/cell_formula_hooks.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/surface/cell_edit_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/undo/undo_framework.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace designer::editor {

namespace sf = designer::surface;

TRpCellViewEdit::TRpCellViewEdit(TRPForm &sheet) : TCellViewEdit(sheet.viewport()), sheet_(sheet) {}

// The position and mode are set before Cell() is called, because Cell() reads row_ and col_. The
// mode is a copy: if the sheet changes its display mode later, this editor goes on reading and
// storing by the old one until it is attached again.
void TRpCellViewEdit::Attach(int row, int col, const QRect &rect) {
  row_ = row;
  col_ = col;
  rect_ = rect;
  mode_ = sheet_.Surface().Sheet().DisplayMode;
  model::TRPCell *cell = Cell();
  if (!cell)
    return;
  const std::uint8_t style = sf::EditorStyleOf(mode_, *cell);
  SetStyle(style);
  PlaceAt(rect);
  const std::string text = sf::EditorStartText(mode_, *cell);
  if (style == sf::esButtonBox) {
    SetButtonHandler([this] { ButtonClicked(); });
    SetCurrentText(text);
    // In note mode StoreText takes this copy and not the control's text, so it has to be filled
    // here together with the control.
    noteText_ = text;
  } else if (QComboBox *list = ComboBox(style)) {
    const sf::TModeChoices choices = sf::ModeChoices(mode_);
    // The entries belong to the mode, so those of an earlier attachment are cleared before the new
    // ones are added.
    list->clear();
    for (const std::string &item : choices.Texts)
      list->addItem(gbk::ToQString(item));
    SetCurrentText(text);
  } else {
    SetCurrentText(text);
  }
  sheet_.RepaintArea(sheet_.Sheet().Grid().CellRect(row, col));
}

// A cell of another kind counts as no cell at all. Attach then stops before it makes an editor,
// CanEdit says no, and StoreText and ButtonClicked do nothing.
model::TRPCell *TRpCellViewEdit::Cell() const {
  model::TRPCell *cell = sheet_.Sheet().Grid().Cell(row_, col_);
  return cell && (cell->Kind() == model::ckFixed || cell->Kind() == model::ckDataCell) ? cell
                                                                                       : nullptr;
}

bool TRpCellViewEdit::CanEdit() const {
  const model::TRPCell *cell = Cell();
  return cell && sf::CanEditCell(mode_, *cell);
}

bool TRpCellViewEdit::StoreText() {
  model::TRPCell *cell = Cell();
  if (!cell)
    return false;
  std::string text = CurrentText();
  if (Style() == sf::esButtonBox && mode_ == sf::dmNote)
    text = noteText_;
  model::TRpProject *task = sheet_.Sheet().Project();
  // Declared at function level so that the object still exists while StoreCellText works with its
  // hooks. A sheet without a project stores with empty hooks.
  std::unique_ptr<designer::formula::TProjectCellFormulas> formulas;
  if (task)
    formulas = std::make_unique<designer::formula::TProjectCellFormulas>(*task);
  const model::TFormulaHooks none;
  // One undo step per store, kept only when the cell changed.
  const char *step = sf::StoreUndoDescription(mode_);
  // The cell's state is recorded inside the operation and before the write, otherwise undo would
  // restore the new text. A mode without a step description stores with no undo operation at all.
  if (step) {
    taskmodel::BeginUndoOperation(step);
    cell->RecordUndo();
  }
  const bool changed = sf::StoreCellText(mode_, *cell, text, formulas ? formulas->Hooks() : none);
  if (step)
    taskmodel::EndUndoOperation(changed);
  return changed;
}

void TRpCellViewEdit::HideEditor() {
  Show(false);
  EndEdit();
}

// The note branch only changes the editor's text and leaves the editor open. The other branches
// run their dialog, hide the editor and store at once.
void TRpCellViewEdit::ButtonClicked() {
  if (Style() != sf::esButtonBox)
    return;
  model::TRPCell *cell = Cell();
  if (!cell || !sf::ButtonActs(mode_, *cell))
    return;
  if (mode_ == sf::dmNote) {
    QInputDialog memo(&sheet_);
    memo.setWindowTitle(gbk::ToQString("填报说明"));
    memo.setOption(QInputDialog::UsePlainTextEditForTextInput);
    memo.setLabelText(QString());
    memo.setTextValue(gbk::ToQString(noteText_));
    memo.setOkButtonText(gbk::ToQString("确定"));
    memo.setCancelButtonText(gbk::ToQString("取消"));
    // Cancel keeps the former note. In both cases the text is shown again and the focus returns to
    // the editor, and the cell itself is written only by a later StoreText.
    if (::common::widgets::RunDialog(memo) == QDialog::Accepted)
      noteText_ = gbk::FromQString(memo.textValue());
    SetCurrentText(noteText_);
    FocusEditor();
    return;
  }
  EndEdit();
  // Copied before a dialog runs, so that the repaint at the end hits the cell whose button was
  // pressed even if the editor has been attached elsewhere by then.
  const int row = row_;
  const int col = col_;
  if (mode_ == sf::dmType) {
    SelectDataKind(*cell, &sheet_);
    HideEditor();
    StoreText();
  } else {
    calc::forms::TFormulaEditRequest request;
    const bool onInfo = mode_ == sf::dmAreaCondition || mode_ == sf::dmAreaIndicator;
    model::TRpProject *task = sheet_.Sheet().Project();
    // Area conditions and area indicators are edited against the report of the project's info
    // sheet. Without a project or an info sheet the request falls back to this sheet's own report.
    model::TRPForm *info = onInfo && task ? task->InfoSheet() : nullptr;
    request.Report = info ? &info->Report() : &sheet_.Sheet().Report();
    request.Caption = sf::FormulaEditorCaption(mode_);
    request.WindowText = cell->CellName() + request.Caption;
    request.ResultType = sf::FormulaResultType(mode_, *cell);
    std::string text = CurrentText();
    // The editor changes text in place and its result is not looked at. Whichever way it closes,
    // the text goes on to StoreText, which reports whether the cell changed.
    calc::forms::ShowFormulaEditor(request, text);
    HideEditor();
    SetCurrentText(text);
    StoreText();
  }
  sheet_.UnmarkCurrentCell();
  sheet_.viewport()->update();
  sheet_.RepaintArea(sheet_.Sheet().Grid().CellRect(row, col));
}

// --- The data type dialog ------------------------------------------------------

TSelectedDataKind::TSelectedDataKind(model::TRPCell &cell, QWidget *parent)
    : QDialog(parent), cell_(cell) {
  setObjectName(QStringLiteral("TSelectedDataKind"));
  setWindowTitle(gbk::ToQString(sf::DataKindCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont font(gbk::ToQString("宋体"));
  font.setPixelSize(12);
  setFont(font);
  auto *layout = new QGridLayout(this);
  auto *label = new QLabel(gbk::ToQString("数据类型：              数据长度：小数位数"), this);
  label->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(label, 0, 0, 1, 3);
  kinds_ = new QComboBox(this);
  kinds_->setObjectName(QStringLiteral("ComboBox1"));
  // Letter() uses the combo index directly as an index into DataKindEntries(), so the entries must
  // be added in that order with none left out.
  for (const sf::TDataKindEntry &entry : sf::DataKindEntries())
    kinds_->addItem(gbk::ToQString(entry.Text));
  size_ = new QLineEdit(this);
  size_->setObjectName(QStringLiteral("Edit1"));
  dec_ = new QLineEdit(this);
  dec_->setObjectName(QStringLiteral("Edit2"));
  size_->installEventFilter(this);
  dec_->installEventFilter(this);
  layout->addWidget(kinds_, 1, 0);
  layout->addWidget(size_, 1, 1);
  layout->addWidget(dec_, 1, 2);
  auto *buttons = new QHBoxLayout;
  ok_ = new QPushButton(gbk::ToQString("确定"), this);
  ok_->setObjectName(QStringLiteral("Button1"));
  ok_->setDefault(true);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  cancel->setObjectName(QStringLiteral("Button2"));
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 2, 0, 1, 3);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // A fixed cell is shown as 'N' and its Data() is not asked. A letter missing from the list falls
  // back to the first entry.
  const char letter = cell.IsFixed() ? 'N' : cell.Data().DataKind();
  kinds_->setCurrentIndex(std::max(0, sf::DataKindEntryIndex(letter)));
  // Called directly because the signal is connected only afterwards, and because selecting entry 0
  // again would raise no signal anyway.
  ShowFields(Letter());
  connect(kinds_, &QComboBox::currentIndexChanged, this, [this] { ShowFields(Letter()); });
}

char TSelectedDataKind::Letter() const {
  const int index = kinds_->currentIndex();
  const auto &entries = sf::DataKindEntries();
  return index >= 0 && index < static_cast<int>(entries.size()) ? entries[index].Letter : 'C';
}

// Runs at each change of type and overwrites both fields with the rule's texts, so a size typed
// before the change is lost. A field the type does not use is disabled, emptied and given the
// button colour.
void TSelectedDataKind::ShowFields(char letter) {
  const sf::TDataKindFields fields = sf::DataKindFieldsFor(letter, cell_);
  kinds_->setEnabled(fields.KindEnabled);
  const auto show = [this](QLineEdit *edit, bool enabled, const std::string &text) {
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white) : palette.color(QPalette::Button));
    edit->setPalette(palette);
    edit->setText(enabled ? gbk::ToQString(text) : QString());
  };
  show(size_, fields.SizeEnabled, fields.SizeText);
  show(dec_, fields.DecEnabled, fields.DecText);
}

bool TSelectedDataKind::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == size_ || watched == dec_) && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // A key without text, such as an arrow, or with a control character, such as Backspace (8),
    // passes. '5' (53) is put to the rule as it is, while a character from 128 up is put as 0.
    // Returning true swallows the key.
    const QString text = key->text();
    // Editing and moving keys pass; of the characters only the few taken.
    if (text.size() == 1 && text[0].unicode() >= 32 &&
        !sf::DataKindKeyTaken(static_cast<char>(text[0].unicode() < 128 ? text[0].unicode() : 0)))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// OK and Cancel both end here. Returning without calling QDialog::done keeps the dialog open,
// which is how a refused size or type is handled; Cancel skips the checks.
void TSelectedDataKind::done(int result) {
  if (result != QDialog::Accepted) {
    QDialog::done(result);
    return;
  }
  const char letter = Letter();
  // A size the clerk may not change (a registered task) stays the cell's.
  const std::string own = cell_.IsFixed() ? "0" : std::to_string(cell_.Data().Size());
  // ShowFields empties a disabled field, so its text cannot be used for the size and the cell's
  // own value stands in, "0" for a fixed cell.
  const std::string sizeText = size_->isEnabled() ? gbk::FromQString(size_->text()) : own;
  const std::string decText = gbk::FromQString(dec_->text());
  const std::string refusal = sf::CheckDataKind(letter, sizeText, decText);
  if (!refusal.empty()) {
    designer::common::ShowInfoTopmost(refusal, sf::EditInfoCaption);
    return;
  }
  // The cell is written before the dialog closes, so a result of Accepted means the type has been
  // applied.
  sf::ApplyDataKind(cell_, letter, sizeText, decText);
  QDialog::done(result);
}

bool SelectDataKind(model::TRPCell &cell, QWidget *parent) {
  TSelectedDataKind dialog(cell, parent);
  return ::common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

} // namespace designer::editor
