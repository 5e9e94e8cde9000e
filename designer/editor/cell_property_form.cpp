/*
 * Shows the properties of a target as rows of name and value and saves them as one undoable
 * operation. items_ holds the rows and their rules, view_ displays them. A typed value goes
 * through ValueChanged, a value from a button's dialog through TakeRowValue, and ShowRows then
 * brings the view into line with the rows. Closing goes through reject, which commits the value
 * being typed and asks before ApplyAll; Escape drops the edits. EditCellProperties opens the undo
 * operation around all this and reads Unchanged to learn whether to keep it.
 */
#include "designer/editor/cell_property_form.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "controls/grids/property_view.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/cell_borders_form.h"
#include "designer/formula/cell_formula_hooks.h"
#include "designer/formula/sheet_checks.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::editor {

// items_ must exist before Setup runs, since Setup takes the caption and the rows from it.
TCellPropertyForm::TCellPropertyForm(model::TRPForm &sheet, QWidget *parent)
    : QDialog(parent), sheet_(sheet), items_(std::make_unique<surface::TCellPropertyItems>(sheet)) {
  Setup();
}

TCellPropertyForm::TCellPropertyForm(model::TRPForm &sheet, model::TRPDataHead &object,
                                     QWidget *parent)
    : QDialog(parent), sheet_(sheet),
      items_(std::make_unique<surface::TCellPropertyItems>(sheet, object)) {
  Setup();
}

void TCellPropertyForm::Setup() {
  setWindowTitle(gbk::ToQString(items_->Caption()));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QFont font(gbk::ToQString("宋体"));
  font.setPixelSize(12);
  setFont(font);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new controls::TPropertyView(this);
  view_->setColumnWidth(0, 119);
  view_->setColumnWidth(1, 156);
  // Rows locked now may open with the type: each keeps its own type.
  for (const surface::TCellPropertyRow &row : items_->Rows) {
    // Rows are added in the order of items_->Rows, so a row number of the view is also an index
    // there; the status label below relies on this.
    view_->AddProperty(row.Caption, row.Name, row.Type, row.Value, row.List);
    if (row.ReadOnly)
      view_->SetReadOnly(row.Name, true);
  }
  view_->SetOnValueChanged([this](controls::TPropertyView &, const std::string &name,
                                  std::string &value, bool &canChange) {
    // The answer tells the view whether the typed value may stand. ShowRows follows in either
    // case, so the view matches whatever the rows hold after the check.
    canChange = items_->ValueChanged(name, value);
    ShowRows();
  });
  // The row's name chooses the dialog, and a name missing here makes the button do nothing. A new
  // row with a button needs its own branch.
  view_->OnBtnNotify = [this](QWidget *, const std::string &name) {
    if (name == "Font")
      PickFont();
    else if (name == "Note" || name == "IsMultiSel.ListStr")
      EditNote(name);
    else if (name == "Linesinf")
      EditBorderRow();
    else if (name == "DefaultValue" || name == "CalcCondition" || name == "DisplayCondition" ||
             name == "IsMultiSel.MultiExp" || name == "bkcolorexp" || name == "fontcolorexp" ||
             name == "nonVisibleExp" || name == "nonVisibleTextExp")
      EditFormulaRow(name);
  };
  // Stored expressions are compiled against the open task.
  if (model::TRpProject *task = sheet_.Project()) {
    // Without a project neither the hooks nor CompileEnumFormula are set here. The lambda below
    // keeps a reference to the compiler inside formulas_, so formulas_ must live for as long as
    // items_ may call it.
    formulas_ = std::make_unique<designer::formula::TProjectCellFormulas>(*task);
    items_->Hooks = formulas_->Hooks();
    designer::formula::TDesignCompiler &compiler = formulas_->Compiler();
    items_->CompileEnumFormula = [&compiler](model::TRPCell &cell, const std::string &text) {
      return designer::formula::CompileArrayCondition(compiler, cell.Sheet().Report(),
                                                      taskmodel::MultiExpCaption, text, true);
    };
  }
  layout->addWidget(view_);
  auto *bar = new QStatusBar(this);
  status_ = new QLabel(bar);
  status_->setMinimumWidth(50);
  bar->addWidget(status_);
  layout->addWidget(bar);
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &) {
            const int row = view_->Row();
            const std::size_t at = static_cast<std::size_t>(row);
            // Row -1 means no current row and clears the label. It has to be tested as a signed
            // number, because the cast turns it into a huge index.
            status_->setText(row >= 0 && at < items_->Rows.size()
                                 ? gbk::ToQString(items_->Rows[at].Caption)
                                 : QString());
          });
  // Key events go to whichever window has the focus, the list or its in-place editor, so Escape
  // has to be watched on both.
  view_->installEventFilter(this);
  view_->InplaceEditor().installEventFilter(this);
  resize(300, 480);
}

