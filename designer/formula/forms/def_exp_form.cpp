/*
 * Edits one formula, belonging either to a cell selection or to a head object. BeginCellFormula or
 * BeginHeadFormula sets the target and calls Open, which starts an undo operation; OKBtnClick ends
 * it with true after storing, reject ends it with false. A non-null sheet_ means such a session is
 * open, and text changes and picks are ignored without one. While the form is visible it takes
 * over the messenger's cell-pick handler, so clicks on sheets become references at the caret. Text
 * changes recompute MarkedCells and report through OnMarksChanged.
 */
#include "designer/formula/forms/def_exp_form.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "calc/compiler/formula_rewrite.h"
#include "calc/forms/exp_edit.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::formula::forms {

namespace {

QString DefExpText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

} // namespace

TDefExpForm::TDefExpForm(TDesignCompiler &compiler, const std::string &functionList,
                         QWidget *parent)
    : QDialog(parent), compiler_(compiler) {
  setObjectName(QStringLiteral("TDefExpForm"));
  setWindowTitle(DefExpText(FormulaDialogCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Loaded before the category box is filled further down, which reads functions_ just once.
  if (!functionList.empty())
    functions_.Load(functionList);

  RefLabel = new QLabel(this);
  ExpBox = new calc::forms::TExpEdit(this);
  ExpBox->SetTokenColor(calc::TTokenStyle::Default, Qt::black);
  ExpBox->SetTokenColor(calc::TTokenStyle::Digit, Qt::green);
  ExpBox->SetTokenColor(calc::TTokenStyle::Text, Qt::blue);
  ExpBox->SetTokenColor(calc::TTokenStyle::Logic, Qt::black);
  ExpBox->SetTokenColor(calc::TTokenStyle::Date, Qt::black);
  ExpBox->SetTokenColor(calc::TTokenStyle::Function, Qt::black);
  ExpBox->SetTokenColor(calc::TTokenStyle::Symbol, Qt::black);
  ExpBox->SetTokenColor(calc::TTokenStyle::Operator, Qt::red);
  ExpBox->SetTokenColor(calc::TTokenStyle::Bracket, QColor(0, 255, 0));
  ExpBox->OnTokenHint = [this](const std::string &text, bool isFunction) {
    return sheet_ == nullptr ? std::string()
                             : FormulaTokenHint(*sheet_, functions_, text, isFunction);
  };
  connect(ExpBox, &QPlainTextEdit::textChanged, this, &TDefExpForm::TextChanged);

  auto *operators = new QGridLayout;
  int column = 0;
  // Ten buttons to a row: number 12, counted from 0, lands in row 1, column 2. The order matters
  // beyond layout, because Open enables or disables the last button by position.
  for (const totals::TWizardOperator &op : totals::WizardOperators()) {
    auto *button = new QPushButton(DefExpText(op.Caption), this);
    button->setToolTip(DefExpText(op.Hint));
    button->setFixedWidth(32);
    const std::string inserts = op.Inserts;
    connect(button, &QPushButton::clicked, this, [this, inserts] { InsertOp(inserts); });
    operators->addWidget(button, column / 10, column % 10);
    OperatorButtons.push_back(button);
    ++column;
  }
  FunctionsButton = new QPushButton(DefExpText("函数"), this);
  IndicatorsButton = new QPushButton(DefExpText("计算指标"), this);
  connect(FunctionsButton, &QPushButton::clicked, this,
          [this] { ShowPanel(totals::PressFunctions(Shown)); });
  connect(IndicatorsButton, &QPushButton::clicked, this,
          [this] { ShowPanel(totals::PressIndicators(Shown)); });
  auto *ok = new QPushButton(DefExpText("确定"), this);
  auto *cancel = new QPushButton(DefExpText("取消"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, &TDefExpForm::reject);

  Panel = new QStackedWidget(this);
  auto *browser = new QWidget(Panel);
  ComboBox1 = new QComboBox(browser);
  for (const totals::TFunctionList::TCategory &category : functions_.Categories())
    ComboBox1->addItem(DefExpText(category.Title));
  ListBox1 = new QListWidget(browser);
  FuncMemo = new QPlainTextEdit(browser);
  FuncMemo->setReadOnly(true);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TDefExpForm::ChooseCategory);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TDefExpForm::ChooseFunction);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { InsertFunctionEntry(ListBox1->row(item)); });
  auto *browserLayout = new QGridLayout(browser);
  browserLayout->addWidget(ComboBox1, 0, 0);
  browserLayout->addWidget(ListBox1, 1, 0);
  browserLayout->addWidget(FuncMemo, 0, 1, 2, 1);
  auto *strip = new QWidget(Panel);
  auto *stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(4, 2, 4, 2);
  IndicatorBox = new QComboBox(strip);
  stripLayout->addWidget(IndicatorBox);
  // `activated` fires for a user's choice only, so RebuildIndicators can refill the box without
  // inserting anything. Group headings carry no data and are skipped; an indicator named Rate
  // inserts "%Rate%".
  connect(IndicatorBox, &QComboBox::activated, this, [this](int index) {
    const QString name = IndicatorBox->itemData(index).toString();
    if (!name.isEmpty())
      InsertOp("%" + gbk::FromQString(name) + "%");
  });
  // The order fixes the page numbers ShowPanel uses: 0 for the function browser, 1 for the
  // indicator strip.
  Panel->addWidget(browser);
  Panel->addWidget(strip);
  Panel->hide();

  auto *side = new QVBoxLayout;
  side->addWidget(FunctionsButton);
  side->addWidget(IndicatorsButton);
  side->addWidget(ok);
  side->addWidget(cancel);
  auto *left = new QVBoxLayout;
  left->addWidget(RefLabel);
  left->addWidget(ExpBox);
  left->addLayout(operators);
  auto *top = new QHBoxLayout;
  top->addLayout(left);
  top->addLayout(side);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Panel);
  // The category box was filled before its signal was connected, so the first category has to be
  // loaded by hand.
  if (ComboBox1->count() > 0)
    ChooseCategory(0);
  resize(490, sizeHint().height());
}

// The handler held by the messenger captures this form. It is removed here because hideEvent of
// this class can no longer run once the base destructor is reached.
TDefExpForm::~TDefExpForm() {
  StopPicking();
}

// A refusal shows its message and leaves the form's state unchanged. Otherwise the target fields
// are set before Open, because filling the editor there can already run TextChanged, which reads
// them; a null object_ is what selects the cell path.
bool TDefExpForm::BeginCellFormula(taskmodel::TReport &sheet,
                                   const taskmodel::TCellRange &selection, int kind,
                                   bool registered) {
  const std::string refusal = FormulaOpenRefusal(sheet, selection, kind);
  if (!refusal.empty()) {
    designer::common::ShowErrorTopmost(refusal);
    return false;
  }
  sheet_ = &sheet;
  selection_ = selection;
  object_ = nullptr;
  structureLocked_ = registered;
  Open(sheet, kind, SelectionRef(sheet, selection),
       SelectionFormulaText(compiler_, sheet, selection, kind));
  return true;
}

// An object with a blank name or of a kind other than ckData is turned down without a message,
// before its data cell is read. The formula is shown with its cell ids stripped.
bool TDefExpForm::BeginHeadFormula(taskmodel::TReport &sheet, taskmodel::THeadMainCell &object,
                                   int kind, bool structureLocked) {
  if (rtl::Trim(object.Name).empty() || object.Kind != taskmodel::ckData)
    return false;
  sheet_ = &sheet;
  object_ = &object;
  structureLocked_ = structureLocked;
  Open(sheet, kind, object.Name, calc::StripFormulaCellIds(object.DataCell()->FormulaZz));
  return true;
}