TCellPropertyForm::~TCellPropertyForm() = default;

// Writes only the rows that differ, so a single edit does not rewrite the whole view.
void TCellPropertyForm::ShowRows() {
  for (const surface::TCellPropertyRow &row : items_->Rows) {
    if (view_->IsReadOnly(row.Name) != row.ReadOnly)
      view_->SetReadOnly(row.Name, row.ReadOnly);
    if (view_->GetValue(row.Name) != row.Value)
      view_->SetValue(row.Name, row.Value);
  }
}

// The row's text is the family, two spaces and the point size. For "Arial  12" the gap is at 5,
// the family is "Arial" and the size is read from position 7. Searching from the end keeps a
// family name that itself contains two spaces whole.
void TCellPropertyForm::PickFont() {
  bool ok = false;
  const std::string current = items_->Value("Font");
  const std::size_t gap = current.rfind("  ");
  QFont start(gbk::ToQString(current.substr(0, gap)));
  // Text without a gap is all family name and keeps the default size. A size that is not a number
  // becomes 9, and one below 1 becomes 1, as Qt refuses point sizes of zero or less.
  if (gap != std::string::npos)
    start.setPointSize(std::max(1, rtl::StrToIntDef(current.substr(gap + 2), 9)));
  const QFont chosen = QFontDialog::getFont(&ok, start, this);
  if (!ok)
    return;
  // Joined with the same two spaces, so the next call can split it again.
  std::string value = gbk::FromQString(chosen.family()) + "  " + std::to_string(chosen.pointSize());
  if (surface::TCellPropertyRow *row = items_->Find("Font")) {
    row->Value = value;
    row->Changed = true;
  }
  items_->Modified = true;
  ShowRows();
}

// The common end of the button dialogs. The value goes straight into the row without passing
// ValueChanged, so the checks made on typed text do not run for it. Modified is what makes reject
// ask whether to save.
void TCellPropertyForm::TakeRowValue(const std::string &name, const std::string &value) {
  if (surface::TCellPropertyRow *row = items_->Find(name)) {
    row->Value = value;
    row->Changed = true;
  }
  items_->Modified = true;
  ShowRows();
}

// A note is edited in the row's Value, the enumeration list in its Text; the two differ in title,
// source and destination but share the input dialog.
void TCellPropertyForm::EditNote(const std::string &name) {
  // The enumeration list is the row's string list, one item a line; the
  // row itself shows nothing of it.
  const bool list = name == "IsMultiSel.ListStr";
  surface::TCellPropertyRow *row = items_->Find(name);
  if (!row)
    return;
  QInputDialog memo(this);
  memo.setWindowTitle(gbk::ToQString(list ? "编辑枚举输入项" : "编辑填报说明"));
  memo.setOption(QInputDialog::UsePlainTextEditForTextInput);
  memo.setLabelText(QString());
  memo.setTextValue(gbk::ToQString(list ? row->Text : row->Value));
  memo.setOkButtonText(gbk::ToQString("确定"));
  memo.setCancelButtonText(gbk::ToQString("取消"));
  if (::common::widgets::RunDialog(memo) != QDialog::Accepted)
    return;
  std::string text = gbk::FromQString(memo.textValue());
  if (!list) {
    TakeRowValue(name, text);
    return;
  }
  // Lines as the list keeps them (CR LF).
  std::string lines;
  // Working byte by byte is sound in GBK, because the second byte of a character is never a line
  // feed. "a", LF, "b" becomes "a", CR, LF, "b".
  for (const char c : text)
    lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  row->Text = lines;
  // Passing the row its own value leaves the display as it is and only marks the row as changed.
  TakeRowValue(name, row->Value);
}

// The dialog writes the lines directly into items_->Borders. The row's text stays empty, and the
// call below serves only to mark the change.
void TCellPropertyForm::EditBorderRow() {
  if (!EditBorders(items_->Borders, this))
    return;
  TakeRowValue("Linesinf", {});
}