void TDefExpForm::Open(taskmodel::TReport &sheet, int kind, const std::string &ref,
                       const std::string &text) {
  // Both are set before the text goes in, since TextChanged reads ref_ for a block and OKBtnClick
  // stores under kind_.
  kind_ = kind;
  ref_ = ref;
  // From here on the session must finish through OKBtnClick or reject; merely hiding the form does
  // not end the operation.
  taskmodel::BeginUndoOperation(FormulaKindUndoText(kind));
  setWindowTitle(DefExpText(FormulaDialogCaption));
  RefLabel->setText(DefExpText(sheet.Name + "->" + ref_ + "  " + FormulaKindUndoText(kind)));
  // Forgets the previous session's text, so that an identical formula on another target still gets
  // its marks computed.
  lastText_.clear();
  ExpBox->SetText(text);
  ExpBox->selectAll();
  // "@-1" names an earlier period's value: no variable-length table has one.
  OperatorButtons.back()->setEnabled(!sheet.IsPlanar());
  RebuildIndicators();
}

void TDefExpForm::RebuildIndicators() {
  IndicatorBox->clear();
  std::vector<const taskmodel::TCalcItem *> items;
  for (const taskmodel::TCalcItem &item : compiler_.Sheets().Header().CalcItems)
    items.push_back(&item);
  // The stable sort keeps the header's order inside each group. Items b (G1), a (no group), c (G1)
  // are listed as the ungrouped heading, a, G1, b, c.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto *a, const auto *b) { return a->Group < b->Group; });
  // A starting value unlike a normal group name, and unlike the empty one, so that ungrouped items
  // at the front get their heading too.
  std::string group = "\x01";
  for (const taskmodel::TCalcItem *item : items) {
    if (item->Group != group) {
      group = item->Group;
      IndicatorBox->addItem(DefExpText(group.empty() ? std::string("(未分组)") : group));
    }
    IndicatorBox->addItem(DefExpText("    " + item->Name), DefExpText(item->Name));
  }
}

// The caret goes in as a byte offset into the text, not a character count, and the new one comes
// back with the result. Focus returns to the editor because the click on a button took it.
void TDefExpForm::InsertOp(const std::string &text) {
  const totals::TInsertion result =
      totals::InsertAtCursor(ExpBox->Text(), ExpBox->CaretByte(), text);
  ExpBox->SetTextAndCaret(result.Text, result.Cursor);
  ExpBox->setFocus();
}

void TDefExpForm::InsertCellRef(const std::string &text) {
  if (text.empty())
    return;
  // With the flag false, the next reference is compared with the formula's own and dropped if
  // equal; the flag then turns true. For ref_ "B2", a first pick of "B2" is ignored and a second
  // one is inserted. hideEvent sets it true again, so a caller wanting the skip must clear it for
  // each showing.
  if (!SkipSelfClick) {
    SkipSelfClick = true;
    if (gbk::SameText(text, ref_))
      return;
  }
  InsertOp(text);
  // The insertion above may already have reported marks through TextChanged, but with the old
  // PointedCell, so they are reported once more.
  PointedCell = text;
  if (OnMarksChanged)
    OnMarksChanged();
}

// Selecting row 0 fires the row signal, which fills the description through ChooseFunction. An
// index outside the categories just leaves the list empty.
void TDefExpForm::ChooseCategory(int index) {
  ListBox1->clear();
  if (index < 0 || index >= static_cast<int>(functions_.Categories().size()))
    return;
  for (const totals::TFunctionList::TFunction &function :
       functions_.Categories()[static_cast<std::size_t>(index)].Functions)
    ListBox1->addItem(DefExpText(function.Signature));
  if (ListBox1->count() > 0)
    ListBox1->setCurrentRow(0);
}

void TDefExpForm::ChooseFunction(int row) {
  if (row < 0) {
    FuncMemo->clear();
    return;
  }
  // The description is looked up by the signature shown in the list, so the row text must stay
  // exactly as loaded.
  FuncMemo->setPlainText(
      DefExpText(functions_.Description(gbk::FromQString(ListBox1->item(row)->text()))));
}

void TDefExpForm::InsertFunctionEntry(int row) {
  if (row < 0 || row >= ListBox1->count())
    return;
  const totals::TInsertion result = totals::InsertFunction(
      ExpBox->Text(), ExpBox->CaretByte(), gbk::FromQString(ListBox1->item(row)->text()));
  ExpBox->SetTextAndCaret(result.Text, result.Cursor);
  ExpBox->setFocus();
}