void TCellPropertyForm::EditFormulaRow(const std::string &name) {
  static const struct {
    const char *name, *caption;
  } kCaptions[] = {{"CalcCondition", "计算条件"},
                   {"DisplayCondition", "显示条件"},
                   {"IsMultiSel.MultiExp", "编辑枚举项公式"},
                   {"bkcolorexp", "表元背景色表达式"},
                   {"fontcolorexp", "字体颜色表达式"},
                   {"nonVisibleExp", "不可见条件表达式"},
                   {"nonVisibleTextExp", "不可见显示文字表达式"}};
  // The request starts out as the one for DefaultValue, which has no entry in the table: its
  // result type follows the cell's data kind, or is '*' when that kind has no letter.
  calc::forms::TFormulaEditRequest request;
  request.Report = &sheet_.Report();
  request.Caption = "表元默认值";
  const char letter = surface::DataTypeLetter(items_->Value("DataKind"));
  request.ResultType = letter ? letter : '*';
  for (const auto &row : kCaptions)
    if (name == row.name) {
      // An entry found in the table replaces both defaults. CalcCondition asks for 'L',
      // IsMultiSel.MultiExp for 'C', and bkcolorexp matches neither test and gets '*'.
      request.Caption = row.caption;
      request.ResultType = name == "CalcCondition" || name == "DisplayCondition" ? 'L'
                           : name == "IsMultiSel.MultiExp"                       ? 'C'
                                                                                 : '*';
    }
  // Has to follow the loop, which may still change the caption.
  request.WindowText = items_->TargetName() + request.Caption;
  std::string text = items_->Value(name);
  // The dialog steps aside while the formula is written.
  bool confirmed = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { confirmed = calc::forms::ShowFormulaEditor(request, text); });
  if (confirmed)
    TakeRowValue(name, text);
}

// Acts when Escape is released and consumes that event; everything else goes on to QDialog.
bool TCellPropertyForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    EscapeClose();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Leaves without the save question. It calls QDialog::reject and not the form's own reject, which
// would first commit the value being typed. While items_->Accepted is false the dialog stays open.
void TCellPropertyForm::EscapeClose() {
  if (!items_->Accepted)
    return;
  items_->Modified = false;
  unchanged_ = true;
  QDialog::reject();
}

// Also reached from the window's close button, since QDialog turns a close into reject. The commit
// comes first, so that a value still being typed is checked before Accepted is read; a refused
// value keeps the dialog open.
void TCellPropertyForm::reject() {
  view_->CommitValue();
  if (!items_->Accepted)
    return;
  // The question appears only if something was modified. Any answer but Yes closes the dialog
  // without ApplyAll.
  if (items_->Modified && common::AskTopmost(surface::CellPropertySaveQuestion, "确定?",
                                             lib::MB_YESNO, this) == lib::IDYES) {
    items_->ApplyAll();
    unchanged_ = false;
  }
  QDialog::reject();
}

// A null object selects the form built from the sheet alone.
bool EditCellProperties(model::TRPForm &sheet, QWidget *parent) {
  return EditCellProperties(sheet, nullptr, parent);
}

bool EditCellProperties(model::TRPForm &sheet, model::TRPDataHead *object, QWidget *parent) {
  // Opened before the form exists, so that whatever ApplyAll changes while the dialog runs belongs
  // to this operation. Both ways out below close it exactly once.
  taskmodel::BeginUndoOperation(surface::CellPropertyUndoText);
  bool changed = false;
  try {
    std::unique_ptr<TCellPropertyForm> form =
        object ? std::make_unique<TCellPropertyForm>(sheet, *object, parent)
               : std::make_unique<TCellPropertyForm>(sheet, parent);
    ::common::widgets::RunModelessDialog(*form);
    // Read while the form is still alive; the form is destroyed at the end of the try block,
    // before the undo operation is closed.
    changed = !form->Unchanged();
  } catch (const rtl::Exception &e) {
    // The operation is closed as unchanged before the message appears, so it is not left open
    // while the user reads it.
    taskmodel::EndUndoOperation(false);
    common::ShowErrorTopmost(e.Message);
    return false;
  }
  if (changed)
    sheet.SetModified(true);
  taskmodel::EndUndoOperation(changed);
  return changed;
}

} // namespace designer::editor