void TDefExpForm::ShowPanel(totals::TWizardPanel panel) {
  // The old height has to be read before Shown changes, since the window grows or shrinks by the
  // difference. If the heights were 0 and 120, a window of 300 would become 420 on opening and 300
  // again on closing.
  const int before = totals::PanelHeight(Shown);
  Shown = panel;
  const int height = totals::PanelHeight(panel);
  Panel->setVisible(panel != totals::TWizardPanel::Closed);
  Panel->setCurrentIndex(panel == totals::TWizardPanel::Picker ? 1 : 0);
  Panel->setFixedHeight(std::max(height, 1));
  resize(width(), height - before + this->height());
}

void TDefExpForm::TextChanged() {
  if (sheet_ == nullptr)
    return;
  const std::string text = ExpBox->Text();
  // Qt also sends this signal for formatting changes, so an unchanged text stops here and the
  // references are not worked out again.
  if (text == lastText_)
    return;
  lastText_ = text;
  // A block's formula marks what its first cell reads.
  const std::vector<taskmodel::TMainCell *> cells =
      object_ ? std::vector<taskmodel::TMainCell *>{} : SelectionCells(*sheet_, selection_);
  const bool block = cells.size() > 1;
  MarkedCells =
      ReferencedCells(compiler_, *sheet_,
                      block ? ExpandBlockFormula(text, *cells.front(), ref_.back() == '$') : text);
  if (OnMarksChanged)
    OnMarksChanged();
}

bool TDefExpForm::OKBtnClick() {
  if (sheet_ == nullptr)
    return false;
  const bool stored = object_ ? StoreObjectFormula(compiler_, *sheet_, *object_, kind_,
                                                   ExpBox->Text(), structureLocked_)
                              : StoreSelectionFormula(compiler_, *sheet_, selection_, kind_,
                                                      ExpBox->Text(), structureLocked_);
  // On failure the session goes on: text, target and undo operation are kept, so the user can
  // correct the formula and press OK again.
  if (!stored) {
    ExpBox->setFocus();
    return false;
  }
  taskmodel::EndUndoOperation(true);
  // Cleared before closing, so that a later reject does not end the undo operation a second time.
  sheet_ = nullptr;
  accept();
  return true;
}

// Also valid without a session: the undo operation is cancelled only if one is still open.
void TDefExpForm::reject() {
  if (sheet_ != nullptr)
    taskmodel::EndUndoOperation(false);
  sheet_ = nullptr;
  QDialog::reject();
}

void TDefExpForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  PointedCell.clear();
  compiler_.MessagesOn() = true;
  ExpBox->setFocus();
  // A second show without a hide would save this form's own handler as the previous one, and
  // StopPicking would then put it back instead of removing it.
  if (picking_)
    return;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  previousPick_ = hub.OnCellsPicked;
  // While installed, picks are not passed on to the previous handler. Those from a sheet with no
  // report behind it, or made with no session open, do nothing.
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    taskmodel::TReport *clicked = ReportOfHubSheet(sheet);
    if (clicked != nullptr && sheet_ != nullptr)
      InsertCellRef(FormulaPickText(*sheet_, *clicked, block, ref_));
  });
  picking_ = true;
}

// The marks are emptied before OnMarksChanged is called, so the listener sees none and can remove
// what it drew. Clearing lastText_ lets a formula still in the editor be evaluated again after the
// next show.
void TDefExpForm::hideEvent(QHideEvent *event) {
  StopPicking();
  PointedCell.clear();
  MarkedCells.clear();
  lastText_.clear();
  SkipSelfClick = true;
  if (OnMarksChanged)
    OnMarksChanged();
  QDialog::hideEvent(event);
}

// Called on hiding and on destruction; picking_ turns the second call into a no-op. The saved
// handler replaces whatever is installed at that moment, so a handler set while this form is
// visible must be taken off again before it hides.
void TDefExpForm::StopPicking() {
  if (!picking_)
    return;
  taskmodel::Messenger().SetCellPickHandler(previousPick_);
  previousPick_ = nullptr;
  picking_ = false;
}

} // namespace designer::formula::forms
